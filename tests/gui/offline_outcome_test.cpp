// A change saved on this device while the personal server cannot be reached is a success: the form
// closes with its success toast, the element exists once, its event waits in the vault file, and
// the synchronisation indicator says "failure". When the server is back, one synchronisation sends
// the queue once. A failure before anything is written (a locked vault) stays an error. Run with the
// fake server stopped and with an address that does not resolve, in English and French.
#include "gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/session/session_stories.h"
#include "gui/credentials/add_menu_flows.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/kit/sync_button.h"
#include "gui/l10n/exception_messages.h"
#include "gui/sharing/shared_folder_form.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>

#include <tuple>

namespace vornalis::test {
namespace {

enum class Outage { serverStopped, addressUnresolved };

class OfflineOutcomeTest : public GuiTest, public ::testing::WithParamInterface<std::tuple<const char*, Outage>> {
protected:
    // The vault "Test", made while the server answers (it is registered there), open on its screen.
    VaultScreen* openVault()
    {
        startApp(QLocale(QString::fromLatin1(std::get<0>(GetParam()))));
        waitForScreen<VaultListScreen>();
        vault = createPersonalVault(QStringLiteral("Test"));
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        auto* screen = waitForScreen<VaultScreen>();
        EXPECT_TRUE(waitFor([] { return synchronizationState().value() == SyncState::success; }));
        syncId = *vault->content()->metadata.syncID;
        return screen;
    }
    void goOffline()
    {
        if (std::get<1>(GetParam()) == Outage::serverStopped) {
            serverUrl = server.baseUrl();
            server.stop();
        } else {
            // The reserved top-level domain never resolves.
            ServiceLocator::instance().registerVornalisApi(std::make_shared<VornalisApi>(
                QStringLiteral("1.0.0"), QStringLiteral("http://personal-server.invalid")));
        }
    }
    void comeBack()
    {
        if (std::get<1>(GetParam()) == Outage::serverStopped) {
            ASSERT_TRUE(server.restart());
            ASSERT_EQ(server.baseUrl(), serverUrl);
        } else {
            ServiceLocator::instance().registerVornalisApi(
                std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), server.baseUrl()));
        }
    }
    // The events waiting in the vault file, read by a second engine as a restart would.
    qsizetype queuedInFile() const
    {
        auto reader =
            PersoVaultOrchestrator::create(PersoVaultPublicDescription{vault->vaultIndex(), QStringLiteral("Test")});
        await(reader->authWithoutPassword());
        return reader->content()->eventQueue.size();
    }
    // The row's menu by Shift+F10, then an entry chosen with the arrow keys and Return.
    void deleteRowWithItsMenu(CredentialsView* credentials, const QString& name)
    {
        int row = -1;
        for (int i = 0; i < credentials->model()->rowCount(); ++i) {
            if (credentials->model()->rowAt(i)->element->name == name) {
                row = i;
            }
        }
        ASSERT_GE(row, 0) << name.toStdString();
        credentials->list()->setFocus();
        credentials->list()->setCurrentIndex(credentials->model()->index(row));
        key(Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
        const QString label = texts().delete_label();
        for (int i = 0; i < 10 && (!menu->activeAction() || menu->activeAction()->text() != label); ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == label);
        QTest::keyClick(menu, Qt::Key_Return);
        ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        window->activateWindow();
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
        EXPECT_TRUE(showsText(root()->topDialog(), texts().delete_item_question()));
        click(button(root()->topDialog(), texts().dialog_delete()));
    }

    // A click on the sync button, which shows the failure; the same story when the headless platform
    // reports no network (the button is then disabled).
    void retrySync(SyncButton* syncButton)
    {
        if (syncButton->isEnabled()) {
            EXPECT_EQ(syncButton->accessibleName(), texts().sync_failure());
            click(syncButton);
            EXPECT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
        } else {
            await(storyForceSync([](std::exception_ptr error) { VornalisNotifications::error(errorSentence(error)); }));
        }
    }

    std::shared_ptr<PersoVaultOrchestrator> vault;
    QString syncId;
    QString serverUrl;
};

TEST_P(OfflineOutcomeTest, CreateEditAndDeleteOfflineSucceedOnceAndThePushFollowsWhenTheServerIsBack)
{
    auto* vaultScreen = openVault();
    ASSERT_NE(vaultScreen, nullptr);
    const int onServer = server.vaultEvents(syncId).size();
    goOffline();

    // Creation, Save pressed twice at once: one account, the form closed with its success toast.
    // The add menu opens on its first entry, "Add an account".
    button(vaultScreen, texts().add_menu_name())->setFocus();
    key(Qt::Key_Return);
    ASSERT_EQ(focused()->accessibleName(), texts().add_an_account());
    key(Qt::Key_Return);
    auto* creation = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(creation, nullptr);
    InternetAccountForm* form = creation->form();
    form->nameField()->setFocus();
    typeText(QStringLiteral("Mail"));
    form->loginField()->setFocus();
    typeText(QStringLiteral("me@example.org"));
    form->passwordField()->setFocus();
    typeText(QStringLiteral("Offline-Secret-1"));
    click(form->saveButton());
    click(form->saveButton());
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(texts().account_created()); }))
        << toasts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(toasts().contains(texts().an_error_occured()));
    ASSERT_EQ(accountsNamed(QStringLiteral("Mail")).size(), 1);
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    EXPECT_EQ(queuedInFile(), 1);
    shot(QStringLiteral("90_offline_saved"));

    // Edition: the new password is kept, the form closes.
    root()->toasts()->clear();
    openInternetAccountEdition(accountsNamed(QStringLiteral("Mail")).first()->id);
    auto* edition = waitForScreen<InternetAccountEditionScreen>();
    ASSERT_NE(edition, nullptr);
    edition->form()->passwordField()->setFocus();
    edition->form()->passwordField()->clear();
    typeText(QStringLiteral("Offline-Secret-2"));
    click(edition->form()->saveButton());
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(texts().account_edited()); }));
    EXPECT_EQ(accountsNamed(QStringLiteral("Mail")).first()->password, QStringLiteral("Offline-Secret-2"));
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    EXPECT_EQ(queuedInFile(), 2);

    // A second account, then the first one deleted from its menu.
    root()->toasts()->clear();
    await(storyAddInternetAccount(
        {.name = QStringLiteral("Bank"),
         .login = QStringLiteral("me"),
         .password = QStringLiteral("Offline-Secret-3"),
         .urls = {QStringLiteral("https://bank.example")},
         .parentID = kRootFolderId},
        [] { ADD_FAILURE() << "the creation failed"; }, [] {}));
    CredentialsView* credentials = credentialsOf(vaultScreen);
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 2; }));
    deleteRowWithItsMenu(credentials, QStringLiteral("Mail"));
    ASSERT_TRUE(waitFor([&] { return toasts().contains(texts().credential_deleted()); }))
        << toasts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 1; }));
    EXPECT_TRUE(accountsNamed(QStringLiteral("Mail")).isEmpty());
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    EXPECT_EQ(queuedInFile(), 4);
    EXPECT_EQ(server.vaultEvents(syncId).size(), onServer);

    // The sync button retries; while the server is away its error toast gives the reason.
    auto* syncButton = vaultScreen->findChild<SyncButton*>();
    ASSERT_NE(syncButton, nullptr);
    root()->toasts()->clear();
    retrySync(syncButton);
    ASSERT_TRUE(waitFor([&] { return !toasts().isEmpty(); }));
    EXPECT_TRUE(toasts().first().startsWith(QStringLiteral("HttpTransportException: ")))
        << toasts().first().toStdString();
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);

    // The server is back: one synchronisation sends the four events, once.
    comeBack();
    server.clearCalls();
    root()->toasts()->clear();
    retrySync(syncButton);
    ASSERT_TRUE(waitFor([] { return synchronizationState().value() == SyncState::success; }));
    EXPECT_EQ(server.callCount(QStringLiteral("update-perso-vault-events")), 1);
    EXPECT_EQ(server.vaultEvents(syncId).size(), onServer + 4);
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
    EXPECT_EQ(queuedInFile(), 0);
    ASSERT_EQ(accountsNamed(QStringLiteral("Bank")).size(), 1);
}

