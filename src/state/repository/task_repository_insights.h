#pragma once

// Insights, the energy order and the recap.

#include "models/time/day_planning.h"
#include "state/repository/task_repository.h"

namespace tavrin::state {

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

} // namespace tavrin::state
