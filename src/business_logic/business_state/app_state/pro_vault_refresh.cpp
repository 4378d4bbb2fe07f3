/*
 * Brings the list entry of an organisation vault in line with its server, and the server in line
 * with this device. Both refreshes look the entry up by index, talk to the server, write a changed
 * copy of the raw list back, save it and recompute the published list. They are coroutines, so the
 * entry may change at each await: values are copied out before a request and the list is read
 * afresh after it. A followed move also switches the vault's client and is remembered for the rest
 * of the run.
 */
#include "business_logic/business_state/app_state/pro_vault_refresh.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/platform_and_web_services/platform_facts/device_info.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <QSet>
#include <QUrl>

namespace vornalis {

namespace {

// Indexes of the vaults whose move was followed since the process started. Nothing is saved, so
// the next start may follow one move again.
QSet<std::int64_t>& movedThisRun()
{
    static QSet<std::int64_t> indexes;
    return indexes;
}

// An address as the log shows it: without user information, query or fragment.
QString loggable(const QString& url)
{
    return QUrl(url.trimmed()).adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

const ProVaultPublicDescription* listedProVault(std::int64_t index)
{
    for (const ProVaultPublicDescription& description : vaultListOrchestrator().rawVaultList().proVaultList) {
        if (description.index == index) {
            return &description;
        }
    }
    return nullptr;
}

// Rewrites the list entry of the vault with the new address and/or configuration, saves the list
// and tells the vault. The published list is recomputed by the callers.
QCoro::Task<void> updateNewProVaultConfigInList(ProVaultRefreshTarget target, std::optional<ProVaultConfig> newConfig,
                                                std::optional<QString> newServerUrl)
{
    // An empty address counts as no address; without a configuration either, nothing is saved and
    // the vault is not told.
    const bool withUrl = newServerUrl && !newServerUrl->isEmpty();
    if (!withUrl && !newConfig) {
        co_return;
    }
    VaultListOrchestrator& registry = vaultListOrchestrator();
    // Copied, changed and set back without an await in between, so no other change of the list can
    // be lost.
    auto proList = registry.rawVaultList().proVaultList;
    std::optional<ProVaultPublicDescription> changed;
    for (ProVaultPublicDescription& description : proList) {
        if (description.index != target.index) {
            continue;
        }
        if (withUrl) {
            description.serverUrl = *newServerUrl;
        }
        if (newConfig) {
            description.config = *newConfig;
        }
        changed = description;
    }
    registry.setRawVaultList(registry.rawVaultList().withProVaultList(std::move(proList)));
    // Empty when no entry has the index. The vault is told before the save, so it already has the
    // new description if saving throws.
    if (changed && target.onDescriptionChanged) {
        target.onDescriptionChanged(*changed);
    }
    co_await registry.persistRawVaultList();
}

// Compares parsed addresses, not text: surrounding spaces and the letter case of scheme and host
// make no difference, so such a reply is not taken for a move.
bool sameServer(const QString& a, const QString& b) { return QUrl(a.trimmed()) == QUrl(b.trimmed()); }

} // namespace

ProVaultRefreshTarget refreshTargetOf(const std::shared_ptr<ProVaultOrchestrator>& vault)
{
    // Weak, so that the callback does not keep the orchestrator alive; once it is gone, the change
    // of description is dropped.
    std::weak_ptr<ProVaultOrchestrator> weak = vault;
    return ProVaultRefreshTarget{vault->vaultIndex(), vault->proApi(),
                                 [weak](const ProVaultPublicDescription& changed) {
                                     if (const auto alive = weak.lock()) {
                                         alive->updateDescription(changed);
                                     }
                                 }};
}

void internal::resetProServerMovesForTests() { movedThisRun().clear(); }

QCoro::Task<ProServerReach> subStoryUpdateProVaultConfig(ProVaultRefreshTarget target,
                                                         std::optional<int> timeoutSeconds)
{
    addLog(QStringLiteral("subStoryUpdateProVaultConfig"));
    bool answered = false;
    try {
        const ProVaultPublicDescription* listed = listedProVault(target.index);
        if (!listed) {
            throw UnknownError(QStringLiteral("No vault with id %1").arg(target.index));
        }
        // Copied before the request, since the list and its entry may be replaced while it runs.
        const QString serverUrl = listed->serverUrl;
        const ProVaultConfig stored = listed->config;
        const ProConfigResponse reply = co_await VornalisProApi::getProConfig(serverUrl, timeoutSeconds);
        // From here a transport failure, such as the new address not responding, still returns
        // answered.
        answered = true;

        const bool moved = reply.newUrl && !reply.newUrl->isEmpty() && !sameServer(*reply.newUrl, serverUrl);
        // Starts as the bare fact of a new address; either refusal below clears it, and the
        // reply's configuration is then compared with the stored one as without a move.
        bool follow = moved;
        if (moved && !VornalisProApi::isAcceptableServerUrl(*reply.newUrl)) {
            // The password-challenge answers and the vault would travel in clear.
            addLog(QStringLiteral("Organisation server move refused (not https): ") + loggable(serverUrl)
                   + QStringLiteral(" -> ") + loggable(*reply.newUrl));
            follow = false;
        } else if (moved && movedThisRun().contains(target.index)) {
            addLog(QStringLiteral("Organisation server move refused (already moved in this run): ")
                   + loggable(serverUrl) + QStringLiteral(" -> ") + loggable(*reply.newUrl));
            follow = false;
        }

        if (follow) {
            const QString newUrl = reply.newUrl->trimmed();
            // Marked before the first await of the move, so another refresh of this vault running
            // meanwhile cannot follow a second one. The mark stays if a later step fails.
            movedThisRun().insert(target.index);
            addLog(QStringLiteral("Organisation server moved: ") + loggable(serverUrl) + QStringLiteral(" -> ")
                   + loggable(newUrl));
            const std::optional<ProVaultConfig> noConfig;
            const std::optional<QString> noUrl;
            // Saved before the new server is asked: if that request fails, the address stays in
            // the list and the next refresh starts from it.
            auto savingAddress = updateNewProVaultConfigInList(target, noConfig, newUrl);
            co_await std::move(savingAddress);
            auto askingNewServer = VornalisProApi::getProConfig(newUrl, timeoutSeconds);
            // A further newUrl in this reply is not read: with A pointing to B and B to C, this
            // run stops at B, and the next may go on to C.
            const ProConfigResponse atNewUrl = co_await std::move(askingNewServer);
            if (target.api) {
                target.api->setNewServerUrl(newUrl);
            }
            const std::optional<ProVaultConfig> newConfig =
                ProVaultConfig{atNewUrl.bankName, atNewUrl.preventUpdatePopup};
            auto savingConfig = updateNewProVaultConfigInList(target, newConfig, noUrl);
            co_await std::move(savingConfig);
            vaultListOrchestrator().recomputeState();
            co_return ProServerReach::answered;
        }

        // A stored absent pop-up policy differs from false.
        if (reply.bankName != stored.bankName
            || stored.preventUpdatePopup != std::optional<bool>(reply.preventUpdatePopup)) {
            const std::optional<ProVaultConfig> newConfig = ProVaultConfig{reply.bankName, reply.preventUpdatePopup};
            const std::optional<QString> noUrl;
            auto saving = updateNewProVaultConfigInList(target, newConfig, noUrl);
            co_await std::move(saving);
            vaultListOrchestrator().recomputeState();
        }
        co_return ProServerReach::answered;
    } catch (const HttpTransportException&) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("subStoryUpdateProVaultConfig"));
        // Only the vault's own server tells whether the metadata can be sent now.
        co_return answered ? ProServerReach::answered : ProServerReach::unreachable;
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("subStoryUpdateProVaultConfig"));
    }
    // Failures other than a transport error count as answered, an unlisted vault included.
    co_return ProServerReach::answered;
}

