// One outcome for every change a user makes to the trusted contacts and the devices, whatever the
// server does: each change done through its screen while the server cannot be reached, refuses
// this device (revoked, the app too old or, for an organisation, the device deactivated by an
// administrator), fails (5xx), or while this device's disk refuses the write. In a personal vault
// (the contacts and its devices) and in an organisation vault, online and opened from its offline
// copy (its devices). The screen says exactly one outcome: done (with the server's reason when it
// refused what this device kept), or failed with why; a failure is done again while the screen
// offers it, and makes nothing twice. The vault locked and opened again keeps the outcome; once the
// server is back (and the disk allowed) and after one synchronisation, each change said done is
// there exactly once, here and on the server, and each change said failed is nowhere. In English
// and French.
#include "contacts_gui_support.h"
#include "org_vault_gui_support.h"

#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/trusted_contact/backup_methods.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_methods.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/stories/perso_pairing/perso_pairing_stories.h"
#include "gui/contacts/new_contact_screens.h"
#include "gui/devices/device_lists.h"
#include "gui/kit/transfer_code_input.h"
#include "support/fake_org_server.h"
#include "support/refused_writes.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <sodium.h>

#include <cerrno>
#include <tuple>

namespace vornalis::test {
// Named: the unity build puts this file beside others with names of their own.
namespace contacts_devices_outcome {

enum class Kind { personal, organisation, organisationOffline };
enum class Condition { noServer, deviceRevoked, deviceRefused, serverError, diskRefusal };

const QString kEmail = QStringLiteral("alice@org.example");
const QString kMasterPassword = QStringLiteral("Organisation master password 1!");
// The organisation's other devices: one renamed, one revoked.
const QString kDeskId = QStringLiteral("device-desk");
const QString kPhoneId = QStringLiteral("device-phone");
// The personal vault's other device, paired at the start.
constexpr std::int64_t kLaptopIndex = 2;

// What a vault holds of its contacts and devices, on this device or on the server.
struct Picture {
    QList<TrustedContactDTO> contacts;
    // A personal vault's devices as its log lists them, and those the server refuses.
    QList<DeviceDTO> devices;
    QList<std::int64_t> revokedDevices;
    // An organisation's devices the server (or this device's list) holds as authorised, by name.
    QMap<QString, QString> proDevices;
    // The contacts (by relationship) whose data backup the server holds.
    QStringList dataBackupsHeld;
    bool fromServer = false;
    // False for an organisation's list this device could not fetch (its server away).
    bool known = true;

    int contactsNamed(const QString& name) const
    {
        return int(std::count_if(contacts.begin(), contacts.end(), [&](const auto& c) { return c.name == name; }));
    }
    const TrustedContactDTO* contact(const QString& name) const
    {
        for (const TrustedContactDTO& c : contacts) {
            if (c.name == name) {
                return &c;
            }
        }
        return nullptr;
    }
    bool listsDevice(std::int64_t index) const
    {
        return std::any_of(devices.begin(), devices.end(), [&](const DeviceDTO& d) { return d.index == index; })
            && !revokedDevices.contains(index);
    }
};

// The stories' texts in the test's language.
struct Sentences {
    QString revoked;
    QString outdated;
    QString deactivated;
    QString diskFull;
};

// One change as its screen offers it. `prepare` (when given) runs while the server answers, before
// the condition applies; `run` does the change; `made` tells that it shows exactly once, `notMade`
// that nothing of it shows.
struct Row {
    const char* what;
    std::function<QString(const AppLocalizations&)> done;
    // The screen's own words for a failure (the server out of reach).
    std::function<QString(const AppLocalizations&)> failed;
    std::function<void(int attempt)> run;
    std::function<bool(const Picture&)> made;
    std::function<bool(const Picture&)> notMade;
    // Made on the server before anything is written here: nothing is made while the server is
    // away or refuses this device.
    bool needsServer = false;
    // Not done until the vault's other devices were told of it (the synchronisation itself).
    bool needsSynchronisation = false;
    std::function<void()> prepare;
};

using Param = std::tuple<const char*, Kind, Condition>;

class ContactsDevicesOutcomeTest : public ContactsGuiSteps, public ::testing::WithParamInterface<Param> {
protected:
    QLocale locale() const override { return QLocale(QString::fromLatin1(std::get<0>(GetParam()))); }
    Kind kind() const { return std::get<1>(GetParam()); }
    Condition condition() const { return std::get<2>(GetParam()); }
    bool organisation() const { return kind() != Kind::personal; }

