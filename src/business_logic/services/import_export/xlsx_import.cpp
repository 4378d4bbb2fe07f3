#include "business_logic/services/import_export/xlsx_import.h"

#include "business_logic/services/import_export/csv_import.h"
#include "business_logic/services/import_export/spreadsheet_libraries.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QTime>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>
#include <optional>

namespace vornalis {

namespace {

// What the parts of a workbook may inflate to, all together. Exports of passwords stay far below
// it; beyond it the file is a compression bomb, refused before anything is inflated.
constexpr zip_uint64_t kMaxWorkbookInflatedSize = 64ull * 1024 * 1024;

struct ZipCloser {
    void operator()(zip_t* archive) const { zipLibrary().zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

// An open workbook and what its parts may still inflate to.
struct Workbook {
    ZipArchive archive;
    zip_uint64_t budget = kMaxWorkbookInflatedSize;
};

ZipArchive openWorkbook(const QByteArray& bytes)
{
    const ZipFunctions& zip = zipLibrary();
    zip_error_t error;
    zip.zip_error_init(&error);
    zip_source_t* source =
        zip.zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    if (source == nullptr) {
        zip.zip_error_fini(&error);
        throw ImportFileError(QStringLiteral("The spreadsheet could not be read"));
    }
    zip_t* archive = zip.zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        const QString reason = QString::fromUtf8(zip.zip_error_strerror(&error));
        zip.zip_source_free(source);
        zip.zip_error_fini(&error);
        throw ImportFileError(QStringLiteral("The file is not a spreadsheet: %1").arg(reason));
    }
    zip.zip_error_fini(&error);
    return ZipArchive(archive);
}

// The bytes of one part, or nothing when the workbook has no such part. The part's inflated size
// is taken from the workbook's budget before it is inflated.
std::optional<QByteArray> readPart(Workbook& workbook, const QString& name)
{
    const ZipFunctions& zip = zipLibrary();
    zip_t* archive = workbook.archive.get();
    const QByteArray path = name.toUtf8();
    zip_stat_t stat;
    zip.zip_stat_init(&stat);
    if (zip.zip_stat(archive, path.constData(), 0, &stat) != 0) {
        return std::nullopt;
    }
    if ((stat.valid & ZIP_STAT_SIZE) == 0) {
        throw ImportFileError(QStringLiteral("The spreadsheet part %1 does not give its size").arg(name));
    }
    if (stat.size > workbook.budget) {
        throw ImportFileError(QStringLiteral("The spreadsheet inflates to more than %1 MB, far more than an export "
                                             "of passwords holds: it is not read")
                                  .arg(kMaxWorkbookInflatedSize / (1024 * 1024)));
    }
    workbook.budget -= stat.size;
    zip_file_t* file = zip.zip_fopen(archive, path.constData(), 0);
    if (file == nullptr) {
        throw ImportFileError(QStringLiteral("The spreadsheet part %1 could not be read: %2")
                                  .arg(name, QString::fromUtf8(zip.zip_strerror(archive))));
    }
    QByteArray data(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip.zip_fread(file, data.data(), stat.size);
    zip.zip_fclose(file);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        throw ImportFileError(QStringLiteral("The spreadsheet part %1 is damaged").arg(name));
    }
    return data;
}

QByteArray requirePart(Workbook& workbook, const QString& name)
{
    auto part = readPart(workbook, name);
    if (!part) {
        throw ImportFileError(QStringLiteral("The spreadsheet has no part %1").arg(name));
    }
    return *part;
}

// A reader that refuses document types and entities, as every part comes from outside.
void checkXml(QXmlStreamReader& reader, const QString& part)
{
    if (reader.tokenType() == QXmlStreamReader::DTD || reader.tokenType() == QXmlStreamReader::EntityReference) {
        throw ImportFileError(QStringLiteral("The spreadsheet part %1 declares a document type or entity").arg(part));
    }
}

void throwIfXmlError(const QXmlStreamReader& reader, const QString& part)
{
    if (reader.hasError()) {
        throw ImportFileError(QStringLiteral("The spreadsheet part %1 is damaged (line %2): %3")
                                  .arg(part)
                                  .arg(reader.lineNumber())
                                  .arg(reader.errorString()));
    }
}

// The text of the current element's <t> descendants, phonetic runs left out.
QString readRichText(QXmlStreamReader& reader, const QString& part)
{
    QString text;
    int depth = 1;
    int phonetic = 0;
    bool inText = false;
    while (depth > 0 && !reader.atEnd()) {
        reader.readNext();
        checkXml(reader, part);
        if (reader.isStartElement()) {
            ++depth;
            if (reader.name() == QLatin1String("rPh")) {
                ++phonetic;
            }
            inText = reader.name() == QLatin1String("t");
        } else if (reader.isEndElement()) {
            --depth;
            if (reader.name() == QLatin1String("rPh")) {
                --phonetic;
            }
            inText = false;
        } else if (reader.isCharacters() && inText && phonetic == 0) {
            text += reader.text();
        }
    }
    return text;
}

QStringList readSharedStrings(Workbook& workbook)
{
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    const auto data = readPart(workbook, part);
    QStringList strings;
    if (!data) {
        return strings;
    }
    QXmlStreamReader reader(*data);
    while (!reader.atEnd()) {
        reader.readNext();
        checkXml(reader, part);
        if (reader.isStartElement() && reader.name() == QLatin1String("si")) {
            strings.append(readRichText(reader, part));
        }
    }
    throwIfXmlError(reader, part);
    return strings;
}

// The sheet parts in the workbook's order, and the workbook's date system.
struct WorkbookLayout {
    QStringList sheets;
    bool date1904 = false; // serial dates count from 1904-01-01 rather than from 1900
};

WorkbookLayout readWorkbookLayout(Workbook& workbook)
{
    const QString relsPart = QStringLiteral("xl/_rels/workbook.xml.rels");
    QHash<QString, QString> targets;
    {
        QXmlStreamReader reader(requirePart(workbook, relsPart));
        while (!reader.atEnd()) {
            reader.readNext();
            checkXml(reader, relsPart);
            if (reader.isStartElement() && reader.name() == QLatin1String("Relationship")) {
                const auto attributes = reader.attributes();
                QString target = attributes.value(QLatin1String("Target")).toString();
                target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
                targets.insert(attributes.value(QLatin1String("Id")).toString(), target);
            }
        }
        throwIfXmlError(reader, relsPart);
    }
    const QString workbookPart = QStringLiteral("xl/workbook.xml");
    WorkbookLayout layout;
    QXmlStreamReader reader(requirePart(workbook, workbookPart));
    while (!reader.atEnd()) {
        reader.readNext();
        checkXml(reader, workbookPart);
        if (reader.isStartElement() && reader.name() == QLatin1String("workbookPr")) {
            const QStringView date1904 = reader.attributes().value(QLatin1String("date1904"));
            layout.date1904 = date1904 == QLatin1String("1") || date1904 == QLatin1String("true");
        } else if (reader.isStartElement() && reader.name() == QLatin1String("sheet")) {
            // The relationship id is in the office relationships namespace, whatever its prefix.
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (attribute.name() == QLatin1String("id") && !attribute.namespaceUri().isEmpty()) {
                    const auto it = targets.constFind(attribute.value().toString());
                    if (it == targets.cend()) {
                        throw ImportFileError(QStringLiteral("The spreadsheet names a sheet it does not hold"));
                    }
                    layout.sheets.append(*it);
                }
            }
        }
    }
    throwIfXmlError(reader, workbookPart);
    return layout;
}

// True for a number format that shows a date or a time: the built-in ones, and the written ones
// holding a day, month, year, hour, minute or second once quoted texts, escaped characters and
// bracketed colours or conditions are set aside.
bool isDateFormat(int id, const QString& code)
{
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58)) {
        return true;
    }
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            quoted = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i; // the next character is shown as it is
        } else if (c == QLatin1Char('[')) {
            // A colour, a condition or a locale; an elapsed time ([h]) still shows ":mm" after it.
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0) {
                return false;
            }
            i = close;
        } else if (QStringLiteral("dmyhsDMYHS").contains(c)) {
            return true;
        }
    }
    return false;
}

