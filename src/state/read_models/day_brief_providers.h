#pragma once

// Live lists derived from all tasks: the day brief, the gap finder's free
// slots for the selected task, the seams inside task groups, the members of
// a group and the habit stack of a task.

#include "models/time/gaps.h"
#include "platform/reactive/reactive.h"
#include "platform/time/ticker.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_recurrence.h"

#include <chrono>
#include <memory>
#include <optional>

namespace tavrin::state {

inline constexpr std::chrono::seconds kMinuteTickPeriod{30};
// What drives the day brief's clock (every 30 s); tests override it with a
// ManualTicker.
extern const Provider<std::shared_ptr<Ticker>> minuteTickerProvider;

// Kept per slot: the lines of that slot, following the tasks and the clock.
extern const ProviderFamily<QList<models::DayBrief>, models::BriefSlot> dayBriefsProvider;
// Kept. Empty unless the gap finder is the tool and one task is selected;
// while the tool is off it watches nothing else.
extern const Provider<QList<models::GapCandidate>> gapCandidatesProvider;
// Kept.
extern const Provider<QList<models::GroupGap>> groupGapsProvider;
// Per group id: the group's tasks by start (empty for none, and until
// the tasks are read); dropped when unwatched.
extern const ProviderFamily<QList<data::TaskBlock>, std::optional<QString>> groupSiblingsProvider;
// Dropped when unwatched: (members, stack, streak) of the task's stack, or
// none when the task, its stack id or the stack is missing.
extern const StreamProviderFamily<std::optional<TaskRepository::StackSummary>, QString> stackForBlockProvider;

} // namespace tavrin::state
