// One outcome for every change to who has access to a shared vault, made from its members screen
// whatever the server does: a colleague or contact invited, made owner, the owner right withdrawn, a
// member excluded, the shared vault left; in a personal vault, an organisation vault and an
// organisation vault opened from its offline copy; while the server cannot be reached, answers an
// error, refuses this device (the app too old, or deactivated by an administrator), revokes it, or
// while this device's disk refuses the write. The screen says one outcome in the test's language:
// done, or failed and why, and then offers the change again; doing it again makes nothing twice.
// Once the vault was locked and opened again and the server is back, the change is there exactly
// once on this device and on the server when it was said as done, and not at all when it was said
// as failed. In English and French.
#include "gui_fixture.h"
#include "org_vault_gui_support.h"

// The events read from the server are whole JSON values.
#include <nlohmann/json.hpp>

#include "business_logic/business_state/perso_vault/server_events.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/perso_shared_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"
#include "business_logic/business_state/shared_vault/shared_vault_methods.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_methods.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/write_refusal.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "gui/contacts/trusted_contact_picker.h"
#include "gui/sharing/perso_shared_vault_screen.h"
#include "gui/sharing/pro_shared_vault_screens.h"
#include "gui/sharing/sharing.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/fake_org_server.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <cerrno>
#include <tuple>

namespace vornalis::test {
namespace {

enum class Kind { personal, organisation, organisationOffline };
// In this order: a revoked device stays revoked (a personal one) or loses the vault (an
// organisation's), so it comes last.
enum class Condition { noServer, serverError, deviceRefused, diskRefusal, deviceRevoked };
const Condition kConditions[] = {Condition::noServer, Condition::serverError, Condition::deviceRefused,
                                 Condition::diskRefusal, Condition::deviceRevoked};
const char* const kConditionNames[] = {"no server", "a server error", "this device refused", "a disk refusal",
                                       "this device revoked"};

const QString kEmail = QStringLiteral("alice@org.example");
const QString kBobEmail = QStringLiteral("bob@org.example");
const QString kMasterPassword = QStringLiteral("Organisation master password 1!");

// Who has access to one shared vault, as this device or the server sees it: "A" the user, "B" the
// other person.
struct Members {
    // False once the shared vault is gone (for the user: left; on the server: deleted).
    bool present = true;
    // How often each person is listed as a member (twice: a second invitation).
    QMap<QString, int> listed;
    QSet<QString> owners;
    // Who may read the shared vault on the server (the personal server's access list; the
    // organisation server's members). Empty for this device's picture of a personal vault.
    std::optional<QSet<QString>> access;
    // How often each person was given, or lost, the owner right (a personal vault's log only).
    QMap<QString, int> made;
    QMap<QString, int> unmade;

    bool member(const QString& who) const
    {
        return present && listed.value(who) == 1 && (!access || access->contains(who));
    }
    bool gone(const QString& who) const
    {
        return !present || (listed.value(who) == 0 && (!access || !access->contains(who)));
    }
    bool owner(const QString& who) const { return member(who) && owners.contains(who); }
    std::string text() const
    {
        QStringList parts;
        parts << (present ? "present" : "gone");
        for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
            parts << it.key() + "x" + QString::number(it.value()) + (owners.contains(it.key()) ? "(owner)" : "");
        }
        if (access) {
            parts << "access:" + QStringList(access->begin(), access->end()).join(',');
        }
        for (auto it = made.cbegin(); it != made.cend(); ++it) {
            parts << "made " + it.key() + "x" + QString::number(it.value());
        }
        for (auto it = unmade.cbegin(); it != unmade.cend(); ++it) {
            parts << "unmade " + it.key() + "x" + QString::number(it.value());
        }
        return parts.join(' ').toStdString();
    }
};

// The shared vault a row changes.
struct Folder {
    QString elementId; // a personal shared vault's element id, or an organisation folder's root
    std::int64_t proId = 0;
    QString serverId; // a personal shared vault's id on the server
    QString secretKey;
};

// One change as its screen offers it.
struct Row {
    const char* what;
    // Who is a member of the shared vault before the change: "B" too, "B" an owner too.
    bool withB;
    bool bOwner;
    // Opens the screen that makes the change and answers what does it, as a user does (the menu
    // entry, the question answered); false when the screen does not offer it.
    std::function<std::function<bool()>(const Folder&)> open;
    std::function<QString(const AppLocalizations&)> saved;
    // The screen's failure words, or their beginning when a reason follows.
    std::function<QString(const AppLocalizations&)> failed;
    std::function<bool(const Members&)> made;
    std::function<bool(const Members&)> notMade;
    // The screen goes back once done.
    bool closesScreen = false;
    // A personal invitation writes its copy before it sends anything: a full disk refuses it. Every
    // other change is made by the server first, whatever this device's disk then refuses.
    bool writesFirst = false;
};

using Param = std::tuple<const char*, Kind>;

class MembershipOutcomeTest : public GuiTest, public ::testing::WithParamInterface<Param> {
protected:
    void TearDown() override
    {
        write_refusal::setFaultForTests({});
        for (int settled = 0; settled < 3; ++settled) {
            waitFor([] { return synchronizationState().value() != SyncState::syncing; }, 10000);
            QTest::qWait(50);
        }
        GuiTest::TearDown();
    }

