#pragma once

// The idle clock's holders: whether the dashboard's top panel shows its
// large clock and whether that clock was pinned there on demand; the task
// its schedule line names; and the on-demand opener.

#include "data/tables.h"
#include "platform/reactive/reactive.h"
#include "platform/time/monotonic_clock.h"
#include "platform/time/one_shot_timers.h"

#include <QList>

#include <memory>
#include <optional>

namespace tavrin::state {

// The clock is showing.
extern const StateProvider<bool> idleClockActiveProvider;
// Opened on demand or pinned: input elsewhere does not close it.
extern const StateProvider<bool> idleClockPinnedProvider;

// The idle timer and the clock overlay's refresh.
extern const Provider<std::shared_ptr<OneShotTimers>> idleClockTimersProvider;
// What the idle watcher's throttle measures with.
extern const Provider<std::shared_ptr<MonotonicClock>> idleClockMonotonicProvider;

// The running task (the earliest start wins) or else the next one to start;
// completed and cancelled ones are never chosen.
std::optional<data::TaskBlock> pickUpNext(const QList<data::TaskBlock>& tasks, const DateTime& now);

// The task of the clock's schedule line, from the tasks between two hours
// before and twelve hours after the moment the window was taken. The window
// is taken anew at each whole hour.
extern const StreamProvider<std::optional<data::TaskBlock>> idleClockUpNextProvider;

// Closes the settings, the canvas and the moodboard, clears the selection
// and shows the clock pinned.
void showTopPanelClock(ProviderContainer& container);
// Active and pinned both off.
void exitIdleClock(ProviderContainer& container);

} // namespace tavrin::state
