// The payments tab on an organisation vault, in English and in French, against the fake
// organisation server: no safety hint, a card and an IBAN added through their forms, hidden,
// revealed and copied, edited (an unchanged form sends nothing), deleted, and an edition screen
// closed when its element is deleted meanwhile.
#include "clipboard_gui_fixture.h"
#include "payments_gui_support.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/stories/pro_vault/pro_authentication_process.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "gui/kit/tile_card.h"
#include "gui/payments/payment_forms.h"
#include "gui/payments/payment_screens.h"
#include "gui/payments/payment_tiles.h"
#include "gui/vaults/vault_list_screen.h"
#include "support/fake_org_server.h"
#include "support/manual_time_source.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace std::chrono_literals;

namespace vornalis::test {
namespace {

// Each case gets a new fixture, so it enrols on its own fake server and works in its own vault.
// What outlives a case is state reached through free functions, such as the search query that
// TearDown empties.
class OrgPaymentsTest : public ClipboardGuiTest {
protected:
    void TearDown() override
    {
        // A query left set would still filter the list when the next test opens the tab, because
        // this state is no member of the fixture.
        paymentSearchQueryState().setValue(QString());
        ClipboardGuiTest::TearDown();
    }

    // This device enrolled on the organisation server, its vault open on the vault screen with
    // the payments tab shown.
    PaymentsView* openOrgPayments()
    {
        // The steps build on each other: language, vault list, server registration, enrolment,
        // unlock, current vault, and at last the vault screen. Failures are returned as a null
        // view because gtest's ASSERT macros cannot be used in a function that returns a value;
        // the caller asserts on the pointer.
        startInParamLanguage();
        waitForScreen<VaultListScreen>();
        server.registerProServer(org.baseUrl());
        org.setAnyEmailAllowed(true);
        std::optional<std::int64_t> waiting;
        bool ready = false;
        // Of the four outcomes just the last one is wanted. The first and third fail the test
        // themselves, while the second records an index so that the check below can reject an
        // enrolment left waiting.
        ProSetupStory::SubmitEmailCallbacks callbacks{
            [] { ADD_FAILURE() << "enrolment failed"; }, [&](std::int64_t index) { waiting = index; },
            [](std::exception_ptr) { ADD_FAILURE() << "enrolment refused"; }, [&] { ready = true; }};
        // The callbacks capture `waiting` and `ready` by reference, so the task is awaited here,
        // while both are still in scope.
        await(ProSetupStory::proSetupSubmitEmail(ProVaultConfig{QStringLiteral("Org"), false},
                                                 QStringLiteral("alice@org.example"), org.baseUrl(), callbacks));
        EXPECT_TRUE(ready && !waiting);
        // The enrolled vault is read as the last of the organisation list. Its index then names it
        // in the unlock request, in proVault() and in setCurrentVault().
        const std::int64_t index = vaultListOrchestrator().rawVaultList().proVaultList.last().index;
        ProVaultUnlockRequest request;
        request.vaultIndex = index;
        // This question is answered with no password; the one text handed over comes from
        // askNewMasterPassword below.
        request.askMasterPassword = [](MasterPasswordDialogRequest) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
        request.askNewMasterPassword = [](bool) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(QStringLiteral("Organisation master password 1!"));
        };
        request.onError = [](UiStoryOnSelectVaultForUnlockErrors) { ADD_FAILURE() << "unlock failed"; };
        request.onPendingAuthorization = [](std::int64_t) { ADD_FAILURE() << "authorisation pending"; };
        auto process = ProAuthenticationProcess::create(request);
        if (!await(process->createOrUnlockProVault())) {
            return nullptr;
        }
        // Kept in the fixture so that the test can delete an element directly, without going
        // through a screen.
        vault = proVault(index);
        // Comes before the screen is built: VaultScreen is given no index, so the vault to show
        // has to be current by then.
        setCurrentVault(index, true);
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        if (!waitForScreen<VaultScreen>()) {
            return nullptr;
        }
        return showPaymentsTab(navigator());
    }

