/*
 * Decodes stored tag and property lists into the texts to count, and orders finished counts by
 * use.
 */
#include "state/read_models/use_counts.h"

#include "models/tasks/tags_properties.h"

#include <QSet>

#include <algorithm>

namespace tavrin::state {

UseCounts countedByUse(const QMap<QString, int>& counts)
{
    UseCounts out;
    out.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.append({it.value(), it.key()});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        // Counts of b 2, a 2 and c 5 come out as c, a, b.
        if (a.first != b.first)
            return a.first > b.first;
        return a.second < b.second;
    });
    return out;
}

QStringList tagsCounted(const QString& tagsJson)
{
    return models::TaskTag::decode(tagsJson);
}

QStringList propertyNamesCounted(const QString& propertiesJson)
{
    QSet<QString> names;
    for (const auto& property : models::TaskProperty::decode(propertiesJson))
        names.insert(property.name);
    // The set gives the names in no fixed order, so callers must not rely on one.
    return QStringList(names.cbegin(), names.cend());
}

} // namespace tavrin::state
