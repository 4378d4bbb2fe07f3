// Keeping an internet account, in English and in French, driven by keys and clicks: the form
// (generated password, addresses, a key from a setup link, its rules), the account's cards (copy
// through the secure clipboard, one-time codes with their ring, the password history), editing
// and the second press of Save; every control and button named for assistive technologies.
#include "clipboard_gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/folder_picker.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/credentials/new_totp_scan_screen.h"
#include "gui/credentials/password_generator_sheet.h"
#include "gui/credentials/password_history_screen.h"
#include "gui/credentials/totp_widgets.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/manual_time_source.h"
#include "unfold_in_list.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace std::chrono_literals;

namespace vornalis::test {
namespace {

// A key of 60-second codes, as a site's setup link gives it.
const QString kSetupLink =
    QStringLiteral("otpauth://totp/Mail:me%40example.org?secret=JBFHX9CSUMMI2IFV&issuer=Mail&period=60");

// The parameter is the language, so each TEST_P here runs once per language and compares what the
// interface says with `texts()` rather than with literals. A test calls `openVault()` first: the
// app, the vault and the `vault` pointer come from there. The helpers then read accounts from the
// published list state, which is also what the screens are expected to follow.
class InternetAccountTest : public ClipboardGuiTest {
protected:
    // A new vault "Test" open on its screen (no master password prompt).
    VaultScreen* openVault()
    {
        startInParamLanguage();
        waitForScreen<VaultListScreen>();
        // The vault is made by its story and not through the interface, so the tests start at the
        // vault's screen. The pointer is kept because some tests add events to the vault directly
        // or count them.
        vault = createVaultThroughStory();
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        return waitForScreen<VaultScreen>();
    }

    // The list state is read anew at each call, so a test can poll this inside `waitFor` until an
    // account appears or changes. It returns null when no account has the name and the first match
    // when several have it.
    ViewModelPtr<InternetAccountState> account(const QString& name) const
    {
        for (const auto& candidate : internetAccountListState().value()) {
            if (candidate->name == name) {
                return candidate;
            }
        }
        return nullptr;
    }

    QString addAccount(const QString& name, const QString& password, std::optional<TotpUrlDescriptor> totp = {})
    {
        await(storyAddInternetAccount(
            {.name = name,
             .login = QStringLiteral("me@example.org"),
             .password = password,
             .urls = {QStringLiteral("https://example.org")},
             .totp = totp,
             .parentID = QStringLiteral("0_0")},
            [] { ADD_FAILURE() << "add failed"; }, [] {}));
        // The id is not handed back by the story's callbacks here; it is read from the list state,
        // so the account has to show up there first.
        EXPECT_TRUE(waitFor([&] { return account(name) != nullptr; }));
        return account(name)->id;
    }

    // Matches the exact text of the entry in the current language and returns null when there is
    // none. Callers pass a `texts()` entry and trigger the action directly instead of clicking in
    // the open menu.
    static QAction* menuEntry(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    // Null until `openVault()` has run. Events added through it stand for changes that did not
    // come from the screen under test.
    std::shared_ptr<PersoVaultOrchestrator> vault;
};

TEST_P(InternetAccountTest, CreateWithAGeneratedPasswordTwoAddressesAndAKeyFromALink)
{
    auto* vaultScreen = openVault();
    ASSERT_NE(vaultScreen, nullptr);
    click(button(vaultScreen, texts().add_menu_name()));
    click(button(vaultScreen, texts().add_an_account()));
    auto* creation = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(creation, nullptr);
    InternetAccountForm* form = creation->form();
    EXPECT_EQ(focused(), form->nameField());
    EXPECT_FALSE(form->websiteSuggestions()->suggestions().isEmpty()) << "every site matches an empty name";
    shot(QStringLiteral("20_account_form"));

    // Enter moves on in a creation; it never saves.
    typeText(QStringLiteral("Mail"));
    key(Qt::Key_Return);
    EXPECT_EQ(focused(), form->loginField());
    typeText(QStringLiteral("me@example.org"));
    key(Qt::Key_Return);
    EXPECT_EQ(focused(), form->passwordField());
    EXPECT_EQ(navigator()->top(), creation);

    // The generator: its proposal becomes the password, shown, and is copied as a secret.
    click(form->generatorButton());
    auto* sheet = waitForDialog<PasswordGeneratorSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->length(), 16);
    shot(QStringLiteral("21_password_generator"));
    click(sheet->plusButton());
    EXPECT_EQ(sheet->length(), 17);
    // Read after the length was changed, because a new length regenerates the proposals; one read
    // before the click on plus would have 16 characters and no longer be on offer. It is compared
    // again with the field, the clipboard and the saved account.
    const QString proposal = sheet->proposals()[0];
    EXPECT_EQ(proposal.size(), 17);
    click(sheet->choiceRow(0));
    ASSERT_TRUE(waitFor([&] { return form->passwordField()->text() == proposal; }));
    EXPECT_EQ(form->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(waitFor([&] { return clipboardText() == proposal; }));
    // The text alone would not tell a secret copy from an ordinary one; this extra format beside
    // it, with the value "secret", does.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QtSensitiveClipboard::kPasswordManagerHint),
              QByteArray("secret"));
    EXPECT_TRUE(toasts().contains(texts().copied_to_clipboard(texts().password_label())));

    // Two addresses: the second comes from "Add a field".
    form->urlFields()[0]->setFocus();
    typeText(QStringLiteral("https://mail.example.org"));
    click(form->addFieldButton());
    ASSERT_TRUE(waitFor([&] { return form->addFieldMenu()->isVisible(); }));
    menuEntry(form->addFieldMenu(), texts().url_label())->trigger();
    // An ASSERT, since the second field is indexed just below. The new field must also have taken
    // the focus by itself: `typeText` names no target and goes where the keyboard is.
    ASSERT_EQ(form->urlFields().size(), 2);
    EXPECT_EQ(focused(), form->urlFields()[1]);
    typeText(QStringLiteral("https://example.org/login"));

