// The keyboard conventions every screen shares, in English and in French: Return and Enter press
// any focused button as Space does (icon-only ones included); Escape closes and clears but never
// locks, while Alt+Left, the lock button and Ctrl+L do; Ctrl+F, Ctrl+N, Ctrl+L and Ctrl+Q; a
// confirmation that loses data starts on its harmless button; a changed form asks before it is
// left; every control shows its focus without changing size; Tab follows the screen.
#include "accessible_focus.h"
#include "clipboard_gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "gui/browser/browser_setup_screens.h"
#include "gui/contacts/new_contact_screens.h"
#include "gui/contacts/vault_recovery_screens.h"
#include "gui/credentials/connector_account_screens.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/credentials/password_generator_sheet.h"
#include "gui/credentials/password_history_screen.h"
#include "gui/credentials/secure_code_screens.h"
#include "gui/devices/device_pairing_screens.h"
#include "gui/exchange/import_credentials_screen.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/speed_dial.h"
#include "gui/kit/sync_button.h"
#include "gui/organisation/pro_setup_screens.h"
#include "gui/payments/payment_screens.h"
#include "gui/settings/settings_screens.h"
#include "gui/settings/vault_password_screen.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/main_window.h"
#include "gui/vaults/create_vault_screens.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/fake_org_server.h"
#include "unfold_in_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace vornalis::test {
namespace {

class KeyboardConventionsTest : public ClipboardGuiTest {
protected:
    // expectTabFollowsTheScreen on each page, pushed in turn above what is shown and taken off again.
    void expectTabFollowsEachPushedScreen(const std::vector<std::pair<Screen*, const char*>>& pages);
    // A vault "Test" holding the account "Forum", open on its screen.
    VaultScreen* openVaultWithAnAccount()
    {
        startInParamLanguage();
        waitForScreen<VaultListScreen>();
        vault = createVaultThroughStory();
        await(storyAddInternetAccount(
            {.name = QStringLiteral("Forum"),
             .login = QStringLiteral("me@example.org"),
             .password = QStringLiteral("hunter2"),
             .urls = {QStringLiteral("https://forum.example.com")},
             .parentID = QStringLiteral("0_0")},
            [] { ADD_FAILURE(); }, [] {}));
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        auto* screen = waitForScreen<VaultScreen>();
        waitFor([] { return synchronizationState().value() != SyncState::syncing; });
        return screen;
    }

    QString accountId() const { return internetAccountListState().value().first()->id; }

    // Focuses `widget` as Tab would and presses `k` there.
    static void pressOn(QWidget* widget, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_NE(widget, nullptr);
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), widget) << widget->accessibleName().toStdString();
        key(k, modifiers);
    }

    QPushButton* dialogButton(const QString& text) const
    {
        InWindowDialog* dialog = root()->topDialog();
        if (!dialog) {
            return nullptr;
        }
        for (auto* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }

    std::shared_ptr<PersoVaultOrchestrator> vault;
};

