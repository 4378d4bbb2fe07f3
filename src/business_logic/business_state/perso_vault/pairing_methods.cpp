// One-time transfers sent in the name of a personal vault, and the device pairing payload: the whole
// vault content under its master password, itself carried by a transfer under two random codes.
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/business_state/neighbours/secure_random_string.h"
#include "business_logic/external_models/perso_vault_content.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

// Each of the two codes of a transfer; the server checks the first, only the devices know the second.
constexpr int kTransferCodeLength = 8;

struct ReadPairingData {
    std::optional<DevicePairingDataToTransfer> data;
    std::vector<CollectedReport> reports; // made while reading, sent from the interface thread
    std::exception_ptr failure;
};

// The sender's queue is left out: the events it had not synchronised reach the new device through
// the server later.
DevicePairingDataToTransfer readPairingData(const QByteArray& utf8)
{
    const Json object = json::parse(utf8);
    json::requireObject(object, "DevicePairingDataToTransfer");
    const PersoVaultMetadata metadata = PersoVaultMetadata::fromJson(json::readObject(object, "metadata"));
    if (!metadata.syncID || metadata.syncID->isEmpty()) {
        throw MissingVaultSyncIdException();
    }
    return DevicePairingDataToTransfer{*metadata.syncID, metadata.syncAuthCode, metadata.syncKey,
                                       EventListSerializer::fromJson(json::readObject(object, "eventList"))};
}

} // namespace

QCoro::Task<PhysicalDataTransferDTO> PersoVaultOrchestrator::generateDevicePairingCode()
{
    auto self = shared_from_this();
    const auto content = m_content;
    if (!content || !isUnlocked()) {
        throw VaultLockedException();
    }
    const auto snapshot = std::make_shared<const RawPersoVaultContent>(*content);
    const QString masterPassword = m_masterPassword;
    auto serialise = [snapshot]() { return snapshot->toUtf8(); };
    const QByteArray contentUtf8 = co_await runOnWorker(std::move(serialise));
    const QString encrypted =
        co_await VornalisCryptographyV2::encryptUtf8WithPassword(contentUtf8, masterPassword, false);
    if (m_content != content) {
        throw VaultLockedException(QStringLiteral("The vault was locked while its pairing code was made"));
    }
    co_return co_await generatePhysicalDataTransferDTO(encrypted, PhysicalDataTransferType::devicePairing);
}

QCoro::Task<PhysicalDataTransferDTO>
PersoVaultOrchestrator::generatePhysicalDataTransferDTO(QString text, PhysicalDataTransferType type)
{
    auto self = shared_from_this();
    if (!m_content) {
        throw VaultLockedException();
    }
    const PersoVaultMetadata metadata = m_content->metadata;
    if (!metadata.syncID) {
        throw MissingVaultSyncIdException();
    }
    const QString firstCode = generateSecureRandomString(kTransferCodeLength);
    const QString secondCode = generateSecureRandomString(kTransferCodeLength);
    const QString password = firstCode + secondCode;
    const QString encrypted = co_await VornalisCryptographyV2::encryptWithPassword(text, password, false);
    VornalisApi& api = ServiceLocator::instance().requireVornalisApi();
    const PhysicalDataTransferServerMetadata deposited = co_await api.sendPhysicalTransferEncryptedData(
        encrypted, firstCode, type, metadata.currentDeviceIndex, metadata.syncAuthCode, *metadata.syncID);
    co_return PhysicalDataTransferDTO(deposited.syncId, firstCode, secondCode, deposited.expirationDate);
}

QCoro::Task<DevicePairingDataToTransfer> PersoVaultOrchestrator::decryptPairingDataWithPassword(QString text,
                                                                                                QString password)
{
    const Utf8DecryptionResult clear = co_await VornalisCryptographyV2::decryptWithPasswordToUtf8(text, password);
    if (!clear.authenticationSuccess || !clear.value) {
        throw DecryptionException();
    }
    // A whole vault: read off the interface thread, the reports of unreadable events carried back.
    const QByteArray utf8 = *clear.value;
    auto read = [utf8]() {
        auto out = std::make_shared<ReadPairingData>();
        ReportCollector collector;
        try {
            out->data.emplace(readPairingData(utf8));
        } catch (...) {
            out->failure = std::current_exception();
        }
        out->reports = collector.take();
        return out;
    };
    const std::shared_ptr<ReadPairingData> outcome = co_await runOnWorker(std::move(read));
    reportCollected(std::exchange(outcome->reports, {}));
    if (outcome->failure) {
        std::rethrow_exception(outcome->failure);
    }
    co_return std::move(*outcome->data);
}

QCoro::Task<DevicePairingDataToTransfer> PersoVaultOrchestrator::decryptPairingDataWithDefaultPassword(QString text)
{
    const QString password = defaultMasterPassword();
    co_return co_await decryptPairingDataWithPassword(text, password);
}

} // namespace vornalis
