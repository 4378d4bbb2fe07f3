#pragma once
// View models of the payment tab: cards and bank accounts, kept outside the folder tree in one flat
// list narrowed by its own search text. Immutable; lists hold them by pointer, so two entries are
// the same element only when they are the same object. Their text forms never show a card number
// or a CVV in clear.
#include "business_logic/services/helpers/date_time.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vornalis {

struct CreditCardDTO;
struct IbanDTO;

enum class PaymentAction { edit, delete_ };
// "PaymentAction.edit", "PaymentAction.delete".
QString toString(PaymentAction action);

enum class PaymentKind { creditCard, iban };

struct PaymentElement {
    QString id;

    PaymentElement() = default;
    PaymentElement(const PaymentElement&) = default;
    PaymentElement(PaymentElement&&) = default;
    PaymentElement& operator=(const PaymentElement&) = default;
    PaymentElement& operator=(PaymentElement&&) = default;
    virtual ~PaymentElement() = default;

    virtual PaymentKind kind() const = 0;
    // The card's or the account's title.
    virtual const QString& name() const = 0;
    virtual QString toString() const = 0;
};

struct CreditCardState : PaymentElement {
    QString cardTitle;
    QString cardNumber; // decimal digits only
    QString nameOnCard;
    DateTime expiryDate;
    std::optional<QString> cvv;
    QString postalCode;

    // The record's number loses every character that is not a decimal digit.
    static CreditCardState fromDTO(const CreditCardDTO& record);

    // "1234 5678 9012 3456": groups of four, the last one possibly shorter.
    QString formattedCardNumber() const;
    // "**** **** **** 3456": every group but the last masked.
    QString formattedHiddenCardNumber() const;

    PaymentKind kind() const override { return PaymentKind::creditCard; }
    const QString& name() const override { return cardTitle; }
    QString toString() const override;
};

struct IbanState : PaymentElement {
    QString ibanTitle;
    QString ibanNumber;
    QString bic;
    QString holderName;

    static IbanState fromDTO(const IbanDTO& record);

    // The number in groups of four.
    QString prettyIbanNumber() const;

    PaymentKind kind() const override { return PaymentKind::iban; }
    const QString& name() const override { return ibanTitle; }
    QString toString() const override;
};

using PaymentElementPtr = std::shared_ptr<const PaymentElement>;
using CreditCardStateList = QList<std::shared_ptr<const CreditCardState>>;
using IbanStateList = QList<std::shared_ptr<const IbanState>>;
using PaymentElementList = QList<PaymentElementPtr>;

// The text in groups of four characters separated by one blank.
QString groupByFour(const QString& text);

// The cards, then the IBANs, whose titles contain the search text, both lower-cased; accents and
// punctuation count as typed. An empty text keeps everything.
PaymentElementList filterPaymentElements(const CreditCardStateList& cards, const IbanStateList& ibans,
                                         const QString& search);

// The only card (IBAN) of the list with that identifier. Throws a ModelStateError naming the
// identifier when none or several have it.
std::shared_ptr<const CreditCardState> findCreditCardIn(const CreditCardStateList& cards, const QString& id);
std::shared_ptr<const IbanState> findIbanIn(const IbanStateList& ibans, const QString& id);

} // namespace vornalis
