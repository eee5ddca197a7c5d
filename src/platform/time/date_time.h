#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>

QT_FORWARD_DECLARE_CLASS(QDateTime)

namespace tavrin {

// A signed span of time in whole microseconds. Conversions to coarser units
// truncate toward zero. Arithmetic that leaves the int64 range throws
// InvalidArgument instead of wrapping.
class Duration {
public:
    constexpr Duration() = default;

    static constexpr Duration zero() { return Duration(); }
    static constexpr Duration fromMicroseconds(std::int64_t us) { return Duration(us); }
    static Duration fromMilliseconds(std::int64_t ms);
    static Duration fromSeconds(std::int64_t s);
    static Duration fromMinutes(std::int64_t m);
    static Duration fromHours(std::int64_t h);
    static Duration fromDays(std::int64_t d);

    constexpr std::int64_t inMicroseconds() const { return m_us; }
    constexpr std::int64_t inMilliseconds() const { return m_us / 1000; }
    constexpr std::int64_t inSeconds() const { return m_us / 1000000; }
    constexpr std::int64_t inMinutes() const { return m_us / 60000000; }
    constexpr std::int64_t inHours() const { return m_us / 3600000000LL; }
    constexpr std::int64_t inDays() const { return m_us / 86400000000LL; }

    constexpr bool isNegative() const { return m_us < 0; }
    Duration abs() const;

    Duration operator+(Duration other) const;
    Duration operator-(Duration other) const;
    Duration operator-() const;
    template <std::integral T>
    Duration operator*(T factor) const
    {
        return times(static_cast<std::int64_t>(factor));
    }
    // Rounds to the nearest microsecond, halves away from zero.
    Duration operator*(double factor) const;
    // Truncating integer division; a zero divisor throws InvalidArgument.
    Duration operator/(std::int64_t divisor) const;
    Duration& operator+=(Duration other) { return *this = *this + other; }
    Duration& operator-=(Duration other) { return *this = *this - other; }

    constexpr auto operator<=>(const Duration&) const = default;
    constexpr bool operator==(const Duration&) const = default;

private:
    constexpr explicit Duration(std::int64_t us) : m_us(us) {}
    Duration times(std::int64_t factor) const;
    std::int64_t m_us = 0;
};

template <std::integral T>
Duration operator*(T factor, Duration d)
{
    return d * factor;
}
inline Duration operator*(double factor, Duration d) { return d * factor; }

// A moment in time: microseconds since 1970-01-01T00:00:00Z plus a flag that
// says whether calendar fields are read in UTC or in the local zone (the C
// library's, so TZ decides). The range is ±8,640,000,000,000,000 ms
// around the epoch; leaving it throws InvalidArgument.
class DateTime {
public:
    // All calendar fields of a value with one zone conversion.
    struct Fields {
        int year = 1970;
        int month = 1;       // 1..12
        int day = 1;         // 1..31
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millisecond = 0;
        int microsecond = 0;
        int weekday = 4;     // Monday = 1 ... Sunday = 7
        int offsetSeconds = 0; // east of UTC; 0 for UTC values
    };

    // The epoch, as a local time.
    constexpr DateTime() = default;

    // Fields out of range carry over like mktime ("Feb 30" is early March,
    // month 13 is January of the next year, day 0 the previous month's last
    // day, negative values count back). A local wall time inside a
    // daylight-saving gap moves forward by the gap's length; one that occurs
    // twice takes the first (daylight-saving) occurrence.
    static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);

