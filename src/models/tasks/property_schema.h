#pragma once

// The schema of the custom properties in use across all tasks: the inferred
// kind of every property name and, for select properties, their options.

#include "data/shared_rows.h"
#include "models/tasks/tags_properties.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <span>

namespace tavrin::data {
struct TaskBlock;
}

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

// The schema of all tasks kept from one list of task rows to the next, so
// that a write costs the rows it changed (and the names they hold), not the
// list. Each name keeps its values with their counts and the place of the
// first task holding it; the schema is always from() over the properties of
// the list (a row whose properties cannot be read holds none).
class PropertySchemaBuilder {
public:
    PropertySchemaBuilder();
    ~PropertySchemaBuilder();
    PropertySchemaBuilder(const PropertySchemaBuilder&) = delete;
    PropertySchemaBuilder& operator=(const PropertySchemaBuilder&) = delete;

    // Reads the list whole; the decoded properties of texts the list before
    // held are kept.
    void update(const data::SharedRows<data::TaskBlock>& tasks);

    // What a list changed against the list given last: the places there of
    // the rows that left it or were read again, ascending, and those rows as
    // they were; the places in the new list of the rows read afresh,
    // ascending. Every other row is the row before, in the same order.
    struct Delta {
        std::span<const qsizetype> left;
        const data::RowsAt<data::TaskBlock>* leftRows = nullptr;
        std::span<const qsizetype> read;
    };
    // Reads only the rows the delta names (and, when the first task holding
    // a name left, the rows up to the next one holding it). A delta that does
    // not fit the list given last is not trusted: the list is read whole.
    void update(const data::SharedRows<data::TaskBlock>& tasks, const Delta& delta);

    const PropertySchema& schema() const;

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace tavrin::models
