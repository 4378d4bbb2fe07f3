// Keeping payment cards and IBANs, in English and in French, driven by keys and clicks: the
// payments tab (empty, listed, searched, one tile open at a time, hidden values revealed and
// copied through the secure clipboard), the card and IBAN forms with their rules, editing (an
// unchanged form sends nothing), deleting with its confirmation, and an edition screen whose
// element is deleted meanwhile.
#include "clipboard_gui_fixture.h"
#include "payments_gui_support.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "gui/kit/tile_card.h"
#include "gui/payments/payment_forms.h"
#include "gui/payments/payment_screens.h"
#include "gui/payments/payment_tiles.h"
#include "gui/payments/payments_view.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/theme/theme.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/manual_time_source.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace vornalis::test {
namespace {

// Every test starts from openPayments() with a vault of its own, except the one on form rules,
// which builds its forms without a vault. `vault` is null until openPayments() has run, so
// queuedEvents() and the direct deletions need it first.
class PaymentsTest : public ClipboardGuiTest {
protected:
    void TearDown() override
    {
        // Some tests type into the search field, and the query lives outside the fixture. Emptying
        // it keeps a test that stops early from hiding tiles in the next one.
        paymentSearchQueryState().setValue(QString());
        ClipboardGuiTest::TearDown();
    }

    // A new vault "Test" open on its screen, its payments tab shown.
    PaymentsView* openPayments()
    {
        // The language is set before any screen is read, because the tests compare what is shown
        // with texts() in that language.
        startInParamLanguage();
        waitForScreen<VaultListScreen>();
        // The vault is created before the screen that shows it, since VaultScreen takes no
        // argument telling it which one to open.
        vault = createVaultThroughStory();
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        if (!waitForScreen<VaultScreen>()) {
            return nullptr;
        }
        return showPaymentsTab(navigator());
    }

    // A card "Visa" and an IBAN "Bank", added through the stories.
    void addVisaAndBank()
    {
        // The first callback fails the test and the second one, for success, does nothing; the
        // callers look at the list states or tiles instead. Each addition is awaited before the
        // next begins.
        await(storyAddCreditCard(
            visaCard(QStringLiteral("123"), QString()), [] { ADD_FAILURE(); }, [] {}));
        await(storyAddIban(
            bankIban(), [] { ADD_FAILURE(); }, [] {}));
    }

    // The events this vault wrote, sent or not.
    std::size_t queuedEvents() const
    {
        // Both lists are added up so that sending does not change the count: three events sent and
        // one queued give 4, and so do four sent and none queued. A higher total therefore means a
        // new event.
        const auto content = vault->content();
        return std::size_t(content->eventList.size() + content->eventQueue.size());
    }

    // The toasts on screen just after `screen` left the top of the navigator (once the call that
    // closed it returned), once it has. A screen says why it closes as it closes, while the change
    // that closed it may go on (its synchronisation) for longer than a toast stays.
    std::shared_ptr<std::optional<QStringList>> toastsWhenLeaving(Screen* screen)
    {
        // The optional tells "has not left yet" (empty) from "left with no toast" (an empty list).
        // It is shared because the handler below fills it after this function has returned.
        auto seen = std::make_shared<std::optional<QStringList>>();
        // The handler has to disconnect itself, yet its connection exists only once connect()
        // returns. It therefore captures this shared holder, which is filled by the assignment
        // below.
        auto leaving = std::make_shared<QMetaObject::Connection>();
        *leaving = QObject::connect(navigator(), &Navigator::topChanged, navigator(),
                                    [this, screen, seen, leaving](Screen* top) {
                                        // A signal that still names the watched screen is no
                                        // departure, so the handler stays connected.
                                        if (top == screen) {
                                            return;
                                        }
                                        // One departure is enough: a later change of screen would
                                        // overwrite the toasts kept for this one.
                                        QObject::disconnect(*leaving);
                                        // Queued, so the toasts are read on the next turn of the
                                        // event loop. Read directly, they could miss one that the
                                        // closing code shows after changing the top screen.
                                        QMetaObject::invokeMethod(
                                            navigator(), [this, seen] { *seen = toasts(); }, Qt::QueuedConnection);
                                    });
        // Returned still empty: the caller connects first, then causes the departure, then waits
        // for has_value() before reading.
        return seen;
    }

