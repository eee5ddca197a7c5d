/*
 * Checks how dashboard tiles are named, sized, stored and laid out on a canvas. A layout is an
 * ordered list of placements, and resolve turns stored text into a complete one with an entry for
 * each kind, repairing or replacing what it cannot use. The restating and placing calls return a
 * new layout, so the tests compare the result with the untouched source. autoPlace gives positions
 * to tiles that lack one, while arrange lays out the positioned ones afresh as well. Both take
 * measured sizes and a canvas width, and fall back to grid sizes where nothing was measured.
 */
#include "models/dashboard/hero_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

// Being static, it stays private to this translation unit, so another test source in the same
// program can define the same overload without a clash at link time.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::models;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Returns a reference into the given layout, so a result that is kept must not outlive it. A
// missing tile throws, which GoogleTest reports as a failure of the running test.
const HeroTilePlacement& placementOf(const HeroLayout& layout, HeroTile tile)
{
    for (const HeroTilePlacement& p : layout.placements) {
        if (p.tile == tile)
            return p;
    }
    throw std::runtime_error("tile missing");
}

// Width and height stay unset, so the tile takes the grid size of its kind and state. Passing -1
// for both coordinates makes an unpositioned tile.
HeroTilePlacement at(HeroTile tile, qint64 x, qint64 y, HeroTileState state = HeroTileState::full)
{
    HeroTilePlacement p;
    p.tile = tile;
    p.state = state;
    p.x = x;
    p.y = y;
    return p;
}

// A layout holding only the given placements (operations do not need all 32).
HeroLayout only(std::initializer_list<HeroTilePlacement> placements) { return HeroLayout{QList(placements)}; }

} // namespace

TEST(HeroTile, VocabularyAndSizes)
{
    EXPECT_EQ(allHeroTiles().size(), 32);
    EXPECT_EQ(toName(HeroTile::nowNext), q("nowNext"));
    EXPECT_EQ(toName(HeroTile::teamStatus), q("teamStatus"));
    EXPECT_EQ(toDebugText(HeroTile::quotes), q("HeroTile.quotes"));
    EXPECT_EQ(toDebugText(HeroTileState::icon), q("HeroTileState.icon"));
    for (HeroTile tile : allHeroTiles())
        EXPECT_EQ(HeroTileX::parse(toName(tile)), tile);
    EXPECT_EQ(HeroTileX::parse(q("NowNext")), std::nullopt);
    EXPECT_EQ(HeroTileX::parse(q("")), std::nullopt);

    EXPECT_EQ(HeroTileX::gridSize(HeroTile::nowNext, HeroTileState::full), (GridSize{10, 2}));
    // A hidden tile still answers its full size; the icon state is the one that shrinks to 1 x 1.
    EXPECT_EQ(HeroTileX::gridSize(HeroTile::quotes, HeroTileState::hidden), (GridSize{6, 5}));
    EXPECT_EQ(HeroTileX::gridSize(HeroTile::teamStatus, HeroTileState::full), (GridSize{6, 3}));
    EXPECT_EQ(HeroTileX::gridSize(HeroTile::pins, HeroTileState::icon), (GridSize{1, 1}));

    int retired = 0;
    for (HeroTile tile : allHeroTiles())
        retired += HeroTileX::isRetired(tile) ? 1 : 0;
    EXPECT_EQ(retired, 5);
    EXPECT_FALSE(HeroTileX::fitsSpace(HeroTile::friends, false));
    EXPECT_FALSE(HeroTileX::fitsSpace(HeroTile::phone, true)); // retired wins over clan mode
    EXPECT_FALSE(HeroTileX::fitsSpace(HeroTile::games, true));
    EXPECT_TRUE(HeroTileX::fitsSpace(HeroTile::games, false));
    EXPECT_TRUE(HeroTileX::fitsSpace(HeroTile::habits, true));
}