    Kind kind() const { return std::get<1>(GetParam()); }
    bool organisation() const { return kind() != Kind::personal; }

    // --- The people and the vault -------------------------------------------------------------------

    void start()
    {
        startApp(QLocale(QString::fromLatin1(std::get<0>(GetParam()))));
        ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
        if (organisation()) {
            server.registerProServer(org.baseUrl());
            bobId = org.addAccount(kBobEmail);
            org.setSharingPublicKey(kBobEmail, VornalisCryptographyV2::generateEncryptionKeyPair().publicKey);
            index = enrolOrganisationVault(org, kEmail);
            ASSERT_FALSE(HasFailure());
            ASSERT_TRUE(unlockOrganisationVault(index, kMasterPassword, kMasterPassword));
            aliceId = org.addAccount(kEmail);
            await(proVault(index)->lock());
            ASSERT_TRUE(unlock());
        } else {
            makeContacts();
            ASSERT_FALSE(HasFatalFailure());
        }
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        vaultScreen = waitForScreen<VaultScreen>();
        ASSERT_NE(vaultScreen, nullptr);
        settle();
    }

    // Alice and Bob, two personal vaults that trust each other: Bob accepted Alice's invitation.
    void makeContacts()
    {
        auto bob = makeAliceAndBob();
        bobSyncId = bob->content()->metadata.syncID.value_or(QString());
        bob->lock();
        ASSERT_TRUE(unlock());
        perso = personalVault(currentVault().value()->index);
        await(perso->synchroniseChanges(true));
        aliceSyncId = perso->content()->metadata.syncID.value_or(QString());
        for (const TrustedContactCache& contact : perso->trustedContacts()) {
            if (contact.name == QStringLiteral("Bob") && contact.serverId) {
                bobRelationship = contact.contactRelationshipId;
            }
        }
        ASSERT_FALSE(bobRelationship.isEmpty()) << "Bob's acceptance never reached Alice";
    }

    // Opens the user's vault again (a personal one from the vault list, an organisation one with its
    // master password) and makes it current; true once it is open.
    bool unlock()
    {
        if (organisation()) {
            return unlockOrganisationVault(index, kMasterPassword, std::nullopt);
        }
        auto* list = qobject_cast<VaultListScreen*>(navigator()->top());
        if (!list) {
            navigator()->popToRoot();
            list = waitForScreen<VaultListScreen>();
        }
        click(button(list, QStringLiteral("Alice")));
        return waitFor([] {
            const auto current = currentVault().value();
            return current && personalVault(current->index) && personalVault(current->index)->isUnlocked();
        });
    }

    void lockAndUnlock()
    {
        settle();
        if (organisation()) {
            await(proVault(index)->lock());
        } else {
            perso->lock();
        }
        navigator()->popToRoot();
        ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
        ASSERT_TRUE(unlock());
        if (!organisation()) {
            perso = personalVault(currentVault().value()->index);
        }
        navigator()->popToRoot();
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        vaultScreen = waitForScreen<VaultScreen>();
        settle();
    }

    // The organisation vault locked and opened from its offline copy while the server cannot be
    // reached, then the server back.
    void reopenFromOfflineCopy()
    {
        settle();
        await(proVault(index)->lock());
        org.setUnreachable(true);
        ASSERT_TRUE(unlock());
        ASSERT_TRUE(proCacheMode().value()) << "opened from the offline copy";
        org.setUnreachable(false);
        navigator()->popToRoot();
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        vaultScreen = waitForScreen<VaultScreen>();
    }