    // The key: something that is neither a link nor Base32 is refused, the link is taken.
    click(form->addFieldButton());
    ASSERT_TRUE(waitFor([&] { return form->addFieldMenu()->isVisible(); }));
    menuEntry(form->addFieldMenu(), texts().totp_label())->trigger();
    auto* keyScreen = waitForScreen<NewTotpScanScreen>();
    ASSERT_NE(keyScreen, nullptr);
    // The field keeps letters and digits only, so the "!" never reaches the check. What remains
    // still holds 0, 1, 8 and 9, which Base32 does not have, and that is why Enter is answered
    // with the format message.
    typeText(QStringLiteral("not a key 0189!"));
    key(Qt::Key_Return);
    EXPECT_TRUE(showsText(keyScreen, texts().invalid_format()));
    // The refused text stays in the field; without this the link would be typed after it and would
    // be no link any more.
    keyScreen->keyField()->clear();
    typeText(kSetupLink);
    shot(QStringLiteral("22_totp_key_entry"));
    key(Qt::Key_Return);
    // Compared with the pointer from the start: it must be the same screen come back, with the
    // name, login, password and addresses still in its form, and not a new one.
    ASSERT_EQ(waitForScreen<InternetAccountCreationScreen>(), creation);
    EXPECT_TRUE(waitFor([&] { return focused() == form->addFieldButton(); }))
        << "the keyboard is back where the key was asked from, not on "
        << (focused() ? focused()->accessibleName().toStdString() : "nothing");
    ASSERT_TRUE(form->totp().has_value());
    // The period comes from the link's "period=60". A key typed without a link carries no period
    // at all, so this also shows that the whole descriptor reached the form and not just its
    // secret.
    EXPECT_EQ(form->totp()->period, 60);
    // Shown masked until the user asks to see it.
    EXPECT_TRUE(form->totpRow()->isVisible());
    EXPECT_EQ(form->totpField()->echoMode(), QLineEdit::Password);
    // `displayText()` gives what the line edit paints, mask characters included, while `text()`
    // would give the secret in both modes. The same call after the click on the eye must therefore
    // give the key itself.
    EXPECT_NE(form->totpField()->displayText(), QStringLiteral("JBFHX9CSUMMI2IFV"));
    shot(QStringLiteral("23_account_form_filled"));
    click(button(form->totpRow(), texts().show_label(texts().totp_code())));
    EXPECT_EQ(form->totpField()->displayText(), QStringLiteral("JBFHX9CSUMMI2IFV"));