TEST(HeroTilePlacement, EffectiveSizeAndOverrides)
{
    HeroTilePlacement icon = at(HeroTile::pins, 0, 0, HeroTileState::icon);
    EXPECT_EQ(icon.effectiveSize(), (GridSize{1, 1}));
    icon.state = HeroTileState::full;
    EXPECT_EQ(icon.effectiveSize(), (GridSize{7, 4}));
    icon.state = HeroTileState::hidden;
    EXPECT_EQ(icon.effectiveSize(), (GridSize{7, 4}));

    HeroTilePlacement p = at(HeroTile::quotes, 5, 6);
    // An override is stored as given and limited when read: 1 becomes 2 and 5000 becomes 999.
    // withSize below limits before storing, so its -4 is already 2 in the field.
    p.w = 1;
    p.h = 5000;
    EXPECT_EQ(p.effectiveSize(), (GridSize{2, 999})); // an override is never below 2
    const HeroTilePlacement sized = p.withSize(-4, 12);
    EXPECT_EQ(sized.w, 2);
    EXPECT_EQ(sized.h, 12);
    EXPECT_EQ(sized.x, 5);
    EXPECT_EQ(sized.y, 6);
}

TEST(HeroTilePlacement, JsonKeysAndTolerantReading)
{
    HeroTilePlacement p = at(HeroTile::nowNext, 12, 30);
    p.w = 3;
    EXPECT_EQ(json::writeQ(p.toJson()), q(R"({"t":"nowNext","s":"full","x":12,"y":30,"w":3})"));
    EXPECT_EQ(HeroTilePlacement::fromJson(p.toJson()), p);

    struct Case {
        const char* text;
        // -1 stands for a coordinate that is absent or unreadable.
        qint64 x, y;
        std::optional<qint64> w;
    };
    // Numbers must be written as integers. 12.5, the string "12" and even 1e2 are refused, each
    // without affecting the other fields. Range is not checked on reading: x -900 is kept, and so
    // is a width of 1, which effectiveSize would later raise to 2.
    const Case cases[] = {
        {R"({"t":"pins","x":12.5,"y":3})", -1, 3, std::nullopt},
        {R"({"t":"pins","x":"12","y":3})", -1, 3, std::nullopt},
        {R"({"t":"pins","x":40})", 40, -1, std::nullopt},
        {R"({"t":"pins","x":-900,"y":1e2,"w":1.5})", -900, -1, std::nullopt},
        {R"({"t":"pins","w":1})", -1, -1, 1},
    };
    for (const Case& c : cases) {
        const auto read = HeroTilePlacement::fromJson(json::parse(c.text));
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(read->x, c.x) << c.text;
        EXPECT_EQ(read->y, c.y) << c.text;
        EXPECT_EQ(read->w, c.w) << c.text;
    }
    // Half a position is no position: neither half is written back.
    const auto half = HeroTilePlacement::fromJson(json::parse(R"({"t":"pins","s":"full","x":40})"));
    // The x of 40 was read and is still in the field; it is toJson that drops it, because it
    // writes a position only when both halves are there.
    EXPECT_EQ(json::writeQ(half->toJson()), q(R"({"t":"pins","s":"full"})"));

    // Unknown states fall back per kind; unknown kinds are no placement.
    EXPECT_EQ(HeroTilePlacement::fromJson(json::parse(R"({"t":"pins","s":"big"})"))->state, HeroTileState::hidden);
    EXPECT_EQ(HeroTilePlacement::fromJson(json::parse(R"({"t":"timer","s":"Full"})"))->state, HeroTileState::full);
    EXPECT_EQ(HeroTilePlacement::fromJson(json::parse(R"({"t":"clock"})")), std::nullopt);
    EXPECT_EQ(HeroTilePlacement::fromJson(json::parse(R"({"s":"full"})")), std::nullopt);
    EXPECT_EQ(HeroTilePlacement::fromJson(json::parse(R"(["timer"])")), std::nullopt);
}