TEST_P(KeyboardConventionsTest, ReturnAndEnterPressEveryKindOfFocusedButtonAsSpaceDoes)
{
    VaultScreen* screen = openVaultWithAnAccount();
    ASSERT_NE(screen, nullptr);
    const QString id = accountId();

    // Each case: how to reach the button from the vault screen, what pressing it does, and how to
    // come back to the vault screen.
    struct Case {
        const char* what;
        std::function<QWidget*()> reach;
        std::function<bool()> pressed;
        std::function<void()> back;
    };
    const auto backToVault = [this, screen] {
        navigator()->popUntil([screen](Screen* s) { return s == screen; });
        ASSERT_EQ(waitForScreen<VaultScreen>(), screen);
    };
    const auto creation = [this] { return qobject_cast<InternetAccountCreationScreen*>(navigator()->top()); };
    int callsBefore = 0;
    const QList<Case> cases = {
        {"the round + button", [&] { return button(screen, texts().add_menu_name()); },
         [&] {
             auto* add = qobject_cast<SpeedDialButton*>(button(screen, texts().add_menu_name()));
             return add && add->isOpen();
         },
         [&] {
             key(Qt::Key_Escape);
             backToVault();
         }},
        {"the add menu's account entry",
         [&] {
             auto* add = qobject_cast<SpeedDialButton*>(button(screen, texts().add_menu_name()));
             add->open();
             return static_cast<QWidget*>(add->entryButtons().first());
         },
         [&] { return creation() != nullptr; }, backToVault},
        {"the add menu's import entry",
         [&] {
             auto* add = qobject_cast<SpeedDialButton*>(button(screen, texts().add_menu_name()));
             add->open();
             return static_cast<QWidget*>(add->entryButtons().last());
         },
         [&] { return qobject_cast<ImportCredentialsScreen*>(navigator()->top()) != nullptr; }, backToVault},
        {"the sync button",
         [&] {
             callsBefore = int(server.calls().size());
             return static_cast<QWidget*>(screen->findChild<SyncButton*>());
         },
         [&] { return server.calls().size() > callsBefore; },
         [&] { waitFor([] { return synchronizationState().value() != SyncState::syncing; }); }},
        {"the form's generator button",
         [&] {
             openInternetAccountCreation();
             return static_cast<QWidget*>(waitForScreen<InternetAccountCreationScreen>()->form()->generatorButton());
         },
         [&] { return qobject_cast<PasswordGeneratorSheet*>(root()->topDialog()) != nullptr; },
         [&] {
             key(Qt::Key_Escape);
             waitFor([&] { return root()->topDialog() == nullptr; });
             backToVault();
         }},
        {"the form's eye button",
         [&] {
             openInternetAccountCreation();
             return static_cast<QWidget*>(waitForScreen<InternetAccountCreationScreen>()->form()->passwordEyeButton());
         },
         [&] { return creation() && creation()->form()->passwordField()->echoMode() == QLineEdit::Normal; },
         backToVault},
        {"the password card's history button",
         [&] {
             auto* cards = unfoldInList<InternetAccountTileContent>(screen, id);
             return static_cast<QWidget*>(cards->passwordCard()->historyButton());
         },
         [&] { return qobject_cast<PasswordHistoryScreen*>(navigator()->top()) != nullptr; }, backToVault},
    };
    for (const Qt::Key pressedKey : {Qt::Key_Return, Qt::Key_Enter}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (pressedKey == Qt::Key_Enter ? " (Enter)" : " (Return)"));
            QWidget* target = c.reach();
            pressOn(target, pressedKey, pressedKey == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_TRUE(waitFor(c.pressed, 5000));
            c.back();
        }
    }

    // The lock button, last: the vault locks and the list comes back.
    pressOn(button(screen, texts().lock_vault()), Qt::Key_Return);
    EXPECT_NE(waitForScreen<VaultListScreen>(), nullptr);
    EXPECT_FALSE(vault->isUnlocked());
}

TEST_P(KeyboardConventionsTest, EscapeClearsTheSearchThenLeavesItAndNeverLocks)
{
    VaultScreen* screen = openVaultWithAnAccount();
    ASSERT_NE(screen, nullptr);
    CredentialsView* credentials = credentialsOf(screen);
    QLineEdit* search = credentials->searchField();
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 1; }));

    search->setFocus(Qt::TabFocusReason);
    typeText(QStringLiteral("zz"));
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 0; }));
    key(Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(focused(), search) << "the first Escape only clears";
    EXPECT_TRUE(waitFor([&] { return searchState().value().isEmpty() && credentials->model()->rowCount() == 1; }));
    key(Qt::Key_Escape);
    EXPECT_NE(focused(), search) << "the second Escape leaves the field";
    ASSERT_NE(focused(), nullptr);
    EXPECT_TRUE(screen->isAncestorOf(focused()));

    // Escape anywhere else on the vault screen does nothing at all, a lock least of all.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Escape);
    }
    QTest::qWait(50);
    EXPECT_EQ(navigator()->top(), screen);
    EXPECT_TRUE(vault->isUnlocked());
    EXPECT_FALSE(screen->isLockPending());

    // Escape still closes what lies above the vault screen, and the back action still locks.
    openInternetAccountEdition(accountId());
    ASSERT_NE(waitForScreen<InternetAccountEditionScreen>(), nullptr);
    key(Qt::Key_Escape);
    ASSERT_EQ(waitForScreen<VaultScreen>(), screen);
    EXPECT_TRUE(vault->isUnlocked());
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_NE(waitForScreen<VaultListScreen>(), nullptr);
    EXPECT_FALSE(vault->isUnlocked());
}

