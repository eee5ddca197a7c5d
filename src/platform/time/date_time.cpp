/*
 * Stores an instant as microseconds since 1970 plus a UTC-or-local flag, and a duration as
 * microseconds, and converts between these and calendar fields, text and QDateTime. Fields go in
 * through wallMicros, which carries oversized values over, and buildMicros, which resolves local
 * times to an instant and checks the range; they come out through fields(). Text is read into a
 * ParsedText and then takes the same way in. Local conversions lean on the C library's zone state,
 * so refreshZone() has to run before offsetAt() or localtime_r.
 */
#include "platform/time/date_time.h"

#include "platform/base/errors.h"

#include <QDateTime>
#include <QHashFunctions>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace tavrin {
namespace {

constexpr std::int64_t kUsPerMs = 1000;
constexpr std::int64_t kUsPerSecond = 1000000;
constexpr std::int64_t kUsPerMinute = 60 * kUsPerSecond;
constexpr std::int64_t kUsPerHour = 60 * kUsPerMinute;
constexpr std::int64_t kUsPerDay = 24 * kUsPerHour;
constexpr std::int64_t kSecondsPerDay = 86400;
// The range: 100,000,000 days either side of the epoch.
constexpr std::int64_t kMaxMs = 8640000000000000LL;
// About 8.64e18, which still fits in 64 bits (9.22e18) with room for the extra day that
// buildMicros allows.
constexpr std::int64_t kMaxUs = kMaxMs * kUsPerMs;

// Rounds toward minus infinity where C++ division rounds toward zero, so times before 1970 fall in
// the right unit: floorDiv(-1, 1000) is -1 and floorMod(-1, 1000) is 999. The divisor must not be
// zero.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b)
{
    return a - floorDiv(a, b) * b;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
constexpr std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    // Years are counted from March here, so that a leap day is the last day of its year and shifts
    // no month after it. January and February therefore belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 gives the days before a month: 0, 31, 61, 92
    // and so on. The month must be 1-12, but the day enters linearly and may lie outside its
    // month.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 moves day 0 to the epoch. 1970-01-01 gives era 4
    // and day 135080 of it: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

// The inverse of daysFromCivil, using the same March-based years and 400-year eras.
constexpr Civil civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365. Day 135080 of an era
    // becomes 135080 - 92 + 3 - 0 = 134991, which gives year 369. The last term matters only on
    // the final day of an era, which would otherwise count as year 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the following calendar year, undoing the shift made in
    // daysFromCivil.
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

constexpr bool isLeapYear(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

[[noreturn]] void outOfRange()
{
    throw InvalidArgument(QStringLiteral("Date-time out of range"));
}

[[noreturn]] void durationOverflow()
{
    throw InvalidArgument(QStringLiteral("Duration out of range"));
}

std::int64_t checkedMul(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    // The builtin reports overflow instead of leaving it undefined, so the product is used only
    // when it is exact.
    if (__builtin_mul_overflow(a, b, &r))
        durationOverflow();
    return r;
}

// Broken-down fields read as if they were UTC, carried over like mktime.
// Wide enough for any int arguments; callers check the range.
__int128 wallMicros(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                    std::int64_t minute, std::int64_t second, std::int64_t millisecond, std::int64_t microsecond)
{
    // The month is carried first, since daysFromCivil needs 1-12: month 14 of 2023 becomes
    // February 2024, and month 0 becomes December of the year before.
    const std::int64_t m0 = month - 1;
    const std::int64_t y = year + floorDiv(m0, 12);
    const int m = static_cast<int>(floorMod(m0, 12)) + 1;
    // Counts from the first of the month, so day 0 is the last day of the previous month and day
    // 32 of January is 1 February.
    const __int128 days = static_cast<__int128>(daysFromCivil(y, m, 1)) + (day - 1);
    return days * kUsPerDay + static_cast<__int128>(hour) * kUsPerHour + static_cast<__int128>(minute) * kUsPerMinute
        + static_cast<__int128>(second) * kUsPerSecond + static_cast<__int128>(millisecond) * kUsPerMs + microsecond;
}

// Makes the C library see the current zone before a local-time call. tzset()
// stats the zone file on every call when TZ is unset, which cost more than
// the conversion itself over thousands of dates: it runs again at once when
// TZ changes, else at most once a second, so a changed system zone is
// still picked up.
void refreshZone()
{
    // The statics below are shared by all threads and are read and written only under this mutex.
    static std::mutex lock;
    static bool ran = false;
    static bool hadTz = false;
    static std::string lastTz;
    static std::chrono::steady_clock::time_point last;
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard guard(lock);
    const char* tz = std::getenv("TZ");
    // An unset TZ and an empty one count as different, which is why hadTz is kept beside the text.
    const bool sameTz = (tz != nullptr) == hadTz && (!tz || lastTz == tz);
    // now was taken before waiting for the lock, so last can be later than it; the negative
    // difference then simply counts as recent.
    if (ran && sameTz && now - last < std::chrono::seconds(1))
        return;
    tzset();
    ran = true;
    hadTz = tz != nullptr;
    lastTz = tz ? tz : "";
    last = now;
}

// The local zone's offset east of UTC, in seconds, at an instant. The caller
// has run refreshZone() so that a changed TZ is seen (localtime_r need not).
long offsetAt(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // A failed lookup counts as offset 0, so the time is then treated as UTC.
    if (!localtime_r(&t, &tm))
        return 0;
    return tm.tm_gmtoff;
}

// Rare zones with several changes within a day of the wall time.
std::int64_t resolveLocalSlow(std::int64_t wall)
{
    // Collects the distinct offsets in force from 27 hours before to 27 hours after, sampled every
    // half hour.
    std::vector<long> offsets;
    for (int k = -54; k <= 54; ++k) {
        const long o = offsetAt(wall + k * 1800);
        if (std::find(offsets.begin(), offsets.end(), o) == offsets.end())
            offsets.push_back(o);
    }
    std::optional<std::int64_t> best;
    for (const long o : offsets) {
        // An offset fits when it is in force at the very instant it yields. If several fit, the
        // wall time occurs more than once and the earliest instant wins.
        if (offsetAt(wall - o) == o && (!best || wall - o < *best))
            best = wall - o;
    }
    if (best)
        return *best;
    // A gap: find the first instant whose wall time passes `wall`, and keep the
    // offset in effect just before it, which moves the time forward.
    std::int64_t lo = wall - 27 * 3600;
    // The search keeps the local time at lo at or below wall and the local time at hi above it,
    // which the 27 hours ensure at the start for offsets of less than a day.
    std::int64_t hi = wall + 27 * 3600;
    while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (mid + offsetAt(mid) > wall)
            hi = mid;
        else
            lo = mid;
    }
    // The loop ends with hi one second after lo, so hi - 1 is the last second before the jump.
    return wall - offsetAt(hi - 1);
}

// The instant (whole seconds) of a local wall time, also given in whole
// seconds as if it were UTC. glibc's mktime is unreliable inside gaps, so
// the offsets around the wall time are tried instead.
std::int64_t resolveLocal(std::int64_t wall)
{
    // Real offsets are shorter than a day, so these two probes lie on either side of the instant
    // sought, and a single change nearby shows up as two different values.
    const long before = offsetAt(wall - kSecondsPerDay);
    const long after = offsetAt(wall + kSecondsPerDay);
    // An offset is right only if the instant computed with it has that same offset.
    const bool validBefore = offsetAt(wall - before) == before;
    // Equal offsets on both sides that still do not fit mean that the zone changed and changed
    // back between the probes.
    if (before == after)
        return validBefore ? wall - before : resolveLocalSlow(wall);
    const bool validAfter = offsetAt(wall - after) == after;
    // When clocks go back from +2 to +1 hours, 02:30 fits both as 00:30 UTC and as 01:30 UTC, and
    // 00:30 UTC is taken.
    if (validBefore && validAfter) // repeated hour: the earlier instant
        return std::min(wall - before, wall - after);
    if (validBefore)
        return wall - before;
    if (validAfter)
        return wall - after;
    // When clocks go from +1 to +2 hours at 01:00 UTC, 02:30 does not exist. Subtracting the old
    // offset gives 01:30 UTC, which reads as 03:30 local time.
    if (before < after) // skipped hour: forward by the gap
        return wall - before;
    // Neither offset fits although the later one is not larger, so this is no simple gap.
    return resolveLocalSlow(wall);
}

std::int64_t buildMicros(bool utc, std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                         std::int64_t minute, std::int64_t second, std::int64_t millisecond,
                         std::int64_t microsecond)
{
    const __int128 wall = wallMicros(year, month, day, hour, minute, second, millisecond, microsecond);
    if (utc) {
        // Compared in 128 bits, before the narrowing below could lose anything.
        if (wall > kMaxUs || wall < -kMaxUs)
            outOfRange();
        return static_cast<std::int64_t>(wall);
    }
    // Offsets stay well within a day; the final check decides.
    if (wall > kMaxUs + kUsPerDay || wall < -kMaxUs - kUsPerDay)
        outOfRange();
    const auto w = static_cast<std::int64_t>(wall);
    refreshZone();
    const std::int64_t seconds = resolveLocal(floorDiv(w, kUsPerSecond));
    // Only whole seconds go through the zone lookup, and the rest is added back. The floor pair
    // keeps that rest positive: -1 microsecond is second -1 plus 999999.
    const std::int64_t us = seconds * kUsPerSecond + floorMod(w, kUsPerSecond);
    if (us > kMaxUs || us < -kMaxUs)
        outOfRange();
    return us;
}

// Takes values of zero or more and pads with zeros to width without ever cutting: 7 at width 3
// gives "007". Digits are produced last first, so they are buffered and written out in reverse.
void appendDigits(QString& out, std::int64_t value, int width)
{
    char buf[24];
    int n = 0;
    // A do loop, so that zero still yields one digit.
    do {
        buf[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i)
        out += QLatin1Char('0');
    while (n > 0)
        out += QLatin1Char(buf[--n]);
}

// Years of up to four digits are written with four, others with a sign and six, both of which
// readText accepts: -44 gives "-0044" and 12024 gives "+012024".
void appendYear(QString& out, std::int64_t year)
{
    if (year >= -9999 && year <= 9999) {
        if (year < 0)
            out += QLatin1Char('-');
        appendDigits(out, year < 0 ? -year : year, 4);
    } else {
        out += QLatin1Char(year < 0 ? '-' : '+');
        appendDigits(out, year < 0 ? -year : year, 6);
    }
}

// Expects 0-99; a larger value would give a character that is no digit.
void appendTwo(QString& out, int value)
{
    out += QLatin1Char(static_cast<char>('0' + value / 10));
    out += QLatin1Char(static_cast<char>('0' + value % 10));
}

// What the reader found; fields are carried over later like the constructors.
struct ParsedText {
    // Only the digit count is checked, not the range, so hour 25 is accepted and later carries
    // into the next day.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int fraction = 0; // microseconds, from at most six digits
    // Set for "Z" as well as for a numeric offset; the result is then a UTC value. Without it the
    // text is local time.
    bool zone = false;
    int zoneMinutes = 0; // east of UTC
};

// A cursor over the text. take() and twoDigits() move it only when they succeed, while current()
// and skip() do not check for the end and need a successful peek() or peekDigit() first.
class Reader {
public:
    Reader(QStringView text, qsizetype pos) : m_text(text), m_pos(pos) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    bool peek(char16_t c) const { return !atEnd() && m_text[m_pos] == c; }
    bool peekDigit() const { return !atEnd() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9'; }
    bool take(char16_t c)
    {
        if (!peek(c))
            return false;
        ++m_pos;
        return true;
    }
    bool twoDigits(int& out)
    {
        if (m_pos + 2 > m_text.size())
            return false;
        const char16_t a = m_text[m_pos].unicode();
        const char16_t b = m_text[m_pos + 1].unicode();
        if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
            return false;
        out = (a - u'0') * 10 + (b - u'0');
        m_pos += 2;
        return true;
    }
    char16_t current() const { return m_text[m_pos].unicode(); }
    void skip() { ++m_pos; }

private:
    QStringView m_text;
    qsizetype m_pos;
};

// Month, day, the time and the zone, after the year; all must match to the
// end. Every optional piece here is decided by its first character, so no
// backtracking is needed.
bool readAfterYear(Reader& r, ParsedText& p)
{
    // The result is ignored because the dash is optional, so "2024-05-01" and "20240501" both
    // pass.
    r.take(u'-');
    if (!r.twoDigits(p.month))
        return false;
    r.take(u'-');
    if (!r.twoDigits(p.day))
        return false;
    // A date alone is complete and means midnight local time.
    if (r.atEnd())
        return true;
    if (!(r.take(u'T') || r.take(u't') || r.take(u' ')))
        return false;
    if (!r.twoDigits(p.hour))
        return false;
    // Returns 1 when a two-digit part was read, 0 when there is none and -1 when one starts but is
    // malformed. A colon commits to a part, so "10:" fails, while a bare digit starts one in the
    // compact form "1030".
    auto optionalPart = [&r](int& out) {
        if (r.peek(u':')) {
            r.skip();
            return r.twoDigits(out) ? 1 : -1;
        }
        return r.peekDigit() ? (r.twoDigits(out) ? 1 : -1) : 0;
    };
    int got = optionalPart(p.minute);
    if (got < 0)
        return false;
    if (got > 0) {
        got = optionalPart(p.second);
        if (got < 0)
            return false;
        // A fraction is accepted only after seconds, with a point or a comma.
        if (got > 0 && (r.peek(u'.') || r.peek(u','))) {
            r.skip();
            if (!r.peekDigit())
                return false;
            int digits = 0;
            while (r.peekDigit()) {
                // Digits past the sixth are read but dropped, not rounded: ".1234567" gives
                // 123456.
                if (digits < 6)
                    p.fraction = p.fraction * 10 + (r.current() - u'0');
                ++digits;
                r.skip();
            }
            // Scales short fractions up to microseconds, so ".5" becomes 500000.
            for (; digits < 6; ++digits)
                p.fraction *= 10;
        }
    }
    if (r.atEnd())
        return true;
    r.take(u' ');
    if (r.take(u'Z') || r.take(u'z')) {
        p.zone = true;
    } else if (r.peek(u'+') || r.peek(u'-')) {
        const int sign = r.current() == u'-' ? -1 : 1;
        r.skip();
        int zh = 0, zm = 0;
        if (!r.twoDigits(zh))
            return false;
        // After a colon the zone minutes are required; without one they may be missing, so "+05",
        // "+0530" and "+05:30" are all accepted.
        if (r.take(u':')) {
            if (!r.twoDigits(zm))
                return false;
        } else if (r.peekDigit() && !r.twoDigits(zm)) {
            return false;
        }
        p.zone = true;
        // The sign covers hours and minutes alike: "-03:30" gives -210.
        p.zoneMinutes = sign * (zh * 60 + zm);
    } else {
        return false;
    }
    // Anything left after the zone makes the whole text unreadable.
    return r.atEnd();
}

std::optional<ParsedText> readText(QStringView text)
{
    qsizetype start = 0;
    int sign = 1;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        sign = text[0] == u'-' ? -1 : 1;
        start = 1;
    }
    qsizetype run = 0;
    while (start + run < text.size() && text[start + run] >= u'0' && text[start + run] <= u'9')
        ++run;
    // The year takes four to six digits; like a greedy regex, the longest
    // length that lets the rest match wins ("20240501" has a 4-digit year).
    for (qsizetype len = std::min<qsizetype>(run, 6); len >= 4; --len) {
        // Starts fresh for each length, so a failed try leaves no fields behind.
        ParsedText p;
        for (qsizetype i = 0; i < len; ++i)
            p.year = p.year * 10 + (text[start + i].unicode() - u'0');
        p.year *= sign;
        Reader r(text, start + len);
        if (readAfterYear(r, p))
            return p;
    }
    return std::nullopt;
}

} // namespace

// ---- Duration ----

Duration Duration::fromMilliseconds(std::int64_t ms)
{
    return Duration(checkedMul(ms, kUsPerMs));
}

Duration Duration::fromSeconds(std::int64_t s)
{
    return Duration(checkedMul(s, kUsPerSecond));
}

Duration Duration::fromMinutes(std::int64_t m)
{
    return Duration(checkedMul(m, kUsPerMinute));
}

Duration Duration::fromHours(std::int64_t h)
{
    return Duration(checkedMul(h, kUsPerHour));
}

Duration Duration::fromDays(std::int64_t d)
{
    return Duration(checkedMul(d, kUsPerDay));
}

// The negation throws for the smallest value, which has no positive counterpart in 64 bits.
Duration Duration::abs() const
{
    return m_us < 0 ? -*this : *this;
}

Duration Duration::operator+(Duration other) const
{
    std::int64_t r;
    if (__builtin_add_overflow(m_us, other.m_us, &r))
        durationOverflow();
    return Duration(r);
}

Duration Duration::operator-(Duration other) const
{
    std::int64_t r;
    if (__builtin_sub_overflow(m_us, other.m_us, &r))
        durationOverflow();
    return Duration(r);
}

Duration Duration::operator-() const
{
    if (m_us == std::numeric_limits<std::int64_t>::min())
        durationOverflow();
    return Duration(-m_us);
}

// Exact, unlike the double operator below, which loses single microseconds once the count passes
// 2^53 (about 285 years).
Duration Duration::times(std::int64_t factor) const
{
    return Duration(checkedMul(m_us, factor));
}

Duration Duration::operator*(double factor) const
{
    // Halves round away from zero: 3 microseconds times 0.5 gives 2. The range is checked before
    // the cast, because converting a double that does not fit is undefined.
    const double r = std::round(static_cast<double>(m_us) * factor);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        durationOverflow();
    return Duration(static_cast<std::int64_t>(r));
}

Duration Duration::operator/(std::int64_t divisor) const
{
    if (divisor == 0)
        throw InvalidArgument(QStringLiteral("Duration divided by zero"));
    // The smallest value divided by -1 overflows, so this case goes through the checked negation.
    // Other quotients are cut toward zero: -3 / 2 gives -1.
    if (divisor == -1)
        return -*this;
    return Duration(m_us / divisor);
}

// ---- DateTime: construction ----

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond)
{
    return DateTime(buildMicros(false, year, month, day, hour, minute, second, millisecond, microsecond), false);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond)
{
    return DateTime(buildMicros(true, year, month, day, hour, minute, second, millisecond, microsecond), true);
}

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t us, bool isUtc)
{
    if (us > kMaxUs || us < -kMaxUs)
        outOfRange();
    return DateTime(us, isUtc);
}

