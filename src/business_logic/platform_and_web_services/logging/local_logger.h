#pragma once
// The day log: one file per local day ("v6-local-yyyy-MM-dd.log" in the files directory), seven
// days kept. Each line is "<app version> - <HH:mm:ss.zzz> - <text>\n". Callers never put secrets,
// decrypted content or whole server replies in a line.
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>

namespace vornalis {

class LocalLogger {
public:
    LocalLogger() = delete;

    // Writes one line; never throws (a log that cannot be written is skipped silently).
    static void log(const QString& text);
    // Writes one line; a failure reaches the caller.
    static QCoro::Task<void> write(QString message);
    // Every ".log" file of the directory, newest name first, each as
    // "==========\n<name>\n----------\n<content>\n\n\n\n".
    static QCoro::Task<QString> getLogs();

    // The version at the start of each line (default: the app version cache).
    static void setAppVersion(const QString& version);
    static QString appVersion();
    // Replaces the clock (tests); an empty function restores the system clock.
    static void setClockForTests(std::function<QDateTime()> clock);
    // Closes every open day file (tests, shutdown).
    static void closeAll();

private:
    static void writeLine(const QString& message);
};

} // namespace vornalis