    // Used for direct deletions, for registering a password and for counting events.
    std::shared_ptr<PersoVaultOrchestrator> vault;
};

// Follows one card and one IBAN from typing to search. The ids taken from the list states after
// each save find the tiles later on, so a failed save stops the test at its ASSERT.
TEST_P(PaymentsTest, AddACardAndAnIbanThenSeeThemHiddenRevealAndCopyThem)
{
    PaymentsView* payments = openPayments();
    ASSERT_NE(payments, nullptr);
    const AppLocalizations& t = texts();
    // A vault on the built-in password: the hint would be untrue, so there is none.
    EXPECT_EQ(payments->safetyHint(), nullptr);
    // With no element in the vault this button stands in for the list; it is hidden again once
    // tiles exist.
    EXPECT_TRUE(payments->firstElementButton()->isVisible());
    shot(QStringLiteral("70_payments_empty"));

    // The first-element button opens the add menu: a card, then an IBAN.
    click(payments->firstElementButton());
    ASSERT_TRUE(payments->isAddMenuOpen());
    // The order matters as much as the texts: the tests choose entry 0 for a card and entry 1 for
    // an IBAN.
    EXPECT_EQ(menuTexts(payments->addMenu()), (QStringList{t.add_credit_card(), t.add_iban()}));
    choose(payments->addMenu(), 0, window.get());
    auto* creation = waitForScreen<CreditCardCreationScreen>();
    ASSERT_NE(creation, nullptr);
    CreditCardForm* card = creation->form();
    // The title has the focus from the start, so the typing below needs no click first.
    EXPECT_EQ(focused(), card->titleField());
    EXPECT_EQ(card->titleField()->placeholderText(), t.card_title_hint());

    // A creation form: Enter moves on, field by field, and saves only in the last one.
    typeText(QStringLiteral("Visa"));
    key(Qt::Key_Return);
    EXPECT_EQ(focused(), card->numberField());
    typeText(QStringLiteral("4970-1012 3456 78901"));
    // The field drops the dash and the typed blanks and groups the digits itself: 17 digits give
    // four groups of four and a single 1.
    EXPECT_EQ(card->numberField()->text(), QStringLiteral("4970 1012 3456 7890 1"));
    // Deleting the last digit takes its blank with it.
    key(Qt::Key_Backspace);
    EXPECT_EQ(card->numberField()->text(), QStringLiteral("4970 1012 3456 7890"));
    key(Qt::Key_Return);
    EXPECT_EQ(focused(), card->nameField());
    typeText(QStringLiteral("j doe"));
    // Capitals are applied while typing, so the field already shows what will be stored.
    EXPECT_EQ(card->nameField()->text(), QStringLiteral("J DOE"));
    key(Qt::Key_Return);
    typeText(QStringLiteral("1230"));
    // The slash is put in by the field; four digits are all that is typed.
    EXPECT_EQ(card->expiryField()->text(), QStringLiteral("12/30"));
    key(Qt::Key_Return);
    EXPECT_EQ(focused(), card->cvvField());
    typeText(QStringLiteral("12a3"));
    // The letter is refused and the digits around it are kept.
    EXPECT_EQ(card->cvvField()->text(), QStringLiteral("123"));
    key(Qt::Key_Return);
    EXPECT_EQ(focused(), card->postalCodeField());
    // Compared by pointer, so a second creation screen opened in its place would not pass.
    EXPECT_EQ(navigator()->top(), creation) << "Enter never saves before the last field of a creation";
    shot(QStringLiteral("73_card_form"));
    // Tab goes from the last field to Save, and back.
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), card->saveButton());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), card->postalCodeField());
    // The focus is back in the postal code, the last field, so this Enter saves although the field
    // is empty.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return creditCardListState().value().size() == 1; }));
    // Waited for apart from the list: the card can be in the state before the toast is on screen.
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.credit_card_saved()); }));
    const auto stored = creditCardListState().value().first();
    // The blanks belong to the display; the stored number is digits alone.
    EXPECT_EQ(stored->cardNumber, QStringLiteral("4970101234567890"));
    EXPECT_EQ(stored->nameOnCard, QStringLiteral("J DOE"));
    EXPECT_EQ(stored->expiryDate.year(), 2030);
    EXPECT_EQ(stored->expiryDate.month(), 12);
    EXPECT_EQ(stored->cvv, QStringLiteral("123"));
    // Qt compares a null and an empty string as equal, so either form of "no postal code" passes.
    EXPECT_EQ(stored->postalCode, QString());
    // Saving went back to the vault screen, so the view is looked up again, after waiting for that
    // screen to be on top.
    payments = showPaymentsTab(navigator());
    ASSERT_NE(payments, nullptr);

    // An IBAN typed in lower case with blanks is the same account: checked and kept in capitals,
    // without blanks.
    click(payments->addButton());
    ASSERT_TRUE(payments->isAddMenuOpen());
    choose(payments->addMenu(), 1, window.get());
    auto* ibanCreation = waitForScreen<IbanCreationScreen>();
    ASSERT_NE(ibanCreation, nullptr);
    IbanForm* iban = ibanCreation->form();
    EXPECT_EQ(focused(), iban->titleField());
    typeText(QStringLiteral("Bank"));
    // From here the fields are reached by setting the focus, not by Enter.
    iban->ibanField()->setFocus();
    typeText(QStringLiteral("fr76 3000 6000 0112 3456 7890 189"));
    iban->bicField()->setFocus();
    typeText(QStringLiteral("BNPA FRPP"));
    iban->holderField()->setFocus();
    typeText(QStringLiteral("j doe"));
    EXPECT_EQ(iban->holderField()->text(), QStringLiteral("J DOE"));
    key(Qt::Key_Tab);
    // The holder is the last field of this form, so one Tab leads to Save.
    EXPECT_EQ(focused(), iban->saveButton());
    iban->holderField()->setFocus();
    shot(QStringLiteral("74_iban_form"));
    click(iban->saveButton());
    ASSERT_TRUE(waitFor([&] { return ibanListState().value().size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.iban_created()); }));
    const auto account = ibanListState().value().first();
    EXPECT_EQ(account->ibanNumber, QStringLiteral("FR7630006000011234567890189"));
    // The blank typed in the middle of the BIC is not stored.
    EXPECT_EQ(account->bic, QStringLiteral("BNPAFRPP"));
    EXPECT_EQ(account->holderName, QStringLiteral("J DOE"));

    payments = showPaymentsTab(navigator());
    ASSERT_NE(payments, nullptr);
    // The tiles are waited for, as the list state can change before the view has drawn them.
    ASSERT_TRUE(waitFor([&] { return payments->list()->tiles().size() == 2; }));
    EXPECT_FALSE(payments->firstElementButton()->isVisible());
    shot(QStringLiteral("71_payments_list"));

    // One tile open at a time, its values hidden at first.
    PaymentTile* cardTile = payments->list()->tile(stored->id);
    ASSERT_NE(cardTile, nullptr);
    // A closed tile has no content at all, rather than a hidden one, so rows can be asked for only
    // after opening it.
    EXPECT_EQ(cardTile->content(), nullptr);
    click(cardTile->header());
    // Looked up again by id, so nothing below relies on a pointer taken before the click.
    cardTile = payments->list()->tile(stored->id);
    PaymentTileContent* rows = cardTile->content();
    ASSERT_NE(rows, nullptr);
    // Card number, expiry date and CVV. A card without a CVV has one row less.
    EXPECT_EQ(rows->cards().size(), 3);
    // The last group of four stays readable so that cards can be told apart; the expiry date and
    // the CVV are masked whole.
    EXPECT_EQ(rows->card(PaymentRowKind::cardNumber)->valueLabel()->text(), QStringLiteral("**** **** **** 7890"));
    EXPECT_EQ(rows->card(PaymentRowKind::expiryDate)->valueLabel()->text(), QStringLiteral("**/**"));
    EXPECT_EQ(rows->card(PaymentRowKind::cvv)->valueLabel()->text(), QStringLiteral("***"));
    QToolButton* reveal = rows->revealButton(PaymentRowKind::cardNumber);
    // The accessible name tells what a click will do, so it changes from show to hide once the
    // value is revealed. The label is in lower case because it stands inside a phrase.
    EXPECT_EQ(reveal->accessibleName(), t.show_label(t.card_number_label().toLower()));
    shot(QStringLiteral("72_payment_tile_open"));
    click(reveal);
    EXPECT_EQ(rows->card(PaymentRowKind::cardNumber)->valueLabel()->text(), QStringLiteral("4970 1012 3456 7890"));
    EXPECT_EQ(reveal->accessibleName(), t.hide_label(t.card_number_label().toLower()));
    EXPECT_EQ(rows->card(PaymentRowKind::cvv)->valueLabel()->text(), QStringLiteral("***")) << "one flag per value";

    // Copied as a secret, gone after the delay on the injected clock.
    auto time = ManualTimeSource::install();
    click(button(rows->card(PaymentRowKind::cardNumber), t.copy_label(t.card_number_label())));
    // The copy is the stored number, without the blanks that the revealed row shows.
    ASSERT_TRUE(waitFor([&] { return clipboardText() == QStringLiteral("4970101234567890"); }));
    EXPECT_TRUE(toasts().contains(t.copied_to_clipboard(t.card_number_label())));
    time->advance(44s);
    // Checked on both sides of the limit: still there at 44 seconds, gone at 44 + 1 = 45.
    EXPECT_EQ(clipboardText(), QStringLiteral("4970101234567890"));
    time->advance(1s);
    EXPECT_TRUE(clipboardText().isEmpty());

    // Opening the IBAN closes the card; tapping the open header closes it.
    PaymentTile* ibanTile = payments->list()->tile(account->id);
    click(ibanTile->header());
    // Asked of the list anew, since opening one tile changes another.
    EXPECT_EQ(payments->list()->tile(stored->id)->content(), nullptr);
    ibanTile = payments->list()->tile(account->id);
    rows = ibanTile->content();
    ASSERT_NE(rows, nullptr);
    const QString pretty = QStringLiteral("FR76 3000 6000 0112 3456 7890 189");
    // The mask is as long as the grouped text, blanks included: 27 characters and 6 blanks make 33
    // asterisks. Unlike the card number, no group stays readable.
    EXPECT_EQ(rows->card(PaymentRowKind::iban)->valueLabel()->text(), QString(pretty.size(), QLatin1Char('*')));
    EXPECT_EQ(rows->card(PaymentRowKind::bic)->valueLabel()->text(), QStringLiteral("BNPAFRPP"));
    // The BIC is shown in clear from the start, so it has no reveal button and the lookup gives
    // null.
    EXPECT_EQ(rows->revealButton(PaymentRowKind::bic), nullptr);
    // The label keeps its capitals here, where the card number's is lowered.
    EXPECT_EQ(rows->revealButton(PaymentRowKind::iban)->accessibleName(), t.show_label(t.iban_label()));
    click(rows->revealButton(PaymentRowKind::iban));
    EXPECT_EQ(rows->card(PaymentRowKind::iban)->valueLabel()->text(), pretty);
    // A tap on a row copies it: the IBAN as stored, without blanks.
    QTest::mouseClick(rows->card(PaymentRowKind::iban), Qt::LeftButton, {}, QPoint(4, 4));
    // The click at (4, 4) falls near the corner of the row, away from its text, and must still
    // count as a tap on it.
    ASSERT_TRUE(waitFor([&] { return clipboardText() == QStringLiteral("FR7630006000011234567890189"); }));
    EXPECT_TRUE(toasts().contains(t.copied_to_clipboard(t.iban_label())));
    click(payments->list()->tile(account->id)->header());
    // An empty open id is how the list says that no tile is open.
    EXPECT_EQ(payments->list()->openId(), QString());
    EXPECT_EQ(payments->list()->tile(account->id)->content(), nullptr);

    // The search keeps matching titles; nothing matching says so.
    payments->searchField()->setFocus();
    typeText(QStringLiteral("vis"));
    // Lower-case "vis" finds the title "Visa", so case does not count.
    ASSERT_TRUE(waitFor([&] { return payments->list()->tiles().size() == 1; }));
    EXPECT_TRUE(payments->clearButton()->isVisible());
    // Added to what is already in the field, which makes the query "viszz".
    typeText(QStringLiteral("zz"));
    ASSERT_TRUE(waitFor([&] { return payments->noMatchLabel()->isVisible(); }));
    EXPECT_EQ(payments->noMatchLabel()->text(), t.no_match());
    click(payments->clearButton());
    // Read without waiting: both tiles must be back as soon as the click has been handled.
    EXPECT_EQ(payments->list()->tiles().size(), 2);
    EXPECT_FALSE(payments->clearButton()->isVisible());
}

