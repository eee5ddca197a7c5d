/*
 * Turns times, dates and durations into short display strings. The public functions break a
 * DateTime into its Fields and pass them to two private helpers, one for the clock and one for
 * month and day, so the joined forms match the single ones. Clock text goes through clockHour,
 * which reads the one piece of shared state, the 12-hour flag; text built earlier does not change
 * with it.
 */
#include "models/time/formatting.h"

#include "platform/base/errors.h"

#include <atomic>

namespace tavrin::models {

namespace {

// Atomic so that threads can set and read it without a lock. Relaxed order is enough because the
// flag guards no other data.
std::atomic<bool> g_clock12{false};

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString clockOf(const DateTime::Fields& f, bool withSeconds)
{
    QString text = clockHour(f.hour) + QLatin1Char(':') + twoDigits(f.minute);
    if (withSeconds)
        text += QLatin1Char(':') + twoDigits(f.second);
    return text;
}

QString dateOf(const DateTime::Fields& f)
{
    return monthAbbreviation(f.month) + QLatin1Char(' ') + QString::number(f.day);
}

} // namespace

void setUse12HourClock(bool on)
{
    g_clock12.store(on, std::memory_order_relaxed);
}

bool use12HourClock()
{
    return g_clock12.load(std::memory_order_relaxed);
}

QString clockHour(int hour)
{
    if (hour < 0 || hour > 23)
        throw InvalidArgument(QStringLiteral("hour out of range: %1").arg(hour));
    if (!use12HourClock())
        return twoDigits(hour);
    // Hours 0 and 12 both leave 0 here and become 12, while 13 gives 1. These hours are not
    // padded, so 09:05 reads 9:05.
    const int h = hour % 12;
    return QString::number(h == 0 ? 12 : h);
}

QString formatClock(const DateTime& time, bool withSeconds)
{
    return clockOf(time.fields(), withSeconds);
}

QString formatTimeRange(const DateTime& start, const DateTime& end, const QString& separator)
{
    const DateTime::Fields s = start.fields();
    const DateTime::Fields e = end.fields();
    // isAfter keeps an empty or reversed pair of midnights out of the day count.
    if (s.hour == 0 && s.minute == 0 && e.hour == 0 && e.minute == 0 && end.isAfter(start)) {
        // Calendar days, so a 23- or 25-hour day still counts as one.
        const int days = DateTime::daysBetweenDates(start, end);
        if (days == 1)
            return QStringLiteral("All day");
        if (days > 1)
            return QStringLiteral("All day \u00B7 %1 days").arg(days);
        // Seconds apart on one date: not a whole day, so the clock range.
    }
    return clockOf(s, false) + separator + clockOf(e, false);
}

QString monthAbbreviation(int month)
{
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12)
        throw InvalidArgument(QStringLiteral("month out of range: %1").arg(month));
    return QString::fromLatin1(names[month - 1]);
}

QString formatDate(const DateTime& time)
{
    return dateOf(time.fields());
}

QString formatDateYear(const DateTime& time)
{
    const DateTime::Fields f = time.fields();
    return dateOf(f) + QStringLiteral(", ") + QString::number(f.year);
}

QString formatDateNear(const DateTime& time, const DateTime& now)
{
    return time.fields().year == now.fields().year ? formatDate(time) : formatDateYear(time);
}

QString formatDateTime(const DateTime& time)
{
    const DateTime::Fields f = time.fields();
    return dateOf(f) + QStringLiteral(", ") + clockOf(f, false);
}

QString formatDuration(Duration duration)
{
    const qint64 hours = duration.inHours();
    const qint64 minutes = duration.inMinutes();
    if (duration < Duration::fromHours(1)) {
        if (duration < Duration::fromMinutes(1))
            return QString::number(duration.inSeconds()) + QLatin1Char('s');
        return QString::number(minutes) + QLatin1Char('m');
    }
    // minutes is the whole length, not the part past the hour: 90 minutes gives hours 1 and rest
    // 30, while 2 h 0 min 45 s gives rest 0 and reads "2h".
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QLatin1Char('h');
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + QLatin1Char('m');
}

} // namespace tavrin::models