QCoro::Task<void> subStorySyncProVaultDeviceMetadata(ProVaultRefreshTarget target)
{
    addLog(QStringLiteral("subStorySyncProVaultDeviceMetadata"));
    try {
        const ProVaultPublicDescription* listed = listedProVault(target.index);
        if (!listed) {
            throw UnknownError(QStringLiteral("No vault with id %1").arg(target.index));
        }
        const ProVaultDeviceMetadata stored = listed->deviceMetadata;
        const DeviceMetadata device = co_await DeviceInfo::getDeviceMetadataWithCache();
        const QString appVersion = AppVersion::cached();
        // One differing field is enough: going from app version 7.1.0 to 7.2.0 sends the metadata
        // again. The device type is sent but not compared, so a change of it alone sends nothing.
        if (stored.appVersion == appVersion && stored.deviceName == device.deviceName
            && stored.osNameAndVersion == device.osNameAndVersion && stored.installType == device.installType) {
            co_return;
        }
        if (!target.api) {
            throw UnknownError(QStringLiteral("No server client for vault %1").arg(target.index));
        }
        const bool taken = co_await target.api->updateDeviceMetadata(device.deviceName, device.deviceType,
                                                                     device.installType, device.osNameAndVersion);
        if (!taken) {
            // Kept as it was, so that the next start sends it again.
            co_return;
        }
        VaultListOrchestrator& registry = vaultListOrchestrator();
        // Read again after the requests, so that changes made to the list meanwhile are kept.
        auto proList = registry.rawVaultList().proVaultList;
        for (ProVaultPublicDescription& description : proList) {
            if (description.index == target.index) {
                description.deviceMetadata = device.toProVaultDeviceMetadata(appVersion);
            }
        }
        registry.setRawVaultList(registry.rawVaultList().withProVaultList(std::move(proList)));
        co_await registry.persistRawVaultList();
        registry.recomputeState();
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("subStorySyncProVaultDeviceMetadata"));
    }
}

} // namespace vornalis