TEST_P(KeyboardConventionsTest, StandardShortcutsReachTheScreensActionsAndTheTooltipsNameThem)
{
    VaultScreen* screen = openVaultWithAnAccount();
    ASSERT_NE(screen, nullptr);
    CredentialsView* credentials = credentialsOf(screen);

    // The tooltips name the shortcuts.
    struct Tip {
        QWidget* widget;
        QString shortcut;
    };
    auto* add = qobject_cast<SpeedDialButton*>(button(screen, texts().add_menu_name()));
    ASSERT_NE(add, nullptr);
    add->open();
    for (const Tip& tip : {Tip{credentials->searchField(), QStringLiteral("Ctrl+F")},
                           Tip{add->entryButtons().first(), QStringLiteral("Ctrl+N")},
                           Tip{button(screen, texts().lock_vault()), QStringLiteral("Ctrl+L")}}) {
        ASSERT_NE(tip.widget, nullptr);
        EXPECT_TRUE(tip.widget->toolTip().contains(tip.shortcut)) << tip.widget->toolTip().toStdString();
    }
    add->close();

    // Ctrl+F: from the list to the search field.
    credentials->list()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(focused(), credentials->searchField());

    // Ctrl+N: a new internet account; an untouched form leaves on Escape without a question.
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_NE(waitForScreen<InternetAccountCreationScreen>(), nullptr);
    key(Qt::Key_Escape);
    EXPECT_EQ(waitForScreen<VaultScreen>(), screen);
    EXPECT_EQ(root()->topDialog(), nullptr);

    // Ctrl+N is the vault screen's: above it, it does nothing.
    openInternetAccountEdition(accountId());
    auto* edition = waitForScreen<InternetAccountEditionScreen>();
    ASSERT_NE(edition, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    QTest::qWait(20);
    EXPECT_EQ(navigator()->top(), edition);

    // Ctrl+L locks from a screen above the vault screen too.
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_NE(waitForScreen<VaultListScreen>(), nullptr);
    EXPECT_FALSE(vault->isUnlocked());

    // Ctrl+Q ends the program, once the vaults are written and locked.
    auto session = std::make_shared<RecordingDesktopSession>();
    installDesktopSession(session);
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&session] { return session->quits == 1; }));
}

