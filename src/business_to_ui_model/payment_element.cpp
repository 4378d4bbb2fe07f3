/*
 * Builds the card and IBAN view models from their records and gives the payment tab its texts, its
 * filtered list and its look-ups by identifier. A card number is reduced to digits when the record
 * is read, and the grouped and masked forms rely on that; an IBAN is copied as stored. Filtering
 * and look-up hand out the pointers they were given, so an element keeps its identity through
 * both.
 */
#include "business_to_ui_model/payment_element.h"

#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/services/helpers/string_processing.h"

namespace vornalis {

namespace {
const QString kMaskedGroup = QStringLiteral("**** ");

// The only element of the list with that identifier; the failures name it after their message.
template <typename T>
std::shared_ptr<const T> findOnly(const QList<std::shared_ptr<const T>>& list, const QString& id, const QString& none,
                                  const QString& several)
{
    std::shared_ptr<const T> found;
    for (const auto& element : list) {
        if (element->id != id) {
            continue;
        }
        // The walk goes on past the first match, since a second element with the same identifier
        // must fail rather than be hidden by the first.
        if (found) {
            throw ModelStateError(several + id);
        }
        found = element;
    }
    if (!found) {
        throw ModelStateError(none + id);
    }
    return found;
}
} // namespace

QString toString(PaymentAction action)
{
    return action == PaymentAction::edit ? QStringLiteral("PaymentAction.edit")
                                         : QStringLiteral("PaymentAction.delete");
}

QString groupByFour(const QString& text)
{
    QString grouped;
    // An upper bound: 16 characters reserve 20 and fill 19, as no blank follows the last group.
    grouped.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); i += 4) {
        if (i > 0) {
            grouped.append(QLatin1Char(' '));
        }
        grouped.append(QStringView(text).mid(i, 4));
    }
    return grouped;
}

CreditCardState CreditCardState::fromDTO(const CreditCardDTO& record)
{
    CreditCardState card;
    card.id = record.id;
    card.cardTitle = record.cardTitle;
    card.cardNumber = removeNonNumericCharacters(record.cardNumber);
    card.nameOnCard = record.nameOnCard;
    card.expiryDate = record.expiryDate;
    card.cvv = record.cvv;
    card.postalCode = record.postalCode;
    return card;
}

QString CreditCardState::formattedCardNumber() const { return groupByFour(cardNumber); }

QString CreditCardState::formattedHiddenCardNumber() const
{
    // Without digits the sums below would give zero groups and a start of -4.
    if (cardNumber.isEmpty()) {
        return {};
    }
    // Rounded up, so a short last group counts: 15 digits give (15 + 3) / 4 = 4 groups, the last
    // starting at 12, and three masked groups are followed by three digits.
    const qsizetype groups = (cardNumber.size() + 3) / 4;
    const qsizetype lastGroupStart = (groups - 1) * 4;
    return kMaskedGroup.repeated(groups - 1) + cardNumber.mid(lastGroupStart);
}

QString CreditCardState::toString() const
{
    // Only the presence of a CVV is told. The single arg() call fills every place in one pass, so
    // a title containing "%3" is kept as text instead of taking another value.
    return QStringLiteral("CreditCardState(id: %1, cardTitle: %2, cardNumber: %3, nameOnCard: %4, expiryDate: %5, "
                          "cvv: %6, postalCode: %7)")
        .arg(id, cardTitle, formattedHiddenCardNumber(), nameOnCard, expiryDate.toIso8601String(),
             cvv ? QStringLiteral("<hidden>") : QStringLiteral("null"), postalCode);
}

IbanState IbanState::fromDTO(const IbanDTO& record)
{
    IbanState iban;
    iban.id = record.id;
    iban.ibanTitle = record.ibanTitle;
    iban.ibanNumber = record.ibanNumber;
    iban.bic = record.bic;
    iban.holderName = record.holderName;
    return iban;
}

QString IbanState::prettyIbanNumber() const { return groupByFour(ibanNumber); }

QString IbanState::toString() const
{
    return QStringLiteral("IbanState(id: %1, ibanTitle: %2, ibanNumber: %3, bic: %4, holderName: %5)")
        .arg(id, ibanTitle, ibanNumber, bic, holderName);
}

PaymentElementList filterPaymentElements(const CreditCardStateList& cards, const IbanStateList& ibans,
                                         const QString& search)
{
    const QString lowered = search.toLower();
    PaymentElementList kept;
    kept.reserve(cards.size() + ibans.size());
    // Generic because the two lists differ in element type; append() converts each pointer to the
    // base type without copying the element.
    const auto keep = [&](const auto& list) {
        for (const auto& element : list) {
            if (element->name().toLower().contains(lowered)) {
                kept.append(element);
            }
        }
    };
    keep(cards);
    keep(ibans);
    return kept;
}

std::shared_ptr<const CreditCardState> findCreditCardIn(const CreditCardStateList& cards, const QString& id)
{
    return findOnly(cards, id, QStringLiteral("No credit card with id "),
                    QStringLiteral("Several credit cards with same ID "));
}

std::shared_ptr<const IbanState> findIbanIn(const IbanStateList& ibans, const QString& id)
{
    return findOnly(ibans, id, QStringLiteral("No iban with id "), QStringLiteral("Several ibans with same ID "));
}

} // namespace vornalis
