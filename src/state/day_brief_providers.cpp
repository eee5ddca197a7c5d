/*
 * Derives what the timeline shows about the day from the task list: briefs, free gaps for the
 * selected task, gaps within groups, group members and a task's stack. The providers form a graph
 * over the shared block list, and a minute tick adds the passing of time. Costly steps sit in
 * providers of their own, so that a change of slot, selection or viewport reuses them. Only the
 * stack summary queries the database itself.
 */
#include "state/day_brief_providers.h"

#include "data/app_database.h"
#include "models/task_block_x.h"
#include "platform/clock.h"
#include "state/read_model_steps.h"
#include "state/task_streams.h"
#include "state/timeline_viewport.h"
#include "state/workspace_state.h"

#include <algorithm>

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

// Adds the current time at once, so that watchers need not wait a whole period for a first value,
// and then adds it again on each tick. The ticker comes from a provider, so replacing that one
// replaces the source of the ticks.
const StreamProvider<DateTime> minuteTickProvider(
    [](Ref& ref) {
        StreamController<DateTime> controller;
        controller.add(nowTime());
        auto ticks = std::make_shared<Subscription>(ref.watch(minuteTickerProvider)->every(
            kMinuteTickPeriod, [controller]() mutable { controller.add(nowTime()); }));
        // Without this the timer would go on feeding a stream nobody owns after a rebuild or
        // disposal.
        ref.onDispose([ticks] { ticks->cancel(); });
        return controller.stream();
    },
    QStringLiteral("minuteTick"));

// Both slots come from one run of the rule.
const Provider<QList<DayBrief>> allDayBriefsProvider(
    [](Ref& ref) { return models::buildDayBriefs(allBlocksOf(ref), read_models::watchMinuteTick(ref)); },
    QStringLiteral("allDayBriefs"));

// ---- gap finder ----

// The tasks by start with the longest scheduled span among them, so that the
// tasks that may overlap a window are found by two binary searches: a pan
// step then looks at a handful of rows, not at all of them.
struct GapRows {
    TaskRows rows;
    Duration longest;
};

const Provider<std::shared_ptr<const GapRows>> gapRowsProvider =
    Provider<std::shared_ptr<const GapRows>>(
        [](Ref& ref) {
            auto out = std::make_shared<GapRows>();
            out->rows = allBlocksOf(ref);
            // Unscheduled and deleted rows do not count towards the longest span, since one very
            // long row would widen every later search.
            for (const TaskBlock& t : out->rows)
                if (!t.unscheduled && !t.deleted && t.end - t.start > out->longest)
                    out->longest = t.end - t.start;
            return std::shared_ptr<const GapRows>(std::move(out));
        },
        QStringLiteral("gapRows"))
        .autoDispose();

const Provider<std::optional<TaskBlock>> gapSubjectProvider =
    Provider<std::optional<TaskBlock>>(
        [](Ref& ref) -> std::optional<TaskBlock> {
            // Selecting the sole id means that a selection change which leaves it the same does
            // not rebuild the subject.
            const std::optional<QString> id =
                ref.watch(selectionProvider.select([](const SelectionState& s) { return s.soleId(); }));
            if (!id)
                return std::nullopt;
            for (const TaskBlock& t : allBlocksOf(ref))
                if (t.id == *id)
                    return t;
            return std::nullopt;
        },
        QStringLiteral("gapSubject"))
        .autoDispose();

// The tasks other than the subject that may overlap [from, to].
QList<TaskBlock> busyNear(const GapRows& index, const QString& subjectId, const DateTime& from, const DateTime& to)
{
    const auto byStart = [](const TaskBlock& t, const DateTime& at) { return t.start < at; };
    // The rows must be sorted by start, or both searches give wrong bounds. With a longest span of
    // 3 hours and a window from 10:00 to 12:00, the search begins at starts of 07:00: a scheduled
    // task that started at 06:59 has ended by 09:59. It stops after the last start at or before
    // 12:00.
    const auto first = std::lower_bound(index.rows.begin(), index.rows.end(), from - index.longest, byStart);
    const auto last = std::upper_bound(index.rows.begin(), index.rows.end(), to,
                                       [](const DateTime& at, const TaskBlock& t) { return at < t.start; });
    QList<TaskBlock> out;
    for (auto it = first; it < last; ++it)
        if (it->end >= from && it->id != subjectId)
            out.append(*it);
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
    // The clock stands in until the stream has delivered its first tick, and also when it holds no
    // value.
    return ref.watch(minuteTickProvider).valueOr(nowTime());
}

