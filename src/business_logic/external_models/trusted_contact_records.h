#pragma once
// What two trusted contacts exchange: the message union, the invitation payload, the contact as
// the unlocked vault shows it and the data-backup payloads.
#include "business_logic/services/helpers/json.h"

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace vornalis {

struct SharedVaultMessage {
    static constexpr const char* kTag = "sharedVault";
    QString serverSharedVaultID;
    QString sharedVaultSecret;
    bool operator==(const SharedVaultMessage&) const = default;
};
struct DataBackupMessage {
    static constexpr const char* kTag = "dataBackup";
    bool operator==(const DataBackupMessage&) const = default;
};
struct DropDataBackupMessage {
    static constexpr const char* kTag = "dropDataBackup";
    bool operator==(const DropDataBackupMessage&) const = default;
};
struct MasterPasswordBackupMessage {
    static constexpr const char* kTag = "masterPasswordBackup";
    QString passwordBackupKey;
    bool operator==(const MasterPasswordBackupMessage&) const = default;
};
struct DropMasterPasswordBackupMessage {
    static constexpr const char* kTag = "dropMasterPasswordBackup";
    bool operator==(const DropMasterPasswordBackupMessage&) const = default;
};

class TrustedContactMessage {
public:
    using Variant = std::variant<SharedVaultMessage, DataBackupMessage, DropDataBackupMessage,
                                 MasterPasswordBackupMessage, DropMasterPasswordBackupMessage>;

    template <class K>
    requires std::is_constructible_v<Variant, K> TrustedContactMessage(K kind) // NOLINT(google-explicit-constructor)
        : m_value(std::move(kind))
    {
    }

    // An unknown or missing "T" throws JsonFormatError `Invalid union type "<T>"!`; a missing or
    // mistyped field JsonTypeError.
    static TrustedContactMessage fromJson(const Json& object);
    // The fields, then "T".
    Json toJson() const;
    QString tag() const;

    template <class K>
    const K* as() const
    {
        return std::get_if<K>(&m_value);
    }

    // Exhaustive visit: one handler per kind, each given that kind's fields in order.
    template <class FShared, class FData, class FDropData, class FMaster, class FDropMaster>
    decltype(auto) when(FShared&& sharedVault, FData&& dataBackup, FDropData&& dropDataBackup,
                        FMaster&& masterPasswordBackup, FDropMaster&& dropMasterPasswordBackup) const
    {
        switch (m_value.index()) {
        case 0: {
            const auto& m = std::get<0>(m_value);
            return sharedVault(m.serverSharedVaultID, m.sharedVaultSecret);
        }
        case 1:
            return dataBackup();
        case 2:
            return dropDataBackup();
        case 3:
            return masterPasswordBackup(std::get<3>(m_value).passwordBackupKey);
        default:
            return dropMasterPasswordBackup();
        }
    }

    bool operator==(const TrustedContactMessage&) const = default;
    std::size_t hash() const;
    QString toString() const;

private:
    Variant m_value;
};

inline std::size_t qHash(const TrustedContactMessage& value, std::size_t seed = 0) noexcept
{
    return seed ^ value.hash();
}

// The invitation payload. Written with the key "serverVaultId" and read from "serverVaultID": a
// payload written here reads back without it (neither side relies on it).
struct TrustedContactData {
    QString secretKey; // base64
    QString name;
    QString contactRelationshipID;
    std::optional<QString> serverVaultID;

    static TrustedContactData fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const TrustedContactData&) const = default;
    QString toString() const;
};

// A contact of the unlocked personal vault, folded from its events; no JSON form.
struct TrustedContactDTO {
    QString id; // the contact relationship identifier
    QString name;
    std::optional<QString> serverVaultID; // absent until the contact has confirmed
    bool invitationPending = false;
    bool hasMyDataBackup = false;
    bool iHaveHisDataBackup = false;
    bool hasMyMasterPasswordBackup = false;
    bool iHaveHisMasterPasswordBackup = false;

    bool operator==(const TrustedContactDTO&) const = default;
    QString toString() const;
};

struct DataBackupToEncrypt {
    QString syncKey;
    QString authCode;

    static DataBackupToEncrypt fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const DataBackupToEncrypt&) const = default;
    QString toString() const;
};

struct DataBackupToRestore {
    QString contactSyncID;
    QString encryptedDataBackup;

    static DataBackupToRestore fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const DataBackupToRestore&) const = default;
    QString toString() const;
};

std::size_t qHash(const TrustedContactDTO& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const DataBackupToEncrypt& value, std::size_t seed = 0) noexcept;

} // namespace vornalis
