/*
 * Builds a snapshot of the custom properties from the tasks' property lists and answers lookups on
 * it. from() gathers the raw values under each normalised name, then settles a name's kind once
 * all its values are known, and ranks options for the select ones. The lookups normalise the name
 * they are given in the same way, so they meet the stored keys.
 */
#include "models/property_schema.h"

#include <algorithm>

namespace tavrin::models {

namespace {

bool unitsLess(const QString& a, const QString& b)
{
    // Compares raw UTF-16 units, so the order does not depend on the user's locale: "Z" comes
    // before "a".
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
}

QStringList optionsByUse(const QStringList& values)
{
    QHash<QString, int> counts;
    QStringList distinct;
    for (const QString& raw : values) {
        const QString value = raw.trimmed();
        if (value.isEmpty())
            continue;
        int& count = counts[value];
        // The count was still zero, so this is the first sight of the value. For " red", "blue",
        // "red " the list becomes red, blue, with counts 2 and 1.
        if (count++ == 0)
            distinct.append(value);
    }
    std::sort(distinct.begin(), distinct.end(), [&counts](const QString& a, const QString& b) {
        const int ca = counts.value(a);
        const int cb = counts.value(b);
        // Distinct values never tie on text, so the order is fully determined whatever order the
        // values came in.
        return ca != cb ? ca > cb : unitsLess(a, b);
    });
    return distinct;
}

} // namespace

std::optional<PropertyKind> PropertySchema::kindOf(QStringView name) const
{
    const auto it = kinds.constFind(TaskProperty::normalizeName(name));
    if (it == kinds.cend())
        return std::nullopt;
    return *it;
}

QStringList PropertySchema::optionsOf(QStringView name) const
{
    return options.value(TaskProperty::normalizeName(name));
}

QStringList PropertySchema::groupableNames() const
{
    QStringList out;
    for (const QString& name : names) {
        const PropertyKind kind = kinds.value(name, PropertyKind::text);
        if (kind == PropertyKind::select || kind == PropertyKind::checkbox)
            out.append(name);
    }
    std::sort(out.begin(), out.end(), unitsLess);
    return out;
}

PropertySchema PropertySchema::from(const QList<QList<TaskProperty>>& propertiesPerTask)
{
    PropertySchema schema;
    QHash<QString, QStringList> valuesByName;
    for (const QList<TaskProperty>& properties : propertiesPerTask) {
        for (const TaskProperty& property : properties) {
            const QString name = TaskProperty::normalizeName(property.name);
            if (name.isEmpty())
                continue;
            auto it = valuesByName.find(name);
            if (it == valuesByName.end()) {
                schema.names.append(name);
                it = valuesByName.insert(name, {});
            }
            it->append(property.value);
        }
    }
    // Kinds wait for this second pass because inference needs the complete value list of a name,
    // blanks and repeats included.
    for (const QString& name : schema.names) {
        const QStringList& values = valuesByName[name];
        const PropertyKind kind = inferPropertyKind(values);
        schema.kinds.insert(name, kind);
        if (kind == PropertyKind::select)
            schema.options.insert(name, optionsByUse(values));
    }
    return schema;
}

} // namespace tavrin::models