DateTime DateTime::fromMillisecondsSinceEpoch(std::int64_t ms, bool isUtc)
{
    // Checked before multiplying, so the product cannot overflow.
    if (ms > kMaxMs || ms < -kMaxMs)
        outOfRange();
    return DateTime(ms * kUsPerMs, isUtc);
}

DateTime DateTime::fromSecondsSinceEpoch(std::int64_t s, bool isUtc)
{
    if (s > kMaxMs / 1000 || s < -kMaxMs / 1000)
        outOfRange();
    return DateTime(s * kUsPerSecond, isUtc);
}

std::int64_t DateTime::millisecondsSinceEpoch() const
{
    // Rounds down, so one microsecond before the epoch is millisecond -1, in step with
    // millisecond() giving 999 there.
    return floorDiv(m_us, kUsPerMs);
}

std::int64_t DateTime::secondsSinceEpoch() const
{
    return floorDiv(m_us, kUsPerSecond);
}

// ---- DateTime: fields ----

DateTime::Fields DateTime::fields() const
{
    // The part below a second is the same in every zone with whole-second offsets, so it is taken
    // straight from the count.
    Fields f;
    const std::int64_t seconds = floorDiv(m_us, kUsPerSecond);
    const auto sub = static_cast<int>(floorMod(m_us, kUsPerSecond));
    f.millisecond = sub / 1000;
    f.microsecond = sub % 1000;
    if (!m_utc) {
        refreshZone();
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        // If the C library cannot convert the instant, the code falls through to the UTC fields
        // with offset 0.
        if (localtime_r(&t, &tm)) {
            f.year = tm.tm_year + 1900;
            f.month = tm.tm_mon + 1;
            f.day = tm.tm_mday;
            f.hour = tm.tm_hour;
            f.minute = tm.tm_min;
            f.second = tm.tm_sec;
            // The C library counts Sunday as 0; here the week runs from Monday as 1 to Sunday as
            // 7.
            f.weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;
            f.offsetSeconds = static_cast<int>(tm.tm_gmtoff);
            return f;
        }
    }
    const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
    const auto sod = static_cast<int>(floorMod(seconds, kSecondsPerDay));
    const Civil c = civilFromDays(days);
    f.year = static_cast<int>(c.year);
    f.month = c.month;
    f.day = c.day;
    f.hour = sod / 3600;
    f.minute = sod / 60 % 60;
    f.second = sod % 60;
    // Day 0 was a Thursday: (0 + 3) mod 7 + 1 = 4.
    f.weekday = static_cast<int>(floorMod(days + 3, 7)) + 1;
    f.offsetSeconds = 0;
    return f;
}

