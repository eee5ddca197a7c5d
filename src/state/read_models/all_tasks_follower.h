#pragma once

// A figure over every task kept from the list of all tasks the app holds:
// each list that arrives is handed to a tally off the UI thread, which
// changes it by the rows the list's write named (or takes the list whole),
// and what the tally makes of it is kept for callers, who wait until it holds
// every write announced before they asked.
//
// A Tally has `void take(const data::PatchedList<data::TaskBlock>&, const
// DateTime& now)`, `Result result() const` and `void clear()`; a throw from
// take leaves the result empty until a later list can be taken.

#include "data/app_database.h"
#include "data/patched_rows.h"
#include "data/tables.h"
#include "platform/base/async.h"
#include "platform/base/debug_log.h"
#include "platform/base/off_thread.h"
#include "platform/time/date_time.h"

#include <QHash>

#include <coroutine>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::state {

// The same stored text: shared with the row before (a write that left the
// column alone), or equal.
inline bool sameStoredText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Brings a tally of each task's share up to the list: by the rows its write
// named when it follows the list taken last, else afresh (after clear(),
// which leaves `valid` false). The tally has `valid`, `serial`, `add(row)`,
// `remove(id)` and `clear()`; one with `replace(was, now)` is handed a
// changed row beside the row it was, so that what the write left alone
// need not be worked out again.
template <typename Tally>
void followRows(Tally& t, const data::PatchedList<data::TaskBlock>& list)
{
    const auto& change = list.change;
    if (t.valid && change && change->serial == t.serial)
        return;  // the list taken last, delivered again
    if (!t.valid || !change || change->whole() || change->after != t.serial) {
        t.clear();
        for (const data::TaskBlock& row : list.rows)
            t.add(row);
    } else if constexpr (requires(const data::TaskBlock& r) { t.replace(r, r); }) {
        // Rows changed where they were held (a shift of many) come back in
        // the order they left: they pair off place by place, with no table
        // of the rows that left.
        const qsizetype changed = change->leftRows.size();
        bool paired = qsizetype(change->read.size()) == changed;
        for (qsizetype k = 0; paired && k < changed; ++k)
            paired = sameStoredText(change->leftRows.at(k).id, list.rows.at(change->read[std::size_t(k)]).id);
        if (paired) {
            for (qsizetype k = 0; k < changed; ++k)
                t.replace(change->leftRows.at(k), list.rows.at(change->read[std::size_t(k)]));
            t.serial = change->serial;
            t.valid = true;
            return;
        }
        QHash<QString, const data::TaskBlock*> was;
        was.reserve(change->leftRows.size());
        for (const data::TaskBlock& row : change->leftRows)
            was.insert(row.id, &row);
        for (const qsizetype place : change->read) {
            const data::TaskBlock& row = list.rows.at(place);
            if (const auto it = was.constFind(row.id); it != was.cend()) {
                t.replace(**it, row);
                was.erase(it);
            } else {
                t.add(row);
            }
        }
        for (auto it = was.cbegin(); it != was.cend(); ++it)
            t.remove(it.key());
    } else {
        for (const data::TaskBlock& row : change->leftRows)
            t.remove(row.id);
        for (const qsizetype place : change->read)
            t.add(list.rows.at(place));
    }
    t.serial = change ? change->serial : 0;
    t.valid = true;
}

template <typename Tally>
class AllTasksFollower {
public:
    using Result = decltype(std::declval<const Tally&>().result());

    // Follows db's list of all tasks from now on.
    explicit AllTasksFollower(std::shared_ptr<data::AppDatabase> db, QString name) : m_core(std::make_shared<Core>())
    {
        m_core->db = std::move(db);
        m_core->name = std::move(name);
        std::weak_ptr<Core> weak = m_core;
        m_core->sub = m_core->db->watchAllChanges().listen(
            [weak](const data::PatchedList<data::TaskBlock>& list) {
                auto core = weak.lock();
                if (!core)
                    return;
                core->pending.emplace_back(++core->delivered, list);
                if (!core->draining)
                    fireAndLog(core->name, Core::drain(core));
            },
            [weak](std::exception_ptr) {
                if (auto core = weak.lock()) {
                    core->failed = true;
                    core->result.reset();
                    core->taken = core->delivered;
                    core->wake();
                }
            });
    }
    ~AllTasksFollower()
    {
        m_core->sub.cancel();
        // A run under way outlives this object: it must not call back.
        m_core->onTaken = nullptr;
    }
    AllTasksFollower(const AllTasksFollower&) = delete;
    AllTasksFollower& operator=(const AllTasksFollower&) = delete;

    // Called on the UI thread after each list (or run of lists) is taken:
    // a holder that shows the result follows it here rather than hearing
    // of the list from another listener of the same stream, which may be
    // told first.
    void onTaken(std::function<void()> call) { m_core->onTaken = std::move(call); }

    // The result as of every write announced so far, once the list has
    // caught up with them; none when it cannot be had from the list (it is
    // not listened to, it failed, the tally could not take a row).
    Task<std::optional<Result>> current()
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
        while (core->taken < target && !core->failed) {
            co_await Wait{*core};
            // A run asked for again may find the one before it held those
            // writes already and not run: with every list taken and no run
            // under way, the result holds every write announced.
            if (core->taken == core->delivered && core->pending.empty() && core->db->allTasksRunsBehind() == 0)
                break;
        }
        co_return core->failed ? std::nullopt : core->result;
    }

private:
    struct Core {
        std::shared_ptr<data::AppDatabase> db;
        QString name;
        Subscription sub;
        quint64 delivered = 0;  // lists heard
        quint64 taken = 0;      // of those, the ones the result holds
        std::deque<std::pair<quint64, data::PatchedList<data::TaskBlock>>> pending;
        bool draining = false;
        bool failed = false;            // the list failed: nothing more comes
        std::optional<Result> result;   // none while a row cannot be taken
        std::shared_ptr<Tally> tally = std::make_shared<Tally>();
        std::vector<std::coroutine_handle<>> waiters;
        std::function<void()> onTaken;

        void wake()
        {
            for (auto h : std::exchange(waiters, {}))
                h.resume();
        }

        static Task<void> drain(std::shared_ptr<Core> self)
        {
            self->draining = true;
            while (!self->pending.empty()) {
                // Every list that came meanwhile in one step, from the last
                // one read whole on.
                std::vector<data::PatchedList<data::TaskBlock>> lists;
                std::size_t from = 0;
                for (auto& [number, list] : self->pending) {
                    if (!list.change || list.change->whole())
                        from = lists.size();
                    lists.push_back(std::move(list));
                }
                const quint64 number = self->pending.back().first;
                self->pending.clear();
                lists.erase(lists.begin(), lists.begin() + std::ptrdiff_t(from));
                std::optional<Result> next;
                try {
                    next = co_await offThread([tally = self->tally, lists = std::move(lists)] {
                        try {
                            const DateTime now = DateTime::now();
                            for (const auto& list : lists)
                                tally->take(list, now);
                        } catch (...) {
                            tally->clear();
                            throw;
                        }
                        return tally->result();
                    });
                } catch (...) {
                    // Callers then ask the store, which reports the row.
                }
                self->result = std::move(next);
                self->taken = number;
                self->wake();
                if (self->onTaken) {
                    try {
                        // A copy: the call may replace it.
                        const std::function<void()> call = self->onTaken;
                        call();
                    } catch (...) {
                        debugLine(self->name, std::current_exception());
                    }
                }
            }
            self->draining = false;
        }
    };

    std::shared_ptr<Core> m_core;
};

} // namespace tavrin::state
