// The window's shell: the loading overlay shared by overlapping stories, the page of a failed start,
// toasts, in-window dialogs and the back action.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/services/helpers/date_time.h"
#include "gui/pages/create_vault_screens.h"
#include "gui/pages/password_dialog.h"
#include "gui/pages/vault_list_screen.h"
#include "gui/services/dialogs.h"
#include "gui/services/loading_overlay.h"
#include "gui/start_error_view.h"
#include "gui/widgets/emergency_banner.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace vornalis::test {
namespace {

TEST_F(GuiTest, TheLoadingOverlayStaysUntilTheLastOverlappingStoryEnds)
{
    startApp();
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    auto* add = button(list, texts().add_vault());

    showLoader(); // a first story starts
    EXPECT_TRUE(root()->isLoaderShown());
    shot(QStringLiteral("12_loading_overlay"));
    showLoader(QStringLiteral("Verifying")); // a second one overlaps it
    EXPECT_EQ(root()->loadingOverlay()->message(), QStringLiteral("Verifying"));
    hideLoader(); // the first ends: the second still runs behind the overlay
    EXPECT_TRUE(root()->isLoaderShown());
    // Neither a click, nor a key, nor the back action reaches the screen.
    click(add);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(navigator()->depth(), 1);

    hideLoader();
    EXPECT_FALSE(root()->isLoaderShown());
    hideLoader(); // one hide too many changes nothing
    showLoader();
    EXPECT_TRUE(root()->isLoaderShown());
    hideLoader();
    EXPECT_FALSE(root()->isLoaderShown());
    click(add);
    EXPECT_NE(waitForScreen<CreateVaultScreen>(), nullptr);
}

TEST_F(GuiTest, EscapeDismissesTheDialogBeforeLeavingTheScreen)
{
    startApp();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    click(button(navigator()->top(), texts().add_vault()));
    ASSERT_NE(waitForScreen<CreateVaultScreen>(), nullptr);

    auto confirming = showConfirmationDialog(texts().dialog_cancel(), QStringLiteral("?"), texts().ok());
    ASSERT_NE(root()->topDialog(), nullptr);
    // The screen behind the dialog takes neither the focus nor a click.
    EXPECT_FALSE(navigator()->top()->isEnabled());
    key(Qt::Key_Escape);
    EXPECT_FALSE(await(std::move(confirming)));
    EXPECT_EQ(root()->topDialog(), nullptr);
    EXPECT_EQ(navigator()->depth(), 2);

    auto confirmed = showConfirmationDialog(texts().dialog_cancel(), QStringLiteral("?"), texts().ok());
    key(Qt::Key_Return);
    EXPECT_TRUE(await(std::move(confirmed)));

    QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_NE(waitForScreen<VaultListScreen>(), nullptr);
    // The vault list is the bottom screen: back there does nothing.
    key(Qt::Key_Escape);
    EXPECT_EQ(navigator()->depth(), 1);
}

TEST_F(GuiTest, AnErrorToastReplacesThePreviousOne)
{
    startApp();
    VornalisNotifications::error(QStringLiteral("first"));
    VornalisNotifications::error(QStringLiteral("second"));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("second")});
    VornalisNotifications::multiple({{QStringLiteral("a"), NotificationType::success},
                                     {QStringLiteral("b"), NotificationType::error}});
    EXPECT_EQ(toasts(), (QStringList{QStringLiteral("second"), QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(GuiTest, PasswordDialogWithoutCheckAnswersTheTypedTextAndRefusesAnEmptyOne)
{
    startApp();
    auto asking = showPasswordDialog(texts().type_master_password());
    auto* dialog = qobject_cast<PasswordDialog*>(root()->topDialog());
    ASSERT_NE(dialog, nullptr);
    key(Qt::Key_Return);
    EXPECT_TRUE(showsText(dialog, texts().field_required()));
    typeText(QStringLiteral("abc"));
    key(Qt::Key_Return);
    EXPECT_EQ(await(std::move(asking)), std::optional<QString>(QStringLiteral("abc")));

    auto cancelled = showPasswordDialog(texts().type_master_password());
    closePasswordDialogIfShown();
    EXPECT_EQ(await(std::move(cancelled)), std::nullopt);
    closePasswordDialogIfShown(); // none open: nothing happens
}

TEST_F(GuiTest, AnImposedWaitDisablesContinueAndCountsDown)
{
    startApp();
    int checks = 0;
    auto asking = showPasswordDialog(texts().type_master_password(), [&checks](QString) -> QCoro::Task<CheckPasswordResult> {
        ++checks;
        CheckPasswordResult result = CheckPasswordTemporized{DateTime::now().addMicroseconds(1'500'000)};
        co_return result;
    });
    auto* dialog = qobject_cast<PasswordDialog*>(root()->topDialog());
    typeText(QStringLiteral("abc"));
    key(Qt::Key_Return);
    auto* proceed = button(dialog, texts().dialog_continue());
    ASSERT_TRUE(waitFor([&] { return !proceed->isEnabled(); }));
    EXPECT_TRUE(showsText(dialog, texts().too_many_attempts(QStringLiteral("1\""))));
    key(Qt::Key_Return); // ignored during the wait
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(waitFor([&] { return proceed->isEnabled(); }, 20000));
    closePasswordDialogIfShown();
    await(std::move(asking));
}

TEST(NextRetryTimer, ReadsMinutesAndSeconds)
{
    EXPECT_EQ(NextRetryTimer::formatRemaining(90), QStringLiteral("1'30\""));
    EXPECT_EQ(NextRetryTimer::formatRemaining(5), QStringLiteral("5\""));
    EXPECT_EQ(NextRetryTimer::formatRemaining(60), QStringLiteral("1'0\""));
}

TEST_F(GuiTest, ABrokenVaultListShowsTheStartErrorPage)
{
    // A vault list that cannot be read.
    ASSERT_TRUE(QDir(dataDir.path()).mkdir(QStringLiteral("v6-vaults.json")));
    startApp(QLocale(QLocale::French));
    auto* page = qobject_cast<StartErrorView*>(window->centralWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(showsText(page, texts().start_error_advice(QStringLiteral(VORNALIS_SUPPORT_EMAIL))));
    EXPECT_TRUE(showsText(page, QStringLiteral("L'application n'a pas pu s'initialiser.\n\nNe désinstallez pas "
                                               "l'application pour ne pas perdre vos données.\n\nÉcrivez à ")
                                    + QStringLiteral(VORNALIS_SUPPORT_EMAIL) + QLatin1Char('.')));
    EXPECT_FALSE(page->findChild<QPlainTextEdit*>()->toPlainText().trimmed().isEmpty());
    EXPECT_EQ(reporter->contexts(), QStringList{QStringLiteral("bootstrap")});
    shot(QStringLiteral("00_start_error"));
}

} // namespace
} // namespace vornalis::test

namespace vornalis::test {
namespace {

TEST_F(GuiTest, AnUrgentMessageWithoutTheUsersLanguageShowsTheOtherOne)
{
    startApp();
    auto* banner = window->findChild<EmergencyMessageBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    EmergencyMessage message;
    message.texts = {{QStringLiteral("fr"), QStringLiteral("Maintenance ce soir")}, {QStringLiteral("en"), QString()}};
    emergencyMessageBannerState().setValue(EmergencyMessageBannerState{false, message});
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(showsText(banner, texts().emergency_urgent()));
    EXPECT_EQ(banner->shownText(), QString());
    click(button(banner, texts().emergency_toggle()));
    EXPECT_TRUE(emergencyMessageBannerState().value().isExpanded);
    EXPECT_EQ(banner->shownText(), QStringLiteral("Maintenance ce soir"));
    shot(QStringLiteral("14_urgent_message"));

    message.texts = {{QStringLiteral("fr"), QStringLiteral("Maintenance ce soir")},
                     {QStringLiteral("en"), QStringLiteral("Maintenance tonight")}};
    EXPECT_EQ(EmergencyMessageBanner::textFor(message, QStringLiteral("en")), QStringLiteral("Maintenance tonight"));
    EXPECT_EQ(EmergencyMessageBanner::textFor(message, QStringLiteral("fr")), QStringLiteral("Maintenance ce soir"));
}

} // namespace
} // namespace vornalis::test
