/*
 * Opens the card and IBAN screens and carries their form values to the stories that store them. A
 * screen builds its form, lays it out, and on submit turns Save off before starting the story; the
 * story answers through onSaveFailed(), which turns Save on again, or onSaved(), which goes back
 * to the vault. Edition screens also look their element up again on list changes, so a save builds
 * on the latest state, and they close when it disappears. Story callbacks hold the screen weakly,
 * since it may be gone by then.
 */
#include "gui/payments/payment_screens.h"
#include "gui/shell/vault_home.h"

#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/credential_screen_parts.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/payments/payment_forms.h"
#include "gui/shell/root_view.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// The element of an edition screen went away while it was open: nothing is left to edit.
void closeForVanishedElement(Screen* screen)
{
    VornalisNotifications::error(l10n().payment_element_gone());
    if (Navigator* navigator = screen->navigator()) {
        navigator->popScreen(screen);
    }
}

} // namespace

void openCreditCardCreation() { navigateTo(std::make_unique<CreditCardCreationScreen>()); }

void openIbanCreation() { navigateTo(std::make_unique<IbanCreationScreen>()); }

void openCreditCardEdition(const QString& id) { navigateTo(std::make_unique<CreditCardEditionScreen>(id)); }

void openIbanEdition(const QString& id) { navigateTo(std::make_unique<IbanEditionScreen>(id)); }

void openPaymentEdition(const PaymentElement& element)
{
    // The kind picks the screen, and only the identifier is passed on: the edition screen looks
    // the element up itself.
    switch (element.kind()) {
    case PaymentKind::creditCard:
        openCreditCardEdition(element.id);
        break;
    case PaymentKind::iban:
        openIbanEdition(element.id);
        break;
    }
}

// --- What the screens share ----------------------------------------------------------------------

PaymentScreen::PaymentScreen(QWidget* parent) : Screen(parent) {}

// Must run in the constructor of each concrete screen: the methods below use m_paymentForm without
// a null check.
void PaymentScreen::layOut(const QString& title, PaymentFormBase* form, QWidget* titleField)
{
    m_paymentForm = form;
    m_titleField = titleField;
    screenColumn(this, new AppBar(title, true, this))->addWidget(form, 1);
}

QWidget* PaymentScreen::firstFocus() { return m_titleField; }

bool PaymentScreen::hasUnsavedChanges() const { return m_paymentForm->hasChanges(); }

bool PaymentScreen::isSubmitting() const { return !m_paymentForm->isSubmitEnabled(); }

// The form's submit switch is the only record of a running save: isSubmitting() reads it back, and
// hasChanges() reports nothing to lose while it is off.
void PaymentScreen::startSaving() { m_paymentForm->setSubmitEnabled(false); }

std::function<void()> PaymentScreen::onSaveFailed()
{
    // The refusal is shown even when the screen has been closed meanwhile; only giving Save back
    // needs the screen.
    return [self = QPointer<PaymentScreen>(this)] {
        showSaveRefused();
        if (self) {
            self->m_paymentForm->setSubmitEnabled(true);
        }
    };
}

OnSaved PaymentScreen::onSaved(SavedText saved)
{
    // The text is passed as a member pointer and read from l10n() only when the story answers. An
    // unchanged outcome shows no notice but still returns to the vault.
    return [self = QPointer<PaymentScreen>(this), saved](const SaveOutcome& outcome) {
        if (outcome.changed) {
            showSaved((l10n().*saved)(), outcome);
        }
        if (self) {
            returnToVaultScreen(self);
        }
    };
}

PaymentEditionScreen::PaymentEditionScreen(QString id, QWidget* parent) : PaymentScreen(parent), m_id(std::move(id)) {}

void PaymentEditionScreen::followElement(Listenable& list, bool found)
{
    m_found = found;
    subscribe(this, list, [this] { followList(); });
    if (!found) {
        // Gone before the screen could show; it closes once it is in the navigator.
        QTimer::singleShot(0, this, [this] { closeForVanishedElement(this); });
    }
}

