#include "models/habits/lessons.h"

namespace tavrin::models {

namespace {
const QString kCommand = QStringLiteral("/upgrade");
}

std::optional<QString> lessonNameIn(const QString& title)
{
    const QString trimmed = title.trimmed();
    // Only the command's own characters decide; they are ASCII, so lowering
    // the head of the text is the same as lowering all of it.
    const QString head = trimmed.left(kCommand.size() + 1).toLower();
    if (head != kCommand && head != kCommand + QLatin1Char(' '))
        return std::nullopt;
    return trimmed.mid(kCommand.size()).trimmed();
}

RoutineLesson RoutineLesson::plus(const RoutineStep& step) const
{
    RoutineLesson out = *this;
    out.steps.append(step);
    return out;
}

bool RoutineLesson::hasExpiredAt(const DateTime& time) const
{
    return time.difference(startedAt) >= Duration::fromHours(kLifetimeHours);
}

} // namespace tavrin::models
