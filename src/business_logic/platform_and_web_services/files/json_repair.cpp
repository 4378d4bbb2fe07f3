#include "business_logic/platform_and_web_services/files/json_repair.h"

#include "business_logic/services/helpers/file_io.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"

#include <QDateTime>
#include <QFileInfo>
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
    const QString copy =
        path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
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
} // namespace

Outcome parseWithRepair(const QString& text, const QString& path, const QString& badFormatLine)
{
    Outcome outcome;
    // Worked on UTF-8 bytes: every end considered below closes a value or white space, so it never
    // falls inside a multi-byte character.
    const QByteArray utf8 = text.toUtf8();
    if (holdsTwoCharactersOrFewer(utf8, utf8.size())) {
        return outcome;
    }
    try {
        outcome.value = json::parse(utf8);
        return outcome;
    } catch (const JsonParseError&) {
        // The parse goes through the nesting limit of every reader: a document nested deeper is
        // damaged like any other, since writing or comparing it could exhaust the stack.
    }
    LocalLogger::log(badFormatLine);
    outcome.repair = FileRepair{keepDamagedCopy(path)};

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
