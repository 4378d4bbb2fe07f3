/*
 * Runs the creation and edition of payment cards and IBANs, from opening a screen to returning to
 * the vault. Each screen builds a form and gives it a callback to its own submit, which turns the
 * form off, converts the typed values and hands them to a story with a failure and a success
 * callback. Failure turns the form on again; success closes the screens above the vault. Edition
 * screens also hold the stored element, which the list subscription keeps current and which submit
 * needs.
 */
#include "gui/pages/payment_screens.h"

#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "gui/l10n/l10n.h"
#include "gui/pages/payment_forms.h"
#include "gui/pages/vault_screen.h"
#include "gui/services/root_view.h"
#include "gui/services/toasts.h"
#include "gui/widgets/app_bar.h"
#include "gui/widgets/subscribe.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// Takes over `screen`: it goes to the navigator or, without a window, is deleted here so that it
// does not leak. Callers therefore keep no pointer to it.
void pushPaymentScreen(Screen* screen)
{
    if (RootView* root = RootView::instance()) {
        root->navigator()->push(screen);
    } else {
        delete screen;
    }
}

// Every screen above the vault screen closes.
void backToVaultScreen(Screen* from)
{
    // A screen that is in no navigator has nothing to close. Since `from` is itself among the
    // screens that close, callers do this last and do not touch it afterwards.
    if (Navigator* navigator = from->navigator()) {
        navigator->popUntil([](Screen* screen) { return qobject_cast<VaultScreen*>(screen) != nullptr; });
    }
}

// The title bar, then the form filling the rest.
void layOutPaymentScreen(Screen* screen, const QString& title, QWidget* form)
{
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(title, true, screen));
    layout->addWidget(form, 1);
}

// The element of an edition screen went away while it was open: nothing is left to edit.
void closeForVanishedElement(Screen* screen)
{
    // The message does not depend on the navigator, so it shows even when there is no screen to
    // pop.
    VornalisNotifications::error(l10n().payment_element_gone());
    if (Navigator* navigator = screen->navigator()) {
        navigator->popScreen(screen);
    }
}

// Turns a lookup that throws into a null pointer, so that callers have a single test for an absent
// element.
template <typename T>
std::shared_ptr<const T> lookUp(std::shared_ptr<const T> (*use)(const QString&), const QString& id)
{
    try {
        return use(id);
    } catch (...) {
        return nullptr;
    }
}

void showSaveError() { VornalisNotifications::error(l10n().an_error_occured()); }

} // namespace

void openCreditCardCreation() { pushPaymentScreen(new CreditCardCreationScreen); }

void openIbanCreation() { pushPaymentScreen(new IbanCreationScreen); }

void openCreditCardEdition(const QString& id) { pushPaymentScreen(new CreditCardEditionScreen(id)); }

void openIbanEdition(const QString& id) { pushPaymentScreen(new IbanEditionScreen(id)); }

// Only the identifier goes on: the edition screen looks the element up again, so it starts from
// what the list holds now and not from the copy of the tile.
void openPaymentEdition(const PaymentElement& element)
{
    switch (element.kind()) {
    case PaymentKind::creditCard: openCreditCardEdition(element.id); break;
    case PaymentKind::iban: openIbanEdition(element.id); break;
    }
}

// --- Credit card ---------------------------------------------------------------------------------

CreditCardCreationScreen::CreditCardCreationScreen(QWidget* parent) : Screen(parent)
{
    // The null start leaves the fields empty, and `true` makes Enter walk through the fields
    // instead of saving at once. The form is a child of this screen, so its callback cannot
    // outlive the captured `this`.
    m_form = new CreditCardForm(nullptr, [this](const CreditCardFormValues& values) { submit(values); }, true, this);
    layOutPaymentScreen(this, l10n().new_credit_card(), m_form);
}

QWidget* CreditCardCreationScreen::firstFocus() { return m_form->titleField(); }

// The form answers false while it is off, so a running save does not count as unsaved changes.
bool CreditCardCreationScreen::hasUnsavedChanges() const { return m_form->hasChanges(); }

void CreditCardCreationScreen::submit(const CreditCardFormValues& typed)
{
    // Turned off before the story starts, so that a second Enter or click cannot add the same card
    // twice.
    m_form->setSubmitEnabled(false);
    const CreditCardFormValues values = creditCardValuesToStore(typed, nullptr);
    // The screen may be destroyed before the story answers. The callbacks hold this guarded
    // pointer, which then becomes null: the message still shows, but the form and the navigator
    // are left alone.
    const QPointer<CreditCardCreationScreen> self(this);
    storyAddCreditCard(
        values.cardTitle, values.cardNumber, values.nameOnCard, values.expiryDate, values.cvv, values.postalCode,
        [self] {
            showSaveError();
            if (self) {
                self->m_form->setSubmitEnabled(true);
            }
        },
        [self] {
            VornalisNotifications::success(l10n().credit_card_saved());
            if (self) {
                backToVaultScreen(self);
            }
        });
}

// The lookup reads m_id and not `id`, which has been moved from by then. This works because m_id
// is declared before m_card and so is initialised first; keep that order in the class.
CreditCardEditionScreen::CreditCardEditionScreen(QString id, QWidget* parent)
    : Screen(parent), m_id(std::move(id)), m_card(lookUp(&useCreditCard, m_id))
{
    // The form reads the stored card only inside its constructor, so followList may later replace
    // m_card without leaving the form a dangling pointer. A null card gives an empty form.
    m_form = new CreditCardForm(m_card.get(), [this](const CreditCardFormValues& values) { submit(values); }, false,
                                this);
    layOutPaymentScreen(this, l10n().credit_card_edition(), m_form);
    subscribe(this, creditCardListState(), [this] { followList(); });
    if (!m_card) {
        // Gone before the screen could show; it closes once it is in the navigator.
        QTimer::singleShot(0, this, [this] { closeForVanishedElement(this); });
    }
}