// Rests on counting events: an unchanged form must leave queuedEvents() as it was. Elements are
// added through the stories, as their forms are not the subject, and the ids are kept because
// titles change on the way.
TEST_P(PaymentsTest, EditingUnchangedSendsNothingChangedSavesAndDeletingAsksFirst)
{
    PaymentsView* payments = openPayments();
    ASSERT_NE(payments, nullptr);
    const AppLocalizations& t = texts();
    await(storyAddCreditCard(
        visaCard(std::nullopt, QStringLiteral("75001")), [] { ADD_FAILURE(); }, [] {}));
    await(storyAddIban(
        bankIban(), [] { ADD_FAILURE(); }, [] {}));
    ASSERT_TRUE(waitFor([&] { return payments->list()->tiles().size() == 2; }));
    const QString cardId = creditCardListState().value().first()->id;
    const QString ibanId = ibanListState().value().first()->id;
    // Taken after both additions, whose own events would otherwise count against the unchanged
    // card.
    const std::size_t eventsBefore = queuedEvents();

    // An unchanged card: Save goes back to the vault screen, with no toast and nothing queued.
    QMenu* menu = payments->list()->tile(cardId)->header()->menuButton()->openMenu();
    // Edit comes first and delete last, which is what indexes 0 and -1 rely on in the rest of the
    // test.
    EXPECT_EQ(menuTexts(menu), (QStringList{t.menu_edit(), t.delete_label()}));
    choose(menu, 0, window.get());
    auto* cardEdition = waitForScreen<CreditCardEditionScreen>();
    ASSERT_NE(cardEdition, nullptr);
    // The stored digits and date come back in the form's own layout. That change of layout must
    // not count as an edit, or the Save below would write an event.
    EXPECT_EQ(cardEdition->form()->numberField()->text(), QStringLiteral("4970 1012 3456 7890"));
    EXPECT_EQ(cardEdition->form()->expiryField()->text(), QStringLiteral("12/30"));
    click(cardEdition->form()->saveButton());
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a late
    // toast or event time to show up.
    QTest::qWait(50);
    EXPECT_FALSE(toasts().contains(t.credit_card_saved()));
    EXPECT_EQ(queuedEvents(), eventsBefore);

    // Changed: Enter in a field of an edition form saves.
    payments = showPaymentsTab(navigator());
    choose(payments->list()->tile(cardId)->header()->menuButton()->openMenu(), 0, window.get());
    cardEdition = waitForScreen<CreditCardEditionScreen>();
    ASSERT_NE(cardEdition, nullptr);
    cardEdition->form()->titleField()->setFocus();
    // The leading blank matters: the cursor stands after "Visa", so the title becomes "Visa Gold".
    typeText(QStringLiteral(" Gold"));
    key(Qt::Key_Return);
    ASSERT_TRUE(
        waitFor([&] { return creditCardListState().value().first()->cardTitle == QStringLiteral("Visa Gold"); }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.credit_card_saved()); }));
    EXPECT_NE(waitForScreen<VaultScreen>(), nullptr);

    // The IBAN: unchanged, then a BIC added.
    payments = showPaymentsTab(navigator());
    choose(payments->list()->tile(ibanId)->header()->menuButton()->openMenu(), 0, window.get());
    auto* ibanEdition = waitForScreen<IbanEditionScreen>();
    ASSERT_NE(ibanEdition, nullptr);
    // A new starting count, because saving the card title has queued an event since the first one.
    const std::size_t beforeIban = queuedEvents();
    click(ibanEdition->form()->saveButton());
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    EXPECT_EQ(queuedEvents(), beforeIban);
    payments = showPaymentsTab(navigator());
    choose(payments->list()->tile(ibanId)->header()->menuButton()->openMenu(), 0, window.get());
    ibanEdition = waitForScreen<IbanEditionScreen>();
    ASSERT_NE(ibanEdition, nullptr);
    ibanEdition->form()->bicField()->setFocus();
    typeText(QStringLiteral("bnpa frpp"));
    key(Qt::Key_Return);
    // The blank is removed but the letters stay small: the BIC keeps its case, unlike the IBAN and
    // the holder.
    ASSERT_TRUE(waitFor([&] { return ibanListState().value().first()->bic == QStringLiteral("bnpafrpp"); }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.iban_saved()); }));

    // Deleting asks; refusing changes nothing and shows nothing.
    payments = showPaymentsTab(navigator());
    ASSERT_NE(payments, nullptr);
    choose(payments->list()->tile(cardId)->header()->menuButton()->openMenu(), -1, window.get());
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    // The question is checked before Cancel is clicked, so the dialog answered is known to be the
    // one about deletion.
    EXPECT_TRUE(showsText(root()->topDialog(), t.delete_item_question()));
    click(button(root()->topDialog(), t.dialog_cancel()));
    // The dialog must be gone before the menu is opened again, or the next wait for a dialog would
    // be met by this one.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    // Refusing leaves the card in place, which the second attempt below needs.
    EXPECT_EQ(creditCardListState().value().size(), 1);
    EXPECT_FALSE(toasts().contains(t.credit_card_deleted()));
    choose(payments->list()->tile(cardId)->header()->menuButton()->openMenu(), -1, window.get());
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    click(button(root()->topDialog(), t.dialog_delete()));
    ASSERT_TRUE(waitFor([&] { return creditCardListState().value().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.credit_card_deleted()); }));
    choose(payments->list()->tile(ibanId)->header()->menuButton()->openMenu(), -1, window.get());
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    click(button(root()->topDialog(), t.dialog_delete()));
    ASSERT_TRUE(waitFor([&] { return ibanListState().value().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.iban_deleted()); }));
    // The card went first and the IBAN last, so the vault is empty and its first-element button
    // shows again.
    EXPECT_TRUE(waitFor([&] { return payments->firstElementButton()->isVisible(); }));
}

