#pragma once

// The own tasks changed last, for the dashboard's recent-activity list: the
// four with the newest update time (ties by start, then id), each with the
// type of its last history event. The holder reads them from the index of
// update times after every write of tasks, never the whole list.

#include "platform/reactive/reactive.h"
#include "platform/time/date_time.h"
#include "state/workspace/task_streams.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::state {

struct RecentTask {
    QString id;
    QString title;
    DateTime updatedAt;
    // The stored name of the last history event's type; none for an empty
    // or unreadable history.
    std::optional<QString> lastEvent;

    bool operator==(const RecentTask&) const = default;
};

inline constexpr int kRecentTaskCount = 4;

// The newest kRecentTaskCount tasks of a list, worked out over every row.
QList<RecentTask> recentTasksOf(const TaskRows& tasks);

// Newest first. Dropped when unwatched.
extern const StreamProvider<QList<RecentTask>> recentActivityProvider;

} // namespace tavrin::state
