/*
 * Turns export records into CSV or JSON bytes and reads the JSON form back as import records. For
 * CSV the records first become rows of plain cells, then each cell gets its formula escape and
 * last its quoting, so a reader has to undo the quoting before the escape. The writing and the
 * undoing of the escape share one test, which is what makes them exact inverses; a change to that
 * test alters both sides. The encoders keep the order of the list they are given, so sorting has
 * to come before encoding.
 */
#include "business_logic/services/import_export/export_structure.h"

#include "business_logic/services/helpers/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vornalis {

namespace {

// A spreadsheet runs a cell starting with one of these as a formula.
bool isFormulaLead(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@')
        || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// Cells of the form '*[=+-@\t\r]: the leading quotes are either our escape or part of a cell
// that must itself be escaped, so that reading back removes exactly one.
bool needsFormulaEscape(const QString& cell)
{
    // Skips the run of leading quotes and looks at the first character after it. "'=1" stops at
    // "=" and needs the escape, "'abc" stops at "a" and does not. A cell that is empty or holds
    // quotes alone runs to its end, and the size test keeps at() within range.
    qsizetype i = 0;
    while (i < cell.size() && cell.at(i) == QLatin1Char('\'')) {
        ++i;
    }
    return i < cell.size() && isFormulaLead(cell.at(i));
}

// Looks for a special character first, so that a plain field is appended unchanged. Otherwise the
// field is wrapped in double quotes and each inner one doubled: a"b becomes "a""b".
void appendCsvField(QString& out, const QString& field)
{
    bool quote = false;
    for (const QChar c : field) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out += field;
        return;
    }
    out += QLatin1Char('"');
    for (const QChar c : field) {
        if (c == QLatin1Char('"')) {
            out += QLatin1Char('"');
        }
        out += c;
    }
    out += QLatin1Char('"');
}

const QString kFolderKey = QStringLiteral("folder");

} // namespace

// The three texts go to one arg() call, which fills all places in a single pass. With chained
// calls, a name that itself contains "%2" would be taken for a place to fill.
QString ExportStructure::toString() const
{
    return QStringLiteral("ExportStructure(name: %1, urls: [%2], folder: %3)")
        .arg(name, urls.join(QStringLiteral(", ")), folder);
}

QByteArray ExportStructure::toJson(const QList<ExportStructure>& list)
{
    Json array = Json::array();
    for (const ExportStructure& record : list) {
        Json object = Json::object();
        json::appendMember(object, "folder", json::fromString(record.folder));
        json::appendMember(object, "name", json::fromString(record.name));
        json::appendMember(object, "username", json::fromString(record.username));
        json::appendMember(object, "password", json::fromString(record.password));
        json::appendMember(object, "urls", json::fromStringList(record.urls));
        json::appendMember(object, "note", json::fromString(record.note));
        array.push_back(std::move(object));
    }
    return json::dump(array);
}

QList<CSVParseResult> ExportStructure::fromJson(const QString& text)
{
    QList<CSVParseResult> records;
    // The mark is dropped before the emptiness test, so a text holding nothing but the mark also
    // gives an empty list instead of reaching the parser.
    const QString body = text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    if (body.isEmpty()) {
        return records;
    }
    const Json root = json::parse(body);
    if (!root.is_array()) {
        throw JsonTypeError(QStringLiteral("(export)"), QStringLiteral("list"), json::typeName(root));
    }
    records.reserve(qsizetype(root.size()));
    for (const Json& item : root) {
        const Json& object = json::requireObject(item, "export element");
        const QString name = json::readString(object, "name");
        const QString username = json::readString(object, "username");
        const QString password = json::readString(object, "password");
        const QString note = json::readString(object, "note");
        const QString folder = json::readString(object, "folder");
        const QStringList urls = json::readStringList(object, "urls");
        // The format has no field for the kind of a record, so the kind is inferred. Any entry in
        // "urls", even an empty string, makes an account; without one, both name and username must
        // be filled. A record with no URL and an empty username becomes a secure code, with its
        // password as the code.
        if (!urls.isEmpty() || (!name.isEmpty() && !username.isEmpty())) {
            // Empty URLs are dropped only after the kind was chosen, so an account can end up with
            // an empty list here.
            QStringList kept;
            for (const QString& url : urls) {
                if (!url.isEmpty()) {
                    kept.append(url);
                }
            }
            // The last member is the one-time-password secret, left empty because the JSON has no
            // key for it.
            records.append(CSVParseResultInternetAccount{folder, note, name, kept, username, password, {}});
        } else {
            records.append(CSVParseResultSecureCode{folder, note, name, password});
        }
    }
    return records;
}

