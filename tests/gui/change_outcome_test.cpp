// One outcome for every change a user makes, whatever the vault and whatever the server does: each
// writing story, done through its screen, in a personal vault, an organisation vault and an
// organisation vault opened from its offline copy, while the server cannot be reached, refuses the
// change once it is written (this device revoked, the app too old or, for an organisation, the
// device deactivated by an administrator), fails, or while this device's disk refuses the write (for
// an organisation, also while its server cannot be reached: the change then lives in memory only,
// and its outcome says the disk's reason).
// A change kept on this device ends as saved (the screen done, its success said, with the refusal's
// reason when the server refused it); only a change refused by the disk keeps its form, and saving
// again makes it once when there is room. A share needs the server to make its shared vault: while
// the server is away or refuses this device it makes nothing and says so, however often it is tried,
// and the disk refusing it refuses it in an organisation vault too. Each change exists exactly once
// on this device, still after the vault is locked and opened again before the server is back, and,
// once the server is back, on the server. In English and French.
#include "form_typing.h"
#include "gui_fixture.h"
#include "org_vault_gui_support.h"
#include "payments_gui_support.h"
#include "unfold_in_list.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/perso_vault/perso_vault_state.h"
#include "business_logic/business_state/perso_vault/server_events.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"
#include "business_logic/business_state/shared_vault/shared_vault_methods.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/raw_pro_vault_content.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "business_to_ui_model/selected_credentials.h"
#include "gui/credentials/add_menu_flows.h"
#include "gui/credentials/connector_account_screens.h"
#include "gui/credentials/credential_menus.h"
#include "gui/credentials/folder_dialogs.h"
#include "gui/credentials/folder_picker.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/credentials/menu_flows.h"
#include "gui/credentials/password_history_screen.h"
#include "gui/credentials/secure_code_form.h"
#include "gui/credentials/secure_code_screens.h"
#include "gui/credentials/selection_bar.h"
#include "gui/exchange/exchange.h"
#include "gui/exchange/import_credentials_screen.h"
#include "gui/kit/tile_card.h"
#include "gui/payments/payment_forms.h"
#include "gui/payments/payment_screens.h"
#include "gui/payments/payment_tiles.h"
#include "gui/shell/dialogs.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_tab_bar.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_org_server.h"
#include "support/local_http_server.h"
#include "support/refused_writes.h"
#include "support/test_files.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <iostream>
#include <tuple>

namespace vornalis::test {
namespace {

enum class Kind { personal, organisation, organisationOffline };
// `diskRefusalWithoutServer`: an organisation's disk refusing its file of unsent changes while its
// server cannot be reached.
enum class Condition { noServer, deviceRevoked, deviceRefused, serverError, diskRefusal, diskRefusalWithoutServer };

const QString kEmail = QStringLiteral("alice@org.example");
const QString kMasterPassword = QStringLiteral("Organisation master password 1!");

// What a vault holds, on this device or on the server, by the names the stories give.
struct Picture {
    QList<InternetAccountState> accounts;
    QList<SecureCodeState> codes;
    QList<FolderState> folders;
    QList<ConnectorAccountState> connectors;
    QStringList cards; // titles
    QStringList ibans; // titles
    // The server's picture of a vault holds no shared element: those live in their shared vaults.
    bool fromServer = false;

    template <typename List, typename Name>
    static int count(const List& list, const QString& name, Name nameOf)
    {
        return int(std::count_if(list.begin(), list.end(), [&](const auto& e) { return nameOf(e) == name; }));
    }
    int accountsNamed(const QString& name) const
    {
        return count(accounts, name, [](const auto& e) { return e.name; });
    }
    int codesNamed(const QString& name) const
    {
        return count(codes, name, [](const auto& e) { return e.name; });
    }
    int foldersNamed(const QString& name) const
    {
        return count(folders, name, [](const auto& e) { return e.name; });
    }
    int connectorsNamed(const QString& name) const
    {
        return count(connectors, name, [](const auto& e) { return e.name; });
    }
    int cardsNamed(const QString& name) const { return int(cards.count(name)); }
    int ibansNamed(const QString& name) const { return int(ibans.count(name)); }
    const InternetAccountState* account(const QString& name) const
    {
        for (const InternetAccountState& account : accounts) {
            if (account.name == name) {
                return &account;
            }
        }
        return nullptr;
    }
    QString folderId(const QString& name) const
    {
        for (const FolderState& folder : folders) {
            if (folder.name == name) {
                return folder.id;
            }
        }
        return {};
    }

