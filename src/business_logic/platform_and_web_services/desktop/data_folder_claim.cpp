#include "business_logic/platform_and_web_services/desktop/data_folder_claim.h"

#include "business_logic/platform_and_web_services/logging/local_logger.h"

#include <QDebug>
#include <QFile>
#include <QThread>

#include <unistd.h>

namespace vornalis {

namespace {

constexpr unsigned long kRetryPauseMs = 50;

// How long ago the process `pid` started, from the system's process table; nothing when it is not
// visible from here.
std::optional<std::chrono::milliseconds> processAge(qint64 pid)
{
    if (pid <= 0) {
        return std::nullopt;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // "<pid> (<name>) <state> ...": the name may hold spaces and parentheses; the start time, in
    // clock ticks since boot, is the 20th field after it.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    bool startRead = false;
    bool uptimeRead = false;
    const qint64 startTicks = fields.value(19).toLongLong(&startRead);
    const double upSeconds = uptime.readAll().split(' ').value(0).toDouble(&uptimeRead);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!startRead || !uptimeRead || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(qint64(upSeconds * 1000) - startTicks * 1000 / ticksPerSecond);
}

// `deadline`, or later while the owner's process `pid` is still starting: until it is as old as
// the start patience.
QDeadlineTimer whileStarting(QDeadlineTimer deadline, qint64 pid, const ClaimPatience& patience)
{
    const std::optional<std::chrono::milliseconds> age = processAge(pid);
    if (age && *age < patience.starting) {
        const QDeadlineTimer started(patience.starting - *age);
        if (deadline < started) {
            deadline = started;
        }
    }
    return deadline;
}

} // namespace

DataFolderClaim claimDataFolder(const QString& folder, const QStringList& links, const ClaimPatience& patience)
{
    // Runs before the program's event loop exists, in a process that may be about to exit: plain
    // blocking waits.
    const QDeadlineTimer reachBy(patience.reach);
    DataFolderClaim claim;
    const auto answerBy = [&patience](qint64 pid) {
        return whileStarting(QDeadlineTimer(patience.answer), pid, patience);
    };
    // An owner that answers takes the links. One that takes them too late may still show them: a
    // launch never sends them twice.
    const auto handOverAt = [&](const QString& address) {
        switch (AppLinkChannel::handOver(address, links, answerBy)) {
        case AppLinkChannel::HandOver::taken:
            claim.outcome = DataFolderClaim::Outcome::handedOver;
            return true;
        case AppLinkChannel::HandOver::unanswered:
            claim.outcome = DataFolderClaim::Outcome::notAnswering;
            return true;
        case AppLinkChannel::HandOver::unreachable:
            break;
        }
        return false;
    };
    for (;;) {
        // The address named after the folder itself reaches its owner only.
        const std::optional<QString> address = AppLinkChannel::addressFor(folder);
        if (address && handOverAt(*address)) {
            return claim;
        }
        try {
            claim.lock = DataFolderLock::tryTake(folder);
        } catch (const DataFolderLockRefused& refusal) {
            claim.outcome = DataFolderClaim::Outcome::refused;
            claim.refusal = refusal;
            return claim;
        }
        if (claim.lock) {
            claim.outcome = DataFolderClaim::Outcome::owned;
            claim.channel = std::make_unique<AppLinkChannel>();
            if (claim.channel->open(folder)) {
                claim.lock->publishLinkServer(claim.channel->address());
            } else {
                claim.channel.reset();
                const QString said =
                    QStringLiteral("Cannot listen for later launches: they will find the data folder in use");
                LocalLogger::log(said);
                qWarning().noquote() << said;
            }
            return claim;
        }
        // Held: its owner may listen elsewhere, where another process held that name, and recorded
        // where in the lock file. That record is asked only of a folder known to be held: a copy of
        // the folder (a backup put back in its place) carries the record of the original's owner.
        const std::optional<DataFolderLock::OwnerRecord> owner = DataFolderLock::ownerRecord(folder);
        if (owner && owner->linkServer && owner->linkServer != address && handOverAt(*owner->linkServer)) {
            return claim;
        }
        // Held by a process that cannot be reached: one that is starting takes the folder a
        // moment before it listens.
        if (whileStarting(reachBy, owner ? owner->pid : 0, patience).hasExpired()) {
            return claim; // in use
        }
        QThread::msleep(kRetryPauseMs);
    }
}

} // namespace vornalis
