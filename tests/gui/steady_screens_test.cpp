// Screens that hold still and show everything, in English and in French: the account form's
// fields never move while the user types, and suggestions and warnings keep their room; at 800x600 every row keeps its
// menu button in view and no screen scrolls sideways; toasts show their whole text clear of the focused control, long
// enough to be read; every icon of the theme exists in the icon font and no text shows a missing glyph.
#include "clipboard_gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/services/strength/master_password_validator.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "gui/contacts/vault_recovery_screens.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/filter_sheet.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/kit/transfer_code_input.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/shell/toasts.h"
#include "gui/theme/theme.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "unfold_in_list.h"

#include <QAbstractScrollArea>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRawFont>
#include <QScrollBar>
#include <QToolButton>

namespace vornalis::test {
namespace {

// Fixture shared by the parameterised tests below; each body runs once per language tag listed at
// the end of the file. Tests that need a vault call openSteadyVault first and assert its result,
// because the accounts added and the vault index read later depend on it. The toast line-breaking
// test needs no vault and only starts the application in its language.
class SteadyScreensTest : public ClipboardGuiTest {
protected:
    // Passes the address of the member so that the helper can fill it in while it opens the
    // screen; until then the member is null.
    VaultScreen* openSteadyVault() { return openNewVaultScreen(&vault); }

    // Accounts made here differ only in title and folder. They share one login, which is what lets
    // the form test type "me@" and expect a suggestion from an account added earlier.
    void addSteadyAccount(const QString& name, const QString& parentId = QStringLiteral("0_0"))
    {
        // The failure callback records a test failure without ending the test, so a test that goes
        // on with a missing account will also fail in its later checks.
        await(storyAddInternetAccount(
            {.name = name,
             .login = QStringLiteral("me@example.org"),
             .password = QStringLiteral("hunter2"),
             .urls = {QStringLiteral("https://forum.example.com")},
             .parentID = parentId},
            [] { ADD_FAILURE() << "add failed"; }, [] {}));
    }

    // Null until openSteadyVault has run; the forgotten password case dereferences it for the
    // vault's index.
    std::shared_ptr<PersoVaultOrchestrator> vault;
};

// Where each of the widgets stands in the window.
QList<QRect> placesOf(const QList<QWidget*>& widgets)
{
    QList<QRect> places;
    for (QWidget* w : widgets) {
        // Window coordinates make a shift of any ancestor visible too, not just a move inside the
        // direct parent. The size is part of the rectangle, so a control that shrinks or grows in
        // place also counts as having moved. The widgets must not be null.
        places.append(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()));
    }
    return places;
}

// The fields, the meter and the button of a master password's creation.
QList<QWidget*> masterPasswordControls(CreateMasterPasswordScreen* screen)
{
    const QList<QLineEdit*> fields = screen->findChildren<QLineEdit*>();
    // value() gives null for an absent index where operator[] would be out of range, and findChild
    // gives null when nothing matches. A missing field or meter thus ends up as a null entry,
    // which the caller rejects before it measures anything.
    QList<QWidget*> controls{fields.value(0), fields.value(1), screen->findChild<MasterPasswordStrengthWidget*>()};
    for (QPushButton* pushButton : screen->findChildren<QPushButton*>()) {
        // The button is recognised by its text in the current language, so this has to run after
        // the language is set.
        if (pushButton->text() == l10n().will_not_forget()) {
            controls.append(pushButton);
        }
    }
    return controls;
}

// Whether a line of a label shown on the screen begins with `rule` (the rules show one a line).
bool rulesSay(QWidget* screen, const QString& rule)
{
    for (auto* label : screen->findChildren<QLabel*>()) {
        // isVisibleTo ignores whether the screen itself is displayed: a label counts unless it, or
        // a parent below the screen, is hidden. Without this test a hidden rule would be reported
        // as said.
        if (!label->isVisibleTo(screen)) {
            continue;
        }
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        // Matching the start of each line finds a rule that is not the first in its label, and
        // still accepts a line that goes on after the rule's text.
        if (std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(rule); })) {
            return true;
        }
    }
    return false;
}