    template <typename State>
    static Picture of(const State& state)
    {
        Picture picture{state.internetAccounts, state.secureCodes, state.folders, state.connectorAccounts, {}, {}};
        for (const CreditCardDTO& card : state.creditCards) {
            picture.cards.append(card.cardTitle);
        }
        for (const IbanDTO& iban : state.ibans) {
            picture.ibans.append(iban.ibanTitle);
        }
        return picture;
    }
};

template <typename T>
QList<T> valuesOf(const QList<std::shared_ptr<const T>>& list)
{
    QList<T> out;
    for (const auto& element : list) {
        out.append(*element);
    }
    return out;
}

// The stories' texts in the test's language.
struct Sentences {
    QString revoked;
    QString outdated;
    QString deactivated;
    QString diskFull;
};

// One writing story as its screen offers it: `run` does it with the names of `round` and answers
// the button that does it again while the screen offers it (a form's Save, the import's button;
// none when the screen is gone); `made` tells that the change shows exactly once, `notMade` that
// nothing of it shows.
struct Story {
    const char* what;
    std::function<QPointer<QAbstractButton>(int round)> run;
    std::function<QString(const AppLocalizations&)> saved;
    std::function<bool(const Picture&, int round)> made;
    std::function<bool(const Picture&, int round)> notMade;
    // A story whose screen tells nothing when all went well (the multiple selection's deletion).
    bool silentWhenSynchronised = false;
    // A story that asks a last question once done (the import, about its file).
    bool endsWithQuestion = false;
    // A story that needs the server to make the change (a shared vault is made there first): while
    // the server cannot be reached or refuses this device nothing is made, and the screen says this
    // failure; the change is then refused like any the disk refuses.
    std::function<QString(const AppLocalizations&)> failedWithoutServer;
    // What stays as it was on the server until the change reaches it (the recipients of an un-share
    // keep their access), said beside the success while it has not.
    std::function<QString(const AppLocalizations&)> untilSynchronised;
};

QString nth(const char* text, int round)
{
    return QString::fromLatin1(text) + QLatin1Char(' ') + QString::number(round);
}

using Param = std::tuple<const char*, Kind, Condition>;

class ChangeOutcomeTest : public GuiTest, public ::testing::WithParamInterface<Param> {
protected:
    void TearDown() override
    {
        for (int settled = 0; settled < 3; ++settled) {
            waitFor([] { return synchronizationState().value() != SyncState::syncing; }, 10000);
            QTest::qWait(50);
        }
        FileDialogs::install(nullptr);
        GuiTest::TearDown();
    }

    Kind kind() const { return std::get<1>(GetParam()); }
    Condition condition() const { return std::get<2>(GetParam()); }
    bool organisation() const { return kind() != Kind::personal; }
    std::int64_t vaultIndex() const { return currentVault().value()->index; }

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
    // The reason a kept change gives for not being synchronised; none when the indicator says it.
    std::optional<QString> keptReason() const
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
    // Only a personal vault writes a change to the disk before it is sent; an organisation's disk
    // holds only what its server accepted, unless the server first made a shared vault for it.
    bool refusedByDisk(const Story& story) const
    {
        return condition() == Condition::diskRefusal && (!organisation() || story.failedWithoutServer);
    }
    // A change that needs the server while it is away or refuses this device.
    bool refusedWithoutServer(const Story& story) const
    {
        return story.failedWithoutServer && condition() != Condition::serverError
            && condition() != Condition::diskRefusal;
    }
    // An organisation that revokes this device takes the vault off it.
    bool vaultTakenAway() const { return condition() == Condition::deviceRevoked && organisation(); }
    // A device its administrator deactivated may keep nothing of the vault, and a disk that refuses
    // the file of unsent changes keeps nothing of them: the changes live only in memory until the
    // server takes them.
    bool lostAtLock() const
    {
        return organisation()
            && (condition() == Condition::deviceRefused || condition() == Condition::diskRefusalWithoutServer);
    }
    // What the outcome says of a change only memory keeps: the disk's reason, when it refused it.
    QString savedInMemory(const AppLocalizations& t) const
    {
        return condition() == Condition::diskRefusalWithoutServer
            ? t.kept_in_memory_disk_refused(t.system_reason_no_space())
            : t.saved_until_server_reached();
    }
    // Opening an organisation vault needs its server to let this device in, and writes the vault's
    // offline copy (which the disk refuses).
    bool unlockRefusedUntilServerBack() const
    {
        return organisation() && (condition() == Condition::deviceRefused || condition() == Condition::diskRefusal);
    }

    // --- The vault and its first content --------------------------------------------------------

    void openVault()
    {
        startApp(QLocale(QString::fromLatin1(std::get<0>(GetParam()))));
        ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
        dialogs = std::make_shared<ScriptedFileDialogs>();
        FileDialogs::install(dialogs);
        if (organisation()) {
            openOrganisationVault();
        } else {
            perso = createPersonalVault(QStringLiteral("Test"));
        }
        ASSERT_FALSE(HasFatalFailure());
        seed();
        if (kind() == Kind::organisationOffline) {
            reopenFromOfflineCopy();
        }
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
        ASSERT_TRUE(unlockOrganisation(kMasterPassword));
        // Locked and opened again: the offline copy is written from the server's data.
        await(proVault(index)->lock());
        ASSERT_TRUE(unlockOrganisation(std::nullopt));
    }

    bool unlockOrganisation(std::optional<QString> newPassword)
    {
        return unlockOrganisationVault(index, kMasterPassword, std::move(newPassword));
    }

    // The seeds, written while the server takes them, then the vault locked and opened from its
    // offline copy while the server cannot be reached.
    void reopenFromOfflineCopy()
    {
        settle();
        await(proVault(index)->lock());
        org.setUnreachable(true);
        ASSERT_TRUE(unlockOrganisation(std::nullopt));
        ASSERT_TRUE(proCacheMode().value()) << "opened from the offline copy";
        if (condition() != Condition::noServer) {
            org.setUnreachable(false);
        }
    }

