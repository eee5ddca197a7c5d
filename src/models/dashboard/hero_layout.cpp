/*
 * Keeps the set of dashboard tiles with their state, place and size, and computes pixel positions
 * for the tiles shown. resolve() turns stored text into a repaired layout with one placement for
 * each tile, and encode() writes a layout back. autoPlace() then gives a position to shown tiles
 * that lack one, while arrange() flows the shown tiles anew in reading order. The layout
 * operations return a changed copy and leave the original as it was, so a caller has to keep the
 * result.
 */
#include "models/dashboard/hero_layout.h"

#include "models/tasks/task_name_table.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tavrin::models {

using json::Json;

namespace {

const detail::NameTable<HeroTile, kHeroTileCount> kTiles{
    "HeroTile",
    {"timer",        "focused",       "consistency",  "dailyStreak",    "taskStreaks", "level",
     "companion",    "pins",          "nowNext",      "unscheduled",    "onThisDay",   "dayLoad",
     "pushed",       "trend",         "heatmap",      "activity",       "trackBreakdown", "personalBest",
     "lastCompleted", "sessionRing",  "secondClock",  "backupNudge",    "storage",     "dailyNote",
     "moodboard",    "ambientVideo",  "quotes",       "games",          "habits",      "friends",
     "phone",        "teamStatus"}};
const detail::NameTable<HeroTileState, 3> kStates{"HeroTileState", {"full", "icon", "hidden"}};

// Columns by rows for a tile that is neither resized nor an icon, looked up by enum value. The
// entries must therefore stay in the order of HeroTile: the eighth, {7, 4}, belongs to the tile
// with value 7.
constexpr std::array<GridSize, kHeroTileCount> kFullSizes{{
    {2, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}, {4, 2},  {7, 4}, {10, 2}, {5, 2}, {5, 4},
    {2, 1}, {5, 4}, {5, 4}, {5, 4}, {5, 4}, {5, 4}, {2, 1},  {2, 1}, {2, 1},  {2, 1}, {2, 1},
    {2, 1}, {5, 4}, {4, 2}, {4, 2}, {6, 5}, {2, 1}, {6, 4},  {6, 4}, {6, 4},  {6, 3},
}};

int index(HeroTile tile) { return int(tile); }

// Retired tiles are left out whatever their state says, so a layout that skipped resolve() still
// gives them no room.
bool shown(const HeroTilePlacement& p) { return p.state != HeroTileState::hidden && !HeroTileX::isRetired(p.tile); }

// Stored positions are unbounded, so sums of them may leave the qint64 range.
qint64 roundedPixel(double v)
{
    const double r = std::round(v);
    // The literal becomes 2^63 as a double, the first value that no longer fits, hence >= rather
    // than >. Casting such a value would be undefined.
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

} // namespace

QString toName(HeroTile tile) { return kTiles.name(tile); }
QString toName(HeroTileState state) { return kStates.name(state); }
QString toDebugText(HeroTile tile) { return kTiles.debugText(tile); }
QString toDebugText(HeroTileState state) { return kStates.debugText(state); }

const QList<HeroTile>& allHeroTiles()
{
    // Built once on first use. The casts need the enum values to run from 0 to kHeroTileCount - 1
    // without a gap.
    static const QList<HeroTile> all = [] {
        QList<HeroTile> out;
        for (int i = 0; i < kHeroTileCount; ++i)
            out.append(HeroTile(i));
        return out;
    }();
    return all;
}

// ---- HeroTileX ----

std::optional<HeroTile> HeroTileX::parse(QStringView name) { return kTiles.find(name); }
std::optional<HeroTileState> HeroTileX::parseState(QStringView name) { return kStates.find(name); }

GridSize HeroTileX::gridSize(HeroTile tile, HeroTileState state)
{
    if (state == HeroTileState::icon)
        return {1, 1};
    return kFullSizes[std::size_t(index(tile))];
}

bool HeroTileX::isRetired(HeroTile tile)
{
    switch (tile) {
    case HeroTile::backupNudge:
    case HeroTile::storage:
    case HeroTile::friends:
    case HeroTile::phone:
    case HeroTile::teamStatus:
        return true;
    default:
        return false;
    }
}

bool HeroTileX::fitsSpace(HeroTile tile, bool inClanMode)
{
    if (isRetired(tile))
        return false;
    if (inClanMode)
        return tile != HeroTile::moodboard && tile != HeroTile::ambientVideo && tile != HeroTile::games;
    return tile != HeroTile::phone && tile != HeroTile::teamStatus;
}

HeroTileState HeroTileX::defaultState(HeroTile tile)
{
    switch (tile) {
    case HeroTile::timer:
    case HeroTile::dailyStreak:
    case HeroTile::taskStreaks:
        return HeroTileState::full;
    default:
        return HeroTileState::hidden;
    }
}

// ---- HeroTilePlacement ----

bool HeroTilePlacement::hasPosition() const { return x != kNoPosition && y != kNoPosition; }

GridSize HeroTilePlacement::effectiveSize() const
{
    // Width and height fall back separately: a stored w without an h replaces the width only. The
    // clamp is needed here because fromJson() takes spans as they are, and it brings the value
    // into range before the cast to int.
    const GridSize base = HeroTileX::gridSize(tile, state);
    auto span = [](const std::optional<qint64>& v, int fallback) {
        return v ? int(std::clamp<qint64>(*v, kMinSpan, kMaxSpan)) : fallback;
    };
    return {span(w, base.w), span(h, base.h)};
}

HeroTilePlacement HeroTilePlacement::withSize(qint64 width, qint64 height) const
{
    HeroTilePlacement out = *this;
    out.w = std::clamp<qint64>(width, kMinSpan, kMaxSpan);
    out.h = std::clamp<qint64>(height, kMinSpan, kMaxSpan);
    return out;
}

HeroTilePlacement HeroTilePlacement::dockedOf(HeroTile tile)
{
    HeroTilePlacement p;
    p.tile = tile;
    p.state = HeroTileState::hidden;
    return p;
}

Json HeroTilePlacement::toJson() const
{
    Json out = Json::object();
    out["t"] = json::fromQString(toName(tile));
    out["s"] = json::fromQString(toName(state));
    // The coordinates are written as a pair or not at all, as one alone is no position.
    if (hasPosition()) {
        out["x"] = x;
        out["y"] = y;
    }
    if (w)
        out["w"] = *w;
    if (h)
        out["h"] = *h;
    return out;
}

std::optional<HeroTilePlacement> HeroTilePlacement::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> kind = json::stringAt(value, "t");
    const std::optional<HeroTile> tile = kind ? HeroTileX::parse(*kind) : std::nullopt;
    if (!tile)
        return std::nullopt;
    HeroTilePlacement p;
    p.tile = *tile;
    const std::optional<QString> stateName = json::stringAt(value, "s");
    const std::optional<HeroTileState> state = stateName ? HeroTileX::parseState(*stateName) : std::nullopt;
    p.state = state ? *state : HeroTileX::defaultState(*tile);
    // With only one coordinate stored the other becomes kNoPosition, so {"t": "timer", "x": 40}
    // counts as not placed and autoPlace() sets both.
    p.x = json::intAt(value, "x").value_or(kNoPosition);
    p.y = json::intAt(value, "y").value_or(kNoPosition);
    p.w = json::intAt(value, "w");
    p.h = json::intAt(value, "h");
    return p;
}