TEST_P(SteadyScreensTest, TheAccountFormsFieldsNeverMoveWhileTheUserTypes)
{
    ASSERT_NE(openSteadyVault(), nullptr);
    addSteadyAccount(QStringLiteral("Old")); // its login becomes a suggestion
    openInternetAccountCreation();
    auto* creation = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(creation, nullptr);
    InternetAccountForm* form = creation->form();
    // The widgets are fetched once and the same pointers measured throughout, so a later list of
    // places can be compared with the first, index by index.
    const QList<QWidget*> fields = {form->nameField(),    form->loginField(),     form->passwordField(),
                                    form->urlFields()[0], form->addFieldButton(), form->saveButton()};
    const QList<QRect> before = placesOf(fields);

    // Typed key by key: a title that matches suggestions, then matches none; a login that matches
    // the known one, then not; a password whose warning comes and goes.
    struct Typing {
        QLineEdit* field;
        QString text;
        // Run once after the whole text is typed. What counts is its side effect on the flags
        // below; the value it returns is not used.
        std::function<bool()> sawTheRowOrWarning;
    };
    // Each flag records that a row or a warning really came or went. Without them the position
    // checks would pass just as well on a form that never showed anything.
    bool sitesShown = false, sitesGone = false, loginShown = false, loginGone = false, warned = false;
    // The order matters, because a field is not cleared between two entries: the second text is
    // added to the first. The title goes from "Goo" to "Goozzq", which matches no site, and the
    // login from "me@" to "me@zz", which no longer matches the known one.
    const QList<Typing> typings = {
        {form->nameField(), QStringLiteral("Goo"),
         [&] { return sitesShown = sitesShown || !form->websiteSuggestions()->suggestions().isEmpty(); }},
        {form->nameField(), QStringLiteral("zzq"),
         [&] { return sitesGone = form->websiteSuggestions()->suggestions().isEmpty(); }},
        {form->loginField(), QStringLiteral("me@"),
         [&] { return loginShown = !form->loginSuggestions()->suggestions().isEmpty(); }},
        {form->loginField(), QStringLiteral("zz"),
         [&] { return loginGone = form->loginSuggestions()->suggestions().isEmpty(); }},
        {form->passwordField(), QStringLiteral("password"),
         [&] { return warned = !form->strength().warning.isEmpty(); }},
        {form->passwordField(), QStringLiteral("Vq7#kL2!xZp9"),
         [&] { return !form->strength().warning.isEmpty() || warned; }},
    };
    for (const Typing& typing : typings) {
        // With the mouse as reason, a QLineEdit keeps its text unselected. Focus by Tab would
        // select it all, and the first key of the next text would then replace what the field
        // holds instead of adding to it.
        typing.field->setFocus(Qt::MouseFocusReason);
        for (const QChar c : typing.text) {
            QTest::keyClicks(typing.field, QString(c));
            // Lets the layout requests posted by the key press take effect before the places are
            // read; otherwise a shift could go unseen until the next key.
            QApplication::processEvents();
            // Compared after each character, so a row that appears for one letter and leaves at
            // the next is caught as well. The assertion stops at the first shift, and its message
            // tells the text typed so far.
            ASSERT_EQ(placesOf(fields), before) << "after typing " << typing.field->text().toStdString();
        }
        typing.sawTheRowOrWarning();
    }
    EXPECT_TRUE(sitesShown && sitesGone && loginShown && loginGone && warned)
        << "the rows and the warning came and went meanwhile";

    // While the password is typed its advice shows in a room of its own: it covers no field, and
    // neither it nor the click that takes the focus to the address field moves any.
    form->passwordField()->clear();
    // The focus has to be here for the advice to show; the click further down takes it away and
    // the advice goes with it.
    form->passwordField()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(form->passwordField(), QStringLiteral("password"));
    ASSERT_TRUE(form->strengthAdvice()->isVisible());
    EXPECT_EQ(placesOf(fields), before);
    QLineEdit* address = form->urlFields()[0];
    const QPoint inAddress = address->rect().center();
    // Taken through placesOf so that it is in the same window coordinates as the fields it is
    // compared with.
    const QRect advice = placesOf({form->strengthAdvice()}).first();
    for (QWidget* field : fields) {
        EXPECT_FALSE(advice.intersects(placesOf({field}).first())) << field->accessibleName().toStdString();
    }
    // The click moves the focus and thereby hides the advice. The places are then compared once
    // more, since giving up room can move the fields just as taking it can.
    QTest::mouseClick(address, Qt::LeftButton, {}, inAddress);
    EXPECT_EQ(focused(), address);
    EXPECT_FALSE(form->strengthAdvice()->isVisible());
    EXPECT_EQ(placesOf(fields), before);
    shot(QStringLiteral("15_account_form_steady"));
}

