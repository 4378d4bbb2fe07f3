#include "business_logic/services/import_export/xlsx_import.h"

#include "business_logic/services/import_export/csv_import.h"

#include <QHash>
#include <QMap>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace vornalis {

namespace {

// No part of a real export comes near this; a larger part is a compression bomb.
constexpr zip_uint64_t kMaxXlsxPartSize = 256ull * 1024 * 1024;

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

ZipArchive openWorkbook(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        throw ImportFileError(QStringLiteral("The spreadsheet could not be read"));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_source_free(source);
        zip_error_fini(&error);
        throw ImportFileError(QStringLiteral("The file is not a spreadsheet: %1").arg(reason));
    }
    zip_error_fini(&error);
    return ZipArchive(archive);
}

// The bytes of one part, or nothing when the workbook has no such part.
std::optional<QByteArray> readPart(zip_t* archive, const QString& name)
{
    const QByteArray path = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, path.constData(), 0, &stat) != 0) {
        return std::nullopt;
    }
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > kMaxXlsxPartSize) {
        throw ImportFileError(QStringLiteral("The spreadsheet part %1 is too large").arg(name));
    }
    zip_file_t* file = zip_fopen(archive, path.constData(), 0);
    if (file == nullptr) {
        throw ImportFileError(QStringLiteral("The spreadsheet part %1 could not be read: %2")
                                  .arg(name, QString::fromUtf8(zip_strerror(archive))));
    }
    QByteArray data(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, data.data(), stat.size);
    zip_fclose(file);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        throw ImportFileError(QStringLiteral("The spreadsheet part %1 is damaged").arg(name));
    }
    return data;
}

QByteArray requirePart(zip_t* archive, const QString& name)
{
    auto part = readPart(archive, name);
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

QStringList readSharedStrings(zip_t* archive)
{
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    const auto data = readPart(archive, part);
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

// The sheet parts in the workbook's order.
QStringList readSheetParts(zip_t* archive)
{
    const QString relsPart = QStringLiteral("xl/_rels/workbook.xml.rels");
    QHash<QString, QString> targets;
    {
        QXmlStreamReader reader(requirePart(archive, relsPart));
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
    QStringList sheets;
    QXmlStreamReader reader(requirePart(archive, workbookPart));
    while (!reader.atEnd()) {
        reader.readNext();
        checkXml(reader, workbookPart);
        if (reader.isStartElement() && reader.name() == QLatin1String("sheet")) {
            // The relationship id is in the office relationships namespace, whatever its prefix.
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (attribute.name() == QLatin1String("id") && !attribute.namespaceUri().isEmpty()) {
                    const auto it = targets.constFind(attribute.value().toString());
                    if (it == targets.cend()) {
                        throw ImportFileError(QStringLiteral("The spreadsheet names a sheet it does not hold"));
                    }
                    sheets.append(*it);
                }
            }
        }
    }
    throwIfXmlError(reader, workbookPart);
    return sheets;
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
    bool isText = false; // a string cell, as opposed to a number or a boolean
};

using SheetRow = QMap<int, SheetCell>;

// The rows of one sheet by row number, each holding its readable cells by column.
QMap<int, SheetRow> readSheet(const QByteArray& data, const QStringList& sharedStrings, const QString& part)
{
    QMap<int, SheetRow> rows;
    QXmlStreamReader reader(data);
    int rowNumber = 0;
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
            rows[rowNumber];
            continue;
        }
        if (reader.name() != QLatin1String("c") || rowNumber == 0) {
            continue;
        }
        const auto attributes = reader.attributes();
        const QString type = attributes.value(QLatin1String("t")).toString();
        const QStringView reference = attributes.value(QLatin1String("r"));
        int column = reference.isEmpty() ? nextColumn : columnOfReference(reference);
        if (column < 0) {
            throw ImportFileError(QStringLiteral("The spreadsheet part %1 has a cell without a column (line %2)")
                                      .arg(part)
                                      .arg(reader.lineNumber()));
        }
        nextColumn = column + 1;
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
        SheetCell cell;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.toInt(&ok);
            if (!ok || index < 0 || index >= sharedStrings.size()) {
                throw ImportFileError(QStringLiteral("The spreadsheet part %1 refers to a missing text (line %2)")
                                          .arg(part)
                                          .arg(reader.lineNumber()));
            }
            cell = {sharedStrings.at(index), true};
        } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str")) {
            cell = {value, true};
        } else if (type == QLatin1String("b")) {
            cell = {value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), false};
        } else if (type == QLatin1String("e")) {
            continue; // an error value holds nothing to import
        } else if (hasValue) {
            cell = {value, false}; // a number, kept as written
        } else {
            cell = {QString(), true}; // a styled empty cell
        }
        rows[rowNumber].insert(column, cell);
    }
    throwIfXmlError(reader, part);
    return rows;
}

} // namespace

ImportParseOutcome parseXlsxWithReport(const QByteArray& bytes)
{
    const ZipArchive archive = openWorkbook(bytes);
    const QStringList sharedStrings = readSharedStrings(archive.get());
    QList<ImportRow> importRows;
    bool anyKnownHeader = false;
    for (const QString& part : readSheetParts(archive.get())) {
        const QMap<int, SheetRow> rows = readSheet(requirePart(archive.get(), part), sharedStrings, part);
        if (rows.isEmpty()) {
            continue; // a sheet without rows has no header
        }
        QMap<int, QString> header;
        for (auto it = rows.first().cbegin(); it != rows.first().cend(); ++it) {
            if (it->isText) {
                header.insert(it.key(), it->text);
            }
        }
        if (!headerNamesKnownColumn(header.values())) {
            continue;
        }
        anyKnownHeader = true;
        for (auto row = std::next(rows.cbegin()); row != rows.cend(); ++row) {
            if (row->isEmpty()) {
                continue;
            }
            ImportRow importRow{row.key(), {}};
            for (auto column = header.cbegin(); column != header.cend(); ++column) {
                const auto cell = row->constFind(column.key());
                importRow.cells.insert(*column, cell == row->cend() ? QString() : cell->text);
            }
            importRows.append(std::move(importRow));
        }
    }
    if (!anyKnownHeader) {
        throw ImportFileError(QStringLiteral(
            "No sheet's first row names a known column (name, url, username, password, note, folder)"));
    }
    return csvListFromMapList(importRows);
}

QList<CSVParseResult> parseXlsx(const QByteArray& bytes) { return parseXlsxWithReport(bytes).records; }

} // namespace vornalis
