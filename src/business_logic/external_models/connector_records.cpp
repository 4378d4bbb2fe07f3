/*
 * Converts the records exchanged with partner connectors between JSON and typed values, and the
 * names of fields and deletion statuses to enum values. The readers check that they were given an
 * object, then read member by member, and an unknown field name anywhere inside makes the whole
 * read fail. ButtonConfig and ImportedAccountData can also start from JSON text, which is parsed
 * and then handed to their fromMap.
 */
#include "business_logic/external_models/connector_records.h"

#include "business_logic/external_models/model_errors.h"
#include "business_logic/external_models/record_text.h"

#include <array>
#include <nlohmann/json.hpp>

namespace vornalis {

using model::append;

namespace {
// Indexed by the numeric value of RequestableField, so the order must be the enum's: email has
// value 4 and is entry 4. An enum value added without a name here would make fieldName read past
// the end of the array.
constexpr std::array<const char*, 9> kFieldNames = {"firstname",   "lastname", "dateOfBirth",
                                                    "title",       "email",    "postalAddress",
                                                    "phoneNumber", "iban",     "newsletterConsent"};

} // namespace

QString fieldName(RequestableField field) { return QString::fromLatin1(kFieldNames[std::size_t(field)]); }

// The inverse of fieldName: the position of the matching name is the enum value, so "iban", found
// at index 7, gives RequestableField::iban. The match is case-sensitive, and "IBAN" throws.
RequestableField fieldFromString(const QString& text)
{
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        if (text == QLatin1String(kFieldNames[i])) {
            return RequestableField(i);
        }
    }
    throw ValueNotManagedException(text);
}

DeletionStatus deletionStatusFromString(const QString& text)
{
    // The candidates are listed by hand and compared through deletionStatusName, so the spelling
    // lives in one place. A status added to the enum must be added here too, or its name is
    // rejected.
    for (auto status :
         {DeletionStatus::pending, DeletionStatus::denied, DeletionStatus::canceled, DeletionStatus::done}) {
        if (text == deletionStatusName(status)) {
            return status;
        }
    }
    throw ValueNotManagedException(text);
}

// ---------------------------------------------------------------------------------------------

SharedFieldStructure SharedFieldStructure::fromMap(const Json& object)
{
    json::requireObject(object, "SharedFieldStructure");
    SharedFieldStructure out;
    out.type = fieldFromString(json::readString(object, "type"));
    out.key = json::readString(object, "key");
    const auto it = object.find("value");
    // A missing "value" becomes JSON null, so it cannot be told apart from an explicit null
    // afterwards. The content is not checked against the type here; extractEmails does that for
    // e-mail fields.
    out.value = JsonObject(it == object.end() ? Json() : *it);
    return out;
}

Json SharedFieldStructure::toMap() const
{
    Json out = Json::object();
    append(out, "type", json::write(fieldName(type)));
    append(out, "key", json::write(key));
    append(out, "value", value.json());
    return out;
}

QString SharedFieldStructure::toString() const
{
    return model::TextForm(QStringLiteral("SharedFieldStructure"))
        .add("type", fieldName(type))
        .add("key", key)
        .add("value", value)
        .str();
}

ButtonFieldDeclaration ButtonFieldDeclaration::fromJson(const Json& object)
{
    json::requireObject(object, "ButtonFieldDeclaration");
    // Braced initialisers run from left to right, so an unknown type is reported before the key or
    // the mandatory flag is read.
    return ButtonFieldDeclaration{fieldFromString(json::readString(object, "type")), json::readString(object, "key"),
                                  json::readOptionalBool(object, "mandatory")};
}

Json ButtonFieldDeclaration::toJson() const
{
    Json out = Json::object();
    append(out, "type", json::write(fieldName(type)));
    append(out, "key", json::write(key));
    append(out, "mandatory", json::write(mandatory));
    return out;
}

QString ButtonFieldDeclaration::toString() const
{
    return model::TextForm(QStringLiteral("ButtonFieldDeclaration"))
        .add("type", fieldName(type))
        .add("key", key)
        .add("mandatory", mandatory)
        .str();
}

ButtonConfig ButtonConfig::fromJson(const QString& text) { return fromMap(json::parse(text)); }

ButtonConfig ButtonConfig::fromMap(const Json& object)
{
    json::requireObject(object, "ButtonConfig");
    ButtonConfig out;
    // The first bad declaration throws out of the loop, so no configuration with only some of its
    // fields is returned.
    for (const auto& item : json::readObjectList(object, "fields")) {
        out.fields.push_back(ButtonFieldDeclaration::fromJson(item));
    }
    out.generalConfigVersion = json::readString(object, "generalConfigVersion");
    out.forceFormDisplay = json::readOptionalBool(object, "forceFormDisplay");
    out.disableAccountCreation = json::readOptionalBool(object, "disableAccountCreation");
    return out;
}

QString ButtonConfig::toString() const
{
    return model::TextForm(QStringLiteral("ButtonConfig"))
        .add("fields", fields)
        .add("generalConfigVersion", generalConfigVersion)
        .add("forceFormDisplay", forceFormDisplay)
        .add("disableAccountCreation", disableAccountCreation)
        .str();
}

ImportedAccountData ImportedAccountData::fromJson(const QString& text) { return fromMap(json::parse(text)); }

ImportedAccountData ImportedAccountData::fromMap(const Json& object)
{
    json::requireObject(object, "ImportedAccountData");
    ImportedAccountData out;
    out.userId = json::readString(object, "userId");
    const auto it = object.find("userData");
    // The end test must come first, since the iterator may not be dereferenced when the key is
    // missing. Both a missing and a null list leave userData empty; anything else goes to
    // readObjectList.
    if (it != object.end() && !it->is_null()) {
        for (const auto& item : json::readObjectList(object, "userData")) {
            out.userData.push_back(SharedFieldStructure::fromMap(item));
        }
    }
    return out;
}

QString ImportedAccountData::toString() const
{
    return model::TextForm(QStringLiteral("ImportedAccountData")).add("userId", userId).add("userData", userData).str();
}

ConnectorConnectResult ConnectorConnectResult::fromJson(const Json& object)
{
    json::requireObject(object, "ConnectorConnectResult");
    // Both members are texts filled by position, so this order must stay that of the declaration
    // in the header.
    return ConnectorConnectResult{json::readString(object, "connectionToken"),
                                  json::readString(object, "redirectionUri")};
}

QString ConnectorConnectResult::toString() const
{
    return model::TextForm(QStringLiteral("ConnectorConnectResult"))
        .add("connectionToken", connectionToken)
        .add("redirectionUri", redirectionUri)
        .str();
}

} // namespace vornalis
