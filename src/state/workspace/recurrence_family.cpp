#include "state/workspace/recurrence_family.h"

#include "data/patched_rows.h"
#include "platform/base/off_thread.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/repository/task_repository_recurrence.h"
#include "state/workspace/stream_steps.h"

#include <algorithm>
#include <utility>

namespace tavrin::state {

using data::TaskBlock;

bool FamilyFollower::touches(const TaskBlock& row) const
{
    // The family is keyed by the series first, then the streak group.
    if (row.id == m_id)
        return true;
    if (m_recurrence)
        return row.recurrenceId == m_recurrence;
    return m_streak && row.streakGroupId == m_streak;
}

bool FamilyFollower::needsRead(const TaskRows& tasks) const
{
    const data::RowsChange<TaskBlock>* change = tasks.change.get();
    switch (m_serial ? follows(change, m_serial) : Follows::no) {
    case Follows::sameList:
        return false;
    case Follows::no:
        return true;
    case Follows::named:
        break;
    }
    // A row that joins the family is read with its new key, one that leaves
    // it left with its old one.
    if (std::any_of(change->leftRows.cbegin(), change->leftRows.cend(), [this](const TaskBlock& t) { return touches(t); }))
        return true;
    return std::any_of(change->read.cbegin(), change->read.cend(),
                       [&](qsizetype place) { return touches(tasks.at(place)); });
}

void FamilyFollower::took(const TaskRows& tasks, const QList<TaskBlock>& family)
{
    const auto own = std::find_if(family.cbegin(), family.cend(), [this](const TaskBlock& t) { return t.id == m_id; });
    m_recurrence = own != family.cend() ? own->recurrenceId : std::nullopt;
    m_streak = own != family.cend() ? own->streakGroupId : std::nullopt;
    m_serial = tasks.change ? tasks.change->serial : 0;
}

void FamilyFollower::passed(const TaskRows& tasks)
{
    m_serial = tasks.change ? tasks.change->serial : 0;
}

namespace {

// What `of` gives for the family, read again when the rows may have changed
// it, else what it gave before.
template <typename U>
Task<U> nextOf(std::shared_ptr<TaskRepository> repo, std::shared_ptr<FamilyFollower> follower,
               std::shared_ptr<std::optional<U>> last, std::function<U(const TaskList&)> of, TaskRows tasks)
{
    // Handed out as a copy: a returned lvalue is moved from.
    if (*last && !follower->needsRead(tasks)) {
        follower->passed(tasks);
        co_return U(**last);
    }
    const TaskList family = co_await repo->recurrenceFamily(follower->id());
    follower->took(tasks, family);
    *last = of(family);
    co_return U(**last);
}

template <typename U>
Stream<U> followFamily(Ref& ref, const QString& id, std::function<U(const TaskList&)> of)
{
    auto repo = ref.watch(taskRepositoryProvider);
    // One job at a time, so the follower is never shared between two.
    auto follower = std::make_shared<FamilyFollower>(id);
    auto last = std::make_shared<std::optional<U>>();
    return eachInOrder<TaskRows, U>(valuesOf<TaskRows>(ref, allBlocksProvider),
                                    [repo, follower, last, of = std::move(of)](TaskRows tasks) {
                                        return nextOf<U>(repo, follower, last, of, std::move(tasks));
                                    });
}

} // namespace

const StreamProviderFamily<TaskList, QString> recurrenceFamilyProvider =
    StreamProviderFamily<TaskList, QString>(
        [](Ref& ref, const QString& id) {
            return followFamily<TaskList>(ref, id, [](const TaskList& family) { return family; });
        },
        QStringLiteral("recurrenceFamily"))
        .autoDispose();

const StreamProviderFamily<QList<double>, QString> weekdayPatternProvider =
    StreamProviderFamily<QList<double>, QString>(
        [](Ref& ref, const QString& id) { return followFamily<QList<double>>(ref, id, weekdayRatios); },
        QStringLiteral("weekdayPattern"))
        .autoDispose();

} // namespace tavrin::state
