#pragma once
// Records of the partner-connector protocol.
#include "business_logic/external_models/json_object.h"
#include "business_logic/services/exceptions/deletion_status.h"
#include "business_logic/services/helpers/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace vornalis {

// The personal fields a partner may ask for; the wire form is the value's name.
enum class RequestableField {
    firstname,
    lastname,
    dateOfBirth,
    title,
    email,
    postalAddress,
    phoneNumber,
    iban,
    newsletterConsent
};
QString fieldName(RequestableField field);
// The field whose name equals `text` exactly; otherwise ValueNotManagedException.
RequestableField fieldFromString(const QString& text);

// The status whose wire name (deletionStatusName) equals `text`; otherwise ValueNotManagedException.
DeletionStatus deletionStatusFromString(const QString& text);

// One personal field handed to a partner; `value` is any JSON value, passed on unchanged (for an
// e-mail field the object {"address": ...}).
struct SharedFieldStructure {
    RequestableField type = RequestableField::firstname;
    QString key;
    JsonObject value = JsonObject::null();

    static SharedFieldStructure fromMap(const Json& object);
    Json toMap() const; // {"type", "key", "value"}
    bool operator==(const SharedFieldStructure&) const = default;
    QString toString() const;
};

// A field that a partner's button asks for.
struct ButtonFieldDeclaration {
    RequestableField type = RequestableField::firstname;
    QString key;
    std::optional<bool> mandatory;

    static ButtonFieldDeclaration fromJson(const Json& object);
    Json toJson() const; // {"type", "key", "mandatory"}
    bool operator==(const ButtonFieldDeclaration&) const = default;
    QString toString() const;
};

struct ButtonConfig {
    QList<ButtonFieldDeclaration> fields; // in the partner's order
    QString generalConfigVersion;
    std::optional<bool> forceFormDisplay;
    std::optional<bool> disableAccountCreation;

    static ButtonConfig fromJson(const QString& text);
    static ButtonConfig fromMap(const Json& object);
    bool operator==(const ButtonConfig&) const = default;
    QString toString() const;
};

// An account that a partner returns; a missing or null "userData" is an empty list.
struct ImportedAccountData {
    QString userId;
    QList<SharedFieldStructure> userData;

    static ImportedAccountData fromJson(const QString& text);
    static ImportedAccountData fromMap(const Json& object);
    bool operator==(const ImportedAccountData&) const = default;
    QString toString() const;
};

struct ConnectorConnectResult {
    QString connectionToken;
    QString redirectionUri;

    static ConnectorConnectResult fromJson(const Json& object);
    bool operator==(const ConnectorConnectResult&) const = default;
    QString toString() const;
};

} // namespace vornalis
