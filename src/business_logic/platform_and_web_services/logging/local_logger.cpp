#include "business_logic/platform_and_web_services/logging/local_logger.h"

#include "business_logic/services/helpers/file_io.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <map>
#include <memory>

namespace vornalis {

namespace {

struct LoggerState {
    QString appVersion;
    std::function<QDateTime()> clock;
    // Open day files by full path, so that a change of files directory opens a new one.
    std::map<QString, std::unique_ptr<QFile>> writers;
};

LoggerState& state()
{
    static LoggerState s;
    return s;
}

QDateTime now()
{
    return state().clock ? state().clock() : QDateTime::currentDateTime();
}

QString dayFileShortName(const QString& date)
{
    return QStringLiteral("local-") + date + QStringLiteral(".log");
}

// Removes the log of an older release and every day file outside the last seven days. Any error
// ends it silently.
void cleanUpOldFiles(const QDateTime& at)
{
    try {
        QFile::remove(VornalisFiles::getFile(QStringLiteral("local.log")));
        QSet<QString> kept;
        for (int i = 0; i < 7; ++i) {
            kept.insert(at.addSecs(-qint64(i) * 24 * 3600).toString(QStringLiteral("yyyy-MM-dd")));
        }
        const QString dayPrefix = VornalisFiles::kPrefix + QStringLiteral("local-");
        for (const QFileInfo& info : VornalisFiles::listDirectoryContent()) {
            if (!info.isFile() || info.isSymLink() || !info.fileName().startsWith(dayPrefix)) {
                continue;
            }
            QString rest = info.fileName();
            rest.remove(dayPrefix).remove(QStringLiteral(".log")).remove(QStringLiteral("android-autofill-"));
            if (!kept.contains(rest)) {
                QFile::remove(info.absoluteFilePath());
            }
        }
    } catch (...) {
    }
}

} // namespace

void LocalLogger::setAppVersion(const QString& version)
{
    state().appVersion = version;
}

QString LocalLogger::appVersion()
{
    if (!state().appVersion.isEmpty()) {
        return state().appVersion;
    }
    return AppVersion::cached();
}

void LocalLogger::setClockForTests(std::function<QDateTime()> clock)
{
    state().clock = std::move(clock);
}

void LocalLogger::closeAll()
{
    state().writers.clear();
}

void LocalLogger::writeLine(const QString& message)
{
    const QDateTime at = now();
    const QString date = at.toString(QStringLiteral("yyyy-MM-dd"));
    const QString path = VornalisFiles::getFile(dayFileShortName(date));
    auto& writers = state().writers;
    auto it = writers.find(path);
    if (it == writers.end() || !QFileInfo::exists(path)) {
        writers.clear(); // a new day (or directory): the previous day's file is done
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            throw FileAccessError(QStringLiteral("cannot open %1: %2").arg(path, file->errorString()));
        }
        it = writers.emplace(path, std::move(file)).first;
        cleanUpOldFiles(at);
    }
    const QString line = appVersion() + QStringLiteral(" - ") + at.time().toString(QStringLiteral("HH:mm:ss.zzz"))
        + QStringLiteral(" - ") + message + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    // Flushed at once: the lines before a crash are the ones that matter.
    if (it->second->write(bytes) != bytes.size() || !it->second->flush()) {
        const QString reason = it->second->errorString();
        writers.erase(it);
        throw FileAccessError(QStringLiteral("cannot write %1: %2").arg(path, reason));
    }
}

void LocalLogger::log(const QString& text)
{
    try {
        writeLine(text);
    } catch (...) {
    }
}

QCoro::Task<void> LocalLogger::write(QString message)
{
    writeLine(message);
    co_return;
}

QCoro::Task<QString> LocalLogger::getLogs()
{
    QFileInfoList logs;
    for (const QFileInfo& info : VornalisFiles::listDirectoryContent()) {
        if (info.fileName().endsWith(QStringLiteral(".log"))) {
            logs.append(info);
        }
    }
    std::sort(logs.begin(), logs.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() > b.fileName(); });
    QString out;
    for (const QFileInfo& info : logs) {
        out += QStringLiteral("==========\n") + info.fileName() + QStringLiteral("\n----------\n")
            + file_io::readText(info.absoluteFilePath()) + QStringLiteral("\n\n\n\n");
    }
    co_return out;
}

} // namespace vornalis