// For each cell style of the workbook (a cell's "s" attribute), whether it shows a date.
QList<bool> readDateStyles(Workbook& workbook)
{
    const QString part = QStringLiteral("xl/styles.xml");
    const auto data = readPart(workbook, part);
    QList<bool> dateStyles;
    if (!data) {
        return dateStyles;
    }
    QHash<int, QString> formats;
    bool inCellFormats = false;
    QXmlStreamReader reader(*data);
    while (!reader.atEnd()) {
        reader.readNext();
        checkXml(reader, part);
        if (reader.isStartElement()) {
            const auto attributes = reader.attributes();
            if (reader.name() == QLatin1String("numFmt")) {
                formats.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                               attributes.value(QLatin1String("formatCode")).toString());
            } else if (reader.name() == QLatin1String("cellXfs")) {
                inCellFormats = true;
            } else if (inCellFormats && reader.name() == QLatin1String("xf")) {
                const int id = attributes.value(QLatin1String("numFmtId")).toInt();
                dateStyles.append(isDateFormat(id, formats.value(id)));
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("cellXfs")) {
            inCellFormats = false;
        }
    }
    throwIfXmlError(reader, part);
    return dateStyles;
}

// A date cell's serial number as ISO 8601 text: the date, the date and time, or the time alone
// for a serial below one day. The 1900 system counts the nonexistent 29 February 1900 (serial 60),
// as the programs that write it do. A serial that is no date keeps its text.
QString serialDateText(const QString& value, bool date1904)
{
    bool ok = false;
    const double serial = value.toDouble(&ok);
    constexpr double kLastSerial = 2958466; // 10000-01-01
    if (!ok || !std::isfinite(serial) || serial < 0 || serial >= kLastSerial
        || (!date1904 && serial >= 60 && serial < 61)) {
        return value;
    }
    const qint64 seconds = std::llround(serial * 86400.0);
    const qint64 days = seconds / 86400;
    const QTime time = QTime(0, 0).addSecs(int(seconds % 86400));
    const QString timeText = time.toString(QStringLiteral("HH:mm:ss"));
    if (days == 0 && !date1904) {
        return seconds == 0 ? value : timeText;
    }
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : (days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    const QString dateText = epoch.addDays(days).toString(Qt::ISODate);
    return seconds % 86400 == 0 ? dateText : dateText + QLatin1Char('T') + timeText;
}

// Column index from a reference such as "BC12", from 0; -1 when it has no letters.
int columnOfReference(QStringView reference)
{
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z')) {
            break;
        }
        column = column * 26 + (c.unicode() - 'A' + 1);
        if (++letters > 3) {
            return -1;
        }
    }
    return letters == 0 ? -1 : column - 1;
}