// Every field of a payment form gets a value of its own, on creation and then on edition: each
// value is found in the stored element's field of the same name, so that two fields swapped
// between the form and the vault show.
TEST_P(PaymentsTest, EachTypedValueIsStoredInTheFieldItWasTypedIn)
{
    PaymentsView* payments = openPayments();
    ASSERT_NE(payments, nullptr);
    // Works for both rounds: in a creation form there is nothing to select and Backspace does
    // nothing, while in an edition form the old value is erased before the new one is typed. Keys
    // are used so that the fields' formatting applies.
    const auto retype = [](QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        key(Qt::Key_Backspace);
        typeText(text);
    };

    // `expiry` holds the four digits as typed; `year` and `month` hold what they must become, so
    // 0130 goes with 2030 and 1.
    struct Card {
        QString title, number, name, expiry, cvv, postalCode;
        int year, month;
    };
    // Within a card the values differ from each other, and the second card changes every one of
    // them. A field that edition failed to save would keep the first card's value and be caught.
    const std::vector<Card> cards = {
        {"Visa", "4970101234567890", "ANN LEE", "0130", "123", "75001", 2030, 1},
        {"Amex", "371449635398431", "BOB RAY", "1132", "456", "69002", 2032, 11},
    };
    QString cardId;
    for (const Card& c : cards) {
        SCOPED_TRACE(c.title.toStdString());
        CreditCardForm* form = nullptr;
        // The id is empty in the first round alone, which creates the card; the second round edits
        // that same card, so the list stays at one element.
        if (cardId.isEmpty()) {
            click(payments->firstElementButton());
            choose(payments->addMenu(), 0, window.get());
            auto* screen = waitForScreen<CreditCardCreationScreen>();
            ASSERT_NE(screen, nullptr);
            form = screen->form();
        } else {
            choose(payments->list()->tile(cardId)->header()->menuButton()->openMenu(), 0, window.get());
            auto* screen = waitForScreen<CreditCardEditionScreen>();
            ASSERT_NE(screen, nullptr);
            form = screen->form();
        }
        retype(form->titleField(), c.title);
        retype(form->numberField(), c.number);
        retype(form->nameField(), c.name);
        retype(form->expiryField(), c.expiry);
        retype(form->cvvField(), c.cvv);
        retype(form->postalCodeField(), c.postalCode);
        click(form->saveButton());
        // The size is 1 in both rounds, so the title is what shows that this round's save has
        // arrived.
        ASSERT_TRUE(waitFor([&] {
            const auto list = creditCardListState().value();
            return list.size() == 1 && list.first()->cardTitle == c.title;
        }));
        const auto stored = creditCardListState().value().first();
        // Carries the id into the next round, where it finds the tile to edit.
        cardId = stored->id;
        EXPECT_EQ(stored->cardNumber, c.number);
        EXPECT_EQ(stored->nameOnCard, c.name);
        EXPECT_EQ(stored->expiryDate.year(), c.year);
        EXPECT_EQ(stored->expiryDate.month(), c.month);
        EXPECT_EQ(stored->cvv, c.cvv);
        EXPECT_EQ(stored->postalCode, c.postalCode);
        payments = showPaymentsTab(navigator());
        ASSERT_NE(payments, nullptr);
    }

    // The number is written as it must be stored, so the same text serves for typing and for
    // comparing.
    struct Iban {
        QString title, number, bic, holder;
    };
    // The second entry also changes country and length, 27 characters to 22, so edition is not
    // tied to the format the IBAN was created with.
    const std::vector<Iban> ibans = {
        {"Bank", "FR7630006000011234567890189", "BNPAFRPP", "ANN LEE"},
        {"Savings", "DE89370400440532013000", "DEUTDEFF", "BOB RAY"},
    };
    QString ibanId;
    for (const Iban& i : ibans) {
        SCOPED_TRACE(i.title.toStdString());
        IbanForm* form = nullptr;
        if (ibanId.isEmpty()) {
            // The vault holds a card by now, so the menu is opened from the regular add button and
            // not from the first-element one.
            click(payments->addButton());
            choose(payments->addMenu(), 1, window.get());
            auto* screen = waitForScreen<IbanCreationScreen>();
            ASSERT_NE(screen, nullptr);
            form = screen->form();
        } else {
            choose(payments->list()->tile(ibanId)->header()->menuButton()->openMenu(), 0, window.get());
            auto* screen = waitForScreen<IbanEditionScreen>();
            ASSERT_NE(screen, nullptr);
            form = screen->form();
        }
        retype(form->titleField(), i.title);
        retype(form->ibanField(), i.number);
        retype(form->bicField(), i.bic);
        retype(form->holderField(), i.holder);
        click(form->saveButton());
        // As for the cards, the new title tells this save from the previous one.
        ASSERT_TRUE(waitFor([&] {
            const auto list = ibanListState().value();
            return list.size() == 1 && list.first()->ibanTitle == i.title;
        }));
        const auto stored = ibanListState().value().first();
        ibanId = stored->id;
        EXPECT_EQ(stored->ibanNumber, i.number);
        EXPECT_EQ(stored->bic, i.bic);
        EXPECT_EQ(stored->holderName, i.holder);
        payments = showPaymentsTab(navigator());
        ASSERT_NE(payments, nullptr);
    }
}