    click(form->saveButton());
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().account_created()); }));
    ASSERT_TRUE(waitFor([&] { return account(QStringLiteral("Mail")) != nullptr; }));
    // The checks below follow the values through the form and the story into the list state: the
    // login as typed, the password as proposed by the generator, the addresses in the order of
    // their fields, and the key with the period of its link.
    const auto saved = account(QStringLiteral("Mail"));
    EXPECT_EQ(saved->login, QStringLiteral("me@example.org"));
    EXPECT_EQ(saved->password, proposal);
    EXPECT_EQ(saved->urls,
              (QStringList{QStringLiteral("https://mail.example.org"), QStringLiteral("https://example.org/login")}));
    ASSERT_TRUE(saved->totp.has_value());
    EXPECT_EQ(saved->totp->secret, QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_EQ(saved->totp->period, 60);
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_P(InternetAccountTest, TheCardsCopyThePasswordForItsDelayAndShowCodesWithTheKeysPeriod)
{
    auto* vaultScreen = openVault();
    ASSERT_NE(vaultScreen, nullptr);
    // This local hides the fixture's `key()` method for the rest of the test, hence the qualified
    // `GuiTest::key` further down.
    auto key = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    // Different from the usual 30 seconds on purpose of the checks below: a card that ignored the
    // key's own period would show a wrong span, a wrong code and a wrong countdown.
    key.period = 60;
    addAccount(QStringLiteral("Mail"), QStringLiteral("t7#Lk9!qPz2@"), key);
    // Unfolded in the list.
    CredentialsView* list = credentialsOf(vaultScreen);
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1; }));
    // Unfolding from the keyboard takes three steps in this order: the list has the focus, the row
    // is current, then Enter. The row must exist before it can be made current, which the wait
    // above ensures.
    list->list()->setFocus();
    list->list()->setCurrentIndex(list->model()->index(0));
    GuiTest::key(Qt::Key_Return);
    // The cast gives null both when nothing unfolded and when another kind of content did, so the
    // ASSERT covers the two cases.
    auto* tile = qobject_cast<InternetAccountTileContent*>(list->expandedContent());
    ASSERT_NE(tile, nullptr);
    PasswordCard* password = tile->passwordCard();
    ASSERT_NE(password, nullptr);
    // Twelve stars for the twelve characters of the password.
    EXPECT_EQ(password->valueLabel()->text(), QStringLiteral("************"));
    shot(QStringLiteral("24_account_tile"));

    // Copied as a secret, gone after the delay on the injected clock.
    auto time = ManualTimeSource::install();
    // The manual clock is in place before this click, so that the delay of the copy runs on it and
    // the test decides when it ends.
    click(button(password, texts().copy_label(texts().password_label())));
    ASSERT_TRUE(waitFor([&] { return clipboardText() == QStringLiteral("t7#Lk9!qPz2@"); }));
    EXPECT_TRUE(toasts().contains(texts().copied_to_clipboard(texts().password_label())));
    // The delay is 45 seconds, tested on both sides of its end: at 44 the password is still there,
    // and one second later it is gone.
    time->advance(44s);
    EXPECT_EQ(clipboardText(), QStringLiteral("t7#Lk9!qPz2@"));
    time->advance(1s);
    EXPECT_TRUE(clipboardText().isEmpty());

    // A code on request: the rest of the current minute, then a full minute, then nothing.
    TotpCard* totp = tile->totpCard();
    ASSERT_NE(totp, nullptr);
    EXPECT_TRUE(totp->code().isEmpty());
    EXPECT_EQ(totp->periodSeconds(), 60);
    // Milliseconds since the epoch on the injected clock. Codes depend on where that time falls in
    // a period, so expected codes are computed from it and never from the real time.
    const auto nowMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(time->now().time_since_epoch()).count();
    };
    // Goes to the next full minute, then 20 seconds further, wherever the clock stands. With 15
    // seconds gone in the current minute it advances 45 + 20 = 65 seconds; exactly on a minute it
    // advances 60 + 20. The countdown checked below, 60 - 20 = 40, needs this fixed starting
    // point.
    time->advance(std::chrono::milliseconds(60000 - nowMs() % 60000) + 20s); // second 20 of a minute
    click(totp->generateButton());
    // The expected code is computed for the same key and instant. The manual clock does not move
    // between the click and this line, so both fall in the same period.
    EXPECT_EQ(totp->code(), TotpStories::generateTotpAt(key, nowMs()));
    EXPECT_EQ(totp->code().size(), 6);
    // The label shows two runs of three, each followed by a blank: a code 123456 reads "123 456 ",
    // with the blank at the end too.
    EXPECT_TRUE(showsText(totp, totp->code().left(3) + QLatin1Char(' ') + totp->code().mid(3) + QLatin1Char(' ')));
    EXPECT_TRUE(totp->ring()->isVisible());
    EXPECT_EQ(totp->ring()->spanSeconds(), 60);
    EXPECT_EQ(totp->ring()->secondsLeft(), 40);
    // The unfolded row grew with the code: every card keeps its height inside the tile.
    EXPECT_TRUE(waitFor([&] {
        // A card must lie within the tile and be no shorter than its minimum hint. Checking only
        // the first would miss cards squeezed to fit, and only the second would miss cards pushed
        // out of the tile. It is polled because the layout settles in the event loop after the
        // code appears.
        for (TileCard* card : tile->findChildren<TileCard*>()) {
            if (!tile->rect().contains(card->geometry()) || card->height() < card->minimumSizeHint().height()) {
                return false;
            }
        }
        return true;
    }));
    shot(QStringLiteral("25_account_tile_totp"));
    // Second 20 plus 39 is second 59: one second is left and it is still the first code.
    time->advance(39s);
    EXPECT_EQ(totp->ring()->secondsLeft(), 1);
    EXPECT_EQ(totp->generation(), 1);
    // The minute turns over here. The card makes the second code by itself, without another click,
    // and the ring starts again with the full 60 seconds.
    time->advance(1s);
    EXPECT_EQ(totp->generation(), 2);
    EXPECT_EQ(totp->code(), TotpStories::generateTotpAt(key, nowMs()));
    EXPECT_EQ(totp->ring()->secondsLeft(), 60);
    // The second code lasted its whole minute and no third one follows: the generation is back to
    // 0, the code is cleared and the button is offered again. A request at second 20 thus shows
    // codes for 40 + 60 = 100 seconds.
    time->advance(60s);
    EXPECT_EQ(totp->generation(), 0);
    EXPECT_TRUE(totp->code().isEmpty());
    EXPECT_FALSE(totp->ring()->isVisible());
    EXPECT_TRUE(totp->generateButton()->isVisibleTo(totp));
}

TEST_P(InternetAccountTest, EditingSendsOnlyChangesAndAnOldPasswordComesBackFromTheHistory)
{
    auto* vaultScreen = openVault();
    const QString id = addAccount(QStringLiteral("Bank"), QStringLiteral("first-Secret-1"));
    // The number of events in the vault is the measure of whether a save recorded something,
    // whatever the screens show.
    const auto eventCount = [&] { return vault->allVaultEvents().size(); };

    // Unchanged: back to the vault, nothing recorded, nothing said.
    const auto before = eventCount();
    openInternetAccountEdition(id);
    auto* edition = waitForScreen<InternetAccountEditionScreen>();
    ASSERT_NE(edition, nullptr);
    EXPECT_EQ(edition->form()->nameField()->text(), QStringLiteral("Bank"));
    shot(QStringLiteral("26_account_edition"));
    click(edition->form()->saveButton());
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    // There is nothing to wait for when the expected result is that nothing happens. These 50 ms
    // let a late event or toast arrive, so that the two checks after it could catch one.
    QTest::qWait(50);
    EXPECT_EQ(eventCount(), before);
    EXPECT_FALSE(toasts().contains(texts().account_edited()));

    // A new password, saved with Enter (an edition saves on Enter).
    openInternetAccountEdition(id);
    // The variable is reused but the screen is a new one: the first edition was left when it was
    // saved, and its form must not be touched again.
    edition = waitForScreen<InternetAccountEditionScreen>();
    ASSERT_NE(edition, nullptr);
    edition->form()->passwordField()->setFocus();
    edition->form()->passwordField()->clear();
    typeText(QStringLiteral("second-Secret-2"));
    key(Qt::Key_Return);
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().account_edited()); }));
    // Only growth is required; how many events an edit records is left open.
    EXPECT_GT(eventCount(), before);
    ASSERT_TRUE(
        waitFor([&] { return account(QStringLiteral("Bank"))->password == QStringLiteral("second-Secret-2"); }));

    // The history, oldest first; the current password cannot be restored, the old one can.
    auto* cards = unfoldInList<InternetAccountTileContent>(vaultScreen, id);
    ASSERT_NE(cards, nullptr);
    click(cards->passwordCard()->historyButton());
    auto* history = waitForScreen<PasswordHistoryScreen>();
    ASSERT_NE(history, nullptr);
    // The restore buttons are picked by accessible name, which leaves other tool buttons of the
    // screen out. Two passwords have been used, so two are expected: index 0 belongs to the older
    // one, index 1 to the current one, which is disabled.
    QList<QToolButton*> restores;
    for (auto* b : history->findChildren<QToolButton*>()) {
        if (b->accessibleName() == texts().restore_password()) {
            restores.append(b);
        }
    }
    ASSERT_EQ(restores.size(), 2);
    EXPECT_TRUE(restores[0]->isEnabled());
    EXPECT_FALSE(restores[1]->isEnabled());
    shot(QStringLiteral("27_password_history"));
    click(restores[0]);
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().account_edited()); }));
    EXPECT_TRUE(waitFor([&] { return account(QStringLiteral("Bank"))->password == QStringLiteral("first-Secret-1"); }));
    // The cards are looked up again instead of reusing the pointer from before the restore, as the
    // list may have rebuilt them when the account changed.
    cards = unfoldInList<InternetAccountTileContent>(vaultScreen, id);
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->passwordCard()->password(), QStringLiteral("first-Secret-1"));
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_P(InternetAccountTest, ASecondSaveWhileTheStoryRunsDoesNothing)
{
    openVault();
    openInternetAccountCreation();
    auto* creation = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(creation, nullptr);
    typeText(QStringLiteral("Twice"));
    InternetAccountForm* form = creation->form();
    click(form->saveButton());
    // The story runs: Save is off and the loading overlay takes every click and key.
    EXPECT_FALSE(form->saveButton()->isEnabled());
    // The two repeats take different ways in: the click meets a disabled button, while `submit()`
    // goes round the button and must be refused by the form itself. With the guard on the button
    // alone, a second account could be saved.
    click(form->saveButton());
    form->submit();
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().account_created()); }));
    // Time for a second account to arrive if one were on its way; the toast above only tells that
    // the first is done.
    QTest::qWait(50);
    int count = 0;
    // Counted by hand because `account()` stops at the first match and would not notice a
    // duplicate.
    for (const auto& candidate : internetAccountListState().value()) {
        count += candidate->name == QStringLiteral("Twice") ? 1 : 0;
    }
    EXPECT_EQ(count, 1);
}

