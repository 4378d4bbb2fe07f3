/*
 * Builds the entry forms for a payment card and an IBAN on one shared base. A derived constructor
 * makes its fields, fills them from the stored element if there is one, then calls setFieldOrder
 * and finishLayout, in that order. Enter and the Save button both lead to submit, which runs the
 * derived validate and, if it finds no problem, the derived handOver, which gathers the texts for
 * the owner's callback. The flag behind setSubmitEnabled closes this path while a save runs.
 */
#include "gui/payments/payment_forms.h"

#include "gui/kit/app_bar.h"
#include "gui/kit/credential_screen_parts.h"
#include "gui/kit/input_formatters.h"
#include "gui/kit/steady_label.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// The CVV field takes digits alone; the cursor stays among the digits kept before it.
TextEditingValue digitsOnly(const TextEditingValue&, const TextEditingValue& typed)
{
    TextEditingValue kept;
    for (qsizetype i = 0; i < typed.text.size(); ++i) {
        const QChar c = typed.text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            kept.text.append(c);
            // Counts the kept digits that stood before the typed cursor: "12a3" with the cursor at
            // 3 becomes "123" with the cursor at 2.
            if (i < typed.cursor) {
                ++kept.cursor;
            }
        }
    }
    return kept;
}

// Every message a field of these forms may show, in the current language.
QStringList everyPaymentFieldMessage()
{
    // The errors are listed by hand, so a new one must be added here as well as in
    // paymentFieldMessage; otherwise the error lines are not told about its text.
    QStringList messages;
    for (const IbanError error :
         {IbanError::tooShort, IbanError::unsupportedCountryCode, IbanError::invalidCountryCodeLength,
          IbanError::invalidControlKey, IbanError::invalidCharacters}) {
        messages.append(paymentFieldMessage(error));
    }
    for (const PaymentFieldError error : {PaymentFieldError::required, PaymentFieldError::cardNumberLength,
                                          PaymentFieldError::invalidFormat, PaymentFieldError::invalidBic}) {
        messages.append(paymentFieldMessage(error));
    }
    return messages;
}

} // namespace

QString paymentFieldMessage(const PaymentFieldProblem& problem)
{
    const AppLocalizations& texts = l10n();
    // A problem holds either an IBAN error or a general field error. The IBAN case returns in full
    // here, because std::get below throws when the other kind is held.
    if (const auto* error = std::get_if<IbanError>(&problem)) {
        switch (*error) {
        case IbanError::tooShort:
            return texts.iban_too_short();
        case IbanError::unsupportedCountryCode:
            return texts.iban_unsupported_country_code();
        case IbanError::invalidCountryCodeLength:
            return texts.iban_invalid_country_code_length();
        case IbanError::invalidControlKey:
            return texts.iban_invalid_control_key();
        case IbanError::invalidCharacters:
            return texts.iban_invalid_characters();
        }
        return {};
    }
    switch (std::get<PaymentFieldError>(problem)) {
    case PaymentFieldError::required:
        return texts.field_required();
    case PaymentFieldError::cardNumberLength:
        return texts.card_number_length_error();
    case PaymentFieldError::invalidFormat:
        return texts.invalid_format();
    case PaymentFieldError::invalidBic:
        return texts.invalid_bic();
    }
    return {};
}

PaymentFormBase::PaymentFormBase(bool isCreation, QWidget* parent) : QWidget(parent), m_isCreation(isCreation)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = makePageScrollArea(this, PageScrolling::downOnly);
    auto* body = new QWidget(scroll);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(24, 24, 24, 128);
    m_column->setSpacing(6);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}

QLineEdit* PaymentFormBase::addField(const QString& label, const QString& hint, QVBoxLayout* into)
{
    // The owner comes from the main column and not from `into`, which may be a nested layout that
    // is not attached to a widget yet, as with the expiry and CVV columns.
    QWidget* owner = m_column->parentWidget();
    auto* field = new QLineEdit(owner);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    auto* title = new QLabel(label, owner);
    title->setBuddy(field);
    // The error line keeps its room while empty: a message that comes with a save moves neither
    // the fields nor Save under the pointer.
    auto* error = new SteadyLabel(owner);
    Theme::setTextRole(error, TextRole::Danger);
    error->setTextFormat(Qt::PlainText);
    error->setPossibleTexts(everyPaymentFieldMessage());
    into->addWidget(title);
    into->addWidget(field);
    into->addWidget(error);
    // Ties the error line to its field; showProblems and errorOf find it through this map.
    m_errors.insert(field, error);
    return field;
}

