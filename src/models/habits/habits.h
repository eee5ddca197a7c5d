#pragma once

// Habits: any task tagged "habit", its repeated instances read together as
// one habit with 70 day marks, a current streak, a best run and a usual
// time. Nothing here is stored.

#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models {

enum class HabitDay { done, missed, notAsked };

struct Habit {
    static constexpr int kDays = 70;

    QString title;
    QList<HabitDay> marks; // kDays marks, oldest first, the last one today
    int streak = 0;
    int best = 0;
    std::optional<DateTime> time; // start of the latest scheduled instance

    bool operator==(const Habit&) const = default;

    bool everDone() const;
};

namespace Habits {

// True when one of the task's tags, trimmed and lower-cased, is "habit".
bool marks(const data::TaskBlock& block);
// The habits among the tasks, longest current streak first (ties keep the
// order in which their first task came).
QList<Habit> from(const QList<data::TaskBlock>& blocks, const DateTime& now);
// The start of the last instance (in the given order) that is not in the
// tray; nothing when every instance is.
std::optional<DateTime> timeOf(const QList<data::TaskBlock>& instances);
// The one-line status: "3 days running", "done today", "not started yet",
// "ready when you are" or "best run 4".
QString spoken(const Habit& habit);

// The current streak and best run of a list of marks, oldest first.
int streakOf(const QList<HabitDay>& marks);
int bestRunOf(const QList<HabitDay>& marks);

} // namespace Habits

} // namespace tavrin::models
