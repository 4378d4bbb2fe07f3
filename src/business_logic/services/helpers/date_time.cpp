#include "business_logic/services/helpers/date_time.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include <atomic>
#include <charconv>
#include <chrono>
#include <ctime>
#include <unordered_map>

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

std::atomic<std::uint64_t> g_localZoneGeneration{0};

std::int64_t systemLocalOffsetSecondsAt(std::int64_t utcSeconds)
{
    std::time_t t = std::time_t(utcSeconds);
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) {
        return 0;
    }
    return tm.tm_gmtoff;
}

// Offset of local time from UTC, in seconds, at the given instant. The C library answers under a
// process-wide lock, and a vault holds tens of thousands of local times read on several threads, so
// each thread remembers the offset of the UTC days it has seen: a day that starts and ends with the
// same offset keeps it throughout (offsets change months apart); a day with a change is always
// asked again.
std::int64_t localOffsetSecondsAt(std::int64_t utcSeconds)
{
    struct Remembered {
        std::uint64_t generation = 0;
        std::unordered_map<std::int64_t, std::int64_t> offsetByDay;
    };
    thread_local Remembered remembered;
    const std::uint64_t generation = g_localZoneGeneration.load(std::memory_order_relaxed);
    if (remembered.generation != generation || remembered.offsetByDay.size() >= 4096) {
        remembered.offsetByDay.clear();
        remembered.generation = generation;
    }
    const std::int64_t day = floorDiv(utcSeconds, 86400);
    if (const auto it = remembered.offsetByDay.find(day); it != remembered.offsetByDay.end()) {
        return it->second;
    }
    const std::int64_t atStart = systemLocalOffsetSecondsAt(day * 86400);
    if (atStart != systemLocalOffsetSecondsAt(day * 86400 + 86399)) {
        return systemLocalOffsetSecondsAt(utcSeconds);
    }
    remembered.offsetByDay.emplace(day, atStart);
    return atStart;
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

// Writes `value` as `width` decimal digits, zero-padded, at `out`; returns the end.
char* putDigits(char* out, std::int64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// Written for every dated event of a vault at each save, hence by hand rather than with arg().
QString format(const DateTime& value, char separator, bool isoYear)
{
    const auto f = value.fields();
    char text[48];
    char* out = text;
    const std::int64_t absYear = f.year < 0 ? -f.year : f.year;
    if (isoYear && absYear > 9999) {
        *out++ = f.year < 0 ? '-' : '+'; // six digits and a sign beyond four-digit years
        out = putDigits(out, absYear, 6);
    } else if (absYear >= 1000) {
        out = std::to_chars(out, text + sizeof text, f.year).ptr;
    } else {
        if (f.year < 0) {
            *out++ = '-';
        }
        out = putDigits(out, absYear, 4);
    }
    *out++ = '-';
    out = putDigits(out, f.month, 2);
    *out++ = '-';
    out = putDigits(out, f.day, 2);
    *out++ = separator;
    out = putDigits(out, f.hour, 2);
    *out++ = ':';
    out = putDigits(out, f.minute, 2);
    *out++ = ':';
    out = putDigits(out, f.second, 2);
    *out++ = '.';
    out = putDigits(out, f.millisecond, 3);
    if (f.microsecond != 0) {
        out = putDigits(out, f.microsecond, 3);
    }
    if (value.isUtc()) {
        *out++ = 'Z';
    }
    return QString::fromLatin1(text, qsizetype(out - text));
}

// The fields of an ISO text as written, before any range check.
struct IsoFields {
    std::int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int micros = 0; // the first six digits of the fraction
    bool hasZone = false; // "Z" or an offset: the value is UTC
    int offsetSign = 0; // 0 without a numeric offset
    int offsetHours = 0, offsetMinutes = 0;
};

// What every vault and server date looks like, "[±]YYYY[YY]-MM-DD[T ]hh:mm:ss[.f…][Z|±hh:mm]", read
// without the regular expression, which is slow and scales badly on several threads. Any other
// text, including those only the expression accepts, is left to it.
std::optional<IsoFields> readUsualShape(QStringView t)
{
    const qsizetype n = t.size();
    qsizetype i = 0;
    auto digit = [&](qsizetype at) -> int {
        if (at >= n) {
            return -1;
        }
        const char16_t c = t[at].unicode();
        return c >= u'0' && c <= u'9' ? int(c - u'0') : -1;
    };
    auto twoDigits = [&](int& out) {
        const int a = digit(i);
        const int b = digit(i + 1);
        if (a < 0 || b < 0) {
            return false;
        }
        out = a * 10 + b;
        i += 2;
        return true;
    };
    auto take = [&](char16_t c) {
        if (i < n && t[i].unicode() == c) {
            ++i;
            return true;
        }
        return false;
    };
    IsoFields f;
    const bool negative = take(u'-');
    if (!negative) {
        take(u'+');
    }
    const qsizetype yearStart = i;
    while (digit(i) >= 0 && i - yearStart < 6) {
        f.year = f.year * 10 + digit(i);
        ++i;
    }
    if (i - yearStart < 4) {
        return std::nullopt;
    }
    if (negative) {
        f.year = -f.year;
    }
    if (!take(u'-') || !twoDigits(f.month) || !take(u'-') || !twoDigits(f.day)) {
        return std::nullopt;
    }
    if (!(take(u'T') || take(u' ')) || !twoDigits(f.hour) || !take(u':') || !twoDigits(f.minute) || !take(u':')
        || !twoDigits(f.second)) {
        return std::nullopt;
    }
    if (take(u'.') || take(u',')) {
        const qsizetype fractionStart = i;
        for (; digit(i) >= 0; ++i) {
            if (i - fractionStart < 6) {
                f.micros = f.micros * 10 + digit(i);
            }
        }
        if (i == fractionStart) {
            return std::nullopt;
        }
        for (qsizetype kept = i - fractionStart; kept < 6; ++kept) {
            f.micros *= 10;
        }
    }
    if (take(u'Z') || take(u'z')) {
        f.hasZone = true;
    } else if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        f.offsetSign = t[i] == u'-' ? -1 : 1;
        ++i;
        if (!twoDigits(f.offsetHours) || !take(u':') || !twoDigits(f.offsetMinutes)) {
            return std::nullopt;
        }
        f.hasZone = true;
    }
    if (i != n) {
        return std::nullopt;
    }
    return f;
}

// Every form parse() documents.
std::optional<IsoFields> readAnyShape(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^([+-]?[0-9]{4,6})-?([0-9][0-9])-?([0-9][0-9])"
                       "(?:[ T]([0-9][0-9])(?::?([0-9][0-9])(?::?([0-9][0-9])(?:[.,]([0-9]+))?)?)?"
                       "( ?[zZ]| ?([-+])([0-9][0-9])(?::?([0-9][0-9]))?)?)?$"));
    const auto match = re.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    auto number = [&](int group) { return match.captured(group).isEmpty() ? 0 : match.captured(group).toLongLong(); };
    IsoFields f;
    f.year = match.captured(1).toLongLong();
    f.month = int(number(2));
    f.day = int(number(3));
    f.hour = int(number(4));
    f.minute = int(number(5));
    f.second = int(number(6));
    const QString fraction = match.captured(7);
    for (int i = 0; i < 6; ++i) {
        f.micros = f.micros * 10 + (i < fraction.size() ? fraction.at(i).digitValue() : 0);
    }
    f.hasZone = match.capturedLength(8) > 0;
    if (!match.captured(9).isEmpty()) {
        f.offsetSign = match.captured(9) == QLatin1String("-") ? -1 : 1;
        f.offsetHours = int(number(10));
        f.offsetMinutes = int(number(11));
    }
    return f;
}