TEST_P(KeyboardConventionsTest, AConfirmationThatLosesDataStartsOnItsHarmlessButton)
{
    startInParamLanguage();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    struct Case {
        const char* what;
        std::function<QCoro::Task<bool>()> open;
        QString focusedLabel;
        bool answerOnReturn;
    };
    const QList<Case> cases = {
        {"a deletion",
         [] { return showDeletionConfirmationDialog(Question::deletePaymentItem, QStringLiteral("Delete it?")); },
         texts().dialog_cancel(), false},
        {"a destructive confirmation",
         [] {
             return showConfirmationDialog(Question::lockLosingUnsentChanges, QStringLiteral("KEEP"),
                                           QStringLiteral("Lose it?"), QStringLiteral("LOSE"));
         },
         QStringLiteral("KEEP"), false},
        {"a confirmation that stops a procedure",
         [] {
             return showConfirmationDialog(Question::quitPairing, QStringLiteral("STAY"), QStringLiteral("Stop it?"),
                                           QStringLiteral("STOP"));
         },
         QStringLiteral("STAY"), false},
        {"a confirmation that gives access",
         [] {
             return showConfirmationDialog(Question::giveOrganisationAccess, QStringLiteral("NO"),
                                           QStringLiteral("Give it?"), QStringLiteral("GIVE"));
         },
         QStringLiteral("NO"), false},
        {"leaving a changed form", [] { return confirmDiscardChanges(); }, texts().browser_setup_stay().toUpper(),
         false},
        {"a harmless confirmation",
         [] {
             return showConfirmationDialog(Question::shareCredential, QStringLiteral("NO"), QStringLiteral("Go on?"),
                                           QStringLiteral("YES"));
         },
         QStringLiteral("YES"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<bool> answer;
        auto asking = [](std::function<QCoro::Task<bool>()> open, std::optional<bool>* out) -> QCoro::Task<void> {
            *out = co_await open();
        }(c.open, &answer);
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
        auto* first = qobject_cast<QPushButton*>(focused());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->text(), c.focusedLabel);
        key(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.answerOnReturn);
    }
}

TEST_P(KeyboardConventionsTest, LeavingAChangedFormAsksFirstAndStayingKeepsWhatWasTyped)
{
    VaultScreen* screen = openVaultWithAnAccount();
    ASSERT_NE(screen, nullptr);
    const QString stay = texts().browser_setup_stay().toUpper();
    const QString leave = texts().browser_setup_leave().toUpper();

    // Each way out of a form: Escape, Alt+Left and the app bar's back arrow.
    struct Way {
        const char* what;
        std::function<void(Screen*)> leave;
    };
    const QList<Way> ways = {
        {"Escape", [](Screen*) { key(Qt::Key_Escape); }},
        {"Alt+Left", [](Screen*) { key(Qt::Key_Left, Qt::AltModifier); }},
        {"the back arrow", [](Screen* form) { click(form->findChild<AppBar*>()->backButton()); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // A creation: typed into, it asks; "Stay on page" keeps the text, "Leave page" drops it.
        openInternetAccountCreation();
        auto* creation = waitForScreen<InternetAccountCreationScreen>();
        ASSERT_NE(creation, nullptr);
        typeText(QStringLiteral("Draft"));
        way.leave(creation);
        ASSERT_TRUE(waitFor([&] { return dialogButton(leave) != nullptr; }));
        EXPECT_EQ(focused(), dialogButton(stay));
        key(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
        EXPECT_EQ(navigator()->top(), creation);
        EXPECT_EQ(creation->form()->nameField()->text(), QStringLiteral("Draft"));
        creation->form()->nameField()->setFocus();
        way.leave(creation);
        ASSERT_TRUE(waitFor([&] { return dialogButton(leave) != nullptr; }));
        pressOn(dialogButton(leave), Qt::Key_Return);
        EXPECT_EQ(waitForScreen<VaultScreen>(), screen);
        EXPECT_EQ(internetAccountListState().value().size(), 1) << "nothing was saved";

        // An edition: untouched, it leaves at once; changed, it asks.
        openInternetAccountEdition(accountId());
        auto* edition = waitForScreen<InternetAccountEditionScreen>();
        ASSERT_NE(edition, nullptr);
        way.leave(edition);
        EXPECT_EQ(waitForScreen<VaultScreen>(), screen);
        EXPECT_EQ(root()->topDialog(), nullptr);
        openInternetAccountEdition(accountId());
        edition = waitForScreen<InternetAccountEditionScreen>();
        ASSERT_NE(edition, nullptr);
        edition->form()->loginField()->setFocus();
        typeText(QStringLiteral("x"));
        way.leave(edition);
        ASSERT_TRUE(waitFor([&] { return dialogButton(leave) != nullptr; }));
        key(Qt::Key_Escape); // dismissing the question is staying
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
        EXPECT_EQ(navigator()->top(), edition);
        edition->form()->loginField()->setFocus();
        key(Qt::Key_Backspace); // back to what was stored: nothing to lose
        way.leave(edition);
        EXPECT_EQ(waitForScreen<VaultScreen>(), screen);
        EXPECT_EQ(root()->topDialog(), nullptr);
    }
}

// The visible controls Tab reaches inside `within`, in Tab's order, starting from the first one.
QList<QWidget*> tabStopsOf(QWidget* within)
{
    QList<QWidget*> stops;
    QWidget* w = within;
    for (int guard = 0; guard < 500; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == within) {
            break;
        }
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() && within->isAncestorOf(w)
            && !stops.contains(w)) {
            stops.append(w);
        }
    }
    return stops;
}

QString nameOfControl(const QWidget* w)
{
    const QString name =
        w->accessibleName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->accessibleName();
    return name;
}

// A button drawn in a colour of its own (the screen's main action, a vault of the list, a round
// one), not a flat one.
bool isFilledButton(const QWidget* w)
{
    const QString role = w->property("role").toString();
    if (qobject_cast<const QPushButton*>(w)) {
        return role == QLatin1String("raised") || role == QLatin1String("persoVault")
            || role == QLatin1String("proVault");
    }
    return qobject_cast<const QToolButton*>(w) && (role == QLatin1String("raised") || role == QLatin1String("round"));
}

double relativeLuminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

// The share of the pixels that the focus changes at a glance: a contrast of at least 1.5 to 1
// between the two looks of the same pixel.
double shareChangedAtAGlance(const QImage& before, const QImage& after)
{
    if (before.size() != after.size() || before.isNull()) {
        return 0;
    }
    qsizetype changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const double a = relativeLuminance(before.pixel(x, y));
            const double b = relativeLuminance(after.pixel(x, y));
            if ((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= 1.5) {
                ++changed;
            }
        }
    }
    return double(changed) / (qsizetype(before.width()) * before.height());
}

// Every control shows that it has the focus (it looks different; a filled button over most of
// itself, since a thin edge of another colour goes unseen on it), and the focus changes neither
// its size nor, for a push button, the room its text needs.
void expectFocusShowsWithoutClipping(QWidget* within, const char* where)
{
    SCOPED_TRACE(where);
    QWidget* elsewhere = nullptr;
    const QList<QWidget*> stops = tabStopsOf(within);
    ASSERT_FALSE(stops.isEmpty());
    for (QWidget* w : stops) {
        SCOPED_TRACE(nameOfControl(w).toStdString());
        elsewhere = w == stops.first() ? stops.last() : stops.first();
        elsewhere->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage unfocused = w->grab().toImage();
        const QSize hintUnfocused = w->sizeHint();
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus());
        const QImage withFocus = w->grab().toImage();
        EXPECT_NE(unfocused, withFocus) << "the focus does not show";
        if (isFilledButton(w)) {
            EXPECT_GE(shareChangedAtAGlance(unfocused, withFocus), 0.5) << "the focus shows only along the edge";
        }
        EXPECT_EQ(w->sizeHint(), hintUnfocused) << "the focus changes the control's size";
        if (auto* push = qobject_cast<QPushButton*>(w); push && !push->text().isEmpty()) {
            EXPECT_GE(push->width(), push->sizeHint().width()) << "its text is clipped";
        }
    }
}