TEST(HeroLayout, ResolveFallsBackToDefaults)
{
    const HeroLayout defaults = HeroLayout::defaults();
    ASSERT_EQ(defaults.placements.size(), 32);
    // Indexes 0, 3 and 4 are the three kinds that start out full, which is why the default layout
    // has three placed tiles further down.
    EXPECT_EQ(defaults.placements[0].state, HeroTileState::full);
    EXPECT_EQ(defaults.placements[1].state, HeroTileState::hidden);
    EXPECT_EQ(defaults.placements[3].state, HeroTileState::full);
    EXPECT_EQ(defaults.placements[4].state, HeroTileState::full);
    for (const char* text : {"", "[]", "{}", "not json", "[1, \"x\", null]", "null", "5"})
        EXPECT_EQ(HeroLayout::resolve(q(text)), defaults) << text;
    EXPECT_EQ(HeroLayout::resolve(std::nullopt), defaults);

    const HeroLayout docked = HeroLayout::allDocked();
    ASSERT_EQ(docked.placements.size(), 32);
    for (const HeroTilePlacement& p : docked.placements)
        EXPECT_EQ(p, HeroTilePlacement::dockedOf(p.tile));
}

TEST(HeroLayout, ResolveRepairsStoredText)
{
    const HeroLayout layout = HeroLayout::resolve(q(R"([
        {"t":"quotes","s":"full","x":10,"y":20,"w":8,"h":6},
        {"t":"friends","s":"full","x":5,"y":5,"w":9},
        {"t":"quotes","s":"icon","x":99,"y":99},
        {"t":"pins","s":"nonsense"},
        {"t":"nope"}
    ])"));
    // Three distinct known kinds are stored, so the other 29 are appended. The second quotes entry
    // and the unknown kind take no slot, which puts the first missing kind at index 3.
    ASSERT_EQ(layout.placements.size(), 32);
    // Stored order first, then every missing kind in enumeration order.
    EXPECT_EQ(layout.placements[0].tile, HeroTile::quotes);
    EXPECT_EQ(layout.placements[1].tile, HeroTile::friends);
    EXPECT_EQ(layout.placements[2].tile, HeroTile::pins);
    EXPECT_EQ(layout.placements[3].tile, HeroTile::timer);
    EXPECT_EQ(layout.placements[3].state, HeroTileState::full);
    EXPECT_EQ(layout.placements.last().tile, HeroTile::teamStatus);

    HeroTilePlacement quotes = at(HeroTile::quotes, 10, 20);
    quotes.w = 8;
    quotes.h = 6;
    EXPECT_EQ(layout.placements[0], quotes); // the first of a kind wins
    // The stored state, position and width of this tile are all discarded, yet it keeps its slot
    // in the stored order.
    EXPECT_EQ(layout.placements[1], HeroTilePlacement::dockedOf(HeroTile::friends));
    EXPECT_EQ(layout.placements[2].state, HeroTileState::hidden);
}

TEST(HeroLayout, EncodeAndResolveRoundTrip)
{
    HeroLayout layout = HeroLayout::defaults().setState(HeroTile::habits, HeroTileState::icon);
    // Both coordinates are set because a lone one would not be written, and the round trip would
    // then lose it.
    layout.placements[0].x = 0;
    layout.placements[0].y = 0;
    layout.placements[5] = layout.placements[5].withSize(4, 3);
    const QString text = layout.encode();
    EXPECT_TRUE(text.startsWith(q(R"([{"t":"timer","s":"full","x":0,"y":0},{"t":"focused","s":"hidden"})")));
    EXPECT_EQ(HeroLayout::resolve(text), layout);
}