void PaymentFormBase::setFieldOrder(const QList<QLineEdit*>& fields)
{
    // Call once, after the starting texts are in: the texts read here are the ones hasChanges
    // compares with, and a second call would connect Enter twice.
    m_fields = fields;
    m_startTexts.clear();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QLineEdit* field = fields[i];
        m_startTexts.append(field->text());
        // The last field has no next one, so Enter submits there. In a new IBAN, Enter in the IBAN
        // field moves to the BIC; in an edition, Enter submits from whichever field it is pressed
        // in.
        QLineEdit* next = i + 1 < fields.size() ? fields[i + 1] : nullptr;
        connect(field, &QLineEdit::returnPressed, this, [this, next] {
            if (next && m_isCreation) {
                next->setFocus(Qt::TabFocusReason);
            } else {
                submit();
            }
        });
    }
}

void PaymentFormBase::finishLayout()
{
    // Made after the fields, so that Tab reaches it after them: a widget takes its place in the
    // focus chain when it is made.
    m_save = new QPushButton(QStringLiteral("\u2713  ") + l10n().save(), m_column->parentWidget());
    m_save->setAccessibleName(l10n().save());
    m_save->setProperty("role", QStringLiteral("raised"));
    // Applies a setSubmitEnabled call that came before the button existed.
    m_save->setEnabled(m_submitEnabled);
    connect(m_save, &QPushButton::clicked, this, &PaymentFormBase::submit);
    bindSaveShortcut(this, m_save);
    m_column->addSpacing(16);
    m_column->addWidget(m_save, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
}

bool PaymentFormBase::hasChanges() const
{
    // While a save runs the form reports no changes, so leaving then does not count as losing
    // typed text.
    if (!m_submitEnabled) {
        return false;
    }
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        // Compares texts, not keystrokes: typing a letter and deleting it again is no change.
        if (m_fields[i]->text() != m_startTexts.value(i)) {
            return true;
        }
    }
    return false;
}

QString PaymentFormBase::errorOf(QLineEdit* field) const
{
    // A field that addField did not make has no entry, and gives an empty text instead of a null
    // access.
    const SteadyLabel* error = m_errors.value(field);
    return error ? error->text() : QString();
}

bool PaymentFormBase::showProblems(const QList<QPair<QLineEdit*, std::optional<PaymentFieldProblem>>>& checks)
{
    QLineEdit* first = nullptr;
    // Goes through the whole list without stopping at the first problem, so that each field listed
    // gets its new message or loses its old one. The fields must come from addField, since the
    // error line is used without a null test.
    for (const auto& [field, problem] : checks) {
        m_errors.value(field)->setSteadyText(problem ? paymentFieldMessage(*problem) : QString());
        if (problem && !first) {
            first = field;
        }
    }
    // The keyboard goes to the first failing field in the order of the list, so the checks should
    // follow the order on screen.
    if (first) {
        first->setFocus(Qt::OtherFocusReason);
    }
    return first == nullptr;
}

void PaymentFormBase::setSubmitEnabled(bool enabled)
{
    // Kept as a flag besides the button's own state because Enter in a field calls submit without
    // passing through the button.
    m_submitEnabled = enabled;
    if (m_save) {
        m_save->setEnabled(enabled);
    }
}

void PaymentFormBase::submit()
{
    // The flag is tested first, so a form that is off neither rewrites its error lines nor moves
    // the focus.
    if (!m_submitEnabled || !validate()) {
        return;
    }
    handOver();
}