// Each of these getters converts the instant anew. Code that needs several fields should take them
// from one fields() call, which is cheaper and cannot mix two zone states.
int DateTime::year() const { return fields().year; }
int DateTime::month() const { return fields().month; }
int DateTime::day() const { return fields().day; }
int DateTime::hour() const { return fields().hour; }
int DateTime::minute() const { return fields().minute; }
int DateTime::second() const { return fields().second; }
// Needs no zone lookup, since offsets are whole seconds.
int DateTime::millisecond() const { return static_cast<int>(floorMod(m_us, kUsPerSecond) / 1000); }
int DateTime::microsecond() const { return static_cast<int>(floorMod(m_us, kUsPerMs)); }
int DateTime::weekday() const { return fields().weekday; }

Duration DateTime::timeZoneOffset() const
{
    return Duration::fromSeconds(fields().offsetSeconds);
}

QString DateTime::timeZoneName() const
{
    if (m_utc)
        return QStringLiteral("UTC");
    refreshZone();
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch());
    std::tm tm{};
    // An empty name means that the lookup failed.
    if (!localtime_r(&t, &tm) || !tm.tm_zone)
        return QString();
    return QString::fromLocal8Bit(tm.tm_zone);
}

// ---- DateTime: arithmetic ----

DateTime DateTime::add(Duration d) const
{
    std::int64_t us;
    // This catches 64-bit overflow, and the factory below then checks the narrower date range. The
    // duration is elapsed time, so a local hour can shift when a zone change lies between; addDays
    // keeps the wall time instead.
    if (__builtin_add_overflow(m_us, d.inMicroseconds(), &us))
        outOfRange();
    return fromMicrosecondsSinceEpoch(us, m_utc);
}

