/*
 * Reads and writes a list of rewards as JSON text. Reading is lenient: text that does not parse to
 * an array gives an empty list, and an element that fails validation is dropped while the rest
 * keep their order. Validation happens on reading only.
 */
#include "models/habits/rewards.h"

#include "models/companion/record_json.h"

namespace tavrin::models {

using json::Json;

std::optional<Reward> Reward::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> id = json::stringAt(value, "id");
    // A name that is present but not a text is as unusable as a blank one.
    const QString name = json::stringAt(value, "name").value_or(QString()).trimmed();
    const Json* costValue = json::member(value, "cost");
    // A missing cost and one that yields no integer both end up empty, so the single test below
    // covers them.
    const std::optional<qint64> cost = costValue ? detail::truncatedInteger(*costValue) : std::nullopt;
    if (!id || id->isEmpty() || name.isEmpty() || !cost || *cost <= 0)
        return std::nullopt;
    // The id is kept exactly as stored, but the name is kept trimmed.
    return Reward{*id, name, *cost};
}

Json Reward::toJson() const
{
    Json out = Json::object();
    out["id"] = json::fromQString(id);
    out["name"] = json::fromQString(name);
    out["cost"] = cost;
    return out;
}

QList<Reward> Reward::decode(const std::optional<QString>& text)
{
    QList<Reward> out;
    const std::optional<Json> value = detail::parseStored(text);
    if (!value || !value->is_array())
        return out;
    for (const Json& element : *value) {
        if (std::optional<Reward> reward = fromJson(element))
            out.append(std::move(*reward));
    }
    return out;
}

QString Reward::encode(const QList<Reward>& rewards)
{
    Json array = Json::array();
    for (const Reward& reward : rewards)
        array.push_back(reward.toJson());
    return json::writeQ(array);
}

} // namespace tavrin::models