// `start` is read only during construction and may be null, which leaves the fields empty.
// `onSubmit` is kept and called on each accepted submit.
CreditCardForm::CreditCardForm(const CreditCardState* start, std::function<void(CreditCardFormValues)> onSubmit,
                               bool isCreation, QWidget* parent)
    : PaymentFormBase(isCreation, parent), m_onSubmit(std::move(onSubmit))
{
    const AppLocalizations& texts = l10n();
    m_title = addField(texts.card_title_label(), texts.card_title_hint(), column());
    m_number = addField(texts.card_number_label(), texts.card_number_hint(), column());
    m_number->setMaxLength(23);
    m_name = addField(texts.name_on_card_label(), texts.name_on_card_hint(), column());
    auto* pair = new QHBoxLayout;
    pair->setSpacing(16);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    m_expiry = addField(texts.expiry_date_label(), texts.expiry_date_hint(), left);
    m_expiry->setMaxLength(5);
    m_cvv = addField(texts.cvv_label(), texts.cvv_hint(), right);
    m_cvv->setMaxLength(5);
    // The stretches keep both fields at the top of their columns when one column is taller than
    // the other.
    left->addStretch(1);
    right->addStretch(1);
    pair->addLayout(left, 1);
    pair->addLayout(right, 1);
    column()->addLayout(pair);
    m_postalCode = addField(texts.postal_code_label(), QString(), column());

    if (start) {
        m_title->setText(start->cardTitle);
        m_number->setText(groupByFour(start->cardNumber));
        m_name->setText(start->nameOnCard);
        m_expiry->setText(formatExpiryDate(start->expiryDate));
        // A card stored without a CVV shows an empty field.
        m_cvv->setText(start->cvv.value_or(QString()));
        m_postalCode->setText(start->postalCode);
    }
    // Installed after the stored texts are set, so the setText calls above do not pass through the
    // formatters.
    installTextFormatter(m_number, formatCardNumberInput);
    installTextFormatter(m_name, upperCaseText);
    installTextFormatter(m_expiry, formatExpiryDateInput);
    installTextFormatter(m_cvv, digitsOnly);
    // Same order as the fields were made in, so Enter and Tab walk through the form alike.
    setFieldOrder({m_title, m_number, m_name, m_expiry, m_cvv, m_postalCode});
    finishLayout();
}

bool CreditCardForm::validate()
{
    return showProblems({
        {m_title, checkRequired(m_title->text())},
        {m_number, checkCardNumber(m_number->text())},
        {m_name, checkRequired(m_name->text())},
        {m_expiry, checkExpiryDate(m_expiry->text())},
        {m_cvv, checkCvv(m_cvv->text())},
    });
}

void CreditCardForm::handOver()
{
    CreditCardFormValues values;
    values.cardTitle = m_title->text();
    values.cardNumber = m_number->text();
    values.nameOnCard = m_name->text();
    // submit comes here only after checkExpiryDate raised no problem; the default covers a text
    // that still does not parse, where reading the empty optional would be undefined or throw.
    values.expiryDate = parseExpiryDate(m_expiry->text()).value_or(DateTime());
    values.cvv = m_cvv->text();
    values.postalCode = m_postalCode->text();
    // The texts go over as the fields show them; the card screens pass them through
    // creditCardValuesToStore before they reach a story.
    m_onSubmit(std::move(values));
}

IbanForm::IbanForm(const IbanState* start, std::function<void(IbanFormValues)> onSubmit, bool isCreation,
                   QWidget* parent)
    : PaymentFormBase(isCreation, parent), m_onSubmit(std::move(onSubmit))
{
    const AppLocalizations& texts = l10n();
    m_title = addField(texts.iban_title_label(), texts.iban_title_hint(), column());
    m_iban = addField(texts.iban_label(), texts.iban_hint(), column());
    m_bic = addField(texts.optional_field(texts.bic_label()), QString(), column());
    m_holder = addField(texts.optional_field(texts.holder_name_label()), QString(), column());
    if (start) {
        m_title->setText(start->ibanTitle);
        m_iban->setText(start->ibanNumber);
        m_bic->setText(start->bic);
        m_holder->setText(start->holderName);
    }
    // Only the holder's name is formatted while typing. The IBAN and the BIC stay as typed until
    // handOver tidies them.
    installTextFormatter(m_holder, upperCaseText);
    setFieldOrder({m_title, m_iban, m_bic, m_holder});
    finishLayout();
}

bool IbanForm::validate()
{
    // The holder's name is optional and has no check, so it never stops a save.
    return showProblems({
        {m_title, checkRequired(m_title->text())},
        {m_iban, checkIbanField(m_iban->text())},
        {m_bic, checkBic(m_bic->text())},
    });
}

void IbanForm::handOver()
{
    // The IBAN is checked and kept without blanks and in capitals, as it is printed on bank
    // documents; a lower-case IBAN is the same account.
    IbanFormValues values;
    values.ibanTitle = m_title->text();
    values.ibanNumber = normaliseIban(m_iban->text());
    values.bic = removeWhiteSpace(m_bic->text());
    values.holderName = m_holder->text();
    m_onSubmit(std::move(values));
}

} // namespace vornalis