// A message that appears under a field (a code of the wrong shape, two passwords that differ) or a
// button that comes with the first letter searched takes no room from the controls around it:
// each stays where it was, in both languages.
TEST_P(SteadyScreensTest, ControlsStayInPlaceWhenAMessageOrAButtonAppears)
{
    ASSERT_NE(openSteadyVault(), nullptr);
    // Resized before the first case opens its screen, so that the resize itself never counts as a
    // movement.
    window->resize(800, 600);
    const AppLocalizations& t = texts();
    // One step of the table: open gives the controls, their places are noted, act triggers the
    // change, and appeared tells when it shows. The loop at the end runs them in this order.
    struct Case {
        const char* what;
        // Opens the screen; answers the controls that must hold still.
        std::function<QList<QWidget*>()> open;
        std::function<void()> act;
        // Must be false before act and become true after it. It is polled, so it may look things
        // up but must not change the screen.
        std::function<bool()> appeared;
        const char* shotName = nullptr; // the picture taken once it appeared, if any
    };
    // These outlive a single case on purpose: the lambdas capture them by reference, and some
    // cases go on with the screen that an earlier one opened. Cases can therefore not be reordered
    // or run alone without giving them their own screen.
    ForgottenPasswordScreen* forgotten = nullptr;
    CreateMasterPasswordScreen* masterPassword = nullptr;
    CredentialsView* credentials = nullptr;
    // The rules' wording in the language under test, to be compared with what the labels show.
    const auto rules = MasterPasswordValidatorTexts::forLanguage(t.localeName());
    const std::vector<Case> cases = {
        {"the search field's first letter",
         [&] {
             credentials = credentialsOf(waitForScreen<VaultScreen>());
             return QList<QWidget*>{credentials->searchField(),
                                    credentials->findChild<QWidget*>(QStringLiteral("filterButton")),
                                    credentials->list()};
         },
         [&] {
             // typeText names no widget, so the field has to have the focus before the letter is
             // typed.
             credentials->searchField()->setFocus();
             typeText(QStringLiteral("m"));
         },
         [&] {
             // Searched anew on each poll, so the button is found whether it exists hidden from
             // the start or is made with the first letter.
             const auto buttons = credentials->findChildren<QPushButton*>();
             return std::any_of(buttons.begin(), buttons.end(),
                                [&](QPushButton* b) { return b->text() == t.clear_filters() && b->isVisible(); });
         }},
        {"a forgotten password's code sent empty",
         [&] {
             navigator()->navigateTo(std::make_unique<ForgottenPasswordScreen>(vault->vaultIndex()));
             forgotten = waitForScreen<ForgottenPasswordScreen>();
             return QList<QWidget*>{forgotten->codeInput()->field(), forgotten->validateButton()};
         },
         [&] { click(forgotten->validateButton()); },
         [&] { return forgotten->codeInput()->errorLabel()->text() == t.field_required(); }},
        {"a forgotten password's code of the wrong shape",
         [&] {
             // Goes on with the screen of the case before, where the label shows the message for
             // an empty field. The message awaited now is another one, so the check that it is not
             // there yet still holds.
             return QList<QWidget*>{forgotten->codeInput()->field(), forgotten->validateButton()};
         },
         [&] {
             forgotten->codeInput()->field()->setFocus();
             typeText(QStringLiteral("abcd1234efgh"));
             click(forgotten->validateButton());
         },
         [&] { return forgotten->codeInput()->errorLabel()->text() == t.transfer_code_wrong_format(); }},
        {"a repeated master password that departs from the first",
         [&] {
             navigator()->navigateTo(std::make_unique<CreateMasterPasswordScreen>(t.choose_master_password(), false));
             masterPassword = waitForScreen<CreateMasterPasswordScreen>();
             // Field 0 takes the password and field 1 its repetition, in the order in which
             // findChildren gives them.
             const QList<QLineEdit*> fields = masterPassword->findChildren<QLineEdit*>();
             fields[0]->setFocus();
             typeText(QStringLiteral("Tulip-Harbour-Violin"));
             fields[1]->setFocus();
             // A beginning of the first password, so nothing differs yet and no message may show.
             // The "x" typed by act makes it "Tulip-Hx", which departs from "Tulip-Harbour-Violin"
             // at the eighth character and brings the message.
             typeText(QStringLiteral("Tulip-H"));
             return masterPasswordControls(masterPassword);
         },
         [&] { typeText(QStringLiteral("x")); }, [&] { return showsText(masterPassword, t.passwords_different()); },
         "18_master_password_difference_steady"},
        {"a master password's rules at its first character",
         [&] {
             // A fresh screen with empty fields, which the last case keeps using. Here "a" is
             // typed and the missing capital is reported; there "B7" makes it "aB7", so that rule
             // goes while the one about length shows, three characters being too few.
             navigator()->navigateTo(std::make_unique<CreateMasterPasswordScreen>(t.choose_master_password(), true));
             masterPassword = waitForScreen<CreateMasterPasswordScreen>();
             masterPassword->findChildren<QLineEdit*>()[0]->setFocus();
             return masterPasswordControls(masterPassword);
         },
         [&] { typeText(QStringLiteral("a")); }, [&] { return rulesSay(masterPassword, rules.missingUppercase); }},
        {"a master password's rules met one after the other", [&] { return masterPasswordControls(masterPassword); },
         [&] { typeText(QStringLiteral("B7")); },
         [&] { return !rulesSay(masterPassword, rules.missingUppercase) && rulesSay(masterPassword, rules.tooShort); },
         "18_master_password_rules_steady"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QWidget*> controls = c.open();
        // A null control would crash placesOf, so the test ends here when open did not find what
        // it looked for.
        ASSERT_FALSE(controls.contains(nullptr));
        QTest::qWait(50); // laid out where the screen shows them
        const QList<QRect> before = placesOf(controls);
        // Proves that the change is not there already; otherwise the places noted just above would
        // include it and the comparison would prove nothing.
        ASSERT_FALSE(c.appeared());
        c.act();
        ASSERT_TRUE(waitFor(c.appeared));
        // A second pause once the change shows, so that a layout pass that comes after it is done
        // before the places are compared.
        QTest::qWait(50);
        EXPECT_EQ(placesOf(controls), before);
        if (c.shotName) {
            shot(QString::fromLatin1(c.shotName));
        }
    }
}

// No scrolling area in `within` scrolls sideways, but the suggestion rows, whose sideways
// scrolling is their design.
void expectNoSidewaysScrolling(QWidget* within, const char* where)
{
    // Looks at descendants only, so `within` itself is not examined. Hidden areas are skipped
    // below, as their scroll range need not match what the user would see.
    for (auto* area : within->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisible() || qobject_cast<SuggestionRow*>(area)) {
            continue;
        }
        // A scroll bar whose maximum is 0 has nowhere to go to the right, whether or not the bar
        // is drawn.
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
            << where << ": " << area->metaObject()->className() << " " << area->accessibleName().toStdString();
    }
}

