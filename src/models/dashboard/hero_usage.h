#pragma once

// How often each dashboard tile was put back from the dock, and when last:
// the record that orders the dock, with its stored JSON.

#include "models/dashboard/hero_layout.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace tavrin::models {

struct HeroUsage {
    // Tile to count (always above 0), in the order the tiles were first
    // counted; the stored text keeps that order.
    QList<std::pair<HeroTile, qint64>> counts;
    // Tile to its latest use.
    QMap<HeroTile, DateTime> lastUse;

    bool operator==(const HeroUsage&) const = default;

    // No, empty or unreadable text, or a top level that is not an object,
    // gives the empty record; members are read one by one ("n" an integer
    // above 0, "t" a readable date-time), unknown tile names skipped.
    static HeroUsage decode(const std::optional<QString>& text);
    // {"tile":{"n":count,"t":"local ISO time"}, ...}; a tile with a last use
    // but no count is not written. "{}" for the empty record.
    QString encode() const;

    qint64 countFor(HeroTile tile) const;
    std::optional<DateTime> lastUseOf(HeroTile tile) const;
    // One more use of the tile, at now (the installed clock's time when not
    // given).
    HeroUsage recording(HeroTile tile) const;
    HeroUsage recording(HeroTile tile, const DateTime& now) const;
    // The tiles in dock order: higher count first, then a more recent last
    // use (a known use before none), then enumeration order.
    QList<HeroTile> ordered(const QList<HeroTile>& tiles) const;
};

} // namespace tavrin::models
