#pragma once
// The whole application in a test: the real start-up on an empty data directory of its own, the
// window and its screens, driven by keys and clicks as a person would, with the personal server
// faked on 127.0.0.1. With VORNALIS_SCREENSHOT_DIR set, shot() saves a PNG of the window.
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_methods.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/app_update/app_rating.h"
#include "business_logic/stories/app_update/app_update_stories.h"
#include "business_logic/stories/emergency/emergency_message_stories.h"
#include "business_logic/stories/perso_vault/create_perso_vault_story.h"
#include "business_logic/stories/physical_transfer/physical_transfer_stories.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/desktop_session.h"
#include "gui/shell/main_window.h"
#include "gui/shell/navigator.h"
#include "gui/shell/root_view.h"
#include "gui/shell/toasts.h"
#include "gui/startup/bootstrap.h"
#include "support/coro_test.h"
#include "support/fake_personal_server.h"
#include "support/recording_reporter.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vornalis::test {

// The maker's server as the screens' tests see it: no newer version and no urgent message.
class QuietVersionFetcher final : public FetchAppVersionInformations {
public:
    QCoro::Task<AppVersionInformationsDto> fetch() override
    {
        AppVersionInformationsDto none;
        none.minimumAllowedAppVersion = QStringLiteral("0.0.0");
        none.appVersionCheckIntervalInMinutes = 360;
        co_return none;
    }
};
class QuietEmergencyFetcher final : public EmergencyMessageFetcher {
public:
    QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() override
    {
        co_return EmergencyMessageWithCheckInterval{std::nullopt, 60};
    }
};

// The Linux platform, or a test's variant `Platform` of it, on the data folder `dir` with the keychain
// `keychainService` of its own.
template <typename Platform = VornalisCoreLinux>
std::shared_ptr<VornalisCorePlatform> linuxPlatformOn(const QString& dir, const QString& keychainService)
{
    LinuxNativeSide::Options options;
    options.keychainService = keychainService;
    return std::make_shared<Platform>(std::make_shared<LinuxNativeSide>(options),
                                      [dir](const QString&) { return std::optional<QString>(dir); });
}

// A store build of the Linux platform, whose store offers its rating prompt.
class StoreBuild final : public VornalisCoreLinux {
public:
    using VornalisCoreLinux::VornalisCoreLinux;
    bool isStoreApp() const override { return true; }
    QCoro::Task<bool> isRatingPromptAvailable() override { co_return true; }
};

// The desktop session as a test sets it: a tray or none, a count of the ends of the program
// instead of ending the test's event loop, and the desktop notifications shown (title, sentence).
class RecordingDesktopSession final : public DesktopSession {
public:
    explicit RecordingDesktopSession(bool tray = false) : tray(tray) {}
    bool hasSystemTray() const override { return tray; }
    void endEventLoop() override { ++quits; }
    void showNotification(const QString& title, const QString& message) override
    {
        notifications.append({title, message});
    }