TEST_P(SteadyScreensTest, At800x600RowsKeepTheirMenuButtonAndNoScreenScrollsSideways)
{
    VaultScreen* screen = openSteadyVault();
    ASSERT_NE(screen, nullptr);
    const QString longName = QStringLiteral("A very long account title that goes on and on, far wider than a "
                                            "small window could ever show in one line of the list");
    await(storyCreateFolder(
        QStringLiteral("A folder whose name is much too long to fit in a window of eight "
                       "hundred pixels"),
        QStringLiteral("0_0"), [] { ADD_FAILURE(); }, [] {}));
    QString folderId;
    // The identifier of the new folder is read back from the list of folders. "0_0", the parent it
    // was created under, is skipped, which leaves the one folder this test made.
    for (const auto& row : flatFolderListState().value()) {
        if (row.element && row.element->id != QStringLiteral("0_0")) {
            folderId = row.element->id;
        }
    }
    ASSERT_FALSE(folderId.isEmpty());
    addSteadyAccount(longName);
    addSteadyAccount(longName + QStringLiteral(" (inside)"), folderId);
    addSteadyAccount(QStringLiteral("Mail"));
    window->resize(800, 600);
    // Four entries were added above: one folder and three accounts, one of them inside the folder.
    // The rows are measured only once the model has caught up.
    ASSERT_TRUE(waitFor([&] { return credentialsOf(screen)->model()->rowCount() == 4; }));
    QApplication::processEvents();
    // Qt does not shrink a window below its minimum size, so the resize alone proves nothing. If
    // the content needed more room, the checks below would run on a larger window than intended.
    EXPECT_EQ(window->size(), QSize(800, 600)) << "the window fits 800x600";

    QListView* list = credentialsOf(screen)->list();
    const QRect viewport = list->viewport()->rect();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        // visualRect answers in the viewport's coordinates, so its right edge can be compared
        // directly with that of the viewport.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        EXPECT_LE(rect.right(), viewport.right()) << "row " << row;
        // The point tested is at mid-height, 26 pixels in from the right edge of the viewport:
        // with an edge at 499 it is at 473. Measuring from the viewport and not from the row ties
        // the button to what is in view.
        EXPECT_TRUE(CredentialRowDelegate::isOnTrailing(rect, QPoint(viewport.right() - 8 - 18, rect.center().y())))
            << "row " << row << ": its menu button lies inside the list";
    }
    expectNoSidewaysScrolling(window.get(), "the vault screen");
    shot(QStringLiteral("16_credentials_800x600"));

    // The other screens a vault shows, at the same size.
    const QString id = internetAccountListState().value().first()->id;
    ASSERT_NE(unfoldInList<InternetAccountTileContent>(screen, id), nullptr);
    expectNoSidewaysScrolling(window.get(), "the account's cards");
    openInternetAccountEdition(id);
    ASSERT_NE(waitForScreen<InternetAccountEditionScreen>(), nullptr);
    expectNoSidewaysScrolling(window.get(), "the account edition");
    // Goes back to the very vault screen opened at the start, compared by pointer, so that the
    // creation form opens on top of it and not on top of the edition.
    navigator()->popUntil([screen](Screen* s) { return s == screen; });
    openInternetAccountCreation();
    ASSERT_NE(waitForScreen<InternetAccountCreationScreen>(), nullptr);
    expectNoSidewaysScrolling(window.get(), "the account creation");
    navigator()->popToRoot();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    expectNoSidewaysScrolling(window.get(), "the vault list");
}