    void TearDown() override
    {
        for (int settled = 0; settled < 3; ++settled) {
            waitFor([] { return synchronizationState().value() != SyncState::syncing; }, 10000);
            QTest::qWait(50);
        }
        GuiTest::TearDown();
    }

    Sentences sentences() const
    {
        if (language == QStringLiteral("fr")) {
            return {QStringLiteral("Votre appareil a été révoqué."),
                    QStringLiteral("Votre application n'est pas à jour."),
                    QStringLiteral("Votre appareil a été désactivé par un administrateur."),
                    QStringLiteral("Le disque est plein\u00a0: la modification n'a pas été enregistrée. Libérez de "
                                   "l'espace, puis enregistrez à nouveau.")};
        }
        return {QStringLiteral("Your device was revoked."), QStringLiteral("Your app is not up to date."),
                QStringLiteral("Your device was deactivated by an administrator."),
                QStringLiteral("The disk is full: the change was not saved. Free some space, then save again.")};
    }
    // The server's refusal of this device, which the user reads.
    std::optional<QString> refusal() const
    {
        switch (condition()) {
        case Condition::deviceRevoked:
            return sentences().revoked;
        case Condition::deviceRefused:
            return organisation() ? sentences().deactivated : sentences().outdated;
        default:
            return std::nullopt;
        }
    }
    bool serverAway() const
    {
        return condition() == Condition::noServer || condition() == Condition::deviceRevoked
            || condition() == Condition::deviceRefused;
    }
    // Whether the row ends done while the condition holds.
    bool endsDone(const Row& row) const
    {
        if (condition() == Condition::diskRefusal) {
            return organisation(); // an organisation's device changes write nothing here
        }
        if (condition() == Condition::serverError) {
            return !organisation() && !row.needsSynchronisation;
        }
        return !row.needsServer && !row.needsSynchronisation;
    }
    // An organisation that revokes this device takes the vault off it.
    bool vaultTakenAway() const { return condition() == Condition::deviceRevoked && organisation(); }

    // --- The vaults and what the rows change ------------------------------------------------------

    void openVaults()
    {
        startApp(locale());
        ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
        if (organisation()) {
            openOrganisationVault();
        } else {
            seedPersonalVaults();
        }
        ASSERT_FALSE(HasFatalFailure());
        showVaultScreen();
    }

    void showVaultScreen()
    {
        navigator()->popToRoot();
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        vaultScreen = waitForScreen<VaultScreen>();
        ASSERT_NE(vaultScreen, nullptr);
        settle();
    }

    void openOrganisationVault()
    {
        server.registerProServer(org.baseUrl());
        index = enrolOrganisationVault(org, kEmail);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(unlockOrganisationVault(index, kMasterPassword, kMasterPassword));
        for (const QString& id : {kDeskId, kPhoneId}) {
            unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
            unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
            crypto_sign_keypair(publicKey, secretKey);
            org.enrolDevice(
                kEmail, id,
                QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toBase64()));
        }
        // Locked and opened again: the offline copy is written from the server's data.
        await(proVault(index)->lock());
        ASSERT_TRUE(unlockOrganisationVault(index, kMasterPassword, std::nullopt));
        if (kind() == Kind::organisationOffline) {
            await(proVault(index)->lock());
            org.setUnreachable(true);
            ASSERT_TRUE(unlockOrganisationVault(index, kMasterPassword, std::nullopt));
            ASSERT_TRUE(proCacheMode().value()) << "opened from the offline copy";
            org.setUnreachable(false);
        }
    }

    std::shared_ptr<PersoVaultOrchestrator> unlocked(const std::shared_ptr<PersoVaultOrchestrator>& vault)
    {
        if (!vault->isUnlocked()) {
            await(vault->authWithoutPassword());
        }
        return vault;
    }