    // What the stories edit, move, delete and restore, made while the server takes everything.
    void seed()
    {
        const auto failed = [] { ADD_FAILURE() << "a seed was refused"; };
        for (const char* name : {"Edit me", "Move me", "Delete me", "Select me"}) {
            await(storyAddInternetAccount(
                {.name = QString::fromLatin1(name), .password = QStringLiteral("pw-1"), .parentID = kRootFolderId},
                failed, [] {}));
        }
        await(storyAddInternetAccount(
            {.name = QStringLiteral("History"), .password = QStringLiteral("Old-Secret-1"), .parentID = kRootFolderId},
            failed, [] {}));
        const QString history = current().account(QStringLiteral("History"))->id;
        await(storyEditInternetAccount(
            history,
            {.name = QStringLiteral("History"), .password = QStringLiteral("New-Secret-2"), .parentID = kRootFolderId},
            failed, [] {}, [] {}));
        for (const char* name : {"Target", "Rename me"}) {
            await(storyCreateFolder(QString::fromLatin1(name), kRootFolderId, failed, [] {}));
        }
        await(storyAddIban(
            {.ibanTitle = QStringLiteral("Edit IBAN"), .ibanNumber = QStringLiteral("FR7630006000011234567890189")},
            failed, [] {}));
        await(storyAddIban(
            {.ibanTitle = QStringLiteral("Delete IBAN"), .ibanNumber = QStringLiteral("DE89370400440532013000")},
            failed, [] {}));
        await(storyAddInternetAccount(
            {.name = QStringLiteral("Share me"), .password = QStringLiteral("pw-1"), .parentID = kRootFolderId}, failed,
            [] {}));
        // A credential shared on its own, for the un-share.
        await(storyAddInternetAccount(
            {.name = QStringLiteral("Unshare me"), .password = QStringLiteral("pw-1"), .parentID = kRootFolderId},
            failed, [] {}));
        const QString unshared = current().account(QStringLiteral("Unshare me"))->id;
        if (organisation()) {
            EXPECT_TRUE(await(ProSharedVaultMethods::setupSharedVaultWithUniqueElement(
                                  proVault(index), ProSharedVaultMethods::SharedCredentialKind::internetAccount,
                                  unshared, kRootFolderId))
                            .isSent());
        } else {
            EXPECT_TRUE(await(SharedVaultMethods::setupSharedVaultWithUniqueElement(
                                  perso, PersoSharedCredentialKind::internetAccount, unshared, kRootFolderId,
                                  QStringLiteral("Test")))
                            .isSent());
        }
        settle();
        EXPECT_EQ(sharedAccountsNamed(current(), QStringLiteral("Unshare me")), 1);
    }

    // The accounts of that name inside a shared vault (the server's picture of a vault holds none).
    static int sharedAccountsNamed(const Picture& picture, const QString& name)
    {
        return int(std::count_if(picture.accounts.begin(), picture.accounts.end(), [&](const auto& account) {
            return account.name == name && ElementIDX::isShared(account.id);
        }));
    }

