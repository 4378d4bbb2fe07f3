#include "business_logic/services/import_export/csv_import.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/import_export/export_structure.h"

#include <QRegularExpression>

#include <array>
#include <optional>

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

template <size_t N>
std::optional<QString> importField(const ImportRow& row, const std::array<QString, N>& aliases, bool trim)
{
    for (const QString& alias : aliases) {
        const auto it = row.cells.constFind(alias);
        if (it != row.cells.cend()) {
            return trim ? it->trimmed() : *it;
        }
    }
    return std::nullopt;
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
    bool atFieldStart = true;  // nothing read yet in the current field
    int line = 1;
    int rowLine = 1;
    const qsizetype size = text.size();
    qsizetype i = 0;
    const auto endRow = [&] {
        if (fieldStarted || !row.isEmpty() || !field.isEmpty()) {
            row.append(field);
            out.rows.append(row);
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
                if (q == QLatin1Char('\n') || (q == QLatin1Char('\r') && !(i + 1 < size && text.at(i + 1) == QLatin1Char('\n')))) {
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

bool headerNamesKnownColumn(const QStringList& headers)
{
    for (const QString& header : headers) {
        const auto in = [&header](const auto& aliases) {
            return std::find(aliases.begin(), aliases.end(), header) != aliases.end();
        };
        if (in(kNameAliases) || in(kUrlAliases) || in(kLoginAliases) || in(kPasswordAliases) || in(kNoteAliases)
            || in(kFolderAliases) || in(kTotpAliases)) {
            return true;
        }
    }
    return false;
}

ImportParseOutcome parseCSVWithReport(const QString& text)
{
    if (text.isEmpty()) {
        throw CSVEmptyException();
    }
    try {
        QString body = text;
        if (body.startsWith(QChar(0xFEFF))) {
            body.remove(0, 1);
        }
        const CsvRows parsed = robustParse(body);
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
        QList<ImportRow> rows;
        for (qsizetype r = first + 1; r < parsed.rows.size(); ++r) {
            const QStringList& cells = parsed.rows.at(r);
            ImportRow row{parsed.lines.at(r), {}};
            for (qsizetype c = 0; c < header.size(); ++c) {
                // A short row reads as if its missing cells were empty.
                QString cell = c < cells.size() ? cells.at(c) : QString();
                if (ownExport && !isSecretColumn(header.at(c))) {
                    cell = unescapeCsvFormula(cell);
                }
                row.cells.insert(header.at(c), isSecretColumn(header.at(c)) ? cell : trimCell(cell));
            }
            rows.append(std::move(row));
        }
        return csvListFromMapList(rows);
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
        const auto name = importField(row, kNameAliases, true);
        const auto urlText = importField(row, kUrlAliases, true);
        const auto login = importField(row, kLoginAliases, true);
        const auto password = importField(row, kPasswordAliases, false);
        const auto note = importField(row, kNoteAliases, true);
        const auto folder = importField(row, kFolderAliases, true);
        const auto totp = importField(row, kTotpAliases, false);
        if (filled(urlText) || (filled(name) && filled(login))) {
            out.records.append(CSVParseResultInternetAccount{
                orEmpty(folder), orEmpty(note), orEmpty(name),
                filled(urlText) ? UrlsSeparators::toList(*urlText) : QStringList(), orEmpty(login), orEmpty(password),
                orEmpty(totp)});
        } else if (filled(name) && (filled(note) || filled(password))) {
            out.records.append(CSVParseResultSecureCode{orEmpty(folder), orEmpty(note), orEmpty(name),
                                                        filled(password) ? *password : *note});
        } else {
            out.skipped.append(SkippedImportRow{
                row.row, QStringLiteral("The row has no URL, and no name with a login, a password or a note")});
        }
    }
    return out;
}

QStringList UrlsSeparators::toList(const QString& text)
{
    if (text.contains(QStringLiteral(" - "))) {
        return text.split(QStringLiteral(" - "));
    }
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
        return text.split(lineEnd);
    }
    return {text};
}

} // namespace vornalis