    // Alice's vault, where the rows run, with contacts of Bob's vault (another vault of this device):
    // two whose invitation waits (renamed, deleted), one who joined (entrusted with the backups) and
    // one who joined and holds both backups (whose backups are cancelled); and a second device
    // paired with Alice's vault, which the rows revoke.
    void seedPersonalVaults()
    {
        bob = createPersonalVault(QStringLiteral("Bob"));
        alice = createPersonalVault(QStringLiteral("Alice"));
        const auto invite = [&](const QString& name) {
            return await(TrustedContactMethods::generateTrustedContactInvitation(unlocked(alice),
                                                                                 QStringLiteral("Alice"), name, false))
                .code.physicalTransferCodes;
        };
        for (const char* pending : {"Rename me", "Delete me"}) {
            invite(QString::fromLatin1(pending));
        }
        for (const char* joining : {"Keeper", "Holder"}) {
            const QString code = invite(QString::fromLatin1(joining));
            const TrustedContactData data =
                await(TrustedContactMethods::retrieveContactDataFromPairingCode(unlocked(bob), code));
            await(TrustedContactMethods::acceptTrustedContactRelationship(
                unlocked(bob), data, QStringLiteral("Alice ") + QString::fromLatin1(joining)));
        }
        await(unlocked(alice)->synchroniseChanges(true));
        const Picture joined = stateOf(*alice);
        const TrustedContactDTO* holder = joined.contact(QStringLiteral("Holder"));
        ASSERT_TRUE(holder && holder->serverVaultID);
        await(DataBackupMethods::initDataBackupWithTrustedContact(alice, holder->id));
        await(PasswordBackupMethods::initMasterPasswordBackupWithTrustedContact(alice, holder->id));

        // The second device: Alice's vault paired on this device under another name.
        const QString pairing = await(unlocked(alice)->generateDevicePairingCode()).physicalTransferCodes;
        CheckPairingCodeCallbacks callbacks;
        callbacks.onBadCode = [] { ADD_FAILURE() << "bad pairing code"; };
        callbacks.onUnexpectedError = [] { ADD_FAILURE() << "pairing failed"; };
        callbacks.onVaultCreated = [](const PersoVaultPublicDescription&) {};
        callbacks.onError = [](std::exception_ptr) { ADD_FAILURE() << "pairing refused"; };
        callbacks.onVaultNameAlreadyUsed = [](const QString&) { ADD_FAILURE() << "name taken"; };
        callbacks.askPassword = [](CheckPasswordCallback) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
        await(PersoPairingStories::checkCode(pairing, QStringLiteral("Laptop"), callbacks));
        // The new device tells the vault's other devices of itself at its first synchronisation.
        for (const PersoVaultPublicDescription& vault : vaultListOrchestrator().rawVaultList().persoVaultList) {
            if (vault.name == QStringLiteral("Laptop")) {
                await(unlocked(personalVault(vault.index))->synchroniseChanges(true));
            }
        }
        await(unlocked(alice)->synchroniseChanges(true));
        ASSERT_TRUE(stateOf(*alice).listsDevice(kLaptopIndex));
        for (const DeviceDTO& device : stateOf(*alice).devices) {
            if (device.index == kLaptopIndex) {
                laptopName = device.name;
            }
        }
        setCurrentVault(alice->vaultIndex(), false);

        const Picture seeded = stateOf(*alice);
        ASSERT_EQ(seeded.contacts.size(), 4);
        ASSERT_TRUE(seeded.contact(QStringLiteral("Holder"))->hasMyDataBackup);
        ASSERT_TRUE(seeded.contact(QStringLiteral("Holder"))->hasMyMasterPasswordBackup);
        ASSERT_FALSE(seeded.contact(QStringLiteral("Keeper"))->invitationPending);
        ASSERT_TRUE(seeded.contact(QStringLiteral("Rename me"))->invitationPending);
    }

    // --- The conditions -----------------------------------------------------------------------------

    void applyCondition()
    {
        switch (condition()) {
        case Condition::noServer:
            if (organisation()) {
                org.setUnreachable(true);
            } else {
                serverUrl = server.baseUrl();
                server.stop();
            }
            break;
        case Condition::deviceRevoked:
            if (organisation()) {
                org.setDeviceStatus(kEmail, deviceId(), FakeOrgServer::DeviceStatus::revoked);
            } else {
                server.revokeDeviceOnServer(syncId(), int(alice->content()->metadata.currentDeviceIndex));
            }
            break;
        case Condition::deviceRefused:
            if (organisation()) {
                org.setDeviceStatus(kEmail, deviceId(), FakeOrgServer::DeviceStatus::revokedByAdmin);
            } else {
                server.setMinimumAppVersion(QStringLiteral("99.0.0"));
            }
            break;
        case Condition::serverError:
            // The server fails what follows the change: the synchronisation, or the device's request.
            for (int i = 0; i < 200; ++i) {
                if (organisation()) {
                    org.injectOnce(QStringLiteral("rename-device"), 500, "{}");
                    org.injectOnce(QStringLiteral("revoke-device"), 500, "{}");
                } else {
                    server.injectOnce(QStringLiteral("get-perso-vault-events"), 500, "{}");
                }
            }
            break;
        case Condition::diskRefusal:
            refuseDisk();
            break;
        }
    }
    void refuseDisk()
    {
        refused.refuse(organisation() ? ProVaultOfflineCachePersistor::fileName(index)
                                      : PersoVaultPersistor::fileName(alice->vaultIndex()),
                       ENOSPC);
    }