DateTime DateTime::subtract(Duration d) const
{
    std::int64_t us;
    if (__builtin_sub_overflow(m_us, d.inMicroseconds(), &us))
        outOfRange();
    return fromMicrosecondsSinceEpoch(us, m_utc);
}

Duration DateTime::difference(const DateTime& other) const
{
    std::int64_t us;
    // Can overflow even for valid dates, as the two ends of the range lie about 1.7e19
    // microseconds apart.
    if (__builtin_sub_overflow(m_us, other.m_us, &us))
        durationOverflow();
    return Duration::fromMicroseconds(us);
}

// ---- DateTime: calendar ----

DateTime DateTime::dateOnly() const
{
    const Fields f = fields();
    // Where a zone change skips midnight, the result is the first moment after the gap, such as
    // 01:00.
    return DateTime(buildMicros(m_utc, f.year, f.month, f.day, 0, 0, 0, 0, 0), m_utc);
}

DateTime DateTime::addDays(int n) const
{
    const Fields f = fields();
    // Adds to the day field and lets wallMicros carry it, so 31 January plus 1 is 1 February at
    // the same wall time, even if that local day has 23 or 25 hours. The sum is 64-bit so that a
    // large n cannot overflow an int.
    return DateTime(buildMicros(m_utc, f.year, f.month, std::int64_t(f.day) + n, f.hour, f.minute, f.second,
                                f.millisecond, f.microsecond),
                    m_utc);
}

