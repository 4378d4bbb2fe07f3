#include "business_logic/platform_and_web_services/files/json_repair.h"

#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/services/helpers/file_io.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace vornalis::json_repair {

namespace {

bool isSpaceAfterValue(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first `size` bytes hold 2 characters or fewer: too short to hold anything.
bool holdsTwoCharactersOrFewer(const QByteArray& utf8, qsizetype size)
{
    return size <= 2 || (size <= 8 && QString::fromUtf8(utf8.constData(), size).size() <= 2);
}

// The copy's path, or nothing when it could not be made.
std::optional<QString> keepDamagedCopy(const QString& path)
{
    const QString copy = path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    try {
        file_io::writeAtomically(copy, file_io::readAll(path));
        LocalLogger::log(QStringLiteral("Repaired %1; the damaged file is kept as %2")
                             .arg(QFileInfo(path).fileName(), QFileInfo(copy).fileName()));
        return copy;
    } catch (const std::exception& e) {
        LocalLogger::log(QStringLiteral("Repaired %1; the damaged file could not be kept: %2")
                             .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}
qsizetype skipSpace(const QByteArray& utf8, qsizetype at)
{
    while (at < utf8.size() && isSpaceAfterValue(utf8[at])) {
        ++at;
    }
    return at;
}

// The end of the value that starts at `at` (its brackets balanced, its content not checked), or -1.
qsizetype valueEnd(const QByteArray& utf8, qsizetype at)
{
    const QByteArray rest = QByteArray::fromRawData(utf8.constData() + at, utf8.size() - at);
    const qsizetype length = json::endOfFirstValue(rest);
    return length < 0 ? -1 : at + length;
}

struct MemberKey {
    std::string key;
    qsizetype valueStart;
};

// The key of the member that starts at `at`: a text, then ":".
std::optional<MemberKey> memberKeyAt(const QByteArray& utf8, qsizetype at)
{
    if (at >= utf8.size() || utf8[at] != '"') {
        return std::nullopt;
    }
    const qsizetype end = valueEnd(utf8, at);
    if (end < 0) {
        return std::nullopt;
    }
    try {
        const Json key = json::parseSpan(utf8, at, end, 1);
        const qsizetype colon = skipSpace(utf8, end);
        if (!key.is_string() || colon >= utf8.size() || utf8[colon] != ':') {
            return std::nullopt;
        }
        return MemberKey{key.get<std::string>(), skipSpace(utf8, colon + 1)};
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

struct Member {
    std::string key;
    Json value;
    qsizetype end; // at the "," or "}" that follows it
};

// A whole member at `at`: its key, its value, then the next member's "," or the object's "}".
std::optional<Member> memberAt(const QByteArray& utf8, qsizetype at)
{
    std::optional<MemberKey> key = memberKeyAt(utf8, at);
    if (!key) {
        return std::nullopt;
    }
    const qsizetype end = valueEnd(utf8, key->valueStart);
    if (end < 0) {
        return std::nullopt;
    }
    const qsizetype after = skipSpace(utf8, end);
    if (after >= utf8.size() || (utf8[after] != ',' && utf8[after] != '}')) {
        return std::nullopt;
    }
    try {
        return Member{std::move(key->key), json::parseSpan(utf8, key->valueStart, end, 1), after};
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

bool isCapitalLetter(char c) { return c >= 'A' && c <= 'Z'; }

bool hasOwnKeyForm(const std::string& key)
{
    return !key.empty() && isCapitalLetter(key[0]) && std::all_of(key.begin(), key.end(), [](char c) {
        return isCapitalLetter(c) || (c >= '0' && c <= '9') || c == '_';
    });
}

// Where a whole member with a key of the object's own form starts after a ",", from `from` on;
// -1 when none does.
qsizetype resumeAfter(const QByteArray& utf8, qsizetype from)
{
    for (qsizetype comma = utf8.indexOf(',', from); comma >= 0; comma = utf8.indexOf(',', comma + 1)) {
        const qsizetype start = skipSpace(utf8, comma + 1);
        if (start + 1 >= utf8.size() || utf8[start] != '"' || !isCapitalLetter(utf8[start + 1])) {
            continue;
        }
        const std::optional<Member> member = memberAt(utf8, start);
        if (member && hasOwnKeyForm(member->key)) {
            return start;
        }
    }
    return -1;
}

// Keys of the object's own form named in utf8[from, to).
QStringList keysNamedIn(const QByteArray& utf8, qsizetype from, qsizetype to)
{
    static const QRegularExpression named(QStringLiteral(R"re("([A-Z][A-Z0-9_]*)"\s*:)re"));
    QStringList keys;
    const QString part = QString::fromUtf8(utf8.constData() + from, to - from);
    for (auto it = named.globalMatch(part); it.hasNext();) {
        keys.append(it.next().captured(1));
    }
    return keys;
}
// True when the text is too short to hold anything or parses as it stands (`outcome` then holds
// what it reads as). Otherwise the damage is logged, the damaged file kept aside and
// `outcome.repair` set, for the caller to mend the text.
bool readsAsItStands(const QByteArray& utf8, const QString& path, const QString& badFormatLine, Outcome& outcome)
{
    if (holdsTwoCharactersOrFewer(utf8, utf8.size())) {
        return true;
    }
    try {
        outcome.value = json::parse(utf8);
        return true;
    } catch (const JsonParseError&) {
        // The parse goes through the nesting limit of every reader: a document nested deeper is
        // damaged like any other, since writing or comparing it could exhaust the stack.
    }
    LocalLogger::log(badFormatLine);
    outcome.repair = FileRepair{keepDamagedCopy(path)};
    return false;
}
} // namespace

Outcome parseObjectWithRepair(const QString& text, const QString& path, const QString& badFormatLine)
{
    Outcome outcome;
    const QByteArray utf8 = text.toUtf8();
    if (readsAsItStands(utf8, path, badFormatLine, outcome)) {
        return outcome;
    }
    FileRepair& repair = *outcome.repair;
    qsizetype at = skipSpace(utf8, utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    if (at >= utf8.size() || utf8[at] != '{') {
        repair.partUnread = true;
        return outcome;
    }
    Json object = Json::object();
    bool closed = false;
    at = skipSpace(utf8, at + 1);
    while (at < utf8.size()) {
        if (utf8[at] == '}') {
            closed = true; // what follows the object is not part of it
            break;
        }
        if (std::optional<Member> member = memberAt(utf8, at)) {
            object[member->key] = std::move(member->value);
            at = member->end;
            if (utf8[at] == ',') {
                at = skipSpace(utf8, at + 1);
            }
            continue;
        }
        // A damaged member: its key when it still reads, and every key named up to where whole
        // members start again, are lost.
        const qsizetype resume = resumeAfter(utf8, at);
        if (const std::optional<MemberKey> key = memberKeyAt(utf8, at)) {
            repair.lostKeys.append(QString::fromStdString(key->key));
        }
        repair.lostKeys += keysNamedIn(utf8, at, resume < 0 ? utf8.size() : resume);
        if (resume < 0) {
            break;
        }
        at = resume;
    }
    repair.partUnread = !closed;
    repair.lostKeys.removeDuplicates();
    repair.lostKeys.erase(std::remove_if(repair.lostKeys.begin(), repair.lostKeys.end(),
                                         [&object](const QString& key) { return object.contains(key.toStdString()); }),
                          repair.lostKeys.end());
    outcome.value = std::move(object);
    return outcome;
}

Outcome parseWithRepair(const QString& text, const QString& path, const QString& badFormatLine)
{
    Outcome outcome;
    // Worked on UTF-8 bytes: every end considered below closes a value or white space, so it never
    // falls inside a multi-byte character.
    const QByteArray utf8 = text.toUtf8();
    if (readsAsItStands(utf8, path, badFormatLine, outcome)) {
        return outcome;
    }

    // Dropping the last character until the text parses keeps its longest beginning that parses.
    // Such a beginning is one value and white space: it ends where the text's first value ends
    // (an object, array or text closes only there; a number is at its longest), followed by the
    // white space after it. A longer beginning holds more than one value; a shorter one cuts
    // the value. So there is one candidate, found in one pass, and one parse decides.
    qsizetype end = json::endOfFirstValue(utf8);
    if (end < 0) {
        return outcome;
    }
    while (end < utf8.size() && isSpaceAfterValue(utf8[end])) {
        ++end;
    }
    if (end < utf8.size() && !holdsTwoCharactersOrFewer(utf8, end)) {
        try {
            outcome.value = json::parseSpan(utf8, 0, end, 0);
        } catch (const JsonParseError&) {
            // The value itself is damaged: no beginning parses.
        }
    }
    return outcome;
}

} // namespace vornalis::json_repair