// ---- HeroLayout: stored form ----

QString HeroLayout::encode() const
{
    Json array = Json::array();
    for (const HeroTilePlacement& p : placements)
        array.push_back(p.toJson());
    return json::writeQ(array);
}

HeroLayout HeroLayout::resolve(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return defaults();
    const std::optional<Json> value = json::tryParse(*text);
    if (!value || !value->is_array())
        return defaults();

    HeroLayout out;
    // The first entry for a tile wins and later ones are skipped, since a tile may hold only one
    // placement.
    QSet<int> seen;
    for (const Json& element : *value) {
        const std::optional<HeroTilePlacement> p = HeroTilePlacement::fromJson(element);
        if (!p || seen.contains(index(p->tile)))
            continue;
        seen.insert(index(p->tile));
        out.placements.append(HeroTileX::isRetired(p->tile) ? HeroTilePlacement::dockedOf(p->tile) : *p);
    }
    // Tiles absent from the text follow at the end in enum order, with their default state. So an
    // empty array gives the same result as defaults().
    for (HeroTile tile : allHeroTiles()) {
        if (seen.contains(index(tile)))
            continue;
        HeroTilePlacement p = HeroTilePlacement::dockedOf(tile);
        if (!HeroTileX::isRetired(tile))
            p.state = HeroTileX::defaultState(tile);
        out.placements.append(p);
    }
    return out;
}

