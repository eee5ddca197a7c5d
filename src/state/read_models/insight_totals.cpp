#include "state/read_models/insight_totals.h"

#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"

#include <set>
#include <utility>

namespace tavrin::state {

using data::TaskBlock;

namespace {

// What one task adds to the figures.
struct Share {
    QString lane;
    Duration focused;
    Duration onDay;
    bool repeat = false;
    std::optional<qint64> completedAt;  // microseconds, for a completed task
    int completedHour = -1;             // the local hour of a completed task's start
    bool completedInHistory = false;    // completedAt is the history's, not the last update
    DateTime start;
    bool scheduledOnDay = false;
    bool finishedOnDay = false;
    bool missed = false;
    bool waiting = false;
};

// Local midnight of the moment's day, and the next one.
std::pair<DateTime, DateTime> dayOf(const DateTime& moment)
{
    const DateTime start = moment.toLocal().dateOnly();
    return {start, start.addDays(1).dateOnly()};
}

// The share of a row; `was` is the share of the row it replaces when that
// row had the same worked segments and history, whose decoded figures then
// hold as they were.
Share shareOf(const TaskBlock& row, const std::pair<DateTime, DateTime>& day, const Share* was = nullptr)
{
    Share s;
    s.lane = row.trackId;
    s.start = row.start;
    if (was) {
        s.focused = was->focused;
        s.onDay = was->onDay;
    } else if (row.completedSegmentsJson != QLatin1String("[]")) {
        // As the store is asked: a list written "[]" is not decoded.
        for (const auto& segment : models::workedSpans(models::decodeCompletedSegments(row.completedSegmentsJson))) {
            s.focused += segment.end - segment.start;
            const DateTime a = std::max(segment.start, day.first);
            const DateTime b = std::min(segment.end, day.second);
            if (b.isAfter(a))
                s.onDay += b - a;
        }
    }
    s.waiting = row.unscheduled;
    s.missed = !row.unscheduled && row.state == QLatin1String("missed");
    s.scheduledOnDay = !row.unscheduled && row.start.isBefore(day.second) && row.end.isAfter(day.first);
    s.finishedOnDay = s.scheduledOnDay && row.state == QLatin1String("completed");
    if (row.state == QLatin1String("completed")) {
        s.repeat = row.recurrenceId || row.streakGroupId;
        std::optional<DateTime> inHistory;
        if (was && was->completedAt) {
            // The history was read for the row before: what it gave holds.
            if (was->completedInHistory)
                inHistory = DateTime::fromMicrosecondsSinceEpoch(*was->completedAt);
        } else {
            TaskBlock probe;
            probe.historyJson = row.historyJson;
            inHistory = models::TaskBlockX::completedAt(probe);
        }
        s.completedInHistory = inHistory.has_value();
        s.completedAt = inHistory.value_or(row.updatedAt).microsecondsSinceEpoch();
        s.completedHour = was && was->completedHour >= 0 && was->start == row.start ? was->completedHour
                                                                                    : row.start.toLocal().hour();
    }
    return s;
}

} // namespace

// The figures and every task's share of them; touched by one step at a time.
struct InsightTotals::Tally {
    QHash<QString, Share> shares;
    InsightTotals::Figures sums;
    // (microseconds, id) of every completed task: a set of its own per
    // moment cost a whole hash table each, ~1 KB a completed task.
    std::set<std::pair<qint64, QString>> completions;
    data::SharedRows<TaskBlock> rows;  // the list taken last
    quint64 serial = 0;  // of the list taken last
    bool valid = false;
    std::pair<DateTime, DateTime> day;

    static void addTo(QHash<QString, Duration>& sums, const QString& lane, Duration d)
    {
        if (d == Duration::zero())
            return;
        auto it = sums.find(lane);
        if (it == sums.end())
            it = sums.insert(lane, Duration::zero());
        *it += d;
        if (*it == Duration::zero())
            sums.erase(it);
    }

    void count(const Share& s, int by)
    {
        sums.onDay += s.scheduledOnDay ? by : 0;
        sums.finishedOnDay += s.finishedOnDay ? by : 0;
        sums.missed += s.missed ? by : 0;
        sums.waiting += s.waiting ? by : 0;
        if (s.completedHour >= 0)
            sums.completedByHour[std::size_t(s.completedHour)] += by;
    }

    void add(const TaskBlock& row) { put(row, shareOf(row, day)); }

