#include "state/read_models/insight_totals.h"

#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "platform/base/off_thread.h"

#include <coroutine>
#include <deque>
#include <exception>
#include <map>
#include <utility>
#include <vector>

namespace tavrin::state {

namespace {

using data::TaskBlock;

// What one task adds to the figures.
struct Share {
    QString lane;
    Duration focused;
    bool repeat = false;
    std::optional<qint64> completedAt;  // microseconds, for a completed task
};

Share shareOf(const TaskBlock& row)
{
    Share s;
    s.lane = row.trackId;
    // As the store is asked: a list written "[]" is not decoded.
    if (row.completedSegmentsJson != QLatin1String("[]"))
        for (const auto& segment : models::decodeCompletedSegments(row.completedSegmentsJson))
            s.focused += segment.end - segment.start;
    if (row.state == QLatin1String("completed")) {
        s.repeat = row.recurrenceId || row.streakGroupId;
        TaskBlock probe;
        probe.historyJson = row.historyJson;
        s.completedAt = models::TaskBlockX::completedAt(probe).value_or(row.updatedAt).microsecondsSinceEpoch();
    }
    return s;
}

// The figures and every task's share of them; touched by one step at a time.
struct Tally {
    QHash<QString, Share> shares;
    InsightTotals::Figures sums;
    std::map<qint64, QSet<QString>> completions;
    quint64 serial = 0;  // of the list taken last
    bool valid = false;

    void add(const TaskBlock& row)
    {
        Share s = shareOf(row);
        if (s.focused != Duration::zero())
            sums.focusedByLane[s.lane] += s.focused;
        if (s.repeat)
            ++sums.repeatsByLane[s.lane];
        if (s.completedAt)
            completions[*s.completedAt].insert(row.id);
        shares.insert(row.id, std::move(s));
    }

    void remove(const QString& id)
    {
        const auto it = shares.constFind(id);
        if (it == shares.cend())
            return;
        const Share& s = *it;
        if (s.focused != Duration::zero()) {
            auto lane = sums.focusedByLane.find(s.lane);
            *lane -= s.focused;
            if (*lane == Duration::zero())
                sums.focusedByLane.erase(lane);
        }
        if (s.repeat) {
            auto lane = sums.repeatsByLane.find(s.lane);
            if (--*lane == 0)
                sums.repeatsByLane.erase(lane);
        }
        if (s.completedAt) {
            auto at = completions.find(*s.completedAt);
            at->second.remove(id);
            if (at->second.isEmpty())
                completions.erase(at);
        }
        shares.erase(it);
    }

    void clear()
    {
        shares.clear();
        sums = {};
        completions.clear();
        valid = false;
    }

    void take(const data::PatchedList<TaskBlock>& list)
    {
        const auto& change = list.change;
        if (!valid || !change || change->whole() || change->after != serial) {
            clear();
            shares.reserve(list.rows.size());
            for (const TaskBlock& row : list.rows)
                add(row);
        } else {
            for (const TaskBlock& row : change->leftRows)
                remove(row.id);
            for (const qsizetype place : change->read)
                add(list.rows.at(place));
        }
        serial = change ? change->serial : 0;
        valid = true;
    }

    InsightTotals::Figures figures() const
    {
        InsightTotals::Figures out = sums;
        if (!completions.empty()) {
            const auto& [at, ids] = *completions.rbegin();
            out.lastCompletedAt = DateTime::fromMicrosecondsSinceEpoch(at);
            out.lastCompletedIds = QStringList(ids.cbegin(), ids.cend());
            out.lastCompletedIds.sort();
        }
        return out;
    }
};

} // namespace

InsightTotals::Figures InsightTotals::of(const data::SharedRows<TaskBlock>& rows)
{
    Tally t;
    for (const TaskBlock& row : rows)
        t.add(row);
    return t.figures();
}

struct InsightTotals::Core {
    std::shared_ptr<data::AppDatabase> db;
    Subscription sub;
    quint64 delivered = 0;  // lists heard
    quint64 taken = 0;      // of those, the ones the figures hold
    std::deque<std::pair<quint64, data::PatchedList<TaskBlock>>> pending;
    bool draining = false;
    bool failed = false;  // the list failed: nothing more comes
    std::optional<Figures> figures;  // none while a row cannot be read
    std::shared_ptr<Tally> tally = std::make_shared<Tally>();
    std::vector<std::coroutine_handle<>> waiters;

    void wake()
    {
        for (auto h : std::exchange(waiters, {}))
            h.resume();
    }

    static Task<void> drain(std::shared_ptr<Core> self)
    {
        self->draining = true;
        while (!self->pending.empty()) {
            auto [number, list] = std::move(self->pending.front());
            self->pending.pop_front();
            std::optional<Figures> next;
            try {
                next = co_await offThread([tally = self->tally, list = std::move(list)] {
                    try {
                        tally->take(list);
                    } catch (...) {
                        tally->clear();
                        throw;
                    }
                    return tally->figures();
                });
            } catch (...) {
                // The figures are then read from the store, which reports the row.
            }
            self->figures = std::move(next);
            self->taken = number;
            self->wake();
        }
        self->draining = false;
    }
};

InsightTotals::InsightTotals(std::shared_ptr<data::AppDatabase> db) : m_core(std::make_shared<Core>())
{
    m_core->db = std::move(db);
    std::weak_ptr<Core> weak = m_core;
    m_core->sub = m_core->db->watchAllChanges().listen(
        [weak](const data::PatchedList<TaskBlock>& list) {
            auto core = weak.lock();
            if (!core)
                return;
            core->pending.emplace_back(++core->delivered, list);
            if (!core->draining)
                fireAndLog(QStringLiteral("insight totals"), Core::drain(core));
        },
        [weak](std::exception_ptr) {
            if (auto core = weak.lock()) {
                core->failed = true;
                core->figures.reset();
                core->taken = core->delivered;
                core->wake();
            }
        });
}

InsightTotals::~InsightTotals()
{
    m_core->sub.cancel();
}

Task<std::optional<InsightTotals::Figures>> InsightTotals::current()
{
    struct Wait {
        Core& core;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> h) { core.waiters.push_back(h); }
        void await_resume() const {}
    };
    const std::shared_ptr<Core> core = m_core;
    const int behind = core->db->allTasksRunsBehind();
    if (behind < 0)
        co_return std::nullopt;
    const quint64 target = core->delivered + quint64(behind);
    while (core->taken < target && !core->failed)
        co_await Wait{*core};
    co_return core->failed ? std::nullopt : core->figures;
}

} // namespace tavrin::state
