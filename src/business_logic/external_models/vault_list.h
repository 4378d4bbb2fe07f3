#pragma once
// The device's list of known vaults, stored in clear: only what is needed to show and open each
// vault (no key, no password). A vault's index names its files and settings on the device.
#include "business_logic/services/helpers/json.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace vornalis {

enum class InstallType { store, msi };

struct XInstallType {
    // A missing or null value, or exactly "store", is the store; any other text the installer.
    static InstallType fromJson(const std::optional<QString>& value);
    static QString toJson(InstallType value); // "store" or "msi"
};
QString toString(InstallType value); // "InstallType.store"

// What this device last told an organisation server about itself.
struct ProVaultDeviceMetadata {
    QString deviceName;
    QString osNameAndVersion;
    QString appVersion;
    InstallType installType = InstallType::store;

    // Written with "osVersion" repeating "osNameAndVersion" for readers that know only that key.
    static ProVaultDeviceMetadata fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const ProVaultDeviceMetadata&) const = default;
    QString toString() const;
};

// The description of the running device sent to servers; built at run time, not stored.
struct DeviceMetadata {
    QString osFamily;
    QString osNameAndVersion;
    QString deviceType;
    QString deviceName;
    InstallType installType = InstallType::store;

    // An organisation vault's device metadata: these values plus the running application's version.
    ProVaultDeviceMetadata toProVaultDeviceMetadata(const QString& appVersion) const
    {
        return ProVaultDeviceMetadata{deviceName, osNameAndVersion, appVersion, installType};
    }
    bool operator==(const DeviceMetadata&) const = default;
    QString toString() const;
};

struct ProVaultConfig {
    QString bankName; // the organisation's name as its server gives it
    std::optional<bool> preventUpdatePopup;

    static ProVaultConfig fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const ProVaultConfig&) const = default;
    QString toString() const;
};

struct PersoVaultPublicDescription {
    std::int64_t index = 0;
    QString name;

    PersoVaultPublicDescription withName(const QString& newName) const { return {index, newName}; }

    static PersoVaultPublicDescription fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const PersoVaultPublicDescription&) const = default;
    QString toString() const;
};

struct ProVaultPublicDescription {
    std::int64_t index = 0;
    QString deviceId;
    QString email;
    ProVaultConfig config;
    QString serverUrl;
    ProVaultDeviceMetadata deviceMetadata;

    ProVaultPublicDescription withEmail(const QString& value) const
    {
        auto c = *this;
        c.email = value;
        return c;
    }
    ProVaultPublicDescription withServerUrl(const QString& value) const
    {
        auto c = *this;
        c.serverUrl = value;
        return c;
    }

    static ProVaultPublicDescription fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const ProVaultPublicDescription&) const = default;
    QString toString() const;
};

// Either kind of description; offers the vault's local index.
class VaultPublicDescription {
public:
    VaultPublicDescription(PersoVaultPublicDescription perso) : m_value(std::move(perso)) {}
    VaultPublicDescription(ProVaultPublicDescription pro) : m_value(std::move(pro)) {}

    std::int64_t index() const;
    bool isPro() const { return std::holds_alternative<ProVaultPublicDescription>(m_value); }
    const PersoVaultPublicDescription* perso() const { return std::get_if<PersoVaultPublicDescription>(&m_value); }
    const ProVaultPublicDescription* pro() const { return std::get_if<ProVaultPublicDescription>(&m_value); }

    bool operator==(const VaultPublicDescription&) const = default;
    QString toString() const;

private:
    std::variant<PersoVaultPublicDescription, ProVaultPublicDescription> m_value;
};

struct PersistableVaultList {
    std::int64_t nextVaultIndex = 1;
    QList<PersoVaultPublicDescription> persoVaultList;
    QList<ProVaultPublicDescription> proVaultList;

    // The list a device starts with: next index 1, no vault.
    static PersistableVaultList empty() { return {}; }

    PersistableVaultList withNextVaultIndex(std::int64_t value) const
    {
        auto c = *this;
        c.nextVaultIndex = value;
        return c;
    }
    PersistableVaultList withPersoVaultList(QList<PersoVaultPublicDescription> value) const
    {
        auto c = *this;
        c.persoVaultList = std::move(value);
        return c;
    }
    PersistableVaultList withProVaultList(QList<ProVaultPublicDescription> value) const
    {
        auto c = *this;
        c.proVaultList = std::move(value);
        return c;
    }

    static PersistableVaultList fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const PersistableVaultList&) const = default;
    QString toString() const;
};

std::size_t qHash(const ProVaultDeviceMetadata& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const ProVaultConfig& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const PersoVaultPublicDescription& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const ProVaultPublicDescription& value, std::size_t seed = 0) noexcept;

} // namespace vornalis