    // The server back as it was (a revoked personal device stays refused), then one synchronisation.
    void serverBack()
    {
        switch (condition()) {
        case Condition::noServer:
            if (organisation()) {
                org.setUnreachable(false);
            } else {
                ASSERT_TRUE(server.restart());
                ASSERT_EQ(server.baseUrl(), serverUrl);
            }
            break;
        case Condition::deviceRevoked:
            break;
        case Condition::deviceRefused:
            if (organisation()) {
                org.setDeviceStatus(kEmail, deviceId(), FakeOrgServer::DeviceStatus::authorized);
            } else {
                server.setMinimumAppVersion(QStringLiteral("0.0.0"));
            }
            break;
        case Condition::serverError:
            org.clearInjections();
            server.clearInjections();
            break;
        case Condition::diskRefusal:
            refused.allow();
            break;
        }
        root()->toasts()->clear();
        synchronise();
        settle();
        if (organisation()) {
            await(fetchProDevices());
        }
    }

    QString deviceId() const
    {
        for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
            if (const auto* pro = description.pro()) {
                return pro->deviceId;
            }
        }
        return {};
    }
    QString syncId() const { return alice->content()->metadata.syncID.value_or(QString()); }

    // --- The two pictures ---------------------------------------------------------------------------

    static Picture stateOf(const PersoVaultOrchestrator& vault)
    {
        const auto state = vault.unlockedState();
        return state ? Picture{state->trustedContacts, state->devices} : Picture{};
    }
    // What this device shows.
    Picture onDevice() const
    {
        Picture picture;
        if (organisation()) {
            for (const ProAuthorizedDevice& device : proDevices().value()) {
                picture.proDevices.insert(device.deviceId, device.deviceName);
            }
            picture.known = !proDevicesError().value() && !picture.proDevices.isEmpty();
            return picture;
        }
        picture = stateOf(*alice);
        for (const TrustedContactStatePtr& shown : trustedContactListState().value()) {
            EXPECT_TRUE(picture.contact(shown->name)) << "listed but not in the vault: " << shown->name.toStdString();
        }
        return picture;
    }
    // What the server holds, read as another device would read it.
    Picture onServer()
    {
        Picture picture;
        picture.fromServer = true;
        if (organisation()) {
            for (const QString& id : {kDeskId, kPhoneId}) {
                if (org.deviceStatus(kEmail, id) == FakeOrgServer::DeviceStatus::authorized) {
                    const auto record = nlohmann::ordered_json::parse(org.deviceRecordJson(kEmail, id).toStdString());
                    picture.proDevices.insert(id, QString::fromStdString(record.value("deviceName", std::string())));
                }
            }
            return picture;
        }
        const auto state = foldedOnServer(*alice);
        picture.contacts = state->trustedContacts;
        picture.devices = state->devices;
        for (const DeviceDTO& device : state->devices) {
            const auto status = server.deviceStatus(syncId(), int(device.index));
            if (status && status->revoked) {
                picture.revokedDevices.append(device.index);
            }
        }
        if (const auto status = server.deviceStatus(syncId(), int(kLaptopIndex)); status && status->revoked) {
            picture.revokedDevices.append(kLaptopIndex);
        }
        for (const TrustedContactDTO& contact : picture.contacts) {
            if (server.backupsEntrustedBy(contact.id, syncId())) {
                picture.dataBackupsHeld.append(contact.id);
            }
        }
        return picture;
    }

    // --- Driving the screens --------------------------------------------------------------------------