    static DateTime fromMicrosecondsSinceEpoch(std::int64_t us, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(std::int64_t ms, bool isUtc = false);
    static DateTime fromSecondsSinceEpoch(std::int64_t s, bool isUtc = false);
    // The current clock's time (Clock::current()), local.
    static DateTime now();

    constexpr std::int64_t microsecondsSinceEpoch() const { return m_us; }
    // Both round toward the past, so 10:00:00.900 gives 10:00:00 also
    // before 1970.
    std::int64_t millisecondsSinceEpoch() const;
    std::int64_t secondsSinceEpoch() const;

    constexpr bool isUtc() const { return m_utc; }
    constexpr DateTime toLocal() const { return DateTime(m_us, false); }
    constexpr DateTime toUtc() const { return DateTime(m_us, true); }

    // Local fields for local values, UTC fields for UTC values.
    Fields fields() const;
    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;
    int microsecond() const;
    int weekday() const;
    Duration timeZoneOffset() const;
    // "UTC" for UTC values, else the zone's abbreviation ("CET", "CEST").
    QString timeZoneName() const;

    DateTime add(Duration d) const;
    DateTime subtract(Duration d) const;
    // this − other.
    Duration difference(const DateTime& other) const;
    DateTime operator+(Duration d) const { return add(d); }
    DateTime operator-(Duration d) const { return subtract(d); }
    Duration operator-(const DateTime& other) const { return difference(other); }

    constexpr bool isBefore(const DateTime& other) const { return m_us < other.m_us; }
    constexpr bool isAfter(const DateTime& other) const { return m_us > other.m_us; }
    constexpr bool isAtSameMomentAs(const DateTime& other) const { return m_us == other.m_us; }
    // Equal instant and equal UTC flag; ordering looks at the
    // instant only, so a UTC and a local value of one moment are equivalent
    // but not equal.
    constexpr bool operator==(const DateTime& other) const { return m_us == other.m_us && m_utc == other.m_utc; }
    constexpr std::weak_ordering operator<=>(const DateTime& other) const { return m_us <=> other.m_us; }

    // The start of the value's calendar day (local day for local values):
    // local midnight, or the first moment of the day when midnight falls in
    // a daylight-saving gap.
    DateTime dateOnly() const;
    // The same wall-clock time n calendar days later (earlier for negative
    // n), whatever daylight-saving changes lie between.
    DateTime addDays(int n) const;
    // b's calendar date minus a's, each read in its own zone.
    static int daysBetweenDates(const DateTime& a, const DateTime& b);
    // Month carries over into the year like the constructors (13 = January).
    static int daysInMonth(int year, int month);
    // Same year, month and day, each value read in its own zone.
    bool isSameDay(const DateTime& other) const;

    // "YYYY-MM-DDTHH:MM:SS.mmm", then three more digits when the microseconds
    // are not zero, then "Z" for UTC values. Years beyond ±9999 are written
    // with a sign and six digits.
    QString toIso8601() const;
    // "YYYY-MM-DD" of the value's calendar day.
    QString toDateKey() const;

    // Reads [+-]YYYY[YY]-MM-DD (4 to 6 year digits, dashes
    // optional), then optionally "T", "t" or a space and HH[:MM[:SS[.f]]]
    // (colons optional, "." or ","), then optionally "Z"/"z" or ±HH[[:]MM],
    // with an optional space before the zone. Fraction digits beyond the
    // sixth are dropped. With a zone the result is UTC, without one local.
    // Fields out of range carry over like the constructors.
    static std::optional<DateTime> tryParse(QStringView text);
    // As tryParse; throws FormatError.
    static DateTime parse(QStringView text);

    // QDateTime holds milliseconds only: the microseconds are dropped.
    QDateTime toQDateTime() const;
    // A QDateTime in UTC gives a UTC value, one in local time a local value,
    // one with another offset or zone the UTC value of its instant. An
    // invalid QDateTime throws InvalidArgument.
    static DateTime fromQDateTime(const QDateTime& dt);

private:
    constexpr DateTime(std::int64_t us, bool utc) : m_us(us), m_utc(utc) {}

    std::int64_t m_us = 0;
    bool m_utc = false;
};

std::size_t qHash(const DateTime& value, std::size_t seed = 0) noexcept;

} // namespace tavrin

template <>
struct std::hash<tavrin::DateTime> {
    std::size_t operator()(const tavrin::DateTime& value) const noexcept;
};