    // --- The shared vaults, made while the server takes everything ----------------------------------

    Folder seed(const QString& name, bool withB, bool bOwner)
    {
        Folder folder;
        if (organisation()) {
            const auto vault = proVault(index);
            folder.proId = await(ProSharedVaultMethods::createSharedFolder(vault, name));
            folder.elementId = stateID(folder.proId, kRootFolderId);
            if (withB) {
                await(ProSharedVaultMethods::inviteRecipientToSharedVault(vault, folder.proId, kBobEmail));
            }
            if (bOwner) {
                await(ProSharedVaultMethods::updateRecipientRightsOnSharedVault(vault, bobId, folder.proId, true));
            }
            return folder;
        }
        folder.elementId = await(SharedVaultMethods::createSharedVault(perso, name, QStringLiteral("Alice")));
        await(perso->launchDeviceSynchroThenRefreshState());
        if (withB) {
            EXPECT_TRUE(await(SharedVaultMethods::inviteConfirmedTrustedContactToShareVault(perso, folder.elementId,
                                                                                            bobRelationship)));
        }
        if (bOwner) {
            await(SharedVaultMethods::addRecipientOwnershipOnSharedVault(perso, folder.elementId, 2));
        }
        const auto sharedVault = SharedVaultMethods::requireSharedVault(*perso, folder.elementId);
        folder.serverId = sharedVault->serverId();
        folder.secretKey = sharedVault->secretKey();
        return folder;
    }

    // --- The conditions -----------------------------------------------------------------------------

    void apply(Condition condition)
    {
        switch (condition) {
        case Condition::noServer:
            if (organisation()) {
                org.setUnreachable(true);
            } else {
                serverUrl = server.baseUrl();
                server.stop();
            }
            break;
        case Condition::serverError:
            for (int i = 0; i < 20; ++i) {
                if (organisation()) {
                    for (const char* route :
                         {"get-recipient-public-key", "add-recipient-to-shared-vault",
                          "update-recipient-rights-on-shared-vault", "remove-recipient-from-shared-vault"}) {
                        org.injectOnce(QString::fromLatin1(route), 500, "{}");
                    }
                } else {
                    for (const char* route : {"get-shared-vault-events", "send-message-to-trusted-contact"}) {
                        server.injectOnce(QString::fromLatin1(route), 500, "{}");
                    }
                }
            }
            break;
        case Condition::deviceRefused:
            if (organisation()) {
                org.setDeviceStatus(kEmail, organisationDeviceId(), FakeOrgServer::DeviceStatus::revokedByAdmin);
            } else {
                server.setMinimumAppVersion(QStringLiteral("99.0.0"));
            }
            break;
        case Condition::diskRefusal:
            // Every file of the vault: its own, its shared vaults' copies, its offline copy.
            write_refusal::setFaultForTests([](const QString&) { return ENOSPC; });
            break;
        case Condition::deviceRevoked:
            if (organisation()) {
                org.setDeviceStatus(kEmail, organisationDeviceId(), FakeOrgServer::DeviceStatus::revoked);
            } else {
                server.revokeDeviceOnServer(aliceSyncId, int(perso->content()->metadata.currentDeviceIndex));
            }
            break;
        }
    }

    // The server back as it was (a revoked personal device stays refused), the disk allowed.
    void lift(Condition condition)
    {
        switch (condition) {
        case Condition::noServer:
            if (organisation()) {
                org.setUnreachable(false);
            } else {
                ASSERT_TRUE(server.restart());
                ASSERT_EQ(server.baseUrl(), serverUrl);
            }
            break;
        case Condition::serverError:
            org.clearInjections();
            server.clearInjections();
            break;
        case Condition::deviceRefused:
            if (organisation()) {
                org.setDeviceStatus(kEmail, organisationDeviceId(), FakeOrgServer::DeviceStatus::authorized);
            } else {
                server.setMinimumAppVersion(QStringLiteral("0.0.0"));
            }
            break;
        case Condition::diskRefusal:
            write_refusal::setFaultForTests({});
            break;
        case Condition::deviceRevoked:
            break;
        }
    }

