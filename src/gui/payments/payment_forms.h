#pragma once
// The forms of a payment card and of an IBAN, shared by their creation and edition screens. Fields
// are checked only when the user saves; Save (or Enter where it saves) hands the values to the
// host screen, which runs the story. Enter in the last field saves; in the others it moves on in
// a creation form and saves in an edition form.
#include "business_to_ui_model/payment_element.h"
#include "business_to_ui_model/payment_fields.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vornalis {

class SteadyLabel;

// The message shown under a refused field.
QString paymentFieldMessage(const PaymentFieldProblem& problem);

// Fields, their error lines, Save and the Enter rules common to both forms.
class PaymentFormBase : public QWidget {
    Q_OBJECT
public:
    void setSubmitEnabled(bool enabled);
    bool isSubmitEnabled() const { return m_submitEnabled; }
    QPushButton* saveButton() const { return m_save; }
    // The message under the field, empty when none is shown.
    QString errorOf(QLineEdit* field) const;
    // Validates, then hands the values over; nothing while the form is disabled.
    void submit();
    // True when a field differs from what the form opened with and no save is under way: leaving
    // then would lose what was typed.
    bool hasChanges() const;

protected:
    PaymentFormBase(bool isCreation, QWidget* parent);
    // A labelled field in the column (or in `row` when given), with its error line below it.
    QLineEdit* addField(const QString& label, const QString& hint, QVBoxLayout* into);
    QVBoxLayout* column() const { return m_column; }
    // Shows each field's problem (or none); true when every field passed.
    bool showProblems(const QList<QPair<QLineEdit*, std::optional<PaymentFieldProblem>>>& checks);
    // Called when the fields passed.
    virtual bool validate() = 0;
    virtual void handOver() = 0;
    // The fields in order; the last saves on Enter.
    void setFieldOrder(const QList<QLineEdit*>& fields);
    void finishLayout();

private:
    bool m_isCreation;
    bool m_submitEnabled = true;
    QVBoxLayout* m_column;
    QPushButton* m_save = nullptr;
    QList<QLineEdit*> m_fields;
    QStringList m_startTexts;
    QHash<QLineEdit*, SteadyLabel*> m_errors;
};

class CreditCardForm : public PaymentFormBase {
    Q_OBJECT
public:
    CreditCardForm(const CreditCardState* start, std::function<void(CreditCardFormValues)> onSubmit, bool isCreation,
                   QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* numberField() const { return m_number; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* expiryField() const { return m_expiry; }
    QLineEdit* cvvField() const { return m_cvv; }
    QLineEdit* postalCodeField() const { return m_postalCode; }

protected:
    bool validate() override;
    void handOver() override;

private:
    std::function<void(CreditCardFormValues)> m_onSubmit;
    QLineEdit* m_title;
    QLineEdit* m_number;
    QLineEdit* m_name;
    QLineEdit* m_expiry;
    QLineEdit* m_cvv;
    QLineEdit* m_postalCode;
};

class IbanForm : public PaymentFormBase {
    Q_OBJECT
public:
    IbanForm(const IbanState* start, std::function<void(IbanFormValues)> onSubmit, bool isCreation,
             QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* ibanField() const { return m_iban; }
    QLineEdit* bicField() const { return m_bic; }
    QLineEdit* holderField() const { return m_holder; }

protected:
    bool validate() override;
    void handOver() override;

private:
    std::function<void(IbanFormValues)> m_onSubmit;
    QLineEdit* m_title;
    QLineEdit* m_iban;
    QLineEdit* m_bic;
    QLineEdit* m_holder;
};

} // namespace vornalis