HeroLayout HeroLayout::defaults()
{
    HeroLayout out;
    for (HeroTile tile : allHeroTiles()) {
        HeroTilePlacement p = HeroTilePlacement::dockedOf(tile);
        p.state = HeroTileX::defaultState(tile);
        out.placements.append(p);
    }
    return out;
}

HeroLayout HeroLayout::allDocked()
{
    HeroLayout out;
    for (HeroTile tile : allHeroTiles())
        out.placements.append(HeroTilePlacement::dockedOf(tile));
    return out;
}

// ---- HeroLayout: operations ----

QSizeF HeroLayout::boxOf(const HeroTilePlacement& placement, const HeroTileSizes& sizes)
{
    const auto it = sizes.constFind(placement.tile);
    if (it != sizes.constEnd() && it->width() > 0 && it->height() > 0)
        return *it;
    const GridSize span = placement.effectiveSize();
    return QSizeF(span.w * kColumnWidth + kBoxExtraWidth, span.h * kRowHeight + kBoxExtraHeight);
}

QList<HeroTilePlacement> HeroLayout::placed() const
{
    QList<HeroTilePlacement> out;
    for (const HeroTilePlacement& p : placements) {
        if (shown(p))
            out.append(p);
    }
    return out;
}

QList<HeroTile> HeroLayout::docked() const
{
    QList<HeroTile> out;
    for (const HeroTilePlacement& p : placements) {
        // Together with placed() this covers the non-retired tiles: a tile listed once is in one
        // of the two lists, not both.
        if (p.state == HeroTileState::hidden && !HeroTileX::isRetired(p.tile))
            out.append(p.tile);
    }
    return out;
}

HeroTileState HeroLayout::stateOf(HeroTile tile) const
{
    for (const HeroTilePlacement& p : placements) {
        if (p.tile == tile)
            return p.state;
    }
    return HeroTileX::defaultState(tile);
}

HeroLayout HeroLayout::setState(HeroTile tile, HeroTileState state) const
{
    HeroLayout out = *this;
    // Only the state changes, so a tile hidden and shown again this way returns to its old place;
    // dock() forgets the place.
    for (HeroTilePlacement& p : out.placements) {
        if (p.tile == tile)
            p.state = state;
    }
    return out;
}

HeroLayout HeroLayout::dock(HeroTile tile) const
{
    HeroLayout out = *this;
    for (HeroTilePlacement& p : out.placements) {
        if (p.tile == tile)
            p = HeroTilePlacement::dockedOf(tile);
    }
    return out;
}