QWidget* CreditCardEditionScreen::firstFocus() { return m_form->titleField(); }

bool CreditCardEditionScreen::hasUnsavedChanges() const { return m_form->hasChanges(); }

void CreditCardEditionScreen::followList()
{
    // What the user typed stays; only the element the edit compares with follows.
    if (auto card = lookUp(&useCreditCard, m_id)) {
        // The next submit then converts the typed values against the card as the list has it now.
        m_card = std::move(card);
    } else if (m_card) {
        // Cleared before closing, so that further list changes find both tests false and the
        // message shows once. A card already missing in the constructor takes that path too, and
        // leaves the closing to the timer.
        m_card = nullptr;
        closeForVanishedElement(this);
    }
}

void CreditCardEditionScreen::submit(const CreditCardFormValues& typed)
{
    // Without a stored card there is nothing to edit, and the screen is on its way out.
    if (!m_card) {
        return;
    }
    m_form->setSubmitEnabled(false);
    const CreditCardFormValues values = creditCardValuesToStore(typed, m_card.get());
    const QPointer<CreditCardEditionScreen> self(this);
    storyEditCreditCard(
        m_id, values.cardTitle, values.cardNumber, values.nameOnCard, values.expiryDate, values.cvv,
        values.postalCode,
        [self] {
            showSaveError();
            if (self) {
                self->m_form->setSubmitEnabled(true);
            }
        },
        [self](bool hasChange) {
            // An edit that changed nothing still returns to the vault, but does not claim that
            // something was saved.
            if (hasChange) {
                VornalisNotifications::success(l10n().credit_card_saved());
            }
            if (self) {
                backToVaultScreen(self);
            }
        });
}

// --- IBAN ----------------------------------------------------------------------------------------

IbanCreationScreen::IbanCreationScreen(QWidget* parent) : Screen(parent)
{
    m_form = new IbanForm(nullptr, [this](const IbanFormValues& values) { submit(values); }, true, this);
    layOutPaymentScreen(this, l10n().new_iban(), m_form);
}

QWidget* IbanCreationScreen::firstFocus() { return m_form->titleField(); }

bool IbanCreationScreen::hasUnsavedChanges() const { return m_form->hasChanges(); }

// Keeps the answer of isSubmitting and the state of the form in step; submit and its failure
// callback both go through here.
void IbanCreationScreen::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_form->setSubmitEnabled(!submitting);
}

void IbanCreationScreen::submit(const IbanFormValues& typed)
{
    setSubmitting(true);
    const IbanFormValues values = ibanValuesToStore(typed, nullptr);
    // Guards the callbacks against a screen destroyed while the story runs; the messages do not
    // need the screen.
    const QPointer<IbanCreationScreen> self(this);
    storyAddIban(
        values.ibanTitle, values.ibanNumber, values.holderName, values.bic,
        [self] {
            if (self) {
                self->setSubmitting(false);
            }
            showSaveError();
        },
        [self] {
            VornalisNotifications::success(l10n().iban_created());
            if (self) {
                backToVaultScreen(self);
            }
        });
}

// As with the card, the lookup depends on m_id being declared, and so initialised, before m_iban.
IbanEditionScreen::IbanEditionScreen(QString id, QWidget* parent)
    : Screen(parent), m_id(std::move(id)), m_iban(lookUp(&useIban, m_id))
{
    m_form = new IbanForm(m_iban.get(), [this](const IbanFormValues& values) { submit(values); }, false, this);
    layOutPaymentScreen(this, l10n().iban_edition(), m_form);
    subscribe(this, ibanListState(), [this] { followList(); });
    if (!m_iban) {
        // Delayed to the event loop because the screen cannot leave a navigator it has not entered
        // yet. With `this` as context, the call is dropped if the screen is destroyed first.
        QTimer::singleShot(0, this, [this] { closeForVanishedElement(this); });
    }
}

QWidget* IbanEditionScreen::firstFocus() { return m_form->titleField(); }

bool IbanEditionScreen::hasUnsavedChanges() const { return m_form->hasChanges(); }

void IbanEditionScreen::followList()
{
    if (auto iban = lookUp(&useIban, m_id)) {
        m_iban = std::move(iban);
    } else if (m_iban) {
        // A null m_iban marks the loss as already handled, which keeps a later list change from
        // closing the screen again.
        m_iban = nullptr;
        closeForVanishedElement(this);
    }
}

void IbanEditionScreen::submit(const IbanFormValues& typed)
{
    if (!m_iban) {
        return;
    }
    m_form->setSubmitEnabled(false);
    // The stored IBAN goes along with the typed values, which is why submit stops above when it is
    // gone.
    const IbanFormValues values = ibanValuesToStore(typed, m_iban.get());
    const QPointer<IbanEditionScreen> self(this);
    storyEditIban(
        m_id, values.ibanTitle, values.ibanNumber, values.holderName, values.bic,
        [self] {
            showSaveError();
            if (self) {
                self->m_form->setSubmitEnabled(true);
            }
        },
        [self](bool hasChange) {
            if (hasChange) {
                VornalisNotifications::success(l10n().iban_saved());
            }
            if (self) {
                backToVaultScreen(self);
            }
        });
}

} // namespace vornalis
