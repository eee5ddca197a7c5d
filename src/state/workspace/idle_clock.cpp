/*
 * Keeps the state behind the dashboard's idle clock: two flags, shown and pinned, and a stream of
 * the task its schedule line names. The stream watches a window of tasks in the repository and
 * passes each list it gets through pickUpNext. A one-shot timer makes it build again on the hour,
 * and opening or closing the clock on demand writes both flags.
 */
#include "state/workspace/idle_clock.h"

#include "models/tasks/task_records.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/workspace_state.h"

namespace tavrin::state {

using data::TaskBlock;
using models::BlockState;

const StateProvider<bool> idleClockActiveProvider(false, QStringLiteral("idleClockActive"));
const StateProvider<bool> idleClockPinnedProvider(false, QStringLiteral("idleClockPinned"));

const Provider<std::shared_ptr<OneShotTimers>> idleClockTimersProvider(
    [](Ref&) -> std::shared_ptr<OneShotTimers> { return std::make_shared<QtOneShotTimers>(); },
    QStringLiteral("idleClockTimers"));

const Provider<std::shared_ptr<MonotonicClock>> idleClockMonotonicProvider(
    [](Ref&) -> std::shared_ptr<MonotonicClock> { return std::make_shared<SteadyMonotonicClock>(); },
    QStringLiteral("idleClockMonotonic"));

// One pass over a list in any order. At 10:00 a task from 9:00 to 10:00 is over and counts as
// neither running nor next, while one starting at 10:00 is already running.
std::optional<TaskBlock> pickUpNext(const QList<TaskBlock>& tasks, const DateTime& now)
{
    const TaskBlock* running = nullptr;
    const TaskBlock* next = nullptr;
    for (const TaskBlock& t : tasks) {
        const BlockState state = models::BlockStateX::fromName(t.state);
        if (state == BlockState::completed || state == BlockState::cancelled)
            continue;
        // Strictly earlier wins: on equal starts the first in the list stays.
        if (!t.start.isAfter(now) && t.end.isAfter(now)) {
            if (!running || t.start.isBefore(running->start))
                running = &t;
        } else if (t.start.isAfter(now)) {
            if (!next || t.start.isBefore(next->start))
                next = &t;
        }
    }
    if (running)
        return *running;
    if (next)
        return *next;
    return std::nullopt;
}

const StreamProvider<std::optional<TaskBlock>> idleClockUpNextProvider =
    StreamProvider<std::optional<TaskBlock>>(
        [](Ref& ref) {
            // Fixes the window only; each list that arrives is judged against its own, later now.
            const DateTime t = DateTime::now();
            // At the next whole hour the window moves on, so a clock left
            // up overnight names the morning's task.
            const DateTime hour = DateTime::fromMicrosecondsSinceEpoch(
                (t.microsecondsSinceEpoch() / 3600000000LL + 1) * 3600000000LL);
            // At 10:20 the wait is 40 minutes, at exactly 10:00 a full hour, so it is never zero.
            // The rebuild takes a new window and arms the following timer.
            auto timer = std::make_shared<Subscription>(
                ref.read(idleClockTimersProvider)->after(hour - t, [ref] {
                    if (ref.mounted())
                        ref.invalidateSelf();
                }));
            ref.onDispose([timer] { timer->cancel(); });
            return ref.watch(taskRepositoryProvider)
                ->watchRange(t - Duration::fromHours(2), t + Duration::fromHours(12))
                .map([](const QList<TaskBlock>& tasks) { return pickUpNext(tasks, DateTime::now()); });
        },
        QStringLiteral("idleClockUpNext"))
        .autoDispose();

// Pinned goes on before active, so whoever reacts to the clock appearing can already read it as
// pinned.
void showTopPanelClock(ProviderContainer& c)
{
    c.read(settingsOpenProvider.notifier()).set(false);
    c.read(openCanvasProvider.notifier()).set(std::nullopt);
    c.read(moodboardOpenProvider.notifier()).set(false);
    c.read(selectionProvider.notifier()).clear();
    c.read(idleClockPinnedProvider.notifier()).set(true);
    c.read(idleClockActiveProvider.notifier()).set(true);
}

// The reverse order of opening: a pinned clock is never showing unpinned in between.
void exitIdleClock(ProviderContainer& c)
{
    c.read(idleClockActiveProvider.notifier()).set(false);
    c.read(idleClockPinnedProvider.notifier()).set(false);
}

} // namespace tavrin::state