    // One synchronisation with the server back; a revoked personal device stays refused.
    void synchronise(Condition condition)
    {
        try {
            if (organisation()) {
                await(proVault(index)->synchroniseChanges(true));
            } else {
                await(perso->synchroniseChanges(true));
            }
        } catch (const VornalisException& refusal) {
            EXPECT_EQ(condition, Condition::deviceRevoked) << refusal.className().toStdString();
        }
        settle();
    }

    // --- The two pictures ---------------------------------------------------------------------------

    // A personal shared vault's log folded as any member's device folds it.
    Members fold(const std::vector<VornalisEvent>& log) const
    {
        Members members;
        QMap<std::int64_t, QString> who;
        bool first = true;
        for (const VornalisEvent& event : log) {
            if (const auto* added = event.as<SharedVaultRecipientAdditionEvent>()) {
                const QString person = added->serverId == aliceSyncId ? QStringLiteral("A")
                    : added->serverId == bobSyncId                    ? QStringLiteral("B")
                                                                      : added->serverId;
                who.insert(added->idx, person);
                members.listed[person] += 1;
                if (first) {
                    members.owners.insert(person);
                }
                first = false;
            } else if (const auto* removed = event.as<SharedVaultRecipientRemovalEvent>()) {
                if (who.contains(removed->idx)) {
                    members.listed[who.value(removed->idx)] -= 1;
                }
            } else if (const auto* given = event.as<GiveSharedVaultOwnershipEvent>()) {
                members.owners.insert(who.value(given->idx));
                members.made[who.value(given->idx)] += 1;
            } else if (const auto* withdrawn = event.as<RemoveSharedVaultOwnershipEvent>()) {
                members.owners.remove(who.value(withdrawn->idx));
                members.unmade[who.value(withdrawn->idx)] += 1;
            }
        }
        return members;
    }

    Members onDevice(const Folder& folder)
    {
        if (organisation()) {
            const auto vault = proVault(index);
            Members members;
            members.present = vault && vault->sharedVault(folder.proId) != nullptr;
            if (members.present) {
                members.access = QSet<QString>();
                for (const auto& recipient : await(vault->getRecipientsForSharedVaults(folder.proId))) {
                    const QString person = recipient.email == kEmail ? QStringLiteral("A")
                        : recipient.email == kBobEmail               ? QStringLiteral("B")
                                                                     : recipient.email;
                    members.listed[person] += 1;
                    members.access->insert(person);
                    if (recipient.isManager) {
                        members.owners.insert(person);
                    }
                }
            }
            return members;
        }
        const auto sharedVault = SharedVaultMethods::findSharedVault(*perso, folder.elementId);
        if (!sharedVault) {
            return Members{.present = false};
        }
        return fold(sharedVault->allSharedVaultEvents());
    }

    Members onServer(const Folder& folder)
    {
        Members members;
        members.access = QSet<QString>();
        if (organisation()) {
            const QByteArray record = org.sharedVaultJson(int(folder.proId));
            members.present = !record.isEmpty();
            if (members.present) {
                const Json parsed = json::parse(QString::fromUtf8(record));
                for (const auto& recipient : parsed.at("recipients")) {
                    const int id = recipient["id"].get<int>();
                    const QString person = id == aliceId ? QStringLiteral("A")
                        : id == bobId                    ? QStringLiteral("B")
                                                         : QString::number(id);
                    members.listed[person] += 1;
                    members.access->insert(person);
                    if (recipient["isManager"].get<bool>()) {
                        members.owners.insert(person);
                    }
                }
            }
            return members;
        }
        QList<ServerEventResponse> events;
        const QMap<int, QString> stored = server.sharedVaultEvents(folder.serverId);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            events.append(ServerEventResponse{it.key(), it.value()});
        }
        std::vector<VornalisEvent> log;
        for (const PulledEvent& pulled :
             await(decryptServerEvents(events, QByteArray::fromBase64(folder.secretKey.toLatin1())))) {
            if (pulled.object) {
                log.push_back(VornalisEvent::fromJson(*pulled.object));
            }
        }
        Members folded = fold(log);
        folded.access = QSet<QString>();
        for (const QString& vaultId : server.sharedVaultRecipients(folder.serverId)) {
            folded.access->insert(vaultId == aliceSyncId     ? QStringLiteral("A")
                                      : vaultId == bobSyncId ? QStringLiteral("B")
                                                             : vaultId);
        }
        // The user who left is no member: the log no longer lists the user, nor does the server.
        folded.present = !stored.isEmpty();
        return folded;
    }

