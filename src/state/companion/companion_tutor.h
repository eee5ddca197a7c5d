#pragma once

// The running routine lesson: a task titled with the teach command starts
// it, the tasks created in the next hours become its steps, and finishing
// it gives the taught routine. Memory only; it ends with the process.

#include "platform/time/date_time.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavrin::models {
struct CompanionRoutine;
struct RoutineLesson;
} // namespace tavrin::models

namespace tavrin::state {

class CompanionTutor {
public:
    CompanionTutor();
    virtual ~CompanionTutor();

    // The one tutor of the process, made on first use.
    static const std::shared_ptr<CompanionTutor>& instance();

    // A lesson under that name (trimmed, lower-cased) begins now, replacing
    // any running one.
    virtual void watch(const QString& name, const DateTime& time);
    // A task created while a lesson may run; whether it became a step.
    virtual bool saw(Duration length, const DateTime& now, const DateTime& start, const QString& title);
    // Ends the lesson, whatever follows: the routine it taught, or none.
    virtual std::optional<models::CompanionRoutine> finish();

    // The running lesson, or null.
    const models::RoutineLesson* lesson() const { return m_lesson.get(); }

private:
    std::unique_ptr<models::RoutineLesson> m_lesson;
};

} // namespace tavrin::state