    // Waits up to 10 seconds for a running synchronisation to end, then 50 ms more for work it
    // left in the event loop. Running out of time is not reported here, so callers still check the
    // result they need.
    void settle()
    {
        waitFor([] { return synchronizationState().value() != SyncState::syncing; }, 10000);
        QTest::qWait(50);
    }

    // Declared before the vault: members are destroyed in reverse order, so the fixture lets go of
    // its vault before the server goes.
    FakeOrgServer org;
    std::shared_ptr<ProVaultOrchestrator> vault;
};

// One vault carries the whole scenario, and each step needs what the previous ones left. The ids
// in `stored` and `account` serve the tile, edition and deletion steps, and the card must be gone
// before the last step, which expects a single tile.
TEST_P(OrgPaymentsTest, CardsAndIbansAreKeptEditedAndDeletedThroughTheTab)
{
    PaymentsView* payments = openOrgPayments();
    ASSERT_NE(payments, nullptr);
    const AppLocalizations& t = texts();
    EXPECT_EQ(payments->safetyHint(), nullptr) << "an organisation vault shows no safety hint";

    // A card through its form.
    click(payments->addButton());
    ASSERT_TRUE(payments->isAddMenuOpen());
    choose(payments->addMenu(), 0, window.get());
    auto* cardCreation = waitForScreen<CreditCardCreationScreen>();
    ASSERT_NE(cardCreation, nullptr);
    CreditCardForm* card = cardCreation->form();
    card->titleField()->setText(QStringLiteral("Corporate card"));
    card->numberField()->setFocus();
    // Typed as keys where the title is set directly, so the 19 digits pass through the field's own
    // input handling.
    typeText(QStringLiteral("1234567890123456789"));
    card->nameField()->setText(QStringLiteral("ALICE"));
    card->expiryField()->setFocus();
    typeText(QStringLiteral("0199"));
    click(card->saveButton());
    ASSERT_TRUE(waitFor([&] { return creditCardListState().value().size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.credit_card_saved()); }));
    const auto stored = creditCardListState().value().first();
    EXPECT_EQ(stored->cardNumber, QStringLiteral("1234567890123456789"));
    // The two typed year digits count from 2000: 0199 is January 2099.
    EXPECT_EQ(stored->expiryDate.year(), 2099);
    // A missing CVV and an empty one both pass, since value_or turns the first into the second.
    EXPECT_EQ(stored->cvv.value_or(QString()), QString());

