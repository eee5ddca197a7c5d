/*
 * Reads a length, a relative start, a time of day and a date out of one line of text, and returns
 * a start, a duration and the title left when those words are cut out. Patterns run in a fixed
 * order over a lower-cased copy of the line. An accepted match claims its span, and later patterns
 * may not overlap it, so changing the order changes the reading. The values found are then
 * combined by precedence into one start, worked out in local time. The date helpers at the end
 * take the current time as an argument, so one parse works from a single "now".
 */
#include "models/text/natural_capture.h"

#include "platform/base/errors.h"
#include "platform/time/clock.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace tavrin::models {

namespace {

// Word boundaries are ASCII (\b without Unicode properties), but "spaces"
// also take the Unicode blanks a dictation or a paste may bring in.
#define WS R"([\s\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}])"
#define HOUR_WORD "(?:h|hr|hrs|hour|hours)"
#define MINUTE_WORD "(?:m|min|mins|minute|minutes)"
// A short form may stand before a longer one, because the \b after the group rejects "tue" in
// "tues" and the matcher goes on to the next alternative.
#define WEEKDAY_WORD                                                                                     \
    "(monday|mon|tuesday|tue|tues|wednesday|wed|thursday|thu|thurs|friday|fri|saturday|sat|sunday|sun)"
#define MONTH_WORD                                                                                       \
    "(january|jan|february|feb|march|mar|april|apr|may|june|jun|july|jul|august|aug|september|sep|sept|" \
    "october|oct|november|nov|december|dec)"

// The sources are plain ASCII, with the wider blanks written as \x{…} escapes, so reading them as
// Latin-1 loses nothing.
QRegularExpression pattern(const char* source)
{
    QRegularExpression re(QString::fromLatin1(source));
    Q_ASSERT(re.isValid());
    re.optimize();
    return re;
}

struct Patterns {
    // The last minute word is optional, so "for 1h 30" reads like "for 1h 30m".
    QRegularExpression lengthHoursMinutes =
        pattern(R"(\bfor)" WS R"(+(\d+))" WS "*" HOUR_WORD WS R"(*(\d+))" WS "*" MINUTE_WORD R"(?\b)");
    QRegularExpression lengthDecimalHours = pattern(R"(\bfor)" WS R"(+(\d+)(?:\.(\d+))?)" WS "*" HOUR_WORD R"(\b)");
    QRegularExpression lengthMinutes = pattern(R"(\bfor)" WS R"(+(\d+))" WS "*" MINUTE_WORD R"(\b)");
    QRegularExpression relative = pattern(R"(\bin)" WS R"(+(\d+))" WS
                                          R"(*(m|min|mins|minute|minutes|h|hr|hrs|hour|hours|d|day|days)\b)");
    // Both "at" and the minutes are optional: "5pm" and "at 5:30 pm" match.
    QRegularExpression timeMeridiem = pattern(R"(\b(?:at)" WS R"(+)?(\d{1,2})(?::(\d{2}))?)" WS R"(*(am|pm)\b)");
    QRegularExpression timeColon = pattern(R"(\b(\d{1,2}):(\d{2})\b)");
    // A bare number counts as a time only after "at"; otherwise "buy 6 eggs" would set one.
    QRegularExpression timeAt = pattern(R"(\bat)" WS R"(+(\d{1,2})\b)");
    QRegularExpression tomorrow = pattern(R"(\btomorrow\b)");
    QRegularExpression tonight = pattern(R"(\btonight\b)");
    QRegularExpression today = pattern(R"(\btoday\b)");
    QRegularExpression yesterday = pattern(R"(\byesterday\b)");
    QRegularExpression nextWeek = pattern(R"(\bnext)" WS R"(+week\b)");
    // "next" and "this" are matched but not captured: they leave the title with the weekday and do
    // not change the date, so "next friday" means the same as "friday".
    QRegularExpression weekday = pattern(R"(\b(?:(?:next|this))" WS R"(+)?)" WEEKDAY_WORD R"(\b)");
    QRegularExpression monthDay = pattern(R"(\b)" MONTH_WORD R"(\.?)" WS R"(+(\d{1,2})\b)");
    QRegularExpression dayMonth = pattern(R"(\b(\d{1,2}))" WS R"(+)" MONTH_WORD R"(\b)");
};

#undef WS
#undef HOUR_WORD
#undef MINUTE_WORD
#undef WEEKDAY_WORD
#undef MONTH_WORD

// Compiled once, on the first call, and shared read-only by later parses.
const Patterns& patterns()
{
    static const Patterns p;
    return p;
}

// The largest number of minutes whose microseconds, 60,000,000 to the minute, still fit in 64
// bits.
constexpr std::int64_t kMaxMinutes = std::numeric_limits<std::int64_t>::max() / 60'000'000;

// A run of ASCII digits as a 64-bit number; none when it does not fit.
std::optional<std::int64_t> readNumber(QStringView digits)
{
    std::int64_t value = 0;
    for (QChar c : digits) {
        const int d = c.unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined in C++. The digits are
        // ASCII, as \d matches nothing else without the Unicode option.
        if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

int smallNumber(QStringView digits) // at most two digits
{
    // The result is used unchecked: callers pass one or two captured digits, which always fit.
    return static_cast<int>(*readNumber(digits));
}

int weekdayNumber(QStringView word)
{
    // The first three letters tell the days apart, so "thu", "thurs" and "thursday" all give 4.
    // Monday is 1, as _nextWeekday expects.
    static const QStringView starts[] = {u"mon", u"tue", u"wed", u"thu", u"fri", u"sat", u"sun"};
    for (int i = 0; i < 7; ++i) {
        if (word.startsWith(starts[i]))
            return i + 1;
    }
    return 1;
}

int monthNumber(QStringView word)
{
    static const QStringView starts[] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                         u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    for (int i = 0; i < 12; ++i) {
        if (word.startsWith(starts[i]))
            return i + 1;
    }
    return 1;
}

// Hours as a decimal, in whole minutes, halves rounded up; exact for any
// fraction of up to 30 digits (later digits are ignored).
std::optional<std::int64_t> decimalHoursInMinutes(QStringView whole, QStringView fraction)
{
    const std::optional<std::int64_t> hours = readNumber(whole);
    // Bounds the hours so that the sum below stays small; the total is tested again after the
    // fraction is added, which may push it over.
    if (!hours || *hours > kMaxMinutes / 60)
        return std::nullopt;
    // With 30 digits, digits * 60 stays below 10 to the power 32, well within 128 bits. A longer
    // fraction could overflow scale.
    fraction = fraction.left(30);
    __int128 scale = 1, digits = 0;
    for (QChar c : fraction) {
        scale *= 10;
        digits = digits * 10 + (c.unicode() - u'0');
    }
    // Works in integers to avoid floating-point error. For "0.33", digits is 33 and scale 100:
    // 1980 / 100 gives 19, the remainder 80 doubled reaches 100, so the result is 20 minutes. An
    // empty fraction leaves scale 1 and digits 0 and adds nothing.
    const __int128 sixty = digits * 60;
    __int128 minutes = static_cast<__int128>(*hours) * 60 + sixty / scale;
    if (2 * (sixty % scale) >= scale)
        ++minutes;
    if (minutes > kMaxMinutes)
        return std::nullopt;
    return static_cast<std::int64_t>(minutes);
}

struct Date {
    int year, month, day;
};

Date dateOf(const DateTime& t)
{
    const DateTime::Fields f = t.fields();
    return {f.year, f.month, f.day};
}

// Calendar days, so that a daylight-saving change never moves the date.
Date addDays(const Date& d, int days)
{
    // The day may fall outside the month, as 31 + 1 or 1 - 1; DateTime::local is relied on to
    // carry it into the neighbouring month.
    return dateOf(DateTime::local(d.year, d.month, d.day + days, 12));
}

// Made for a single run: claimed spans pile up in m_spans and are not cleared.
class Parser {
public:
    Parser(const QString& line, const DateTime& now) : m_line(line), m_now(now.toLocal())
    {
        // One code unit for one, so that offsets into the copy are offsets
        // into the line as typed.
        m_lower.resize(line.size());
        // QString::toLower on the whole line could change its length, as "İ" becomes two code
        // units, and the spans would then cut the title in the wrong place.
        for (qsizetype i = 0; i < line.size(); ++i)
            m_lower[i] = line[i].toLower();
    }

    ParsedCapture run()
    {
        const Patterns& p = patterns();
        ParsedCapture out;

        // 1. The length.
        std::optional<std::int64_t> lengthMinutes;
        // Remembers which span belongs to the length, so that it can be given back if the length
        // proves unusable.
        std::optional<qsizetype> lengthSpan;
        const auto length = [&](const QRegularExpression& re, auto read) {
            return take(re, [&](const QRegularExpressionMatch& m) {
                lengthMinutes = read(m);
                return lengthMinutes.has_value();
            });
        };
        // Hours with minutes must be tried first: in "for 1h 30m" the hours-only pattern would
        // take "for 1h" and leave "30m" in the title.
        const bool lengthTaken =
            length(p.lengthHoursMinutes,
                   [](const QRegularExpressionMatch& m) -> std::optional<std::int64_t> {
                       const auto hours = readNumber(m.capturedView(1));
                       const auto minutes = readNumber(m.capturedView(2));
                       // The hours are bounded first, so that hours * 60 in the last test cannot
                       // overflow.
                       if (!hours || !minutes || *hours > kMaxMinutes / 60 || *minutes > kMaxMinutes - *hours * 60)
                           return std::nullopt;
                       return *hours * 60 + *minutes;
                   })
            || length(p.lengthDecimalHours,
                      [](const QRegularExpressionMatch& m) {
                          return decimalHoursInMinutes(m.capturedView(1), m.capturedView(2));
                      })
            || length(p.lengthMinutes, [](const QRegularExpressionMatch& m) -> std::optional<std::int64_t> {
                   const auto minutes = readNumber(m.capturedView(1));
                   if (!minutes || *minutes > kMaxMinutes)
                       return std::nullopt;
                   return minutes;
               });
        // The index stays valid because later steps only append spans.
        if (lengthTaken)
            lengthSpan = m_spans.size() - 1;

        // 2. A relative start.
        std::optional<DateTime> relative;
        take(p.relative, [&](const QRegularExpressionMatch& m) {
            const auto n = readNumber(m.capturedView(1));
            if (!n)
                return false;
            // The first letter is enough, since the pattern allows only minute, hour and day
            // words.
            const QChar unit = m.capturedView(2).front();
            try {
                const Duration span = unit == u'd'   ? Duration::fromDays(*n)
                                      : unit == u'h' ? Duration::fromHours(*n)
                                                     : Duration::fromMinutes(*n);
                relative = m_now + span;
            } catch (const InvalidArgument&) {
                // Refusing the match leaves its words in the title.
                return false; // beyond the representable range
            }
            return true;
        });

        // 3. The time of day.
        int hour = -1, minute = -1;
        // The am/pm pattern goes first, or "5:30 pm" would be taken as 5:30 with "pm" left over.
        const bool timeTaken = take(p.timeMeridiem,
                                    [&](const QRegularExpressionMatch& m) {
                                        // The remainder turns 12 into 0, so "12 am" is hour 0 and
                                        // "12 pm" is 0 + 12 = 12.
                                        hour = smallNumber(m.capturedView(1)) % 12;
                                        if (m.capturedView(3) == u"pm")
                                            hour += 12;
                                        minute = m.capturedLength(2) > 0 ? smallNumber(m.capturedView(2)) : 0;
                                        return true;
                                    })
                               || take(p.timeColon,
                                       [&](const QRegularExpressionMatch& m) {
                                           hour = smallNumber(m.capturedView(1));
                                           minute = smallNumber(m.capturedView(2));
                                           return true;
                                       })
                               || take(p.timeAt, [&](const QRegularExpressionMatch& m) {
                                      // Without am or pm the hour is on the 24-hour clock: "at 5"
                                      // is 05:00.
                                      hour = smallNumber(m.capturedView(1));
                                      minute = 0;
                                      return true;
                                  });
        // An impossible clock time stays cut out of the title but sets nothing.
        out.hasTime = timeTaken && hour <= 23 && minute <= 59;

        // 4. The date: the first entry of the chain that takes ends it.
        const Date today = dateOf(m_now);
        std::optional<Date> date;
        bool tonight = false;
        const auto fixed = [&](const QRegularExpression& re, int days) {
            return take(re, [&](const QRegularExpressionMatch&) {
                date = addDays(today, days);
                return true;
            });
        };
        // The conditions do the work, which is why some bodies are empty. Only one date is taken:
        // in "tomorrow call about friday", "friday" stays in the title.
        if (fixed(p.tomorrow, 1)) {
        } else if (fixed(p.tonight, 0)) {
            tonight = true;
        } else if (fixed(p.today, 0) || fixed(p.yesterday, -1) || fixed(p.nextWeek, 7)) {
        } else if (take(p.weekday, [&](const QRegularExpressionMatch& m) {
                       date = dateOf(_nextWeekday(m_now, weekdayNumber(m.capturedView(1))));
                       return true;
                   })) {
        } else if (take(p.monthDay, [&](const QRegularExpressionMatch& m) {
                       date = dateOf(_resolveMonthDay(m_now, monthNumber(m.capturedView(1)),
                                                      smallNumber(m.capturedView(2))));
                       return true;
                   })) {
        } else {
            take(p.dayMonth, [&](const QRegularExpressionMatch& m) {
                date = dateOf(_resolveMonthDay(m_now, monthNumber(m.capturedView(2)),
                                               smallNumber(m.capturedView(1))));
                return true;
            });
        }

        // The start, by precedence: date, time of day, relative, next half hour.
        if (date) {
            // A date without a usable time starts at 9:00, or at 20:00 for "tonight". With a date
            // given, a start already past is kept: "today at 8" stays today.
            const int h = out.hasTime ? hour : (tonight ? 20 : 9);
            const int min = out.hasTime ? minute : 0;
            out.start = DateTime::local(date->year, date->month, date->day, h, min);
        } else if (out.hasTime) {
            out.start = DateTime::local(today.year, today.month, today.day, hour, minute);
            // A time without a date means its next occurrence: at 15:00, "at 9" becomes 9:00
            // tomorrow. A time equal to now stays today.
            if (out.start.isBefore(m_now)) {
                const Date next = addDays(today, 1);
                out.start = DateTime::local(next.year, next.month, next.day, hour, minute);
            }
        } else if (relative) {
            out.start = *relative;
        } else {
            out.start = _nextHalfHour(m_now);
        }
        // A relative start counts as a date even when a time of day took precedence over it above.
        out.hasDate = date.has_value() || relative.has_value();

        if (lengthMinutes) {
            // The sum is thrown away; it is made so that an end out of range throws here, not
            // later in ParsedCapture::end. hasDuration is set after it, so a throw leaves the flag
            // unset.
            try {
                out.duration = Duration::fromMinutes(*lengthMinutes);
                (void)(out.start + out.duration);
                out.hasDuration = true;
            } catch (const InvalidArgument&) {
                // A length that ends beyond the representable range is not
                // read at all: it stays in the title.
                out.duration = Duration::fromHours(1);
                m_spans.removeAt(*lengthSpan);
            }
        }

        // Copied only now, after a failed length may have been removed. The order is that of
        // claiming, not of position: "tomorrow for 1h" lists the length first.
        out.spans = m_spans;
        out.title = stripCaptureSpans(m_line, m_spans);
        return out;
    }

private:
    // Takes the leftmost match that overlaps no taken span and that read
    // accepts; false when there is none.
    template <typename Read>
    bool take(const QRegularExpression& re, Read read)
    {
        QRegularExpressionMatchIterator it = re.globalMatch(m_lower);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const CaptureSpan span{m.capturedStart(), m.capturedEnd()};
            const bool overlaps = std::any_of(m_spans.begin(), m_spans.end(), [&](const CaptureSpan& taken) {
                // Spans are half open, so two that merely touch do not overlap.
                return span.start < taken.end && taken.start < span.end;
            });
            // read runs only on matches that are free to take, because it stores values in run's
            // variables. When it refuses, the next match of the same pattern is tried.
            if (overlaps || !read(m))
                continue;
            m_spans.append(span);
            return true;
        }
        return false;
    }

    // A reference, so the line must outlive the parser; parseCapture uses the parser within one
    // expression.
    const QString& m_line;
    const DateTime m_now;
    QString m_lower;
    QList<CaptureSpan> m_spans;
};

} // namespace

DateTime ParsedCapture::end() const
{
    return start + duration;
}

ParsedCapture parseCapture(const QString& line)
{
    return parseCapture(line, Clock::current().now());
}

ParsedCapture parseCapture(const QString& line, const DateTime& now)
{
    return Parser(line, now).run();
}

DateTime _nextHalfHour(const DateTime& now)
{
    const DateTime local = now.toLocal();
    const DateTime::Fields f = local.fields();
    // Back to the hour as a span of time, not as a wall-clock reading, so
    // the result stays after now when the clock falls back.
    const DateTime hourStart = local
                               - Duration::fromMinutes(f.minute)
                               - Duration::fromSeconds(f.second)
                               - Duration::fromMicroseconds(f.millisecond * 1000LL + f.microsecond);
    // The result is always after now: 10:12 gives 10:30, and 10:30 itself gives 11:00.
    return hourStart + Duration::fromMinutes(f.minute <= 29 ? 30 : 60);
}

DateTime _nextWeekday(const DateTime& now, int weekday)
{
    if (weekday < 1 || weekday > 7)
        throw InvalidArgument(QStringLiteral("weekday %1 is not between 1 and 7").arg(weekday));
    const DateTime local = now.toLocal();
    // C++ remainders keep the sign, hence the second step: from Friday (5) to Monday (1), -4 % 7
    // is -4, plus 7 is 3 days.
    int ahead = ((weekday - local.weekday()) % 7 + 7) % 7;
    // Today's own weekday means a week from now, so the result is never today.
    if (ahead == 0)
        ahead = 7;
    const Date d = addDays(dateOf(local), ahead);
    return DateTime::local(d.year, d.month, d.day).dateOnly();
}

DateTime _resolveMonthDay(const DateTime& now, int month, int day)
{
    if (month < 1 || month > 12)
        throw InvalidArgument(QStringLiteral("month %1 is not between 1 and 12").arg(month));
    const DateTime local = now.toLocal();
    const int year = local.year();
    const DateTime today = local.dateOnly();
    // Noon keeps the normalised date clear of a daylight-saving gap at midnight.
    const DateTime candidate = DateTime::local(year, month, day, 12).dateOnly();
    // Unlike a weekday, today's date counts as still to come: on 10 June, "june 10" is today and
    // "june 9" falls in the next year.
    if (!candidate.isBefore(today))
        return candidate;
    return DateTime::local(year + 1, month, day, 12).dateOnly();
}

} // namespace tavrin::models
