#include "business_logic/platform_and_web_services/desktop/data_folder_claim.h"

#include "business_logic/platform_and_web_services/desktop/app_link_channel.h"

#include <QElapsedTimer>
#include <QThread>

namespace vornalis {

namespace {
constexpr int kForwardTimeoutMs = 1000;
constexpr unsigned long kRetryPauseMs = 50;
} // namespace

DataFolderClaim claimDataFolder(const QString& folder, const QStringList& links, std::chrono::milliseconds patience)
{
    // Runs before the program's event loop exists, in a process that may be about to exit: plain
    // blocking waits.
    QElapsedTimer waited;
    waited.start();
    DataFolderClaim claim;
    for (;;) {
        claim.lock = DataFolderLock::tryTake(folder);
        if (claim.lock) {
            return claim;
        }
        const std::optional<QString> server = DataFolderLock::publishedLinkServer(folder);
        if (server && AppLinkChannel::forwardToServer(*server, links, kForwardTimeoutMs)) {
            claim.handedOver = true;
            return claim;
        }
        if (waited.elapsed() >= patience.count()) {
            return claim;
        }
        QThread::msleep(kRetryPauseMs);
    }
}

} // namespace vornalis