    void settle()
    {
        QTest::qWait(20);
        waitFor([&] { return !root()->isLoaderShown() && synchronizationState().value() != SyncState::syncing; },
                10000);
        QTest::qWait(20);
    }
    // The vault locked, then opened again as its user would.
    void lockAndUnlock()
    {
        if (organisation()) {
            await(proVault(index)->lock());
            ASSERT_TRUE(unlockOrganisationVault(index, kMasterPassword, std::nullopt));
        } else {
            // Back on the vault's screen locks it.
            showVaultScreen();
            root()->systemBack();
            ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
            ASSERT_FALSE(alice->isUnlocked());
            openVault(QStringLiteral("Alice"));
        }
        showVaultScreen();
        if (organisation()) {
            await(fetchProDevices());
        }
    }
    void answerDialog(const QString& label)
    {
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
        click(button(root()->topDialog(), label));
    }
    void renameInDialog(const QString& name)
    {
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
        auto* field = root()->topDialog()->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->selectAll();
        field->setFocus();
        typeText(name);
        key(Qt::Key_Return);
    }
    // The contact's menu entry chosen from the contacts tab.
    void contactEntry(const QString& contact, const QString& entry)
    {
        ContactListView* tab = contactsTab();
        ASSERT_NE(tab, nullptr);
        QMenu* menu = openContactMenu(tab, contact);
        ASSERT_NE(menu, nullptr);
        choose(menu, entry);
    }
    // The device's menu entry (by its position) chosen from the devices tab.
    void deviceEntry(QWidget* tile, int entry)
    {
        ASSERT_NE(tile, nullptr);
        auto* menuButton = tile->findChild<QToolButton*>(QStringLiteral("deviceMenu"));
        ASSERT_NE(menuButton, nullptr);
        auto* menu = menuButton->findChild<QMenu*>();
        ASSERT_TRUE(menu && menu->actions().size() > entry);
        menu->actions()[entry]->trigger();
    }
    template <typename View>
    View* devicesTab()
    {
        vaultScreen->selectTab(VaultTab::devices);
        View* view = nullptr;
        EXPECT_TRUE(waitFor([&] { return (view = vaultScreen->findChild<View*>()) && view->isVisible(); }));
        return view;
    }
    QWidget* proTile(const QString& id)
    {
        auto* view = devicesTab<ProDeviceListView>();
        QWidget* tile = nullptr;
        EXPECT_TRUE(view && waitFor([&] { return (tile = view->tileOf(id)) != nullptr; })) << id.toStdString();
        return tile;
    }

    std::vector<Row> rows();

    std::shared_ptr<PersoVaultOrchestrator> alice;
    std::shared_ptr<PersoVaultOrchestrator> bob;
    QString bobsCode;
    QString laptopName;
    std::int64_t index = 0;
    VaultScreen* vaultScreen = nullptr;
    FakeOrgServer org;
    RefusedWrites refused;
    QString serverUrl;
};

QString nth(const char* text, int attempt)
{
    return QString::fromLatin1(text) + QLatin1Char(' ') + QString::number(attempt);
}