    // Why a change failed, as its screen says it beside its own words; nothing particular for a
    // server out of reach or failing (the indicator says it).
    std::optional<QString> why(Condition condition) const
    {
        const AppLocalizations& t = texts();
        switch (condition) {
        case Condition::deviceRefused:
            return organisation() ? t.revoked_by_admin_exception() : t.deprecated_app_exception();
        case Condition::deviceRevoked:
            return organisation() ? t.pro_device_revoked_exception() : t.perso_device_revoked_exception();
        case Condition::diskRefusal:
            return t.disk_full_exception();
        default:
            return std::nullopt;
        }
    }

    // What shows while the condition holds: this device's picture of a personal shared vault; the
    // organisation server's own (this device keeps no member list of an organisation's).
    Members meanwhile(const Folder& folder) { return organisation() ? onServer(folder) : onDevice(folder); }

    // --- Driving the screens ------------------------------------------------------------------------

    void settle()
    {
        QTest::qWait(20);
        waitFor([&] { return !root()->isLoaderShown() && synchronizationState().value() != SyncState::syncing; },
                10000);
        QTest::qWait(20);
    }

    // The members screen of the folder, as its access button opens it, once it lists its members.
    Screen* openMembers(const Folder& folder)
    {
        if (qobject_cast<VaultScreen*>(navigator()->top()) == nullptr) {
            navigator()->popUntil([](Screen* screen) { return qobject_cast<VaultScreen*>(screen) != nullptr; });
        }
        if (qobject_cast<VaultScreen*>(navigator()->top()) == nullptr) {
            navigator()->popToRoot();
            navigator()->navigateTo(std::make_unique<VaultScreen>());
        }
        vaultScreen = waitForScreen<VaultScreen>();
        settle();
        openSharedVaultAccesses(folder.elementId, std::nullopt);
        if (organisation()) {
            auto* screen = waitForScreen<ProSharedVaultInfosScreen>();
            if (screen) {
                EXPECT_TRUE(waitFor([&] { return screen->menuButtonOf(kEmail) != nullptr; }));
            }
            return screen;
        }
        return waitForScreen<PersoSharedVaultInfosScreen>();
    }

    // The entry of that label in the menu of the row of "A" or "B", chosen; false when the row
    // offers no such entry.
    bool chooseEntry(const QString& who, const QString& label)
    {
        if (organisation()) {
            auto* screen = qobject_cast<ProSharedVaultInfosScreen*>(navigator()->top());
            QToolButton* menuButton =
                screen ? screen->menuButtonOf(who == QStringLiteral("A") ? kEmail : kBobEmail) : nullptr;
            QMenu* menu = menuButton ? menuButton->findChild<QMenu*>() : nullptr;
            if (!menu) {
                return false;
            }
            for (QAction* action : menu->actions()) {
                if (action->text() == label && action->isEnabled()) {
                    action->trigger();
                    return true;
                }
            }
            return false;
        }
        auto* screen = qobject_cast<PersoSharedVaultInfosScreen*>(navigator()->top());
        if (!screen) {
            return false;
        }
        const QString name = who == QStringLiteral("A") ? QStringLiteral("Alice") : QStringLiteral("Bob");
        const qsizetype row = screen->rowTexts().indexOf([&] {
            for (const QString& text : screen->rowTexts()) {
                if (text.startsWith(name)) {
                    return text;
                }
            }
            return QString();
        }());
        if (row < 0) {
            return false;
        }
        QMenu* menu = screen->openMenu(screen->rowIndexes().value(row));
        if (!menu) {
            return false;
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == label && action->isEnabled()) {
                menu->close();
                action->trigger();
                return true;
            }
        }
        menu->close();
        return false;
    }

    // Answers the question now shown with the button of that label.
    bool answer(const QString& label)
    {
        if (!waitFor([&] { return root()->topDialog() != nullptr; })) {
            ADD_FAILURE() << "no question";
            return false;
        }
        QAbstractButton* accept = button(root()->topDialog(), label);
        if (!accept) {
            return false;
        }
        click(accept);
        return true;
    }

    std::vector<Row> rows();

    std::shared_ptr<PersoVaultOrchestrator> perso;
    QString aliceSyncId;
    QString bobSyncId;
    QString bobRelationship;
    std::int64_t index = 0;
    int aliceId = 0;
    int bobId = 0;
    VaultScreen* vaultScreen = nullptr;
    FakeOrgServer org;
    QString serverUrl;
};

