#pragma once

// Focus templates: named rhythms of work and break periods that a focus
// session lays onto the timeline. Seven are built in; the picker makes one
// more from the user's own numbers.

#include "platform/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavrin::models {

struct FocusTemplate {
    QString id; // stable key, used by the MCP tools
    QString name;
    QString blurb;
    Duration work; // one work period, above zero
    Duration rest; // the break between work periods; zero for none
    int rounds = 1; // work periods, at least 1

    bool operator==(const FocusTemplate&) const = default;

    // rounds × work + (rounds − 1) × rest.
    Duration total() const;
    // At least two rounds with a break between them.
    bool hasBreaks() const;
    // "25m work · 5m break · 4 rounds", or "45m straight through".
    QString rhythm() const;

    // The whole minutes of a length: "59m", "2h", "1h 30m".
    static QString _mins(Duration length);
};

// The built-in templates in picker order: quick-15, focus-45, deep-3h,
// day-6h, pomodoro, fifty-two, ultradian.
const QList<FocusTemplate>& builtInFocusTemplates();
// The built-in template with that id, or nothing.
std::optional<FocusTemplate> builtInFocusTemplate(QStringView id);

// The user's own rhythm: id "custom", name "Custom", blurb "Your own rhythm".
// Throws InvalidArgument for a work length not above zero, a negative break
// or fewer than one round.
FocusTemplate customFocusTemplate(Duration work, Duration rest, int rounds);

} // namespace tavrin::models
