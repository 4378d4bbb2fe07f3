// An organisation that keeps none of its data on its devices: a change made while its server cannot
// be reached (the network up) is saved in memory only, and the window says so. The form closes with
// its success and the sentence that a lock or a quit before the server is reached loses it, the
// offline notice shows for as long as such a change waits and goes once it is sent, nothing of the
// vault is written to the data folder, and a lock or a quit the user asks for first tries to send
// the change, then asks before losing it, the focus on the choice that loses nothing; so does
// opening another vault, which locks the open ones, a browser asking to lock the vault or to open
// another, and closing the window, which leaves the vault to its automatic lock. A lock nobody asks
// for at that moment (the automatic lock, the desktop session's) tries once more, then says how many
// changes it dropped, on the window and on the desktop. Where the organisation allows its data on
// the device, closing asks nothing and the lock keeps the change. In English and French.
#include "org_vault_gui_test.h"

#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/external_models/raw_pro_vault_content.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/platform_facts/vornalis_platform_channel.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/stories/browser_extension/browser_ui_events.h"
#include "business_logic/stories/security_features/autolock_stories.h"
#include "gui/credentials/credentials.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/shell/desktop_session.h"
#include "gui/shell/dropped_changes_banner.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/main_window.h"
#include "gui/shell/system_tray.h"
#include "gui/vaults/choose_vault_to_unlock.h"
#include "gui/vaults/offline_warning.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/fake_org_server.h"

#include <QFile>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

const QString kUnsentEmail = QStringLiteral("alice@org.example");
const QString kUnsentPassword = QStringLiteral("Organisation master password 1!");