QList<QStringList> ExportStructure::toCsvRows(const QList<ExportStructure>& list)
{
    QList<QStringList> rows;
    rows.reserve(list.size() + 1);
    // The order of these cells must match the rows below, and exportCsv refers to the password by
    // its position.
    rows.append({kFolderKey, QStringLiteral("name"), QStringLiteral("username"), QStringLiteral("password"),
                 QStringLiteral("url"), QStringLiteral("urls"), QStringLiteral("note")});
    for (const ExportStructure& record : list) {
        rows.append({record.folder, record.name, record.username, record.password,
                     record.urls.isEmpty() ? QString() : record.urls.first(), record.urls.join(QStringLiteral(" - ")),
                     record.note});
    }
    return rows;
}

QString exportFormatExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::csv:
        return QStringLiteral("csv");
    case ExportFormat::xlsx:
        return QStringLiteral("xlsx");
    case ExportFormat::pdf:
        return QStringLiteral("pdf");
    case ExportFormat::json:
        return QStringLiteral("json");
    }
    // Reached only by a value outside the enumeration, since every enumerator returns above.
    return QStringLiteral("csv");
}

QByteArray encodeCSV(const QList<QStringList>& rows, const QList<int>& verbatimColumns)
{
    QString out;
    // Added as a character, the mark becomes the bytes EF BB BF in the final UTF-8 conversion. It
    // is written even when there are no rows.
    out += QChar(0xFEFF);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0) {
            out += QStringLiteral("\r\n");
        }
        const QStringList& row = rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0) {
                out += QLatin1Char(',');
            }
            const QString& cell = row.at(c);
            // The escape goes in front of the cell before quoting, so it ends up inside the
            // quotes: =a,b is written as "'=a,b".
            if (!verbatimColumns.contains(int(c)) && needsFormulaEscape(cell)) {
                appendCsvField(out, QLatin1Char('\'') + cell);
            } else {
                appendCsvField(out, cell);
            }
        }
    }
    return out.toUtf8();
}

QByteArray exportCsv(const QList<ExportStructure>& list)
{
    // Counted from 0 in the header of toCsvRows: folder 0, name 1, username 2, password 3. If a
    // column is inserted before it, this number has to move too, or passwords get escaped and
    // another column loses its escape.
    constexpr int kPasswordColumn = 3;
    return encodeCSV(ExportStructure::toCsvRows(list), {kPasswordColumn});
}

// Removes one quote, and only where encodeCSV would have added it: "''=1" gives "'=1", while
// "'abc" stays whole. It must not be applied to the password column, which is written verbatim: a
// password typed as "'=x" would lose its quote.
QString unescapeCsvFormula(const QString& cell)
{
    if (cell.startsWith(QLatin1Char('\'')) && needsFormulaEscape(cell.mid(1))) {
        return cell.mid(1);
    }
    return cell;
}

void sortExportList(QList<ExportStructure>& list)
{
    struct Keys {
        QString folder, name, username;
    };
    // Lower-cased once per record rather than once per comparison.
    QList<std::pair<Keys, qsizetype>> keyed;
    keyed.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        keyed.append({Keys{list.at(i).folder.toLower(), list.at(i).name.toLower(), list.at(i).username.toLower()}, i});
    }
    // Sorts the keys with their original positions, not the records themselves. The sort is
    // stable, so records with three equal keys keep their earlier order. The comparison follows
    // code units and no language rules, so "é" comes after "z".
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (const int c = QString::compare(a.first.folder, b.first.folder, Qt::CaseSensitive); c != 0) {
            return c < 0;
        }
        if (const int c = QString::compare(a.first.name, b.first.name, Qt::CaseSensitive); c != 0) {
            return c < 0;
        }
        return QString::compare(a.first.username, b.first.username, Qt::CaseSensitive) < 0;
    });
    QList<ExportStructure> sorted;
    sorted.reserve(list.size());
    for (const auto& entry : keyed) {
        // Each position occurs once in the keys, so no record is moved from twice. The old list
        // holds emptied records until it is replaced below.
        sorted.append(std::move(list[entry.second]));
    }
    list = std::move(sorted);
}

} // namespace vornalis