TEST_P(InternetAccountTest, TheFormsFieldRules)
{
    openVault();
    addAccount(QStringLiteral("Old"), QStringLiteral("x"));
    openInternetAccountCreation();
    auto* creation = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(creation, nullptr);
    InternetAccountForm* form = creation->form();

    // The logins already in the vault are offered while they contain what is typed.
    EXPECT_EQ(form->loginSuggestions()->suggestions(), QStringList{QStringLiteral("me@example.org")});
    // No login in the vault contains "you@", so the row of suggestions hides. `isVisibleTo(form)`
    // asks about the row itself, independently of whether the form is on screen.
    form->loginField()->setText(QStringLiteral("you@"));
    EXPECT_FALSE(form->loginSuggestions()->isVisibleTo(form));
    form->loginField()->clear();
    form->loginField()->setFocus();
    typeText(QStringLiteral("ME@ex"));
    EXPECT_EQ(form->loginSuggestions()->suggestions(), QStringList{QStringLiteral("me@example.org")});
    form->loginSuggestions()->setFocus();
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    EXPECT_EQ(form->loginField()->text(), QStringLiteral("me@example.org"));
    EXPECT_FALSE(form->loginSuggestions()->isVisibleTo(form)) << "the exact text is no suggestion";

    // One row gives the name, the text of each address field and the messages expected after a
    // submit. An empty message means that none is expected for that field.
    struct Case {
        QString name;
        QStringList urls;
        QString nameMessage;
        QStringList urlMessages;
    };
    const QString required = texts().field_required();
    const QString severalEmpty = texts().several_empty_urls();
    const QString invalid = texts().invalid_url();
    const QList<Case> cases = {
        {QString(), {QString()}, required, {QString()}},
        {QStringLiteral("A"), {QString(), QStringLiteral("https://a.example")}, QString(), {severalEmpty, QString()}},
        {QStringLiteral("A"),
         {QStringLiteral("http://[bad"), QStringLiteral("https://a.example")},
         QString(),
         {invalid, QString()}},
    };
    for (const Case& c : cases) {
        form->nameField()->setText(c.name);
        while (form->urlFields().size() < c.urls.size()) {
            form->addUrlField();
        }
        for (int i = 0; i < c.urls.size(); ++i) {
            form->urlFields()[i]->setText(c.urls[i]);
        }
        // Called directly, as the Save button would; a refused form stays on top, which is the
        // first check.
        form->submit();
        EXPECT_EQ(navigator()->top(), creation) << c.name.toStdString();
        // An equality, so it works both ways: the message must show for the empty name of the
        // first row and must have gone once the next row fills the name.
        EXPECT_EQ(showsText(form, required), !c.nameMessage.isEmpty()) << c.urls.join(',').toStdString();
        // Only the messages that are expected are looked for; an empty one is skipped, as
        // searching for an empty text would prove nothing.
        for (const QString& message : c.urlMessages) {
            if (!message.isEmpty()) {
                EXPECT_TRUE(showsText(form, message)) << message.toStdString();
            }
        }
    }
    shot(QStringLiteral("28_account_form_errors"));

    // The strength follows every change; an empty password is rated as a blank.
    form->passwordField()->setFocus();
    typeText(QStringLiteral("password"));
    EXPECT_FALSE(form->strength().warning.isEmpty());
    EXPECT_TRUE(form->strengthWarning()->isVisible());
    EXPECT_TRUE(form->strengthSuggestions()->isVisible()) << "suggestions show while the field has the focus";
    form->nameField()->setFocus();
    EXPECT_FALSE(form->strengthSuggestions()->isVisible());
}