void PaymentEditionScreen::followList()
{
    // Only the step from found to gone closes the screen, so further list changes while it is away
    // do not repeat the error. An element missing from the start has m_found false already and is
    // left to the timer in followElement().
    const bool wasFound = m_found;
    m_found = lookUpElement();
    if (wasFound && !m_found) {
        closeForVanishedElement(this);
    }
}

// --- Credit card ---------------------------------------------------------------------------------

CreditCardCreationScreen::CreditCardCreationScreen(QWidget* parent) : PaymentScreen(parent)
{
    m_form = new CreditCardForm(
        nullptr, [this](const CreditCardFormValues& values) { submit(values); }, true, this);
    layOut(l10n().new_credit_card(), m_form, m_form->titleField());
}

void CreditCardCreationScreen::submit(const CreditCardFormValues& typed)
{
    startSaving();
    storyAddCreditCard(creditCardValuesToStore(typed, nullptr), onSaveFailed(),
                       onSaved(&AppLocalizations::credit_card_saved));
}

// The base is built first, so the lookup must use m_id: the parameter id has already been moved
// from.
CreditCardEditionScreen::CreditCardEditionScreen(QString id, QWidget* parent)
    : PaymentEditionScreen(std::move(id), parent), m_card(useCreditCard(m_id))
{
    m_form = new CreditCardForm(
        m_card.get(), [this](const CreditCardFormValues& values) { submit(values); }, false, this);
    layOut(l10n().credit_card_edition(), m_form, m_form->titleField());
    // Comes last, once the form and m_card are set, because list changes then call lookUpElement()
    // on this class.
    followElement(creditCardListState(), m_card != nullptr);
}

bool CreditCardEditionScreen::lookUpElement()
{
    m_card = useCreditCard(m_id);
    return m_card != nullptr;
}

void CreditCardEditionScreen::submit(const CreditCardFormValues& typed)
{
    // The card can vanish while the form is still on screen; without its current state there is
    // nothing to merge the typed values with.
    if (!m_card) {
        return;
    }
    startSaving();
    storyEditCreditCard(m_id, creditCardValuesToStore(typed, m_card.get()), onSaveFailed(),
                        onSaved(&AppLocalizations::credit_card_saved));
}

// --- IBAN ----------------------------------------------------------------------------------------

IbanCreationScreen::IbanCreationScreen(QWidget* parent) : PaymentScreen(parent)
{
    m_form = new IbanForm(
        nullptr, [this](const IbanFormValues& values) { submit(values); }, true, this);
    layOut(l10n().new_iban(), m_form, m_form->titleField());
}

void IbanCreationScreen::submit(const IbanFormValues& typed)
{
    startSaving();
    storyAddIban(ibanValuesToStore(typed, nullptr), onSaveFailed(), onSaved(&AppLocalizations::iban_created));
}

IbanEditionScreen::IbanEditionScreen(QString id, QWidget* parent)
    : PaymentEditionScreen(std::move(id), parent), m_iban(useIban(m_id))
{
    m_form = new IbanForm(
        m_iban.get(), [this](const IbanFormValues& values) { submit(values); }, false, this);
    layOut(l10n().iban_edition(), m_form, m_form->titleField());
    followElement(ibanListState(), m_iban != nullptr);
}

bool IbanEditionScreen::lookUpElement()
{
    // Replacing m_iban on each list change lets submit() combine the typed values with the latest
    // state rather than the one the form opened with.
    m_iban = useIban(m_id);
    return m_iban != nullptr;
}

void IbanEditionScreen::submit(const IbanFormValues& typed)
{
    if (!m_iban) {
        return;
    }
    startSaving();
    storyEditIban(m_id, ibanValuesToStore(typed, m_iban.get()), onSaveFailed(), onSaved(&AppLocalizations::iban_saved));
}

} // namespace vornalis