// Sets the fields directly and calls submit(), so values can be tried that typing would have
// reformatted. A refused submit() must not reach the form's callback, and errorOf() gives the
// message for each field.
TEST_P(PaymentsTest, FormsRefuseWhatTheyMustWithTheirMessages)
{
    startInParamLanguage();
    const AppLocalizations& t = texts();
    int submitted = 0;
    // The callback does nothing but count, so `submitted` is the number of times the form accepted
    // its values.
    CreditCardForm card(
        nullptr, [&](const CreditCardFormValues&) { ++submitted; }, true);
    struct CardCase {
        const char* number;
        const char* expiry;
        const char* cvv;
        QString numberError;
        QString expiryError;
        QString cvvError;
    };
    // An empty error means the field is accepted. Eleven digits are too few, while 12 and 19 pass;
    // month 13 is refused, and so are 1/25 and 1225, which lack a digit or the slash. One or two
    // CVV digits are refused, but an empty CVV passes, and setting five gives no error.
    const CardCase cases[] = {
        {"1234 5678 901", "01/25", "", t.card_number_length_error(), {}, {}},
        {"1234 5678 9012", "13/25", "1", {}, t.invalid_format(), t.invalid_format()},
        {"1234 5678 9012 3456 789", "1/25", "12", {}, t.invalid_format(), t.invalid_format()},
        {"", "1225", "123", t.field_required(), t.invalid_format(), {}},
        {"1234 5678 9012", "", "12345", {}, t.field_required(), {}},
    };
    // Title and name are valid throughout, so each refusal comes from the three fields under test.
    card.titleField()->setText(QStringLiteral("Visa"));
    card.nameField()->setText(QStringLiteral("J DOE"));
    // The same form serves all the cases, so each submit() must also clear messages that no longer
    // apply: the second case expects no number error after the first one had it.
    for (const CardCase& c : cases) {
        card.numberField()->setText(QString::fromUtf8(c.number));
        card.expiryField()->setText(QString::fromUtf8(c.expiry));
        card.cvvField()->setText(QString::fromUtf8(c.cvv));
        card.submit();
        EXPECT_EQ(card.errorOf(card.numberField()), c.numberError) << c.number;
        EXPECT_EQ(card.errorOf(card.expiryField()), c.expiryError) << c.expiry;
        EXPECT_EQ(card.errorOf(card.cvvField()), c.cvvError) << c.cvv;
    }
    // Each case has at least one bad field, so the callback must not have run at all.
    EXPECT_EQ(submitted, 0);
    card.numberField()->setText(QStringLiteral("1234 5678 9012"));
    card.expiryField()->setText(QStringLiteral("01/25"));
    card.cvvField()->clear();
    // The values are all valid now, so nothing but the disabled state can stop this submit.
    card.setSubmitEnabled(false);
    card.submit();
    EXPECT_EQ(submitted, 0) << "a disabled form saves nothing";
    card.setSubmitEnabled(true);
    card.submit();
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(card.errorOf(card.numberField()), QString());

    // Stays empty until the form accepts its values, which makes it both the proof of a refusal
    // and the holder of the result.
    std::optional<IbanFormValues> handed;
    IbanForm iban(
        nullptr, [&](const IbanFormValues& values) { handed = values; }, true);
    iban.titleField()->setText(QStringLiteral("Bank"));
    struct IbanCase {
        const char* iban;
        const char* bic;
        QString ibanError;
        QString bicError;
    };
    // The cases move from coarse to fine checks: nothing, a bare country code, an unknown country,
    // 26 characters where FR needs 27, a last digit of 8 instead of 9 that breaks the control key,
    // and an underscore at the right length. For the BIC, three characters are refused, while
    // eight or eleven pass, blanks aside.
    const IbanCase ibanCases[] = {
        {"", "", t.field_required(), {}},
        {"FR", "", t.iban_too_short(), {}},
        {"QQ7630006000011234567890189", "", t.iban_unsupported_country_code(), {}},
        {"FR763000600001123456789018", "ABC", t.iban_invalid_country_code_length(), t.invalid_bic()},
        {"FR7630006000011234567890188", "BNPA FRPP XXX", t.iban_invalid_control_key(), {}},
        {"FR76300060000112345678901_9", "BNPAFRPP", t.iban_invalid_characters(), {}},
    };
    for (const IbanCase& c : ibanCases) {
        iban.ibanField()->setText(QString::fromUtf8(c.iban));
        iban.bicField()->setText(QString::fromUtf8(c.bic));
        iban.submit();
        EXPECT_EQ(iban.errorOf(iban.ibanField()), c.ibanError) << c.iban;
        EXPECT_EQ(iban.errorOf(iban.bicField()), c.bicError) << c.bic;
    }
    // Covers all the cases at once: none of them may have handed values over.
    EXPECT_FALSE(handed);
    // Blanks around and inside the number and small letters are all put right before the checks,
    // so this counts as the valid number.
    iban.ibanField()->setText(QStringLiteral(" fr76 3000 6000 0112 3456 7890 189 "));
    iban.bicField()->setText(QStringLiteral("BNPA FRPP"));
    iban.submit();
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->ibanNumber, QStringLiteral("FR7630006000011234567890189"));
    EXPECT_EQ(handed->bic, QStringLiteral("BNPAFRPP"));
    // The holder was left untouched and is handed over empty, without stopping the save.
    EXPECT_EQ(handed->holderName, QString());
    EXPECT_EQ(iban.bicField()->accessibleName(), t.optional_field(t.bic_label()));
}