std::vector<Row> ContactsDevicesOutcomeTest::rows()
{
    if (organisation()) {
        return {
            {"an organisation device renamed from its menu", [](const AppLocalizations& t) { return t.device_done(); },
             [](const AppLocalizations& t) { return t.cannot_rename_device() + t.an_error_occured(); },
             [this](int) {
                 deviceEntry(proTile(kDeskId), 0);
                 renameInDialog(QStringLiteral("Desk renamed"));
             },
             [](const Picture& p) { return p.proDevices.value(kDeskId) == QStringLiteral("Desk renamed"); },
             [](const Picture& p) { return p.proDevices.value(kDeskId) == QStringLiteral("Enrolled device"); }, true},
            {"an organisation device revoked from its menu", [](const AppLocalizations& t) { return t.device_done(); },
             [](const AppLocalizations& t) { return t.cannot_revoke_device(QStringLiteral("Enrolled device")); },
             [this](int) {
                 deviceEntry(proTile(kPhoneId), 1);
                 answerDialog(texts().revoke_label());
             },
             [](const Picture& p) { return !p.proDevices.contains(kPhoneId); },
             [](const Picture& p) { return p.proDevices.contains(kPhoneId); }, true},
        };
    }
    return {
        // First: its code is read while the server answers; the condition applies to the naming.
        {"an invitation accepted with its code",
         [](const AppLocalizations& t) { return t.trusted_contact_added(QStringLiteral("Bob")); },
         [](const AppLocalizations& t) { return t.unknown_error(); },
         [this](int) {
             auto* naming = waitForScreen<NewContactSetNameScreen>();
             ASSERT_NE(naming, nullptr);
             naming->nameField()->setFocus();
             key(Qt::Key_Return);
         },
         [](const Picture& p) { return p.contactsNamed(QStringLiteral("Bob")) == 1; },
         [](const Picture& p) { return p.contactsNamed(QStringLiteral("Bob")) == 0; }, false, false,
         [this] {
             bobsCode = await(TrustedContactMethods::generateTrustedContactInvitation(
                                  unlocked(bob), QStringLiteral("Bob"), QStringLiteral("Alice"), false))
                            .code.physicalTransferCodes;
             chooseAddEntry(contactsTab(), texts().contacts_scan_invitation());
             auto* scan = waitForScreen<NewContactScanScreen>();
             ASSERT_NE(scan, nullptr);
             scan->codeInput()->field()->setFocus();
             typeText(bobsCode);
             key(Qt::Key_Return);
             ASSERT_NE(waitForScreen<NewContactSetNameScreen>(), nullptr);
         }},
        {"a contact invited with its form",
         [](const AppLocalizations&) { return QString(); }, // the screen of its code says it
         [](const AppLocalizations& t) { return t.unknown_error(); },
         [this](int) {
             auto* form = qobject_cast<NewContactScreen*>(navigator()->top());
             if (!form) {
                 chooseAddEntry(contactsTab(), texts().contacts_generate_invitation());
                 form = waitForScreen<NewContactScreen>();
                 ASSERT_NE(form, nullptr);
                 typeText(QStringLiteral("Carol"));
             }
             click(form->nextButton());
         },
         [](const Picture& p) {
             return p.contactsNamed(QStringLiteral("Carol")) == 1
                 && p.contact(QStringLiteral("Carol"))->invitationPending;
         },
         [](const Picture& p) { return p.contactsNamed(QStringLiteral("Carol")) == 0; }, true},
        {"a contact renamed from its menu", [](const AppLocalizations& t) { return t.contact_updated(); },
         [](const AppLocalizations& t) { return t.unknown_error(); },
         [this](int) {
             contactEntry(QStringLiteral("Rename me"), texts().contact_edit_name());
             renameInDialog(QStringLiteral("Renamed"));
         },
         [](const Picture& p) {
             return p.contactsNamed(QStringLiteral("Renamed")) == 1
                 && p.contactsNamed(QStringLiteral("Rename me")) == 0;
         },
         [](const Picture& p) {
             return p.contactsNamed(QStringLiteral("Renamed")) == 0
                 && p.contactsNamed(QStringLiteral("Rename me")) == 1;
         }},
        {"a contact deleted from its menu", [](const AppLocalizations& t) { return t.contact_deleted(); },
         [](const AppLocalizations& t) { return t.unknown_error(); },
         [this](int) {
             contactEntry(QStringLiteral("Delete me"), texts().delete_label());
             answerDialog(texts().dialog_delete());
         },
         [](const Picture& p) { return p.contactsNamed(QStringLiteral("Delete me")) == 0; },
         [](const Picture& p) { return p.contactsNamed(QStringLiteral("Delete me")) == 1; }, true},
        {"a data backup entrusted to a contact",
         [](const AppLocalizations& t) { return t.contact_data_backup_sent(QStringLiteral("Keeper")); },
         [](const AppLocalizations& t) { return t.unknown_error(); },
         [this](int) {
             contactEntry(QStringLiteral("Keeper"), texts().contact_entrust_data_backup());
             answerDialog(texts().dialog_proceed());
         },
         [](const Picture& p) {
             const TrustedContactDTO* keeper = p.contact(QStringLiteral("Keeper"));
             return keeper && keeper->hasMyDataBackup && (!p.fromServer || p.dataBackupsHeld.contains(keeper->id));
         },
         [](const Picture& p) {
             const TrustedContactDTO* keeper = p.contact(QStringLiteral("Keeper"));
             return keeper && !keeper->hasMyDataBackup;
         },
         true},
        {"a data backup taken back from a contact",
         [](const AppLocalizations& t) { return t.contact_data_backup_revoked(QStringLiteral("Holder")); },
         [](const AppLocalizations& t) { return t.unknown_error(); },
         [this](int) {
             contactEntry(QStringLiteral("Holder"), texts().contact_revoke_data_backup());
             answerDialog(texts().dialog_proceed());
         },
         [](const Picture& p) {
             const TrustedContactDTO* holder = p.contact(QStringLiteral("Holder"));
             return holder && !holder->hasMyDataBackup && !p.dataBackupsHeld.contains(holder->id);
         },
         [](const Picture& p) {
             const TrustedContactDTO* holder = p.contact(QStringLiteral("Holder"));
             return holder && holder->hasMyDataBackup && (!p.fromServer || p.dataBackupsHeld.contains(holder->id));
         },
         true},
        {"a master-password backup given to a contact",
         [](const AppLocalizations& t) { return t.forgotten_password_activated(); },
         [](const AppLocalizations& t) { return t.cannot_activate_forgotten_password_procedure(QString()); },
         [this](int) {
             contactEntry(QStringLiteral("Keeper"), texts().contact_give_password_backup());
             answerDialog(texts().dialog_proceed());
         },
         [](const Picture& p) {
             const TrustedContactDTO* keeper = p.contact(QStringLiteral("Keeper"));
             return keeper && keeper->hasMyMasterPasswordBackup;
         },
         [](const Picture& p) {
             const TrustedContactDTO* keeper = p.contact(QStringLiteral("Keeper"));
             return keeper && !keeper->hasMyMasterPasswordBackup;
         },
         true},
        {"a master-password backup taken back from a contact",
         [](const AppLocalizations& t) { return t.contact_password_backup_revoked(QStringLiteral("Holder")); },
         [](const AppLocalizations& t) { return t.unknown_error(); },
         [this](int) {
             contactEntry(QStringLiteral("Holder"), texts().contact_revoke_password_backup());
             answerDialog(texts().dialog_proceed());
         },
         [](const Picture& p) {
             const TrustedContactDTO* holder = p.contact(QStringLiteral("Holder"));
             return holder && !holder->hasMyMasterPasswordBackup;
         },
         [](const Picture& p) {
             const TrustedContactDTO* holder = p.contact(QStringLiteral("Holder"));
             return holder && holder->hasMyMasterPasswordBackup;
         },
         true},
        {"a personal device revoked from its menu", [](const AppLocalizations& t) { return t.device_done(); },
         [this](const AppLocalizations& t) { return t.cannot_revoke_device(laptopName); },
         [this](int) {
             auto* view = devicesTab<PersoDeviceListView>();
             ASSERT_NE(view, nullptr);
             deviceEntry(view->tileOf(kLaptopIndex), 0);
             answerDialog(texts().revoke_label().toUpper());
         },
         [](const Picture& p) {
             return !p.listsDevice(kLaptopIndex) && (!p.fromServer || p.revokedDevices.contains(kLaptopIndex));
         },
         [](const Picture& p) { return p.listsDevice(kLaptopIndex); }, false, true},
    };
}

