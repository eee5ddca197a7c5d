#pragma once

// Plumbing shared by the dashboard's read models (insights, statistics, the
// day brief): a store query after the changes of the tasks that can move
// it, and the local time and day that the figures about today follow.

#include "data/app_database.h"
#include "data/patched_rows.h"
#include "data/tables.h"
#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "platform/time/date_time.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/stream_steps.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state::read_models {

// Which rows a figure reads. A write whose rows, as they were and as they
// are now, all fail the test cannot change the figure; none: every write can.
using RowTest = std::function<bool(const data::TaskBlock&)>;

// Whether a list of all tasks may change a figure that reads the rows
// passing `reads`, the figure having been worked out after the list of
// `serial` (`heard` false: after none).
inline bool mayChange(const RowTest& reads, bool heard, quint64 serial, const data::PatchedList<data::TaskBlock>& list)
{
    const auto& change = list.change;
    if (heard && change && change->serial == serial)
        return false;  // the same list, delivered again
    if (!heard || !reads || !change || change->whole() || change->after != serial)
        return true;
    for (const data::TaskBlock& row : change->leftRows)
        if (reads(row))
            return true;
    for (const qsizetype place : change->read)
        if (reads(list.rows.at(place)))
            return true;
    return false;
}

namespace detail {

template <typename U>
struct ChangeQuery {
    std::shared_ptr<TaskRepository> repo;
    std::function<Task<U>(std::shared_ptr<TaskRepository>)> query;
    RowTest reads;
    WeakStreamController<U> out;
    Subscription sub;
    // Until the first list comes, every write of tasks may change the figure.
    Subscription tables;
    bool heard = false;
    quint64 serial = 0;   // of the list heard last
    bool due = false;     // a list came that the last result may not hold
    bool running = false;
    // Bumped when the last listener leaves, so that a run still under way
    // then delivers nothing.
    std::uint64_t epoch = 0;
};

// One run of the query beside the worker, on a read of its own: the
// worker's writes never wait behind a figure, and figures run side by side.
template <typename U>
Task<U> readOnce(std::shared_ptr<ChangeQuery<U>> s)
{
    const std::shared_ptr<TaskRepository> reading = s->repo->readingSnapshot();
    std::exception_ptr error;
    try {
        U result = co_await s->query(reading);
        reading->endReading();
        co_return result;
    } catch (...) {
        error = std::current_exception();
    }
    reading->endReading();
    std::rethrow_exception(error);
}

template <typename U>
Task<void> queryWhileDue(std::shared_ptr<ChangeQuery<U>> s)
{
    const std::uint64_t epoch = s->epoch;
    s->running = true;
    while (s->due) {
        s->due = false;
        if (!co_await stream_detail::deliverResult<U>([s] { return readOnce<U>(s); }, s->out,
                                                      [s, epoch] { return s->epoch == epoch; }))
            co_return;
    }
    s->running = false;
}

} // namespace detail

// The query's result at once, and again after every list of all tasks
// whose write named a row that `reads` passes (as it was or as it is). The
// list of all tasks comes late at start (it reads every row), so the first
// run does not wait for it; until it comes, every write of tasks runs the
// query again. One run at a time: the writes that come while one runs are
// answered by a single run after it, which reads the store as it is by
// then, so a stream of writes keeps no queue of runs. The first failure
// ends the stream and is written to the debug line as "could not read
// <what> — <error>".
template <typename U>
Stream<U> queryOnEveryChange(Ref& ref, const QString& what,
                             std::function<Task<U>(std::shared_ptr<TaskRepository>)> query, RowTest reads = {})
{
    StreamController<U> controller;
    auto s = std::make_shared<detail::ChangeQuery<U>>();
    s->repo = ref.watch(taskRepositoryProvider);
    s->query = std::move(query);
    s->reads = std::move(reads);
    s->out = WeakStreamController<U>(controller);
    std::weak_ptr<detail::ChangeQuery<U>> weak = s;
    controller.setOnFirstListen([s, weak] {
        const auto runIfDue = [](const std::shared_ptr<detail::ChangeQuery<U>>& self) {
            if (self->due && !self->running)
                detail::queryWhileDue<U>(self);
        };
        s->tables = s->repo->database()->connection().onTablesChanged([weak, runIfDue](const sql::TableSet& tables) {
            auto self = weak.lock();
            if (!self || self->heard || !tables.contains(data::TaskBlock::table().name))
                return;
            self->due = true;
            runIfDue(self);
        });
        s->sub = s->repo->database()->watchAllChanges().listen(
            [weak, runIfDue](const data::PatchedList<data::TaskBlock>& list) {
                auto self = weak.lock();
                if (!self)
                    return;
                // The first list holds no write the runs since the first
                // listener have not read: those after it ran again above.
                if (self->heard && mayChange(self->reads, self->heard, self->serial, list))
                    self->due = true;
                self->heard = true;
                self->tables.cancel();
                self->serial = list.change ? list.change->serial : 0;
                runIfDue(self);
            },
            [weak](std::exception_ptr error) {
                if (auto self = weak.lock())
                    self->out.addError(error);
            });
        s->due = true;
        runIfDue(s);
    });
    controller.setOnLastCancel([s] {
        s->sub.cancel();
        s->tables.cancel();
        s->heard = false;
        s->due = false;
        s->running = false;
        ++s->epoch;
        s->out.reset();
    });
    return untilFirstError(controller.stream(), QStringLiteral("could not read ") + what);
}

// Local midnight of the minute tick's day, watched: the holder is built
// again when the local date changes, and only then.
DateTime watchLocalDay(Ref& ref);

enum class AboutToday { no, yes };

// A holder over queryOnEveryChange, dropped when unwatched; one about today
// also starts again when the local date changes.
template <typename U>
StreamProvider<U> changeQueryProvider(QString name, QString what,
                                      std::function<Task<U>(std::shared_ptr<TaskRepository>)> query,
                                      AboutToday today = AboutToday::no, RowTest reads = {})
{
    return StreamProvider<U>(
               [what = std::move(what), query = std::move(query), today, reads = std::move(reads)](Ref& ref) {
                   if (today == AboutToday::yes)
                       watchLocalDay(ref);
                   return queryOnEveryChange<U>(ref, what, query, reads);
               },
               std::move(name))
        .autoDispose();
}

// The minute tick's time (now while it has none), watched.
DateTime watchMinuteTick(Ref& ref);

} // namespace tavrin::state::read_models