    // --- The conditions ---------------------------------------------------------------------------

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
                org.setDeviceStatus(kEmail, organisationDeviceId(), FakeOrgServer::DeviceStatus::revoked);
            } else {
                server.revokeDeviceOnServer(*perso->content()->metadata.syncID,
                                            int(perso->content()->metadata.currentDeviceIndex));
            }
            break;
        case Condition::deviceRefused:
            if (organisation()) {
                org.setDeviceStatus(kEmail, organisationDeviceId(), FakeOrgServer::DeviceStatus::revokedByAdmin);
            } else {
                server.setMinimumAppVersion(QStringLiteral("99.0.0"));
            }
            break;
        case Condition::serverError:
            for (int i = 0; i < 200; ++i) {
                if (organisation()) {
                    org.injectOnce(QStringLiteral("update-vault-data"), 500, "{}");
                } else {
                    server.injectOnce(QStringLiteral("get-perso-vault-events"), 500, "{}");
                }
            }
            break;
        case Condition::diskRefusal:
            refuseDisk();
            break;
        case Condition::diskRefusalWithoutServer:
            org.setUnreachable(true);
            refused.refuse(ProVaultUnsentChangesPersistor::fileName(index), ENOSPC);
            break;
        }
    }
    void refuseDisk()
    {
        refused.refuse(organisation() ? ProVaultOfflineCachePersistor::fileName(index)
                                      : PersoVaultPersistor::fileName(perso->vaultIndex()),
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
                org.setDeviceStatus(kEmail, organisationDeviceId(), FakeOrgServer::DeviceStatus::authorized);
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
        case Condition::diskRefusalWithoutServer:
            org.setUnreachable(false);
            refused.allow();
            break;
        }
        // A revoked personal device stays refused: its changes wait on this device.
        try {
            if (organisation()) {
                await(proVault(index)->synchroniseChanges(true));
            } else {
                await(perso->synchroniseChanges(true));
            }
        } catch (const VornalisException& refusal) {
            EXPECT_EQ(condition(), Condition::deviceRevoked) << refusal.className().toStdString();
        }
        settle();
    }

    // The vault locked with the window's button and opened again while the server is still as the
    // condition left it: what was said saved lives on this device, not in memory. An organisation
    // that keeps its data on its devices opens from its offline copy when its server cannot be
    // reached.
    void lockAndUnlock()
    {
        click(button(vaultScreen, texts().lock_vault()));
        ASSERT_TRUE(waitFor([&] { return qobject_cast<VaultListScreen*>(navigator()->top()) != nullptr; }))
            << (navigator()->top() ? navigator()->top()->screenName().toStdString() : "");
        if (organisation()) {
            ASSERT_FALSE(proVault(index)->isUnlocked());
            ASSERT_TRUE(unlockOrganisation(std::nullopt));
        } else {
            ASSERT_FALSE(perso->isUnlocked());
            click(button(navigator()->top(), QStringLiteral("Test")));
            ASSERT_TRUE(waitFor([&] { return perso->isUnlocked(); }));
        }
        navigator()->popToRoot();
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        vaultScreen = waitForScreen<VaultScreen>();
        ASSERT_NE(vaultScreen, nullptr);
        settle();
    }

    // --- The two pictures -------------------------------------------------------------------------

    static Picture current()
    {
        return {valuesOf(internetAccountListState().value()),
                valuesOf(secureCodeListState().value()),
                valuesOf(folderListState().value()),
                valuesOf(connectorAccountListState().value()),
                {},
                {}};
    }
    static Picture currentWithPayments()
    {
        Picture picture = current();
        for (const auto& card : creditCardListState().value()) {
            picture.cards.append(card->cardTitle);
        }
        for (const auto& iban : ibanListState().value()) {
            picture.ibans.append(iban->ibanTitle);
        }
        return picture;
    }

    // What the server holds, read as another device would read it.
    Picture onServer()
    {
        if (organisation()) {
            const DecryptionResult clear =
                await(VornalisCryptographyV2::decryptWithPassword(org.vaultData(kEmail), kMasterPassword));
            EXPECT_TRUE(clear.authenticationSuccess);
            const RawProVaultContent content =
                RawProVaultContent::fromJson(json::parse(clear.value.value_or(QString())));
            Picture picture = Picture::of(*ProVaultStateUnlocked::rebuild(content, {}));
            picture.fromServer = true;
            return picture;
        }
        QList<ServerEventResponse> events;
        const QMap<int, QString> stored = server.vaultEvents(*perso->content()->metadata.syncID);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            events.append(ServerEventResponse{it.key(), it.value()});
        }
        const QByteArray key = QByteArray::fromBase64(perso->content()->metadata.syncKey.toLatin1());
        std::vector<VornalisEvent> log;
        for (const PulledEvent& pulled : await(decryptServerEvents(events, key))) {
            EXPECT_TRUE(pulled.object.has_value());
            if (pulled.object) {
                log.push_back(VornalisEvent::fromJson(*pulled.object));
            }
        }
        PersoVaultFolder folder;
        Picture picture = Picture::of(*folder.fold(log, {}));
        picture.fromServer = true;
        return picture;
    }

    // --- Driving the screens ------------------------------------------------------------------------

    // Whatever a story started is over: its overlay gone and its synchronisation ended.
    void settle()
    {
        QTest::qWait(20);
        waitFor([&] { return !root()->isLoaderShown() && synchronizationState().value() != SyncState::syncing; },
                10000);
        QTest::qWait(20);
    }
    bool backOnVaultScreen()
    {
        return waitFor([&] { return navigator()->top() == vaultScreen; }, 5000);
    }
    void answerDialog(const QString& label)
    {
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
        click(button(root()->topDialog(), label));
    }
    // The confirmation's accepting button, whether it warns of outdated devices or not.
    void acceptDialog()
    {
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
        QWidget* dialog = root()->topDialog();
        for (const QString& label : {texts().ok(), appLocale().toUpper(texts().continue_anyway())}) {
            for (auto* candidate : dialog->findChildren<QAbstractButton*>()) {
                if (candidate->isVisibleTo(dialog)
                    && (candidate->text() == label || candidate->accessibleName() == label)) {
                    click(candidate);
                    return;
                }
            }
        }
        ADD_FAILURE() << "no accepting button";
    }
    void renameInDialog(const QString& name)
    {
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
        auto* field = root()->topDialog()->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        retype(field, name);
        key(Qt::Key_Return);
    }
    // The list's element of that name: a credential, or a folder as the folder rows show it.
    CredentialPtr row(const QString& name) const
    {
        for (const auto& folder : flatFolderListState().value()) {
            if (folder.element->name == name) {
                return folder.element;
            }
        }
        const FolderTreePtr tree = rootFolderTreeState().value();
        const CredentialList found =
            tree->allElementsWhere([&](const CredentialElementState& e) { return e.name == name; });
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        return found.isEmpty() ? nullptr : found.first();
    }
    void pickFolder(const QString& name)
    {
        auto* picker = waitForDialog<FolderPickerDialog>();
        ASSERT_NE(picker, nullptr);
        for (int r = 0; picker->folderAt(r); ++r) {
            if (picker->folderAt(r)->name == name) {
                picker->list()->setCurrentIndex(picker->list()->model()->index(r, 0));
            }
        }
        picker->list()->setFocus();
        key(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() && root()->topDialog() != picker; }));
        key(Qt::Key_Return); // confirms the folder
    }

    std::vector<Story> stories();

    std::shared_ptr<PersoVaultOrchestrator> perso;
    std::int64_t index = 0;
    VaultScreen* vaultScreen = nullptr;
    FakeOrgServer org;
    RefusedWrites refused;
    std::shared_ptr<ScriptedFileDialogs> dialogs;
    QTemporaryDir files;
    QString serverUrl;
    LocalHttpServer partner{[](const HttpRequest& request) {
        if (request.path.endsWith("/create-account")) {
            return HttpResponse::json(200, R"({"userId":"user-7"})");
        }
        return HttpResponse::json(401, R"({"message":"unknown user"})");
    }};
};

