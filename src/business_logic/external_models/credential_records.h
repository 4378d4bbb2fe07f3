#pragma once
// The plain records of the element kinds a vault holds, with their stored JSON forms. Every key is
// written, absent values as null; readers require every non-optional key.
#include "business_logic/external_models/event_groupings.h"
#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/totp_url_descriptor.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vornalis {

struct InternetAccountDTO {
    QString id;
    QString parentID;
    QString name;
    QStringList urls;
    QString login;
    QString password;
    std::optional<QString> note;
    std::optional<TotpUrlDescriptor> totpV2;

    bool hasPassword() const { return !password.isEmpty(); }

    static InternetAccountDTO fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const InternetAccountDTO&) const = default;
    QString toString() const;
};

// The values of an internet account as the user gives them, before the vault assigns the account
// an identifier: what the form hands to the story, and the story to the vault that stores it. The
// folder is where a new account goes; an edition leaves the account where it is (a move is a
// story of its own).
struct InternetAccountFields {
    QString name;
    QString login;
    QString password;
    QStringList urls;
    std::optional<QString> note;
    std::optional<TotpUrlDescriptor> totp;
    QString parentID;

    bool operator==(const InternetAccountFields&) const = default;
};

// The values of a secure code as the user gives them, before the vault assigns it an identifier;
// the folder as for an internet account.
struct SecureCodeFields {
    QString name;
    QString code;
    std::optional<QString> note;
    QString parentID;

    bool operator==(const SecureCodeFields&) const = default;
};

struct SecureCodeDTO {
    QString id;
    QString parentID;
    QString name;
    QString code;
    std::optional<QString> note;

    static SecureCodeDTO fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const SecureCodeDTO&) const = default;
    QString toString() const;
};

// The values of a payment card as the user gives them, before the vault assigns the card an
// identifier: what the form hands to the story, and the story to the vault that stores it.
struct CreditCardFields {
    QString cardTitle;
    QString cardNumber;
    QString nameOnCard;
    DateTime expiryDate;
    std::optional<QString> cvv;
    QString postalCode;

    bool operator==(const CreditCardFields&) const = default;
};

// Cards are not filed in folders: no parent.
struct CreditCardDTO {
    QString id;
    QString cardTitle;
    QString cardNumber;
    QString nameOnCard;
    DateTime expiryDate;
    QString postalCode;
    std::optional<QString> cvv;

    static CreditCardDTO fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const CreditCardDTO&) const = default;
    QString toString() const;
};

// The values of an IBAN as the user gives them, before the vault assigns it an identifier.
struct IbanFields {
    QString ibanTitle;
    QString ibanNumber;
    QString bic;
    QString holderName;

    bool operator==(const IbanFields&) const = default;
};

struct IbanDTO {
    QString id;
    QString ibanTitle;
    QString ibanNumber;
    QString bic;
    QString holderName;

    static IbanDTO fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const IbanDTO&) const = default;
    QString toString() const;
};

// A new connector account: the name the user gave it, the partner's user id and the generated
// password it logs in with, the partner's address, and the personal fields shared with the partner.
struct ConnectorAccountFields {
    QString name;
    QString login;
    QString password;
    QString url;
    JsonObjectList accountData;

    bool operator==(const ConnectorAccountFields&) const = default;
};

struct ConnectorAccountDTO {
    QString id;
    QString parentID;
    QString name;
    QString url;
    QString login;
    QString password;
    std::optional<QString> note;
    // The personal fields shared with the partner, each {"type", "key", "value"}, carried unchanged.
    JsonObjectList accountData;

    static ConnectorAccountDTO fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const ConnectorAccountDTO&) const = default;
    QString toString() const;
};

// Note the key order: the name comes before the parent.
struct FolderDTO {
    QString id;
    QString name;
    QString parentID;
    bool isSharedVault = false; // a missing or null value reads as false

    static FolderDTO fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const FolderDTO&) const = default;
    QString toString() const;
};

struct PasswordHistoryEntry {
    QString elementID;
    QString password;
    DateTime date;

    static PasswordHistoryEntry fromEvent(const InternetAccountHistoryEvent& event);
    static PasswordHistoryEntry fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const PasswordHistoryEntry&) const = default;
    QString toString() const;
};

std::size_t qHash(const InternetAccountDTO& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const SecureCodeDTO& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const CreditCardDTO& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const IbanDTO& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const ConnectorAccountDTO& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const FolderDTO& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const PasswordHistoryEntry& value, std::size_t seed = 0) noexcept;

} // namespace vornalis
