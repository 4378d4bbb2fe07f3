#pragma once
// What the organisation vault engine needs from the organisation shared vaults: opening one from
// the server's record with the user's sharing key pair, and, for each opened one, its view state,
// its password history, its events waiting for upload, one synchronisation pass and its record for
// the offline copy. The shared-vault subsystem implements ProSharedVaultServices;
// NoProSharedVaultServices opens none (each record fails with a clear error, which the
// organisation vault reports without failing its own unlock).
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/pro_server_records.h"
#include "business_logic/external_models/unanswered_uploads.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/cryptography/base64_key_pair.h"
#include "business_to_ui_model/pro_shared_vault_state.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace vornalis {

class ProVaultOrchestrator;
class VornalisProApi;

// A credential a shared vault may hold, in its record form.
using SharedCredentialDTO = std::variant<InternetAccountDTO, SecureCodeDTO, ConnectorAccountDTO>;

// One organisation shared vault as its organisation vault sees it.
class ProSharedVault {
public:
    virtual ~ProSharedVault() = default;

    virtual std::int64_t id() const = 0;
    virtual QString name() const = 0;
    virtual bool isManager() const = 0;
    // Its elements with identifiers in the organisation vault's namespace.
    virtual ProSharedVaultState buildState() const = 0;
    // Its own content's password history (inner identifiers).
    virtual QList<PasswordHistoryEntry> passwordHistory() const = 0;
    // The next identifier of its own content (inner, bare).
    virtual QString nextElementID() = 0;
    // Queues an event for the next synchronisation pass.
    virtual void addPendingEvent(VornalisEvent event) = 0;
    // The credential of a shared vault made to share one, as shown (its queue applied); nothing
    // for any other shared vault, or one that holds no credential.
    virtual std::optional<SharedCredentialDTO> soleCredential() const { return std::nullopt; }
    // The same as the server last gave it, without the queued changes.
    virtual std::optional<SharedCredentialDTO> soleCredentialOnServer() const { return std::nullopt; }
    // The queued events no pass has uploaded yet.
    virtual QList<VornalisEvent> unsentEvents() const { return {}; }
    // What the uploads whose answer never came created (see unanswered_uploads.h).
    virtual UnansweredUploads unansweredUploads() const { return {}; }
    // Events queued in an earlier session (kept on this device), queued again with what their
    // unanswered uploads created: the next pass replays them over the server's copy, their
    // creations under new identifiers unless the server holds them already.
    virtual void restoreUnsentEvents(QList<VornalisEvent> /*events*/, UnansweredUploads /*uploads*/) {}
    // The last queued event, out of the queue and no longer shown (it is not to be sent); nothing
    // when the queue is empty.
    virtual std::optional<VornalisEvent> takeLastUnsentEvent() { return std::nullopt; }
    // One pass: applies the queued events, refreshes from the server, uploads when events were
    // queued. `keepQueues` is awaited before an upload leaves, told whether its creations are
    // remembered: it keeps every queue on this device, and throws when the upload must not leave
    // (an older file of the queues on disk that could not be written again).
    virtual QCoro::Task<void> synchroniseSharedVault(std::shared_ptr<VornalisProApi> api,
                                                     QMap<QString, int> passwordOccurrences,
                                                     std::function<QCoro::Task<void>(bool)> keepQueues) = 0;
    // The record kept in the offline copy (the content encrypted again with the shared vault's key).
    virtual ProSharedVaultRemoteData getCachableSharedVaultData() const = 0;
};

class ProSharedVaultServices {
public:
    virtual ~ProSharedVaultServices() = default;
    // Opens the record: throws SharedVaultSecretKeyDecryptionError when the sealed key does not
    // open with the key pair, UnableToDecryptProSharedVaultException when the content does not.
    virtual std::shared_ptr<ProSharedVault> fromRemoteData(const ProSharedVaultRemoteData& record,
                                                           const Base64KeyPair& sharingKeyPair) = 0;

    // --- The shared vault operations the organisation vault's folder operations start ---
    // Renames the shared vault (on the server and in its content).
    virtual QCoro::Task<void> renameSharedVault(std::shared_ptr<ProVaultOrchestrator> /*vault*/,
                                                std::int64_t /*sharedVaultId*/, QString /*newName*/)
    {
        throw std::logic_error("Organisation shared vaults cannot be renamed by this build");
        co_return;
    }
    // Creates an empty shared vault named after a folder and opens it in the vault (no state
    // rebuild); answers its server id.
    virtual QCoro::Task<std::int64_t> createSharedFolder(std::shared_ptr<ProVaultOrchestrator> /*vault*/,
                                                         QString /*name*/)
    {
        throw std::logic_error("Organisation shared vaults cannot be created by this build");
        co_return 0;
    }
};

class NoProSharedVaultServices : public ProSharedVaultServices {
public:
    std::shared_ptr<ProSharedVault> fromRemoteData(const ProSharedVaultRemoteData&, const Base64KeyPair&) override
    {
        throw std::logic_error("Organisation shared vaults cannot be opened by this build");
    }
};

ProSharedVaultServices& proSharedVaultServices();
void installProSharedVaultServices(std::shared_ptr<ProSharedVaultServices> services);

} // namespace vornalis
