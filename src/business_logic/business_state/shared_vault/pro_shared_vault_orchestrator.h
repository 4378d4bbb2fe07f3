#pragma once
// One organisation shared vault while its organisation vault is open: its snapshot decrypted with
// its own key (opened from the key sealed for the user's sharing key pair), the changes made to it
// since the last upload, and the synchronisation pass that merges them with the server's copy.
//
// The content last received from (or accepted by) the server is kept apart from the shown one:
// each pass applies the queued changes to that server content, so a change is never applied twice
// (a password edit adds its history entry once, however many passes failed before). A pass uploads
// the changes queued when it started and removes only those; changes queued while it waited stay
// for the next pass. Passes over one shared vault run one after the other. An upload whose answer
// never came may be on the server: the replay over the server's copy does not make its creations
// again (unanswered_uploads.h).
#include "business_logic/business_state/neighbours/pro_shared_vault_services.h"
#include "business_logic/external_models/raw_pro_shared_vault_content.h"
#include "business_logic/services/helpers/async_mutex.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace vornalis {

class ProSharedVaultOrchestrator final : public ProSharedVault,
                                         public std::enable_shared_from_this<ProSharedVaultOrchestrator> {
public:
    ProSharedVaultOrchestrator(std::int64_t id, QString name, bool isManager, QString lastUpdatedAt, QString secretKey,
                               RawProSharedVaultContent content, QString encryptedKey);

    // Throws SharedVaultSecretKeyDecryptionError (reported, not awaited) when the sealed key does not
    // open, UnableToDecryptProSharedVaultException when the content does not.
    static std::shared_ptr<ProSharedVaultOrchestrator> fromRemoteData(const ProSharedVaultRemoteData& record,
                                                                      const Base64KeyPair& sharingKeyPair);

    std::int64_t id() const override { return m_id; }
    QString name() const override { return m_name; }
    void setName(QString name) { m_name = std::move(name); }
    bool isManager() const override { return m_isManager; }
    void setIsManager(bool isManager) { m_isManager = isManager; }
    const QString& lastUpdatedAt() const { return m_lastUpdatedAt; }
    const QString& secretKey() const { return m_secretKey; }
    const QString& encryptedKey() const { return m_encryptedKey; }
    const RawProSharedVaultContent& content() const { return m_content; }
    const QList<VornalisEvent>& pendingEvents() const { return m_pendingEvents; }

    ProSharedVaultState buildState() const override;
    QList<PasswordHistoryEntry> passwordHistory() const override { return m_content.passwordHistory; }
    QString nextElementID() override { return m_content.nextElementID(); }
    // Queued, and shown at once: the screen shows the change said saved whether or not a pass
    // gets to send it.
    void addPendingEvent(VornalisEvent event) override;
    std::optional<SharedCredentialDTO> soleCredential() const override;
    std::optional<SharedCredentialDTO> soleCredentialOnServer() const override;
    QList<VornalisEvent> unsentEvents() const override { return m_pendingEvents; }
    UnansweredUploads unansweredUploads() const override { return m_unansweredUploads; }
    void restoreUnsentEvents(QList<VornalisEvent> events, UnansweredUploads uploads) override;
    std::optional<VornalisEvent> takeLastUnsentEvent() override;
    QCoro::Task<void> synchroniseSharedVault(std::shared_ptr<VornalisProApi> api,
                                             QMap<QString, int> passwordOccurrences,
                                             std::function<QCoro::Task<void>(bool)> keepQueues) override;
    ProSharedVaultRemoteData getCachableSharedVaultData() const override;

private:
    static std::optional<SharedCredentialDTO> soleCredentialOf(const RawProSharedVaultContent& c);
    QByteArray keyBytes() const;
    // The server's content in its record; UnableToDecryptProSharedVaultException when it does not open.
    RawProSharedVaultContent decryptRecord(const ProSharedVaultRemoteData& record) const;

    std::int64_t m_id;
    QString m_name;
    bool m_isManager;
    QString m_lastUpdatedAt;
    QString m_secretKey;
    RawProSharedVaultContent m_content; // shown: the server's content with the queued changes
    RawProSharedVaultContent m_serverContent; // as of m_lastUpdatedAt
    QList<VornalisEvent> m_pendingEvents;
    IdRemapping m_idRemapping; // the queue's creations -> their identifiers in the server's content
    UnansweredUploads m_unansweredUploads; // what uploads whose answer never came created
    QString m_encryptedKey;
    AsyncMutex m_passMutex;
};

} // namespace vornalis
