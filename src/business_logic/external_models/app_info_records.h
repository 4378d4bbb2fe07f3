#pragma once
// What the personal server says about application versions and about an emergency message shown to
// every user.
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/json.h"

#include <QList>
#include <QString>
#include <map>
#include <optional>
#include <utility>

namespace vornalis {

struct AppVersionInformationsDto {
    QString minimumAllowedAppVersion;
    std::map<QString, std::optional<QString>> mostRecentVersionByPlatform;
    double appVersionCheckIntervalInMinutes = 0;

    static AppVersionInformationsDto fromJson(const Json& object);
    // Compares the minimum version, the interval and the five platforms "android", "iOS", "macOS",
    // "linux" and "windows" (a missing platform counts as null); other platform keys are ignored.
    bool operator==(const AppVersionInformationsDto& other) const;
    QString toString() const;
};

// The message as the server sends it; every field optional.
struct EmergencyMessageDto {
    std::optional<QString> publishDate;
    std::optional<QString> maxDate;
    std::optional<QString> minVersion;
    std::optional<QString> maxVersion;
    std::optional<bool> hideAndroid;
    std::optional<bool> hideWindows;
    std::optional<bool> hideIOS;
    std::optional<bool> hideMacOS;
    std::optional<bool> hideLinux;
    std::optional<QString> link;
    std::optional<QString> fr;
    std::optional<QString> en;

    static EmergencyMessageDto fromJson(const Json& object);
    Json toJson() const; // the twelve keys in declaration order, absent values as null
    bool operator==(const EmergencyMessageDto&) const = default;
    QString toString() const;
};

struct EmergencyMessageResponseDto {
    std::optional<EmergencyMessageDto> emergencyMessageDto; // "emergencyMessage"
    double emergencyMessageCheckFrequencyInMinutes = 0; // "emergencyMessageCheckFrequencyMinutes", a JSON integer

    static EmergencyMessageResponseDto fromJson(const Json& object);
    bool operator==(const EmergencyMessageResponseDto&) const = default;
    QString toString() const;
};

// The message as the application uses it.
struct EmergencyMessage {
    std::optional<DateTime> publishDate;
    std::optional<DateTime> maxDate;
    std::optional<QString> minVersion;
    std::optional<QString> maxVersion;
    std::optional<QString> link;
    QList<std::pair<QString, QString>> texts; // exactly "fr" then "en"; empty when the server sent none
    bool hideAndroid = false;
    bool hideIOS = false;
    bool hideMacOS = false;
    bool hideWindows = false;
    bool hideLinux = false;

    // A date text that is not ISO-8601 throws DateFormatError.
    static EmergencyMessage fromDTO(const EmergencyMessageDto& dto);
    // The text for "fr" or "en"; empty for another language.
    QString text(const QString& language) const;

    bool operator==(const EmergencyMessage&) const = default;
    QString toString() const;
};

struct EmergencyMessageWithCheckInterval {
    std::optional<EmergencyMessage> emergencyMessage;
    double checkIntervalInMinutes = 0;

    static EmergencyMessageWithCheckInterval fromDTO(const EmergencyMessageResponseDto& dto);
    bool operator==(const EmergencyMessageWithCheckInterval&) const = default;
    QString toString() const;
};

} // namespace vornalis