TEST_P(OfflineOutcomeTest, ASharedFolderNeedsTheServerAndSaysItWasNotCreatedBeforeWhy)
{
    auto* vaultScreen = openVault();
    ASSERT_NE(vaultScreen, nullptr);
    goOffline();
    auto creating = createSharedFolderFlow(vaultScreen);
    ASSERT_NE(waitForDialog<PersoSharedVaultCreationForm>(), nullptr);
    root()->toasts()->clear();
    typeText(QStringLiteral("Family"));
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    await(std::move(creating));
    ASSERT_EQ(toasts().size(), 2) << toasts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(toasts().first(), texts().shared_folder_not_created());
    EXPECT_TRUE(toasts().last().startsWith(QStringLiteral("HttpTransportException: ")))
        << toasts().last().toStdString();
    EXPECT_FALSE(toasts().contains(texts().shared_vault_created()));
    EXPECT_TRUE(vault->unlockedState()->sharedVaults.empty());
    reporter->reports.clear(); // the creation that could not reach the server is reported
}

TEST_P(OfflineOutcomeTest, AVaultMadeOfflineIsCreatedAndALockedVaultStillRefusesAWrite)
{
    startApp(QLocale(QString::fromLatin1(std::get<0>(GetParam()))));
    waitForScreen<VaultListScreen>();
    goOffline();
    bool created = false;
    bool failed = false;
    CreatePersoVaultCallbacks callbacks;
    callbacks.onNameTaken = [](const QString&) {};
    callbacks.onVaultCreated = [](const QString&) {};
    callbacks.onSuccess = [&] { created = true; };
    callbacks.onVornalisError = [&](std::exception_ptr) { failed = true; };
    callbacks.onOtherError = [&] { failed = true; };
    await(storyCreatePersoVault(QStringLiteral("Away"), callbacks));
    EXPECT_TRUE(created);
    EXPECT_FALSE(failed);
    ASSERT_TRUE(currentVault().value().has_value());
    vault = personalVault(currentVault().value()->index);
    ASSERT_NE(vault, nullptr);
    EXPECT_FALSE(vault->content()->metadata.syncID.has_value());
    EXPECT_GE(queuedInFile(), 2); // the vault's first events wait for its registration

    // A write into a locked vault fails before anything is written: an error, nothing queued.
    const qsizetype queued = queuedInFile();
    vault->lock();
    bool errorShown = false;
    bool successShown = false;
    await(storyAddInternetAccount(
        {.name = QStringLiteral("Mail"),
         .login = QStringLiteral("me"),
         .password = QStringLiteral("pw"),
         .parentID = kRootFolderId},
        [&] { errorShown = true; }, [&] { successShown = true; }));
    EXPECT_TRUE(errorShown);
    EXPECT_FALSE(successShown);
    EXPECT_EQ(queuedInFile(), queued);
    EXPECT_FALSE(root()->isLoaderShown());
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndOutages, OfflineOutcomeTest,
                         ::testing::Combine(::testing::Values("en_GB", "fr_FR"),
                                            ::testing::Values(Outage::serverStopped, Outage::addressUnresolved)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)).substr(0, 2)
                                 + (std::get<1>(info.param) == Outage::serverStopped ? "_stopped" : "_unresolved");
                         });

} // namespace
} // namespace vornalis::test