TEST_P(InternetAccountTest, AFormFromASetupLinkAndTheRemovalOfItsKey)
{
    openVault();
    // The folder is added as an event with an id chosen here, so that the parent of the saved
    // account can be compared with "1_0" at the end. Its parent "0_0" is the one `addAccount`
    // uses.
    vault->addEvent(FolderCreationEvent{
        .elId = QStringLiteral("1_0"), .name = QStringLiteral("Work"), .parentID = QStringLiteral("0_0")});
    // Brings the added event into the published state. It has to be done before the form opens,
    // because the form is expected to offer its folder field when the vault has a folder.
    await(vault->launchDeviceSynchroThenRefreshState());
    const TotpInitialData data = TotpStories::extractDataFromUri(QUrl(kSetupLink));
    openInternetAccountCreation(data);
    auto* creation = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(creation, nullptr);
    InternetAccountForm* form = creation->form();
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Mail"));
    EXPECT_EQ(form->loginField()->text(), QStringLiteral("me@example.org"));
    EXPECT_TRUE(form->urlFields().isEmpty());
    EXPECT_TRUE(form->totpRow()->isVisible());

    // Removing the key asks first; cancelling keeps it, confirming drops it from the form only.
    click(form->totpDeleteButton());
    ASSERT_NE(waitForDialog<InWindowDialog>(), nullptr);
    EXPECT_TRUE(showsText(root()->topDialog(), texts().delete_totp_message()));
    shot(QStringLiteral("29_totp_removal"));
    key(Qt::Key_Escape);
    // The dialog must be gone before the second click on the delete button, which lies beneath it.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    EXPECT_TRUE(form->totp().has_value());
    click(form->totpDeleteButton());
    ASSERT_NE(waitForDialog<InWindowDialog>(), nullptr);
    click(button(root()->topDialog(), texts().dialog_delete()));
    ASSERT_TRUE(waitFor([&] { return !form->totp().has_value(); }));
    EXPECT_FALSE(form->totpRow()->isVisible());

    // With folders in the vault, the account can go into one of them.
    ASSERT_NE(form->folderField(), nullptr);
    form->folderField()->field()->setFocus();
    key(Qt::Key_Return);
    auto* picker = waitForDialog<FolderPickerDialog>();
    ASSERT_NE(picker, nullptr);
    // Makes sure that row 1 is the new folder before it is selected by its number; another order
    // in the picker would otherwise send the account elsewhere and fail much later.
    ASSERT_EQ(picker->folderAt(1)->name, QStringLiteral("Work"));
    picker->list()->setCurrentIndex(picker->list()->model()->index(1, 0));
    picker->list()->setFocus();
    key(Qt::Key_Return);
    // The first Enter acts on the row and something else takes the picker's place at the top. The
    // second Enter waits for that, or it would go to the picker's list again.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != picker; }));
    key(Qt::Key_Return); // confirms the folder
    ASSERT_TRUE(waitFor([&] { return form->parentID() == QStringLiteral("1_0"); }));

    // Saved without the key, and without any address (none was given).
    click(form->saveButton());
    ASSERT_TRUE(waitFor([&] { return account(QStringLiteral("Mail")) != nullptr; }));
    EXPECT_EQ(account(QStringLiteral("Mail"))->parentID, QStringLiteral("1_0"));
    EXPECT_FALSE(account(QStringLiteral("Mail"))->totp.has_value());
    EXPECT_TRUE(account(QStringLiteral("Mail"))->urls.isEmpty());
}

TEST_P(InternetAccountTest, TheGeneratorsLengthAndItsClosingWithoutAChoice)
{
    openVault();
    openInternetAccountCreation();
    auto* creation = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(creation, nullptr);
    click(creation->form()->generatorButton());
    auto* sheet = waitForDialog<PasswordGeneratorSheet>();
    ASSERT_NE(sheet, nullptr);

    // The slider stops on even lengths; the buttons reach odd ones and stop at the ends.
    sheet->slider()->setValue(11);
    // 11 lies between two stops and falls back to 10. The proposals follow at once, except the
    // PIN, whose size does not depend on the length.
    EXPECT_EQ(sheet->length(), 10);
    EXPECT_EQ(sheet->proposals()[0].size(), 10);
    EXPECT_EQ(sheet->proposals()[2].size(), 6) << "the PIN keeps its six digits";
    // The PIN is the proposal to compare: its size is six at any length, so a difference can only
    // come from a new draw and not from a longer or shorter text.
    const auto before = sheet->proposals();
    sheet->slider()->setValue(8);
    EXPECT_NE(sheet->proposals()[2], before[2]) << "a new length regenerates every proposal";
    // 8 is the lower end: minus leaves it there. Plus then reaches 9, and the slider shows that
    // odd value although dragging would not stop on it.
    click(sheet->minusButton());
    EXPECT_EQ(sheet->length(), 8);
    click(sheet->plusButton());
    EXPECT_EQ(sheet->length(), 9);
    EXPECT_EQ(sheet->slider()->value(), 9);
    // 30 is the upper end, where plus has no effect.
    sheet->slider()->setValue(30);
    click(sheet->plusButton());
    EXPECT_EQ(sheet->length(), 30);
    EXPECT_EQ(sheet->proposals()[1].size(), 30);

    // Closed without a choice: the password stays as it was and nothing is copied.
    click(button(sheet, texts().close()));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    // Leaves a late result of the sheet the time to reach the field or the clipboard, since both
    // are expected to stay empty.
    QTest::qWait(20);
    EXPECT_TRUE(creation->form()->passwordField()->text().isEmpty());
    EXPECT_TRUE(clipboardText().isEmpty());
}