// A toast breaks its lines between words; only a word wider than the toast (a long address) is
// broken inside, where it has no space to break at.
TEST_P(SteadyScreensTest, ToastsBreakTheirLinesBetweenWords)
{
    startInParamLanguage();
    const AppLocalizations& t = texts();
    const QString address = QStringLiteral("https://accounts.very-long-subdomain.example.org/sign-in/continue");
    const QStringList cases = {
        t.remove_vault_message(),
        t.copied_to_clipboard(t.login_label()),
        t.pro_cannot_give_access(QStringLiteral("marie-claire.de-la-fontaine@organisation.example"),
                                 t.an_error_occured()),
        t.export_written(QStringLiteral("/home/someone/Documents/") + address.mid(8) + QStringLiteral(".csv")),
        t.browser_revocation_error(t.an_error_occured() + QLatin1Char(' ') + address),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        const ToastLayout shown = toastLayout(text);
        // A shortened text would not match the original to its end, so the walk below needs the
        // whole of it.
        ASSERT_FALSE(shown.shownText.endsWith(QChar(0x2026)));
        const QStringList lines = shown.shownText.split(QLatin1Char('\n'));
        // Position in the original text, moved forward in step with the lines shown. For "ab cdef"
        // shown as "ab", "cd", "ef" it is 2 after the first line, at a space, which is a proper
        // break. It is 5 after the second, in the middle of "cdef", and that word must then be too
        // wide for one line.
        qsizetype at = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The spaces at which a line was broken belong to neither line, so they are passed
            // over before the next one is matched.
            while (at < text.size() && text.at(at) == QLatin1Char(' ')) {
                ++at;
            }
            // Shows that the layout adds, drops or changes no character but those spaces; it also
            // keeps the position valid for the checks that follow.
            ASSERT_EQ(text.mid(at, lines[i].size()), lines[i]) << "line " << i << " is the text's own";
            at += lines[i].size();
            // Nothing to check after the last line, at the end of the text, or where the next
            // character is a space, since the break then falls between two words.
            if (i + 1 == lines.size() || at >= text.size() || text.at(at).isSpace()) {
                continue;
            }
            // A break inside a word: only where the whole word cannot stand on one line.
            qsizetype start = at;
            // Widens in both directions from the break to the nearest spaces or the ends of the
            // text, giving the whole word that was cut.
            while (start > 0 && !text.at(start - 1).isSpace()) {
                --start;
            }
            qsizetype end = at;
            while (end < text.size() && !text.at(end).isSpace()) {
                ++end;
            }
            const QString word = text.mid(start, end - start);
            // The word is laid out alone as a toast of its own. If it fits on one line there, it
            // could have been moved down whole and the break was not needed.
            EXPECT_GT(toastLayout(word).lineCount, 1)
                << "\"" << word.toStdString() << "\" is broken after \"" << lines[i].toStdString() << "\"";
        }
    }
}

