#include "business_logic/services/helpers/date_time.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include <chrono>
#include <ctime>

namespace vornalis {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;
constexpr std::int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;
// The representable range: 100,000,000 days on each side of the epoch.
constexpr std::int64_t kMaxMicros = 100000000LL * kMicrosPerDay;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (valid for every int64 year we allow).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = std::int64_t(yoe) + era * 400 + (m <= 2);
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(std::int64_t y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Offset of local time from UTC, in seconds, at the given instant.
std::int64_t localOffsetSecondsAt(std::int64_t utcSeconds)
{
    std::time_t t = std::time_t(utcSeconds);
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) {
        return 0;
    }
    return tm.tm_gmtoff;
}

// The instant of a local wall-clock time (given as micros "as if UTC").
std::int64_t localWallClockToInstant(std::int64_t wallMicros)
{
    const std::int64_t wallSeconds = floorDiv(wallMicros, kMicrosPerSecond);
    std::int64_t offset = localOffsetSecondsAt(wallSeconds);
    // A second look settles times near a change of offset.
    const std::int64_t corrected = localOffsetSecondsAt(wallSeconds - offset);
    if (corrected != offset) {
        offset = corrected;
    }
    return wallMicros - offset * kMicrosPerSecond;
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
QString threeDigits(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

QString fourDigits(std::int64_t n)
{
    const std::int64_t absN = n < 0 ? -n : n;
    const QString sign = n < 0 ? QStringLiteral("-") : QString();
    if (absN >= 1000) {
        return QString::number(n);
    }
    return sign + QStringLiteral("%1").arg(absN, 4, 10, QLatin1Char('0'));
}

QString sixDigits(std::int64_t n)
{
    const std::int64_t absN = n < 0 ? -n : n;
    const QString sign = n < 0 ? QStringLiteral("-") : QStringLiteral("+");
    return sign + QStringLiteral("%1").arg(absN, 6, 10, QLatin1Char('0'));
}

QString format(const DateTime& value, QChar separator, bool isoYear)
{
    const auto f = value.fields();
    const QString year = isoYear && (f.year < -9999 || f.year > 9999) ? sixDigits(f.year) : fourDigits(f.year);
    QString out = year + QLatin1Char('-') + twoDigits(f.month) + QLatin1Char('-') + twoDigits(f.day) + separator
        + twoDigits(f.hour) + QLatin1Char(':') + twoDigits(f.minute) + QLatin1Char(':') + twoDigits(f.second)
        + QLatin1Char('.') + threeDigits(f.millisecond);
    if (f.microsecond != 0) {
        out += threeDigits(f.microsecond);
    }
    if (value.isUtc()) {
        out += QLatin1Char('Z');
    }
    return out;
}

} // namespace

DateFormatError::DateFormatError(const QString& text)
    : std::runtime_error(("Invalid date format " + text).toStdString())
    , m_text(text)
{
}

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc)
{
    DateTime value;
    value.m_micros = micros;
    value.m_isUtc = isUtc;
    return value;
}

DateTime DateTime::fromMillisecondsSinceEpoch(std::int64_t millis, bool isUtc)
{
    return fromMicrosecondsSinceEpoch(millis * 1000, isUtc);
}

DateTime DateTime::fromParts(int year, int month, int day, int hour, int minute, int second, int millisecond,
                             int microsecond, bool isUtc)
{
    // Out-of-range fields roll over, as calendar arithmetic expects (month 13 is January next year).
    std::int64_t y = year + floorDiv(month - 1, 12);
    const int m = int((month - 1) - floorDiv(month - 1, 12) * 12) + 1;
    const std::int64_t days = daysFromCivil(y, unsigned(m), 1) + (day - 1);
    const std::int64_t wall = days * kMicrosPerDay
        + ((std::int64_t(hour) * 60 + minute) * 60 + second) * kMicrosPerSecond + std::int64_t(millisecond) * 1000
        + microsecond;
    return fromMicrosecondsSinceEpoch(isUtc ? wall : localWallClockToInstant(wall), isUtc);
}

DateTime DateTime::now()
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return fromMicrosecondsSinceEpoch(us.count(), false);
}

