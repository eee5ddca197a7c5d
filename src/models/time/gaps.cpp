/*
 * Derives planning views from task rows, a time window or a single span: free slots, gaps inside
 * groups, running tasks, day-brief lines and milestones. Nothing is kept between calls. Free slots
 * come from merging the busy spans and walking what lies between them. Briefs are made in two
 * stages: rows are sorted into ordered buckets, then the buckets become scored lines for two
 * panels. Grouping and sorting work on pointers into the caller's rows, while the results hold
 * copies.
 */
#include "models/time/gaps.h"

#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace tavrin::models {

using data::TaskBlock;

namespace {

// A row takes time on the timeline: placed on a lane, not in the trash, and
// spanning a positive stretch (spans are half-open, so an empty one holds
// nothing).
bool occupiesTime(const TaskBlock& row) { return !row.deleted && !row.unscheduled && row.end > row.start; }

// A title of nothing but white space counts as missing, so a line never shows a blank name.
QString titleOf(const TaskBlock& row)
{
    const QString title = row.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled task") : title;
}

// These compare one time and leave ties open; the callers use stable_sort, so rows with equal
// times keep their input order.
bool byStart(const TaskBlock* a, const TaskBlock* b) { return a->start < b->start; }
bool byEnd(const TaskBlock* a, const TaskBlock* b) { return a->end < b->end; }

} // namespace

// ---- free slots ----

DateTime snapUp15(const DateTime& time)
{
    const DateTime::Fields f = time.fields();
    // Everything finer than a minute, so that 09:15:00.001 is not taken for an exact quarter hour.
    const Duration belowMinute = Duration::fromSeconds(f.second) + Duration::fromMicroseconds(
                                     std::int64_t{f.millisecond} * 1000 + f.microsecond);
    if (f.minute % 15 == 0 && belowMinute == Duration::zero())
        return time;
    // Drops to the whole minute first, then adds the minutes missing to the next quarter: 09:07:30
    // becomes 09:07, then 8 minutes more give 09:15. From 09:15:00.001 the full 15 are added,
    // giving 09:30.
    return time - belowMinute + Duration::fromMinutes(15 - f.minute % 15);
}