    // An IBAN through its form, typed in lower case.
    payments = showPaymentsTab(navigator());
    click(payments->addButton());
    choose(payments->addMenu(), 1, window.get());
    auto* ibanCreation = waitForScreen<IbanCreationScreen>();
    ASSERT_NE(ibanCreation, nullptr);
    ibanCreation->form()->titleField()->setText(QStringLiteral("Payroll"));
    ibanCreation->form()->ibanField()->setText(QStringLiteral("de89 3704 0044 0532 0130 00"));
    click(ibanCreation->form()->saveButton());
    ASSERT_TRUE(waitFor([&] { return ibanListState().value().size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.iban_created()); }));
    const auto account = ibanListState().value().first();
    // The blanks are gone and the letters are capitals: 22 characters are left of the 27 set
    // above.
    EXPECT_EQ(account->ibanNumber, QStringLiteral("DE89370400440532013000"));

    // Hidden, revealed, copied and cleared.
    payments = showPaymentsTab(navigator());
    ASSERT_TRUE(waitFor([&] { return payments->list()->tiles().size() == 2; }));
    // The tile's content is null until its header is clicked, so the rows are fetched after this.
    click(payments->list()->tile(stored->id)->header());
    PaymentTileContent* rows = payments->list()->tile(stored->id)->content();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->cards().size(), 2) << "no CVV, no CVV row";
    // The digits are grouped by four and the last group stays readable. With 19 digits that group
    // is 789, after four masked ones.
    EXPECT_EQ(rows->card(PaymentRowKind::cardNumber)->valueLabel()->text(), QStringLiteral("**** **** **** **** 789"));
    click(rows->revealButton(PaymentRowKind::expiryDate));
    EXPECT_EQ(rows->card(PaymentRowKind::expiryDate)->valueLabel()->text(), QStringLiteral("01/99"));
    auto time = ManualTimeSource::install();
    // The manual clock is in place before the copy, so the clearing delay is counted on it and
    // advancing 45 seconds takes no real time.
    click(button(rows->card(PaymentRowKind::expiryDate), t.copy_label(t.expiry_date_label())));
    ASSERT_TRUE(waitFor([&] { return clipboardText() == QStringLiteral("01/99"); }));
    EXPECT_TRUE(toasts().contains(t.copied_to_clipboard(t.expiry_date_label())));
    time->advance(45s);
    EXPECT_TRUE(clipboardText().isEmpty());
    time.reset();

    // An unchanged edition sends nothing; a changed one is saved.
    settle();
    // Emptied after settle(): a call still under way from the two creations would otherwise be
    // counted against the unchanged form.
    org.clearCalls();
    openCreditCardEdition(stored->id);
    auto* edition = waitForScreen<CreditCardEditionScreen>();
    ASSERT_NE(edition, nullptr);
    click(edition->form()->saveButton());
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    settle();
    // The streamed part is evaluated on failure alone, so first() is not reached while the list is
    // empty.
    EXPECT_TRUE(org.calls().isEmpty()) << org.calls().first().route.toStdString();
    EXPECT_FALSE(toasts().contains(t.credit_card_saved()));
    openIbanEdition(account->id);
    auto* ibanEdition = waitForScreen<IbanEditionScreen>();
    ASSERT_NE(ibanEdition, nullptr);
    ibanEdition->form()->holderField()->setFocus();
    typeText(QStringLiteral("alice"));
    key(Qt::Key_Return);
    // The holder was typed as "alice"; the form turns it into capitals, and Enter in an edition
    // form saves.
    ASSERT_TRUE(waitFor([&] { return ibanListState().value().first()->holderName == QStringLiteral("ALICE"); }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.iban_saved()); }));

    // Deleted meanwhile while its edition is open: the screen closes and says so.
    openCreditCardEdition(stored->id);
    ASSERT_NE(waitForScreen<CreditCardEditionScreen>(), nullptr);
    // Goes straight to the vault, so the open screen learns of the deletion through the vault's
    // state and not through an action of its own.
    await(vault->deleteCreditCard(stored->id));
    ASSERT_TRUE(waitFor([&] { return !qobject_cast<CreditCardEditionScreen*>(navigator()->top()); }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.payment_element_gone()); }));

    // Deleted through the tile menu, after its confirmation.
    payments = showPaymentsTab(navigator());
    ASSERT_TRUE(waitFor([&] { return payments->list()->tiles().size() == 1; }));
    // Index -1 counts from the end and picks the last entry, the deletion, whatever the number of
    // entries before it.
    choose(payments->list()->tile(account->id)->header()->menuButton()->openMenu(), -1, window.get());
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    click(button(root()->topDialog(), t.dialog_delete()));
    ASSERT_TRUE(waitFor([&] { return ibanListState().value().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.iban_deleted()); }));
    // The IBAN was the last element, so the tab goes back to its empty look.
    EXPECT_TRUE(waitFor([&] { return payments->firstElementButton()->isVisible(); }));
}

// The test name takes the first two letters of the locale, "en" or "fr". Names must differ within
// a suite, so another locale of the same language would clash.
INSTANTIATE_TEST_SUITE_P(Languages, OrgPaymentsTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