std::vector<Row> MembershipOutcomeTest::rows()
{
    const auto personal = [this](auto perso, auto pro) { return organisation() ? pro : perso; };
    const auto upper = [](const QString& text) { return appLocale().toUpper(text); };
    return {
        {"a member invited", false, false,
         [=, this](const Folder& folder) -> std::function<bool()> {
             if (!openMembers(folder)) {
                 return {};
             }
             if (organisation()) {
                 auto* members = qobject_cast<ProSharedVaultInfosScreen*>(navigator()->top());
                 EXPECT_TRUE(waitFor([&] { return members->addButton()->isVisible(); }));
                 click(members->addButton());
                 auto* addition = waitForScreen<ProSharedVaultRecipientAdditionScreen>();
                 if (!addition) {
                     return {};
                 }
                 typeText(kBobEmail);
                 if (!waitFor([&] { return addition->rowOf(kBobEmail) != nullptr; })) {
                     ADD_FAILURE() << "Bob not found";
                     return {};
                 }
                 click(addition->rowOf(kBobEmail));
                 // The selection made, the addition is what the button does, again while offered.
                 return [=, this, addition = QPointer(addition)] {
                     if (!addition || navigator()->top() != addition || !addition->addSelectedButton()->isVisible()) {
                         return false;
                     }
                     click(addition->addSelectedButton());
                     return answer(texts().proceed().toUpper());
                 };
             }
             return [=, this] {
                 auto* members = qobject_cast<PersoSharedVaultInfosScreen*>(navigator()->top());
                 if (!members || !members->addButton()->isVisible()) {
                     return false;
                 }
                 click(members->addButton());
                 auto* picker = waitForDialog<TrustedContactPicker>();
                 if (!picker) {
                     return false;
                 }
                 const int bob = picker->contacts()->findText(QStringLiteral("Bob"));
                 if (bob < 0) {
                     // Bob is a member already: the picker is not what the screen offers.
                     return false;
                 }
                 picker->contacts()->setCurrentIndex(bob);
                 click(picker->okButton());
                 return true;
             };
         },
         personal([](const AppLocalizations& t) { return t.contact_invited(); },
                  [](const AppLocalizations& t) { return t.pro_access_granted(kBobEmail); }),
         personal([](const AppLocalizations& t) { return t.cannot_invite_contact(); },
                  [](const AppLocalizations& t) { return t.pro_cannot_give_access(kBobEmail, QString()); }),
         [](const Members& m) { return m.member(QStringLiteral("A")) && m.member(QStringLiteral("B")); },
         [](const Members& m) { return m.member(QStringLiteral("A")) && m.gone(QStringLiteral("B")); }, organisation(),
         !organisation()},
        {"a member made owner", true, false,
         [=, this](const Folder& folder) -> std::function<bool()> {
             if (!openMembers(folder)) {
                 return {};
             }
             return [=, this] {
                 const QString entry = organisation() ? texts().pro_make_owner() : texts().recipient_make_owner();
                 return chooseEntry(QStringLiteral("B"), entry) && answer(upper(entry));
             };
         },
         personal([](const AppLocalizations& t) { return t.recipient_done(); },
                  [](const AppLocalizations& t) { return t.pro_done(); }),
         personal(
             [](const AppLocalizations& t) { return t.recipient_cannot_promote(QStringLiteral("Bob"), QString()); },
             [](const AppLocalizations& t) { return t.pro_cannot_promote(kBobEmail, QString()); }),
         [](const Members& m) {
             return m.owner(QStringLiteral("B")) && m.owner(QStringLiteral("A")) && m.made.value("B", 1) == 1;
         },
         [](const Members& m) {
             return m.member(QStringLiteral("B")) && !m.owners.contains(QStringLiteral("B")) && m.made.value("B") == 0;
         }},
        {"an owner's right withdrawn", true, true,
         [=, this](const Folder& folder) -> std::function<bool()> {
             if (!openMembers(folder)) {
                 return {};
             }
             return [=, this] {
                 const QString entry =
                     organisation() ? texts().pro_remove_ownership() : texts().recipient_remove_ownership();
                 return chooseEntry(QStringLiteral("B"), entry) && answer(upper(entry));
             };
         },
         personal([](const AppLocalizations& t) { return t.recipient_done(); },
                  [](const AppLocalizations& t) { return t.pro_done(); }),
         personal([](const AppLocalizations& t) { return t.recipient_cannot_revoke(QStringLiteral("Bob"), QString()); },
                  [](const AppLocalizations& t) { return t.pro_cannot_revoke(kBobEmail, QString()); }),
         [](const Members& m) {
             return m.member(QStringLiteral("B")) && !m.owners.contains(QStringLiteral("B"))
                 && m.owner(QStringLiteral("A")) && m.unmade.value("B", 1) == 1;
         },
         [](const Members& m) { return m.owner(QStringLiteral("B")) && m.unmade.value("B") == 0; }},
        {"a member excluded", true, false,
         [=, this](const Folder& folder) -> std::function<bool()> {
             if (!openMembers(folder)) {
                 return {};
             }
             return [=, this] {
                 return organisation() ? chooseEntry(QStringLiteral("B"), texts().pro_exclude_entry())
                         && answer(texts().pro_exclude().toUpper())
                                       : chooseEntry(QStringLiteral("B"), texts().recipient_exclude())
                         && answer(upper(texts().recipient_exclude_button()));
             };
         },
         personal([](const AppLocalizations& t) { return t.recipient_excluded(); },
                  [](const AppLocalizations& t) { return t.pro_contact_excluded(); }),
         personal(
             [](const AppLocalizations& t) {
                 return t.recipient_cannot_exclude_pattern().replace(QStringLiteral("%1"), QStringLiteral("Bob"));
             },
             [](const AppLocalizations& t) { return t.pro_cannot_exclude(kBobEmail); }),
         [](const Members& m) { return m.member(QStringLiteral("A")) && m.gone(QStringLiteral("B")); },
         [](const Members& m) { return m.member(QStringLiteral("A")) && m.member(QStringLiteral("B")); }},
        {"the shared vault left", true, true,
         [=, this](const Folder& folder) -> std::function<bool()> {
             if (!openMembers(folder)) {
                 return {};
             }
             return [=, this] {
                 return organisation()
                     ? chooseEntry(QStringLiteral("A"), texts().pro_leave_entry()) && answer(texts().pro_leave())
                     : chooseEntry(QStringLiteral("A"), texts().recipient_leave())
                         && answer(upper(texts().leave_label()));
             };
         },
         personal([](const AppLocalizations& t) { return t.shared_vault_left(); },
                  [](const AppLocalizations& t) { return t.pro_shared_vault_left(); }),
         personal([](const AppLocalizations& t) { return t.cannot_leave_shared_vault(); },
                  [](const AppLocalizations& t) { return t.pro_cannot_leave(); }),
         [](const Members& m) { return m.gone(QStringLiteral("A")) && (!m.present || m.owner(QStringLiteral("B"))); },
         [](const Members& m) { return m.member(QStringLiteral("A")) && m.owner(QStringLiteral("B")); }, true},
    };
}

