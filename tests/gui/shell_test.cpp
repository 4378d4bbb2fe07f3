// The window's shell: the loading overlay shared by overlapping stories, the page of a failed start,
// toasts, in-window dialogs, the back action and the breadcrumbs of the screens pushed and popped.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/stories/story_frame.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/settings/settings_screens.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/emergency_banner.h"
#include "gui/shell/loading_overlay.h"
#include "gui/shell/password_dialog.h"
#include "gui/startup/start_error_view.h"
#include "gui/vaults/create_vault_screens.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "vornalis_core/platform_interface/desktop_services.h"

#include <QCoroTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace vornalis::test {
namespace {

TEST_F(GuiTest, TheLoadingOverlayBlocksInputAndTheLastCallWins)
{
    startApp();
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    // Kept for the whole test, since the click that must be ignored under the overlay and the
    // click that must work at the end go to the same button.
    auto* add = button(list, texts().add_vault());

    showLoader(); // a first story starts
    EXPECT_TRUE(root()->isLoaderShown());
    shot(QStringLiteral("12_loading_overlay"));
    showLoader(QStringLiteral("Verifying")); // a second one overlaps it: its message replaces the first
    EXPECT_EQ(root()->loadingOverlay()->message(), QStringLiteral("Verifying"));
    // Neither a click, nor a key, nor the back action reaches the screen.
    click(add);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // Lets events run for a moment, so that an input wrongly let through would have time to push
    // or pop a screen before the depth is read.
    QTest::qWait(20);
    EXPECT_EQ(navigator()->depth(), 1);

    hideLoader(); // one hide is enough, whatever number of shows came before
    // Two shows came before this single hide: an overlay that counted them would still stand at 1
    // and stay up.
    EXPECT_FALSE(root()->isLoaderShown());
    hideLoader(); // one hide too many changes nothing
    EXPECT_FALSE(root()->isLoaderShown());
    // A show after a surplus hide must still take effect at once. Given no message, it also drops
    // "Verifying", which the earlier show had left.
    showLoader();
    EXPECT_TRUE(root()->isLoaderShown());
    EXPECT_EQ(root()->loadingOverlay()->message(), QString()) << "the spinner alone";
    hideLoader();
    EXPECT_FALSE(root()->isLoaderShown());
    // The click swallowed under the overlay now opens the creation screen, which proves that the
    // depth stayed at 1 because of the overlay and not because of a dead button.
    click(add);
    EXPECT_NE(waitForScreen<CreateVaultScreen>(), nullptr);
}

// A story that fails, wherever it throws, leaves no overlay behind it: the window takes input again.
TEST_F(GuiTest, AStoryThatThrowsLeavesNoOverlay)
{
    startApp();
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    struct Case {
        const char* label;
        std::function<void()> fail;
    };
    // One exception type of the application and one from the standard library: taking the overlay
    // down must not depend on what is thrown.
    const Case cases[] = {
        {"a failure of ours", [] { throw VaultLockedException(); }},
        {"a programming error", [] { throw std::logic_error("bug"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Counted anew for each case, so that exactly 1 is expected each time: the handler is
        // neither skipped nor called twice.
        int failures = 0;
        bool shownWhileRunning = false;
        // The story runs to its end within this statement, so the locals captured by reference
        // outlive its suspension. The last argument receives the exception, which therefore does
        // not come out of await.
        await(runStory(
            QStringLiteral("storyThatThrows"),
            [&](StoryRun& run) -> QCoro::Task<void> {
                run.start();
                // Noted from inside the story, because the overlay is already gone by the time
                // await returns.
                shownWhileRunning = root()->isLoaderShown();
                // Suspends the story, so that the throw happens after it has been resumed by the
                // event loop and not during the first call.
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                c.fail();
            },
            [&failures](std::exception_ptr) { ++failures; }));
        EXPECT_TRUE(shownWhileRunning);
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(root()->isLoaderShown());
    }
    // A real click completes the check of the flag: the window must also take input again after
    // both failures.
    click(button(list, texts().add_vault()));
    EXPECT_NE(waitForScreen<CreateVaultScreen>(), nullptr);
}

TEST_F(GuiTest, EscapeDismissesTheDialogBeforeLeavingTheScreen)
{
    startApp();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    click(button(navigator()->top(), texts().add_vault()));
    // The creation screen brings the depth to 2, so an Escape that went past the dialog to the
    // screen would be seen as a depth of 1.
    ASSERT_NE(waitForScreen<CreateVaultScreen>(), nullptr);

    // The dialog is already open when this call returns, as the next check requires; the returned
    // task only carries the answer, collected later by await.
    auto confirming =
        showConfirmationDialog(Question::shareCredential, texts().dialog_cancel(), QStringLiteral("?"), texts().ok());
    ASSERT_NE(root()->topDialog(), nullptr);
    // The screen behind the dialog takes neither the focus nor a click.
    EXPECT_FALSE(navigator()->top()->isEnabled());
    key(Qt::Key_Escape);
    // Escape answers the question with false, so the caller's await ends instead of waiting for a
    // button.
    EXPECT_FALSE(await(std::move(confirming)));
    EXPECT_EQ(root()->topDialog(), nullptr);
    EXPECT_EQ(navigator()->depth(), 2);

    // The same question again, for the other answer: Return accepts it without the focus being
    // moved first.
    auto confirmed =
        showConfirmationDialog(Question::shareCredential, texts().dialog_cancel(), QStringLiteral("?"), texts().ok());
    key(Qt::Key_Return);
    EXPECT_TRUE(await(std::move(confirmed)));

    // With no dialog left, the back shortcut reaches the navigator and takes the depth from 2 to
    // 1.
    QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_NE(waitForScreen<VaultListScreen>(), nullptr);
    // The vault list is the bottom screen: back there does nothing.
    key(Qt::Key_Escape);
    EXPECT_EQ(navigator()->depth(), 1);
}

TEST_F(GuiTest, EachScreenPushedOrPoppedLeavesABreadcrumbThatNamesTheScreensOnly)
{
    startApp();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    createPersonalVault(QStringLiteral("Test"));
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    openInternetAccountCreation();
    ASSERT_NE(waitForScreen<InternetAccountCreationScreen>(), nullptr);
    // What the user types stays out of the breadcrumbs, even when the screen is left unsaved.
    const QString typed = QStringLiteral("Private-Bank-Name-42");
    typeText(typed);
    // Going back with unsaved text does not leave at once: a dialog asks first, and the pop is
    // logged only after the user confirms.
    QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    // The label is looked up in capitals, as this dialog's button carries it.
    click(button(root()->topDialog(), texts().browser_setup_leave().toUpper()));
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);

    QStringList navigation;
    // Every log is searched for the typed text, whatever its prefix; only those about navigation
    // are kept for the comparison below.
    for (const QString& text : reporter->logs) {
        EXPECT_FALSE(text.contains(typed)) << text.toStdString();
        if (text.startsWith(QStringLiteral("Navigation: "))) {
            navigation.append(text);
        }
    }
    // The whole list is compared, so a missing, doubled or misplaced breadcrumb fails. Screens
    // appear under fixed names: the vault called "Test" is logged as plain "vault".
    EXPECT_EQ(navigation,
              (QStringList{QStringLiteral("Navigation: push vault_list"),
                           QStringLiteral("Navigation: push vault over vault_list"),
                           QStringLiteral("Navigation: push account_creation over vault"),
                           QStringLiteral("Navigation: pop account_creation back to vault")}));
}

TEST_F(GuiTest, AnErrorToastReplacesThePreviousOne)
{
    startApp();
    VornalisNotifications::error(QStringLiteral("first"));
    VornalisNotifications::error(QStringLiteral("second"));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("second")});
    // A group adds one toast for each entry and removes none: from [second] the list becomes
    // [second, a, b], although "b" is an error too.
    VornalisNotifications::multiple(
        {{QStringLiteral("a"), NotificationType::success}, {QStringLiteral("b"), NotificationType::error}});
    EXPECT_EQ(toasts(), (QStringList{QStringLiteral("second"), QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(GuiTest, PasswordDialogWithoutCheckAnswersTheTypedTextAndRefusesAnEmptyOne)
{
    startApp();
    // With no check passed, the dialog has nothing to compare the password with: its answer is the
    // typed text itself.
    auto asking = showPasswordDialog(texts().type_master_password());
    auto* dialog = qobject_cast<PasswordDialog*>(root()->topDialog());
    ASSERT_NE(dialog, nullptr);
    // Return on the empty field shows an error and leaves the dialog open, with the focus still in
    // the field for the typing that follows.
    key(Qt::Key_Return);
    EXPECT_TRUE(showsText(dialog, texts().field_required()));
    typeText(QStringLiteral("abc"));
    key(Qt::Key_Return);
    EXPECT_EQ(await(std::move(asking)), std::optional<QString>(QStringLiteral("abc")));

    auto cancelled = showPasswordDialog(texts().type_master_password());
    // Closing from code must also finish the pending task, with no value, or the await below would
    // never return.
    closePasswordDialogIfShown();
    EXPECT_EQ(await(std::move(cancelled)), std::nullopt);
    closePasswordDialogIfShown(); // none open: nothing happens
}

// "Wrong password" appears below the field without moving it, nor the buttons, in either language.
class PasswordDialogSteadyTest : public GuiTest {
protected:
    // Positions are taken in window coordinates, so a shift is caught whether a control moves
    // inside the dialog or the dialog itself moves or grows around its centre.
    void checkAWrongPasswordMovesNothing(const QLocale& locale)
    {
        startApp(locale);
        // The check refuses whatever is typed, so one Return is enough to reach the error.
        auto asking =
            showPasswordDialog(texts().type_master_password(), [](QString) -> QCoro::Task<CheckPasswordResult> {
                CheckPasswordResult result = CheckPasswordFailed{};
                co_return result;
            });
        auto* dialog = qobject_cast<PasswordDialog*>(root()->topDialog());
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>();
        auto* proceed = button(dialog, texts().dialog_continue());
        // Placed where it shows as it opens: it does not move a moment later either.
        const QPoint fieldAt = field->mapTo(window.get(), QPoint());
        const QPoint continueAt = proceed->mapTo(window.get(), QPoint());
        typeText(QStringLiteral("abc"));
        key(Qt::Key_Return);
        // The check is a coroutine, so its error may appear some time after Return; comparing
        // positions before that would prove nothing.
        ASSERT_TRUE(waitFor([&] { return showsText(dialog, texts().wrong_password()); }));
        // Leaves time for a late layout pass or an animation to move something before the
        // positions are compared.
        QTest::qWait(400);
        EXPECT_EQ(field->mapTo(window.get(), QPoint()), fieldAt);
        EXPECT_EQ(proceed->mapTo(window.get(), QPoint()), continueAt);
        // A wrong password leaves the dialog open, so it has to be closed here for the pending
        // task to end.
        closePasswordDialogIfShown();
        await(std::move(asking));
    }
};

TEST_F(PasswordDialogSteadyTest, AWrongPasswordMovesNothingInEnglish)
{
    checkAWrongPasswordMovesNothing(QLocale(QLocale::English));
}

TEST_F(PasswordDialogSteadyTest, AWrongPasswordMovesNothingInFrench)
{
    checkAWrongPasswordMovesNothing(QLocale(QLocale::French));
}

TEST_F(GuiTest, AnImposedWaitDisablesContinueAndCountsDown)
{
    startApp();
    int checks = 0;
    auto asking =
        showPasswordDialog(texts().type_master_password(), [&checks](QString) -> QCoro::Task<CheckPasswordResult> {
            ++checks;
            // A wait of 1.5 seconds reads as 1" in whole seconds, and the extra half second leaves
            // the test time to see that text before the countdown drops below one.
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
    // Still 1 after the second Return: the key must not get round the disabled button and call the
    // check again.
    EXPECT_EQ(checks, 1);
    // The button comes back by itself, with no new input. The limit is far longer than the 1.5
    // seconds imposed, to leave room for a slow machine.
    EXPECT_TRUE(waitFor([&] { return proceed->isEnabled(); }, 20000));
    closePasswordDialogIfShown();
    await(std::move(asking));
}

TEST(NextRetryTimer, ReadsMinutesAndSeconds)
{
    // 90 seconds are 1 minute and a rest of 30. Below a minute the minutes are left out, as for 5;
    // at exactly 60 the seconds stay, as an unpadded 0.
    EXPECT_EQ(NextRetryTimer::formatRemaining(90), QStringLiteral("1'30\""));
    EXPECT_EQ(NextRetryTimer::formatRemaining(5), QStringLiteral("5\""));
    EXPECT_EQ(NextRetryTimer::formatRemaining(60), QStringLiteral("1'0\""));
}

TEST_F(GuiTest, ABrokenVaultListShowsTheStartErrorPageNamingTheFileAndWhatToDo)
{
    // A folder in place of the vault list.
    ASSERT_TRUE(QDir(dataDir.path()).mkdir(QStringLiteral("v6-vaults.json")));
    startApp(QLocale(QLocale::French));
    // A failed start puts the error page in the window's central place, where no navigator or
    // vault list is needed to show it.
    auto* page = qobject_cast<StartErrorView*>(window->centralWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(window->isVisible());
    const QString file = QDir(dataDir.path()).filePath(QStringLiteral("v6-vaults.json"));
    // Both arguments are passed to a single arg call, which fills %1 and %2 in one pass: a percent
    // sign in the folder's path cannot be taken for a placeholder.
    EXPECT_TRUE(showsText(
        page,
        QStringLiteral("Vornalis ne peut pas démarrer\u00a0: autre chose qu'un fichier (un dossier, par exemple) "
                       "se trouve à la place de l'un de ses fichiers\u00a0:\n%1\n\nDéplacez-le hors du "
                       "dossier de données, puis relancez Vornalis.\n\nL'application n'a pas pu s'initialiser.\n\n"
                       "Ne désinstallez pas l'application pour ne pas perdre vos données.\n\nÉcrivez à %2.")
            .arg(file, QStringLiteral(VORNALIS_SUPPORT_EMAIL))));
    // Only the presence of technical details is checked, not their wording.
    EXPECT_FALSE(page->findChild<QPlainTextEdit*>()->toPlainText().trimmed().isEmpty());
    // The failure is reported once, under the start's own context, besides being shown to the
    // user.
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
    // The banner exists as soon as the window does and stays hidden until its state holds a
    // message.
    EXPECT_FALSE(banner->isVisible());
    EmergencyMessage message;
    message.texts = {{QStringLiteral("fr"), QStringLiteral("Maintenance ce soir")}, {QStringLiteral("en"), QString()}};
    // The shared state drives the banner, which follows at once, without a wait. The English text
    // is present but empty, which must count as absent.
    emergencyMessageBannerState().setValue(EmergencyMessageBannerState{false, message});
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(showsText(banner, texts().emergency_urgent()));
    // While folded, the banner shows only its urgent heading; the message's text is not on display
    // yet.
    EXPECT_EQ(banner->shownText(), QString());
    click(button(banner, texts().emergency_toggle()));
    // The toggle writes to the shared state, so the state and the banner agree on whether it is
    // unfolded.
    EXPECT_TRUE(emergencyMessageBannerState().value().isExpanded);
    EXPECT_EQ(banner->shownText(), QStringLiteral("Maintenance ce soir"));
    shot(QStringLiteral("14_urgent_message"));

    message.texts = {{QStringLiteral("fr"), QStringLiteral("Maintenance ce soir")},
                     {QStringLiteral("en"), QStringLiteral("Maintenance tonight")}};
    // With both texts filled in, each language gets its own: the fallback serves only when the
    // wanted one is empty.
    EXPECT_EQ(EmergencyMessageBanner::textFor(message, QStringLiteral("en")), QStringLiteral("Maintenance tonight"));
    EXPECT_EQ(EmergencyMessageBanner::textFor(message, QStringLiteral("fr")), QStringLiteral("Maintenance ce soir"));
}

} // namespace
} // namespace vornalis::test

namespace vornalis::test {
namespace {

// Records the addresses handed to the desktop instead of opening them.
class RecordingLauncher final : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        // Answers success, so that the caller behaves as if the desktop had opened the address.
        return true;
    }
    QList<QUrl> opened;
};

class ShellTextsTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Done here and not at the end of a test, because a failed ASSERT leaves the test early and
    // the recording launcher would stay installed for the next one.
    void TearDown() override
    {
        UrlLauncher::install(nullptr);
        GuiTest::TearDown();
    }
};

// The urgent message comes from the server: its text shows as written, and its link opens only
// when it is a web address, like every other link.
TEST_P(ShellTextsTest, AnUrgentMessageShowsItsTextAsWrittenAndOpensOnlyWebLinks)
{
    startApp(QLocale(QString::fromLatin1(GetParam())));
    // The test keeps its own shared pointer to read the recorded addresses after the launcher has
    // been installed.
    auto launcher = std::make_shared<RecordingLauncher>();
    UrlLauncher::install(launcher);
    auto* banner = window->findChild<EmergencyMessageBanner*>();
    ASSERT_NE(banner, nullptr);
    const QString markup = QStringLiteral("<b>Maintenance</b> <a href=\"https://evil.example\">tonight</a>");
    struct Case {
        QString link;
        bool opens;
    };
    const Case cases[] = {{QStringLiteral("https://status.example.com/today"), true},
                          {QStringLiteral("javascript:alert(1)"), false},
                          {QStringLiteral("file:///etc/passwd"), false}};
    for (const Case& c : cases) {
        EmergencyMessage message;
        message.texts = {{QStringLiteral("fr"), markup}, {QStringLiteral("en"), markup}};
        message.link = c.link;
        // Set unfolded, since the text and the link are looked for among the visible labels.
        emergencyMessageBannerState().setValue(EmergencyMessageBannerState{true, message});
        QLabel* text = nullptr;
        QLabel* link = nullptr;
        // Searched again for each case, as the labels may change with the message. The text is
        // recognised by its raw content, the link by what the reader sees, as its raw content may
        // hold markup.
        for (auto* label : banner->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(banner)) {
                continue;
            }
            if (label->text() == markup) {
                text = label;
            } else if (shownAs(label) == texts().emergency_more_info()) {
                link = label;
            }
        }
        ASSERT_NE(text, nullptr);
        // The raw text was matched above; this compares what is displayed. Were the tags
        // interpreted, they would vanish from it and the two would differ.
        EXPECT_EQ(shownAs(text), markup);
        ASSERT_NE(link, nullptr);
        launcher->opened.clear();
        // Stands for a click on the link. The signal carries only "#", so the address that opens
        // has to come from the message.
        Q_EMIT link->linkActivated(QStringLiteral("#"));
        if (c.opens) {
            EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl(c.link)}) << c.link.toStdString();
        } else {
            // The toast is the refusal's visible sign; once it shows, the empty record below means
            // that nothing was opened.
            EXPECT_TRUE(waitFor([&] { return toasts() == QStringList{texts().unsupported_url_scheme_exception()}; }))
                << c.link.toStdString() << ": " << toasts().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(launcher->opened.isEmpty()) << c.link.toStdString();
        }
    }
}

// A name the user typed shows as typed, also when it looks like markup: in the list of vaults, in
// the title of the open vault and in the heading of its settings.
TEST_P(ShellTextsTest, AVaultNameShowsAsTyped)
{
    startApp(QLocale(QString::fromLatin1(GetParam())));
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    const QString name = QStringLiteral("<i>Home</i><br>safe");
    createPersonalVault(name);
    // Returns to the bottom screen, whatever the creation of the vault has left on top.
    navigator()->popToRoot();
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    // The label may hold more than the name, hence contains; its displayed text must equal its raw
    // text. Read as markup, this name would lose its tags and show "Home" and "safe" on two lines.
    const auto showsAsTyped = [&](QWidget* within) {
        // Looks through the labels again at each try, because a screen just opened may not have
        // filled them in yet.
        return waitFor(
            [&] {
                for (auto* label : within->findChildren<QLabel*>()) {
                    if (label->isVisibleTo(within) && label->text().contains(name) && shownAs(label) == label->text()) {
                        return true;
                    }
                }
                return false;
            },
            2000);
    };
    EXPECT_TRUE(showsAsTyped(list)) << "in the list of vaults";
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    auto* vault = waitForScreen<VaultScreen>();
    ASSERT_NE(vault, nullptr);
    EXPECT_TRUE(showsAsTyped(vault)) << "in the title of the open vault";
    click(vault->settingsButton());
    auto* settings = waitForScreen<VaultSettingsScreen>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(showsAsTyped(settings)) << "in the heading of its settings";
}

// Each of the two parameterised tests runs once for each language, four runs in all, and each run
// starts the application with that locale.
INSTANTIATE_TEST_SUITE_P(Languages, ShellTextsTest, ::testing::Values("en", "fr"));

} // namespace
} // namespace vornalis::test
