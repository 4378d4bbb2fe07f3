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
#include "business_to_ui_model/payment_element.h"
#include "business_to_ui_model/payment_fields.h"
#include "gui/services/navigator.h"

namespace vornalis {

class CreditCardForm;
class IbanForm;

void openCreditCardCreation();
void openIbanCreation();
void openPaymentEdition(const PaymentElement& element);
void openCreditCardEdition(const QString& id);
void openIbanEdition(const QString& id);

class CreditCardCreationScreen : public Screen {
    Q_OBJECT
public:
    explicit CreditCardCreationScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("credit_card_creation"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;
    CreditCardForm* form() const { return m_form; }

private:
    void submit(const CreditCardFormValues& values);
    CreditCardForm* m_form;
};

class CreditCardEditionScreen : public Screen {
    Q_OBJECT
public:
    explicit CreditCardEditionScreen(QString id, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("credit_card_edition"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;
    CreditCardForm* form() const { return m_form; }

private:
    void submit(const CreditCardFormValues& values);
    void followList();
    QString m_id;
    std::shared_ptr<const CreditCardState> m_card;
    CreditCardForm* m_form;
};

class IbanCreationScreen : public Screen {
    Q_OBJECT
public:
    explicit IbanCreationScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("iban_creation"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;
    IbanForm* form() const { return m_form; }
    bool isSubmitting() const { return m_submitting; }

private:
    void submit(const IbanFormValues& values);
    void setSubmitting(bool submitting);
    bool m_submitting = false;
    IbanForm* m_form;
};

class IbanEditionScreen : public Screen {
    Q_OBJECT
public:
    explicit IbanEditionScreen(QString id, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("iban_edition"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;
    IbanForm* form() const { return m_form; }

private:
    void submit(const IbanFormValues& values);
    void followList();
    QString m_id;
    std::shared_ptr<const IbanState> m_iban;
    IbanForm* m_form;
};

} // namespace vornalis
