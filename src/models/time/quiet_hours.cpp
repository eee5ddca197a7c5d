/*
 * Keeps a daily silent window as two minute counts and a switch, stored as JSON text, and tests
 * times against it. decode and fromJson replace bad bounds with the whole default window and never
 * mix a stored bound with a default one.
 */
#include "models/time/quiet_hours.h"

#include "models/companion/record_json.h"

namespace tavrin::models {

using json::Json;

QuietHours QuietHours::fromJson(const Json& value)
{
    const std::optional<qint64> from = json::intAt(value, "from");
    const std::optional<qint64> to = json::intAt(value, "to");
    auto inDay = [](const std::optional<qint64>& m) { return m && *m >= 0 && *m <= kLastMinute; };
    if (!inDay(from) || !inDay(to))
        return {};
    return QuietHours{*from, *to, json::boolAt(value, "on") == std::optional<bool>(true)};
}

Json QuietHours::toJson() const
{
    Json out = Json::object();
    out["from"] = from;
    out["to"] = to;
    out["on"] = on;
    return out;
}

QuietHours QuietHours::decode(const std::optional<QString>& text)
{
    const std::optional<Json> value = detail::parseStored(text);
    return value ? fromJson(*value) : QuietHours{};
}

QString QuietHours::encode() const { return json::writeQ(toJson()); }

bool QuietHours::covers(const DateTime& time) const
{
    if (!on || from == to)
        return false;
    const DateTime::Fields f = time.fields();
    const qint64 m = qint64(f.hour) * 60 + f.minute;
    if (from < to)
        return from <= m && m < to;
    // The window wraps past midnight: 1320 to 480 covers 23:00 (1380) and 07:59 (479), but not
    // 08:00 (480).
    return m >= from || m < to;
}

} // namespace tavrin::models