std::vector<Story> ChangeOutcomeTest::stories()
{
    const auto form = [this](auto* screen, auto fill) -> QPointer<QAbstractButton> {
        if (!screen) {
            return nullptr;
        }
        fill(screen);
        QPointer<QAbstractButton> save(screen->form()->saveButton());
        click(save);
        return save;
    };
    return {
        {"an account made with its form",
         [=, this](int round) {
             openInternetAccountCreation();
             return form(waitForScreen<InternetAccountCreationScreen>(), [&](auto* s) {
                 retype(s->form()->nameField(), nth("Mail", round));
                 retype(s->form()->passwordField(), QStringLiteral("Kept-Secret-1"));
             });
         },
         [](const AppLocalizations& t) { return t.account_created(); },
         [](const Picture& p, int round) { return p.accountsNamed(nth("Mail", round)) == 1; },
         [](const Picture& p, int round) { return p.accountsNamed(nth("Mail", round)) == 0; }},
        {"an account edited with its form",
         [=, this](int round) {
             const Picture shown = current();
             const InternetAccountState* account = shown.account(QStringLiteral("Edit me"));
             if (!account) {
                 ADD_FAILURE() << "no account to edit";
                 return QPointer<QAbstractButton>();
             }
             openInternetAccountEdition(account->id);
             return form(waitForScreen<InternetAccountEditionScreen>(),
                         [&](auto* s) { retype(s->form()->nameField(), nth("Edited", round)); });
         },
         [](const AppLocalizations& t) { return t.account_edited(); },
         [](const Picture& p, int round) {
             return p.accountsNamed(nth("Edited", round)) == 1 && p.accountsNamed(QStringLiteral("Edit me")) == 0;
         },
         [](const Picture& p, int round) {
             return p.accountsNamed(nth("Edited", round)) == 0 && p.accountsNamed(QStringLiteral("Edit me")) == 1;
         }},
        {"a secure code made with its form",
         [=, this](int round) {
             openSecureCodeCreation();
             return form(waitForScreen<SecureCodeCreationScreen>(), [&](auto* s) {
                 retype(s->form()->nameField(), nth("Door", round));
                 retype(s->form()->codeField(), QStringLiteral("9876"));
             });
         },
         [](const AppLocalizations& t) { return t.code_created(); },
         [](const Picture& p, int round) { return p.codesNamed(nth("Door", round)) == 1; },
         [](const Picture& p, int round) { return p.codesNamed(nth("Door", round)) == 0; }},
        {"a payment card made with its form",
         [=, this](int round) {
             openCreditCardCreation();
             return form(waitForScreen<CreditCardCreationScreen>(), [&](auto* s) {
                 retype(s->form()->titleField(), nth("Card", round));
                 retype(s->form()->numberField(), QStringLiteral("371449635398431"));
                 retype(s->form()->nameField(), QStringLiteral("BOB RAY"));
                 retype(s->form()->expiryField(), QStringLiteral("1132"));
             });
         },
         [](const AppLocalizations& t) { return t.credit_card_saved(); },
         [](const Picture& p, int round) { return p.cardsNamed(nth("Card", round)) == 1; },
         [](const Picture& p, int round) { return p.cardsNamed(nth("Card", round)) == 0; }},
        {"an IBAN edited with its form",
         [=, this](int round) {
             const auto ibans = ibanListState().value();
             const auto found = std::find_if(ibans.begin(), ibans.end(),
                                             [](const auto& i) { return i->ibanTitle == QStringLiteral("Edit IBAN"); });
             if (found == ibans.end()) {
                 ADD_FAILURE() << "no IBAN to edit";
                 return QPointer<QAbstractButton>();
             }
             openIbanEdition((*found)->id);
             return form(waitForScreen<IbanEditionScreen>(),
                         [&](auto* s) { retype(s->form()->titleField(), nth("Payroll", round)); });
         },
         [](const AppLocalizations& t) { return t.iban_saved(); },
         [](const Picture& p, int round) {
             return p.ibansNamed(nth("Payroll", round)) == 1 && p.ibansNamed(QStringLiteral("Edit IBAN")) == 0;
         },
         [](const Picture& p, int round) {
             return p.ibansNamed(nth("Payroll", round)) == 0 && p.ibansNamed(QStringLiteral("Edit IBAN")) == 1;
         }},
        {"an IBAN deleted from its tile",
         [this](int) {
             PaymentsView* payments = showPaymentsTab(navigator());
             const auto ibans = ibanListState().value();
             const auto found = std::find_if(ibans.begin(), ibans.end(), [](const auto& i) {
                 return i->ibanTitle == QStringLiteral("Delete IBAN");
             });
             if (!payments || found == ibans.end()) {
                 ADD_FAILURE() << "no IBAN to delete";
                 return QPointer<QAbstractButton>();
             }
             choose(payments->list()->tile((*found)->id)->header()->menuButton()->openMenu(), 1, window.get());
             answerDialog(texts().dialog_delete());
             return QPointer<QAbstractButton>();
         },
         [](const AppLocalizations& t) { return t.iban_deleted(); },
         [](const Picture& p, int) { return p.ibansNamed(QStringLiteral("Delete IBAN")) == 0; },
         [](const Picture& p, int) { return p.ibansNamed(QStringLiteral("Delete IBAN")) == 1; }},
        {"a folder made with its dialog",
         [this](int round) {
             auto adding = addFolderFlow(vaultScreen);
             auto* dialog = waitForDialog<FolderCreationDialog>();
             if (dialog) {
                 retype(dialog->nameField(), nth("Home", round));
                 key(Qt::Key_Return);
             }
             await(std::move(adding));
             return QPointer<QAbstractButton>();
         },
         [](const AppLocalizations& t) { return t.folder_created(); },
         [](const Picture& p, int round) { return p.foldersNamed(nth("Home", round)) == 1; },
         [](const Picture& p, int round) { return p.foldersNamed(nth("Home", round)) == 0; }},
        {"a folder renamed from its menu",
         [this](int round) {
             startMenuFlow(RowMenuKind::folder, MenuEntry::rename, row(QStringLiteral("Rename me")));
             renameInDialog(nth("Office", round));
             return QPointer<QAbstractButton>();
         },
         [](const AppLocalizations& t) { return t.folder_edited(); },
         [](const Picture& p, int round) {
             return p.foldersNamed(nth("Office", round)) == 1 && p.foldersNamed(QStringLiteral("Rename me")) == 0;
         },
         [](const Picture& p, int round) {
             return p.foldersNamed(nth("Office", round)) == 0 && p.foldersNamed(QStringLiteral("Rename me")) == 1;
         }},
        {"an account moved from its menu",
         [this](int) {
             startMenuFlow(RowMenuKind::credential, MenuEntry::move, row(QStringLiteral("Move me")));
             pickFolder(QStringLiteral("Target"));
             return QPointer<QAbstractButton>();
         },
         [](const AppLocalizations& t) { return t.account_moved(); },
         [](const Picture& p, int) {
             const InternetAccountState* moved = p.account(QStringLiteral("Move me"));
             return p.accountsNamed(QStringLiteral("Move me")) == 1
                 && moved->parentID == p.folderId(QStringLiteral("Target"));
         },
         [](const Picture& p, int) {
             const InternetAccountState* moved = p.account(QStringLiteral("Move me"));
             return p.accountsNamed(QStringLiteral("Move me")) == 1 && moved->parentID == kRootFolderId;
         }},
        {"an account un-shared from its menu",
         [this](int) {
             startMenuFlow(RowMenuKind::sharedCredential, MenuEntry::unshare, row(QStringLiteral("Unshare me")));
             answerDialog(texts().ok());
             return QPointer<QAbstractButton>();
         },
         [](const AppLocalizations& t) { return t.credential_unshared(); },
         [](const Picture& p, int) {
             return p.accountsNamed(QStringLiteral("Unshare me")) == 1
                 && sharedAccountsNamed(p, QStringLiteral("Unshare me")) == 0;
         },
         [](const Picture& p, int) {
             return p.accountsNamed(QStringLiteral("Unshare me"))
                 == sharedAccountsNamed(p, QStringLiteral("Unshare me"));
         },
         false,
         false,
         {},
         [](const AppLocalizations& t) { return t.unshare_access_until_synchronised(); }},
        {"an account shared from its menu",
         [this](int) {
             startMenuFlow(RowMenuKind::credential, MenuEntry::share, row(QStringLiteral("Share me")));
             acceptDialog();
             if (!organisation()) {
                 // The name its recipients see of the user, as proposed.
                 EXPECT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
                 key(Qt::Key_Return);
             }
             return QPointer<QAbstractButton>();
         },
         [](const AppLocalizations& t) { return t.credential_shared(); },
         [](const Picture& p, int) {
             // On the server the account has left the vault for its own shared vault.
             return p.accountsNamed(QStringLiteral("Share me")) == (p.fromServer ? 0 : 1)
                 && sharedAccountsNamed(p, QStringLiteral("Share me")) == (p.fromServer ? 0 : 1);
         },
         [](const Picture& p, int) {
             return p.accountsNamed(QStringLiteral("Share me")) == 1
                 && sharedAccountsNamed(p, QStringLiteral("Share me")) == 0;
         },
         false, false, [](const AppLocalizations& t) { return t.cannot_share_credential(); }},
        {"an account deleted from its menu",
         [this](int) {
             startMenuFlow(RowMenuKind::credential, MenuEntry::deleteItem, row(QStringLiteral("Delete me")));
             answerDialog(texts().dialog_delete());
             return QPointer<QAbstractButton>();
         },
         [](const AppLocalizations& t) { return t.credential_deleted(); },
         [](const Picture& p, int) { return p.accountsNamed(QStringLiteral("Delete me")) == 0; },
         [](const Picture& p, int) { return p.accountsNamed(QStringLiteral("Delete me")) == 1; }},
        {"a selection deleted from the selection bar",
         [this](int) {
             SelectedCredentials::select(row(QStringLiteral("Select me")));
             CredentialSelectionAppBar* bar = selectionBarOf(vaultScreen);
             if (!waitFor([&] { return bar->isVisible(); })) {
                 ADD_FAILURE() << "no selection bar";
                 return QPointer<QAbstractButton>();
             }
             click(bar->deleteButton());
             answerDialog(texts().dialog_delete());
             return QPointer<QAbstractButton>();
         },
         [](const AppLocalizations& t) { return t.items_deleted(); },
         [](const Picture& p, int) { return p.accountsNamed(QStringLiteral("Select me")) == 0; },
         [](const Picture& p, int) { return p.accountsNamed(QStringLiteral("Select me")) == 1; }, true},
        {"a password restored from the history",
         [this](int) {
             const Picture shown = current();
             const InternetAccountState* account = shown.account(QStringLiteral("History"));
             auto* cards = account ? unfoldInList<InternetAccountTileContent>(vaultScreen, account->id) : nullptr;
             if (!cards) {
                 ADD_FAILURE() << "no history to restore from";
                 return QPointer<QAbstractButton>();
             }
             click(cards->passwordCard()->historyButton());
             auto* history = waitForScreen<PasswordHistoryScreen>();
             QPointer<QAbstractButton> restore;
             for (auto* candidate : history->findChildren<QToolButton*>()) {
                 if (candidate->accessibleName() == texts().restore_password() && candidate->isEnabled()) {
                     restore = candidate;
                     break;
                 }
             }
             click(restore);
             return restore;
         },
         [](const AppLocalizations& t) { return t.account_edited(); },
         [](const Picture& p, int) {
             return p.accountsNamed(QStringLiteral("History")) == 1
                 && p.account(QStringLiteral("History"))->password == QStringLiteral("Old-Secret-1");
         },
         [](const Picture& p, int) {
             return p.account(QStringLiteral("History"))->password == QStringLiteral("New-Secret-2");
         }},
        {"a connector account made with its form",
         [this](int round) -> QPointer<QAbstractButton> {
             navigator()->navigateTo(std::make_unique<CreateConnectorAccountScreen>(
                 partner.url(QStringLiteral("/partner")), QStringLiteral("b1"), QList<ButtonFieldDeclaration>{}));
             auto* screen = waitForScreen<CreateConnectorAccountScreen>();
             if (!screen) {
                 return nullptr;
             }
             retype(screen->titleField(), nth("Shop", round));
             QPointer<QAbstractButton> create(screen->createButton());
             click(create);
             return create;
         },
         [](const AppLocalizations& t) { return t.account_created(); },
         [](const Picture& p, int round) { return p.connectorsNamed(nth("Shop", round)) == 1; },
         [](const Picture& p, int round) { return p.connectorsNamed(nth("Shop", round)) == 0; }},
        {"a file imported from the import screen",
         [this](int round) -> QPointer<QAbstractButton> {
             dialogs->answer = writeTestFile(QDir(files.path()), QStringLiteral("import.csv"),
                                             "name,url,username,password\n" + nth("Imported", round).toUtf8()
                                                 + ",https://imported.example,me,pw\n");
             openImportCredentials();
             auto* screen = waitForScreen<ImportCredentialsScreen>();
             if (!screen) {
                 return nullptr;
             }
             QPointer<QAbstractButton> choose(screen->chooseFileButton());
             click(choose);
             return choose;
         },
         [](const AppLocalizations& t) { return t.import_done(); },
         [](const Picture& p, int round) { return p.accountsNamed(nth("Imported", round)) == 1; },
         [](const Picture& p, int round) { return p.accountsNamed(nth("Imported", round)) == 0; }, false, true},
    };
}