// Works in four passes: clip the busy rows to the window, merge them, take the stretches between
// them, then look for one slot in each stretch until the limit is reached.
QList<GapCandidate> findGaps(Duration length, const DateTime& windowStart, const DateTime& windowEnd,
                             const QList<TaskBlock>& rows)
{
    QList<GapCandidate> out;
    // A negative length would "fit" anywhere and give slots that end
    // before they start.
    if (length <= Duration::zero() || !(windowEnd > windowStart))
        return out;

    std::vector<std::pair<DateTime, DateTime>> busy;
    busy.reserve(static_cast<std::size_t>(rows.size()));
    for (const TaskBlock& row : rows) {
        // Strict tests leave out rows that merely touch an edge of the window. Clipping the rest
        // keeps the later passes from handling times outside it.
        if (occupiesTime(row) && row.end > windowStart && row.start < windowEnd)
            busy.emplace_back(std::max(row.start, windowStart), std::min(row.end, windowEnd));
    }
    std::sort(busy.begin(), busy.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::pair<DateTime, DateTime>> merged;
    for (const auto& interval : busy) {
        // Needs the sort by start above, so that comparing with the last merged span is enough.
        // Touching spans join as well. The max matters for a nested row: 09:00–12:00 followed by
        // 10:00–11:00 must still end at 12:00.
        if (!merged.empty() && interval.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, interval.second);
        else
            merged.push_back(interval);
    }

    std::vector<std::pair<DateTime, DateTime>> free;
    // The cursor marks the end of the busy time seen so far; whatever lies between it and the next
    // busy span is free.
    DateTime cursor = windowStart;
    for (const auto& interval : merged) {
        if (interval.first > cursor)
            free.emplace_back(cursor, interval.first);
        cursor = std::max(cursor, interval.second);
    }
    // The stretch after the last busy span, or the whole window when nothing is busy.
    if (windowEnd > cursor)
        free.emplace_back(cursor, windowEnd);

    const Duration hour = Duration::fromHours(1);
    for (const auto& [freeStart, freeEnd] : free) {
        // Snapping only moves later, so a stretch shorter than the slot
        // cannot hold it; this spares the zone look-ups of crowded days.
        if (freeEnd - freeStart < length)
            continue;
        // Hourly steps hold the start on its quarter while moving out of the night: a stretch free
        // from 05:20 tries 05:30 and 06:30, then takes 07:30 if the slot still ends within the
        // stretch. The first hit ends the search.
        for (DateTime t = snapUp15(freeStart); t + length <= freeEnd; t = t + hour) {
            const int h = t.hour();
            if (h >= 7 && h <= 22) {
                out.append({t, t + length});
                break;
            }
        }
        if (out.size() >= kMaxGapCandidates)
            break;
    }
    return out;
}

// ---- group gaps ----

namespace {

// One body serves both row containers. Iterating must yield references to stored elements, because
// their addresses are kept until the function returns.
template <typename Rows>
QList<GroupGap> groupGapsOf(const Rows& rows)
{
    // group id -> lanes in the order first met -> rows of that lane.
    struct Lane {
        QString trackId;
        std::vector<const TaskBlock*> rows;
    };
    struct Group {
        QString groupId;
        std::vector<Lane> lanes;
    };
    std::vector<Group> groups;
    // Maps a group id to its position in groups. The vector keeps the order of first meeting,
    // which a hash does not, and positions stay valid when the vector grows, where pointers would
    // not.
    QHash<QString, std::size_t> groupIndex;
    for (const TaskBlock& row : rows) {
        if (!row.groupId || row.groupId->isEmpty() || row.deleted || row.unscheduled)
            continue;
        auto found = groupIndex.constFind(*row.groupId);
        if (found == groupIndex.constEnd()) {
            // The size is read before the push below, so it is the position the new group is about
            // to get.
            found = groupIndex.insert(*row.groupId, groups.size());
            groups.push_back({*row.groupId, {}});
        }
        // This reference holds for the rest of this pass; a later push to groups may move the
        // elements.
        Group& group = groups[*found];
        // A plain search in the order lanes were met. It also keeps equal group ids on different
        // lanes apart, so no gap spans two lanes.
        auto lane = std::find_if(group.lanes.begin(), group.lanes.end(),
                                 [&](const Lane& l) { return l.trackId == row.trackId; });
        if (lane == group.lanes.end()) {
            group.lanes.push_back({row.trackId, {}});
            lane = group.lanes.end() - 1;
        }
        lane->rows.push_back(&row);
    }

    QList<GroupGap> out;
    for (Group& group : groups) {
        for (Lane& lane : group.lanes) {
            std::stable_sort(lane.rows.begin(), lane.rows.end(), byStart);
            for (std::size_t i = 1; i < lane.rows.size(); ++i) {
                const TaskBlock* earlier = lane.rows[i - 1];
                const TaskBlock* later = lane.rows[i];
                // The strict test means touching or overlapping neighbours give no gap:
                // 09:00–10:00 before a 10:00 start yields nothing, before a 10:30 start it yields
                // 10:00–10:30.
                if (earlier->end < later->start)
                    out.append({earlier->end, later->start, group.groupId, lane.trackId});
            }
        }
    }
    return out;
}

} // namespace

QList<GroupGap> findGroupGaps(const QList<TaskBlock>& rows)
{
    return groupGapsOf(rows);
}

QList<GroupGap> findGroupGaps(const data::SharedRows<TaskBlock>& rows)
{
    return groupGapsOf(rows);
}

std::optional<GroupGap> groupGapContaining(const QList<GroupGap>& gaps, const DateTime& start, const DateTime& end,
                                           const QString& trackId)
{
    for (const GroupGap& gap : gaps) {
        // Both edges are inclusive, so a range that fills the gap exactly is accepted.
        if (gap.trackId == trackId && gap.start <= start && gap.end >= end)
            return gap;
    }
    return std::nullopt;
}

// ---- running tasks ----

namespace {

template <typename Rows>
QList<TaskBlock> activeOf(const Rows& rows, const DateTime& now)
{
    std::vector<const TaskBlock*> running;
    for (const TaskBlock& row : rows) {
        if (row.deleted || row.unscheduled)
            continue;
        const BlockState state = BlockStateX::fromName(row.state);
        // Checked ahead of the times, so a task finished early does not count as running for the
        // rest of its planned span.
        if (state == BlockState::completed || state == BlockState::cancelled)
            continue;
        // Half-open: a task starting at this moment runs, one ending at this moment does not. Of
        // two back-to-back tasks just one is picked.
        if (row.start <= now && row.end > now)
            running.push_back(&row);
    }
    std::stable_sort(running.begin(), running.end(), byEnd);
    QList<TaskBlock> out;
    out.reserve(static_cast<qsizetype>(running.size()));
    // Rows are copied out, so the result does not hang on the pointers gathered above.
    for (const TaskBlock* row : running)
        out.append(*row);
    return out;
}

} // namespace

QList<TaskBlock> currentlyActiveBlocks(const QList<TaskBlock>& rows, const DateTime& now)
{
    return activeOf(rows, now);
}

QList<TaskBlock> currentlyActiveBlocks(const data::SharedRows<TaskBlock>& rows, const DateTime& now)
{
    return activeOf(rows, now);
}

// ---- day briefs ----

namespace {

// The rows that matter for a brief, split by their standing at one moment. A row lands in one
// bucket at most. The pointers lead into the caller's rows, so a Buckets must not outlive them.
struct Buckets {
    std::vector<const TaskBlock*> done;
    std::vector<const TaskBlock*> running;
    std::vector<const TaskBlock*> later;
    std::vector<const TaskBlock*> tomorrow;
    std::vector<const TaskBlock*> overdue;
};

// The order of the tests carries the meaning: the stored state is judged before the clock, and
// each later branch relies on the earlier ones having failed.
template <typename Rows>
Buckets sortIntoBuckets(const Rows& rows, const DateTime& now)
{
    // Calendar days, so a daylight-saving day is still one whole day.
    const DateTime today = now.dateOnly();
    const DateTime tomorrow = now.addDays(1).dateOnly();
    const DateTime dayAfter = now.addDays(2).dateOnly();

    Buckets b;
    for (const TaskBlock& row : rows) {
        if (row.deleted || row.unscheduled)
            continue;
        // Overlap rather than start date, so a task from 23:00 yesterday to 00:30 today belongs to
        // today, while one that ended at today's midnight does not.
        const bool overlapsToday = row.start < tomorrow && row.end > today;
        const BlockState state = BlockStateX::fromName(row.state);
        if (state == BlockState::completed) {
            if (overlapsToday)
                b.done.push_back(&row);
        } else if (state == BlockState::cancelled) {
            continue;
        } else if (row.start <= now && row.end > now) {
            b.running.push_back(&row);
        } else if (row.start > now && row.start < tomorrow) {
            b.later.push_back(&row);
        } else if (row.start >= tomorrow && row.start < dayAfter) {
            b.tomorrow.push_back(&row);
        } else if (row.start >= dayAfter) {
            continue;
        } else if (row.end <= now && overlapsToday) {
            // Reached by unfinished rows that have ended. Those that ended before today are
            // dropped here, so old leftovers do not pile up as overdue.
            b.overdue.push_back(&row);
        }
    }
    // The brief builders rely on these orders: the front of later is the next task, and the front
    // of overdue is the one that ended last. The done rows are just counted and summed, so they
    // need no order.
    std::stable_sort(b.running.begin(), b.running.end(), byEnd);
    std::stable_sort(b.overdue.begin(), b.overdue.end(),
                     [](const TaskBlock* x, const TaskBlock* y) { return x->end > y->end; });
    std::stable_sort(b.later.begin(), b.later.end(), byStart);
    std::stable_sort(b.tomorrow.begin(), b.tomorrow.end(), byStart);
    return b;
}

// Builds one brief line. A null task marks a summary line, which then carries no task id.
DayBrief line(BriefSlot slot, const char* label, QString text, std::optional<QString> detail,
              const TaskBlock* task, int score)
{
    return {slot,
            QString::fromLatin1(label),
            std::move(text),
            std::move(detail),
            task ? std::optional<QString>(task->id) : std::nullopt,
            score};
}

// Adds up the planned spans of the finished rows, so two tasks of 45 minutes read "1h 30m of
// work". Rows that overlap each other count in full.
QString completedSummary(const std::vector<const TaskBlock*>& done)
{
    Duration total;
    for (const TaskBlock* row : done)
        total += row->end - row->start;
    return formatDuration(total) + QStringLiteral(" of work");
}

// Lines are appended by topic, not by rank; the scores decide the final order once sortByScore
// runs.
QList<DayBrief> nowBriefs(const Buckets& b, const DateTime& now)
{
    constexpr BriefSlot slot = BriefSlot::now;
    QList<DayBrief> out;
    for (const TaskBlock* row : b.running)
        out.append(line(slot, "NOW", titleOf(*row), formatDuration(row->end - now) + QStringLiteral(" left"), row,
                        100));
    if (!b.overdue.empty()) {
        const TaskBlock* first = b.overdue.front();
        out.append(line(slot, "OVERDUE", titleOf(*first),
                        QStringLiteral("ended ") + formatDuration(now - first->end) + QStringLiteral(" ago"), first,
                        90));
    }
    // The count includes the task already named in the line above, so with three overdue rows this
    // one says 3.
    if (b.overdue.size() > 1)
        out.append(line(slot, "OVERDUE", QString::number(b.overdue.size()) + QStringLiteral(" tasks slipped today"),
                        QStringLiteral("reopen or let them go"), nullptr, 60));
    if (b.running.empty() && !b.later.empty()) {
        const DateTime next = b.later.front()->start;
        // A shorter break is not worth a line. At 60 seconds exactly there is still none, so the
        // text never falls to a count of seconds.
        if (next - now > Duration::fromSeconds(60))
            out.append(line(slot, "FREE", QStringLiteral("Clear for ") + formatDuration(next - now),
                            QStringLiteral("until ") + formatClock(next), nullptr, 70));
    }
    const auto big = std::find_if(b.later.begin(), b.later.end(), [](const TaskBlock* row) {
        const TaskPriority p = TaskBlockX::taskPriority(*row);
        return p == TaskPriority::high || p == TaskPriority::anyhow;
    });
    // When the first high-priority task is also the very next one, the ahead panel already leads
    // with it as "UP NEXT", and no second line is made.
    if (big != b.later.end() && big != b.later.begin()) {
        const TaskBlock* row = *big;
        out.append(line(slot, "BIG ONE TODAY", titleOf(*row),
                        formatClock(row->start) + QStringLiteral(" · ") +
                            TaskPriorityX::label(TaskBlockX::taskPriority(*row)).toLower(),
                        row, 65));
    }
    if (!b.done.empty())
        out.append(line(slot, "DONE TODAY", QString::number(b.done.size()) + QStringLiteral(" finished"),
                        completedSummary(b.done), nullptr, 40));
    // Keeps the now panel from being empty. The score of 0 has no effect on order, since this line
    // stands alone.
    if (out.isEmpty())
        out.append(line(slot, "NOW", QStringLiteral("Nothing running"), QStringLiteral("the day is yours"), nullptr, 0));
    return out;
}

QString scheduleLine(const std::vector<const TaskBlock*>& later)
{
    QStringList parts;
    // Starts at 1 because the first task has the "UP NEXT" line, and stops after two: of four
    // later tasks, the second and third are named.
    for (std::size_t i = 1; i < later.size() && i <= 2; ++i)
        parts.append(formatClock(later[i]->start) + QLatin1Char(' ') + titleOf(*later[i]));
    return parts.join(QStringLiteral(" · "));
}

QList<DayBrief> aheadBriefs(const Buckets& b, const DateTime& now)
{
    constexpr BriefSlot slot = BriefSlot::ahead;
    QList<DayBrief> out;
    if (!b.later.empty()) {
        const TaskBlock* next = b.later.front();
        out.append(line(slot, "UP NEXT", titleOf(*next),
                        formatClock(next->start) + QStringLiteral(" · in ") + formatDuration(next->start - now), next,
                        100));
        Duration remaining;
        for (const auto* list : {&b.running, &b.later}) {
            for (const TaskBlock* row : *list) {
                // Counts a running task from now on and a later one from its start: at 10:30 a
                // task from 09:00 to 11:00 adds 30 minutes.
                const Duration left = row->end - std::max(row->start, now);
                // A row that ends before it starts would otherwise take time off the total.
                if (left > Duration::zero())
                    remaining += left;
            }
        }
        if (remaining > Duration::zero())
            out.append(line(slot, "LEFT TODAY", formatDuration(remaining),
                            QString::number(b.running.size() + b.later.size()) + QStringLiteral(" still to do"),
                            nullptr, 80));
    }
    if (b.later.size() >= 2)
        out.append(line(slot, "THEN", scheduleLine(b.later),
                        QStringLiteral("finishing ") + formatClock(b.later.back()->end), nullptr, 70));
    if (b.later.empty()) {
        if (b.done.empty())
            out.append(line(slot, "REST OF TODAY", QStringLiteral("Nothing scheduled"), std::nullopt, nullptr, 90));
        else
            out.append(line(slot, "REST OF TODAY", QStringLiteral("All done"),
                            QString::number(b.done.size()) + QStringLiteral(" finished today"), nullptr, 90));
    }
    if (!b.tomorrow.empty()) {
        const TaskBlock* first = b.tomorrow.front();
        QString detail = QStringLiteral("starts ") + formatClock(first->start);
        // The count covers the whole of tomorrow, including the task named in this line.
        if (b.tomorrow.size() >= 2)
            detail += QStringLiteral(" · ") + QString::number(b.tomorrow.size()) + QStringLiteral(" planned");
        out.append(line(slot, "TOMORROW", titleOf(*first), detail, first, 50));
    }
    return out;
}

void sortByScore(QList<DayBrief>& lines)
{
    // Stability matters for equal scores: several running tasks, 100 each, stay in order of their
    // end.
    std::stable_sort(lines.begin(), lines.end(), [](const DayBrief& a, const DayBrief& b) { return a.score > b.score; });
}

template <typename Rows>
QList<DayBrief> dayBriefsOf(const Rows& rows, const DateTime& now)
{
    const Buckets b = sortIntoBuckets(rows, now);
    QList<DayBrief> out = nowBriefs(b, now);
    QList<DayBrief> ahead = aheadBriefs(b, now);
    // The panels are sorted apart and joined afterwards. One sort over both would put an ahead
    // line of 100 before a now line of 90.
    sortByScore(out);
    sortByScore(ahead);
    out.append(ahead);
    return out;
}

} // namespace

QList<DayBrief> buildDayBriefs(const QList<TaskBlock>& rows, const DateTime& now)
{
    return dayBriefsOf(rows, now);
}

QList<DayBrief> buildDayBriefs(const data::SharedRows<TaskBlock>& rows, const DateTime& now)
{
    return dayBriefsOf(rows, now);
}

// ---- playhead milestones ----

QList<PlayheadMilestone> milestonesFor(const DateTime& start, const DateTime& end)
{
    const Duration d = end - start;
    if (d <= Duration::zero())
        return {};
    const Duration quarter = d * 0.25;
    const Duration fifteen = Duration::fromMinutes(15);
    const QString quarterText = formatDuration(quarter);

    QList<PlayheadMilestone> candidates{
        {start, QStringLiteral("Started")},
        {start + quarter, quarterText + QStringLiteral(" in")},
        {start + d * 0.5, QStringLiteral("Halfway there")},
    };
    const DateTime threeQuarters = start + d * 0.75;
    // For spans over 15 minutes the three-quarter mark is kept if it falls before the
    // fifteen-minute one. At 2 hours it comes at 1:30, ahead of 1:45, and stays; at 1 hour both
    // fall on 0:45 and it gives way.
    if (d <= fifteen || threeQuarters < end - fifteen)
        candidates.append({threeQuarters, quarterText + QStringLiteral(" left")});
    // A span of exactly 15 minutes is left out, since this mark would fall on its start.
    if (d > fifteen)
        candidates.append({end - fifteen, QStringLiteral("15 minutes left — let's go")});
    // The order of appending is not the order of time: in a 20-minute span the fifteen-minute mark
    // lies at minute 5, before the halfway mark at minute 10. The thinning below needs them
    // sorted.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PlayheadMilestone& a, const PlayheadMilestone& b) { return a.at < b.at; });

    QList<PlayheadMilestone> kept;
    const Duration minGap = Duration::fromSeconds(180);
    for (const PlayheadMilestone& m : candidates) {
        // The distance is measured from the mark last kept, so replacements can chain. A 10-minute
        // span has marks 2.5 minutes apart; each replaces the one before, and just "2m left" at
        // 7:30 remains.
        if (!kept.isEmpty() && m.at - kept.last().at < minGap)
            kept.last() = m;
        else
            kept.append(m);
    }
    return kept;
}

} // namespace tavrin::models
