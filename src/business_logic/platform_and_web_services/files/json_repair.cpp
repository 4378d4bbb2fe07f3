#include "business_logic/platform_and_web_services/files/json_repair.h"

#include "business_logic/services/helpers/file_io.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"

#include <QDateTime>
#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace vornalis::json_repair {

namespace {
void keepDamagedCopy(const QString& path)
{
    const QString copy =
        path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    try {
        file_io::writeAtomically(copy, file_io::readAll(path));
        LocalLogger::log(QStringLiteral("Repaired %1; the damaged file is kept as %2")
                             .arg(QFileInfo(path).fileName(), QFileInfo(copy).fileName()));
    } catch (const std::exception& e) {
        LocalLogger::log(QStringLiteral("Repaired %1; the damaged file could not be kept: %2")
                             .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
    }
}
} // namespace

Outcome parseWithRepair(const QString& text, const QString& path, const QString& badFormatLine)
{
    Outcome outcome;
    // Worked on UTF-8 bytes: a cut inside a multi-byte character never parses, so the longest
    // prefix that parses is the same as when dropping whole characters.
    QByteArray current = text.toUtf8();
    auto isShort = [&current] { return current.size() <= 2 || (current.size() <= 8 && QString::fromUtf8(current).size() <= 2); };
    while (!isShort()) {
        qsizetype next = current.size() - 1;
        try {
            outcome.value = Json::parse(current.constData(), current.constData() + current.size());
            return outcome;
        } catch (const nlohmann::json::parse_error& e) {
            // The parser reads sequentially: every prefix that still holds the byte it stopped
            // at fails the same way, so those prefixes are skipped in one step.
            if (e.byte >= 1 && qsizetype(e.byte - 1) < next) {
                next = qsizetype(e.byte - 1);
            }
        }
        if (!outcome.repaired) {
            outcome.repaired = true;
            LocalLogger::log(badFormatLine);
            keepDamagedCopy(path);
        }
        current.truncate(next);
    }
    return outcome;
}

} // namespace vornalis::json_repair