TEST_P(ChangeOutcomeTest, EveryChangeIsSavedOnceOrRefusedAndSaysWhichAndWhy)
{
    openVault();
    ASSERT_FALSE(HasFatalFailure());
    const AppLocalizations& t = texts();
    const Sentences said = sentences();
    std::vector<Story> all = stories();
    if (vaultTakenAway()) {
        all.resize(1); // the first refusal takes the vault off this device
    }
    applyCondition();

    int round = 0;
    std::vector<std::pair<const Story*, int>> done;
    std::vector<std::pair<const Story*, int>> refusedRows;
    for (const Story& story : all) {
        ++round;
        SCOPED_TRACE(story.what);
        const QString saved = story.saved(t);
        root()->toasts()->clear();
        vaultScreen->selectTab(VaultTab::credentials);
        QPointer<QAbstractButton> again = story.run(round);
        ASSERT_FALSE(HasFatalFailure());

        if (vaultTakenAway()) {
            // Nothing is kept: the refusal is said, the vault has gone from this device.
            ASSERT_TRUE(waitFor([&] { return toasts().contains(said.revoked); })) << toasts().join('|').toStdString();
            EXPECT_FALSE(toasts().contains(saved));
            EXPECT_TRUE(waitFor([&] { return qobject_cast<VaultListScreen*>(navigator()->top()) != nullptr; }));
            EXPECT_TRUE(vaultListOrchestrator().rawVaultList().proVaultList.isEmpty());
            continue;
        }
        if (refusedWithoutServer(story)) {
            // Nothing is made: the screen says so, and doing it again while the server is away
            // makes nothing either.
            const QString failed = story.failedWithoutServer(t);
            for (int attempt = 0; attempt < 2; ++attempt) {
                ASSERT_TRUE(waitFor([&] { return toasts().contains(failed); })) << toasts().join('|').toStdString();
                EXPECT_FALSE(toasts().contains(saved));
                settle();
                EXPECT_TRUE(story.notMade(currentWithPayments(), round));
                if (attempt == 0) {
                    root()->toasts()->clear();
                    story.run(round);
                    ASSERT_FALSE(HasFatalFailure());
                }
            }
            refusedRows.emplace_back(&story, round);
            continue;
        }
        if (refusedByDisk(story)) {
            // Nothing is kept: the disk's refusal is said (alone, or after the screen's own words),
            // and the screen offers the change again.
            const auto saysDiskFull = [&] { return toasts().join(QLatin1Char('|')).contains(said.diskFull); };
            ASSERT_TRUE(waitFor(saysDiskFull)) << toasts().join('|').toStdString();
            EXPECT_FALSE(toasts().contains(saved));
            settle();
            EXPECT_TRUE(story.notMade(currentWithPayments(), round));
            if (again) {
                EXPECT_TRUE(waitFor([&] { return again && again->isEnabled(); })) << "the screen offers it again";
                root()->toasts()->clear();
                click(again);
                ASSERT_TRUE(waitFor(saysDiskFull));
                settle();
                EXPECT_TRUE(story.notMade(currentWithPayments(), round));
            }
            // Room again: the change is made once.
            refused.allow();
            root()->toasts()->clear();
            if (again) {
                click(again);
            } else {
                story.run(round);
            }
            if (!story.silentWhenSynchronised) {
                ASSERT_TRUE(waitFor([&] { return toasts().contains(saved); })) << toasts().join('|').toStdString();
            }
            settle();
            if (story.untilSynchronised) {
                EXPECT_FALSE(toasts().contains(story.untilSynchronised(t))) << "the server took it";
            }
            refuseDisk();
        } else if (story.silentWhenSynchronised && !keptReason()) {
            settle();
        } else {
            // Kept: the success, with the server's reason when it refused the change.
            ASSERT_TRUE(waitFor([&] { return toasts().contains(saved); })) << toasts().join('|').toStdString();
            if (const std::optional<QString> reason = keptReason()) {
                EXPECT_TRUE(waitFor([&] { return toasts().contains(*reason); })) << toasts().join('|').toStdString();
            }
            // An import whose elements the server does not hold yet says why its file is not offered
            // for deletion.
            if (story.endsWithQuestion && condition() != Condition::diskRefusal) {
                EXPECT_TRUE(toasts().contains(t.import_file_kept_until_synchronised()))
                    << toasts().join('|').toStdString();
            }
            // Said to be lost at a lock only where only memory keeps it, with the disk's reason
            // when the disk refused it.
            EXPECT_EQ(toasts().contains(savedInMemory(t)), lostAtLock()) << toasts().join('|').toStdString();
            // Only the disk refused something here: the server took the change.
            if (story.untilSynchronised) {
                EXPECT_EQ(toasts().contains(story.untilSynchronised(t)), condition() != Condition::diskRefusal)
                    << toasts().join('|').toStdString();
            }
            for (const QString& refusal : {said.revoked, said.outdated, said.deactivated, said.diskFull}) {
                if (refusal != keptReason()) {
                    EXPECT_FALSE(toasts().contains(refusal)) << toasts().join('|').toStdString();
                }
            }
        }
        // The screen is done: no form is left to make the change a second time. The imported file
        // is offered for deletion only once its elements are on the server.
        if (story.endsWithQuestion && condition() == Condition::diskRefusal) {
            answerDialog(t.import_keep_file());
        }
        EXPECT_TRUE(backOnVaultScreen()) << (navigator()->top() ? navigator()->top()->screenName().toStdString() : "");
        settle();
        EXPECT_TRUE(story.made(currentWithPayments(), round)) << toasts().join('|').toStdString();
        if (condition() == Condition::noServer || condition() == Condition::serverError
            || condition() == Condition::diskRefusalWithoutServer || keptReason()) {
            EXPECT_EQ(synchronizationState().value(), SyncState::failure);
        }
        done.emplace_back(&story, round);
        if (navigator()->top() != vaultScreen) {
            navigator()->popToRoot();
            navigator()->navigateTo(std::make_unique<VaultScreen>());
            vaultScreen = waitForScreen<VaultScreen>();
        }
    }

    // A lock and an unlock before the server is back lose nothing that was said saved, and make
    // nothing that was refused. A lock that would lose the changes asks first, and keeping the
    // vault open keeps them.
    const auto lockUnlockAndCount = [&] {
        SCOPED_TRACE("after a lock and an unlock");
        lockAndUnlock();
        ASSERT_FALSE(HasFatalFailure());
        const Picture device = currentWithPayments();
        for (const auto& [story, made] : done) {
            SCOPED_TRACE(story->what);
            EXPECT_TRUE(story->made(device, made));
        }
        for (const auto& [story, refusedAt] : refusedRows) {
            SCOPED_TRACE(story->what);
            EXPECT_TRUE(story->notMade(device, refusedAt));
        }
    };
    if (lostAtLock()) {
        click(button(vaultScreen, t.lock_vault()));
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
        EXPECT_EQ(focused(), button(root()->topDialog(), appLocale().toUpper(t.unsent_changes_keep_vault_open())));
        key(Qt::Key_Return);
        settle();
        EXPECT_EQ(navigator()->top(), vaultScreen);
        EXPECT_TRUE(proVault(index)->isUnlocked());
    } else if (!vaultTakenAway() && !unlockRefusedUntilServerBack()) {
        lockUnlockAndCount();
    }

    // Once the server is back, each change is there exactly once; a revoked personal device's
    // changes are refused for good, and wait on this device.
    if (vaultTakenAway()) {
        EXPECT_TRUE(all.front().notMade(onServer(), 1));
    } else {
        serverBack();
        ASSERT_FALSE(HasFatalFailure());
        if (unlockRefusedUntilServerBack()) {
            lockUnlockAndCount();
        }
        const Picture server = onServer();
        const Picture device = currentWithPayments();
        for (const auto& [story, made] : done) {
            SCOPED_TRACE(story->what);
            EXPECT_TRUE(story->made(device, made));
            if (condition() == Condition::deviceRevoked) {
                EXPECT_TRUE(story->notMade(server, made));
            } else {
                EXPECT_TRUE(story->made(server, made));
            }
        }
        for (const auto& [story, refusedAt] : refusedRows) {
            SCOPED_TRACE(story->what);
            EXPECT_TRUE(story->notMade(device, refusedAt));
            EXPECT_TRUE(story->notMade(server, refusedAt));
        }
    }
    reporter->reports.clear(); // the refusals are reported, as they should be
}