class OrgUnsentChangesTest : public OrgVaultGuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The organisation vault, enrolled and opened on its screen; its organisation allows no
    // offline copy unless `allowedOffline`. `besidePersonalVault`: a personal vault named "Other" is
    // made first.
    void openVault(bool besidePersonalVault = false, bool allowedOffline = false)
    {
        startApp(QLocale(QString::fromLatin1(GetParam())));
        ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
        if (besidePersonalVault) {
            const auto other = createPersonalVault(QStringLiteral("Other"));
            ASSERT_NE(other, nullptr);
            otherIndex = other->vaultIndex();
        }
        server.registerProServer(org.baseUrl());
        org.setAllowedOffline(allowedOffline);
        index = enrolOrganisationVault(org, kUnsentEmail);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(unlockOrganisation(kUnsentPassword));
        await(proVault(index)->lock());
        ASSERT_TRUE(unlockOrganisation(std::nullopt));
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        vaultScreen = waitForScreen<VaultScreen>();
        ASSERT_NE(vaultScreen, nullptr);
        settle();
    }

    bool unlockOrganisation(std::optional<QString> newPassword)
    {
        return unlockOrganisationVault(index, kUnsentPassword, std::move(newPassword));
    }

    bool noticeShown() const
    {
        auto* notice = vaultScreen->findChild<OfflineWarning*>();
        return notice && notice->isVisibleTo(vaultScreen);
    }
    QString noticeText() const
    {
        auto* notice = vaultScreen->findChild<OfflineWarning*>();
        return notice ? notice->text() : QString();
    }

    // The window waits in the tray (the desktop offers one) and the vault locks as soon as it is
    // hidden; the desktop's notifications are recorded.
    void startInTrayWithoutLockDelay(bool allowedOffline, bool besidePersonalVault = false)
    {
        desktop = std::make_shared<RecordingDesktopSession>(true);
        installDesktopSession(desktop);
        openVault(besidePersonalVault, allowedOffline);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(window->tray() && window->tray()->hasTray());
        showFromTray();
        await(storySetAutolockDelay(0));
    }
    // A click on the tray's icon, and the desktop gives the window the focus.
    void showFromTray()
    {
        Q_EMIT window->tray()->icon()->activated(QSystemTrayIcon::Trigger);
        QEvent focus(QEvent::WindowActivate);
        QApplication::sendEvent(window.get(), &focus);
        ASSERT_TRUE(isAppVisibleNotifier().value());
    }
    QString vaultName() const { return vaultDisplayName(*vaultDTOWithId(index)); }
    DroppedChangesBanner* droppedChangesBanner() const { return root()->findChild<DroppedChangesBanner*>(); }
    // The uploads the server refused with 503 (it answers, but cannot take them now).
    int refusedUploads() const
    {
        int refused = 0;
        for (const FakeOrgServer::Call& call : org.calls()) {
            refused += call.route == QLatin1String("update-vault-data") && call.status == 503 ? 1 : 0;
        }
        return refused;
    }
    void refuseUploads(int count)
    {
        for (int i = 0; i < count; ++i) {
            org.injectOnce(QStringLiteral("update-vault-data"), 503, "{}");
        }
    }

    // The data folder's files that hold something of the vault's data (its keys aside).
    QStringList vaultDataFiles() const
    {
        QStringList found;
        for (const QString& name :
             {ProVaultOfflineCachePersistor::fileName(index), ProVaultUnsentChangesPersistor::fileName(index)}) {
            if (QFile::exists(VornalisFiles::getFile(name))) {
                found.append(name);
            }
        }
        return found;
    }

    QStringList namesOnServer() { return accountNamesOnServer(kUnsentEmail, kUnsentPassword); }

    QAbstractButton* lockButton() { return button(vaultScreen, texts().lock_vault()); }

    // The organisation vault beside a personal vault "Other", holding an account "Kept in memory"
    // made while its server cannot be reached.
    void openWithAChangeInMemoryBesideAnotherVault()
    {
        openVault(true);
        ASSERT_FALSE(HasFatalFailure());
        org.setUnreachable(true);
        makeAccount(QStringLiteral("Kept in memory"));
    }
    // The user chose to lose it: the vault locked, nothing of it on disk nor, once the server is
    // back, on the server.
    void expectChangeInMemoryLost()
    {
        EXPECT_TRUE(waitFor([&] { return !proVault(index)->isUnlocked(); }));
        settle();
        EXPECT_TRUE(vaultDataFiles().isEmpty());
        org.setUnreachable(false);
        EXPECT_FALSE(namesOnServer().contains(QStringLiteral("Kept in memory")));
        reporter->reports.clear(); // the pushes that could not reach the server are reported
    }

    std::shared_ptr<RecordingDesktopSession> desktop;
    std::int64_t otherIndex = -1;
};

