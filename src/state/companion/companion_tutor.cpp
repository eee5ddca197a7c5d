/*
 * Collects the steps of one routine lesson. watch() opens it, saw() adds a step for each suitable
 * task until the lesson expires or is full, and finish() closes it and builds the routine. Without
 * a running lesson, saw() returns false and finish() returns nothing.
 */
#include "state/companion/companion_tutor.h"

#include "models/companion/companion_episodes.h"
#include "models/habits/lessons.h"

#include <utility>

namespace tavrin::state {

const std::shared_ptr<CompanionTutor>& CompanionTutor::instance()
{
    static const auto tutor = std::make_shared<CompanionTutor>();
    return tutor;
}

CompanionTutor::CompanionTutor() = default;
CompanionTutor::~CompanionTutor() = default;

void CompanionTutor::watch(const QString& name, const DateTime& time)
{
    m_lesson = std::make_unique<models::RoutineLesson>(models::RoutineLesson{name.trimmed().toLower(), time, {}});
}

bool CompanionTutor::saw(Duration length, const DateTime& now, const DateTime& start, const QString& title)
{
    if (!m_lesson)
        return false;
    if (m_lesson->hasExpiredAt(now)) {
        m_lesson.reset();
        return false;
    }
    const QString text = title.trimmed();
    // A title refused here leaves the lesson running, unlike expiry above.
    if (models::lessonNameIn(title) || text.isEmpty() || m_lesson->steps.size() >= models::RoutineLesson::kMaxSteps)
        return false;
    models::RoutineStep step;
    step.text = text;
    // Minutes after midnight: 09:30 gives 570.
    step.start = start.hour() * 60 + start.minute();
    const qint64 minutes = length.inMinutes();
    step.minutes = minutes > 0 ? minutes : 15;
    *m_lesson = m_lesson->plus(step);
    return true;
}

std::optional<models::CompanionRoutine> CompanionTutor::finish()
{
    // Moving it out empties m_lesson, so the lesson ends even when nothing is returned below.
    const std::unique_ptr<models::RoutineLesson> lesson = std::move(m_lesson);
    if (!lesson || lesson->steps.isEmpty())
        return std::nullopt;
    // An unnamed lesson takes the text of its first step.
    const QString name = lesson->name.isEmpty() ? lesson->steps.first().text : lesson->name;
    return models::CompanionRoutine::from(name, lesson->steps);
}

} // namespace tavrin::state
