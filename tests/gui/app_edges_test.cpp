// The edges of the desktop application: the update dialog (blocking or not), one dialog for many
// update notices, the one-time-password link's questions, and the window's close button with and
// without a tray; the urgent message fetched while the window shows and paused while it is hidden;
// a notification of the desktop, sent to its notification service on the session bus.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/stories/app_links/vornalis_app_links.h"
#include "business_logic/stories/app_update/app_update_stories.h"
#include "business_logic/stories/emergency/emergency_message_stories.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "gui/devices/device_pairing_screens.h"
#include "gui/kit/transfer_code_input.h"
#include "gui/organisation/pro_setup_screens.h"
#include "gui/shell/app_update_dialogs.h"
#include "gui/shell/emergency_banner.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/root_view.h"
#include "gui/shell/socket_server_banner.h"
#include "gui/shell/system_tray.h"
#include "gui/startup/app_links_ui.h"
#include "gui/vaults/vault_list_screen.h"
#include "support/private_dbus.h"

#include <QDBusVirtualObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTcpServer>

#include <nlohmann/json.hpp>

#include <memory>

namespace vornalis::test {
namespace {

class AppEdgesTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override
    {
        AppUpdateStories::onShowAppUpdateDialog = nullptr;
        GuiTest::TearDown();
        // The window's bar listened to it: it goes once the window is gone.
        watchedServer.reset();
    }
    void start() { startApp(QLocale(QString::fromLatin1(GetParam()))); }
    std::shared_ptr<VornalisSocketServer> watchedServer;
};

TEST_P(AppEdgesTest, ABlockingUpdateDialogCannotBeDismissedAndAnOptionalOneCan)
{
    start();
    struct Case {
        bool blocking;
        const char* shotName;
        QString title;
        QString reason;
        QString expected;
    };
    const std::vector<Case> cases{
        {false, "e0_update_optional", texts().update_title_optional(), texts().update_recommended(),
         QStringLiteral("7.2.0")},
        {true, "e0_update_blocking", texts().update_title_blocking(), texts().update_mandatory(),
         QStringLiteral("7.0.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shotName);
        auto showing = showAppUpdateDialog(QStringLiteral("6.9.0"), c.expected, c.blocking);
        auto* dialog = waitForDialog<AppUpdateDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(showsText(dialog, c.title));
        EXPECT_TRUE(showsText(dialog, c.reason));
        EXPECT_TRUE(showsText(dialog, texts().update_current_version(QStringLiteral("6.9.0"))));
        EXPECT_TRUE(showsText(dialog, texts().update_expected_version(c.expected)));
        EXPECT_EQ(focused(), dialog->updateButton());
        EXPECT_EQ(dialog->laterButton() != nullptr, !c.blocking);
        bool hasLater = false;
        for (const QPushButton* action : dialog->findChildren<QPushButton*>()) {
            hasLater = hasLater || action->text() == texts().update_later();
        }
        EXPECT_EQ(hasLater, !c.blocking);
        shot(QString::fromLatin1(c.shotName));
        const QPointer<AppUpdateDialog> guarded(dialog);
        key(Qt::Key_Escape);
        QTest::qWait(1);
        if (guarded && !guarded->isClosed()) {
            guarded->onOutsideClick();
            QTest::qWait(1);
        }
        EXPECT_EQ(guarded.isNull() || guarded->isClosed(), !c.blocking);
        if (guarded && !guarded->isClosed()) {
            guarded->close(std::nullopt);
        }
        await(std::move(showing));
    }
}

TEST_P(AppEdgesTest, AnUpdateNoticeWhileADialogIsOpenOpensNoSecond)
{
    start();
    usePeriodicAppVersionCheck();
    AppUpdateStories::onShowAppUpdateDialog(QStringLiteral("7.1.5"), QStringLiteral("7.2.0"), false);
    auto* first = waitForDialog<AppUpdateDialog>();
    ASSERT_NE(first, nullptr);
    AppUpdateStories::onShowAppUpdateDialog(QStringLiteral("7.1.5"), QStringLiteral("7.3.0"), false);
    QTest::qWait(5);
    EXPECT_EQ(root()->topDialog(), first);
    click(first->laterButton());
    EXPECT_TRUE(waitFor([this] { return root()->topDialog() == nullptr; }));
    QTest::qWait(5);
    // Once it is closed, the next notice opens a new one.
    AppUpdateStories::onShowAppUpdateDialog(QStringLiteral("7.1.5"), QStringLiteral("7.3.0"), false);
    auto* second = waitForDialog<AppUpdateDialog>();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(showsText(second, texts().update_expected_version(QStringLiteral("7.3.0"))));
    click(second->laterButton());
}

TEST_P(AppEdgesTest, TheKeyOfALinkGoesToAnAccountOnlyAfterTheQuestionNamingIt)
{
    start();
    // An account name and login shown as text, whatever markup they hold.
    const QString name = QStringLiteral("<b>Shop</b>");
    const QString login = QStringLiteral("ann@example.com");
    std::optional<bool> answer;
    std::exception_ptr failure;
    auto asking = detail::captureInto(confirmAddingTotpKeyToAccount(name, login), answer, failure);
    auto* dialog = waitForDialog<InWindowDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, texts().totp_link_edit_account(name, login)));
    shot(QStringLiteral("e2_totp_link_edit_account"));
    click(button(dialog, texts().link_cancel()));
    await(std::move(asking));
    EXPECT_EQ(answer, std::optional<bool>(false));

    // Refused, the key may still go to a new account.
    answer.reset();
    auto creating = detail::captureInto(confirmCreatingAccountForTotpKey(), answer, failure);
    dialog = waitForDialog<InWindowDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, texts().totp_link_create_account()));
    shot(QStringLiteral("e2_totp_link_create_account"));
    click(button(dialog, texts().link_ok()));
    await(std::move(creating));
    EXPECT_EQ(answer, std::optional<bool>(true));
}

