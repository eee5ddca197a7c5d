#pragma once

// The schema of the custom properties in use across all tasks: the inferred
// kind of every property name and, for select properties, their options.

#include "models/tags_properties.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tavrin::models {

struct PropertySchema {
    // Normalised names in the order they first appear across the tasks.
    QStringList names;
    QHash<QString, PropertyKind> kinds;
    // Select properties only: their distinct trimmed values, most used
    // first, equal counts in code-unit order.
    QHash<QString, QStringList> options;

    bool operator==(const PropertySchema&) const = default;

    bool isEmpty() const { return names.isEmpty(); }
    // The name is normalised first; nothing for a name not in use.
    std::optional<PropertyKind> kindOf(QStringView name) const;
    // The options of a select property; empty for any other name.
    QStringList optionsOf(QStringView name) const;
    // The select and checkbox names, sorted: what a board can group by.
    QStringList groupableNames() const;

    // From the property lists of all tasks, one list per task in task order.
    static PropertySchema from(const QList<QList<TaskProperty>>& propertiesPerTask);
};

} // namespace tavrin::models