TEST_P(KeyboardConventionsTest, EveryControlShowsItsFocusWithoutClippingItsText)
{
    startInParamLanguage();
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    expectFocusShowsWithoutClipping(list, "the vault list (empty)");

    // The vault set-up screens and their "Continue" and "Finish" buttons.
    click(button(list, texts().add_vault()));
    auto* kind = waitForScreen<CreateVaultScreen>();
    ASSERT_NE(kind, nullptr);
    expectFocusShowsWithoutClipping(kind, "the vault kind");
    click(button(kind, texts().continue_label()));
    auto* way = waitForScreen<CreatePersoVaultScreen>();
    ASSERT_NE(way, nullptr);
    expectFocusShowsWithoutClipping(way, "the personal vault's way");
    click(button(way, texts().continue_label()));
    auto* creation = waitForScreen<CreateVirginVaultScreen>();
    ASSERT_NE(creation, nullptr);
    expectFocusShowsWithoutClipping(creation, "the new vault's name");
    navigator()->popToRoot();

    // The organisation vault's steps: its address, the e-mail, the code and the first master password.
    const std::vector<std::pair<Screen*, const char*>> organisationSteps = {
        {new CreateProVaultScreen, "the organisation's address"},
        {new ProVaultEmailSetupScreen(ProVaultConfig{QStringLiteral("Acme Bank"), false},
                                      QStringLiteral("https://org.example")),
         "the organisation e-mail"},
        {new EmailConfirmationScreen(1), "the e-mail's code"},
        {new CreateMasterPasswordScreen(texts().choose_master_password(), true), "the first master password"},
    };
    for (const auto& [step, where] : organisationSteps) {
        navigator()->navigateTo(std::unique_ptr<Screen>(step));
        ASSERT_TRUE(waitFor([&, step = step] { return navigator()->top() == step; })) << where;
        expectFocusShowsWithoutClipping(step, where);
        navigator()->pop();
    }

    vault = createVaultThroughStory();
    ASSERT_TRUE(waitFor([&] { return navigator()->top() == list && list->findChildren<QPushButton*>().size() > 1; }));
    expectFocusShowsWithoutClipping(list, "the vault list (one vault)");
    await(storyAddInternetAccount(
        {.name = QStringLiteral("Forum"),
         .login = QStringLiteral("me@example.org"),
         .password = QStringLiteral("hunter2"),
         .urls = {QStringLiteral("https://forum.example.com")},
         .parentID = QStringLiteral("0_0")},
        [] {}, [] {}));
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    auto* screen = waitForScreen<VaultScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return credentialsOf(screen)->model()->rowCount() == 1; }));
    waitFor([] { return synchronizationState().value() != SyncState::syncing; });
    expectFocusShowsWithoutClipping(screen, "the vault screen");

    openInternetAccountCreation();
    auto* form = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(form, nullptr);
    expectFocusShowsWithoutClipping(form, "the account form");
    navigator()->pop();

    auto* cards = unfoldInList<InternetAccountTileContent>(screen, accountId());
    ASSERT_NE(cards, nullptr);
    expectFocusShowsWithoutClipping(cards, "the account's cards");

    auto asking = showDeletionConfirmationDialog(Question::deletePaymentItem, QStringLiteral("Delete it?"));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    expectFocusShowsWithoutClipping(root()->topDialog(), "a deletion confirmation");
    key(Qt::Key_Escape);
}

