/*
 * Derives the day brief, free slots, group lists and stack summaries from the task streams and a
 * clock. Ticks feed one time stream, which the brief reads directly and other read models reach
 * through the two watch functions. The brief and the gap finder work on the timed rows near the
 * span they need, while a group's members are kept by a builder that runs off the UI thread and
 * carries its state from one list to the next. The stack summary is queried from the repository
 * instead.
 */
#include "state/read_models/day_brief_providers.h"

#include "data/app_database.h"
#include "data/patched_rows.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/off_thread.h"
#include "platform/time/clock.h"
#include "state/read_models/read_model_steps.h"
#include "state/workspace/stream_steps.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tavrin::state {

using data::TaskBlock;
using models::BriefSlot;
using models::DayBrief;
using models::GapCandidate;
using Repo = std::shared_ptr<TaskRepository>;

namespace {

DateTime nowTime()
{
    return Clock::current().now();
}

TaskRows allBlocksOf(Ref& ref)
{
    return ref.watch(allBlocksProvider).valueOr({});
}

const StreamProvider<DateTime> minuteTickProvider(
    [](Ref& ref) {
        // The current time goes in before the ticker starts, so a watcher need not wait 30 s for a
        // first value. The tick closure holds a copy of the controller that feeds the same stream.
        StreamController<DateTime> controller;
        controller.add(nowTime());
        auto ticks = std::make_shared<Subscription>(ref.watch(minuteTickerProvider)->every(
            kMinuteTickPeriod, [controller]() mutable { controller.add(nowTime()); }));
        ref.onDispose([ticks] { ticks->cancel(); });
        return controller.stream();
    },
    QStringLiteral("minuteTick"));

// Both slots come from one run of the rule, over the tasks of today and
// tomorrow alone (the rule looks at no others).
const Provider<QList<DayBrief>> allDayBriefsProvider(
    [](Ref& ref) {
        const DateTime now = read_models::watchMinuteTick(ref);
        const auto timed = ref.watch(timedRowsProvider).valueOr(nullptr);
        // At 15:00 on 14 May the span runs from the start of 14 May to the start of 16 May. Until
        // the timed rows are read the rule runs over an empty list.
        const QList<TaskBlock> near =
            timed ? timed->overlapping(now.dateOnly(), now.addDays(2).dateOnly()) : QList<TaskBlock>();
        return models::buildDayBriefs(near, now);
    },
    QStringLiteral("allDayBriefs"));

// ---- gap finder ----

// The tasks other than the subject that may overlap [from, to].
QList<TaskBlock> busyNear(const TimedRows& tasks, const QString& subjectId, const DateTime& from, const DateTime& to)
{
    QList<TaskBlock> out = tasks.overlapping(from, to);
    // The subject must not count as busy, or the place it holds now would block the slots around
    // it.
    out.removeIf([&subjectId](const TaskBlock& t) { return t.id == subjectId; });
    return out;
}

// ---- stacks ----

Task<std::optional<TaskRepository::StackSummary>> stackOf(Repo r, QString id)
{
    const std::optional<TaskBlock> row = co_await r->database()->getBlock(id);
    if (!row || !row->streakGroupId)
        co_return std::nullopt;
    const QString stackId = *row->streakGroupId;
    const QList<data::HabitStack> stacks = co_await r->database()->getAllStacks();
    // The id on the task may name a stack that no longer exists; looking it up first gives none in
    // that case, rather than a summary with a blank stack.
    const auto it = std::find_if(stacks.begin(), stacks.end(), [&](const data::HabitStack& s) { return s.id == stackId; });
    if (it == stacks.end())
        co_return std::nullopt;
    TaskRepository::StackSummary out;
    out.stack = *it;
    out.members = int((co_await r->blocksInStack(stackId)).size());
    out.streak = co_await r->computeStreakForGroup(stackId);
    co_return out;
}

} // namespace

namespace read_models {

DateTime watchMinuteTick(Ref& ref)
{
    // The clock stands in until the stream has delivered its first tick.
    return ref.watch(minuteTickProvider).valueOr(nowTime());
}

DateTime watchLocalDay(Ref& ref)
{
    // The select narrows each tick to its local date, so a watcher is told when the date changes
    // and not on every tick: with one tick per 30 s, that is one change in about 2880 ticks a day.
    return ref.watch(minuteTickProvider.select(
        [](const AsyncValue<DateTime>& tick) { return tick.valueOr(nowTime()).toLocal().dateOnly(); }));
}

} // namespace read_models

const Provider<std::shared_ptr<Ticker>> minuteTickerProvider(
    [](Ref&) -> std::shared_ptr<Ticker> { return std::make_shared<TimerTicker>(); }, QStringLiteral("minuteTicker"));

const ProviderFamily<QList<DayBrief>, BriefSlot> dayBriefsProvider(
    [](Ref& ref, const BriefSlot& slot) {
        QList<DayBrief> out;
        // One shared run of the rule serves every slot; this picks out a slot's lines and keeps
        // the order the rule gave them.
        for (const DayBrief& line : ref.watch(allDayBriefsProvider))
            if (line.slot == slot)
                out.append(line);
        return out;
    },
    QStringLiteral("dayBriefs"));

