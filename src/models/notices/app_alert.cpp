/*
 * Works out which reminders are due at a given moment, without keeping any state. Tasks and
 * markers are tested against a short window after their moment, while the occasions passed in are
 * all turned into candidates. Each candidate carries a key built from its source, id and time, so
 * the same reminder found by two sweeps has the same key.
 */
#include "models/notices/app_alert.h"

#include "models/tasks/task_records.h"
#include "models/time/formatting.h"

namespace tavrin::models {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// A reminder stays due this long after its moment, so a sweep that runs a
// little late still sees it.
const Duration kWindow = Duration::fromSeconds(120);

// Both ends count: a moment of 09:00:00 is due from 09:00:00 to 09:02:00 inclusive. The first test
// is needed because a future moment gives a negative difference, which would pass the second.
bool dueAt(const DateTime& moment, const DateTime& now)
{
    return !moment.isAfter(now) && now - moment <= kWindow;
}

QString nameOr(const QString& text, const char* blank)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? s(blank) : trimmed;
}

QString boolText(bool b) { return b ? s("true") : s("false"); }

} // namespace

QList<ReminderCandidate> Reminders::candidates(const QList<data::TaskBlock>& tasks, const QList<data::Marker>& markers,
                                               const QList<DueOccasion>& occasions, const DateTime& now)
{
    QList<ReminderCandidate> out;
    for (const data::TaskBlock& task : tasks) {
        const BlockState state = BlockStateX::fromName(task.state);
        if (state != BlockState::upcoming && state != BlockState::active)
            continue;
        // A task made to begin about now needs no reminder.
        if ((task.start - task.createdAt).abs() < kWindow)
            continue;
        const DateTime start = task.start.toLocal();
        const QString name = nameOr(task.title, "Untitled task");
        const QString body = formatClock(start) + s(" to ") + formatClock(task.end.toLocal());
        const auto color = std::optional<quint32>(quint32(task.colorValue));
        // Only tasks of at least 15 minutes get a heads-up. For a 10:00 start it is due from 09:55
        // to 09:57, so it never falls in one call with the start notice, due from 10:00 to 10:02.
        if (state == BlockState::upcoming && task.end - task.start >= Duration::fromSeconds(900)
            && dueAt(start - Duration::fromSeconds(300), now)) {
            // The start is part of the key, so a task moved to another time gets a new key and can
            // be announced again.
            out.append({s("soon:") + task.id + u':' + start.toIso8601(), AlertKind::soon,
                        s("In 5 minutes \u2014 ") + name, body, color, task.id});
        }
        // Active tasks pass here too, so a task already switched from upcoming still gets its
        // start notice.
        if (dueAt(start, now)) {
            out.append({s("block:") + task.id + u':' + start.toIso8601(), AlertKind::start,
                        s("Starting now \u2014 ") + name, body, color, task.id});
        }
    }
    for (const data::Marker& marker : markers) {
        const DateTime time = marker.time.toLocal();
        if (!marker.notify || !dueAt(time, now))
            continue;
        out.append({s("marker:") + marker.id + u':' + time.toIso8601(), AlertKind::marker,
                    nameOr(marker.label, "Marker"), s("Marker at ") + formatClock(time), std::nullopt, std::nullopt});
    }
    const DateTime today = now.toLocal().dateOnly();
    for (const DueOccasion& occasion : occasions) {
        const QString name = nameOr(occasion.marker.label, "Occasion");
        const DateTime due = occasion.due.toLocal();
        const DateTime dueDay = due.dateOnly();
        ReminderCandidate c;
        // The key uses the day rather than the time, and the lead-up flag keeps the advance notice
        // and the notice on the day apart.
        c.key = s("occasion:") + occasion.marker.id + u':' + dueDay.toIso8601() + u':' + boolText(occasion.isLeadUp);
        c.kind = AlertKind::occasion;
        if (occasion.isLeadUp) {
            // Counted between calendar dates, not in hours: 1 reads " tomorrow", 3 reads " in 3
            // days".
            const int days = DateTime::daysBetweenDates(today, dueDay);
            c.title = days == 1 ? name + s(" tomorrow") : name + s(" in ") + QString::number(days) + s(" days");
            c.body = s("On ") + monthAbbreviation(due.month()) + u' ' + QString::number(due.day());
        } else {
            c.title = name;
            c.body = s("Today");
        }
        out.append(c);
    }
    return out;
}

} // namespace tavrin::models