// Each step of an organisation vault's set-up, reached from the keyboard: going on with its required
// field empty shows the field's error and puts the keyboard in that field, where it shows and where
// assistive technologies are told it is; Escape then goes back from the step as the back action does.
// A step without a required field (the code, checked by the server; the master password, whose
// button waits for two matching entries) still leaves on Escape.
TEST_P(KeyboardConventionsTest, TheOrganisationSetUpStepsPutTheKeyboardInTheFieldInErrorAndLeaveOnEscape)
{
    startInParamLanguage();
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    FakeOrgServer org;
    org.setBankConfig(QStringLiteral("Acme Bank"), std::nullopt, false);
    org.setAnyEmailAllowed(true);
    org.setNewDevicePolicy(FakeOrgServer::NewDevicePolicy::mailSent);
    server.registerProServer(org.baseUrl());
    // A device that waits for its e-mail's code, for the code's step.
    std::optional<std::int64_t> waiting;
    ProSetupStory::SubmitEmailCallbacks enrolled{
        [] { ADD_FAILURE() << "enrolment failed"; }, [&](std::int64_t index) { waiting = index; },
        [](std::exception_ptr) { ADD_FAILURE() << "enrolment refused"; }, [] { ADD_FAILURE() << "no code asked"; }};
    await(ProSetupStory::proSetupSubmitEmail(ProVaultConfig{QStringLiteral("Acme Bank"), false},
                                             QStringLiteral("alice@org.example"), org.baseUrl(), enrolled));
    ASSERT_TRUE(waiting.has_value());
    const AppLocalizations& t = texts();

    // The kind of vault, chosen from the keyboard: the organisation's, and on.
    QRadioButton* proChoice = nullptr;
    const auto chooseOrganisationVault = [&]() -> Screen* {
        pressOn(button(list, t.add_vault()), Qt::Key_Return);
        auto* kind = waitForScreen<CreateVaultScreen>();
        if (!kind) {
            return nullptr;
        }
        for (auto* radio : kind->findChildren<QRadioButton*>()) {
            if (radio->accessibleName() == t.pro_vault_label()) {
                proChoice = radio;
            }
        }
        if (!proChoice) {
            return nullptr;
        }
        pressOn(proChoice, Qt::Key_Space);
        key(Qt::Key_Return);
        return waitForScreen<CreateProVaultScreen>();
    };
    const auto pushed = [this](std::unique_ptr<Screen> step) -> Screen* {
        Screen* shown = step.get();
        navigator()->navigateTo(std::move(step));
        return waitFor([&] { return navigator()->top() == shown; }) ? shown : nullptr;
    };

    struct Step {
        const char* what;
        std::function<Screen*()> open;
        // The required field, and the label that shows its error; none for a step without one.
        std::function<QLineEdit*(Screen*)> field;
        std::function<QLabel*(Screen*)> fieldError;
        // Where Escape leads: the control that then has the keyboard; none for the vault list.
        std::function<QWidget*()> backOn;
    };
    const auto setUpField = [](Screen* s) { return s->findChild<QLineEdit*>(); };
    const std::vector<Step> steps = {
        {"the organisation's address", chooseOrganisationVault, setUpField,
         [](Screen* s) { return static_cast<CreateProVaultScreen*>(s)->fieldError(); },
         [&]() -> QWidget* { return proChoice; }},
        {"the organisation e-mail",
         [&] {
             return pushed(std::make_unique<ProVaultEmailSetupScreen>(
                 ProVaultConfig{QStringLiteral("Acme Bank"), false}, org.baseUrl()));
         },
         setUpField,
         [](Screen* s) { return static_cast<ProVaultEmailSetupScreen*>(s)->fieldError(); },
         {}},
        {"the e-mail's code", [&] { return pushed(std::make_unique<EmailConfirmationScreen>(*waiting)); }, {}, {}, {}},
        {"the first master password",
         [&] { return pushed(std::make_unique<CreateMasterPasswordScreen>(t.choose_master_password(), true)); },
         {},
         {},
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(navigator()->top(), list);
        Screen* shown = step.open();
        ASSERT_NE(shown, nullptr);
        const int depth = navigator()->depth();
        if (step.field) {
            QLineEdit* field = step.field(shown);
            ASSERT_NE(field, nullptr);
            pressOn(button(shown, t.continue_label()), Qt::Key_Return);
            EXPECT_EQ(step.fieldError(shown)->text(), t.field_required());
            EXPECT_TRUE(step.fieldError(shown)->isVisible());
            expectKeyboardOn(field, "after the required field's error");
        }
        key(Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return navigator()->depth() == depth - 1; })) << "Escape does not leave the step";
        EXPECT_EQ(root()->topDialog(), nullptr) << "leaving an untouched step asks nothing";
        if (step.backOn) {
            // Back on the choice the user made, which Return would take again.
            QWidget* back = step.backOn();
            expectKeyboardOn(back, "back on the step before");
            EXPECT_TRUE(proChoice->isChecked());
            navigator()->popToRoot();
        }
    }
    const auto stillListed = [&] {
        for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
            if (description.pro() && description.pro()->index == *waiting) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(stillListed()) << "leaving the code's step keeps the waiting vault";
}

