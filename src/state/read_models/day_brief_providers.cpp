#include "state/read_models/day_brief_providers.h"

#include "data/app_database.h"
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
        StreamController<DateTime> controller;
        controller.add(nowTime());
        auto ticks = std::make_shared<Subscription>(ref.watch(minuteTickerProvider)->every(
            kMinuteTickPeriod, [controller]() mutable { controller.add(nowTime()); }));
        ref.onDispose([ticks] { ticks->cancel(); });
        return controller.stream();
    },
    QStringLiteral("minuteTick"));

// Both slots come from one run of the rule.
const Provider<QList<DayBrief>> allDayBriefsProvider(
    [](Ref& ref) { return models::buildDayBriefs(allBlocksOf(ref), read_models::watchMinuteTick(ref)); },
    QStringLiteral("allDayBriefs"));

// ---- gap finder ----

// What the gap finder reads of a task.
struct GapSpan {
    DateTime start;
    DateTime end;
    QString id;
    bool deleted = false;
    bool unscheduled = false;
};

// The tasks by start with the longest scheduled span among them, so that the
// tasks that may overlap a window are found by two binary searches: a pan
// step then looks at a handful of rows, not at all of them. Made on the pool
// after each change, with the place of each id for the selected task; the
// delivered list itself is not held.
struct GapRows {
    std::vector<GapSpan> spans;
    // The first row of each id: shared with the rows before while the ids
    // stand in the same order, as they do after most edits.
    std::shared_ptr<const QHash<QString, qsizetype>> at;
    Duration longest;
};

class GapRowsBuilder {
public:
    std::shared_ptr<const GapRows> build(const TaskRows& tasks)
    {
        auto out = std::unique_ptr<GapRows>(new GapRows);
        out->spans.reserve(std::size_t(tasks.size()));
        for (const TaskBlock& t : tasks) {
            out->spans.push_back(GapSpan{t.start, t.end, t.id, t.deleted, t.unscheduled});
            if (!t.unscheduled && !t.deleted && t.end - t.start > out->longest)
                out->longest = t.end - t.start;
        }
        // A row the write left alone shares its id text with the one before,
        // so most are told the same by address.
        bool sameIds = m_last && m_last->spans.size() == out->spans.size();
        for (std::size_t i = 0; sameIds && i < out->spans.size(); ++i) {
            const QString& now = out->spans[i].id;
            const QString& before = m_last->spans[i].id;
            sameIds = now.constData() == before.constData() || now == before;
        }
        if (sameIds) {
            out->at = m_last->at;
        } else {
            auto at = std::make_shared<QHash<QString, qsizetype>>();
            at->reserve(tasks.size());
            for (std::size_t i = 0; i < out->spans.size(); ++i)
                if (!at->contains(out->spans[i].id))
                    at->insert(out->spans[i].id, qsizetype(i));
            out->at = std::move(at);
        }
        m_last = std::shared_ptr<const GapRows>(out.release(), releaseOffUiThread<GapRows>);
        return m_last;
    }

private:
    std::shared_ptr<const GapRows> m_last;
};

const StreamProvider<std::shared_ptr<const GapRows>> gapRowsProvider =
    StreamProvider<std::shared_ptr<const GapRows>>(
        [](Ref& ref) {
            // One pass at a time, so the builder is never shared between two.
            auto builder = std::make_shared<GapRowsBuilder>();
            return eachInOrder<TaskRows, std::shared_ptr<const GapRows>>(
                valuesOf<TaskRows>(ref, allBlocksProvider),
                [builder](TaskRows tasks) {
                    return offThread([tasks = std::move(tasks), builder]() mutable {
                        auto out = builder->build(tasks);
                        // Let go of the list here, on the pool: should this be
                        // its last owner, it frees a hundred thousand rows.
                        tasks = TaskRows();
                        return out;
                    });
                });
        },
        QStringLiteral("gapRows"))
        .autoDispose();

// The tasks other than the subject that may overlap [from, to], with what
// the gap rule reads of them.
QList<TaskBlock> busyNear(const GapRows& index, const QString& subjectId, const DateTime& from, const DateTime& to)
{
    const auto byStart = [](const GapSpan& t, const DateTime& at) { return t.start < at; };
    const auto first = std::lower_bound(index.spans.begin(), index.spans.end(), from - index.longest, byStart);
    const auto last = std::upper_bound(index.spans.begin(), index.spans.end(), to,
                                       [](const DateTime& at, const GapSpan& t) { return at < t.start; });
    QList<TaskBlock> out;
    for (auto it = first; it < last; ++it) {
        if (it->end >= from && it->id != subjectId) {
            TaskBlock row;
            row.id = it->id;
            row.start = it->start;
            row.end = it->end;
            row.deleted = it->deleted;
            row.unscheduled = it->unscheduled;
            out.append(std::move(row));
        }
    }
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
    return ref.watch(minuteTickProvider).valueOr(nowTime());
}

DateTime watchLocalDay(Ref& ref)
{
    return ref.watch(minuteTickProvider.select(
        [](const AsyncValue<DateTime>& tick) { return tick.valueOr(nowTime()).toLocal().dateOnly(); }));
}

} // namespace read_models

const Provider<std::shared_ptr<Ticker>> minuteTickerProvider(
    [](Ref&) -> std::shared_ptr<Ticker> { return std::make_shared<TimerTicker>(); }, QStringLiteral("minuteTicker"));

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
        if (ref.watch(timelineToolProvider) != TimelineTool::gapFinder)
            return {};
        // Followed while the tool is on, so a new selection finds it ready.
        const std::shared_ptr<const GapRows> index = ref.watch(gapRowsProvider).valueOr(nullptr);
        const std::optional<QString> id =
            ref.watch(selectionProvider.select([](const SelectionState& s) { return s.soleId(); }));
        if (!id || !index)
            return {};
        const auto at = index->at->constFind(*id);
        if (at == index->at->constEnd())
            return {};
        const GapSpan& subject = index->spans[std::size_t(*at)];
        const TimelineViewport view = ref.watch(timelineViewportProvider);
        const DateTime from = view.viewStart;
        const DateTime to = view.viewEnd();
        return models::findGaps(subject.end - subject.start, from, to, busyNear(*index, subject.id, from, to));
    },
    QStringLiteral("gapCandidates"));

const Provider<QList<models::GroupGap>> groupGapsProvider(
    [](Ref& ref) { return models::findGroupGaps(allBlocksOf(ref)); }, QStringLiteral("groupGaps"));

const ProviderFamily<QList<TaskBlock>, std::optional<QString>> groupSiblingsProvider(
    [](Ref& ref, const std::optional<QString>& groupId) {
        QList<TaskBlock> out;
        if (!groupId)
            return out;
        for (const TaskBlock& t : allBlocksOf(ref))
            if (t.groupId == groupId)
                out.append(t);
        std::stable_sort(out.begin(), out.end(), [](const TaskBlock& a, const TaskBlock& b) { return a.start < b.start; });
        return out;
    },
    QStringLiteral("groupSiblings"));

const StreamProviderFamily<std::optional<TaskRepository::StackSummary>, QString> stackForBlockProvider =
    StreamProviderFamily<std::optional<TaskRepository::StackSummary>, QString>(
        [](Ref& ref, const QString& id) {
            return read_models::queryOnEveryChange<std::optional<TaskRepository::StackSummary>>(
                ref, QStringLiteral("the stack of task ") + id, [id](Repo r) { return stackOf(r, id); });
        },
        QStringLiteral("stackForBlock"))
        .autoDispose();

} // namespace tavrin::state