TEST_P(ContactsDevicesOutcomeTest, EveryContactAndDeviceChangeIsDoneOnceOrFailsAndSaysWhichAndWhy)
{
    openVaults();
    ASSERT_FALSE(HasFatalFailure());
    const AppLocalizations& t = texts();
    const Sentences said = sentences();
    std::vector<Row> all = rows();
    if (vaultTakenAway()) {
        all.resize(1); // the first refusal takes the vault off this device
    }

    std::vector<const Row*> done;
    std::vector<const Row*> failed;
    bool conditionApplied = false;
    for (const Row& row : all) {
        SCOPED_TRACE(row.what);
        if (row.prepare) {
            row.prepare();
            ASSERT_FALSE(HasFatalFailure());
        }
        if (!conditionApplied) {
            applyCondition();
            conditionApplied = true;
        }
        const QString doneText = row.done(t);
        root()->toasts()->clear();
        row.run(1);
        ASSERT_FALSE(HasFatalFailure());
        settle();

        if (vaultTakenAway()) {
            // Nothing is kept: the refusal is said, the vault has gone from this device.
            ASSERT_TRUE(waitFor([&] { return toasts().contains(said.revoked); })) << toasts().join('|').toStdString();
            EXPECT_FALSE(!doneText.isEmpty() && toasts().contains(doneText));
            EXPECT_TRUE(waitFor([&] { return qobject_cast<VaultListScreen*>(navigator()->top()) != nullptr; }));
            EXPECT_TRUE(vaultListOrchestrator().rawVaultList().proVaultList.isEmpty());
            continue;
        }
        const auto saysDone = [&] {
            return doneText.isEmpty() ? qobject_cast<NewContactQRScreen*>(navigator()->top()) != nullptr
                                      : toasts().contains(doneText);
        };
        const auto saysFailed = [&] {
            const QString all = toasts().join(QLatin1Char('|'));
            if (condition() == Condition::diskRefusal) {
                return all.contains(said.diskFull);
            }
            if (const std::optional<QString> reason = refusal()) {
                return all.contains(*reason);
            }
            return toasts().contains(row.failed(t)) || toasts().contains(t.server_internal_error_exception());
        };

        if (endsDone(row)) {
            // Kept: the success, with the server's reason when it refused this device.
            ASSERT_TRUE(waitFor(saysDone)) << toasts().join('|').toStdString();
            if (const std::optional<QString> reason = refusal()) {
                EXPECT_TRUE(waitFor([&] { return toasts().contains(*reason); })) << toasts().join('|').toStdString();
            }
            EXPECT_FALSE(toasts().join(QLatin1Char('|')).contains(said.diskFull));
            EXPECT_FALSE(toasts().contains(row.failed(t))) << toasts().join('|').toStdString();
            if (condition() != Condition::diskRefusal) {
                EXPECT_EQ(synchronizationState().value(), SyncState::failure);
            }
            done.push_back(&row);
        } else {
            // Failed, and why; done again while it is offered, it fails again and makes nothing.
            for (int attempt = 1; attempt <= 2; ++attempt) {
                ASSERT_TRUE(waitFor(saysFailed)) << attempt << ": " << toasts().join('|').toStdString();
                EXPECT_FALSE(saysDone()) << toasts().join('|').toStdString();
                if (const Picture here = onDevice(); here.known) {
                    EXPECT_TRUE(row.notMade(here)) << attempt;
                }
                if (attempt == 1) {
                    root()->toasts()->clear();
                    row.run(2);
                    ASSERT_FALSE(HasFatalFailure());
                    settle();
                }
            }
            if (condition() == Condition::diskRefusal) {
                // Room again: done once.
                refused.allow();
                root()->toasts()->clear();
                row.run(3);
                ASSERT_FALSE(HasFatalFailure());
                ASSERT_TRUE(waitFor(saysDone)) << toasts().join('|').toStdString();
                settle();
                refuseDisk();
                done.push_back(&row);
            } else {
                failed.push_back(&row);
            }
        }
        // The screen is done with it: back to the vault.
        if (qobject_cast<NewContactQRScreen*>(navigator()->top())) {
            click(qobject_cast<NewContactQRScreen*>(navigator()->top())->finishButton());
        }
        if (navigator()->top() != vaultScreen) {
            showVaultScreen();
        }
        const bool madeIt = std::find(done.begin(), done.end(), &row) != done.end();
        if (const Picture here = onDevice(); here.known) {
            EXPECT_TRUE(madeIt ? row.made(here) : row.notMade(here));
        }

        // Locked and opened again, the vault shows the same. An organisation's devices are listed
        // only by its server: its vault is locked once the server is back.
        if (!organisation()) {
            lockAndUnlock();
            ASSERT_FALSE(HasFatalFailure());
            if (const Picture again = onDevice(); again.known) {
                EXPECT_TRUE(madeIt ? row.made(again) : row.notMade(again));
            }
        }
    }

    EXPECT_EQ(done.size() + failed.size(), vaultTakenAway() ? 0 : all.size()) << "every row has its outcome";

    // Once the server is back, each change said done is there exactly once; a revoked personal
    // device's changes wait on this device.
    if (!vaultTakenAway()) {
        serverBack();
        ASSERT_FALSE(HasFatalFailure());
        if (organisation()) {
            lockAndUnlock();
            ASSERT_FALSE(HasFatalFailure());
        }
        const Picture server = onServer();
        const Picture device = onDevice();
        for (const Row* row : done) {
            SCOPED_TRACE(row->what);
            EXPECT_TRUE(row->made(device));
            if (condition() == Condition::deviceRevoked) {
                EXPECT_TRUE(row->notMade(server));
            } else {
                EXPECT_TRUE(row->made(server));
            }
        }
        for (const Row* row : failed) {
            SCOPED_TRACE(row->what);
            EXPECT_TRUE(row->notMade(device));
            EXPECT_TRUE(row->notMade(server));
        }
    }
    reporter->reports.clear(); // the refusals are reported, as they should be
}

std::string nameOf(const ::testing::TestParamInfo<Param>& info)
{
    static const char* const kinds[] = {"personal", "organisation", "organisationOffline"};
    static const char* const conditions[] = {"noServer", "deviceRevoked", "deviceRefused", "serverError",
                                             "diskRefusal"};
    return std::string(std::get<0>(info.param)).substr(0, 2) + "_" + kinds[int(std::get<1>(info.param))] + "_"
        + conditions[int(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ContactsDevicesOutcomeTest,
    ::testing::Combine(::testing::Values("en_GB", "fr_FR"),
                       ::testing::Values(Kind::personal, Kind::organisation, Kind::organisationOffline),
                       ::testing::Values(Condition::noServer, Condition::deviceRevoked, Condition::deviceRefused,
                                         Condition::serverError, Condition::diskRefusal)),
    nameOf);

} // namespace contacts_devices_outcome
} // namespace vornalis::test