TEST_P(InternetAccountTest, EnterMovesOnInACreationAndSavesInItsLastFieldAndInAnEdition)
{
    auto* vaultScreen = openVault();
    openInternetAccountCreation();
    auto* creation = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(creation, nullptr);
    InternetAccountForm* form = creation->form();
    // Brings the note field into the form, so that the note is the last field. Enter saves in the
    // last field, so this decides which one that is.
    form->showNote();
    const QList<QWidget*> order = {form->nameField(), form->loginField(), form->passwordField(), form->urlFields()[0],
                                   form->noteField()};
    form->urlFields()[0]->setText(QStringLiteral("https://shop.example"));
    form->nameField()->setFocus();
    typeText(QStringLiteral("Shop"));
    // Four Enters for five fields: the loop stops before the note, where Enter would save and
    // leave the screen. The focus is checked before each key, so a wrong step is reported at the
    // field where it happened.
    for (int i = 0; i + 1 < order.size(); ++i) {
        ASSERT_EQ(focused(), order[i]) << i;
        key(Qt::Key_Return);
        EXPECT_EQ(focused(), order[i + 1]) << i;
    }
    // A save started by mistake would need a moment to show; after it the form must still be on
    // top and the list of accounts empty.
    QTest::qWait(20);
    EXPECT_EQ(navigator()->top(), creation) << "Enter before the last field only moves on";
    EXPECT_TRUE(internetAccountListState().value().isEmpty());
    // Shift+Enter starts a new line of the note; Enter in it, the last field, saves.
    typeText(QStringLiteral("a"));
    key(Qt::Key_Return, Qt::ShiftModifier);
    typeText(QStringLiteral("b"));
    EXPECT_EQ(form->noteField()->toPlainText(), QStringLiteral("a\nb"));
    key(Qt::Key_Return);
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    ASSERT_TRUE(waitFor([&] { return account(QStringLiteral("Shop")) != nullptr; }));
    EXPECT_EQ(account(QStringLiteral("Shop"))->note, QStringLiteral("a\nb"));
    const QString id = account(QStringLiteral("Shop"))->id;

    // In an edition, Enter in any field saves.
    const QList<QWidget* (*)(InternetAccountForm*)> fields = {
        [](InternetAccountForm* f) -> QWidget* { return f->nameField(); },
        [](InternetAccountForm* f) -> QWidget* { return f->loginField(); },
        [](InternetAccountForm* f) -> QWidget* { return f->passwordField(); },
        [](InternetAccountForm* f) -> QWidget* { return f->urlFields()[0]; },
        [](InternetAccountForm* f) -> QWidget* { return f->noteField(); },
    };
    // `fields` holds functions and not widgets because each round opens a new edition with a form
    // of its own; a widget taken from an earlier form would belong to a screen already left. The
    // forms are saved unchanged, and coming back to the vault is the sign that Enter saved.
    for (int i = 0; i < fields.size(); ++i) {
        openInternetAccountEdition(id);
        auto* edition = waitForScreen<InternetAccountEditionScreen>();
        ASSERT_NE(edition, nullptr);
        fields[i](edition->form())->setFocus();
        key(Qt::Key_Return);
        EXPECT_EQ(waitForScreen<VaultScreen>(), vaultScreen) << i;
    }
    // Ctrl+S anywhere in the form is Save.
    openInternetAccountEdition(id);
    auto* edition = waitForScreen<InternetAccountEditionScreen>();
    ASSERT_NE(edition, nullptr);
    edition->form()->loginField()->setFocus();
    typeText(QStringLiteral("2"));
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    // The login was left empty when the account was created, so the typed "2" is what it now ends
    // with. Waiting on the list state shows that the shortcut really saved and did not just close
    // the screen.
    EXPECT_TRUE(waitFor([&] { return account(QStringLiteral("Shop"))->login.endsWith(QLatin1Char('2')); }));
}

TEST_P(InternetAccountTest, AWebsiteSuggestionANoteAndAnAccountThatIsGone)
{
    auto* vaultScreen = openVault();
    openInternetAccountCreation();
    auto* creation = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(creation, nullptr);
    InternetAccountForm* form = creation->form();

    // A suggestion chosen from the keyboard names the account and fills its first address.
    typeText(QStringLiteral("GOOG"));
    // Capitals find the site all the same, and exactly one matches, so the keys below can only
    // choose that one.
    ASSERT_EQ(form->websiteSuggestions()->suggestions().size(), 1);
    form->websiteSuggestions()->setFocus();
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Google (Youtube, Gmail, …)"));
    EXPECT_EQ(form->urlFields()[0]->text(), QStringLiteral("https://accounts.google.com"));

    // A note through "Add a field", shown by its card in a dialog.
    click(form->addFieldButton());
    ASSERT_TRUE(waitFor([&] { return form->addFieldMenu()->isVisible(); }));
    menuEntry(form->addFieldMenu(), texts().note_label())->trigger();
    EXPECT_EQ(focused(), form->noteField());
    typeText(QStringLiteral("PIN of the card: 1234"));
    click(form->saveButton());
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    ASSERT_TRUE(waitFor([&] { return !internetAccountListState().value().isEmpty(); }));
    // The account created here is the only one in the vault, so the first of the list is the right
    // one.
    const QString id = internetAccountListState().value().first()->id;
    auto* cards = unfoldInList<InternetAccountTileContent>(vaultScreen, id);
    ASSERT_NE(cards, nullptr);
    click(button(cards, texts().see_the_note()));
    auto* dialog = waitForDialog<InWindowDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, QStringLiteral("PIN of the card: 1234")));
    // The dialog writes its buttons in capitals, so the text has to be raised the same way to find
    // this one.
    click(button(dialog, texts().close().toUpper()));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));

    // Deleted elsewhere: its cards close, and an edition of it says the save failed.
    openInternetAccountEdition(id);
    auto* edition = waitForScreen<InternetAccountEditionScreen>();
    ASSERT_NE(edition, nullptr);
    // The deletion goes straight into the vault while the edition is open, as if it came from
    // another device. The synchronisation after it refreshes the state, and the wait makes sure
    // the list has lost the account before the form is checked.
    vault->addEvent(InternetAccountDeletionEvent{.elId = id});
    await(vault->launchDeviceSynchroThenRefreshState());
    ASSERT_TRUE(waitFor([&] { return internetAccountListState().value().isEmpty(); }));
    // The open form keeps what it shows; the refreshed state neither empties nor closes it. The
    // missing account is noticed only when Save is pressed.
    EXPECT_EQ(edition->form()->nameField()->text(), QStringLiteral("Google (Youtube, Gmail, …)"));
    click(edition->form()->saveButton());
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().an_error_occured()); }));
    EXPECT_EQ(navigator()->top(), edition);
    EXPECT_TRUE(edition->form()->saveButton()->isEnabled()) << "Save comes back after a failure";
    key(Qt::Key_Escape);
    EXPECT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_EQ(credentialsOf(vaultScreen)->expandedContent(), nullptr) << "its cards are gone";
    reporter->reports.clear(); // the missing account is reported, as it should be
}