int DateTime::daysBetweenDates(const DateTime& a, const DateTime& b)
{
    const Fields fa = a.fields();
    const Fields fb = b.fields();
    // Counts date changes and ignores the time of day: from 23:59 to 00:01 the next day is 1. The
    // result is negative when b is the earlier date.
    return static_cast<int>(daysFromCivil(fb.year, fb.month, fb.day) - daysFromCivil(fa.year, fa.month, fa.day));
}

int DateTime::daysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Months outside 1-12 carry into other years, as in wallMicros: month 14 of 2023 is February
    // 2024 and gives 29.
    const std::int64_t m0 = std::int64_t(month) - 1;
    const std::int64_t y = year + floorDiv(m0, 12);
    const int m = static_cast<int>(floorMod(m0, 12));
    return m == 1 && isLeapYear(y) ? 29 : kDays[m];
}

bool DateTime::isSameDay(const DateTime& other) const
{
    // Each value is read in its own zone, so a UTC and a local value of the same instant may fall
    // on different days.
    const Fields a = fields();
    const Fields b = other.fields();
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// ---- DateTime: text ----

QString DateTime::toIso8601() const
{
    const Fields f = fields();
    QString out;
    out.reserve(32);
    appendYear(out, f.year);
    out += QLatin1Char('-');
    appendTwo(out, f.month);
    out += QLatin1Char('-');
    appendTwo(out, f.day);
    out += QLatin1Char('T');
    appendTwo(out, f.hour);
    out += QLatin1Char(':');
    appendTwo(out, f.minute);
    out += QLatin1Char(':');
    appendTwo(out, f.second);
    out += QLatin1Char('.');
    appendDigits(out, f.millisecond, 3);
    // These digits directly continue the milliseconds: 5 ms and 7 microseconds give ".005007",
    // while 5 ms alone gives ".005".
    if (f.microsecond != 0)
        appendDigits(out, f.microsecond, 3);
    // Local values get no suffix, and tryParse reads such text back as local time.
    if (m_utc)
        out += QLatin1Char('Z');
    return out;
}

QString DateTime::toDateKey() const
{
    const Fields f = fields();
    QString out;
    out.reserve(12);
    // For years 0 to 9999 the fixed widths make keys sort as text in date order.
    appendYear(out, f.year);
    out += QLatin1Char('-');
    appendTwo(out, f.month);
    out += QLatin1Char('-');
    appendTwo(out, f.day);
    return out;
}

std::optional<DateTime> DateTime::tryParse(QStringView text)
{
    const std::optional<ParsedText> p = readText(text);
    if (!p)
        return std::nullopt;
    try {
        // The zone offset is subtracted from the minutes and carried from there: 01:00+05:30 on 1
        // May becomes minute -330 of hour 1, which is 19:30 UTC on 30 April.
        return DateTime(buildMicros(p->zone, p->year, p->month, p->day, p->hour,
                                    std::int64_t(p->minute) - p->zoneMinutes, p->second, p->fraction / 1000,
                                    p->fraction % 1000),
                        p->zone);
    } catch (const InvalidArgument&) {
        // A readable text whose date is out of range also ends here, so callers see one kind of
        // failure.
        return std::nullopt;
    }
}

DateTime DateTime::parse(QStringView text)
{
    if (const auto value = tryParse(text))
        return *value;
    // Reads the text again, on failure only, to tell a date out of range from text that does not
    // match.
    if (readText(text))
        throw FormatError(QStringLiteral("Date-time out of range: \"%1\"").arg(text));
    throw FormatError(QStringLiteral("Not a readable ISO 8601 date-time: \"%1\"").arg(text));
}

// ---- DateTime: Qt edge ----

QDateTime DateTime::toQDateTime() const
{
    // QDateTime holds milliseconds, so microseconds are dropped, rounding down.
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), m_utc ? Qt::UTC : Qt::LocalTime);
}

DateTime DateTime::fromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        throw InvalidArgument(QStringLiteral("Invalid QDateTime"));
    // Whatever is not plain local time, such as a fixed offset, becomes a UTC value of the same
    // instant.
    return fromMillisecondsSinceEpoch(dt.toMSecsSinceEpoch(), dt.timeSpec() != Qt::LocalTime);
}

std::size_t qHash(const DateTime& value, std::size_t seed) noexcept
{
    // Both the instant and the UTC flag enter the hash, so values that compare equal must agree in
    // both.
    return qHashMulti(seed, value.microsecondsSinceEpoch(), value.isUtc());
}

} // namespace tavrin

std::size_t std::hash<tavrin::DateTime>::operator()(const tavrin::DateTime& value) const noexcept
{
    const std::size_t h = std::hash<std::int64_t>()(value.microsecondsSinceEpoch());
    // Changing the bits for UTC values gives the same instant a different hash in each kind.
    return value.isUtc() ? h ^ 0x9e3779b97f4a7c15ULL : h;
}