DateTime DateTime::nowUtc() { return now().toUtc(); }

std::optional<DateTime> DateTime::tryParse(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?[0-9]{4,6})-?([0-9][0-9])-?([0-9][0-9])"
        "(?:[ T]([0-9][0-9])(?::?([0-9][0-9])(?::?([0-9][0-9])(?:[.,]([0-9]+))?)?)?"
        "( ?[zZ]| ?([-+])([0-9][0-9])(?::?([0-9][0-9]))?)?)?$"));
    const auto match = re.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    auto number = [&](int group) { return match.captured(group).isEmpty() ? 0 : match.captured(group).toLongLong(); };
    const QString yearText = match.captured(1);
    const std::int64_t year = yearText.toLongLong();
    const int month = int(number(2));
    const int day = int(number(3));
    int hour = int(number(4));
    const int minute = int(number(5));
    const int second = int(number(6));
    int micros = 0;
    const QString fraction = match.captured(7);
    for (int i = 0; i < 6; ++i) {
        micros = micros * 10 + (i < fraction.size() ? fraction.at(i).digitValue() : 0);
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::int64_t extraDays = 0;
    if (hour == 24 && minute == 0 && second == 0 && micros == 0) {
        hour = 0; // 24:00 ends the day: the next midnight
        extraDays = 1;
    } else if (hour > 23) {
        return std::nullopt;
    }
    const bool hasZone = match.capturedLength(8) > 0;
    std::int64_t offsetMinutes = 0;
    if (!match.captured(9).isEmpty()) {
        const std::int64_t oh = number(10);
        const std::int64_t om = number(11);
        if (oh > 23 || om > 59) {
            return std::nullopt;
        }
        offsetMinutes = (oh * 60 + om) * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const std::int64_t days = daysFromCivil(year, unsigned(month), unsigned(day)) + extraDays;
    if (days > 100000001 || days < -100000001) {
        return std::nullopt; // beyond the representable range, before the arithmetic can overflow
    }
    const std::int64_t wall = days * kMicrosPerDay
        + (std::int64_t(hour) * 3600 + minute * 60 + second) * kMicrosPerSecond + micros;
    std::int64_t instant = hasZone ? wall - offsetMinutes * 60 * kMicrosPerSecond : localWallClockToInstant(wall);
    if (instant > kMaxMicros || instant < -kMaxMicros) {
        return std::nullopt;
    }
    return fromMicrosecondsSinceEpoch(instant, hasZone);
}

DateTime DateTime::parse(const QString& text)
{
    if (auto value = tryParse(text)) {
        return *value;
    }
    throw DateFormatError(text);
}

std::int64_t DateTime::millisecondsSinceEpoch() const { return floorDiv(m_micros, 1000); }

DateTime::Fields DateTime::fields() const
{
    std::int64_t wall = m_micros;
    if (!m_isUtc) {
        wall += localOffsetSecondsAt(floorDiv(m_micros, kMicrosPerSecond)) * kMicrosPerSecond;
    }
    const std::int64_t days = floorDiv(wall, kMicrosPerDay);
    std::int64_t inDay = wall - days * kMicrosPerDay;
    Fields f{};
    civilFromDays(days, f.year, f.month, f.day);
    f.microsecond = int(inDay % 1000);
    inDay /= 1000;
    f.millisecond = int(inDay % 1000);
    inDay /= 1000;
    f.second = int(inDay % 60);
    inDay /= 60;
    f.minute = int(inDay % 60);
    f.hour = int(inDay / 60);
    // 1970-01-01 was a Thursday (4).
    f.weekday = int(((days % 7) + 7 + 3) % 7) + 1;
    return f;
}

QString DateTime::toIso8601String() const { return format(*this, QLatin1Char('T'), true); }

QString DateTime::toString() const { return format(*this, QLatin1Char(' '), false); }

std::size_t qHash(const DateTime& value, std::size_t seed) noexcept
{
    return qHashMulti(seed, value.microsecondsSinceEpoch(), value.isUtc());
}

} // namespace vornalis
