/*
 * Turns a collection's settings into JSON text and back, and works out the columns its table
 * shows. encode and decode mirror each other through the keys l, f and c. decode separates text
 * that is no collection, which gives nothing, from a damaged f or c, which throws. The task-row
 * helper hands the stored text straight to decode, so its callers meet the same two outcomes.
 */
#include "models/tasks/collection.h"

#include "data/tables.h"
#include "models/tasks/tags_properties.h"
#include "platform/base/errors.h"

#include <QSet>

#include <algorithm>

namespace tavrin::models {

namespace {

using json::Json;

// The array under key; nullptr when missing or null. FormatError for any
// other kind.
const Json* arrayAt(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    if (!it->is_array())
        throw FormatError(QStringLiteral("Collection \"%1\" is not an array").arg(QLatin1String(key)));
    // The pointer reaches into obj, so obj must outlive it and stay unchanged while it is used.
    return &*it;
}

} // namespace

// An absent change keeps the old list, while a present but empty one clears it.
Collection Collection::copyWith(const Changes& changes) const
{
    Collection copy = *this;
    if (changes.fields)
        copy.fields = *changes.fields;
    if (changes.computed)
        copy.computed = *changes.computed;
    return copy;
}

Json Collection::toJson() const
{
    Json out = Json::object();
    if (!lens.isEmpty())
        out["l"] = lens.toJson();
    if (!fields.isEmpty()) {
        Json list = Json::array();
        for (const QString& field : fields)
            list.push_back(json::fromQString(field));
        out["f"] = std::move(list);
    }
    if (!computed.isEmpty()) {
        Json list = Json::array();
        for (const ComputedColumn& column : computed)
            list.push_back(column.toJson());
        out["c"] = std::move(list);
    }
    return out;
}

QString Collection::encode() const { return json::writeQ(toJson()); }

std::optional<Collection> Collection::decode(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const std::optional<Json> value = json::tryParse(*text);
    if (!value || !value->is_object())
        return std::nullopt;

    Collection collection;
    if (const auto lens = value->find("l"); lens != value->end() && lens->is_object())
        collection.lens = ViewLens::fromJson(*lens);

    if (const Json* list = arrayAt(*value, "f")) {
        for (const Json& element : *list) {
            if (!element.is_string())
                continue;
            const QString field = json::toQString(element).trimmed();
            if (!field.isEmpty())
                collection.fields.append(field);
        }
    }

    if (const Json* list = arrayAt(*value, "c")) {
        // The cap counts elements before they are read, so an unreadable one uses up a place: of
        // eight elements with the second unreadable, the first six are tried and five are kept.
        const std::size_t count = std::min<std::size_t>(list->size(), kMaxComputed);
        for (std::size_t i = 0; i < count; ++i) {
            if (std::optional<ComputedColumn> column = ComputedColumn::fromJson((*list)[i]))
                collection.computed.append(std::move(*column));
        }
    }
    return collection;
}

QStringList collectionColumns(const QStringList& pickedFields, const QStringList& rowPropertyNames)
{
    QStringList columns;
    for (const QString& field : pickedFields) {
        const QString name = TaskProperty::normalizeName(field);
        if (!name.isEmpty())
            columns.append(name);
    }
    // Built from the normalised names, while the row names are compared as they come, so they must
    // already be in normal form to be recognised as picked. With b, b picked and rows naming c, a,
    // b, c, the result is b, b, a, c.
    const QSet<QString> picked(columns.cbegin(), columns.cend());
    QSet<QString> seen;
    QStringList others;
    for (const QString& name : rowPropertyNames) {
        if (!picked.contains(name) && !seen.contains(name)) {
            seen.insert(name);
            others.append(name);
        }
    }
    std::sort(others.begin(), others.end());
    return columns + others;
}

} // namespace tavrin::models

namespace tavrin::models::TaskBlockX {

std::optional<Collection> collection(const data::TaskBlock& block) { return Collection::decode(block.collectionJson); }

} // namespace tavrin::models::TaskBlockX
