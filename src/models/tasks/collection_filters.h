#pragma once

// Saved filters of tasks (smart views) and the value equality of a
// collection's settings. A filter is stored as JSON text in a saved
// selection's rule_json column; it tests one task row and describes itself
// in a short sentence for lists and tool replies. The value equality of a
// collection (declared with Collection) is defined here too.

#include "models/tasks/collection.h"
#include "models/tasks/task_records.h"
#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models {

// Every field left empty or absent means "any".
struct FilterRule {
    QList<BlockState> states;         // a set, in insertion order
    QList<TaskPriority> priorities;   // a set, in insertion order
    std::optional<QString> track;     // the lane id
    std::optional<int> within;        // days from now, either direction
    std::optional<QString> text;      // as typed; matched trimmed and case-blind
    bool tray = false;                // tray (unscheduled) tasks are included
    QStringList tags;                 // every one must be on the task

    bool operator==(const FilterRule&) const = default;

    // Nothing for no text, the empty text, text that is not JSON, a value
    // that is not an object, or a key whose value has the wrong JSON type
    // (a "within" beyond the int range counts as one). Unknown state and
    // priority names are skipped, tags cleaned, "within" truncated.
    static std::optional<FilterRule> decode(const std::optional<QString>& text);
    // Only the keys that carry something, in the order "states",
    // "priorities", "track", "within", "text" (trimmed), "tray", "tags"
    // (sorted); the empty rule writes {}.
    json::Json toJson() const;
    // Compact JSON text of toJson.
    QString encode() const;

    // True when the row passes every test of the rule, now being the moment
    // "within" counts from.
    bool matches(const data::TaskBlock& row, const DateTime& now) const;
    // As above, at the installed clock's now.
    bool matches(const data::TaskBlock& row) const;

    // "missed · high priority · within 7 days · #deep + #work · including
    // the tray"; "Everything" when nothing is set. The lane is not named.
    QString describe() const;
};

} // namespace tavrin::models