// A refusal shown by Save moves nothing: Save stays under the pointer that pressed it, and the
// fields stay where they were.
TEST_P(PaymentsTest, ARefusedSaveMovesNeitherSaveNorTheFields)
{
    ASSERT_NE(openPayments(), nullptr);
    // A set size gives both readings of the positions the same space to lay the form out in.
    window->resize(800, 600);
    navigator()->navigateTo(std::make_unique<IbanCreationScreen>());
    auto* creation = waitForScreen<IbanCreationScreen>();
    ASSERT_NE(creation, nullptr);
    IbanForm* form = creation->form();
    const QList<QWidget*> watched = {form->titleField(), form->ibanField(), form->bicField(), form->holderField(),
                                     form->saveButton()};
    // Positions are taken relative to the window, not to the parent, so a shift of a whole
    // containing block shows too. Sizes are included, so a field that shrinks to make room for its
    // message is also caught.
    const auto places = [&] {
        QList<QRect> out;
        for (QWidget* w : watched) {
            out.append(QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()));
        }
        return out;
    };
    const QList<QRect> before = places();
    form->ibanField()->setFocus();
    // The right length with a wrong last digit, so the refusal comes from the control key.
    typeText(QStringLiteral("FR7630006000011234567890188"));
    form->bicField()->setFocus();
    typeText(QStringLiteral("ABC"));
    click(form->saveButton());
    // Lets a pending layout run before the positions are read again; without it they could still
    // be the old ones and the comparison would prove nothing.
    QApplication::processEvents();
    EXPECT_EQ(form->errorOf(form->ibanField()), texts().iban_invalid_control_key());
    EXPECT_EQ(form->errorOf(form->bicField()), texts().invalid_bic());
    // The title was left empty, so three messages show at once, the most demanding case for the
    // layout here.
    EXPECT_EQ(form->errorOf(form->titleField()), texts().field_required());
    EXPECT_EQ(places(), before);
    shot(QStringLiteral("97_iban_refused"));
}

// Ctrl+S anywhere in a form acts as its Save: it shows what is refused, and saves what is right.
TEST_P(PaymentsTest, CtrlSSavesAsSaveDoes)
{
    ASSERT_NE(openPayments(), nullptr);
    // Kept to check at the end that saving returns to this very screen and not to a new one.
    auto* vaultScreen = navigator()->top();
    navigator()->navigateTo(std::make_unique<IbanCreationScreen>());
    auto* creation = waitForScreen<IbanCreationScreen>();
    ASSERT_NE(creation, nullptr);
    IbanForm* form = creation->form();
    EXPECT_EQ(form->saveButton()->toolTip(), Theme::withShortcut(texts().save(), QKeySequence(Qt::CTRL | Qt::Key_S)));
    EXPECT_EQ(focused(), form->titleField());
    // Sent while every field is still empty, so the shortcut must show the refusal instead of
    // closing the form.
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(form->errorOf(form->titleField()), texts().field_required());
    EXPECT_EQ(navigator()->top(), creation);
    // No field is focused again: the refusal must have left the cursor in the title, or this text
    // would go elsewhere.
    typeText(QStringLiteral("Bank"));
    form->ibanField()->setFocus();
    typeText(QStringLiteral("FR7630006000011234567890189"));
    key(Qt::Key_S, Qt::ControlModifier);
    // The title and the IBAN are enough to save; the BIC and the holder stay empty.
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().iban_created()); }));
}