// Tab walks the controls in reading order: down the screen, and left to right along a line
// (controls whose boxes overlap vertically share a line). The walk may wrap around once.
void expectTabFollowsTheScreen(QWidget* within, const char* where)
{
    SCOPED_TRACE(where);
    const QList<QWidget*> stops = tabStopsOf(within);
    ASSERT_GE(stops.size(), 2);
    for (QWidget* w : stops) {
        // A page's scroller holds the stops; as a stop of its own, Tab would land on nothing.
        EXPECT_EQ(qobject_cast<QScrollArea*>(w), nullptr) << "a scrolling page takes the focus";
    }
    // The keys themselves, from the first stop round to it again: every stop once, in reading
    // order, with one wrap from the end of the screen back to its top.
    QList<QWidget*> visited{stops.first()};
    stops.first()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    for (qsizetype i = 0; i < stops.size(); ++i) {
        if (QWidget* at = QApplication::focusWidget()) {
            QTest::keyClick(at, Qt::Key_Tab);
        }
        visited.append(QApplication::focusWidget());
    }
    QStringList path;
    for (QWidget* w : visited) {
        path.append(w ? nameOfControl(w) : QStringLiteral("nothing"));
    }
    SCOPED_TRACE("Tab went " + path.join(QStringLiteral(" > ")).toStdString());
    EXPECT_EQ(visited.last(), stops.first())
        << "Tab does not come round: it stopped at "
        << (visited.last() ? nameOfControl(visited.last()).toStdString() : "nothing");
    QWidget* window = within->window();
    // Where each control lies on its page as if nothing were scrolled: Tab scrolls pages to show
    // what it reaches.
    const auto boxOf = [window](QWidget* w) {
        QPoint at = w->mapTo(window, QPoint(0, 0));
        for (QWidget* holder = w->parentWidget(); holder; holder = holder->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(holder)) {
                at += QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
            }
        }
        return QRect(at, w->size());
    };
    // A bar pinned under a scrolling page (a form's Save) comes after the whole page, however far
    // the page scrolls.
    const auto placeOf = [&](QWidget* w) {
        QRect box = boxOf(w);
        for (QWidget* holder = w->parentWidget(); holder; holder = holder->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(holder)) {
                return box;
            }
        }
        for (auto* area : within->findChildren<QAbstractScrollArea*>()) {
            const QRect page(area->mapTo(window, QPoint(0, 0)), area->size());
            if (area->isVisible() && page.bottom() <= box.top() && page.left() <= box.left()
                && box.right() <= page.right()) {
                box.translate(0, area->verticalScrollBar()->maximum());
            }
        }
        return box;
    };
    int wraps = 0;
    for (qsizetype i = 1; i < visited.size(); ++i) {
        if (!visited[i] || !visited[i - 1]) {
            continue;
        }
        const QRect a = placeOf(visited[i - 1]);
        const QRect b = placeOf(visited[i]);
        const bool sameLine = a.top() < b.bottom() && b.top() < a.bottom();
        const bool readOn = sameLine ? b.left() >= a.left() : b.top() >= a.top();
        if (!readOn) {
            ++wraps;
            EXPECT_LE(wraps, 1) << nameOfControl(visited[i - 1]).toStdString() << " then "
                                << nameOfControl(visited[i]).toStdString();
        }
    }
}

void KeyboardConventionsTest::expectTabFollowsEachPushedScreen(
    const std::vector<std::pair<Screen*, const char*>>& pages)
{
    for (const auto& [page, where] : pages) {
        navigator()->navigateTo(std::unique_ptr<Screen>(page));
        ASSERT_TRUE(waitFor([&, page = page] { return navigator()->top() == page; })) << where;
        expectTabFollowsTheScreen(page, where);
        navigator()->pop();
    }
}