std::string nameOf(const ::testing::TestParamInfo<Param>& info)
{
    static const char* const kinds[] = {"personal", "organisation", "organisationOffline"};
    static const char* const conditions[] = {"noServer",    "deviceRevoked", "deviceRefused",
                                             "serverError", "diskRefusal",   "diskRefusalWithoutServer"};
    return std::string(std::get<0>(info.param)).substr(0, 2) + "_" + kinds[int(std::get<1>(info.param))] + "_"
        + conditions[int(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ChangeOutcomeTest,
    ::testing::Combine(::testing::Values("en_GB", "fr_FR"),
                       ::testing::Values(Kind::personal, Kind::organisation, Kind::organisationOffline),
                       ::testing::Values(Condition::noServer, Condition::deviceRevoked, Condition::deviceRefused,
                                         Condition::serverError, Condition::diskRefusal)),
    nameOf);

// Only an organisation keeps a file of unsent changes apart from its vault.
INSTANTIATE_TEST_SUITE_P(OrganisationOutcomes, ChangeOutcomeTest,
                         ::testing::Combine(::testing::Values("en_GB", "fr_FR"),
                                            ::testing::Values(Kind::organisation, Kind::organisationOffline),
                                            ::testing::Values(Condition::diskRefusalWithoutServer)),
                         nameOf);

} // namespace
} // namespace vornalis::test