TEST_P(AppEdgesTest, AnOrganisationSetUpLinkOpensTheSetUpWithItsAddress)
{
    start();
    // The address arrives percent-encoded in the link's "url" parameter.
    await(ProSetupStory::handleProSetupLink(
        QUrl(QStringLiteral("vornalis://pro-setup?url=http%3A%2F%2F127.0.0.1%3A9%2F1%3Fa%3Db"))));
    auto* setUp = waitForScreen<CreateProVaultScreen>();
    ASSERT_NE(setUp, nullptr);
    EXPECT_EQ(setUp->urlField()->text(), QStringLiteral("http://127.0.0.1:9/1?a=b"));
}

TEST_P(AppEdgesTest, LinksThatStartTheProgramOpenTheirScreensAboveTheVaultList)
{
    // Read by the start-up before the vault list is shown: their screens must not end under it.
    VornalisAppLinks::setLaunchLinks({QStringLiteral("vornalis://device-protocol?code=12-34-56"),
                                      QStringLiteral("vornalis://pro-setup?url=https%3A%2F%2Forg.example%2Fv")});
    start();
    auto* setUp = waitForScreen<CreateProVaultScreen>();
    ASSERT_NE(setUp, nullptr);
    EXPECT_EQ(setUp->urlField()->text(), QStringLiteral("https://org.example/v"));
    navigator()->pop();
    auto* pairing = waitForScreen<VaultPairingScreen>();
    ASSERT_NE(pairing, nullptr);
    EXPECT_FALSE(pairing->codeInput()->code().isEmpty());
    navigator()->pop();
    EXPECT_NE(waitForScreen<VaultListScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 1);
}

TEST_P(AppEdgesTest, TheSocketServerBarShowsWhileNoPortOfItsRangeIsFree)
{
    start();
    // Another program holds every port of a small range of the server's.
    const int first = 31000 + int(QCoreApplication::applicationPid() % 1000) * 4;
    std::vector<std::unique_ptr<QTcpServer>> holders;
    for (int port = first; port < first + 2; ++port) {
        holders.push_back(std::make_unique<QTcpServer>());
        holders.back()->listen(QHostAddress(QHostAddress::LocalHost), quint16(port));
    }
    const auto noAnswer = [](Json) -> QCoro::Task<QString> { co_return QString(); };
    watchedServer = std::make_shared<VornalisSocketServer>(SocketPortRange{first, 2});
    await(watchedServer->initOnMainThread(noAnswer));
    ASSERT_FALSE(watchedServer->value().usedPort.has_value());

    SocketServerBanner* bar = root()->socketServerBanner();
    bar->watch(*watchedServer);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(showsText(bar, texts().socket_server_failed()));
    shot(QStringLiteral("e1_socket_server_failure"));

    // A server that listens shows no bar.
    holders.clear();
    auto listening = std::make_shared<VornalisSocketServer>(SocketPortRange{first, 2});
    await(listening->initOnMainThread(noAnswer));
    ASSERT_TRUE(listening->value().usedPort.has_value());
    SocketServerBanner quiet(root());
    quiet.watch(*listening);
    EXPECT_TRUE(quiet.isHidden());
}

// Closes the window with the desktop offering a tray or not; counts the ends of the program.
class WindowCloseTest : public AppEdgesTest {
protected:
    void startWithTray(bool available)
    {
        session = std::make_shared<RecordingDesktopSession>(available);
        installDesktopSession(session);
        start();
    }
    int quits() const { return session->quits; }
    std::shared_ptr<RecordingDesktopSession> session;
};

TEST_P(WindowCloseTest, WithATrayClosingHidesTheWindowWhichTheTrayShowsAgain)
{
    startWithTray(true);
    ASSERT_TRUE(window->tray() && window->tray()->hasTray());
    window->close();
    QTest::qWait(5);
    EXPECT_EQ(quits(), 0);
    EXPECT_FALSE(window->isVisible());
    // Its menu holds "Quit" alone; a click on the icon shows the window.
    const QList<QAction*> entries = window->tray()->menu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first()->text(), texts().tray_quit());
    Q_EMIT window->tray()->icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    entries.first()->trigger();
    EXPECT_TRUE(waitFor([this] { return quits() == 1; }));
}