// Every control the Tab key reaches has a name a screen reader can say, in both languages.
TEST_P(InternetAccountTest, EveryControlTheTabKeyReachesHasAName)
{
    auto* vaultScreen = openVault();
    // Hides the fixture's `key()` again, so key presses in this test are written `GuiTest::key`.
    auto key = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    const QString id = addAccount(QStringLiteral("Mail"), QStringLiteral("t7#Lk9!qPz2@"), key);
    // Presses Tab from the widget that has the focus until the focus is back there, and returns
    // the class names of the controls inside `within` that have no name. The result is text, such
    // as "QToolButton,QLineEdit", so that a failed comparison with "" says which kinds are
    // concerned. The caller sets the focus first.
    const auto walk = [&](QWidget* within) {
        QStringList unnamed;
        QWidget* start = focused();
        EXPECT_NE(start, nullptr);
        // The limit ends a walk that never returns to its start, for instance when the focus has
        // settled into a smaller loop.
        for (int i = 0; i < 60; ++i) {
            QWidget* now = focused();
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(now);
            // Tab may lead out of the part under test, so widgets outside it are passed over. A
            // name of blanks only counts as none.
            if (within->isAncestorOf(now) && (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())) {
                unnamed.append(QString::fromLatin1(now->metaObject()->className()));
            }
            GuiTest::key(Qt::Key_Tab);
            if (focused() == start) {
                break;
            }
        }
        return unnamed.join(QLatin1Char(',')).toStdString();
    };
    openInternetAccountEdition(id);
    auto* edition = waitForScreen<InternetAccountEditionScreen>();
    ASSERT_NE(edition, nullptr);
    // The note and a second address are optional parts of the form; they are added so that the
    // walk meets their controls as well.
    edition->form()->showNote();
    edition->form()->addUrlField();
    edition->form()->nameField()->setFocus();
    EXPECT_EQ(walk(edition), "");
    click(edition->form()->generatorButton());
    auto* sheet = waitForDialog<PasswordGeneratorSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(walk(sheet), "");
    GuiTest::key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    // Leaves the edition without saving; the fields added above were only there for the walk.
    navigator()->pop();

    auto* cards = unfoldInList<InternetAccountTileContent>(vaultScreen, id);
    ASSERT_NE(cards, nullptr);
    cards->passwordCard()->eyeButton()->setFocus();
    EXPECT_EQ(walk(cards), "");
    click(cards->passwordCard()->historyButton());
    auto* history = waitForScreen<PasswordHistoryScreen>();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(walk(history), "");
    navigator()->navigateTo(std::make_unique<NewTotpScanScreen>());
    auto* entry = waitForScreen<NewTotpScanScreen>();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(walk(entry), "");
}

// The buttons that the Tab key does not reach (a field's own icon) are named for assistive
// technologies too, and do what their name says.
TEST_P(InternetAccountTest, EveryButtonOfTheCreationFormHasANameForAssistiveTechnologies)
{
    ASSERT_NE(openVault(), nullptr);
    // A folder: the form offers to choose where the account goes.
    await(storyCreateFolder(
        QStringLiteral("Work"), QStringLiteral("0_0"), [] { ADD_FAILURE(); }, [](auto&&...) {}));
    openInternetAccountCreation();
    auto* creation = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(creation, nullptr);
    // Without a folder field the button checked at the end would not exist, so the test stops here
    // if the folder did not reach the form.
    ASSERT_NE(creation->form()->folderField(), nullptr);
    QStringList unnamed;
    // A `std::function` because the visit calls itself. It goes down the accessibility tree and
    // not the focus chain, which is how it finds buttons that Tab skips. The depth limit keeps it
    // from running on if the tree is very deep or loops.
    std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* at, int depth) {
        if (!at || depth > 40) {
            return;
        }
        // A button that opens a menu has a role of its own, so both roles are tested.
        const bool isButton = at->role() == QAccessible::Button || at->role() == QAccessible::ButtonMenu;
        if (isButton && !at->state().invisible && at->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed.append(QString::fromLatin1(at->object() ? at->object()->metaObject()->className() : "?"));
        }
        for (int i = 0; i < at->childCount(); ++i) {
            visit(at->child(i), depth + 1);
        }
    };
    visit(QAccessible::queryAccessibleInterface(creation), 0);
    EXPECT_EQ(unnamed.join(QLatin1Char(',')).toStdString(), "");

    // The folder field's icon is named for what pressing it does: it opens the picker, as the field.
    QAbstractButton* icon = nullptr;
    // Keeps the last visible button of the field and passes over hidden ones; it stays null when
    // none is visible, which the ASSERT below catches.
    for (auto* candidate : creation->form()->folderField()->findChildren<QAbstractButton*>()) {
        icon = candidate->isVisible() ? candidate : icon;
    }
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name), texts().pick_folder_title());
    click(icon);
    ASSERT_NE(waitForDialog<FolderPickerDialog>(), nullptr);
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
}