TEST_P(OrgUnsentChangesTest, AChangeOnlyMemoryKeepsIsSaidAndAskedAboutBeforeALockOrAQuitLosesIt)
{
    openVault();
    ASSERT_FALSE(HasFatalFailure());
    const AppLocalizations& t = texts();
    EXPECT_FALSE(noticeShown());
    org.setUnreachable(true);

    // Saved in memory: said so beside the success, and the notice shows though the network is up.
    makeAccount(QStringLiteral("Kept in memory"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(toasts().contains(t.account_created())) << toasts().join('|').toStdString();
    EXPECT_TRUE(toasts().contains(t.saved_until_server_reached())) << toasts().join('|').toStdString();
    EXPECT_EQ(accountsNamed(QStringLiteral("Kept in memory")).size(), 1);
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(noticeText(), t.offline_warning());
    EXPECT_TRUE(vaultDataFiles().isEmpty()) << vaultDataFiles().join(' ').toStdString();

    // A lock first tries to send it, then asks, the focus on keeping the vault open: Return keeps it.
    click(lockButton());
    auto* question = waitForDialog<InWindowDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(focused(), button(question, appLocale().toUpper(t.unsent_changes_keep_vault_open())));
    shot(QStringLiteral("95_org_unsent_changes_lock_question"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    settle();
    EXPECT_EQ(navigator()->top(), vaultScreen);
    EXPECT_TRUE(proVault(index)->isUnlocked());

    // Quitting asks the same way, and keeping it open ends nothing.
    auto session = std::make_shared<RecordingDesktopSession>();
    installDesktopSession(session);
    auto quitting = window->quit();
    ASSERT_NE(waitForDialog<InWindowDialog>(), nullptr);
    EXPECT_EQ(focused(), button(root()->topDialog(), appLocale().toUpper(t.unsent_changes_keep_app_open())));
    click(button(root()->topDialog(), appLocale().toUpper(t.unsent_changes_keep_app_open())));
    await(std::move(quitting));
    EXPECT_EQ(session->quits, 0);
    EXPECT_TRUE(proVault(index)->isUnlocked());

    // The server back, the lock sends the change first and asks nothing; the notice went with it.
    org.setUnreachable(false);
    click(lockButton());
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    settle();
    EXPECT_EQ(root()->topDialog(), nullptr);
    EXPECT_EQ(namesOnServer().count(QStringLiteral("Kept in memory")), 1);
    EXPECT_TRUE(vaultDataFiles().isEmpty());

    // Asked again with the server away, the user may choose to lose the change.
    ASSERT_TRUE(unlockOrganisation(std::nullopt));
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    vaultScreen = waitForScreen<VaultScreen>();
    settle();
    org.setUnreachable(true);
    makeAccount(QStringLiteral("Lost at the lock"));
    ASSERT_FALSE(HasFatalFailure());
    click(lockButton());
    ASSERT_NE(waitForDialog<InWindowDialog>(), nullptr);
    click(button(root()->topDialog(), appLocale().toUpper(t.unsent_changes_lock_anyway())));
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    settle();
    EXPECT_FALSE(proVault(index)->isUnlocked());
    EXPECT_TRUE(vaultDataFiles().isEmpty());
    org.setUnreachable(false);
    EXPECT_FALSE(namesOnServer().contains(QStringLiteral("Lost at the lock")));
    reporter->reports.clear(); // the pushes that could not reach the server are reported
}

TEST_P(OrgUnsentChangesTest, OpeningAnotherVaultAsksBeforeItsLockLosesThem)
{
    openWithAChangeInMemoryBesideAnotherVault();
    ASSERT_FALSE(HasFatalFailure());
    const AppLocalizations& t = texts();

    // Choosing the other vault would lock this one: asked first, the focus on keeping it open.
    // The page's task ends when the page goes; it lives until then.
    auto choosing = showChooseVaultToUnlockPage({}, {}, false, QString());
    auto* chooser = waitForScreen<ChooseVaultToUnlock>();
    ASSERT_NE(chooser, nullptr);
    click(button(chooser, QStringLiteral("Other")));
    keepVaultOpenWhenAsked();
    EXPECT_EQ(navigator()->top(), chooser);

    // Chosen again and lost on purpose: the organisation vault is locked, its change gone.
    click(button(chooser, QStringLiteral("Other")));
    ASSERT_NE(waitForDialog<InWindowDialog>(), nullptr);
    click(button(root()->topDialog(), appLocale().toUpper(t.unsent_changes_lock_anyway())));
    expectChangeInMemoryLost();
}

TEST_P(OrgUnsentChangesTest, ABrowserAskingToLockOrToOpenAnotherVaultAsksFirst)
{
    openWithAChangeInMemoryBesideAnotherVault();
    ASSERT_FALSE(HasFatalFailure());
    const AppLocalizations& t = texts();

    // A browser's lock, then a browser's unlock of the other vault (which locks this one): each asks
    // first, the focus on keeping the vault open, and Return keeps it with its change.
    const std::function<QCoro::Task<void>()> requests[] = {
        [&] { return BrowserUIEvents::onLockVaultBrowserRequest(index); },
        [&] { return BrowserUIEvents::onUnlockVaultBrowserRequest(otherIndex); },
    };
    for (const auto& request : requests) {
        auto asking = request();
        ASSERT_NE(waitForDialog<InWindowDialog>(), nullptr);
        EXPECT_EQ(focused(), button(root()->topDialog(), appLocale().toUpper(t.unsent_changes_keep_vault_open())));
        key(Qt::Key_Return);
        await(std::move(asking));
        settle();
        EXPECT_EQ(root()->topDialog(), nullptr);
        EXPECT_TRUE(proVault(index)->isUnlocked());
        EXPECT_EQ(navigator()->top(), vaultScreen);
        EXPECT_EQ(accountsNamed(QStringLiteral("Kept in memory")).size(), 1);
    }

    // Asked again, the user may choose to lose it: the browser finds the vault locked.
    auto locking = BrowserUIEvents::onLockVaultBrowserRequest(index);
    ASSERT_NE(waitForDialog<InWindowDialog>(), nullptr);
    click(button(root()->topDialog(), appLocale().toUpper(t.unsent_changes_lock_anyway())));
    await(std::move(locking));
    expectChangeInMemoryLost();
}

TEST_P(OrgUnsentChangesTest, ClosingTheWindowAsksAndTheAutomaticLockSaysHowManyChangesItDropped)
{
    startInTrayWithoutLockDelay(false);
    ASSERT_FALSE(HasFatalFailure());
    const AppLocalizations& t = texts();
    org.setUnreachable(true);
    makeAccount(QStringLiteral("Kept in memory"));
    makeAccount(QStringLiteral("Also in memory"));
    ASSERT_FALSE(HasFatalFailure());

    // The server answers again but cannot take the changes now. Closing the window tries to send
    // them first, then asks, the focus on keeping the window open: Return keeps it, and the vault.
    org.setUnreachable(false);
    refuseUploads(1);
    root()->toasts()->clear();
    window->close();
    auto* question = waitForDialog<InWindowDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(refusedUploads(), 1);
    EXPECT_TRUE(showsText(question, t.close_unsent_changes_question()));
    EXPECT_EQ(focused(), button(question, t.close_keep_window_open()));
    shot(QStringLiteral("96_org_unsent_changes_close_question"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(proVault(index)->isUnlocked());
    EXPECT_EQ(accountsNamed(QStringLiteral("Kept in memory")).size(), 1);

    // Closed all the same: the window goes to the tray, and the automatic lock tries once more,
    // then locks and says how many changes it dropped, on the desktop once and on the window's
    // first screen until the user closes the notice.
    refuseUploads(2);
    window->close();
    ASSERT_NE(waitForDialog<InWindowDialog>(), nullptr);
    click(button(root()->topDialog(), t.close_and_lose_changes()));
    ASSERT_TRUE(waitFor([&] { return !proVault(index)->isUnlocked(); }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(refusedUploads(), 3);
    const QString said = t.changes_dropped_other(QStringLiteral("2"), vaultName());
    DroppedChangesBanner* banner = droppedChangesBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(waitFor([&] { return !banner->isHidden(); }));
    EXPECT_EQ(banner->shownText(), said);
    ASSERT_EQ(desktop->notifications.size(), 1);
    EXPECT_EQ(desktop->notifications.first(), qMakePair(t.changes_dropped_title(), said));
    showFromTray();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    settle();
    EXPECT_TRUE(banner->isVisible());
    root()->toasts()->clear();
    shot(QStringLiteral("96_org_changes_dropped_notice"));
    click(banner->closeButton());
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(desktop->notifications.size(), 1);

    // Nothing of them reached the disk, nor the server.
    EXPECT_TRUE(vaultDataFiles().isEmpty());
    EXPECT_FALSE(namesOnServer().contains(QStringLiteral("Kept in memory")));
    reporter->reports.clear(); // the pushes the server could not take are reported
}

TEST_P(OrgUnsentChangesTest, TheDesktopSessionsLockTriesToSendThenSaysHowManyChangesItDropped)
{
    startInTrayWithoutLockDelay(false);
    ASSERT_FALSE(HasFatalFailure());
    const AppLocalizations& t = texts();
    await(storySetShouldAutolockWithSession(true));
    org.setUnreachable(true);
    makeAccount(QStringLiteral("Kept in memory"));
    ASSERT_FALSE(HasFatalFailure());

    org.setUnreachable(false);
    refuseUploads(1);
    await(VornalisPlatformChannel::handleHostCall(QStringLiteral("platformSessionLock")));
    EXPECT_FALSE(proVault(index)->isUnlocked());
    EXPECT_EQ(refusedUploads(), 1);
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    const QString said = t.changes_dropped_one(vaultName());
    EXPECT_TRUE(droppedChangesBanner()->isVisible());
    EXPECT_EQ(droppedChangesBanner()->shownText(), said);
    ASSERT_EQ(desktop->notifications.size(), 1);
    EXPECT_EQ(desktop->notifications.first(), qMakePair(t.changes_dropped_title(), said));
    EXPECT_FALSE(namesOnServer().contains(QStringLiteral("Kept in memory")));
    reporter->reports.clear(); // the push the server could not take is reported
}

TEST_P(OrgUnsentChangesTest, TheDesktopSessionsLockLeavesNoOtherVaultOpenWhileItSends)
{
    startInTrayWithoutLockDelay(false, true);
    ASSERT_FALSE(HasFatalFailure());
    await(storySetShouldAutolockWithSession(true));
    const auto other = personalVault(otherIndex);
    ASSERT_TRUE(other && other->isUnlocked());
    org.setUnreachable(true);
    makeAccount(QStringLiteral("Kept in memory"));
    ASSERT_FALSE(HasFatalFailure());

    // The last send of the organisation's change takes its time: the personal vault, with nothing
    // to send, is locked without waiting for it.
    org.setUnreachable(false);
    org.delayOnce(QStringLiteral("update-vault-data"), 3000);
    auto locking = VornalisPlatformChannel::handleHostCall(QStringLiteral("platformSessionLock"));
    ASSERT_TRUE(waitFor([&] { return !other->isUnlocked(); }));
    EXPECT_TRUE(proVault(index)->isUnlocked()) << "the organisation vault locked before its last send";
    await(std::move(locking));
    EXPECT_FALSE(proVault(index)->isUnlocked());
    EXPECT_TRUE(namesOnServer().contains(QStringLiteral("Kept in memory")));
    EXPECT_TRUE(desktop->notifications.isEmpty());
}

TEST_P(OrgUnsentChangesTest, WhereTheOrganisationAllowsOfflineUseClosingAsksNothingAndTheLockKeepsTheChange)
{
    startInTrayWithoutLockDelay(true);
    ASSERT_FALSE(HasFatalFailure());
    org.setUnreachable(true);
    makeAccount(QStringLiteral("Kept on this device"));
    ASSERT_FALSE(HasFatalFailure());

    // The change is in the file of unsent changes: closing hides the window at once, and the
    // automatic lock keeps it without a word.
    window->close();
    EXPECT_EQ(root()->topDialog(), nullptr);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(waitFor([&] { return !proVault(index)->isUnlocked(); }));
    settle();
    EXPECT_TRUE(droppedChangesBanner()->isHidden());
    EXPECT_TRUE(desktop->notifications.isEmpty());

    // Opened again from its offline copy, it holds the change, and the notice says that changes
    // are kept here until they are sent.
    showFromTray();
    ASSERT_TRUE(unlockOrganisation(std::nullopt));
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    vaultScreen = waitForScreen<VaultScreen>();
    ASSERT_NE(vaultScreen, nullptr);
    settle();
    EXPECT_EQ(accountsNamed(QStringLiteral("Kept on this device")).size(), 1);
    ASSERT_TRUE(waitFor([&] { return noticeShown(); }));
    EXPECT_EQ(noticeText(), texts().offline_warning_changes_kept());
    reporter->reports.clear(); // the pushes that could not reach the server are reported
}

INSTANTIATE_TEST_SUITE_P(Languages, OrgUnsentChangesTest, ::testing::Values("en_GB", "fr_FR"));

} // namespace
} // namespace vornalis::test
