/*
 * Turns the server's JSON about app versions and emergency messages into records, and the records
 * into readable text. Emergency messages pass through two stages: fromJson fills a Dto whose
 * fields stay optional and whose dates stay text, then fromDTO builds the record used by the app,
 * with parsed dates and defaults for absent values. Version information has a single stage and its
 * own notion of equality.
 */
#include "business_logic/external_models/app_info_records.h"

#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/record_text.h"

#include <QStringList>
#include <nlohmann/json.hpp>

namespace vornalis {

using model::append;

namespace {

// Entries come out in the map's key order, not in the order of the JSON: linux "2.1" and android
// "2.0" give "{android: 2.0, linux: 2.1}". An empty map gives "{}".
QString mapText(const std::map<QString, std::optional<QString>>& map)
{
    QStringList parts;
    for (const auto& [key, value] : map) {
        parts.push_back(key + QStringLiteral(": ") + model::text(value));
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}
} // namespace

AppVersionInformationsDto AppVersionInformationsDto::fromJson(const Json& object)
{
    json::requireObject(object, "AppVersionInformationsDto");
    AppVersionInformationsDto out;
    out.minimumAllowedAppVersion = json::readString(object, "minimumAllowedAppVersion");
    const Json& platforms = json::readObject(object, "mostRecentVersionByPlatform");
    // Whatever platform names the server sends are kept, including ones operator== doesn't look
    // at. Each value is read again by its key so that it goes through the same optional-string
    // reader as the other records.
    for (auto it = platforms.begin(); it != platforms.end(); ++it) {
        out.mostRecentVersionByPlatform[QString::fromStdString(it.key())] =
            json::readOptionalString(platforms, it.key());
    }
    out.appVersionCheckIntervalInMinutes = json::readDouble(object, "appVersionCheckIntervalInMinutes");
    return out;
}

// Equality covers the minimum version, the interval (compared exactly, as a double) and five named
// platforms. An entry under another key doesn't count: two records that differ only by a "web"
// entry are equal. A new platform has to be added to the list below before a change of its version
// makes two records differ.
bool AppVersionInformationsDto::operator==(const AppVersionInformationsDto& other) const
{
    if (minimumAllowedAppVersion != other.minimumAllowedAppVersion
        || appVersionCheckIntervalInMinutes != other.appVersionCheckIntervalInMinutes) {
        return false;
    }
    // A platform missing from the map and one present without a value both give an empty optional,
    // so {linux: no value} equals {}. The lookup uses find because operator[] would insert the key
    // and can't be called on a const map.
    const auto valueOf = [](const std::map<QString, std::optional<QString>>& map, const QString& key) {
        const auto it = map.find(key);
        return it == map.end() ? std::optional<QString>() : it->second;
    };
    for (const char* platform : {"android", "iOS", "macOS", "linux", "windows"}) {
        const QString key = QString::fromLatin1(platform);
        if (valueOf(mostRecentVersionByPlatform, key) != valueOf(other.mostRecentVersionByPlatform, key)) {
            return false;
        }
    }
    return true;
}

QString AppVersionInformationsDto::toString() const
{
    return model::TextForm(QStringLiteral("AppVersionInformationsDto"))
        .add("minimumAllowedAppVersion", minimumAllowedAppVersion)
        .add("mostRecentVersionByPlatform", mapText(mostRecentVersionByPlatform))
        .add("appVersionCheckIntervalInMinutes", appVersionCheckIntervalInMinutes)
        .str();
}

// ---------------------------------------------------------------------------------------------

EmergencyMessageDto EmergencyMessageDto::fromJson(const Json& object)
{
    // Every field is optional, so an empty object gives a record with nothing set. Dates are kept
    // as received; they are parsed only in EmergencyMessage::fromDTO.
    json::requireObject(object, "EmergencyMessageDto");
    EmergencyMessageDto out;
    out.publishDate = json::readOptionalString(object, "publishDate");
    out.maxDate = json::readOptionalString(object, "maxDate");
    out.minVersion = json::readOptionalString(object, "minVersion");
    out.maxVersion = json::readOptionalString(object, "maxVersion");
    out.hideAndroid = json::readOptionalBool(object, "hideAndroid");
    out.hideWindows = json::readOptionalBool(object, "hideWindows");
    out.hideIOS = json::readOptionalBool(object, "hideIOS");
    out.hideMacOS = json::readOptionalBool(object, "hideMacOS");
    out.hideLinux = json::readOptionalBool(object, "hideLinux");
    out.link = json::readOptionalString(object, "link");
    out.fr = json::readOptionalString(object, "fr");
    out.en = json::readOptionalString(object, "en");
    return out;
}

Json EmergencyMessageDto::toJson() const
{
    // Uses the same twelve key names as fromJson; a field added or renamed in one has to follow in
    // the other, or it is lost when a message is written and read back.
    Json out = Json::object();
    append(out, "publishDate", json::write(publishDate));
    append(out, "maxDate", json::write(maxDate));
    append(out, "minVersion", json::write(minVersion));
    append(out, "maxVersion", json::write(maxVersion));
    append(out, "hideAndroid", json::write(hideAndroid));
    append(out, "hideWindows", json::write(hideWindows));
    append(out, "hideIOS", json::write(hideIOS));
    append(out, "hideMacOS", json::write(hideMacOS));
    append(out, "hideLinux", json::write(hideLinux));
    append(out, "link", json::write(link));
    append(out, "fr", json::write(fr));
    append(out, "en", json::write(en));
    return out;
}

QString EmergencyMessageDto::toString() const
{
    return model::TextForm(QStringLiteral("EmergencyMessageDto"))
        .add("publishDate", publishDate)
        .add("maxDate", maxDate)
        .add("minVersion", minVersion)
        .add("maxVersion", maxVersion)
        .add("hideAndroid", hideAndroid)
        .add("hideWindows", hideWindows)
        .add("hideIOS", hideIOS)
        .add("hideMacOS", hideMacOS)
        .add("hideLinux", hideLinux)
        .add("link", link)
        .add("fr", fr)
        .add("en", en)
        .str();
}

EmergencyMessageResponseDto EmergencyMessageResponseDto::fromJson(const Json& object)
{
    json::requireObject(object, "EmergencyMessageResponseDto");
    EmergencyMessageResponseDto out;
    // Without a message the optional stays empty, and the check frequency below is still read.
    if (const Json* message = json::readOptionalObject(object, "emergencyMessage")) {
        out.emergencyMessageDto = EmergencyMessageDto::fromJson(*message);
    }
    // The JSON key has no "In", unlike the field. The value is read as an integer and then
    // widened, so 60 becomes 60.0, whereas the app version interval is read directly as a double.
    out.emergencyMessageCheckFrequencyInMinutes =
        double(model::readStrictInt(object, "emergencyMessageCheckFrequencyMinutes"));
    return out;
}

QString EmergencyMessageResponseDto::toString() const
{
    return model::TextForm(QStringLiteral("EmergencyMessageResponseDto"))
        .add("emergencyMessageDto", emergencyMessageDto)
        .add("emergencyMessageCheckFrequencyInMinutes", emergencyMessageCheckFrequencyInMinutes)
        .str();
}

// ---------------------------------------------------------------------------------------------

EmergencyMessage EmergencyMessage::fromDTO(const EmergencyMessageDto& dto)
{
    EmergencyMessage out;
    // Parsing is attempted only when the text is present; otherwise the date keeps its default
    // value. The same holds for maxDate.
    if (dto.publishDate) {
        out.publishDate = DateTime::parse(*dto.publishDate);
    }
    if (dto.maxDate) {
        out.maxDate = DateTime::parse(*dto.maxDate);
    }
    out.minVersion = dto.minVersion;
    out.maxVersion = dto.maxVersion;
    out.link = dto.link;
    // Both languages get an entry even when the server sent no text; a missing one becomes an
    // empty string, so text() can't tell "no translation" from "unknown language".
    out.texts = {{QStringLiteral("fr"), dto.fr.value_or(QString())},
                 {QStringLiteral("en"), dto.en.value_or(QString())}};
    // An absent flag counts as false: a message is hidden on a platform only when the server says
    // so explicitly.
    out.hideAndroid = dto.hideAndroid.value_or(false);
    out.hideIOS = dto.hideIOS.value_or(false);
    out.hideMacOS = dto.hideMacOS.value_or(false);
    out.hideWindows = dto.hideWindows.value_or(false);
    out.hideLinux = dto.hideLinux.value_or(false);
    return out;
}

// The language must match a key exactly: "fr" finds the French text, while "FR" or "fr_FR" gives
// an empty string. There is no fallback to the other language, so a caller that wants one has to
// test for an empty result.
QString EmergencyMessage::text(const QString& language) const
{
    for (const auto& [key, value] : texts) {
        if (key == language) {
            return value;
        }
    }
    return QString();
}

QString EmergencyMessage::toString() const
{
    // Builds the same "{key: value, ...}" form as mapText, which can't be used here because it
    // takes a map of optional values and these texts are plain strings.
    QStringList parts;
    for (const auto& [key, value] : texts) {
        parts.push_back(key + QStringLiteral(": ") + value);
    }
    return model::TextForm(QStringLiteral("EmergencyMessage"))
        .add("publishDate", publishDate)
        .add("maxDate", maxDate)
        .add("minVersion", minVersion)
        .add("maxVersion", maxVersion)
        .add("link", link)
        .add("texts", QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}'))
        .add("hideAndroid", hideAndroid)
        .add("hideIOS", hideIOS)
        .add("hideMacOS", hideMacOS)
        .add("hideWindows", hideWindows)
        .add("hideLinux", hideLinux)
        .str();
}

EmergencyMessageWithCheckInterval EmergencyMessageWithCheckInterval::fromDTO(const EmergencyMessageResponseDto& dto)
{
    EmergencyMessageWithCheckInterval out;
    // A response without a message leaves emergencyMessage unset, yet the interval is still
    // copied, so the caller knows when to ask again.
    if (dto.emergencyMessageDto) {
        out.emergencyMessage = EmergencyMessage::fromDTO(*dto.emergencyMessageDto);
    }
    out.checkIntervalInMinutes = dto.emergencyMessageCheckFrequencyInMinutes;
    return out;
}

QString EmergencyMessageWithCheckInterval::toString() const
{
    return model::TextForm(QStringLiteral("EmergencyMessageWithCheckInterval"))
        .add("emergencyMessage", emergencyMessage)
        .add("checkIntervalInMinutes", checkIntervalInMinutes)
        .str();
}

} // namespace vornalis