const Provider<QList<GapCandidate>> gapCandidatesProvider(
    [](Ref& ref) -> QList<GapCandidate> {
        if (ref.watch(timelineToolProvider) != TimelineTool::gapFinder)
            return {};
        const std::shared_ptr<const TimedRows> tasks = ref.watch(timedRowsProvider).valueOr(nullptr);
        const std::optional<QString> id =
            ref.watch(selectionProvider.select([](const SelectionState& s) { return s.soleId(); }));
        if (!id || !tasks)
            return {};
        // A selected task without a span has no length to find room for, so it gets no candidates.
        const TimedRows::Span* subject = tasks->spans.find(*id);
        if (!subject)
            return {};
        const TimelineViewport view = ref.watch(timelineViewportProvider);
        const DateTime from = view.viewStart;
        const DateTime to = view.viewEnd();
        // The subject's own length is the size looked for: a task from 9:00 to 9:45 asks for 45
        // minutes within the visible part of the timeline, and tasks outside that part are left
        // out of the search.
        return models::findGaps(subject->end - subject->start, from, to, busyNear(*tasks, *id, from, to));
    },
    QStringLiteral("gapCandidates"));

const Provider<QList<models::GroupGap>> groupGapsProvider(
    [](Ref& ref) { return models::findGroupGaps(allBlocksOf(ref)); }, QStringLiteral("groupGaps"));

namespace {

// The tasks of one group, kept from list to list by the rows each write
// names (a pass over every task only for a list read whole); a write that
// touches none of them hands back the list before.
class GroupSiblingsBuilder {
public:
    explicit GroupSiblingsBuilder(QString groupId) : m_group(std::move(groupId)) {}

    QList<TaskBlock> build(const TaskRows& tasks)
    {
        const data::RowsChange<TaskBlock>* change = tasks.change.get();
        // The first build counts as a change even when the group turns out to be empty.
        bool changed = !m_built;
        // Before the first build m_serial says nothing about any list, so m_built is tested first
        // and the whole list is read.
        switch (m_built ? follows(change, m_serial) : Follows::no) {
        case Follows::sameList:
            break;
        case Follows::named:
            // Rows that left go before the rows read are put in. A task edited inside the group is
            // in both lists, so the other order would drop its new version; one moved to another
            // group just leaves. The removal stands before `|| changed` so that it runs even when
            // a change was already found.
            for (const TaskBlock& gone : change->leftRows)
                if (gone.groupId == m_group)
                    changed = m_members.remove(gone.id) || changed;
            for (const qsizetype place : change->read) {
                const TaskBlock& row = tasks.at(place);
                if (row.groupId == m_group) {
                    m_members.insert(row.id, row);
                    changed = true;
                }
            }
            break;
        case Follows::no:
            m_members.clear();
            for (const TaskBlock& row : tasks)
                if (row.groupId == m_group)
                    m_members.insert(row.id, row);
            changed = true;
            break;
        }
        // The next list is compared with this serial, so it is stored even when no member changed;
        // otherwise the next write would not seem to follow and would cost a full pass.
        m_serial = change ? change->serial : 0;
        m_built = true;
        if (changed) {
            // The hash has no order of its own. Sorting by start and then id makes the result
            // depend on the members alone: two tasks at 9:00 with ids "a" and "b" come out as a, b
            // each time.
            QList<TaskBlock> out = m_members.values();
            std::sort(out.begin(), out.end(), [](const TaskBlock& a, const TaskBlock& b) {
                return a.start != b.start ? a.start < b.start : a.id < b.id;
            });
            m_last = std::move(out);
        }
        // Without a change this is the list handed out before, sharing its data, with no copy or
        // sort.
        return m_last;
    }

private:
    QString m_group;
    QHash<QString, TaskBlock> m_members;
    QList<TaskBlock> m_last;
    quint64 m_serial = 0;
    bool m_built = false;
};

const StreamProviderFamily<QList<TaskBlock>, QString> groupSiblingsStream =
    StreamProviderFamily<QList<TaskBlock>, QString>(
        [](Ref& ref, const QString& groupId) {
            // One job at a time, so the builder is never shared between two.
            auto builder = std::make_shared<GroupSiblingsBuilder>(groupId);
            return eachInOrder<TaskRows, QList<TaskBlock>>(valuesOf<TaskRows>(ref, allBlocksProvider),
                                                           [builder](TaskRows tasks) {
                                                               // The job holds the builder and the list itself, so
                                                               // both last until it ends even if the last watcher
                                                               // has gone by then.
                                                               return offThread([builder, tasks = std::move(tasks)] {
                                                                   return builder->build(tasks);
                                                               });
                                                           });
        },
        QStringLiteral("groupSiblingsStream"))
        .autoDispose();

} // namespace

const ProviderFamily<QList<TaskBlock>, std::optional<QString>> groupSiblingsProvider =
    ProviderFamily<QList<TaskBlock>, std::optional<QString>>(
        [](Ref& ref, const std::optional<QString>& groupId) {
            // Returning before the watch means a task without a group opens no stream.
            if (!groupId)
                return QList<TaskBlock>();
            return ref.watch(groupSiblingsStream(*groupId)).valueOr({});
        },
        QStringLiteral("groupSiblings"))
        .autoDispose();

const StreamProviderFamily<std::optional<TaskRepository::StackSummary>, QString> stackForBlockProvider =
    StreamProviderFamily<std::optional<TaskRepository::StackSummary>, QString>(
        [](Ref& ref, const QString& id) {
            return read_models::queryOnEveryChange<std::optional<TaskRepository::StackSummary>>(
                ref, QStringLiteral("the stack of task ") + id, [id](Repo r) { return stackOf(r, id); });
        },
        QStringLiteral("stackForBlock"))
        .autoDispose();

} // namespace tavrin::state
