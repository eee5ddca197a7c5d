#pragma once

// The dashboard's tile vocabulary, the placement of one tile, the layout
// record that places every kind, its stored JSON with the repair applied on
// every read, and the pure operations that place, dock, restate and tidy
// tiles. Every operation returns a new value.

#include "platform/text/json.h"

#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace tavrin::models {

// The 32 kinds, in their significant order (defaults, repair, dock tie-break).
enum class HeroTile {
    timer,
    focused,
    consistency,
    dailyStreak,
    taskStreaks,
    level,
    companion,
    pins,
    nowNext,
    unscheduled,
    onThisDay,
    dayLoad,
    pushed,
    trend,
    heatmap,
    activity,
    trackBreakdown,
    personalBest,
    lastCompleted,
    sessionRing,
    secondClock,
    backupNudge,
    storage,
    dailyNote,
    moodboard,
    ambientVideo,
    quotes,
    games,
    habits,
    friends,
    phone,
    teamStatus,
};
inline constexpr int kHeroTileCount = 32;

enum class HeroTileState { full, icon, hidden };

// The stored (bare) name: "nowNext", "hidden".
QString toName(HeroTile tile);
QString toName(HeroTileState state);
// "HeroTile.nowNext", "HeroTileState.hidden": the canvas's tile keys.
QString toDebugText(HeroTile tile);
QString toDebugText(HeroTileState state);

// Every kind in enumeration order.
const QList<HeroTile>& allHeroTiles();

// A size in grid units.
struct GridSize {
    int w = 1;
    int h = 1;
    bool operator==(const GridSize&) const = default;
};

namespace HeroTileX {
// Exact, case-sensitive name, or nothing.
std::optional<HeroTile> parse(QStringView name);
std::optional<HeroTileState> parseState(QStringView name);
// 1 x 1 in the icon state, the kind's full size otherwise.
GridSize gridSize(HeroTile tile, HeroTileState state);
bool isRetired(HeroTile tile);
// Whether the kind may appear in the dock and on the canvas.
bool fitsSpace(HeroTile tile, bool inClanMode);
// full for timer, dailyStreak and taskStreaks; hidden for every other kind.
HeroTileState defaultState(HeroTile tile);
} // namespace HeroTileX

struct HeroTilePlacement {
    static constexpr qint64 kNoPosition = -1;
    static constexpr int kMinSpan = 2;
    static constexpr int kMaxSpan = 999;

    HeroTile tile = HeroTile::timer;
    HeroTileState state = HeroTileState::hidden;
    qint64 x = kNoPosition; // logical pixels from the canvas's left edge
    qint64 y = kNoPosition;
    std::optional<qint64> w; // width override in grid units
    std::optional<qint64> h;

    bool operator==(const HeroTilePlacement&) const = default;

    // Neither x nor y is -1.
    bool hasPosition() const;
    // The overrides clamped to 2..999, else the kind's size in its state.
    GridSize effectiveSize() const;
    // Both overrides set, each clamped to 2..999.
    HeroTilePlacement withSize(qint64 width, qint64 height) const;
    // The kind, hidden, at -1, -1, without overrides.
    static HeroTilePlacement dockedOf(HeroTile tile);

    // {"t","s"} always, "x" and "y" only with a position, "w" and "h" only
    // when set.
    json::Json toJson() const;
    // Nothing for a non-object or an unknown or missing "t". An unknown
    // state is the kind's default state; "x"/"y"/"w"/"h" count only as JSON
    // integers, unclamped.
    static std::optional<HeroTilePlacement> fromJson(const json::Json& value);
};

// Measured pixel sizes per kind, as the canvas publishes them.
using HeroTileSizes = QMap<HeroTile, QSizeF>;

struct HeroLayout {
    // Grid and spacing, in logical pixels.
    static constexpr double kColumnWidth = 68;
    static constexpr double kRowHeight = 74;
    static constexpr double kBoxExtraWidth = 24;
    static constexpr double kBoxExtraHeight = 20;
    static constexpr double kGap = 8;
    static constexpr double kRowBand = 74;

    QList<HeroTilePlacement> placements;

    bool operator==(const HeroLayout&) const = default;

    // Compact JSON array of the placements, in order.
    QString encode() const;
    // The stored text repaired: no usable text gives defaults(); unreadable
    // elements and repeated kinds are dropped, retired kinds docked, missing
    // kinds appended in enumeration order. Never throws.
    static HeroLayout resolve(const std::optional<QString>& text);
    static HeroLayout defaults();
    static HeroLayout allDocked();

    // The measured size of the kind when both sides are above 0, else the
    // estimate w x 68 + 24 by h x 74 + 20.
    static QSizeF boxOf(const HeroTilePlacement& placement, const HeroTileSizes& sizes);
    // Shown (not hidden, not retired) placements in layout order, with or
    // without a position.
    QList<HeroTilePlacement> placed() const;
    // Kinds that are hidden and not retired, in layout order.
    QList<HeroTile> docked() const;
    // The state of the kind's first placement, else its default state.
    HeroTileState stateOf(HeroTile tile) const;
    HeroLayout setState(HeroTile tile, HeroTileState state) const;
    HeroLayout dock(HeroTile tile) const;
    // Gives every shown tile without a position a place at the end of the
    // lowest row, wrapping below it when the canvas is too narrow.
    HeroLayout autoPlace(const HeroTileSizes& sizes, double canvasWidth) const;
    // "Tidy up": the shown tiles in reading order flowed from the top left.
    HeroLayout arrange(const HeroTileSizes& sizes, double canvasWidth) const;
    // Reading order: positioned before unpositioned, then row band
    // (y / 74, truncated), then x. Negative, zero or positive.
    static int _readingOrder(const HeroTilePlacement& a, const HeroTilePlacement& b);
};

} // namespace tavrin::models
