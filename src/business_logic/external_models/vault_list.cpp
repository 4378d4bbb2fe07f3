/*
 * Converts the device's vault list and the records inside it to JSON and back, to a readable text
 * and to hashes. Reading goes from the outside in: the list reads each entry through that entry's
 * own fromJson, which does the same for the configuration and device metadata nested in it, and
 * writing follows the same path. A key therefore has to be spelled alike in the fromJson and
 * toJson of its record. No state is shared, and nothing here catches an exception, so one thrown
 * by a nested reader ends the whole read and no partial list comes back.
 */
#include "business_logic/external_models/vault_list.h"

#include "business_logic/external_models/record_text.h"

#include <QHash>
#include <nlohmann/json.hpp>

namespace vornalis {

using model::append;
using model::hashCombine;

InstallType XInstallType::fromJson(const std::optional<QString>& value)
{
    // The null test has to stand first, since dereferencing an empty optional is undefined. The
    // comparison is exact: "Store" or an empty text gives msi.
    if (!value || *value == QLatin1String("store")) {
        return InstallType::store;
    }
    return InstallType::msi;
}

QString XInstallType::toJson(InstallType value)
{
    // The text once read is not kept: "other" is read as msi and comes back as "msi".
    return value == InstallType::store ? QStringLiteral("store") : QStringLiteral("msi");
}

QString toString(InstallType value) { return QStringLiteral("InstallType.") + XInstallType::toJson(value); }

// ---------------------------------------------------------------------------------------------

ProVaultDeviceMetadata ProVaultDeviceMetadata::fromJson(const Json& object)
{
    json::requireObject(object, "deviceMetadata");
    ProVaultDeviceMetadata out;
    out.deviceName = json::readString(object, "deviceName");
    // Older versions wrote only "osVersion". Both are read, so that either one holding something
    // else than a text is refused even when the other one is used.
    const auto os = json::readOptionalString(object, "osNameAndVersion");
    const auto olderOs = json::readOptionalString(object, "osVersion");
    // Presence decides, not content: an "osNameAndVersion" holding an empty text still wins over a
    // filled "osVersion". With only "osVersion": "Windows 10" the result is "Windows 10"; with
    // neither key it is an empty text, not an error.
    out.osNameAndVersion = os ? *os : olderOs.value_or(QString());
    out.appVersion = json::readString(object, "appVersion");
    out.installType = XInstallType::fromJson(json::readOptionalString(object, "installType"));
    return out;
}

Json ProVaultDeviceMetadata::toJson() const
{
    Json out = Json::object();
    append(out, "deviceName", json::write(deviceName));
    append(out, "osNameAndVersion", json::write(osNameAndVersion));
    // fromJson prefers the key above, so this copy does not count when the object is read back
    // here.
    append(out, "osVersion", json::write(osNameAndVersion));
    append(out, "appVersion", json::write(appVersion));
    append(out, "installType", json::write(XInstallType::toJson(installType)));
    return out;
}

QString ProVaultDeviceMetadata::toString() const
{
    // The install type needs the qualified call: inside a member function the plain name toString
    // finds the member, which hides the free function.
    return model::TextForm(QStringLiteral("ProVaultDeviceMetadata"))
        .add("deviceName", deviceName)
        .add("osNameAndVersion", osNameAndVersion)
        .add("appVersion", appVersion)
        .add("installType", vornalis::toString(installType))
        .str();
}

QString DeviceMetadata::toString() const
{
    return model::TextForm(QStringLiteral("DeviceMetadata"))
        .add("osFamily", osFamily)
        .add("osNameAndVersion", osNameAndVersion)
        .add("deviceType", deviceType)
        .add("deviceName", deviceName)
        .add("installType", vornalis::toString(installType))
        .str();
}

// ---------------------------------------------------------------------------------------------

ProVaultConfig ProVaultConfig::fromJson(const Json& object)
{
    json::requireObject(object, "config");
    // The values fill the members by position, so they must follow the order in which the struct
    // declares them. The popup setting stays optional: "not given" is kept apart from false.
    return ProVaultConfig{json::readString(object, "bankName"), json::readOptionalBool(object, "preventUpdatePopup")};
}

Json ProVaultConfig::toJson() const
{
    Json out = Json::object();
    append(out, "bankName", json::write(bankName));
    append(out, "preventUpdatePopup", json::write(preventUpdatePopup));
    return out;
}

QString ProVaultConfig::toString() const
{
    return model::TextForm(QStringLiteral("ProVaultConfig"))
        .add("bankName", bankName)
        .add("preventUpdatePopup", preventUpdatePopup)
        .str();
}

// ---------------------------------------------------------------------------------------------

PersoVaultPublicDescription PersoVaultPublicDescription::fromJson(const Json& object)
{
    json::requireObject(object, "PersoVaultPublicDescription");
    // Filled by position as well: index first, then name.
    return PersoVaultPublicDescription{json::readInt(object, "index"), json::readString(object, "name")};
}

Json PersoVaultPublicDescription::toJson() const
{
    Json out = Json::object();
    append(out, "index", Json(index));
    append(out, "name", json::write(name));
    return out;
}

QString PersoVaultPublicDescription::toString() const
{
    return model::TextForm(QStringLiteral("PersoVaultPublicDescription")).add("index", index).add("name", name).str();
}

// ---------------------------------------------------------------------------------------------

ProVaultPublicDescription ProVaultPublicDescription::fromJson(const Json& object)
{
    json::requireObject(object, "ProVaultPublicDescription");
    ProVaultPublicDescription out;
    out.index = json::readInt(object, "index");
    out.deviceId = json::readString(object, "deviceId");
    out.email = json::readString(object, "email");
    out.config = ProVaultConfig::fromJson(json::readObject(object, "config"));
    out.serverUrl = json::readString(object, "serverUrl");
    out.deviceMetadata = ProVaultDeviceMetadata::fromJson(json::readObject(object, "deviceMetadata"));
    return out;
}

Json ProVaultPublicDescription::toJson() const
{
    Json out = Json::object();
    append(out, "index", Json(index));
    append(out, "deviceId", json::write(deviceId));
    append(out, "email", json::write(email));
    append(out, "config", config.toJson());
    append(out, "serverUrl", json::write(serverUrl));
    append(out, "deviceMetadata", deviceMetadata.toJson());
    return out;
}

QString ProVaultPublicDescription::toString() const
{
    return model::TextForm(QStringLiteral("ProVaultPublicDescription"))
        .add("index", index)
        .add("deviceId", deviceId)
        .add("email", email)
        .add("config", config)
        .add("serverUrl", serverUrl)
        .add("deviceMetadata", deviceMetadata)
        .str();
}

// ---------------------------------------------------------------------------------------------

std::int64_t VaultPublicDescription::index() const
{
    // Both alternatives must have an `index` of the same type, because std::visit needs one return
    // type for all of them. A further kind of description would have to offer one too.
    return std::visit([](const auto& d) { return d.index; }, m_value);
}

QString VaultPublicDescription::toString() const
{
    // The text is that of the description held; the wrapper adds nothing that shows it was there.
    return std::visit([](const auto& d) { return d.toString(); }, m_value);
}

// ---------------------------------------------------------------------------------------------

PersistableVaultList PersistableVaultList::fromJson(const Json& object)
{
    json::requireObject(object, "PersistableVaultList");
    PersistableVaultList out;
    // Taken as stored: the entries read below do not change it.
    out.nextVaultIndex = json::readInt(object, "nextVaultIndex");
    // Entries keep the order of the array. One that cannot be read fails the whole list instead of
    // being skipped.
    for (const auto& item : json::readObjectList(object, "persoVaultList")) {
        out.persoVaultList.push_back(PersoVaultPublicDescription::fromJson(item));
    }
    for (const auto& item : json::readObjectList(object, "proVaultList")) {
        out.proVaultList.push_back(ProVaultPublicDescription::fromJson(item));
    }
    return out;
}

Json PersistableVaultList::toJson() const
{
    // Started as an array on purpose: a default Json is null, so a list without vaults would
    // otherwise be written as null instead of [].
    Json perso = Json::array();
    for (const auto& d : persoVaultList) {
        perso.push_back(d.toJson());
    }
    Json pro = Json::array();
    for (const auto& d : proVaultList) {
        pro.push_back(d.toJson());
    }
    Json out = Json::object();
    append(out, "nextVaultIndex", Json(nextVaultIndex));
    // Both arrays are given away here to spare a copy and must not be used afterwards.
    append(out, "persoVaultList", std::move(perso));
    append(out, "proVaultList", std::move(pro));
    return out;
}

QString PersistableVaultList::toString() const
{
    return model::TextForm(QStringLiteral("PersistableVaultList"))
        .add("nextVaultIndex", nextVaultIndex)
        .add("persoVaultList", persoVaultList)
        .add("proVaultList", proVaultList)
        .str();
}

// ---------------------------------------------------------------------------------------------

std::size_t qHash(const ProVaultDeviceMetadata& v, std::size_t seed) noexcept
{
    // Each step feeds the previous result into the next. The fields are those the defaulted
    // operator== compares, so equal values hash alike. A field added to the struct should be added
    // here too: without it the hash stays valid, but values differing only there collide.
    std::size_t h = hashCombine(seed, qHash(v.deviceName));
    h = hashCombine(h, qHash(v.osNameAndVersion));
    h = hashCombine(h, qHash(v.appVersion));
    return hashCombine(h, std::size_t(v.installType));
}

std::size_t qHash(const ProVaultConfig& v, std::size_t seed) noexcept
{
    // The three states of the setting get three numbers: absent 0, false 2, true 3. Absent and
    // false are unequal for operator==, so they are kept apart here as well.
    return hashCombine(hashCombine(seed, qHash(v.bankName)),
                       v.preventUpdatePopup ? 2 + std::size_t(*v.preventUpdatePopup) : 0);
}

std::size_t qHash(const PersoVaultPublicDescription& v, std::size_t seed) noexcept
{
    // The index enters as its own number, converted to the unsigned size type; a negative one
    // wraps, which does no harm in a hash.
    return hashCombine(hashCombine(seed, std::size_t(v.index)), qHash(v.name));
}

std::size_t qHash(const ProVaultPublicDescription& v, std::size_t seed) noexcept
{
    // The caller's seed enters only in this first step. The nested configuration and metadata are
    // hashed with their default seed 0 and then combined, so their own hash functions decide which
    // of their fields count.
    std::size_t h = hashCombine(seed, std::size_t(v.index));
    h = hashCombine(h, qHash(v.deviceId));
    h = hashCombine(h, qHash(v.email));
    h = hashCombine(h, qHash(v.config));
    h = hashCombine(h, qHash(v.serverUrl));
    return hashCombine(h, qHash(v.deviceMetadata));
}

} // namespace vornalis
