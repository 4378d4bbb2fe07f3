// Cards and IBANs as the payment tab shows them: number forms, masking, search and lookups.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/model_errors.h"
#include "business_to_ui_model/payment_element.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace vornalis;

namespace {

// The cards differ only by id, title and number. The fixed CVV "123" is what the text form test
// below looks for.
std::shared_ptr<const CreditCardState> card(const QString& id, const QString& title, const QString& number = {})
{
    CreditCardDTO record;
    record.id = id;
    record.cardTitle = title;
    record.cardNumber = number;
    record.nameOnCard = QStringLiteral("J DOE");
    record.expiryDate = DateTime::fromParts(2030, 1, 1, 0, 0);
    record.cvv = QStringLiteral("123");
    return std::make_shared<const CreditCardState>(CreditCardState::fromDTO(record));
}

std::shared_ptr<const IbanState> iban(const QString& id, const QString& title, const QString& number = {})
{
    IbanDTO record;
    record.id = id;
    record.ibanTitle = title;
    record.ibanNumber = number;
    return std::make_shared<const IbanState>(IbanState::fromDTO(record));
}

TEST(PaymentCard, NumberFormsAndMasking)
{
    struct Case {
        const char* typed;
        const char* digits;
        const char* formatted;
        const char* hidden;
    };
    // The number is reduced to digits, then cut into groups of four from the left, so the last
    // group may be short. Masking covers all groups but the last: "12345" becomes "**** 5", 15
    // digits leave "005" readable, and "1234" is itself the last group and stays fully visible.
    const Case cases[] = {
        {"4970 1012-3456 7890", "4970101234567890", "4970 1012 3456 7890", "**** **** **** 7890"},
        {"378282246310005", "378282246310005", "3782 8224 6310 005", "**** **** **** 005"},
        {"", "", "", ""},
        {"1234", "1234", "1234", "1234"},
        {"12345", "12345", "1234 5", "**** 5"},
    };
    for (const Case& c : cases) {
        const auto state = card("1", "Card", QString::fromUtf8(c.typed));
        EXPECT_EQ(state->cardNumber, c.digits) << c.typed;
        EXPECT_EQ(state->formattedCardNumber(), c.formatted) << c.typed;
        EXPECT_EQ(state->formattedHiddenCardNumber(), c.hidden) << c.typed;
    }
    EXPECT_EQ(iban("2", "Bank", "FR7630006000011234567890189")->prettyIbanNumber(),
              "FR76 3000 6000 0112 3456 7890 189");
}

TEST(PaymentCard, TextFormsHideNumberAndCvv)
{
    const QString text = card("1", "Card", "4970101234567890")->toString();
    EXPECT_FALSE(text.contains("4970101234567890"));
    EXPECT_FALSE(text.contains("4970 1012"));
    // The comma makes the search match a CVV written as a field value and followed by another
    // field.
    EXPECT_FALSE(text.contains("123,")) << text.toStdString();
    // The last group may appear, as in the masked number, so cards can still be told apart.
    EXPECT_TRUE(text.contains("7890"));
    EXPECT_EQ(toString(PaymentAction::edit), "PaymentAction.edit");
    // The enumerator ends in an underscore because delete is a C++ keyword; its text form drops
    // the underscore.
    EXPECT_EQ(toString(PaymentAction::delete_), "PaymentAction.delete");
}

TEST(PaymentSearch, KeepsCardsThenIbansWhoseTitleContainsTheText)
{
    const CreditCardStateList cards{card("1", "VISA Gold"), card("2", "Amex"), card("3", QString::fromUtf8("Visé"))};
    const IbanStateList ibans{iban("4", "Visa account"), iban("5", "Savings")};
    // Cards and ibans are read through the same name() call, so one list of names shows both what
    // was kept and in what order.
    const auto names = [](const PaymentElementList& list) {
        QStringList out;
        for (const auto& element : list) {
            out.append(element->name());
        }
        return out;
    };
    // Case is ignored, and cards come before ibans. "Visé" is not found by "Visa", as the last
    // letter differs.
    EXPECT_EQ(names(filterPaymentElements(cards, ibans, "Visa")), (QStringList{"VISA Gold", "Visa account"}));
    // An empty text is contained in any title, so all three cards and both ibans remain.
    EXPECT_EQ(names(filterPaymentElements(cards, ibans, "")).size(), 5);
    // No normalisation beyond case: accents count as typed.
    EXPECT_EQ(names(filterPaymentElements(cards, ibans, QString::fromUtf8("visé"))),
              QStringList{QString::fromUtf8("Visé")});
}

TEST(PaymentLookup, FindsTheOnlyElementOrThrowsNamingTheIdentifier)
{
    // Two ibans share the id 2, so the lookup has to refuse rather than return the first one it
    // meets.
    const IbanStateList ibans{iban("1", "A"), iban("2", "B"), iban("2", "B again")};
    EXPECT_EQ(findIbanIn(ibans, "1")->ibanTitle, "A");
    // Turns the thrown error into its message. If nothing is thrown, the fixed text returned
    // instead makes the comparison fail with a readable value.
    const auto message = [&](const QString& id) {
        try {
            findIbanIn(ibans, id);
        } catch (const ModelStateError& e) {
            return e.message();
        }
        return QStringLiteral("no failure");
    };
    EXPECT_EQ(message("2"), "Several ibans with same ID 2");
    EXPECT_EQ(message("9"), "No iban with id 9");
    try {
        findCreditCardIn({}, "7");
        // Reached only when the lookup in an empty list did not throw, which would otherwise let
        // the test pass without checking anything.
        FAIL();
    } catch (const ModelStateError& e) {
        EXPECT_EQ(e.message(), "No credit card with id 7");
    }
}

} // namespace
