#include "business_logic/external_models/credential_records.h"

#include "business_logic/external_models/record_text.h"

#include <QHash>
#include <nlohmann/json.hpp>

namespace vornalis {

namespace {
using model::append;
using model::hashCombine;

std::size_t h(const QString& v) { return qHash(v); }
std::size_t h(const std::optional<QString>& v) { return v ? qHash(*v) + 1 : 0; }
std::size_t h(const QStringList& v) { return qHashRange(v.begin(), v.end()); }
std::size_t h(const DateTime& v) { return qHash(v); }
std::size_t h(const std::optional<TotpUrlDescriptor>& v) { return v ? qHash(*v) + 1 : 0; }
std::size_t h(const JsonObjectList& v) { return qHashRange(v.begin(), v.end()); }
std::size_t h(bool v) { return v ? 0x51 : 0x17; }

template <class... T>
std::size_t hashAll(std::size_t seed, const T&... values)
{
    std::size_t out = seed;
    ((out = hashCombine(out, h(values))), ...);
    return out;
}
} // namespace

// ---------------------------------------------------------------------------------------------

InternetAccountDTO InternetAccountDTO::fromJson(const Json& object)
{
    json::requireObject(object, "InternetAccountDTO");
    InternetAccountDTO out;
    out.id = json::readString(object, "id");
    out.parentID = json::readString(object, "parentID");
    out.name = json::readString(object, "name");
    out.urls = json::readStringList(object, "urls");
    out.login = json::readString(object, "login");
    out.password = json::readString(object, "password");
    out.note = json::readOptionalString(object, "note");
    out.totpV2 = model::readOptionalTotp(object, "totpV2");
    return out;
}

Json InternetAccountDTO::toJson() const
{
    Json out = Json::object();
    append(out, "id", json::write(id));
    append(out, "parentID", json::write(parentID));
    append(out, "name", json::write(name));
    append(out, "urls", json::write(urls));
    append(out, "login", json::write(login));
    append(out, "password", json::write(password));
    append(out, "note", json::write(note));
    append(out, "totpV2", model::writeOptionalTotp(totpV2));
    return out;
}

QString InternetAccountDTO::toString() const
{
    return model::TextForm(QStringLiteral("InternetAccountDTO"))
        .add("id", id).add("parentID", parentID).add("name", name).add("urls", urls).add("login", login)
        .add("password", password).add("note", note).add("totpV2", totpV2).str();
}

std::size_t qHash(const InternetAccountDTO& v, std::size_t seed) noexcept
{
    return hashAll(seed, v.id, v.parentID, v.name, v.urls, v.login, v.password, v.note, v.totpV2);
}

// ---------------------------------------------------------------------------------------------

SecureCodeDTO SecureCodeDTO::fromJson(const Json& object)
{
    json::requireObject(object, "SecureCodeDTO");
    SecureCodeDTO out;
    out.id = json::readString(object, "id");
    out.parentID = json::readString(object, "parentID");
    out.name = json::readString(object, "name");
    out.code = json::readString(object, "code");
    out.note = json::readOptionalString(object, "note");
    return out;
}

Json SecureCodeDTO::toJson() const
{
    Json out = Json::object();
    append(out, "id", json::write(id));
    append(out, "parentID", json::write(parentID));
    append(out, "name", json::write(name));
    append(out, "code", json::write(code));
    append(out, "note", json::write(note));
    return out;
}

QString SecureCodeDTO::toString() const
{
    return model::TextForm(QStringLiteral("SecureCodeDTO"))
        .add("id", id).add("parentID", parentID).add("name", name).add("code", code).add("note", note).str();
}

std::size_t qHash(const SecureCodeDTO& v, std::size_t seed) noexcept
{
    return hashAll(seed, v.id, v.parentID, v.name, v.code, v.note);
}

// ---------------------------------------------------------------------------------------------

CreditCardDTO CreditCardDTO::fromJson(const Json& object)
{
    json::requireObject(object, "CreditCardDTO");
    CreditCardDTO out;
    out.id = json::readString(object, "id");
    out.cardTitle = json::readString(object, "cardTitle");
    out.cardNumber = json::readString(object, "cardNumber");
    out.nameOnCard = json::readString(object, "nameOnCard");
    out.expiryDate = json::readDateTime(object, "expiryDate", "CreditCardDTO");
    out.postalCode = json::readString(object, "postalCode");
    out.cvv = json::readOptionalString(object, "cvv");
    return out;
}

Json CreditCardDTO::toJson() const
{
    Json out = Json::object();
    append(out, "id", json::write(id));
    append(out, "cardTitle", json::write(cardTitle));
    append(out, "cardNumber", json::write(cardNumber));
    append(out, "nameOnCard", json::write(nameOnCard));
    append(out, "expiryDate", json::write(expiryDate));
    append(out, "postalCode", json::write(postalCode));
    append(out, "cvv", json::write(cvv));
    return out;
}

QString CreditCardDTO::toString() const
{
    return model::TextForm(QStringLiteral("CreditCardDTO"))
        .add("id", id).add("cardTitle", cardTitle).add("cardNumber", cardNumber).add("nameOnCard", nameOnCard)
        .add("expiryDate", expiryDate).add("postalCode", postalCode).add("cvv", cvv).str();
}

std::size_t qHash(const CreditCardDTO& v, std::size_t seed) noexcept
{
    return hashAll(seed, v.id, v.cardTitle, v.cardNumber, v.nameOnCard, v.expiryDate, v.postalCode, v.cvv);
}

// ---------------------------------------------------------------------------------------------

IbanDTO IbanDTO::fromJson(const Json& object)
{
    json::requireObject(object, "IbanDTO");
    IbanDTO out;
    out.id = json::readString(object, "id");
    out.ibanTitle = json::readString(object, "ibanTitle");
    out.ibanNumber = json::readString(object, "ibanNumber");
    out.bic = json::readString(object, "bic");
    out.holderName = json::readString(object, "holderName");
    return out;
}

Json IbanDTO::toJson() const
{
    Json out = Json::object();
    append(out, "id", json::write(id));
    append(out, "ibanTitle", json::write(ibanTitle));
    append(out, "ibanNumber", json::write(ibanNumber));
    append(out, "bic", json::write(bic));
    append(out, "holderName", json::write(holderName));
    return out;
}

QString IbanDTO::toString() const
{
    return model::TextForm(QStringLiteral("IbanDTO"))
        .add("id", id).add("ibanTitle", ibanTitle).add("ibanNumber", ibanNumber).add("bic", bic)
        .add("holderName", holderName).str();
}

std::size_t qHash(const IbanDTO& v, std::size_t seed) noexcept
{
    return hashAll(seed, v.id, v.ibanTitle, v.ibanNumber, v.bic, v.holderName);
}

// ---------------------------------------------------------------------------------------------

ConnectorAccountDTO ConnectorAccountDTO::fromJson(const Json& object)
{
    json::requireObject(object, "ConnectorAccountDTO");
    ConnectorAccountDTO out;
    out.id = json::readString(object, "id");
    out.parentID = json::readString(object, "parentID");
    out.name = json::readString(object, "name");
    out.url = json::readString(object, "url");
    out.login = json::readString(object, "login");
    out.password = json::readString(object, "password");
    out.note = json::readOptionalString(object, "note");
    out.accountData = model::readJsonObjectList(object, "accountData");
    return out;
}

Json ConnectorAccountDTO::toJson() const
{
    Json out = Json::object();
    append(out, "id", json::write(id));
    append(out, "parentID", json::write(parentID));
    append(out, "name", json::write(name));
    append(out, "url", json::write(url));
    append(out, "login", json::write(login));
    append(out, "password", json::write(password));
    append(out, "note", json::write(note));
    append(out, "accountData", model::writeJsonObjectList(accountData));
    return out;
}

QString ConnectorAccountDTO::toString() const
{
    return model::TextForm(QStringLiteral("ConnectorAccountDTO"))
        .add("id", id).add("parentID", parentID).add("name", name).add("url", url).add("login", login)
        .add("password", password).add("note", note).add("accountData", accountData).str();
}

std::size_t qHash(const ConnectorAccountDTO& v, std::size_t seed) noexcept
{
    return hashAll(seed, v.id, v.parentID, v.name, v.url, v.login, v.password, v.note, v.accountData);
}

// ---------------------------------------------------------------------------------------------

FolderDTO FolderDTO::fromJson(const Json& object)
{
    json::requireObject(object, "FolderDTO");
    FolderDTO out;
    out.id = json::readString(object, "id");
    out.name = json::readString(object, "name");
    out.parentID = json::readString(object, "parentID");
    out.isSharedVault = json::readOptionalBool(object, "isSharedVault").value_or(false);
    return out;
}

Json FolderDTO::toJson() const
{
    Json out = Json::object();
    append(out, "id", json::write(id));
    append(out, "name", json::write(name));
    append(out, "parentID", json::write(parentID));
    append(out, "isSharedVault", Json(isSharedVault));
    return out;
}

QString FolderDTO::toString() const
{
    return model::TextForm(QStringLiteral("FolderDTO"))
        .add("id", id).add("name", name).add("parentID", parentID).add("isSharedVault", isSharedVault).str();
}

std::size_t qHash(const FolderDTO& v, std::size_t seed) noexcept
{
    return hashAll(seed, v.id, v.name, v.parentID, v.isSharedVault);
}

// ---------------------------------------------------------------------------------------------

PasswordHistoryEntry PasswordHistoryEntry::fromEvent(const InternetAccountHistoryEvent& event)
{
    return PasswordHistoryEntry{event.elId, event.pwd, event.date};
}

PasswordHistoryEntry PasswordHistoryEntry::fromJson(const Json& object)
{
    json::requireObject(object, "PasswordHistoryEntry");
    PasswordHistoryEntry out;
    out.elementID = json::readString(object, "elementID");
    out.password = json::readString(object, "password");
    out.date = json::readDateTime(object, "date", "PasswordHistoryEntry");
    return out;
}

Json PasswordHistoryEntry::toJson() const
{
    Json out = Json::object();
    append(out, "elementID", json::write(elementID));
    append(out, "password", json::write(password));
    append(out, "date", json::write(date));
    return out;
}

QString PasswordHistoryEntry::toString() const
{
    return model::TextForm(QStringLiteral("PasswordHistoryEntry"))
        .add("elementID", elementID).add("password", password).add("date", date).str();
}

std::size_t qHash(const PasswordHistoryEntry& v, std::size_t seed) noexcept
{
    return hashAll(seed, v.elementID, v.password, v.date);
}

} // namespace vornalis