TEST(HeroLayout, QueriesAndRestating)
{
    HeroLayout layout = HeroLayout::defaults();
    EXPECT_EQ(layout.placed().size(), 3);
    EXPECT_FALSE(layout.docked().contains(HeroTile::storage)); // retired never docks
    // The 32 kinds less the 3 placed and the 5 retired leave 24. The sum works only while no tile
    // that is placed by default is retired.
    EXPECT_EQ(layout.docked().size(), 32 - 3 - 5);

    HeroTilePlacement quotes = at(HeroTile::quotes, 40, 50).withSize(9, 9);
    // Indexing by enum value relies on defaults() listing the kinds in enumeration order.
    // Otherwise this would overwrite another kind, and quotes would be in the list twice.
    layout.placements[int(HeroTile::quotes)] = quotes;
    // A change of state keeps position and size, so the tile can return to where it was. dock
    // below clears both.
    const HeroLayout iconised = layout.setState(HeroTile::quotes, HeroTileState::icon);
    EXPECT_EQ(placementOf(iconised, HeroTile::quotes).x, 40);
    EXPECT_EQ(placementOf(iconised, HeroTile::quotes).w, 9);
    EXPECT_EQ(iconised.stateOf(HeroTile::quotes), HeroTileState::icon);

    const HeroLayout docked = iconised.dock(HeroTile::quotes);
    EXPECT_EQ(placementOf(docked, HeroTile::quotes), HeroTilePlacement::dockedOf(HeroTile::quotes));

    // A layout that lacks a kind answers its default state.
    EXPECT_EQ(only({}).stateOf(HeroTile::taskStreaks), HeroTileState::full);
    EXPECT_EQ(only({}).stateOf(HeroTile::pins), HeroTileState::hidden);
}

TEST(HeroLayout, AutoPlaceFillsTheLowestRow)
{
    const HeroTileSizes none;
    // Three unpositioned 2 x 1 tiles (160 x 94 each) on an empty 400 px canvas.
    const HeroLayout fresh = only({at(HeroTile::timer, -1, -1), at(HeroTile::dailyStreak, -1, -1),
                                   at(HeroTile::taskStreaks, -1, -1)});
    // The second tile starts at 160 + 8 = 168. A third beside it would start at 336 and end at
    // 496, past the 400 px canvas, so it opens a new row at 94 + 8 = 102.
    const HeroLayout placed = fresh.autoPlace(none, 400);
    EXPECT_EQ(placed.placements[0].x, 0);
    EXPECT_EQ(placed.placements[0].y, 0);
    EXPECT_EQ(placed.placements[1].x, 168);
    EXPECT_EQ(placed.placements[1].y, 0);
    EXPECT_EQ(placed.placements[2].x, 0);
    EXPECT_EQ(placed.placements[2].y, 102);

    EXPECT_EQ(fresh.autoPlace(none, 0), fresh);
    EXPECT_EQ(fresh.autoPlace(none, -10), fresh);
    // A second pass changes nothing, since tiles that already have a position are left where they
    // are.
    EXPECT_EQ(placed.autoPlace(none, 400), placed);

    // Only the tile at y 100 forms the last row: 100 - 0 is not below 74.
    const HeroLayout twoRows = only({at(HeroTile::timer, 500, 0), at(HeroTile::level, 0, 100),
                                     at(HeroTile::focused, -1, -1)});
    // The new tile joins the last row at that row's y, just right of the level tile: 0 + 160 + 8 =
    // 168. The timer at x 500 belongs to a higher row and has no influence.
    const HeroTilePlacement added = twoRows.autoPlace(none, 1200).placements[2];
    EXPECT_EQ(added.x, 168);
    EXPECT_EQ(added.y, 100);

    // A zero measured size is ignored; a real one is used.
    HeroTileSizes sizes;
    sizes.insert(HeroTile::timer, QSizeF(0, 50));
    EXPECT_EQ(HeroLayout::boxOf(at(HeroTile::timer, 0, 0), sizes), QSizeF(160, 94));
    sizes.insert(HeroTile::timer, QSizeF(300.4, 50));
    const HeroLayout measured = only({at(HeroTile::timer, 0, 0), at(HeroTile::focused, -1, -1)});
    EXPECT_EQ(measured.autoPlace(sizes, 1200).placements[1].x, 308); // 300.4 + 8 rounded

    // A tile wider than the canvas starts its row at 0 and pushes the next one down.
    const HeroLayout wide = only({at(HeroTile::nowNext, -1, -1), at(HeroTile::timer, -1, -1)});
    const HeroLayout wideOut = wide.autoPlace(none, 500);
    EXPECT_EQ(wideOut.placements[0].x, 0);
    EXPECT_EQ(wideOut.placements[0].y, 0);
    EXPECT_EQ(wideOut.placements[1].x, 0);
    // Two grid rows make a box of 2 * 74 + 20 = 168 px, and the gap of 8 puts the next row at 176.
    EXPECT_EQ(wideOut.placements[1].y, 2 * 74 + 20 + 8);

    // Positions are stored unbounded; placing below the largest one saturates.
    const HeroLayout far = only({at(HeroTile::timer, 0, std::numeric_limits<qint64>::max()),
                                 at(HeroTile::focused, -1, -1), at(HeroTile::level, -1, -1)});
    // At 200 px two tiles of 160 do not fit side by side, so each needs a row of its own. Adding
    // height and gap to the largest qint64 would overflow, which is undefined for signed integers;
    // the sum stops at the maximum and both tiles share that y.
    const HeroLayout farOut = far.autoPlace(none, 200);
    EXPECT_EQ(farOut.placements[1].y, std::numeric_limits<qint64>::max());
    EXPECT_EQ(farOut.placements[2].y, std::numeric_limits<qint64>::max());

    // Hidden and retired tiles are never placed.
    const HeroLayout skip = only({at(HeroTile::pins, -1, -1, HeroTileState::hidden), at(HeroTile::storage, -1, -1)});
    // The storage tile is in the full state and is skipped for being retired alone.
    EXPECT_EQ(skip.autoPlace(none, 800), skip);
}

