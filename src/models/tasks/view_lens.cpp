/*
 * Converts the saved view settings to and from stored text and into a readable phrase. Stored text
 * goes through decode, which parses it and passes an object on to fromJson; encode runs the other
 * way through toJson. Both directions treat a lens with nothing set as no lens, so callers see a
 * single form of "nothing saved". Equality and qHash cover the same four fields, which lets a lens
 * serve as a hash key.
 */
#include "models/tasks/view_lens.h"

#include "platform/base/errors.h"

#include <QHashFunctions>
#include <QStringList>

namespace tavrin::models {

namespace {

using json::Json;

// A missing key and an explicit null both count as not set; a present value of another kind
// throws, with the key named in the message.
std::optional<QString> optionalText(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FormatError(QStringLiteral("View lens \"%1\" is not a text").arg(QLatin1String(key)));
    return json::toQString(*it);
}

std::optional<bool> optionalFlag(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        throw FormatError(QStringLiteral("View lens \"%1\" is not a boolean").arg(QLatin1String(key)));
    return it->get<bool>();
}

QString viewLabel(const QString& view)
{
    if (view == QLatin1String("timeline"))
        return QStringLiteral("Timeline");
    if (view == QLatin1String("board"))
        return QStringLiteral("Board");
    if (view == QLatin1String("table"))
        return QStringLiteral("Table");
    if (view == QLatin1String("month"))
        return QStringLiteral("Month");
    // An unlisted view keeps its stored spelling, so describe still has something to show for it.
    return view;
}

} // namespace

Json ViewLens::toJson() const
{
    Json out = Json::object();
    if (view)
        out["v"] = json::fromQString(*view);
    if (grouping)
        out["g"] = json::fromQString(*grouping);
    if (sort)
        out["s"] = json::fromQString(*sort);
    // Tests whether the flag is set, not its value: a stored false is written as "d": false and
    // survives the round trip.
    if (descending)
        out["d"] = *descending;
    return out;
}

ViewLens ViewLens::fromJson(const Json& value)
{
    if (!value.is_object())
        throw FormatError(QStringLiteral("View lens is not a JSON object"));
    ViewLens lens;
    lens.view = optionalText(value, "v");
    lens.grouping = optionalText(value, "g");
    lens.sort = optionalText(value, "s");
    lens.descending = optionalFlag(value, "d");
    return lens;
}

std::optional<ViewLens> ViewLens::decode(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const std::optional<Json> value = json::tryParse(*text);
    if (!value || !value->is_object())
        return std::nullopt;
    ViewLens lens = fromJson(*value);
    // An object such as {"x": 1} or {"v": null} parses well but sets nothing, so it ends like
    // missing text.
    if (lens.isEmpty())
        return std::nullopt;
    return lens;
}

std::optional<QString> ViewLens::encode(const ViewLens& lens)
{
    if (lens.isEmpty())
        return std::nullopt;
    return json::writeQ(lens.toJson());
}

QString ViewLens::_groupingLabel(const QString& grouping)
{
    // The board calls a task's state its status.
    if (grouping == QLatin1String("state"))
        return QStringLiteral("by status");
    return QStringLiteral("by ") + grouping;
}

QString ViewLens::describe(const ViewLens& lens)
{
    QStringList parts;
    if (lens.view)
        parts.append(viewLabel(*lens.view));
    if (lens.grouping)
        parts.append(_groupingLabel(*lens.grouping));
    // The direction is worded only together with a sort column: "due" with descending true gives
    // "by due, descending".
    if (lens.sort)
        parts.append(QStringLiteral("by ") + *lens.sort + (lens.descending.value_or(false) ? QStringLiteral(", descending") : QString()));
    return parts.join(QStringLiteral(", "));
}

std::size_t qHash(const ViewLens& lens, std::size_t seed) noexcept
{
    const auto text = [](const std::optional<QString>& v) -> std::size_t { return v ? ::qHash(*v, 1) : 0; };
    // Unset, false and true become 0, 1 and 2, since equality tells all three apart.
    const int descending = lens.descending ? (*lens.descending ? 2 : 1) : 0;
    return qHashMulti(seed, text(lens.view), text(lens.grouping), text(lens.sort), descending);
}

} // namespace tavrin::models
