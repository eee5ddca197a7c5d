#pragma once

// The day plan (yesterday's leftovers, today, the tray) kept from the list of
// all tasks the app holds: each list changes the few rows it can touch by
// the rows its write named, off the UI thread, instead of a pass over every
// task per write. Only tray rows and rows that start between yesterday's
// midnight and tomorrow's are held; a new day takes the list afresh.

#include "data/app_database.h"
#include "data/shared_rows.h"
#include "data/tables.h"
#include "models/time/day_planning.h"
#include "platform/base/async.h"
#include "state/read_models/all_tasks_follower.h"

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state {

class DayPlanFollower {
public:
    // Follows db's list of all tasks from now on.
    explicit DayPlanFollower(std::shared_ptr<data::AppDatabase> db);
    ~DayPlanFollower();
    DayPlanFollower(const DayPlanFollower&) = delete;
    DayPlanFollower& operator=(const DayPlanFollower&) = delete;

    // The plan as of every write announced so far, at the time the last of
    // them was taken; none when the list is not listened to or failed.
    Task<std::optional<models::DayPlan>> current();
    // Called on the UI thread each time a list has been taken.
    void onTaken(std::function<void()> call);

    struct Tally;

private:
    std::unique_ptr<AllTasksFollower<Tally>> m_follower;
};

} // namespace tavrin::state
