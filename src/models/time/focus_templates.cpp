/*
 * Holds the fixed table of work and break rhythms, finds one by id, builds a checked custom one,
 * and works out a rhythm's total length and its display text. The table is created on first use
 * and shared by reference afterwards, while lookups return copies.
 */
#include "models/time/focus_templates.h"

#include "platform/base/errors.h"

namespace tavrin::models {

namespace {

// Values are not range-checked here, so table rows must themselves keep the rules that
// customFocusTemplate() enforces.
FocusTemplate preset(const char* id, const char* name, const char* blurb, int workMinutes, int restMinutes,
                     int rounds)
{
    return {QString::fromUtf8(id),
            QString::fromUtf8(name),
            QString::fromUtf8(blurb),
            Duration::fromMinutes(workMinutes),
            Duration::fromMinutes(restMinutes),
            rounds};
}

} // namespace

// No break follows the last round: pomodoro is 4 × 25 + 3 × 5 = 115 minutes.
Duration FocusTemplate::total() const { return work * rounds + rest * (rounds - 1); }

bool FocusTemplate::hasBreaks() const { return rounds >= 2 && rest > Duration::zero(); }

QString FocusTemplate::rhythm() const
{
    // A single round reads as "straight through" even if it carries a break length, since that
    // break never occurs.
    if (!hasBreaks())
        return _mins(work) + QStringLiteral(" straight through");
    return _mins(work) + QStringLiteral(" work · ") + _mins(rest) + QStringLiteral(" break · ")
         + QString::number(rounds) + QStringLiteral(" rounds");
}

QString FocusTemplate::_mins(Duration length)
{
    const qint64 m = length.inMinutes();
    // 45 gives "45m", 120 gives "2h" and 90 gives "1h 30m"; a zero minute part is left off.
    if (m < 60)
        return QString::number(m) + QLatin1Char('m');
    if (m % 60 == 0)
        return QString::number(m / 60) + QLatin1Char('h');
    return QString::number(m / 60) + QStringLiteral("h ") + QString::number(m % 60) + QLatin1Char('m');
}

const QList<FocusTemplate>& builtInFocusTemplates()
{
    static const QList<FocusTemplate> templates{
        preset("quick-15", "15 minutes", "One short push", 15, 0, 1),
        preset("focus-45", "45 minutes", "A single sitting", 45, 0, 1),
        preset("deep-3h", "3 hours", "A morning, in three passes", 50, 15, 3),
        preset("day-6h", "6 hours", "A full working day", 60, 15, 5),
        preset("pomodoro", "Pomodoro", "The classic 25/5, four rounds", 25, 5, 4),
        preset("fifty-two", "52 / 17", "Longer runs, real breaks", 52, 17, 3),
        preset("ultradian", "90 / 20", "Two deep blocks, for heavy work", 90, 20, 2),
    };
    return templates;
}

std::optional<FocusTemplate> builtInFocusTemplate(QStringView id)
{
    // A linear scan of the built-ins, so the id "custom" finds nothing.
    for (const FocusTemplate& t : builtInFocusTemplates()) {
        if (t.id == id)
            return t;
    }
    return std::nullopt;
}

FocusTemplate customFocusTemplate(Duration work, Duration rest, int rounds)
{
    // The first failing check decides the message. A zero break is accepted and means none; fewer
    // than one round would make the break count in total() negative.
    if (work <= Duration::zero())
        throw InvalidArgument(QStringLiteral("Work length must be above zero"));
    if (rest < Duration::zero())
        throw InvalidArgument(QStringLiteral("Break length must not be negative"));
    if (rounds < 1)
        throw InvalidArgument(QStringLiteral("Rounds must be at least 1"));
    return {QStringLiteral("custom"), QStringLiteral("Custom"), QStringLiteral("Your own rhythm"), work, rest, rounds};
}

} // namespace tavrin::models