TEST(HeroLayout, ArrangeFlowsInReadingOrder)
{
    const HeroTileSizes none;
    const HeroLayout messy = only({at(HeroTile::timer, 500, 10), at(HeroTile::focused, 300, 0),
                                   at(HeroTile::level, 0, 80), at(HeroTile::dayLoad, -1, -1),
                                   at(HeroTile::pins, 7, 7, HeroTileState::hidden)});
    // Old gaps are dropped and everything fits in one row, with starts 168 apart. The level tile
    // moves up from y 80 to join the tiles that were above it.
    const HeroLayout tidy = messy.arrange(none, 1200);
    // Reading order (300,0), (500,10), (0,80), then the unpositioned tile.
    EXPECT_EQ(placementOf(tidy, HeroTile::focused).x, 0);
    EXPECT_EQ(placementOf(tidy, HeroTile::timer).x, 168);
    EXPECT_EQ(placementOf(tidy, HeroTile::level).x, 336);
    EXPECT_EQ(placementOf(tidy, HeroTile::dayLoad).x, 504);
    EXPECT_EQ(placementOf(tidy, HeroTile::dayLoad).y, 0);
    EXPECT_EQ(placementOf(tidy, HeroTile::pins), messy.placements[4]); // hidden stays
    EXPECT_EQ(tidy.placements[0].tile, HeroTile::timer); // layout order kept

    EXPECT_EQ(messy.arrange(none, 0), messy);
    // Rows are bands of 74 px, so y 73 is in the first and y 74 in the second. The band is
    // compared before x, which is why the tile at x 900 still comes before the one at x 0.
    EXPECT_LT(HeroLayout::_readingOrder(at(HeroTile::timer, 900, 73), at(HeroTile::level, 0, 74)), 0);
    // Two different tiles can compare equal, so sorting by this order keeps their layout order
    // only if the sort is stable.
    EXPECT_EQ(HeroLayout::_readingOrder(at(HeroTile::timer, -1, -1), at(HeroTile::level, -1, 5)), 0);
}