// The keyboard meets the rows where they show: after the tab bar, before the search field, and
// Shift+Tab from the search field goes back into them.
TEST_P(PaymentsTest, TabReachesTheRowsBetweenTheTabsAndTheSearchField)
{
    // This pointer is used again after both forms have closed, which holds because each save
    // returns to the same vault screen, as checked at the end of the loop.
    PaymentsView* payments = openPayments();
    ASSERT_NE(payments, nullptr);
    auto* vaultScreen = navigator()->top();
    for (const bool card : {true, false}) {
        // The two branches build different types, and a conditional needs a common one. The first
        // is therefore made a pointer to Screen, to which the second converts.
        navigator()->navigateTo(card ? std::unique_ptr<Screen>(std::make_unique<CreditCardCreationScreen>())
                                     : std::make_unique<IbanCreationScreen>());
        QTest::qWait(1);
        if (card) {
            CreditCardForm* form = waitForScreen<CreditCardCreationScreen>()->form();
            // The postal code is left out, as the form saves without it.
            const std::pair<QLineEdit*, const char*> typed[] = {{form->titleField(), "Card"},
                                                                {form->numberField(), "4111111111111111"},
                                                                {form->nameField(), "Alice Doe"},
                                                                {form->expiryField(), "1240"},
                                                                {form->cvvField(), "123"}};
            for (const auto& [field, text] : typed) {
                field->setFocus();
                typeText(QString::fromLatin1(text));
            }
            form->saveButton()->click();
        } else {
            IbanForm* form = waitForScreen<IbanCreationScreen>()->form();
            form->titleField()->setFocus();
            typeText(QStringLiteral("Bank"));
            form->ibanField()->setFocus();
            typeText(QStringLiteral("FR7630006000011234567890189"));
            form->saveButton()->click();
        }
        // Also makes the loop wait for the save to finish before it opens the next form.
        ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    }
    ASSERT_TRUE(waitFor([&] { return payments->list()->tiles().size() == 2; }));
    PaymentTile* first = payments->list()->tiles().first();
    // Focus is given as if by Tab, so the walk starts on the first row as it would for someone
    // coming from the tab bar.
    first->header()->setFocus(Qt::TabFocusReason);
    // Forward: every stop up to the search field lies in the rows.
    for (int i = 0; i < 10 && focused() != payments->searchField(); ++i) {
        // No focused widget at all fails here too, since a null widget has no ancestor; the
        // message then says "nothing". The loop stops after ten steps, so a focus that circles
        // inside the rows ends in the check below instead of hanging.
        ASSERT_TRUE(payments->list()->isAncestorOf(focused()))
            << "left the rows for " << (focused() ? focused()->metaObject()->className() : "nothing");
        key(Qt::Key_Tab);
    }
    ASSERT_EQ(focused(), payments->searchField());
    key(Qt::Key_Backtab);
    // Going back must land in the last tile, the one nearest to the search field, and not at the
    // top of the list.
    EXPECT_TRUE(payments->list()->tiles().last()->isAncestorOf(focused()));
}

TEST_P(PaymentsTest, ASearchLeavesTheTilesThatStayListedAsTheyAre)
{
    PaymentsView* payments = openPayments();
    ASSERT_NE(payments, nullptr);
    addVisaAndBank();
    ASSERT_TRUE(waitFor([&] { return payments->list()->tiles().size() == 2; }));
    const QString cardId = creditCardListState().value().first()->id;
    click(payments->list()->tile(cardId)->header());
    // Taken after the click and kept on purpose: the checks below compare it with what the list
    // returns after each search.
    PaymentTile* card = payments->list()->tile(cardId);
    ASSERT_NE(card->content(), nullptr);
    click(card->content()->revealButton(PaymentRowKind::cardNumber));
    const QString number = QStringLiteral("4970 1012 3456 7890");
    ASSERT_EQ(card->content()->card(PaymentRowKind::cardNumber)->valueLabel()->text(), number);

    // Narrowed to the card, then widened again: the open tile is the same, its number still shown.
    payments->searchField()->setFocus();
    typeText(QStringLiteral("vis"));
    ASSERT_TRUE(waitFor([&] { return payments->list()->tiles().size() == 1; }));
    // The same pointer means that the tile was kept, not rebuilt; a rebuilt one would come back
    // closed and masked.
    EXPECT_EQ(payments->list()->tile(cardId), card);
    click(payments->clearButton());
    ASSERT_EQ(payments->list()->tiles().size(), 2);
    EXPECT_EQ(payments->list()->tile(cardId), card);
    // The number was revealed before the search, so the reveal state of the row has survived both
    // changes of the list.
    EXPECT_EQ(card->content()->card(PaymentRowKind::cardNumber)->valueLabel()->text(), number);
}

TEST_P(PaymentsTest, AnEditionWhoseElementIsDeletedMeanwhileClosesWithANotice)
{
    PaymentsView* payments = openPayments();
    ASSERT_NE(payments, nullptr);
    addVisaAndBank();
    ASSERT_TRUE(waitFor([&] { return payments->list()->tiles().size() == 2; }));
    const QString cardId = creditCardListState().value().first()->id;
    const QString ibanId = ibanListState().value().first()->id;

    // Opened by id, without the tile menu.
    openCreditCardEdition(cardId);
    auto* cardEdition = waitForScreen<CreditCardEditionScreen>();
    ASSERT_NE(cardEdition, nullptr);
    // Makes the form a changed one. Leaving such a form with Escape asks first, but here the
    // element is gone, so the screen must close without waiting for an answer.
    typeText(QStringLiteral(" typed"));
    // Connected before the deletion: the screen may close while the deletion is being awaited, and
    // a later connection would miss it.
    const auto toldForCard = toastsWhenLeaving(cardEdition);
    // Another device deleted it; the synchronisation brings the deletion in.
    await(vault->deleteCreditCard(cardId));
    ASSERT_TRUE(waitFor([&] { return !qobject_cast<CreditCardEditionScreen*>(navigator()->top()); }));
    // A second wait is needed because the toasts are read by a queued call, which runs after the
    // top screen has changed.
    ASSERT_TRUE(waitFor([&] { return toldForCard->has_value(); }));
    EXPECT_TRUE((*toldForCard)->contains(texts().payment_element_gone()));

    openIbanEdition(ibanId);
    auto* ibanEdition = waitForScreen<IbanEditionScreen>();
    ASSERT_NE(ibanEdition, nullptr);
    // This form is left untouched, so the notice is checked for a changed form and for an
    // unchanged one.
    const auto toldForIban = toastsWhenLeaving(ibanEdition);
    await(vault->deleteIban(ibanId));
    ASSERT_TRUE(waitFor([&] { return !qobject_cast<IbanEditionScreen*>(navigator()->top()); }));
    ASSERT_TRUE(waitFor([&] { return toldForIban->has_value(); }));
    EXPECT_TRUE((*toldForIban)->contains(texts().payment_element_gone()));

    // An edition asked for an element already gone closes at once.
    openIbanEdition(ibanId);
    // The id no longer names an element, so the screen must leave the top without any action from
    // the user.
    EXPECT_TRUE(waitFor([&] { return !qobject_cast<IbanEditionScreen*>(navigator()->top()); }));
}

