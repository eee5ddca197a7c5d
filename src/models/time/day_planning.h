#pragma once

// Day-level plans made from task rows: the energy plan (hardest open tasks
// into the user's strongest hours), the plan-today sheet's day plan and its
// headline, the per-day load of the month and density views, and the
// geometry of a Monday-first month grid.

#include "data/shared_rows.h"
#include "data/tables.h"
#include "models/tasks/task_records.h"
#include "platform/time/date_time.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

// One proposed move of a task's start.
struct EnergyMove {
    QString taskId;
    QString title;
    DateTime from; // current start
    DateTime to;   // proposed start
    TaskEffort effort = TaskEffort::none;

    bool operator==(const EnergyMove&) const = default;

    // The proposed start is another moment than the current one.
    bool isChange() const;
};

struct EnergyPlan {
    // Energy weight of each hour of the day, index 0 for 00:00-00:59.
    QList<int> profile;
    // Hardest task first; empty when there is nothing to propose.
    QList<EnergyMove> moves;

    bool operator==(const EnergyPlan&) const = default;

    bool hasSuggestions() const;

    // Hands the tasks' own start times out again, the hardest task getting
    // the start in the strongest hour. No moves when the profile adds up to
    // less than 8 or there are fewer than 2 tasks. Throws InvalidArgument
    // unless the profile holds 24 values.
    static EnergyPlan build(const QList<int>& profile, const QHash<QString, QList<ChecklistItem>>& checklists,
                            const QList<data::TaskBlock>& tasks);
    // The highest effort among the open items; with none, high for a
    // high-focus task and none otherwise.
    static TaskEffort effortOf(const data::TaskBlock& task, const QList<ChecklistItem>& items);
};

struct DayPlan {
    QList<data::TaskBlock> missedYesterday; // latest start first
    QList<data::TaskBlock> today;           // earliest start first
    QList<data::TaskBlock> tray;            // highest priority first, then oldest

    bool operator==(const DayPlan&) const = default;

    bool isEmpty() const;
    // Summed length of today's tasks, completed ones included.
    Duration committed() const;
    // Today's tasks still upcoming or active.
    int unresolvedToday() const;
    // The sheet's one-line summary.
    QString headline() const;

    // A row's title trimmed, or "Untitled task" when that leaves nothing.
    static QString _title(const data::TaskBlock& row);
};

// Today and yesterday are the calendar days of now, so they are 23 or 25
// hours long on a daylight-saving change.
DayPlan buildDayPlan(const QList<data::TaskBlock>& rows, const DateTime& now);

struct DayDensity {
    DateTime day;      // local midnight starting the day
    int count = 0;     // scheduled tasks starting that day
    int completed = 0; // of them, completed

    bool operator==(const DayDensity&) const = default;

    // count / 6 within 0..1: six tasks or more give full heat.
    double intensity() const;
};

// One entry per day holding a scheduled, not deleted row, earliest first.
QList<DayDensity> buildDayDensities(const QList<data::TaskBlock>& rows);
QList<DayDensity> buildDayDensities(const data::SharedRows<data::TaskBlock>& rows);

// One month laid out in a Monday-first grid.
struct MonthGrid {
    DateTime firstDay;     // the 1st, local midnight
    int leadingBlanks = 0; // empty cells before the 1st, 0..6
    int daysInMonth = 0;   // 28..31

    bool operator==(const MonthGrid&) const = default;

    // The month of any moment in it, read in local time.
    static MonthGrid forMonth(const DateTime& anyTimeInMonth);
    // The day in a cell (0 is Monday of the first row), local midnight;
    // nothing for a blank cell before or after the month.
    std::optional<DateTime> dayAt(int cellIndex) const;
};

} // namespace tavrin::models