    // A changed row in place of the row it was: its worked segments and
    // history are decoded again only when the write changed them (a move
    // or a rename leaves them alone).
    void replace(const TaskBlock& was, const TaskBlock& row)
    {
        const auto it = shares.constFind(was.id);
        const bool kept = it != shares.cend() && sameStoredText(was.completedSegmentsJson, row.completedSegmentsJson) &&
                          sameStoredText(was.historyJson, row.historyJson);
        Share s = shareOf(row, day, kept ? &*it : nullptr);
        if (it == shares.cend() || was.id != row.id) {
            remove(was.id);
            put(row, std::move(s));
            return;
        }
        // The same task: its share is changed where it is held.
        const auto at = shares.find(was.id);
        uncount(*at, was.id, s.completedAt);
        tally(s, row.id, at->completedAt);
        *at = std::move(s);
    }

    void put(const TaskBlock& row, Share s)
    {
        tally(s, row.id);
        shares.insert(row.id, std::move(s));
    }

    // Adds a task's share to the sums; its completion is listed unless it is
    // `listed` already.
    void tally(const Share& s, const QString& id, const std::optional<qint64>& listed = std::nullopt)
    {
        addTo(sums.focusedByLane, s.lane, s.focused);
        addTo(sums.focusedOnDayByLane, s.lane, s.onDay);
        if (s.repeat)
            ++sums.repeatsByLane[s.lane];
        if (s.completedAt && s.completedAt != listed)
            completions.emplace(*s.completedAt, id);
        count(s, 1);
    }

    // Takes a task's share out of the sums; its completion stays listed
    // when it is `keep`.
    void uncount(const Share& s, const QString& id, const std::optional<qint64>& keep = std::nullopt)
    {
        addTo(sums.focusedByLane, s.lane, Duration::zero() - s.focused);
        addTo(sums.focusedOnDayByLane, s.lane, Duration::zero() - s.onDay);
        if (s.repeat) {
            auto lane = sums.repeatsByLane.find(s.lane);
            if (--*lane == 0)
                sums.repeatsByLane.erase(lane);
        }
        if (s.completedAt && s.completedAt != keep)
            completions.erase({*s.completedAt, id});
        count(s, -1);
    }

    void remove(const QString& id)
    {
        const auto it = shares.constFind(id);
        if (it == shares.cend())
            return;
        uncount(*it, id);
        shares.erase(it);
    }

    void clear()
    {
        shares.clear();
        sums = {};
        completions.clear();
        valid = false;
    }

    void take(const data::PatchedList<TaskBlock>& list, const DateTime& now)
    {
        // A new day changes every task's share of it: all afresh.
        if (const auto today = dayOf(now); today != day) {
            clear();
            day = today;
        }
        followRows(*this, list);
        rows = list.rows;
    }

    InsightTotals::Held result() const { return {figures(), rows}; }

    InsightTotals::Figures figures() const
    {
        InsightTotals::Figures out = sums;
        out.day = day.first;
        if (!completions.empty()) {
            const qint64 at = completions.rbegin()->first;
            out.lastCompletedAt = DateTime::fromMicrosecondsSinceEpoch(at);
            // In id order already: the set sorts by moment, then id.
            for (auto it = completions.lower_bound({at, QString()}); it != completions.end(); ++it) {
                out.lastCompletedIds.append(it->second);
                if (const DateTime start = shares.value(it->second).start;
                    !out.lastCompletedStart || start > *out.lastCompletedStart)
                    out.lastCompletedStart = start;
            }
        }
        return out;
    }
};

InsightTotals::Figures InsightTotals::of(const data::SharedRows<TaskBlock>& rows, const DateTime& day)
{
    Tally t;
    t.day = dayOf(day);
    for (const TaskBlock& row : rows)
        t.add(row);
    return t.figures();
}

InsightTotals::InsightTotals(std::shared_ptr<data::AppDatabase> db)
    : m_follower(std::make_unique<AllTasksFollower<Tally>>(std::move(db), QStringLiteral("insight totals")))
{
}

InsightTotals::~InsightTotals() = default;

Task<std::optional<InsightTotals::Figures>> InsightTotals::current()
{
    auto held = co_await m_follower->current();
    if (!held)
        co_return std::nullopt;
    co_return std::move(held->figures);
}

Task<std::optional<InsightTotals::Held>> InsightTotals::held()
{
    return m_follower->current();
}

} // namespace tavrin::state
