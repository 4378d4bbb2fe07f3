#include "business_logic/services/import_export/csv_import.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/import_export/export_structure.h"

#include <QRegularExpression>

#include <algorithm>

#include <array>
#include <optional>
#include <utility>

namespace vornalis {

namespace {

// For each field, the first alias that is a column of the file is used, even where its cell is
// empty in a given row.
const std::array<QString, 3> kNameAliases{QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("account")};
const std::array<QString, 4> kUrlAliases{QStringLiteral("urls"), QStringLiteral("url"), QStringLiteral("web site"),
                                         QStringLiteral("login_uri")};
const std::array<QString, 4> kLoginAliases{QStringLiteral("username"), QStringLiteral("login"),
                                           QStringLiteral("login name"), QStringLiteral("login_username")};
const std::array<QString, 3> kPasswordAliases{QStringLiteral("password"), QStringLiteral("pwd"),
                                              QStringLiteral("login_password")};
const std::array<QString, 5> kNoteAliases{QStringLiteral("note"), QStringLiteral("comments"), QStringLiteral("notes"),
                                          QStringLiteral("comment"), QStringLiteral("extra")};
const std::array<QString, 3> kFolderAliases{QStringLiteral("folder"), QStringLiteral("grouping"),
                                            QStringLiteral("group")};
const std::array<QString, 4> kTotpAliases{QStringLiteral("totp"), QStringLiteral("otp"), QStringLiteral("login_totp"),
                                          QStringLiteral("otpauth")};

// The field's cell and the alias that named it, for the first alias that is a column of the row.
template <size_t N>
std::optional<std::pair<QString, qsizetype>> importFieldWithAlias(const ImportRow& row,
                                                                  const std::array<QString, N>& aliases, bool trim)
{
    for (qsizetype a = 0; a < qsizetype(N); ++a) {
        const auto it = row.cells.constFind(aliases[a]);
        if (it != row.cells.cend()) {
            return std::pair<QString, qsizetype>(trim ? it->trimmed() : *it, a);
        }
    }
    return std::nullopt;
}

template <size_t N>
std::optional<QString> importField(const ImportRow& row, const std::array<QString, N>& aliases, bool trim)
{
    if (auto found = importFieldWithAlias(row, aliases, trim)) {
        return std::move(found->first);
    }
    return std::nullopt;
}

// The folder path of a row. The "grouping" column separates its levels with a backslash, where
// ours are separated by "/".
std::optional<QString> importFolder(const ImportRow& row)
{
    auto found = importFieldWithAlias(row, kFolderAliases, true);
    if (!found) {
        return std::nullopt;
    }
    if (kFolderAliases[found->second] == QLatin1String("grouping")) {
        found->first.replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return std::move(found->first);
}

bool filled(const std::optional<QString>& value) { return value && !value->isEmpty(); }

QString orEmpty(const std::optional<QString>& value) { return value.value_or(QString()); }

// A cell's text as the mapping sees it: white space and stray byte-order marks removed at both ends.
QString trimCell(const QString& cell)
{
    qsizetype start = 0;
    qsizetype end = cell.size();
    const auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    while (start < end && blank(cell.at(start))) {
        ++start;
    }
    while (end > start && blank(cell.at(end - 1))) {
        --end;
    }
    return cell.mid(start, end - start);
}

template <size_t N>
bool inAliases(const std::array<QString, N>& aliases, const QString& header)
{
    return std::find(aliases.begin(), aliases.end(), header) != aliases.end();
}

bool isSecretColumn(const QString& header)
{
    return std::find(kPasswordAliases.begin(), kPasswordAliases.end(), header) != kPasswordAliases.end()
        || std::find(kTotpAliases.begin(), kTotpAliases.end(), header) != kTotpAliases.end();
}

} // namespace

CsvRows readCsvRows(const QString& text, QChar delimiter)
{
    CsvRows out;
    QStringList row;
    QString field;
    bool fieldStarted = false; // the row holds something, even an empty quoted field
    bool atFieldStart = true; // nothing read yet in the current field
    int line = 1;
    int rowLine = 1;
    const qsizetype size = text.size();
    qsizetype i = 0;
    const auto endRow = [&] {
        if (fieldStarted || !row.isEmpty() || !field.isEmpty()) {
            row.append(std::exchange(field, QString()));
            // Handed over whole: clearing a list that `out` shares would give the next row a new
            // block as large as this one, and after a wide header every row would hold one.
            out.rows.append(std::exchange(row, QStringList()));
            out.lines.append(rowLine);
        }
        row.clear();
        field.clear();
        fieldStarted = false;
        atFieldStart = true;
    };
    while (i < size) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') && atFieldStart) {
            // A quoted field: runs to the next lone double quote.
            const int openedOn = line;
            fieldStarted = true;
            atFieldStart = false;
            ++i;
            bool closed = false;
            while (i < size) {
                const QChar q = text.at(i);
                if (q == QLatin1Char('"')) {
                    if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
                        field.append(QLatin1Char('"'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (q == QLatin1Char('\n')
                    || (q == QLatin1Char('\r') && !(i + 1 < size && text.at(i + 1) == QLatin1Char('\n')))) {
                    ++line;
                }
                field.append(q);
                ++i;
            }
            if (!closed) {
                throw CSVWrongFormatException(
                    QStringLiteral("The quoted field that starts on line %1 is never closed").arg(openedOn));
            }
            continue;
        }
        if (c == delimiter) {
            row.append(field);
            field.clear();
            fieldStarted = true;
            atFieldStart = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            endRow();
            i += (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
            ++line;
            rowLine = line;
            continue;
        }
        // Anything else, a double quote inside an unquoted field or after a closing quote
        // included, is part of the field.
        field.append(c);
        atFieldStart = false;
        ++i;
    }
    endRow();
    return out;
}

CsvRows robustParse(const QString& text)
{
    const CsvRows commas = readCsvRows(text, QLatin1Char(','));
    const auto suitable = [](const CsvRows& rows) { return rows.rows.size() >= 2 && rows.rows.first().size() >= 2; };
    if (suitable(commas)) {
        return commas;
    }
    if (commas.rows.size() <= 1) {
        throw CSVEmptyException();
    }
    for (const QChar delimiter : {QLatin1Char(';'), QLatin1Char('\t')}) {
        CsvRows rows = readCsvRows(text, delimiter);
        if (suitable(rows)) {
            return rows;
        }
    }
    throw CSVWrongFormatException(QStringLiteral("No suitable delimiter could be found"));
}

bool isKnownColumn(const QString& header)
{
    return inAliases(kNameAliases, header) || inAliases(kUrlAliases, header) || inAliases(kLoginAliases, header)
        || inAliases(kPasswordAliases, header) || inAliases(kNoteAliases, header) || inAliases(kFolderAliases, header)
        || inAliases(kTotpAliases, header);
}

bool headerNamesKnownColumn(const QStringList& headers)
{
    return std::any_of(headers.begin(), headers.end(), isKnownColumn);
}

QList<KnownColumn> knownColumns(const QMap<int, QString>& header)
{
    QHash<QString, qsizetype> at; // name -> index in `out`
    QList<KnownColumn> out;
    for (auto it = header.cbegin(); it != header.cend(); ++it) {
        if (!isKnownColumn(*it)) {
            continue;
        }
        const auto seen = at.constFind(*it);
        if (seen != at.cend()) {
            out[*seen].position = it.key(); // a later column of the same name wins
        } else {
            at.insert(*it, out.size());
            out.append(KnownColumn{*it, it.key()});
        }
    }
    return out;
}

namespace {

// Hands each data row of `text` to `take`, in order (see csvImportRows). Each row of the parsed
// table goes as soon as its cells are taken: a large file's table (a list and a string per cell)
// and its rows by column name are never held whole beside each other.
template <typename Take>
void forEachImportRow(const QString& text, Take take)
{
    if (text.isEmpty()) {
        throw CSVEmptyException();
    }
    QString body = text;
    if (body.startsWith(QChar(0xFEFF))) {
        body.remove(0, 1);
    }
    CsvRows parsed = robustParse(body);
    qsizetype first = 0;
    const auto headerOf = [&parsed](qsizetype index) {
        QStringList header;
        for (const QString& cell : parsed.rows.at(index)) {
            header.append(trimCell(cell).toLower());
        }
        return header;
    };
    QStringList header = headerOf(0);
    if (header.first().startsWith(QStringLiteral("column")) && parsed.rows.size() > 1) {
        first = 1;
        header = headerOf(1);
    }
    if (parsed.rows.size() <= first + 1) {
        throw CSVEmptyException();
    }
    if (!headerNamesKnownColumn(header)) {
        // A file without a header row would otherwise lose every row without a word.
        throw CSVWrongFormatException(QStringLiteral(
            "The first row names none of the known columns (name, url, username, password, note, folder)"));
    }
    // Our own export escapes the cells a spreadsheet would run as formulas; undo that.
    const bool ownExport = header == ExportStructure::toCsvRows({}).first();
    QMap<int, QString> positions;
    for (qsizetype c = 0; c < header.size(); ++c) {
        positions.insert(int(c), header.at(c));
    }
    const QList<KnownColumn> columns = knownColumns(positions);
    for (qsizetype r = first + 1; r < parsed.rows.size(); ++r) {
        const QStringList cells = std::exchange(parsed.rows[r], QStringList());
        if (cells.size() < header.size()) {
            // Padding it would put its values under the wrong columns.
            throw CSVWrongFormatException(QStringLiteral("The row on line %1 has %2 cells where the header has %3")
                                              .arg(parsed.lines.at(r))
                                              .arg(cells.size())
                                              .arg(header.size()));
        }
        ImportRow row{parsed.lines.at(r), {}};
        for (const KnownColumn& column : columns) {
            QString cell = cells.at(column.position);
            const bool secret = isSecretColumn(column.name);
            if (ownExport && !secret) {
                cell = unescapeCsvFormula(cell);
            }
            row.cells.insert(column.name, secret ? cell : trimCell(cell));
        }
        take(std::move(row));
    }
}

// Adds the record of one row by column name to `out`, or the reason it is left out.
void appendRecord(ImportParseOutcome& out, const ImportRow& row)
{
    const auto name = importField(row, kNameAliases, true);
    const auto urlText = importField(row, kUrlAliases, true);
    const auto login = importField(row, kLoginAliases, true);
    const auto password = importField(row, kPasswordAliases, false);
    const auto note = importField(row, kNoteAliases, true);
    const auto folder = importFolder(row);
    const auto totp = importField(row, kTotpAliases, false);
    if (filled(urlText) || (filled(name) && filled(login))) {
        out.records.append(
            CSVParseResultInternetAccount{orEmpty(folder), orEmpty(note), orEmpty(name),
                                          filled(urlText) ? UrlsSeparators::toList(*urlText) : QStringList(),
                                          orEmpty(login), orEmpty(password), orEmpty(totp)});
    } else if (filled(name) && (filled(note) || filled(password))) {
        out.records.append(CSVParseResultSecureCode{orEmpty(folder), orEmpty(note), orEmpty(name),
                                                    filled(password) ? *password : *note});
    } else {
        out.skipped.append(SkippedImportRow{
            row.row, QStringLiteral("The row has no URL, and no name with a login, a password or a note")});
    }
}

} // namespace

QList<ImportRow> csvImportRows(const QString& text)
{
    QList<ImportRow> rows;
    forEachImportRow(text, [&rows](ImportRow&& row) { rows.append(std::move(row)); });
    return rows;
}

ImportParseOutcome parseCSVWithReport(const QString& text)
{
    try {
        // Each row becomes its record as it is read: the rows of a large file are not all held first.
        ImportParseOutcome out;
        forEachImportRow(text, [&out](ImportRow&& row) { appendRecord(out, row); });
        return out;
    } catch (const CSVEmptyException&) {
        throw;
    } catch (const CSVWrongFormatException&) {
        throw;
    } catch (const std::exception& e) {
        throw CSVWrongFormatException(QString::fromUtf8(e.what()));
    }
}

QList<CSVParseResult> parseCSV(const QString& text) { return parseCSVWithReport(text).records; }

ImportParseOutcome csvListFromMapList(const QList<ImportRow>& rows)
{
    ImportParseOutcome out;
    for (const ImportRow& row : rows) {
        appendRecord(out, row);
    }
    return out;
}

namespace {

// True when `text` at `from`, blanks skipped, begins a URL with a scheme ("https://", "ftp://").
bool urlWithSchemeAt(const QString& text, qsizetype from)
{
    qsizetype i = from;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    const qsizetype schemeStart = i;
    while (i < text.size()) {
        const char16_t c = text.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!(letter || (i > schemeStart && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.')))) {
            break;
        }
        ++i;
    }
    return i > schemeStart && QStringView(text).mid(i).startsWith(u"://");
}

// Splits at the commas that begin another URL (a comma inside a URL's query stays); the blanks
// around those commas are not part of the URLs.
QStringList splitAtCommasBeforeUrls(const QString& text)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = text.indexOf(QLatin1Char(',')); i >= 0; i = text.indexOf(QLatin1Char(','), i + 1)) {
        if (urlWithSchemeAt(text, i + 1)) {
            parts.append(text.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    parts.append(start == 0 ? text : text.mid(start).trimmed());
    return parts;
}

} // namespace

QStringList UrlsSeparators::toList(const QString& text)
{
    QStringList parts;
    if (text.contains(QStringLiteral(" - "))) {
        parts = text.split(QStringLiteral(" - "));
    } else if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
        parts = text.split(lineEnd);
    } else {
        parts = splitAtCommasBeforeUrls(text);
    }
    // A separator at either end or two in a row leave empty parts: they are no URL, and would
    // otherwise name an element after nothing.
    QStringList urls;
    urls.reserve(parts.size());
    for (QString& part : parts) {
        if (!part.trimmed().isEmpty()) {
            urls.append(std::move(part));
        }
    }
    return urls;
}

} // namespace vornalis