TEST_P(SteadyScreensTest, ToastsShowTheirWholeTextClearOfTheFocusedControlLongEnoughToBeRead)
{
    VaultScreen* screen = openSteadyVault();
    ASSERT_NE(screen, nullptr);
    QString veryLong;
    // Sixty repetitions make a text too long for any toast to show whole, which gives the one case
    // where the text is expected to be cut.
    for (int i = 0; i < 60; ++i) {
        veryLong += texts().an_error_occured() + QLatin1Char(' ');
    }
    veryLong = veryLong.trimmed();
    struct Case {
        QString text;
        // Whether the label is expected to end with an ellipsis.
        bool cut;
    };
    const QList<Case> cases = {
        {texts().an_error_occured(), false},
        {texts().copied_to_clipboard(texts().password_label()), false},
        {texts().remove_vault_message(), false},
        {veryLong, true},
    };
    openInternetAccountCreation();
    auto* creation = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(creation, nullptr);
    // Save at the bottom of the form has the focus: no toast may cover it.
    QWidget* save = creation->form()->saveButton();
    save->setFocus(Qt::TabFocusReason);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        VornalisNotifications::error(c.text);
        const QList<QWidget*> shown = root()->toasts()->toastWidgets();
        // Earlier toasts are not dismissed between rounds, so this also demands that a new message
        // takes the place of the one before it.
        ASSERT_EQ(shown.size(), 1);
        QWidget* toast = shown.first();
        // Holds for the shortened case as well: the label may end with an ellipsis, but the text
        // the toast stands for stays complete.
        EXPECT_EQ(toasts(), QStringList{c.text}) << "the text is kept letter for letter";
        auto* label = toast->findChild<QLabel*>(QStringLiteral("toastText"));
        ASSERT_NE(label, nullptr);
        // Every line of the label lies inside the toast, and the toast inside the window.
        const QFontMetrics metrics(label->font());
        // The label carries its line breaks as newline characters, so two of them mean three
        // lines.
        const int lines = int(label->text().count(QLatin1Char('\n'))) + 1;
        EXPECT_GE(label->height(), lines * metrics.lineSpacing()) << "lines clipped";
        EXPECT_TRUE(toast->rect().contains(QRect(label->mapTo(toast, QPoint(0, 0)), label->size())));
        // The toast and the Save button have different parents; both are brought to window
        // coordinates so that their rectangles can be compared.
        const QRect inWindow(toast->mapTo(window.get(), QPoint(0, 0)), toast->size());
        EXPECT_TRUE(window->rect().contains(inWindow));
        const QRect saveBox(save->mapTo(window.get(), QPoint(0, 0)), save->size());
        EXPECT_FALSE(inWindow.intersects(saveBox)) << "the toast covers the focused Save";
        EXPECT_LE(lines, 12);
        // pixelSize gives -1 for a font set in points, so this also requires the toast's font to
        // be set in pixels.
        EXPECT_GE(label->font().pixelSize(), 12);
        // Compared for equality so that it works both ways: a short text must not be cut, and the
        // very long one must show that it was.
        EXPECT_EQ(label->text().endsWith(QChar(0x2026)), c.cut);
        EXPECT_GE(toastLifeMs(c.text), 5000);
    }
    EXPECT_GT(toastLifeMs(texts().remove_vault_message()), 5000) << "a long message stays longer";
    shot(QStringLiteral("17_toast_above_save"));

    // On the vault screen the focused search field at the bottom stays clear too.
    navigator()->pop();
    // The same screen object has to come back, as its search field is used next.
    ASSERT_EQ(waitForScreen<VaultScreen>(), screen);
    QWidget* search = credentialsOf(screen)->searchField();
    search->setFocus(Qt::TabFocusReason);
    VornalisNotifications::success(texts().account_created());
    QWidget* toast = root()->toasts()->toastWidgets().first();
    EXPECT_FALSE(QRect(toast->mapTo(window.get(), QPoint(0, 0)), toast->size())
                     .intersects(QRect(search->mapTo(window.get(), QPoint(0, 0)), search->size())));
}