TEST_P(MembershipOutcomeTest, EachChangeOfMembersIsDoneOnceOrFailsAndSaysWhich)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    if (kind() == Kind::organisationOffline) {
        reopenFromOfflineCopy();
        ASSERT_FALSE(HasFatalFailure());
    }
    const AppLocalizations& t = texts();
    const std::vector<Row> all = rows();
    int round = 0;
    for (const Condition condition : kConditions) {
        SCOPED_TRACE(kConditionNames[int(condition)]);
        // Every shared vault first, while the server takes everything (a revoked device makes none).
        std::vector<Folder> folders;
        for (const Row& row : all) {
            folders.push_back(seed(QStringLiteral("Team %1").arg(++round), row.withB, row.bOwner));
        }
        settle();
        std::vector<std::tuple<const Row*, Folder, bool>> outcomes;
        for (const Row& row : all) {
            SCOPED_TRACE(row.what);
            const Folder folder = folders[outcomes.size()];
            const std::function<bool()> act = row.open(folder);
            ASSERT_TRUE(act) << "the screen does not offer it";
            const QPointer<Screen> screen = navigator()->top();
            apply(condition);
            root()->toasts()->clear();
            ASSERT_TRUE(act()) << "the screen does not offer it";
            const QString saved = row.saved(t);
            const QString failed = row.failed(t);
            const auto says = [&](const QString& text) {
                const QStringList shown = toasts();
                return std::any_of(shown.begin(), shown.end(),
                                   [&](const QString& toast) { return toast.startsWith(text); });
            };
            ASSERT_TRUE(waitFor([&] { return says(saved) || says(failed); })) << toasts().join('|').toStdString();
            settle();
            const bool made = says(saved);
            EXPECT_NE(says(saved), says(failed)) << toasts().join('|').toStdString();
            // Only what the server made while this device's disk refuses is done; nothing is while
            // the server is away or refuses this device.
            EXPECT_EQ(made, condition == Condition::diskRefusal && !row.writesFirst)
                << toasts().join('|').toStdString();
            if (const std::optional<QString> reason = why(condition); reason && !made) {
                EXPECT_TRUE(toasts().join(QLatin1Char('|')).contains(*reason)) << toasts().join('|').toStdString();
            }
            if (condition == Condition::deviceRevoked && organisation()) {
                // Refused, and why; nothing made. The next synchronisation takes the vault off this
                // device.
                EXPECT_TRUE(row.notMade(onServer(folder))) << onServer(folder).text();
                synchronise(condition);
                EXPECT_TRUE(waitFor([&] { return qobject_cast<VaultListScreen*>(navigator()->top()) != nullptr; }));
                EXPECT_TRUE(vaultListOrchestrator().rawVaultList().proVaultList.isEmpty());
                reporter->reports.clear();
                return;
            }
            if (made) {
                if (row.closesScreen) {
                    EXPECT_TRUE(waitFor([&] { return navigator()->top() != screen; }));
                }
            } else {
                // Offered again while it failed: done again, it fails again and makes nothing twice.
                EXPECT_TRUE(row.notMade(meanwhile(folder))) << meanwhile(folder).text();
                root()->toasts()->clear();
                if (act()) {
                    ASSERT_TRUE(waitFor([&] { return says(saved) || says(failed); }))
                        << toasts().join('|').toStdString();
                    settle();
                    EXPECT_TRUE(says(failed) && !says(saved)) << toasts().join('|').toStdString();
                    EXPECT_TRUE(row.notMade(meanwhile(folder))) << meanwhile(folder).text();
                }
            }
            lift(condition);
            outcomes.emplace_back(&row, folder, made);
        }
        // Locked and opened again while the server is still away: the outcome stays as said. A disk
        // that refuses every write keeps no change through a lock: that one happens with room again.
        // An organisation opens no vault to a device it deactivated or revoked.
        if (!organisation() || (condition != Condition::deviceRevoked && condition != Condition::deviceRefused)) {
            if (condition != Condition::diskRefusal) {
                apply(condition);
            }
            lockAndUnlock();
            ASSERT_FALSE(HasFatalFailure());
            for (const auto& [row, folder, made] : outcomes) {
                SCOPED_TRACE(row->what);
                if (!organisation()) {
                    const Members device = onDevice(folder);
                    EXPECT_TRUE(made ? row->made(device) : row->notMade(device)) << device.text();
                }
            }
            lift(condition);
        }
        // The server back: one synchronisation, then the change is there once, or not at all.
        synchronise(condition);
        for (const auto& [row, folder, made] : outcomes) {
            SCOPED_TRACE(row->what);
            const Members device = onDevice(folder);
            const Members onTheServer = onServer(folder);
            EXPECT_TRUE(made ? row->made(device) : row->notMade(device)) << (made ? "made " : "") << device.text();
            EXPECT_TRUE(made ? row->made(onTheServer) : row->notMade(onTheServer))
                << (made ? "made " : "") << onTheServer.text();
        }
    }
    reporter->reports.clear(); // the refusals are reported, as they should be
}

std::string nameOf(const ::testing::TestParamInfo<Param>& info)
{
    static const char* const kinds[] = {"personal", "organisation", "organisationOffline"};
    return std::string(std::get<0>(info.param)).substr(0, 2) + "_" + kinds[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Outcomes, MembershipOutcomeTest,
                         ::testing::Combine(::testing::Values("en_GB", "fr_FR"),
                                            ::testing::Values(Kind::personal, Kind::organisation,
                                                              Kind::organisationOffline)),
                         nameOf);

} // namespace
} // namespace vornalis::test
