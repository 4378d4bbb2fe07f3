#pragma once
// The published state of a personal vault: locked (no content) or unlocked, the readable picture of
// the vault folded from its whole event log and the logs of its personal shared vaults. A state is
// never changed once built; every change of a log builds a new one.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_to_ui_model/credential_element_state.h"

#include <QList>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vornalis {

struct RawPersoVaultContent;

class PersoVaultState {
public:
    virtual ~PersoVaultState() = default;
    virtual bool isUnlocked() const = 0;

protected:
    PersoVaultState() = default;
};

class PersoVaultStateLocked final : public PersoVaultState {
public:
    bool isUnlocked() const override { return false; }
};

// Shared vaults by element id, in the order the personal log created them.
using SharedVaultMap = std::vector<std::pair<QString, SharedVaultDTO>>;
// The logs of the personal shared vaults, by shared vault element id, in the orchestrator's order.
using SharedVaultEventLogs = std::vector<std::pair<QString, std::vector<VornalisEvent>>>;

class PersoVaultStateUnlocked final : public PersoVaultState {
public:
    PersoVaultStateUnlocked() = default;
    PersoVaultStateUnlocked(QList<CreditCardDTO> creditCards, QList<IbanDTO> ibans, QList<DeviceDTO> devices,
                            QList<FolderState> folders, QList<SecureCodeState> secureCodes,
                            QList<InternetAccountState> internetAccounts,
                            QList<ConnectorAccountState> connectorAccounts, QList<TrustedContactDTO> trustedContacts,
                            SharedVaultMap sharedVaults);

    bool isUnlocked() const override { return true; }

    // Folds the personal log, then every non-empty shared vault log, into a new state. An event that
    // cannot be applied is reported and skipped, so that one bad event (a contact may write into a
    // shared log) never makes the vault impossible to open.
    static std::shared_ptr<const PersoVaultStateUnlocked> initWithEvents(const std::vector<VornalisEvent>& events,
                                                                         const SharedVaultEventLogs& sharedVaultEvents);

    QList<CreditCardDTO> creditCards;
    QList<IbanDTO> ibans;
    QList<DeviceDTO> devices;
    QList<FolderState> folders;
    QList<SecureCodeState> secureCodes;
    QList<InternetAccountState> internetAccounts;
    QList<ConnectorAccountState> connectorAccounts;
    QList<TrustedContactDTO> trustedContacts;
    SharedVaultMap sharedVaults;
    // Shared vault element id -> the personal folder that holds it.
    std::map<QString, QString> sharedVaultFolders;

    const SharedVaultDTO* sharedVault(const QString& elementId) const;

    QList<FolderState> listFoldersWithParentID(const QString& parentID) const;
    QList<SecureCodeState> listCodesWithParentID(const QString& parentID) const;
    QList<ConnectorAccountState> listConnectorAccountsWithParentID(const QString& parentID) const;
    QList<InternetAccountState> listInternetAccountsWithParentID(const QString& parentID) const;

    // Whether the folder holds, directly or through ordinary sub-folders, a folder of a shared vault.
    bool hasSharedVaultChild(const QString& folderID, QSet<QString>* alreadyCheckedFolders = nullptr) const;
};

// Folds the logs of one vault again and again with the result of PersoVaultStateUnlocked::
// initWithEvents, but keeps the work done on the personal log: when that log only grew since the
// previous fold (the same event instances, more at the end), only the new events are folded. The
// personal shared vaults' logs are folded afresh every time.
class PersoVaultFolder {
public:
    PersoVaultFolder();
    ~PersoVaultFolder();
    PersoVaultFolder(const PersoVaultFolder&) = delete;
    PersoVaultFolder& operator=(const PersoVaultFolder&) = delete;
    PersoVaultFolder(PersoVaultFolder&&) noexcept;
    PersoVaultFolder& operator=(PersoVaultFolder&&) noexcept;

    std::shared_ptr<const PersoVaultStateUnlocked> fold(const std::vector<VornalisEvent>& events,
                                                        const SharedVaultEventLogs& sharedVaultEvents);
    // The same for a vault content's log (its indexed events, then its queue), read where it lies:
    // a change to a large log then costs no copy of it.
    std::shared_ptr<const PersoVaultStateUnlocked> fold(const RawPersoVaultContent& content,
                                                        const SharedVaultEventLogs& sharedVaultEvents);
    // Folds one more event of the vault's own log ahead of fold() (while the log is still being
    // read): a later fold of a log that begins with exactly these events, the same instances, folds
    // only the rest; any other log is folded from its start.
    void foldAhead(const VornalisEvent& event);
    // Forgets the kept work (and the values it holds).
    void reset();

private:
    struct Personal;
    class LogView;
    std::shared_ptr<const PersoVaultStateUnlocked> foldLog(const LogView& log,
                                                           const SharedVaultEventLogs& sharedVaultEvents);
    std::unique_ptr<Personal> m_personal;
};

} // namespace vornalis