// Whether every character of `text` can be drawn in `font` (its fallbacks included).
bool drawable(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    // toUcs4 joins surrogate pairs, so a character beyond U+FFFF is looked up once and not as two
    // halves.
    for (const uint c : text.toUcs4()) {
        // Spaces and control characters such as the newline have no glyph to look for, and the
        // ellipsis is let through as well. An empty text counts as drawable.
        if (c > 0x20 && c != 0x2026 && !metrics.inFontUcs4(c)) {
            return false;
        }
    }
    return true;
}

// The private use area of Unicode's basic plane, where icon fonts keep their glyphs; ordinary text
// has no characters there.
bool isIconCodePoint(uint c) { return c >= 0xe000 && c <= 0xf8ff; }

// Covers the text of labels and buttons that are not hidden within the widget. Text that a list
// paints through its delegate, or that stands in an input field, is not looked at.
void expectNoMissingGlyph(QWidget* within, const char* where)
{
    for (auto* label : within->findChildren<QLabel*>()) {
        if (label->isVisibleTo(within)) {
            EXPECT_TRUE(drawable(label->text(), label->font())) << where << ": " << label->text().toStdString();
        }
    }
    for (auto* b : within->findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(within)) {
            EXPECT_TRUE(drawable(b->text(), b->font())) << where << ": " << b->text().toStdString();
        }
    }
}

