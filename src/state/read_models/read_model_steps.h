#pragma once

// Plumbing shared by the dashboard's read models (insights, statistics, the
// day brief): a store query after every change of the tasks, and the local
// time and day that the figures about today follow.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "platform/time/date_time.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/stream_steps.h"

#include <QString>

#include <functional>
#include <memory>

namespace tavrin::state::read_models {

// After every list of watchAll, the query's result, one at a time in
// arrival order. The first failure ends the stream and is written to the
// debug line as "could not read <what> — <error>".
template <typename U>
Stream<U> queryOnEveryChange(Ref& ref, const QString& what,
                             std::function<Task<U>(std::shared_ptr<TaskRepository>)> query)
{
    auto repo = ref.watch(taskRepositoryProvider);
    return untilFirstError(eachInOrder<data::SharedRows<data::TaskBlock>, U>(
                               repo->watchAll(),
                               [repo, query = std::move(query)](data::SharedRows<data::TaskBlock>) { return query(repo); }),
                           QStringLiteral("could not read ") + what);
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
                                      AboutToday today = AboutToday::no)
{
    return StreamProvider<U>(
               [what = std::move(what), query = std::move(query), today](Ref& ref) {
                   if (today == AboutToday::yes)
                       watchLocalDay(ref);
                   return queryOnEveryChange<U>(ref, what, query);
               },
               std::move(name))
        .autoDispose();
}

// The minute tick's time (now while it has none), watched.
DateTime watchMinuteTick(Ref& ref);

} // namespace tavrin::state::read_models
