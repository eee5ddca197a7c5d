#pragma once

// The dashboard's counters and level badge, the ambient glow switch, the
// lower bound of the timeline's scroll range and the task group a
// multi-selection shares. The stream holders run their store queries again
// after every change of the tasks and are dropped when unwatched; the value
// holders over the settings row, the earliest block start and the history
// floor are kept for the run.

#include "models/habits/habit_progress.h"
#include "models/habits/level_progress.h"
#include "platform/reactive/reactive.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_recurrence.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::state {

struct FocusStats {
    Duration total; // all worked time of the user's own tasks
    Duration today;

    bool operator==(const FocusStats&) const = default;
};

// The empty progress while the row loads or with no row.
extern const Provider<models::ShowUpProgress> showUpProgressProvider;
// Whole focused minutes / 1440 + open days + half the repeat completions.
extern const StreamProvider<models::LevelProgress> levelProgressProvider;
extern const StreamProvider<std::optional<TaskRepository::BestStreak>> bestStreakProvider;
extern const StreamProvider<int> combinedTaskStreakProvider;
extern const StreamProvider<std::optional<double>> consistencyProvider;
// Also runs again when the local date changes.
extern const StreamProvider<FocusStats> focusStatsProvider;
// On without a row.
extern const Provider<bool> ambientGlowEnabledProvider;

// The ids sorted ascending and joined with ","; equal selections in any
// order share one key (and one sharedGroupIdProvider holder).
QString groupSelectionKey(const QStringList& ids);
// The group every task of the key carries, or none. The empty key publishes
// none and queries nothing.
extern const StreamProviderFamily<std::optional<QString>, QString> sharedGroupIdProvider;

// The smallest start of the tasks not deleted (tray ones too), or none.
extern const StreamProvider<std::optional<DateTime>> earliestBlockStartProvider;
inline constexpr Duration kHistoryMargin = Duration::fromMicroseconds(14LL * 86400 * 1000000);
// Local midnight of the earlier of the first show-up day and the earliest
// block start, less 14 × 24 h; none with neither. The timeline canvas hands
// it to TimelineViewportNotifier::setHistoryFloor.
extern const Provider<std::optional<DateTime>> timelineHistoryFloorProvider;

} // namespace tavrin::state
