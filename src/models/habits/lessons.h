#pragma once

// Routine lessons: the teach command in a task title, and the immutable
// record of a running lesson whose created tasks become the steps of a
// taught routine (CompanionRoutine::from).

#include "models/companion/companion_episodes.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

// The routine name a title commands: for a trimmed title whose lower-case
// form is "/upgrade" or begins with "/upgrade ", the rest after those eight
// characters, trimmed, in the case typed (possibly empty); otherwise
// nothing.
std::optional<QString> lessonNameIn(const QString& title);

struct RoutineLesson {
    static constexpr qsizetype kMaxSteps = 20;
    static constexpr qint64 kLifetimeHours = 4;

    QString name; // trimmed, lower-case, may be empty
    DateTime startedAt;
    // During a lesson a step's start is the minute of the day its task starts.
    QList<RoutineStep> steps;

    bool operator==(const RoutineLesson&) const = default;

    // The same name and start with the step appended.
    RoutineLesson plus(const RoutineStep& step) const;
    // 4 hours or more after the start.
    bool hasExpiredAt(const DateTime& time) const;
};

} // namespace tavrin::models