    bool tray;
    int quits = 0;
    QList<QPair<QString, QString>> notifications;
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        qputenv("VORNALIS_DATA_DIR", dataDir.path().toUtf8());
        SimpleStorage::resetCacheForTests();
        VornalisCorePlatform::setInstance(makePlatform(
            dataDir.path(), QStringLiteral("VornalisGuiTests-%1").arg(QCoreApplication::applicationPid())));
        resetAppStateForTests();
        reporter = RecordingReporter::install();
        setAppLocale(QLocale(QLocale::English));
        AppUpdateStories::resetForTests();
        AppRating::resetForTests();
        AppUpdateStories::setAppVersionInformationsFetcher(std::make_shared<QuietVersionFetcher>());
        EmergencyMessageStories::resetForTests();
        EmergencyMessageStories::setEmergencyMessageFetcher(std::make_shared<QuietEmergencyFetcher>());
    }
    void TearDown() override
    {
        window.reset();
        AppUpdateStories::resetForTests();
        AppRating::resetForTests();
        EmergencyMessageStories::resetForTests();
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
        resetAppStateForTests();
        setAppLocale(QLocale(QLocale::English));
        qunsetenv("VORNALIS_DATA_DIR");
    }

    // The Linux platform on the data folder `dir`, with a keychain of its own.
    virtual std::shared_ptr<VornalisCorePlatform> makePlatform(const QString& dir, const QString& keychainService)
    {
        return linuxPlatformOn(dir, keychainService);
    }

    // Starts the application in the language of `locale`; the engines speak to the fake server.
    void startApp(const QLocale& locale = QLocale(QLocale::English))
    {
        setAppLocale(locale);
        language = l10n().localeName();
        window = std::make_unique<MainWindow>();
        // VORNALIS_TEST_WINDOW=800x600 runs the screens, and pictures them, at another size.
        const QStringList size = qEnvironmentVariable("VORNALIS_TEST_WINDOW").split(QLatin1Char('x'));
        window->resize(size.size() == 2 ? size[0].toInt() : 900, size.size() == 2 ? size[1].toInt() : 680);
        await(runApplication(window.get()));
        ServiceLocator::instance().registerVornalisApi(
            std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), server.baseUrl()));
        QApplication::setActiveWindow(window.get());
    }

    // A new personal vault without a master password of its own, created through the story; it is
    // the current vault and unlocked.
    std::shared_ptr<PersoVaultOrchestrator> createPersonalVault(const QString& name)
    {
        CreatePersoVaultCallbacks callbacks;
        callbacks.onNameTaken = [](const QString&) {};
        callbacks.onVaultCreated = [](const QString&) {};
        callbacks.onSuccess = [] {};
        callbacks.onVornalisError = [](std::exception_ptr) {};
        callbacks.onOtherError = [] {};
        await(storyCreatePersoVault(name, callbacks));
        return personalVault(currentVault().value()->index);
    }

    // Alice and Bob, two personal vaults of this folder that trust each other: Bob accepted Alice's
    // invitation. Answers Bob's vault, still open and current; Alice's is locked.
    std::shared_ptr<PersoVaultOrchestrator> makeAliceAndBob()
    {
        auto alice = createPersonalVault(QStringLiteral("Alice"));
        const PhysicalDataTransferDTO code = await(TrustedContactMethods::generateTrustedContactInvitation(
                                                       alice, QStringLiteral("Alice"), QStringLiteral("Bob"), false))
                                                 .code;
        alice->lock();
        auto bob = createPersonalVault(QStringLiteral("Bob"));
        const TrustedContactData data =
            await(TrustedContactMethods::retrieveContactDataFromPairingCode(bob, code.physicalTransferCodes));
        await(TrustedContactMethods::acceptTrustedContactRelationship(bob, data, QStringLiteral("Alice")));
        return bob;
    }

    // Closes the running application and starts it again on `dir` with a keychain of its own, as
    // another device would; the fake server stays.
    void restartOn(const QTemporaryDir& dir, const QString& device, const QLocale& locale)
    {
        window.reset();
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
        resetAppStateForTests();
        PhysicalTransferStories::resetCacheForTests();
        qputenv("VORNALIS_DATA_DIR", dir.path().toUtf8());
        SimpleStorage::resetCacheForTests();
        VornalisCorePlatform::setInstance(makePlatform(
            dir.path(), QStringLiteral("VornalisGuiTests-%1-%2").arg(QCoreApplication::applicationPid()).arg(device)));
        startApp(locale);
    }

    const AppLocalizations& texts() const { return l10n(); }
    RootView* root() const { return window->rootView(); }
    Navigator* navigator() const { return root()->navigator(); }

    template <typename S>
    S* waitForScreen(int timeoutMs = 20000)
    {
        S* found = nullptr;
        const bool ok =
            QTest::qWaitFor([&] { return (found = qobject_cast<S*>(navigator()->top())) != nullptr; }, timeoutMs);
        EXPECT_TRUE(ok) << "screen not shown; top is "
                        << (navigator()->top() ? navigator()->top()->screenName().toStdString() : "none");
        QTest::qWait(1);
        return found;
    }
    template <typename D>
    D* waitForDialog(int timeoutMs = 20000)
    {
        D* found = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (found = qobject_cast<D*>(root()->topDialog())) != nullptr; }, timeoutMs));
        return found;
    }
    bool waitFor(const std::function<bool()>& test, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return test(); }, timeoutMs);
    }

    static QWidget* focused() { return QApplication::focusWidget(); }
    // Presses a key where the keyboard focus is.
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = focused();
        ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
        QTest::keyClick(target, k, modifiers);
    }
    static void typeText(const QString& text)
    {
        QWidget* target = focused();
        ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
        QTest::keyClicks(target, text);
    }
    // Walks the tab order until `target` has the focus (at most 30 steps).
    static void tabTo(QWidget* target)
    {
        for (int i = 0; i < 30 && focused() != target; ++i) {
            key(Qt::Key_Tab);
        }
        ASSERT_EQ(focused(), target) << "Tab never reached " << target->accessibleName().toStdString();
    }
    // The visible button whose accessible name or text is `name`, inside `within`.
    static QAbstractButton* button(QWidget* within, const QString& name)
    {
        for (auto* b : within->findChildren<QAbstractButton*>()) {
            if (b->isVisibleTo(within) && (b->accessibleName() == name || b->text() == name)) {
                return b;
            }
        }
        ADD_FAILURE() << "no button " << name.toStdString();
        return nullptr;
    }
    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    static bool showsText(QWidget* within, const QString& text)
    {
        for (auto* label : within->findChildren<QLabel*>()) {
            if (label->isVisibleTo(within) && label->text() == text) {
                return true;
            }
        }
        return false;
    }
    QStringList toasts() const { return root()->toasts()->texts(); }
    // What a label shows, as a screen reader reads it: markup a label renders is read without its tags.
    static QString shownAs(QWidget* label)
    {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
        return read ? read->text(QAccessible::Name) : QString();
    }

    // The internet accounts of the open vault's list with this name.
    static QList<ViewModelPtr<InternetAccountState>> accountsNamed(const QString& name)
    {
        QList<ViewModelPtr<InternetAccountState>> found;
        for (const auto& candidate : internetAccountListState().value()) {
            if (candidate->name == name) {
                found.append(candidate);
            }
        }
        return found;
    }

    // Saves the window as <dir>/<name>_<language>.png when VORNALIS_SCREENSHOT_DIR is set.
    void shot(const QString& name)
    {
        const QString dir = qEnvironmentVariable("VORNALIS_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            return;
        }
        QDir().mkpath(dir);
        QTest::qWait(20);
        window->grab().save(QDir(dir).filePath(name + QLatin1Char('_') + language + QStringLiteral(".png")));
    }

    // The window with a pop-up menu drawn where it shows.
    void shotWithPopup(const QString& name, QWidget* popup)
    {
        const QString dir = qEnvironmentVariable("VORNALIS_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            return;
        }
        QTest::qWait(20);
        QPixmap picture = window->grab();
        QPainter painter(&picture);
        painter.drawPixmap(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
        painter.end();
        picture.save(QDir(dir).filePath(name + QLatin1Char('_') + language + QStringLiteral(".png")));
    }

    QTemporaryDir dataDir;
    FakePersonalServer server;
    std::shared_ptr<RecordingReporter> reporter;
    std::unique_ptr<MainWindow> window;
    QString language = QStringLiteral("en");
};

} // namespace vornalis::test