DateTime watchLocalDay(Ref& ref)
{
    // The tick is reduced to its local date, so watchers rebuild when the date changes, such as
    // from 23:59 to 00:00, and not on every minute.
    return ref.watch(minuteTickProvider.select(
        [](const AsyncValue<DateTime>& tick) { return tick.valueOr(nowTime()).toLocal().dateOnly(); }));
}

} // namespace read_models

const Provider<std::shared_ptr<Ticker>> minuteTickerProvider(
    [](Ref&) -> std::shared_ptr<Ticker> { return std::make_shared<TimerTicker>(); }, QStringLiteral("minuteTicker"));

// Filters the shared list by slot and keeps the order the rule gave. Asking for a second slot does
// not run the rule again.
const ProviderFamily<QList<DayBrief>, BriefSlot> dayBriefsProvider(
    [](Ref& ref, const BriefSlot& slot) {
        QList<DayBrief> out;
        for (const DayBrief& line : ref.watch(allDayBriefsProvider))
            if (line.slot == slot)
                out.append(line);
        return out;
    },
    QStringLiteral("dayBriefs"));

const Provider<QList<GapCandidate>> gapCandidatesProvider(
    [](Ref& ref) -> QList<GapCandidate> {
        // Checked before anything else is watched: while another tool is active, neither panning
        // nor task edits rebuild this provider.
        if (ref.watch(timelineToolProvider) != TimelineTool::gapFinder)
            return {};
        const std::optional<TaskBlock> subject = ref.watch(gapSubjectProvider);
        if (!subject)
            return {};
        // The index does not depend on the viewport, so a pan step repeats only the two searches
        // and the gap rule.
        const auto index = ref.watch(gapRowsProvider);
        const TimelineViewport view = ref.watch(timelineViewportProvider);
        const DateTime from = view.viewStart;
        const DateTime to = view.viewEnd();
        return models::findGaps(models::TaskBlockX::duration(*subject), from, to,
                                busyNear(*index, subject->id, from, to));
    },
    QStringLiteral("gapCandidates"));

const Provider<QList<models::GroupGap>> groupGapsProvider(
    [](Ref& ref) { return models::findGroupGaps(allBlocksOf(ref)); }, QStringLiteral("groupGaps"));

const ProviderFamily<QList<TaskBlock>, std::optional<QString>> groupSiblingsProvider(
    [](Ref& ref, const std::optional<QString>& groupId) {
        QList<TaskBlock> out;
        // Without this check an empty id would match each task that has no group, as two empty
        // optionals compare equal.
        if (!groupId)
            return out;
        for (const TaskBlock& t : allBlocksOf(ref))
            if (t.groupId == groupId)
                out.append(t);
        // The stable sort keeps tasks with the same start in the order of the block list, so they
        // do not swap places between rebuilds.
        std::stable_sort(out.begin(), out.end(), [](const TaskBlock& a, const TaskBlock& b) { return a.start < b.start; });
        return out;
    },
    QStringLiteral("groupSiblings"));

// The id is captured by value because the query runs again long after this builder has returned.
const StreamProviderFamily<std::optional<TaskRepository::StackSummary>, QString> stackForBlockProvider =
    StreamProviderFamily<std::optional<TaskRepository::StackSummary>, QString>(
        [](Ref& ref, const QString& id) {
            return read_models::queryOnEveryChange<std::optional<TaskRepository::StackSummary>>(
                ref, QStringLiteral("the stack of task ") + id, [id](Repo r) { return stackOf(r, id); });
        },
        QStringLiteral("stackForBlock"))
        .autoDispose();

} // namespace tavrin::state
