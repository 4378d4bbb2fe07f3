/*
 * Generates the JSON reader, JSON writer, text form and hash of seven credential records from one
 * table of their fields. The table is expanded once: each row yields a forEachField that visits
 * the members in order, and the four functions pass their work to shared model helpers. A member
 * left out of its row would still count in the defaulted operator== but would be neither stored
 * nor hashed.
 */
#include "business_logic/external_models/credential_records.h"

#include "business_logic/external_models/record_fields.h"

#include <nlohmann/json.hpp>

#include <type_traits>

namespace vornalis {

// Each record's fields in key order (see record_fields.h): reading, writing, the text form and
// the hash all follow this list.
#define VORNALIS_CREDENTIAL_RECORDS(R, F)                                                                              \
    R(InternetAccountDTO, F(id) F(parentID) F(name) F(urls) F(login) F(password) F(note) F(totpV2))                    \
    R(SecureCodeDTO, F(id) F(parentID) F(name) F(code) F(note))                                                        \
    R(CreditCardDTO, F(id) F(cardTitle) F(cardNumber) F(nameOnCard) F(expiryDate) F(postalCode) F(cvv))                \
    R(IbanDTO, F(id) F(ibanTitle) F(ibanNumber) F(bic) F(holderName))                                                  \
    R(ConnectorAccountDTO, F(id) F(parentID) F(name) F(url) F(login) F(password) F(note) F(accountData))               \
    R(FolderDTO, F(id) F(name) F(parentID) F(isSharedVault))                                                           \
    R(PasswordHistoryEntry, F(elementID) F(password) F(date))

// The member's own name becomes its JSON key, so F(bic) gives visit("bic", self.bic). Renaming a
// member therefore changes the stored form.
#define VORNALIS_VISIT_FIELD(name) visit(#name, self.name);
// Self is deduced as Class or const Class, so one visitor body can serve both filling a record and
// reading a const one. The constraint keeps the overloads of the different records apart. qHash is
// noexcept, so an exception while hashing would end the program.
#define VORNALIS_DEFINE_RECORD(Class, fields)                                                                          \
    template <class Self, class Visitor>                                                                               \
    requires std::is_same_v<std::remove_const_t<Self>, Class>                                                          \
    void forEachField(Self& self, Visitor&& visit){fields} Class Class::fromJson(const Json& object)                   \
    {                                                                                                                  \
        return model::readRecord<Class>(object, #Class);                                                               \
    }                                                                                                                  \
    Json Class::toJson() const { return model::writeRecord(*this); }                                                   \
    QString Class::toString() const { return model::recordText(*this, QStringLiteral(#Class)); }                       \
    std::size_t qHash(const Class& value, std::size_t seed) noexcept { return model::recordHash(value, seed); }
VORNALIS_CREDENTIAL_RECORDS(VORNALIS_DEFINE_RECORD, VORNALIS_VISIT_FIELD)
#undef VORNALIS_DEFINE_RECORD
#undef VORNALIS_VISIT_FIELD
#undef VORNALIS_CREDENTIAL_RECORDS

PasswordHistoryEntry PasswordHistoryEntry::fromEvent(const InternetAccountHistoryEvent& event)
{
    // Filled by position: elementID and password are both texts, so a swap here would compile and
    // record the identifier as the password.
    return PasswordHistoryEntry{event.elId, event.pwd, event.date};
}

} // namespace vornalis
