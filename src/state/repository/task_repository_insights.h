#pragma once

// Insights, the energy order and the recap.

#include "models/time/day_planning.h"
#include "state/repository/task_repository.h"

namespace tavrin::state {

// A day with more than 10 hours scheduled is overcommitted.
inline bool overcommits(Duration scheduledLoad)
{
    return scheduledLoad > Duration::fromHours(10);
}

struct TaskRepository::TrackBreakdown {
    int done = 0;
    QString name;
    int total = 0;
    bool operator==(const TrackBreakdown&) const = default;
};

struct TaskRepository::DailyActivity {
    int completed = 0;
    DateTime day; // local midnight
    Duration focused;
    bool operator==(const DailyActivity&) const = default;
};

struct TaskRepository::PersonalBest {
    DateTime day; // local midnight
    Duration focused;
    bool operator==(const PersonalBest&) const = default;
};

enum class TaskRepository::RecapPeriod { day, week, month };

struct TaskRepository::RecapCell {
    std::optional<double> share; // 0..1; none for a day without blocks
    bool operator==(const RecapCell&) const = default;
};

struct TaskRepository::RecapRepeat {
    QString title; // as first met, trimmed
    Duration focused;
    bool operator==(const RecapRepeat&) const = default;
};

struct TaskRepository::Recap {
    RecapPeriod period = RecapPeriod::day;
    DateTime firstDay; // local midnight
    DateTime lastDay;  // local midnight of today
    int plannedCount = 0;
    int finishedCount = 0;
    int finishedAllTime = 0;
    std::optional<RecapRepeat> topTitle;
    Duration focusedAllTime;
    std::optional<double> consistency;
    int consistencyDays = 0;
    int bestStreak = 0;
    QList<data::TaskBlock> highlights; // at most 4
    QList<data::TaskBlock> finished;
    QList<RecapCell> cells; // one per day, oldest first
    bool operator==(const Recap&) const = default;
};

// What the focus figures and the level read, in one read of the store: all
// worked time of the user's own tasks, the part of it today, and the number
// of completed own tasks of a repeating series or a streak group.
struct FocusTotals {
    Duration total;
    Duration today;
    int repeatCompletions = 0;
    bool operator==(const FocusTotals&) const = default;
};
Task<FocusTotals> readFocusTotals(std::shared_ptr<TaskRepository> repo);

// The windowed insight figures over rows already at hand: the user's own
// live rows (a shared lane's left out), each with at least its lane,
// scheduling, times, state, title and worked segments. The store's answers
// and those from a held list of every task come from these alike.
namespace insight_figures {

// The first moment of each window: rows starting from then on are the ones
// each figure reads (the daily activity's and the day's also end, at
// activityEnd and the day's end).
DateTime activityStart(int days, const DateTime& now);
DateTime activityEnd(const DateTime& now);
DateTime consistencyStart(const DateTime& now);
std::pair<DateTime, DateTime> dayBounds(const DateTime& now);

QList<TaskRepository::DailyActivity> dailyActivity(const QList<data::TaskBlock>& personal, int days, const DateTime& now);
std::optional<TaskRepository::PersonalBest> personalBest(const QList<TaskRepository::DailyActivity>& days);
std::optional<double> consistency(const QList<data::TaskBlock>& personal, const DateTime& now);
QList<TaskRepository::TrackBreakdown> trackBreakdown(const QList<data::TaskBlock>& personal,
                                                     const QList<data::Track>& tracks, const DateTime& now);

} // namespace insight_figures

} // namespace tavrin::state