// The suffix of each run is the first two letters of the parameter: "en" and "fr". The tests after
// this point are not parameterised by language and run once.
INSTANTIATE_TEST_SUITE_P(Languages, InternetAccountTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

// The key field takes letters and digits only and writes the blank after every fourth itself; a
// key link typed or pasted there stays whole.
TEST_F(GuiTest, TheKeyFieldGroupsTheKeyByFourAndKeepsALink)
{
    startApp();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    navigator()->navigateTo(std::make_unique<NewTotpScanScreen>());
    auto* entry = waitForScreen<NewTotpScanScreen>();
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(focused(), entry->keyField());
    struct Case {
        QString typed;
        QString shown;
    };
    // In "JB-SW y3!dp" the dash, the blank and the "!" are dropped, which leaves "JBSWy3dp", and
    // the field writes its own blank after the fourth. In "abcd " the typed blank goes too, as no
    // fifth character calls for one. The link starts with letters that could be a key, yet must
    // end up ungrouped.
    const Case cases[] = {
        {QStringLiteral("jbakq3syrdoz7pza"), QStringLiteral("jbsw y3dp ehpk 3pxp")},
        {QStringLiteral("JB-SW y3!dp"), QStringLiteral("JBSW y3dp")},
        {QStringLiteral("abcd "), QStringLiteral("abcd")},
        {kSetupLink, kSetupLink},
    };
    for (const Case& c : cases) {
        entry->keyField()->clear();
        typeText(c.typed);
        EXPECT_EQ(entry->keyField()->text(), c.shown) << c.typed.toStdString();
    }
    // Backspace over a group removes the blank with the character before it.
    entry->keyField()->clear();
    typeText(QStringLiteral("ABCDE"));
    key(Qt::Key_Backspace);
    EXPECT_EQ(entry->keyField()->text(), QStringLiteral("ABCD"));
    // The blank is written again when the fifth character arrives, so deleting and typing on gives
    // the same grouping as typing straight through.
    typeText(QStringLiteral("EFGH"));
    EXPECT_EQ(entry->keyField()->text(), QStringLiteral("ABCD EFGH"));
}

TEST(TotpKeyInput, LinksAndBase32KeysAreTakenAnythingElseIsRefused)
{
    // `error` matters only for a row without a secret. It defaults to `invalidFormat`, so just the
    // two blank inputs name another one, `required`.
    struct Case {
        const char* input;
        std::optional<const char*> secret; // none: refused
        std::optional<std::int64_t> period;
        TotpKeyError error = TotpKeyError::invalidFormat;
    };
    // Blanks inside or around a key are dropped and its letters raised to capitals, but the
    // padding at its end is kept. A link may write its scheme in capitals. It is refused when it
    // is of the "hotp" kind, has no valid secret, or gives a period that is zero or no number.
    const Case cases[] = {
        {"JBSW Y3DP EHPK 3PXP", "JBFHX9CSUMMI2IFV", std::nullopt},
        {"jbsw y3dp", "JBSWY3DP", std::nullopt},
        {"  JBFHX9CSUMMI2IFV==  ", "JBFHX9CSUMMI2IFV==", std::nullopt},
        {"otpauth://totp/A:b?secret=jbakq3syrdoz7pza&period=60", "JBFHX9CSUMMI2IFV", 60},
        {"OTPAUTH://totp/A?secret=JBSWY3DP", "JBSWY3DP", std::nullopt},
        {"", std::nullopt, std::nullopt, TotpKeyError::required},
        {"   ", std::nullopt, std::nullopt, TotpKeyError::required},
        {"JBSW0189", std::nullopt, std::nullopt}, // 0, 1, 8 and 9 are not Base32
        {"hello world!", std::nullopt, std::nullopt},
        {"JB=SW", std::nullopt, std::nullopt}, // padding only at the end
        {"otpauth://hotp/A?secret=JBSWY3DP", std::nullopt, std::nullopt},
        {"otpauth://totp/A?issuer=B", std::nullopt, std::nullopt},
        {"otpauth://totp/A?secret=not*base32", std::nullopt, std::nullopt},
        {"otpauth://totp/A?secret=JBSWY3DP&period=0", std::nullopt, std::nullopt},
        {"otpauth://totp/A?secret=JBSWY3DP&period=x", std::nullopt, std::nullopt},
        {"https://example.org/?secret=JBSWY3DP", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = parseTotpKeyInput(QString::fromUtf8(c.input));
        if (c.secret) {
            // Checked before `std::get`, which throws when the variant holds the other type; the
            // ASSERT turns that into a failure that names the input.
            ASSERT_TRUE(std::holds_alternative<TotpUrlDescriptor>(read)) << c.input;
            EXPECT_EQ(std::get<TotpUrlDescriptor>(read).secret, QString::fromUtf8(*c.secret)) << c.input;
            // Compared as an optional: when no period was given, none may be filled in, not even
            // the usual default.
            EXPECT_EQ(std::get<TotpUrlDescriptor>(read).period, c.period) << c.input;
        } else {
            ASSERT_TRUE(std::holds_alternative<TotpKeyError>(read)) << c.input;
            EXPECT_EQ(std::get<TotpKeyError>(read), c.error) << c.input;
        }
    }
}

TEST(TotpCodeDisplay, RunsOfThreeAreFollowedByABlank)
{
    // A blank follows each complete run of three, even at the end, so six digits give eight
    // characters. With eight digits the last run, "78", is incomplete and gets none.
    EXPECT_EQ(groupTotpCode(QStringLiteral("123456")), QStringLiteral("123 456 "));
    EXPECT_EQ(groupTotpCode(QStringLiteral("12345678")), QStringLiteral("123 456 78"));
    EXPECT_EQ(groupTotpCode(QString()), QString());
}

} // namespace
} // namespace vornalis::test