struct SheetCell {
    QString text;
    bool isText = false; // a string cell, as opposed to a number, a date or a boolean
};

// What the reading of one sheet needs from the workbook.
struct SheetContext {
    const QStringList& sharedStrings;
    const QList<bool>& dateStyles;
    bool date1904 = false;
};

// The readable cell at the reader's <c> element, or nothing for an error value.
std::optional<SheetCell> readCell(QXmlStreamReader& reader, const SheetContext& context, const QString& part)
{
    const auto attributes = reader.attributes();
    const QString type = attributes.value(QLatin1String("t")).toString();
    bool styleOk = false;
    const int style = attributes.value(QLatin1String("s")).toInt(&styleOk);
    const bool dateStyle = styleOk && style >= 0 && style < context.dateStyles.size() && context.dateStyles.at(style);
    QString value;
    bool hasValue = false;
    if (type == QLatin1String("inlineStr")) {
        // <is> holds the text; read the whole cell.
        value = readRichText(reader, part);
        hasValue = true;
    } else {
        int depth = 1;
        while (depth > 0 && !reader.atEnd()) {
            reader.readNext();
            checkXml(reader, part);
            if (reader.isStartElement()) {
                ++depth;
                if (depth == 2 && reader.name() == QLatin1String("v")) {
                    value = reader.readElementText();
                    hasValue = true;
                    --depth;
                }
            } else if (reader.isEndElement()) {
                --depth;
            }
        }
    }
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.toInt(&ok);
        if (!ok || index < 0 || index >= context.sharedStrings.size()) {
            throw ImportFileError(QStringLiteral("The spreadsheet part %1 refers to a missing text (line %2)")
                                      .arg(part)
                                      .arg(reader.lineNumber()));
        }
        return SheetCell{context.sharedStrings.at(index), true};
    }
    if (type == QLatin1String("inlineStr") || type == QLatin1String("str")) {
        return SheetCell{value, true};
    }
    if (type == QLatin1String("b")) {
        return SheetCell{value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), false};
    }
    if (type == QLatin1String("e")) {
        return std::nullopt; // an error value holds nothing to import
    }
    if (!hasValue) {
        return SheetCell{QString(), true}; // a styled empty cell
    }
    if (dateStyle && (type.isEmpty() || type == QLatin1String("n"))) {
        return SheetCell{serialDateText(value, context.date1904), false}; // a date, as people read it
    }
    return SheetCell{value, false}; // a number, or a date cell that holds its ISO 8601 text
}