TEST_P(WindowCloseTest, WithoutATrayClosingMinimisesTheWindowSoItStaysReachable)
{
    startWithTray(false);
    ASSERT_TRUE(window->tray() && !window->tray()->hasTray());
    window->close();
    QTest::qWait(5);
    EXPECT_EQ(quits(), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMinimized());
}

TEST_P(WindowCloseTest, OnceQuitIsAskedTheWindowLetsTheApplicationCloseIt)
{
    // Ending the program asks each window to close first; one that refused would cancel it.
    startWithTray(false);
    key(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([this] { return quits() == 1; }));
    EXPECT_TRUE(window->close()) << "the window refused to close while the program ends";
    EXPECT_FALSE(window->isVisible());
}

// Counts its fetches; answers a message for every platform and version, due again in 30 minutes.
class CountingEmergencyFetcher final : public EmergencyMessageFetcher {
public:
    QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() override
    {
        ++fetches;
        EmergencyMessage message;
        message.texts = {{QStringLiteral("fr"), QStringLiteral("Maintenance ce soir de 22 h à 23 h.")},
                         {QStringLiteral("en"), QStringLiteral("Maintenance tonight from 10 to 11 pm.")}};
        co_return EmergencyMessageWithCheckInterval{message, 30};
    }
    int fetches = 0;
};

TEST_P(WindowCloseTest, TheUrgentMessageIsFetchedWhileTheWindowShowsAndWaitsWhileItIsHidden)
{
    auto fetcher = std::make_shared<CountingEmergencyFetcher>();
    EmergencyMessageStories::setEmergencyMessageFetcher(fetcher);
    startWithTray(true);
    ASSERT_TRUE(waitFor([&] { return fetcher->fetches == 1; }));
    auto* banner = window->findChild<EmergencyMessageBanner*>();
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(waitFor([&] { return banner->isVisible(); }));
    EXPECT_TRUE(emergencyMessageBannerState().value().isExpanded) << "a new message opens expanded";
    EXPECT_EQ(banner->shownText(),
              language == QLatin1String("fr") ? QStringLiteral("Maintenance ce soir de 22 h à 23 h.")
                                              : QStringLiteral("Maintenance tonight from 10 to 11 pm."));
    shot(QStringLiteral("e4_emergency_banner"));
    EXPECT_TRUE(EmergencyMessageStories::hasPendingTimer());

    // Hidden in the tray: no fetch waits.
    window->close();
    EXPECT_TRUE(waitFor([] { return !isAppVisibleNotifier().value(); }));
    EXPECT_FALSE(EmergencyMessageStories::hasPendingTimer());
    EXPECT_EQ(fetcher->fetches, 1);

    // Shown again from the tray and given the focus, as the desktop does (the offscreen platform
    // may keep it active while hidden): fetched at once, then every interval.
    Q_EMIT window->tray()->icon()->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(window->isVisible());
    QEvent focus(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &focus);
    EXPECT_TRUE(isAppVisibleNotifier().value());
    EXPECT_TRUE(waitFor([&] { return fetcher->fetches == 2; }));
    EXPECT_TRUE(waitFor([] { return EmergencyMessageStories::hasPendingTimer(); }));
    EXPECT_TRUE(banner->isVisible());
}

// The desktop's notification service, as a private bus holds it: it records what it is asked to show.
class RecordingNotificationService final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.Notifications")
            || message.member() != QLatin1String("Notify")) {
            return false;
        }
        shown.append(message.arguments());
        connection.send(message.createReply(QVariant::fromValue(uint(shown.size()))));
        return true;
    }
    QList<QVariantList> shown;
};

TEST(DesktopNotificationTest, WithoutATrayANotificationReachesTheDesktopsServiceAsText)
{
    if (!PrivateDBus::available()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    PrivateDBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection service = bus.listener();
    RecordingNotificationService notifications;
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_EQ(SystemTrayService::shownIcon(), nullptr);

    // A vault's name is its owner's: markup in it stays text, whatever the service makes of markup.
    QtDesktopSession session(bus.emitter());
    session.showNotification(QStringLiteral("Changes not kept"),
                             QStringLiteral("2 changes to <b>R&D</b> were not kept: the vault locked."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.shown.isEmpty(); }, 5000));
    const QVariantList asked = notifications.shown.first();
    ASSERT_EQ(asked.size(), 8);
    EXPECT_EQ(asked[1].toUInt(), 0u) << "a new notification, replacing none";
    EXPECT_EQ(asked[3].toString(), QStringLiteral("Changes not kept"));
    EXPECT_EQ(asked[4].toString(),
              QStringLiteral("2 changes to &lt;b&gt;R&amp;D&lt;/b&gt; were not kept: the vault locked."));
    EXPECT_EQ(asked[7].toInt(), -1) << "the desktop's own time on screen";
    service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowCloseTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

INSTANTIATE_TEST_SUITE_P(Languages, AppEdgesTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
