/*
 * Keeps a use count and a latest use time per tile, turns both to and from stored JSON, and sorts
 * tiles by them. decode() builds the record, recording() returns a raised copy and leaves the
 * original as it was, and encode() writes the result. The count list and the time map are filled
 * independently, so either may lack a tile that the other holds.
 */
#include "models/dashboard/hero_usage.h"

#include "models/companion/record_json.h"

#include <algorithm>
#include <limits>

namespace tavrin::models {

using json::Json;

HeroUsage HeroUsage::decode(const std::optional<QString>& text)
{
    HeroUsage out;
    const std::optional<Json> value = detail::parseStored(text);
    if (!value || !value->is_object())
        return out;
    for (auto it = value->begin(); it != value->end(); ++it) {
        const std::optional<HeroTile> tile = HeroTileX::parse(QString::fromStdString(it.key()));
        if (!tile || !it.value().is_object())
            continue;
        // "n" and "t" are judged separately: a member with n of 0 and a readable t still leaves a
        // last use, which countFor() reports as 0 uses.
        const std::optional<qint64> n = json::intAt(it.value(), "n");
        if (n && *n > 0)
            out.counts.append({*tile, *n});
        if (const std::optional<QString> t = json::stringAt(it.value(), "t")) {
            if (const std::optional<DateTime> time = DateTime::tryParse(*t))
                out.lastUse.insert(*tile, *time);
        }
    }
    return out;
}

QString HeroUsage::encode() const
{
    Json out = Json::object();
    for (const auto& [tile, count] : counts) {
        Json member = Json::object();
        member["n"] = count;
        const auto last = lastUse.constFind(tile);
        // A counted tile can lack a time, because decode() accepts "n" without a readable "t".
        if (last != lastUse.constEnd())
            member["t"] = json::fromQString(last->toLocal().toIso8601());
        out[toName(tile).toStdString()] = std::move(member);
    }
    return json::writeQ(out);
}

qint64 HeroUsage::countFor(HeroTile tile) const
{
    for (const auto& [t, count] : counts) {
        if (t == tile)
            return count;
    }
    return 0;
}

std::optional<DateTime> HeroUsage::lastUseOf(HeroTile tile) const
{
    const auto it = lastUse.constFind(tile);
    return it == lastUse.constEnd() ? std::nullopt : std::optional<DateTime>(*it);
}

HeroUsage HeroUsage::recording(HeroTile tile) const { return recording(tile, DateTime::now()); }

HeroUsage HeroUsage::recording(HeroTile tile, const DateTime& now) const
{
    HeroUsage out = *this;
    bool found = false;
    for (auto& [t, count] : out.counts) {
        if (t == tile) {
            // At the largest qint64 the count stays put, since signed overflow is undefined; the
            // last use still moves on.
            if (count < std::numeric_limits<qint64>::max())
                ++count;
            found = true;
            break;
        }
    }
    if (!found)
        out.counts.append({tile, 1});
    out.lastUse.insert(tile, now.toLocal());
    return out;
}

QList<HeroTile> HeroUsage::ordered(const QList<HeroTile>& tiles) const
{
    QList<HeroTile> out = tiles;
    std::sort(out.begin(), out.end(), [this](HeroTile a, HeroTile b) {
        const qint64 ca = countFor(a);
        const qint64 cb = countFor(b);
        if (ca != cb)
            return ca > cb;
        const std::optional<DateTime> la = lastUseOf(a);
        const std::optional<DateTime> lb = lastUseOf(b);
        if (la.has_value() != lb.has_value())
            return la.has_value();
        // Both times are present or both absent by now, so testing la alone makes reading lb
        // valid.
        if (la && !la->isAtSameMomentAs(*lb))
            return la->isAfter(*lb);
        // std::sort is not stable, so this last key is what fixes the order of different tiles
        // with equal use.
        return int(a) < int(b);
    });
    return out;
}

} // namespace tavrin::models
