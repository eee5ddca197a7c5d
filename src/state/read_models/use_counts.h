#pragma once

// How often each tag and field name is used across tasks, worked out the
// same way by the store's queries and by the holders over all tasks.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

namespace tavrin::state {

// (count, text), most used first, ties by text.
using UseCounts = QList<std::pair<int, QString>>;

UseCounts countedByUse(const QMap<QString, int>& counts);

// What one task's stored list adds to the counts: each tag as often as it is
// listed; each field name once. Fields that cannot be read throw FormatError.
QStringList tagsCounted(const QString& tagsJson);
QStringList propertyNamesCounted(const QString& propertiesJson);

// A list column that holds anything (the store keeps "[]" for none).
inline bool listInUse(const QString& json)
{
    return json != QLatin1String("[]");
}

} // namespace tavrin::state
