#pragma once
// The screens that create and edit a payment card or an IBAN, and how the payments tab opens them:
//
//     openCreditCardCreation();         // the add menu's "Add a credit card"
//     openIbanCreation();               // the add menu's "Add an IBAN"
//     openPaymentEdition(element);      // a tile menu's "Edit"
//
// Each pushes its screen onto the window's navigator (nothing happens without a window). The form
// is off while the story runs; on success the vault screen comes back. An edition screen follows
// the element's list while open: when the element goes (deleted on another device and
// synchronised), the screen closes and says so.
#include "business_logic/stories/story_frame.h"
#include "business_to_ui_model/payment_element.h"
#include "business_to_ui_model/payment_fields.h"
#include "gui/shell/navigator.h"

#include <functional>

namespace vornalis {

class AppLocalizations;
class CreditCardForm;
class IbanForm;
class Listenable;
class PaymentFormBase;

void openCreditCardCreation();
void openIbanCreation();
void openPaymentEdition(const PaymentElement& element);
void openCreditCardEdition(const QString& id);
void openIbanEdition(const QString& id);

// What every payment screen shares: the title bar over its form, the form's title taking the focus
// first, the form's changes guarding the way back, and Save off while the story saving it runs.
class PaymentScreen : public Screen {
    Q_OBJECT
public:
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;
    // True while the story saving the form runs.
    bool isSubmitting() const;

protected:
    using SavedText = QString (AppLocalizations::*)() const;

    explicit PaymentScreen(QWidget* parent);
    // Lays `form` out under a title bar; `titleField` takes the focus when the screen shows.
    void layOut(const QString& title, PaymentFormBase* form, QWidget* titleField);
    // Save goes off until the story answers through one of the callbacks below.
    void startSaving();
    // The save was refused, nothing kept: says why and gives Save back.
    std::function<void()> onSaveFailed();
    // The element was saved (said only when something changed, with why it is not synchronised
    // when the server refused it); returns to the vault screen.
    OnSaved onSaved(SavedText saved);

private:
    PaymentFormBase* m_paymentForm = nullptr;
    QWidget* m_titleField = nullptr;
};

// What the edition screens add: following the element's list while open.
class PaymentEditionScreen : public PaymentScreen {
    Q_OBJECT
protected:
    PaymentEditionScreen(QString id, QWidget* parent);
    // Called once the form is laid out, with whether the element was found.
    void followElement(Listenable& list, bool found);
    // Looks the element up again and keeps it (none when it is gone); answers whether it is there.
    virtual bool lookUpElement() = 0;

    QString m_id;

private:
    void followList();
    bool m_found = false;
};

class CreditCardCreationScreen : public PaymentScreen {
    Q_OBJECT
public:
    explicit CreditCardCreationScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("credit_card_creation"); }
    CreditCardForm* form() const { return m_form; }

private:
    void submit(const CreditCardFormValues& values);
    CreditCardForm* m_form;
};

class CreditCardEditionScreen : public PaymentEditionScreen {
    Q_OBJECT
public:
    explicit CreditCardEditionScreen(QString id, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("credit_card_edition"); }
    CreditCardForm* form() const { return m_form; }

protected:
    bool lookUpElement() override;

private:
    void submit(const CreditCardFormValues& values);
    std::shared_ptr<const CreditCardState> m_card;
    CreditCardForm* m_form;
};

class IbanCreationScreen : public PaymentScreen {
    Q_OBJECT
public:
    explicit IbanCreationScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("iban_creation"); }
    IbanForm* form() const { return m_form; }

private:
    void submit(const IbanFormValues& values);
    IbanForm* m_form;
};

class IbanEditionScreen : public PaymentEditionScreen {
    Q_OBJECT
public:
    explicit IbanEditionScreen(QString id, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("iban_edition"); }
    IbanForm* form() const { return m_form; }

protected:
    bool lookUpElement() override;

private:
    void submit(const IbanFormValues& values);
    std::shared_ptr<const IbanState> m_iban;
    IbanForm* m_form;
};

} // namespace vornalis