// One sheet: the names of its first row's text cells by column, and its later rows that hold at
// least one readable cell, by row number. A data row keeps only the cells of the columns the alias
// table names (every other cell is read and dropped), so what a row costs does not grow with the
// header's width.
struct SheetReading {
    QMap<int, QString> header;
    QList<KnownColumn> columns;
    QMap<int, ImportRow> rows;
};

SheetReading readSheet(const QByteArray& data, const SheetContext& context, const QString& part)
{
    SheetReading sheet;
    QHash<int, QString> kept; // column -> name, once the header row is over
    QXmlStreamReader reader(data);
    int rowNumber = 0;
    int rowElements = 0;
    int nextColumn = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        checkXml(reader, part);
        if (!reader.isStartElement()) {
            continue;
        }
        if (reader.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = reader.attributes().value(QLatin1String("r")).toInt(&ok);
            rowNumber = ok && r > 0 ? r : rowNumber + 1;
            nextColumn = 0;
            if (++rowElements == 2) {
                sheet.columns = knownColumns(sheet.header);
                for (const KnownColumn& column : sheet.columns) {
                    kept.insert(column.position, column.name);
                }
            }
            continue;
        }
        if (reader.name() != QLatin1String("c") || rowElements == 0) {
            continue;
        }
        const QStringView reference = reader.attributes().value(QLatin1String("r"));
        const int column = reference.isEmpty() ? nextColumn : columnOfReference(reference);
        if (column < 0) {
            throw ImportFileError(QStringLiteral("The spreadsheet part %1 has a cell without a column (line %2)")
                                      .arg(part)
                                      .arg(reader.lineNumber()));
        }
        nextColumn = column + 1;
        std::optional<SheetCell> cell = readCell(reader, context, part);
        if (!cell) {
            continue;
        }
        if (rowElements == 1) {
            if (cell->isText) {
                sheet.header.insert(column, cell->text);
            } else {
                sheet.header.remove(column); // a later cell of the same column wins
            }
            continue;
        }
        auto row = sheet.rows.find(rowNumber);
        if (row == sheet.rows.end()) {
            row = sheet.rows.insert(rowNumber, ImportRow{rowNumber, {}});
        }
        if (const auto name = kept.constFind(column); name != kept.cend()) {
            row->cells.insert(*name, cell->text);
        }
    }
    throwIfXmlError(reader, part);
    if (rowElements == 1) {
        sheet.columns = knownColumns(sheet.header);
    }
    return sheet;
}

} // namespace

QList<ImportRow> xlsxImportRows(const QByteArray& bytes)
{
    Workbook workbook{openWorkbook(bytes)};
    const WorkbookLayout layout = readWorkbookLayout(workbook);
    const QStringList sharedStrings = readSharedStrings(workbook);
    const QList<bool> dateStyles = readDateStyles(workbook);
    const SheetContext context{sharedStrings, dateStyles, layout.date1904};
    QList<ImportRow> importRows;
    bool anyKnownHeader = false;
    for (const QString& part : layout.sheets) {
        SheetReading sheet = readSheet(requirePart(workbook, part), context, part);
        if (sheet.columns.isEmpty()) {
            continue; // a sheet without rows, or whose first row names no known column
        }
        anyKnownHeader = true;
        for (ImportRow& row : sheet.rows) {
            // An empty cell, written or not, gives an empty text.
            for (const KnownColumn& column : sheet.columns) {
                if (!row.cells.contains(column.name)) {
                    row.cells.insert(column.name, QString());
                }
            }
            importRows.append(std::move(row));
        }
    }
    if (!anyKnownHeader) {
        throw ImportFileError(
            QStringLiteral("No sheet's first row names a known column (name, url, username, password, note, folder)"));
    }
    return importRows;
}

ImportParseOutcome parseXlsxWithReport(const QByteArray& bytes) { return csvListFromMapList(xlsxImportRows(bytes)); }

QList<CSVParseResult> parseXlsx(const QByteArray& bytes) { return parseXlsxWithReport(bytes).records; }

} // namespace vornalis