TEST(IconFontTest, EveryCodePointOfTheThemesIconTableExistsInTheIconFont)
{
    const QFont font = Theme::iconFont(24);
    // Qt silently substitutes another family when the one asked for is absent. QFontInfo tells the
    // font really used, where QFont would only repeat the request.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Material Icons")) << "the icon font is installed";
    // A raw font is one physical font without fallbacks, so a glyph borrowed from another
    // installed font cannot hide a gap in this one.
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    for (const Icon::Entry& entry : Icon::table) {
        EXPECT_TRUE(raw.supportsCharacter(QChar(entry.codePoint)))
            << entry.name << " U+" << std::hex << int(entry.codePoint);
    }
}

TEST_P(SteadyScreensTest, NoTextShowsAMissingGlyphAndEveryMenuEntryHasItsIcon)
{
    VaultScreen* screen = openSteadyVault();
    ASSERT_NE(screen, nullptr);
    addSteadyAccount(QStringLiteral("Mail"));
    expectNoMissingGlyph(screen, "the vault screen");

    // The filter sheet's "Scroll down" between its two arrows.
    auto sheet = showCredentialFilterBottomSheet();
    // The dialog is awaited before it is read, since topDialog is null while none is open.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    InWindowDialog* filters = root()->topDialog();
    expectNoMissingGlyph(filters, "the filter sheet");
    QWidget* hint = nullptr;
    for (auto* w : filters->findChildren<QWidget*>()) {
        // The hint is found by its accessible name in the current language, as its class is not
        // needed here.
        if (w->accessibleName() == texts().scroll_down()) {
            hint = w;
        }
    }
    ASSERT_NE(hint, nullptr);
    int arrows = 0;
    for (auto* label : hint->findChildren<QLabel*>()) {
        for (const uint c : label->text().toUcs4()) {
            // The hint mixes words and icons; only the private use characters are taken for
            // arrows. They are checked against the label's raw font, because a fallback font would
            // mask a missing one.
            if (isIconCodePoint(c)) {
                ++arrows;
                EXPECT_TRUE(QRawFont::fromFont(label->font()).supportsCharacter(c)) << "an arrow drawn as a box";
            }
        }
    }
    // Without the count, a hint with no arrow at all would pass, as the loop would have had
    // nothing to check.
    EXPECT_EQ(arrows, 2);
    shot(QStringLiteral("18_filter_sheet_hint"));
    key(Qt::Key_Escape);
    // Waits until the sheet is gone before navigating, so that the screens below are reached with
    // no dialog on top.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));

    // The vault list's row menu: every entry with an icon.
    navigator()->popToRoot();
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    expectNoMissingGlyph(list, "the vault list");
    QMenu* menu = nullptr;
    for (auto* b : list->findChildren<QToolButton*>()) {
        // Any tool button that owns a menu will do; when several rows have one, the last is kept.
        // The menu is read without being opened.
        if (auto* entries = b->findChild<QMenu*>()) {
            menu = entries;
        }
    }
    ASSERT_NE(menu, nullptr);
    // Its one entry: the authorised browsers live in the settings now.
    ASSERT_GE(menu->actions().size(), 1);
    for (QAction* action : menu->actions()) {
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        EXPECT_TRUE(drawable(action->text(), menu->font())) << action->text().toStdString();
    }
}

// Runs each TEST_P once per language, while the icon font test, a plain TEST, runs once in all.
// The suffix is the first two letters, "en" or "fr"; a further tag with the same two letters would
// give duplicate test names, which GoogleTest refuses.
INSTANTIATE_TEST_SUITE_P(Languages, SteadyScreensTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
