#pragma once

// The insight figures that need every task (focused time and the
// completions that earn a streak, per lane; the latest completion), kept
// from the list of all tasks the app holds: each list changes them by the
// rows its write named, off the UI thread, instead of a pass over the table.

#include "data/app_database.h"
#include "state/read_models/all_tasks_follower.h"
#include "data/shared_rows.h"
#include "data/tables.h"
#include "platform/base/async.h"
#include "platform/time/date_time.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace tavrin::state {

class InsightTotals {
public:
    struct Figures {
        QHash<QString, Duration> focusedByLane;  // the worked segments of the lane's live tasks
        QHash<QString, int> repeatsByLane;        // completed tasks of a repeat family or streak group
        // The latest completion (its history's, else the last update) and
        // every completed task that has it.
        std::optional<DateTime> lastCompletedAt;
        QStringList lastCompletedIds;
        std::optional<DateTime> lastCompletedStart;  // the latest start among them
        // The local day the figures were taken on, and per lane the worked
        // time inside it.
        DateTime day;
        QHash<QString, Duration> focusedOnDayByLane;
        // Of every lane: the scheduled tasks that overlap that day and the
        // completed ones among them; the scheduled missed tasks; the tray's.
        int onDay = 0;
        int finishedOnDay = 0;
        int missed = 0;
        int waiting = 0;
        // The completed tasks by the local hour their start falls in.
        std::array<int, 24> completedByHour{};

        bool operator==(const Figures&) const = default;
    };

    // The figures of a whole list on the local day of `day`, afresh. Throws on a row whose worked
    // segments or history cannot be read, as reading them from the store does.
    static Figures of(const data::SharedRows<data::TaskBlock>& rows, const DateTime& day);

    // Follows db's list of all tasks from now on.
    explicit InsightTotals(std::shared_ptr<data::AppDatabase> db);
    ~InsightTotals();
    InsightTotals(const InsightTotals&) = delete;
    InsightTotals& operator=(const InsightTotals&) = delete;

    // The figures and the list of all tasks they were taken from: one state
    // of the store, so that figures read from the list beside them hold
    // together.
    struct Held {
        Figures figures;
        data::SharedRows<data::TaskBlock> rows;  // every live task, by start
    };

    // The figures as of every write announced so far, once the list has
    // caught up with them; none when they cannot be had from the list (it is
    // not listened to, it failed, a row could not be read).
    Task<std::optional<Figures>> current();
    // The same with their list.
    Task<std::optional<Held>> held();

private:
    struct Tally;
    std::unique_ptr<AllTasksFollower<Tally>> m_follower;
};

} // namespace tavrin::state
