#pragma once
// An instant with microsecond precision and a flag telling whether it is a UTC or a local time.
// Reading accepts any ISO-8601 date or date-time; writing gives the stored and sent form
// (YYYY-MM-DDTHH:MM:SS.mmm[uuu][Z]) and the diagnostic text form (a space in place of the T).
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace vornalis {

// Raised for a text that is not an ISO-8601 date or date-time. Not part of the failure family:
// it travels like any framework failure.
class DateFormatError : public std::runtime_error {
public:
    explicit DateFormatError(const QString& text);
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

class DateTime {
public:
    DateTime() = default; // the epoch, UTC
    static DateTime fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(std::int64_t millis, bool isUtc = false);
    // A wall-clock time; local times are read in the system's time zone.
    static DateTime fromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              int millisecond = 0, int microsecond = 0, bool isUtc = false);
    // To be called after the process's time zone was changed (TZ and tzset()): offsets already
    // looked up are forgotten.
    static void localZoneChanged();
    static DateTime now(); // local

    // Throws DateFormatError. Accepts a date alone, "T" or a space before the time, minutes and
    // seconds optional, a fraction after "." or ",", "Z" or a numeric offset (then the value is
    // UTC; without, it is local), years of four to six digits with an optional sign.
    static DateTime parse(const QString& text);
    static std::optional<DateTime> tryParse(const QString& text);

    std::int64_t microsecondsSinceEpoch() const { return m_micros; }
    std::int64_t millisecondsSinceEpoch() const; // rounded towards minus infinity
    bool isUtc() const { return m_isUtc; }

    DateTime toUtc() const { return fromMicrosecondsSinceEpoch(m_micros, true); }
    DateTime toLocal() const { return fromMicrosecondsSinceEpoch(m_micros, false); }
    DateTime addMicroseconds(std::int64_t micros) const
    {
        return fromMicrosecondsSinceEpoch(m_micros + micros, m_isUtc);
    }
    DateTime addSeconds(std::int64_t seconds) const { return addMicroseconds(seconds * 1000000); }

    // Calendar fields in the value's own zone (UTC, or the system's local zone).
    struct Fields {
        std::int64_t year;
        int month, day, hour, minute, second, millisecond, microsecond;
        int weekday; // 1 = Monday ... 7 = Sunday
    };
    Fields fields() const;
    int year() const { return int(fields().year); }
    int month() const { return fields().month; }
    int day() const { return fields().day; }

    // "2024-01-31T12:00:00.000Z", "2024-01-31T12:00:00.000123" (local).
    QString toIso8601String() const;
    // "2024-01-31 12:00:00.000Z".
    QString toString() const;

    bool isBefore(const DateTime& other) const { return m_micros < other.m_micros; }
    // Same instant and same UTC-or-local flag.
    bool operator==(const DateTime& other) const = default;

private:
    std::int64_t m_micros = 0;
    bool m_isUtc = true;
};

std::size_t qHash(const DateTime& value, std::size_t seed = 0) noexcept;

} // namespace vornalis
