#pragma once

// Which toolbar row a selection gets, and the lock rule the inspector
// shares: a task a tenth under way, or completed, stays read-only until the
// user unlocks it.

#include "platform/time/date_time.h"

#include <QString>

#include <optional>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models {

// A tenth elapsed or completed, and not the unlocked task.
bool isActivityLocked(const data::TaskBlock& task, const DateTime& now, const std::optional<QString>& unlockedId);

enum class BlockRow { none, multi, tray, closed, locked, actions };

// `selected` counts the selected ids; `task` is the sole one's row, none
// while it loads. The first rule that holds wins, so the clock alone moves
// a task from the action row to the locked row and on to the closed row.
BlockRow chooseBlockRow(qsizetype selected, const data::TaskBlock* task, const DateTime& now,
                        const std::optional<QString>& unlockedId);

// The action row keeps Delete only until a tenth of the task has passed.
bool actionRowOffersDelete(const data::TaskBlock& task, const DateTime& now);

// The locked row's clock: the time left, or how long past the end it is;
// "Completed" for a completed task.
struct LockedRowTime {
    QString text;
    bool overdue = false;

    bool operator==(const LockedRowTime&) const = default;
};
LockedRowTime lockedRowTime(const data::TaskBlock& task, const DateTime& now);

} // namespace tavrin::models