TEST_P(PaymentsTest, LeavingAChangedPaymentFormAsksFirst)
{
    PaymentsView* payments = openPayments();
    ASSERT_NE(payments, nullptr);
    await(storyAddCreditCard(
        visaCard(std::nullopt, QString()), [] { ADD_FAILURE(); }, [] {}));
    await(storyAddIban(
        bankIban(), [] { ADD_FAILURE(); }, [] {}));
    const QString cardId = creditCardListState().value().first()->id;
    const QString ibanId = ibanListState().value().first()->id;
    // In capitals because the buttons of this dialog are looked up by the text they show.
    const QString stay = texts().browser_setup_stay().toUpper();
    const QString leave = texts().browser_setup_leave().toUpper();
    // Gives null while there is no dialog or no such button, so it can be polled until the
    // question appears.
    const auto question = [&](const QString& label) -> QAbstractButton* {
        InWindowDialog* dialog = root()->topDialog();
        return dialog ? button(dialog, label) : nullptr;
    };

    // Pairs a name for the failure trace with the way to open the form, so one loop runs the same
    // steps on creation and edition.
    struct Form {
        const char* what;
        std::function<void()> open;
    };
    const QList<Form> forms = {
        {"card creation", [] { openCreditCardCreation(); }},
        {"card edition", [&] { openCreditCardEdition(cardId); }},
        {"IBAN creation", [] { openIbanCreation(); }},
        {"IBAN edition", [&] { openIbanEdition(ibanId); }},
    };
    // Taken once for the four forms: a single comparison after the loop shows that none of them
    // wrote an event.
    const std::size_t eventsBefore = queuedEvents();
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        // Untouched: Escape leaves at once.
        form.open();
        // The four forms have different screen types, so anything on top other than the vault
        // screen counts as the opened form.
        ASSERT_TRUE(waitFor([&] { return !qobject_cast<VaultScreen*>(navigator()->top()); }));
        Screen* screen = navigator()->top();
        key(Qt::Key_Escape);
        ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
        EXPECT_EQ(root()->topDialog(), nullptr);

        // Typed into: Escape asks; staying keeps the text, leaving drops it and saves nothing.
        form.open();
        ASSERT_TRUE(waitFor([&] { return !qobject_cast<VaultScreen*>(navigator()->top()); }));
        screen = navigator()->top();
        // Relies on each form opening with the focus in a text field; that field is the one
        // changed and checked afterwards.
        auto* field = qobject_cast<QLineEdit*>(focused());
        ASSERT_NE(field, nullptr);
        // Moves the cursor to the end and drops any selection, so the x is added instead of
        // replacing the title: "Visa" becomes "Visax" in the card edition.
        field->end(false);
        typeText(QStringLiteral("x"));
        const QString typed = field->text();
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return question(leave) != nullptr; }));
        // The focus starts on staying, so pressing Enter without reading keeps the text.
        EXPECT_EQ(focused(), question(stay));
        key(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
        // The same screen with the same text, which shows that staying did not reopen the form.
        EXPECT_EQ(navigator()->top(), screen);
        EXPECT_EQ(field->text(), typed);
        // The focus was on a dialog button, so it is put back in the form before Escape is pressed
        // again.
        field->setFocus();
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return question(leave) != nullptr; }));
        click(question(leave));
        ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    }
    // The four forms were each left twice, once untouched and once changed, and the total must not
    // have moved.
    EXPECT_EQ(queuedEvents(), eventsBefore) << "leaving saved nothing";
    EXPECT_EQ(creditCardListState().value().size(), 1);
    EXPECT_EQ(ibanListState().value().size(), 1);
}

TEST_P(PaymentsTest, TheSafetyHintShowsOnlyOnceTheVaultHasItsOwnPassword)
{
    PaymentsView* payments = openPayments();
    ASSERT_NE(payments, nullptr);
    EXPECT_EQ(payments->safetyHint(), nullptr);
    // The open view must take this change in by itself: the test neither reopens the tab nor looks
    // the view up again.
    await(vault->registerPassword(QStringLiteral("a long master password")));
    ASSERT_TRUE(waitFor([&] { return payments->safetyHint() != nullptr; }));
    SafetyHintTile* hint = payments->safetyHint();
    EXPECT_TRUE(showsText(hint, texts().payment_safety_question()));
    // The answer label exists from the start and is merely hidden, so it can be asked for before
    // the first click.
    EXPECT_FALSE(hint->answer()->isVisible());
    click(hint);
    EXPECT_TRUE(hint->answer()->isVisible());
    EXPECT_EQ(hint->answer()->text(), texts().payment_safety_answer());
    hint->setFocus();
    // The click opened the answer, so Enter on the focused hint closes it: both act as a toggle.
    key(Qt::Key_Return);
    EXPECT_FALSE(hint->isAnswerShown());
}

// Runs each test of the suite once per language and ends its name with "en" or "fr". The
// underscore and the region are cut off.
INSTANTIATE_TEST_SUITE_P(Languages, PaymentsTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