std::optional<DateTime> fromIsoFields(IsoFields f)
{
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) || f.minute > 59
        || f.second > 59) {
        return std::nullopt;
    }
    std::int64_t extraDays = 0;
    if (f.hour == 24 && f.minute == 0 && f.second == 0 && f.micros == 0) {
        f.hour = 0; // 24:00 ends the day: the next midnight
        extraDays = 1;
    } else if (f.hour > 23) {
        return std::nullopt;
    }
    std::int64_t offsetMinutes = 0;
    if (f.offsetSign != 0) {
        if (f.offsetHours > 23 || f.offsetMinutes > 59) {
            return std::nullopt;
        }
        offsetMinutes = (std::int64_t(f.offsetHours) * 60 + f.offsetMinutes) * f.offsetSign;
    }
    const std::int64_t days = daysFromCivil(f.year, unsigned(f.month), unsigned(f.day)) + extraDays;
    if (days > 100000001 || days < -100000001) {
        return std::nullopt; // beyond the representable range, before the arithmetic can overflow
    }
    const std::int64_t wall =
        days * kMicrosPerDay + (std::int64_t(f.hour) * 3600 + f.minute * 60 + f.second) * kMicrosPerSecond + f.micros;
    const std::int64_t instant =
        f.hasZone ? wall - offsetMinutes * 60 * kMicrosPerSecond : localWallClockToInstant(wall);
    if (instant > kMaxMicros || instant < -kMaxMicros) {
        return std::nullopt;
    }
    return DateTime::fromMicrosecondsSinceEpoch(instant, f.hasZone);
}

} // namespace

DateFormatError::DateFormatError(const QString& text)
    : std::runtime_error(("Invalid date format " + text).toStdString()), m_text(text)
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

void DateTime::localZoneChanged() { g_localZoneGeneration.fetch_add(1); }

DateTime DateTime::now()
{
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    return fromMicrosecondsSinceEpoch(us.count(), false);
}

std::optional<DateTime> DateTime::tryParse(const QString& text)
{
    std::optional<IsoFields> fields = readUsualShape(text);
    if (!fields) {
        fields = readAnyShape(text);
    }
    return fields ? fromIsoFields(*fields) : std::nullopt;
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

QString DateTime::toIso8601String() const { return format(*this, 'T', true); }

QString DateTime::toString() const { return format(*this, ' ', false); }

std::size_t qHash(const DateTime& value, std::size_t seed) noexcept
{
    return qHashMulti(seed, value.microsecondsSinceEpoch(), value.isUtc());
}

} // namespace vornalis
