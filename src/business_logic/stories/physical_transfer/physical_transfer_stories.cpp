/*
 * Parses a transfer code and acts on it through the server API. Checking a code downloads the
 * ciphertext, or takes it from a one-entry cache, decrypts it with both codes joined and empties
 * the cache once the text is out. Cancelling and asking for the status send the transfer id and
 * first code, and leave that cache alone.
 */
#include "business_logic/stories/physical_transfer/physical_transfer_stories.h"

#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"

#include <optional>

namespace vornalis {

namespace {

struct TransferCode {
    QString transferId;
    QString firstCode;
    QString secondCode;
};

// A code without its three parts cannot name a transfer: it is refused like an unknown one,
// before anything is sent.
TransferCode splitTransferCode(const QString& transferCode)
{
    // split keeps empty parts, and parts after the third are ignored: "7-AB" gives two and is
    // refused, "7-AB-CD" gives three and passes.
    const QStringList parts = transferCode.split(QLatin1Char('-'));
    if (parts.size() < 3) {
        throw PhysicalTransferBadId();
    }
    return TransferCode{parts[0], parts[1], parts[2]};
}

struct DownloadedTransfer {
    QString transferId;
    QString firstCode; // the code the download was made with
    QString ciphertext;
};

std::optional<DownloadedTransfer>& downloadCache()
{
    static std::optional<DownloadedTransfer> cache;
    return cache;
}

VornalisApi& transferApi() { return ServiceLocator::instance().requireVornalisApi(); }

} // namespace

QCoro::Task<QString> PhysicalTransferStories::checkPhysicalDataTransferCode(QString transferCode,
                                                                            PhysicalDataTransferType type)
{
    addLog(QStringLiteral("checkPhysicalDataTransferCode"));
    const TransferCode code = splitTransferCode(transferCode);
    std::optional<DownloadedTransfer>& cache = downloadCache();
    // Only the transfer id decides reuse, so a retry that changes either code makes no new
    // request.
    if (!cache || cache->transferId != code.transferId) {
        const QString ciphertext =
            co_await transferApi().getPhysicalTransferEncryptedData(code.transferId, code.firstCode, type);
        // Reached only once the server has answered: a refused request throws above and leaves the
        // previous entry in place.
        cache = DownloadedTransfer{code.transferId, code.firstCode, ciphertext};
    }
    // Taken before the wait: another check may replace the entry meanwhile.
    const DownloadedTransfer downloaded = *cache;
    // The first code comes from the download, not from the retry: after a download with 7-AB-CX,
    // entering 7-AZ-CD still gives the password ABCD.
    const QString password = downloaded.firstCode + code.secondCode;
    const DecryptionResult clear =
        co_await VornalisCryptographyV2::decryptWithPassword(downloaded.ciphertext, password);
    if (!clear.authenticationSuccess || !clear.value) {
        throw DecryptionException();
    }
    cache.reset();
    co_return *clear.value;
}

QCoro::Task<void> PhysicalTransferStories::cancelPhysicalDataTransfer(QString transferCode)
{
    addLog(QStringLiteral("cancelPhysicalDataTransfer"));
    const TransferCode code = splitTransferCode(transferCode);
    co_await transferApi().cancelPhysicalTransfer(code.transferId, code.firstCode);
}

QCoro::Task<PhysicalDataTransferStatus> PhysicalTransferStories::getPhysicalDataTransferStatus(QString transferCode)
{
    addLog(QStringLiteral("getPhysicalDataTransferStatus"));
    const TransferCode code = splitTransferCode(transferCode);
    co_return co_await transferApi().getPhysicalTransferStatus(code.transferId, code.firstCode);
}

void PhysicalTransferStories::resetCacheForTests() { downloadCache().reset(); }

} // namespace vornalis