HeroLayout HeroLayout::autoPlace(const HeroTileSizes& sizes, double canvasWidth) const
{
    // Written as a negation so that NaN is turned away along with zero and negative widths.
    if (!(canvasWidth > 0))
        return *this;
    const bool anyToPlace = std::any_of(placements.cbegin(), placements.cend(),
                                        [](const HeroTilePlacement& p) { return shown(p) && !p.hasPosition(); });
    if (!anyToPlace)
        return *this;

    // Finds the top of the lowest occupied row; new tiles continue there instead of filling gaps
    // higher up.
    double lowest = 0;
    for (const HeroTilePlacement& p : placements) {
        if (shown(p) && p.hasPosition())
            lowest = std::max(lowest, double(p.y));
    }
    double rowRight = 0;
    double rowDepth = 0;
    for (const HeroTilePlacement& p : placements) {
        if (!shown(p) || !p.hasPosition() || !(lowest - double(p.y) < kRowBand))
            continue;
        const QSizeF box = boxOf(p, sizes);
        rowRight = std::max(rowRight, double(p.x) + std::min(box.width(), canvasWidth) + kGap);
        // Depth is measured from `lowest`, so a tile that starts 10 pixels higher and is 100 tall
        // adds 90 + kGap.
        rowDepth = std::max(rowDepth, double(p.y) - lowest + box.height() + kGap);
    }

    HeroLayout out = *this;
    for (HeroTilePlacement& p : out.placements) {
        if (!shown(p) || p.hasPosition())
            continue;
        const QSizeF box = boxOf(p, sizes);
        // A tile wider than the canvas counts as exactly one row wide, so it gets a row to itself.
        const double bw = std::min(box.width(), canvasWidth);
        // rowRight already includes the gap: at 420 on a canvas of 500 a tile of 80 ends flush
        // with the edge and fits, one of 100 starts a new row.
        if (rowRight > 0 && rowRight + bw > canvasWidth) {
            lowest += rowDepth;
            rowDepth = 0;
            rowRight = 0;
        }
        p.x = roundedPixel(rowRight);
        p.y = roundedPixel(lowest);
        rowDepth = std::max(rowDepth, box.height() + kGap);
        rowRight += bw + kGap;
    }
    return out;
}

int HeroLayout::_readingOrder(const HeroTilePlacement& a, const HeroTilePlacement& b)
{
    const bool pa = a.hasPosition();
    const bool pb = b.hasPosition();
    // Placed tiles come first; two without a position compare equal, and the stable sort keeps
    // their list order.
    if (pa != pb)
        return pa ? -1 : 1;
    if (!pa)
        return 0;
    // Fixed bands, not the distance between two tiles, decide what shares a row. Being near is not
    // transitive, and a sort by distance would break the ordering that std::stable_sort requires.
    const qint64 bandA = a.y / qint64(kRowBand);
    const qint64 bandB = b.y / qint64(kRowBand);
    if (bandA != bandB)
        return bandA < bandB ? -1 : 1;
    if (a.x != b.x)
        return a.x < b.x ? -1 : 1;
    return 0;
}

HeroLayout HeroLayout::arrange(const HeroTileSizes& sizes, double canvasWidth) const
{
    if (!(canvasWidth > 0))
        return *this;
    QList<HeroTilePlacement> order = placed();
    std::stable_sort(order.begin(), order.end(), [](const HeroTilePlacement& a, const HeroTilePlacement& b) {
        return _readingOrder(a, b) < 0;
    });

    QMap<HeroTile, HeroTilePlacement> flowed;
    double cursor = 0;
    double top = 0;
    double rowDepth = 0;
    for (HeroTilePlacement p : order) {
        const QSizeF box = boxOf(p, sizes);
        const double bw = std::min(box.width(), canvasWidth);
        if (cursor > 0 && cursor + bw > canvasWidth) {
            top += rowDepth;
            rowDepth = 0;
            cursor = 0;
        }
        // Only the stored value is rounded while cursor keeps its fraction, so errors do not add
        // up: steps of 100.4 give 0, 100, 201.
        p.x = roundedPixel(cursor);
        p.y = roundedPixel(top);
        rowDepth = std::max(rowDepth, box.height() + kGap);
        cursor += bw + kGap;
        // A kind listed twice (only in a layout that skipped the repair)
        // keeps the place of its first appearance.
        if (!flowed.contains(p.tile))
            flowed.insert(p.tile, p);
    }

    HeroLayout out = *this;
    // Results go back into the original list, so the list order and the docked tiles stay as they
    // were.
    for (HeroTilePlacement& p : out.placements) {
        if (!shown(p))
            continue;
        const auto it = flowed.constFind(p.tile);
        if (it != flowed.constEnd())
            p = *it;
    }
    return out;
}

} // namespace tavrin::models