TEST_P(KeyboardConventionsTest, TabGoesFromControlToControlOnTheFirstScreens)
{
    startInParamLanguage();
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    expectTabFollowsTheScreen(list, "the empty vault list");
    expectTabFollowsEachPushedScreen({{new SettingsScreen, "the settings"},
                                      {new CreateVaultScreen, "the vault creation"},
                                      {new CreateVirginVaultScreen, "the new vault's name"}});
}

TEST_P(KeyboardConventionsTest, TabFollowsTheOrderOfTheScreen)
{
    VaultScreen* screen = openVaultWithAnAccount();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return credentialsOf(screen)->model()->rowCount() == 1; }));
    expectTabFollowsTheScreen(screen, "the vault screen");

    auto* cards = unfoldInList<InternetAccountTileContent>(screen, accountId());
    ASSERT_NE(cards, nullptr);
    expectTabFollowsTheScreen(screen, "the vault screen with the account's cards unfolded");
    // The password card in particular: eye, copy, then history.
    PasswordCard* card = cards->passwordCard();
    const QList<QWidget*> cardStops = tabStopsOf(card);
    ASSERT_EQ(cardStops.size(), 3);
    EXPECT_EQ(cardStops[0], card->eyeButton());
    EXPECT_EQ(cardStops[2], card->historyButton());

    openInternetAccountCreation();
    auto* form = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(form, nullptr);
    expectTabFollowsTheScreen(form, "the account form");
    // The password's buttons come before the address under them.
    const QList<QWidget*> formStops = tabStopsOf(form);
    const InternetAccountForm* fields = form->form();
    const auto at = [&](QWidget* w) { return formStops.indexOf(w); };
    EXPECT_LT(at(fields->passwordField()), at(fields->passwordEyeButton()));
    EXPECT_LT(at(fields->passwordEyeButton()), at(fields->generatorButton()));
    EXPECT_LT(at(fields->generatorButton()), at(fields->urlFields()[0]));
    // Addresses added later take their place under the ones before, not after Save.
    form->form()->addUrlField();
    form->form()->addUrlField();
    QApplication::processEvents(); // the new rows show
    expectTabFollowsTheScreen(form, "the account form with three addresses");
    navigator()->pop();

    // The other forms and pages of an open vault.
    expectTabFollowsEachPushedScreen({
        {new CreditCardCreationScreen, "the card form"},
        {new IbanCreationScreen, "the IBAN form"},
        {new VaultSettingsScreen, "the vault's settings"},
        {new VaultPairingScreen, "the pairing of a new device"},
        {new ConnectNewDeviceScreen, "the connection of a new device"},
        {new CreatePersoVaultScreen, "the personal vault's choices"},
        {new RecoverVaultScreen, "the recovery of a vault"},
        {new SecureCodeCreationScreen, "the secure-code form"},
        {new ImportCredentialsScreen, "the import"},
        {new VaultPasswordScreen, "the vault's password"},
        {new NewContactScanScreen, "a new trusted contact"},
        {new CreateProVaultScreen, "the organisation vault's address"},
        {new CreateConnectorAccountScreen(QStringLiteral("https://shop.example/p"), QStringLiteral("b"),
                                          {{RequestableField::firstname, QStringLiteral("First name"), true},
                                           {RequestableField::email, QStringLiteral("E-mail"), std::nullopt},
                                           {RequestableField::newsletterConsent, QStringLiteral("n"), std::nullopt}}),
         "a partner account's creation"},
        {new BrowserExtensionListScreen, "the browsers"},
    });
}

// Enter on a choice of a set-up step chooses it and goes on, as Continue would.
TEST_P(KeyboardConventionsTest, EnterOnAChoiceOfASetUpStepChoosesItAndGoesOn)
{
    startInParamLanguage();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    navigator()->navigateTo(std::make_unique<CreatePersoVaultScreen>());
    auto* step = waitForScreen<CreatePersoVaultScreen>();
    ASSERT_NE(step, nullptr);
    const QList<QRadioButton*> choices = step->findChildren<QRadioButton*>();
    ASSERT_GE(choices.size(), 2);
    EXPECT_TRUE(choices[0]->isChecked());
    choices[1]->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    EXPECT_TRUE(choices[1]->isChecked());
    EXPECT_NE(waitForScreen<VaultPairingScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 3);
}

INSTANTIATE_TEST_SUITE_P(Languages, KeyboardConventionsTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
