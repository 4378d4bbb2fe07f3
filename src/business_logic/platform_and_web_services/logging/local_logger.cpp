#include "business_logic/platform_and_web_services/logging/local_logger.h"

#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/services/helpers/file_io.h"

#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include <unistd.h>

namespace vornalis {

namespace {

// A day file open to add lines at its end.
class DayFile {
public:
    explicit DayFile(int descriptor) : m_descriptor(descriptor) {}
    ~DayFile() { ::close(m_descriptor); }
    DayFile(const DayFile&) = delete;
    DayFile& operator=(const DayFile&) = delete;
    // False with errno set when the line could not be added whole.
    bool append(const QByteArray& bytes) const
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(m_descriptor, bytes.constData() + done, size_t(bytes.size() - done));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            done += written;
        }
        return true;
    }

private:
    int m_descriptor;
};

struct LoggerState {
    QString appVersion;
    std::function<QDateTime()> clock;
    // Open day files by full path, so that a change of files directory opens a new one.
    std::map<QString, std::unique_ptr<DayFile>> writers;
};

LoggerState& state()
{
    static LoggerState s;
    return s;
}

QDateTime now() { return state().clock ? state().clock() : QDateTime::currentDateTime(); }

QString dayFileShortName(const QString& date) { return QStringLiteral("local-") + date + QStringLiteral(".log"); }

// Removes the log of an older release and every day file outside the last seven days. Any error
// ends it silently.
void cleanUpOldFiles(const QDateTime& at)
{
    try {
        file_io::remove(VornalisFiles::getFile(QStringLiteral("local.log")));
        QSet<QString> kept;
        for (int i = 0; i < 7; ++i) {
            kept.insert(at.addSecs(-qint64(i) * 24 * 3600).toString(QStringLiteral("yyyy-MM-dd")));
        }
        const QString dayPrefix = VornalisFiles::kPrefix + QStringLiteral("local-");
        const QString folder = VornalisFiles::filesDirectory();
        for (const file_io::Entry& entry : VornalisFiles::listDirectoryContent()) {
            if (!entry.isFile() || !entry.name.startsWith(dayPrefix)) {
                continue;
            }
            QString rest = entry.name;
            rest.remove(dayPrefix).remove(QStringLiteral(".log")).remove(QStringLiteral("android-autofill-"));
            if (!kept.contains(rest)) {
                file_io::remove(folder + QLatin1Char('/') + entry.name);
            }
        }
    } catch (...) {
    }
}

} // namespace

void LocalLogger::setAppVersion(const QString& version) { state().appVersion = version; }

QString LocalLogger::appVersion()
{
    if (!state().appVersion.isEmpty()) {
        return state().appVersion;
    }
    return AppVersion::cached();
}

void LocalLogger::setClockForTests(std::function<QDateTime()> clock) { state().clock = std::move(clock); }

void LocalLogger::closeAll() { state().writers.clear(); }

void LocalLogger::writeLine(const QString& message)
{
    const QDateTime at = now();
    const QString date = at.toString(QStringLiteral("yyyy-MM-dd"));
    const QString path = VornalisFiles::getFile(dayFileShortName(date));
    auto& writers = state().writers;
    auto it = writers.find(path);
    if (it == writers.end() || !file_io::exists(path)) {
        writers.clear(); // a new day (or directory): the previous day's file is done
        it = writers.emplace(path, std::make_unique<DayFile>(file_io::openToAppend(path))).first;
        cleanUpOldFiles(at);
    }
    const QString line = appVersion() + QStringLiteral(" - ") + at.time().toString(QStringLiteral("HH:mm:ss.zzz"))
        + QStringLiteral(" - ") + message + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    // Written at once: the lines before a crash are the ones that matter.
    if (!it->second->append(bytes)) {
        const int reason = errno;
        writers.erase(it);
        throw FileAccessError(
            QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(reason))), reason,
            path);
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
    QStringList logs;
    for (const file_io::Entry& entry : VornalisFiles::listDirectoryContent()) {
        if (entry.name.endsWith(QStringLiteral(".log"))) {
            logs.append(entry.name);
        }
    }
    std::sort(logs.begin(), logs.end(), std::greater<>());
    const QString folder = VornalisFiles::filesDirectory();
    QString out;
    for (const QString& name : logs) {
        out += QStringLiteral("==========\n") + name + QStringLiteral("\n----------\n")
            + file_io::readText(folder + QLatin1Char('/') + name) + QStringLiteral("\n\n\n\n");
    }
    co_return out;
}

} // namespace vornalis
