/*
 * Checks the hero panel's text, grid, layer and painting rules with GoogleTest. The first tests
 * feed tables of inputs to pure functions and compare exact results, many of them at a rounding or
 * clamping edge. The painting tests render into QImages and compare pixels, either with fixed
 * colours or with a second result worked from scratch, so that a cached or partly renewed picture
 * is held to the one made whole. Three backdrop widgets defined between the tests supply the
 * pictures; the tests change them, announce or repaint the change, and then ask for the result, in
 * that order. These widgets carry Q_OBJECT inside a .cpp file, which is why the moc output is
 * included at the very end.
 */
#include "platform/reactive/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/hero/hero_glass.h"
#include "widgets/hero/hero_grid.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/hero/hero_tile_content.h"
#include "widgets/theme/color_matrix_effect.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <limits>
#include <numbers>

namespace tavrin::widgets {
namespace {

using models::AmbientTuning;
using models::HeroLayout;
using models::HeroTile;
using models::HeroTilePlacement;
using models::HeroTileState;
using models::LiveSceneKind;

// Turns a UTF-8 literal into a QString, so that expectations compare QString with QString and a
// failure prints both texts.
QString s(const char* text) { return QString::fromUtf8(text); }
using Spot = std::pair<qint64, qint64>;

// Builds a placement without a size override: width and height stay unset, so the tile has its
// content's size, or the unmeasured default where no measured size is passed. Tests that need an
// override chain withSize onto the result.
HeroTilePlacement at(HeroTile tile, qint64 x, qint64 y, HeroTileState state = HeroTileState::full)
{
    HeroTilePlacement p;
    p.tile = tile;
    p.state = state;
    p.x = x;
    p.y = y;
    return p;
}

TEST(HeroText, ShortTextsOfTheTiles)
{
    using namespace hero_text;
    struct Case {
        std::optional<qint64> minutes;
        const char* want;
    };
    // Below 60 minutes the text is in minutes, below 600 in hours with one decimal, and from 600
    // on in whole hours. The form is chosen before rounding: 599 minutes is 9.98 hours and gives
    // "10.0h", while 600 gives "10h". A missing duration reads the same as zero.
    for (const Case& c : {Case{std::nullopt, "0h"}, {0, "0h"}, {45, "45m"}, {59, "59m"}, {60, "1.0h"}, {150, "2.5h"},
                          {186, "3.1h"}, {599, "10.0h"}, {600, "10h"}, {725, "12h"}}) {
        const std::optional<Duration> d = c.minutes ? std::optional(Duration::fromMinutes(*c.minutes)) : std::nullopt;
        EXPECT_EQ(hours(d), s(c.want)) << (c.minutes ? *c.minutes : -1);
    }
    // Zero is judged on the duration itself and not on its whole minutes. 59 seconds has no whole
    // minute, yet gives "0m" and not the "0h" of an empty duration.
    EXPECT_EQ(hours(Duration::fromSeconds(59)), s("0m")) << "under a minute, not zero";
    struct Bytes {
        qint64 n;
        const char* want;
    };
    // The unit is picked from the unrounded count, then the number is rounded. 1536 / 1024 = 1.5
    // becomes "2KB", and 1048575, one byte short of the next unit, stays in KB as "1024KB". Only
    // the MB form shows a decimal.
    for (const Bytes& c : {Bytes{0, "0B"}, {1023, "1023B"}, {1024, "1KB"}, {1536, "2KB"}, {1048575, "1024KB"},
                           {1048576, "1.0MB"}, {3565158, "3.4MB"}})
        EXPECT_EQ(bytes(c.n), s(c.want)) << c.n;
    struct Offset {
        qint64 minutes;
        const char* want;
    };
    // Whole hours drop the minutes, other offsets pad them to two digits, so 61 gives 1:01. The
    // case of -30 has an hour part of zero, which cannot carry a minus, so the sign has to be
    // written apart from the hours.
    for (const Offset& c : {Offset{330, "+5:30 from here"}, {-480, "-8h from here"}, {-30, "-0:30 from here"},
                            {61, "+1:01 from here"}})
        EXPECT_EQ(offsetLabel(c.minutes), s(c.want)) << c.minutes;
    // The lowest qint64 has no positive counterpart, so taking its absolute value by plain
    // negation would overflow. Just a non-empty text is asked for here, not a particular one.
    EXPECT_FALSE(offsetLabel(std::numeric_limits<qint64>::min()).isEmpty()) << "no overflow on the sign";

    const DateTime now = DateTime::local(2025, 3, 10, 8);
    struct Ago {
        DateTime past;
        const char* want;
    };
    // Years count although hours are missing: the first case is 12 hours short of three years, the
    // second one hour short of one. Weeks go to the nearest: 10 days is 1.43 weeks and gives one,
    // 11 days is 1.57 and gives two, 30 days is 4.29 and gives four. Two days would round to zero,
    // so one week is the least shown.
    for (const Ago& c : {Ago{DateTime::local(2022, 3, 10, 20), "3 years ago"}, {DateTime::local(2024, 3, 10, 9), "a year ago"},
                         {now.addDays(-9), "a week ago"}, {now.addDays(-10), "a week ago"}, {now.addDays(-11), "2 weeks ago"},
                         {now.addDays(-2), "a week ago"}, {now.addDays(-30), "4 weeks ago"}})
        EXPECT_EQ(agoLabel(c.past, now), s(c.want)) << c.past.toIso8601().toStdString();
}

TEST(HeroText, TitlesAndGlyphsCoverEveryKind)
{
    EXPECT_EQ(heroTileName(HeroTile::timer), s("Timer"));
    EXPECT_EQ(heroTileName(HeroTile::ambientVideo), s("Media"));
    EXPECT_EQ(heroTileName(HeroTile::teamStatus), s("Status"));
    // A set drops duplicates, so its size reaches the number of tile kinds only if no two kinds
    // share a glyph.
    QSet<char16_t> glyphs;
    for (HeroTile t : models::allHeroTiles()) {
        EXPECT_FALSE(heroTileName(t).isEmpty());
        glyphs.insert(char16_t(heroTileGlyph(t)));
    }
    EXPECT_EQ(glyphs.size(), models::kHeroTileCount) << "every kind has a glyph of its own";
}

TEST(HeroGridRules, ColumnsAndCanvasHeight)
{
    // A column takes 68 px, so 680 px holds ten. The result stays between 1 and 999: 50 px holds
    // no full column and still gives 1, as does NaN, which would otherwise reach an integer
    // conversion with no defined result.
    EXPECT_EQ(hero_grid::columnsFor(680), 10);
    EXPECT_EQ(hero_grid::columnsFor(50), 1);
    EXPECT_EQ(hero_grid::columnsFor(0), 1);
    EXPECT_EQ(hero_grid::columnsFor(std::nan("")), 1);
    EXPECT_EQ(hero_grid::columnsFor(1e9), 999);
    // An empty canvas is one spare row of 74 px. With tiles, that row is added below the lowest
    // bottom edge: the timer ends at 94, the level tile at 50 + 120 = 170, so the height is 244.
    EXPECT_EQ(hero_grid::canvasHeight({}, {}), 74);
    // timer full (2 x 1): 94 px high unmeasured; a measured one 120 high at y 50.
    const models::HeroTileSizes sizes{{HeroTile::level, QSizeF(100, 120)}};
    EXPECT_EQ(hero_grid::canvasHeight({at(HeroTile::timer, 0, 0), at(HeroTile::level, 200, 50)}, sizes), 50 + 120 + 74);
    // The extent is the larger of the pane less 86 px and the content: 300 - 86 = 214 beats 100,
    // but 500 beats 214.
    EXPECT_EQ(hero_grid::canvasExtent(300, 100), 300 - 68 - 18);
    EXPECT_EQ(hero_grid::canvasExtent(300, 500), 500);
}

TEST(HeroGridRules, TheDockOpensOnceRoomOpensUp)
{
    // Content 168 px high: room from a pane of 294 px.
    struct Case {
        double before, after;
        bool opens;
    };
    // Opening needs the step from no room to room and also a real growth of the pane. 293.5 to
    // 294.2 crosses the threshold of 294 but grows by just 0.7 px, so the dock stays shut. 300 to
    // 320 had room before, and 293 still has none.
    for (const Case& c : {Case{250, 300, true}, {293.5, 294.2, false}, {300, 320, false}, {250, 293, false}}) {
        const bool had = hero_grid::roomForDock(c.before, 168);
        const bool room = hero_grid::roomForDock(c.after, 168);
        EXPECT_EQ(hero_grid::opensDock(room, had, c.before, c.after, false), c.opens) << c.before << " → " << c.after;
    }
    EXPECT_FALSE(hero_grid::opensDock(true, false, std::nullopt, 300, false)) << "no earlier pane height";
    EXPECT_FALSE(hero_grid::opensDock(true, false, 250, 300, true)) << "already open";
}

TEST(HeroGridRules, DropsLandInsideTheCanvas)
{
    const HeroLayout layout = HeroLayout::resolve(std::nullopt);
    const HeroTilePlacement timer = at(HeroTile::timer, 100, 100); // 160 x 94 unmeasured
    // Puts the timer on the canvas in a copy of the layout, so no case sees the drop of an earlier
    // one, and gives back where it is stored after the drop. An empty result means that
    // dropCarried returned no layout, or that the timer is missing from the one it returned.
    auto dropped = [&](QPointF offset, double width) -> std::optional<Spot> {
        HeroLayout l = layout;
        for (auto& p : l.placements)
            if (p.tile == HeroTile::timer)
                p = timer;
        const auto out = hero_grid::dropCarried(l, timer, offset, width, {}, {});
        if (!out)
            return std::nullopt;
        for (const auto& p : out->placements)
            if (p.tile == HeroTile::timer)
                return std::pair(p.x, p.y);
        return std::nullopt;
    };
    struct Case {
        QPointF offset;
        double width;
        std::optional<Spot> want;
    };
    // The offset is added to (100, 100), rounded and clamped. On a 1000 px canvas the 160 px tile
    // can go no further right than 840; without a bound it lands at 5100. Halves round up: 120.5
    // becomes 121. Going down, y stops at 1048576. On a canvas of 100 px the right limit would be
    // -60, and the left edge wins with 0. A drop that moves nothing yields no layout to store.
    const double inf = hero_grid::kUnbounded;
    for (const Case& c : {Case{{5000, 0}, 1000, Spot(1000 - 160, 100)},
                          {{0, -500}, 1000, Spot(100, 0)},
                          {{0, 2000000}, 1000, Spot(100, 1048576)},
                          {{-300.4, 20.5}, 1000, Spot(0, 121)},
                          {{10.5, 0}, 1000, Spot(111, 100)},
                          {{5000, 0}, inf, Spot(5100, 100)},
                          {{0, 0}, 1000, std::nullopt},
                          {{0, 1000}, 100, Spot(0, 1100)}})
        EXPECT_EQ(dropped(c.offset, c.width), c.want) << c.offset.x() << "," << c.offset.y() << " on " << c.width;
}

TEST(HeroGridRules, ADropOnANarrowCanvasStoresTheArrangementShown)
{
    HeroLayout layout = HeroLayout::allDocked();
    // Just two tiles leave the dock. The level tile starts at x 900, which a canvas 800 px wide
    // cannot show, so the narrow arrangement has to move it; at 1328 px it stays where it is
    // stored.
    for (auto& p : layout.placements) {
        if (p.tile == HeroTile::timer)
            p = at(HeroTile::timer, 0, 0);
        if (p.tile == HeroTile::level)
            p = at(HeroTile::level, 900, 0);
    }
    // The narrow result carries both the tiles as shown and the arrangement behind them. The later
    // drop needs both: the shown tile as the start of the move, and the arrangement to store the
    // other tile's shown place. The timer is 160 px wide, so with a gap of 8 px the level tile
    // comes to 168.
    const hero_grid::Drawn narrow = hero_grid::drawnTiles(layout, true, false, {}, 800);
    ASSERT_EQ(narrow.tiles.size(), 2);
    EXPECT_EQ(std::pair(narrow.tiles[0].x, narrow.tiles[0].y), std::pair(qint64(0), qint64(0)));
    EXPECT_EQ(std::pair(narrow.tiles[1].x, narrow.tiles[1].y), std::pair(qint64(168), qint64(0))) << "8 px right of the first";
    const hero_grid::Drawn wide = hero_grid::drawnTiles(layout, true, false, {}, 1328);
    EXPECT_TRUE(wide.narrow.isEmpty());
    EXPECT_EQ(wide.tiles[1].x, 900);
    EXPECT_TRUE(hero_grid::drawnTiles(layout, false, false, {}, 1328).tiles.isEmpty()) << "nothing before the row loads";

    // Moving the timer down while the arrangement shows stores the level
    // tile where it was shown.
    const auto stored = hero_grid::dropCarried(layout, narrow.tiles[0], QPointF(0, 200), 800, {}, narrow.narrow);
    ASSERT_TRUE(stored);
    for (const auto& p : stored->placements) {
        if (p.tile == HeroTile::timer)
            EXPECT_EQ(std::pair(p.x, p.y), std::pair(qint64(0), qint64(200)));
        if (p.tile == HeroTile::level)
            EXPECT_EQ(std::pair(p.x, p.y), std::pair(qint64(168), qint64(0)));
    }
}

TEST(HeroGridRules, ResizesRoundToGridUnitsWithinLimits)
{
    // Sizes in grid units become pixels as columns x 68 - 8 and rows x 74 - 8. Six by five is 400
    // x 362, and while the handle is held the drag is added as it is: 400 + 70 = 470 and 362 + 110
    // = 472.
    HeroTilePlacement quotes = at(HeroTile::quotes, 0, 0);
    quotes = quotes.withSize(6, 5);
    EXPECT_EQ(hero_grid::fixedSize(quotes, true, QPointF(70, 110)), QSizeF(470, 472)) << "while held";
    const HeroLayout layout = HeroLayout::resolve(std::nullopt);
    // Ends a resize on the whole layout and reads back the stored size of the tile in question. A
    // -1 stands for a size that was not stored, or for a tile that was not found, so either fails
    // the comparison visibly.
    auto sized = [&](const HeroTilePlacement& drawn, QPointF delta, int columns) {
        for (const auto& p : hero_grid::endResize(layout, drawn, delta, columns).placements)
            if (p.tile == drawn.tile)
                return std::pair(p.w.value_or(-1), p.h.value_or(-1));
        return Spot(-1, -1);
    };
    // On release the drag is rounded to whole units: 70 / 68 is about 1.03 and adds one column,
    // 110 / 74 is about 1.49 and adds one row. The tile so settles from the held 470 x 472 to 468
    // x 436.
    EXPECT_EQ(sized(quotes, QPointF(70, 110), 19), Spot(7, 6));
    EXPECT_EQ(hero_grid::fixedSize(quotes.withSize(7, 6), false, {}), QSizeF(468, 436)) << "drawn after the drop";

    const HeroTilePlacement habits = at(HeroTile::habits, 0, 0);
    const models::GridSize g = habits.effectiveSize();
    // The drag of 140 px is 2.06 columns and adds two. Heights stay within 2 to 24 rows: 2000 px
    // would add 27. Widths end at the columns left of the tile's start; from x 700 that is already
    // past the tenth column, so the lower limit of 2 decides. A NaN drag leaves the width as it
    // was.
    EXPECT_EQ(sized(habits, QPointF(140, 0), 19).first, g.w + 2);
    EXPECT_EQ(sized(habits, QPointF(0, 2000), 19).second, 24);
    EXPECT_EQ(sized(habits, QPointF(0, -2000), 19).second, 2);
    EXPECT_EQ(sized(habits, QPointF(5000, 0), 10).first, 10) << "no wider than the columns left";
    EXPECT_EQ(sized(at(HeroTile::habits, 700, 0), QPointF(5000, 0), 10).first, 2) << "at least 2";
    EXPECT_EQ(sized(habits, QPointF(std::nan(""), 0), 10).first, g.w);

    // A fixed size exists just for a resizable tile that has an override or is being held. The
    // timer stays without one even when a size is stored for it, and a tile shrunk to its icon
    // cannot be resized either, whatever its kind.
    EXPECT_FALSE(hero_grid::fixedSize(habits, false, {})) << "no override: the content's size";
    EXPECT_FALSE(hero_grid::fixedSize(at(HeroTile::timer, 0, 0).withSize(4, 4), true, {})) << "not resizable";
    EXPECT_FALSE(hero_grid::isResizable(at(HeroTile::quotes, 0, 0, HeroTileState::icon)));
}

TEST(HeroPanelRules, LayersFollowTheSettings)
{
    theme::HeroBackdrop scene;
    scene.scene = LiveSceneKind::koiPond;
    AmbientTuning tuning;
    // Gives back default settings changed by the function passed in, so a case names the one
    // setting that it is about.
    auto with = [](auto f) {
        AmbientTuning t;
        f(t);
        return t;
    };
    const theme::HeroBackdrop photoPack; // no image, no scene
    struct Case {
        const char* name;
        AmbientTuning tuning;
        theme::HeroBackdrop backdrop;
        bool ambient, mediaOn, imax, gameOpen;
        HeroBackdropKind kind;
        bool sceneParticles, particleLayer, shimmer, foreground;
    };
    const AmbientTuning snow = with([](AmbientTuning& t) { t.particleOverride = QStringLiteral("winterSnow"); });
    const AmbientTuning still = with([](AmbientTuning& t) { t.staticWallpaper = true; });
    // Particles have one source at a time. An override takes them from the scene and gives them to
    // the separate layer, and a still wallpaper turns off both. The shimmer appears just over a
    // moving photo. Media in imax and an open game hub hide the foreground, while media in the
    // normal look leaves the pack scene's row unchanged.
    for (const Case& c : {
             Case{"pack scene", tuning, scene, false, false, false, false, HeroBackdropKind::themeScene, true, false, false, true},
             Case{"override over a photo", snow, photoPack, true, false, false, false, HeroBackdropKind::ambient, false, true,
                  true, true},
             Case{"override over the scene", snow, scene, false, false, false, false, HeroBackdropKind::themeScene, false,
                  true, false, true},
             Case{"still photo", still, photoPack, true, false, false, false, HeroBackdropKind::ambient, false, false, false,
                  true},
             Case{"media in imax", snow, scene, false, true, true, false, HeroBackdropKind::themeScene, false, false, false,
                  false},
             Case{"media, normal look", tuning, scene, false, true, false, false, HeroBackdropKind::themeScene, true, false,
                  false, true},
             Case{"game hub", tuning, photoPack, false, false, false, true, HeroBackdropKind::liveAmbient, false, false, false,
                  false},
         }) {
        const auto got = HeroPanelConditions::from(c.tuning, c.backdrop, c.ambient, c.mediaOn, c.imax, c.gameOpen, false);
        EXPECT_EQ(got.backdrop, c.kind) << c.name;
        EXPECT_EQ(got.sceneDrawsParticles, c.sceneParticles) << c.name;
        EXPECT_EQ(got.particleLayer, c.particleLayer) << c.name;
        EXPECT_EQ(got.shimmerOn, c.shimmer) << c.name;
        EXPECT_EQ(got.foreground, c.foreground) << c.name;
    }
    // A still wallpaper also stops a scene that would otherwise move: its speed is 0 and the scene
    // itself stays.
    EXPECT_EQ(HeroPanelConditions::from(still, scene, false, false, false, false, false).speed, 0);
    // The last argument is true in both clock checks, unlike in the table above, so that the
    // setting alone decides between them.
    EXPECT_FALSE(HeroPanelConditions::from(with([](AmbientTuning& t) { t.clockWidgetEnabled = false; }), scene, false,
                                           false, false, false, true)
                     .clockShown);
    EXPECT_TRUE(HeroPanelConditions::from(tuning, scene, false, false, false, false, true).clockShown);
}

TEST(HeroPanelRules, TintAndClockFaces)
{
    const AmbientTuning plain;
    EXPECT_FALSE(heroTint(1, plain)) << "a shift of one degree rotates nothing";
    EXPECT_FALSE(heroTint(-1, plain));
    EXPECT_FALSE(heroTint(std::nan(""), plain));
    // The shift is given in degrees and the matrix takes radians. The comparison is exact, so both
    // sides have to compute the angle in the same order of operations.
    EXPECT_EQ(heroTint(40, plain), AmbientTuning::_hueMatrix(40 * std::numbers::pi / 180));
    AmbientTuning grey;
    grey.saturation = 0;
    EXPECT_EQ(heroTint(0, grey), grey.colorFilter());
    // The first matrix is applied last: colours are turned and then greyed. Matrix products depend
    // on their order, so swapping the two arguments would not in general give the same filter.
    EXPECT_EQ(heroTint(40, grey), AmbientTuning::_compose(*grey.colorFilter(), AmbientTuning::_hueMatrix(40 * std::numbers::pi / 180)))
        << "the hue shift innermost";

    // Four styles in a ring: four steps from the first lead back to it.
    QStringList faces{s("editorial")};
    for (int i = 0; i < 4; ++i)
        faces << nextClockStyle(faces.last());
    EXPECT_EQ(faces, (QStringList{s("editorial"), s("minimal"), s("glass"), s("bold"), s("editorial")}));
    // Names are matched with their case. "Glass" is not the known "glass", which would lead on to
    // "bold", so it starts over at the first style.
    EXPECT_EQ(nextClockStyle(s("Glass")), s("editorial"));
}

TEST(HeroPaint, GlassAndShimmerOverBlack)
{
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        // The painter lives in a block of its own, so that it has ended before the pixels are
        // read.
        QPainter p(&image);
        HeroGlassPainter{theme::TavrixColors::dark()}.paint(p, QRectF(0, 0, 200, 100));
    }
    // Compares the three colour channels with one level of slack for rounding and ignores alpha,
    // which the opaque black ground keeps full.
    auto near = [](QRgb got, QRgb want) {
        return std::abs(qRed(got) - qRed(want)) <= 1 && std::abs(qGreen(got) - qGreen(want)) <= 1 &&
               std::abs(qBlue(got) - qBlue(want)) <= 1;
    };
    // Over black the pixels show just the light that the glass adds: 18 levels near the top left,
    // 12 near the bottom right. The very corner stays black because it lies outside the rounded
    // shape.
    EXPECT_TRUE(near(image.pixel(20, 10), 0xFF121212)) << std::hex << image.pixel(20, 10);
    EXPECT_TRUE(near(image.pixel(180, 90), 0xFF0C0C0C)) << std::hex << image.pixel(180, 90);
    EXPECT_TRUE(near(image.pixel(0, 0), 0xFF000000)) << "the corner is cut";

    QImage panel(1360, 430, QImage::Format_ARGB32_Premultiplied);
    panel.fill(Qt::black);
    {
        QPainter p(&panel);
        HeroShimmerPainter{0.25}.paint(p, QSizeF(1360, 430));
    }
    // The samples sit on the vertical middle line at nine tenths and one tenth of the height, 387
    // and 43 of 430, where the lower glow adds 13 levels and the upper one 9 at this phase.
    EXPECT_TRUE(near(panel.pixel(680, 387), 0xFF0D0D0D)) << std::hex << panel.pixel(680, 387);
    EXPECT_TRUE(near(panel.pixel(680, 43), 0xFF090909)) << std::hex << panel.pixel(680, 43);
    EXPECT_TRUE(near(panel.pixel(0, 215), 0xFF000000)) << "beyond both glows";
}

// The panel places the glows from pictures made once per size: over the
// same picture, within a level of the painter's, wherever they stand.
TEST(HeroPaint, ShimmerFromItsSpritesIsThePaintersShimmer)
{
    // The ground varies from pixel to pixel, so a glow that is misplaced or blended wrongly shows
    // up in the comparison, which an even ground could hide.
    QImage under(400, 180, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < under.height(); ++y)
        for (int x = 0; x < under.width(); ++x)
            under.setPixel(x, y, qRgb(x % 256, y, (x + y) % 256));
    // One object serves all phases, so pictures kept from an earlier phase are used at new places,
    // as in the panel.
    HeroShimmerSprites sprites;
    for (const double t : {0.0, 0.13, 0.25, 0.61, 0.9}) {
        QImage painted = under, placed = under;
        {
            QPainter p(&painted);
            HeroShimmerPainter{t}.paint(p, QSizeF(under.size()));
        }
        {
            QPainter p(&placed);
            sprites.paint(p, QSizeF(under.size()), 1.0, t);
        }
        // The worst channel difference checks that both ways agree. The count of changed pixels
        // guards against agreement on nothing: two empty paints would be equal too, so more than a
        // quarter of the picture, 18000 of 72000 pixels, has to differ from the ground.
        int worst = 0, brightened = 0;
        for (int y = 0; y < under.height(); ++y)
            for (int x = 0; x < under.width(); ++x) {
                const QRgb a = painted.pixel(x, y), b = placed.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
                brightened += b != under.pixel(x, y);
            }
        EXPECT_LE(worst, 1) << "t " << t;
        EXPECT_GT(brightened, under.width() * under.height() / 4) << "t " << t << ": the glows are there";
    }
}

TEST(HeroPaint, ColourMatrixOnStraightColour)
{
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgba(200, 40, 10, 255));
    // The image format holds premultiplied colour and setPixel stores the value as given, so the
    // half-transparent colour has to be multiplied first. Both pixels then stand for the same
    // straight colour.
    image.setPixel(1, 0, qPremultiply(qRgba(200, 40, 10, 128)));
    AmbientTuning grey;
    grey.saturation = 0;
    applyColorMatrix(image, *grey.colorFilter());
    const QRgb opaque = image.pixel(0, 0);
    EXPECT_EQ(qRed(opaque), qGreen(opaque));
    EXPECT_EQ(qGreen(opaque), qBlue(opaque));
    // The weighted sum is 42.52 + 28.61 + 0.72, about 72. The half-transparent pixel gets one more
    // level of slack below, since eight-bit colour at half alpha loses precision when it is
    // divided back.
    EXPECT_NEAR(qRed(opaque), 0.2126 * 200 + 0.7152 * 40 + 0.0722 * 10, 2);
    const QRgb half = qUnpremultiply(image.pixel(1, 0));
    EXPECT_EQ(qAlpha(half), 128);
    EXPECT_NEAR(qRed(half), qRed(opaque), 3) << "the same grey on half alpha";
    // The matrix has four rows of five, so entries 0, 6, 12 and 18 scale red, green, blue and
    // alpha. Halving alpha gives 127.5, stored as 128. Straight red stays 100, and stored
    // premultiplied it is 100 x 128 / 255, about 50. Applying the matrix to the stored values
    // alone would leave red at 100.
    ColorMatrix fade{};
    fade[0] = fade[6] = fade[12] = 1;
    fade[18] = 0.5;
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.setPixel(0, 0, qRgba(100, 50, 0, 255));
    applyColorMatrix(one, fade);
    EXPECT_EQ(qAlpha(one.pixel(0, 0)), 128);
    EXPECT_NEAR(qRed(one.pixel(0, 0)), 50, 1) << "premultiplied again";
}

// The glass re-blurs what lies behind it only when the backdrop's picture
// changed, not for every repaint of what lies over it.
TEST(HeroPaint, TheBackdropsPictureChangesOnlyWithWhatItShows)
{
    // A plain QWidget paints no background of its own as a child, so the palette colour shows only
    // with the automatic fill turned on.
    const auto fill = [](QWidget* w, QColor c) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, c);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    };
    QWidget window;
    window.resize(400, 200);
    auto* backdrop = new QWidget(&window);
    backdrop->setGeometry(window.rect());
    auto* effect = new ColorMatrixEffect(backdrop);
    auto* picture = new QWidget(backdrop);
    picture->setGeometry(backdrop->rect());
    fill(picture, QColor(200, 30, 30));
    auto* over = new QWidget(&window); // a card over the backdrop, not opaque
    over->setGeometry(20, 20, 80, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // repaint draws at once, where update would wait for the event loop, so a frame exists by the
    // next line.
    window.repaint();
    const QImage first = effect->lastFrame();
    ASSERT_FALSE(first.isNull());
    const quint64 generation = effect->generation();

    over->repaint(); // the backdrop under it is drawn again, unchanged
    EXPECT_EQ(effect->lastFrame(), first);
    EXPECT_EQ(effect->generation(), generation);

    fill(picture, QColor(30, 30, 200));
    picture->repaint();
    // The frame is asked for before the generation is read, since asking can itself take a new
    // picture. The pixel is looked up by the frame's own size because the frame is smaller than
    // the widget.
    const QImage next = effect->lastFrame();
    EXPECT_NE(effect->generation(), generation);
    EXPECT_EQ(QColor(next.pixel(next.width() / 2, next.height() / 2)), QColor(30, 30, 200));
}

// A backdrop whose picture the test paints by hand.
class HandPaintedBackdrop : public QWidget, public HeroBackdropSource {
    Q_OBJECT

public:
    using QWidget::QWidget;
    QImage picture;
    // The number by which a source tells that its picture is new. Tests raise it by hand after
    // painting into the picture; a change without a new number is not announced to whoever reads
    // the backdrop.
    quint64 generation = 1;
    QImage backdropImage() const override { return picture; }
    quint64 backdropGeneration() const override { return generation; }
    QWidget* backdropOrigin() override { return this; }
};

// A new picture re-blurs a card only when it changes what the blur reads:
// the backdrop under the card and within the blur's reach beside it.
TEST(HeroPaint, TheGlassReblursOnlyForAChangeWithinItsReach)
{
    HandPaintedBackdrop backdrop;
    backdrop.resize(400, 200);
    backdrop.picture = QImage(400, 200, QImage::Format_ARGB32_Premultiplied);
    backdrop.picture.fill(QColor(40, 120, 60));
    // The cache is handed the card and no backdrop, so the parent link is what ties the two
    // together. The backdrop also owns the card.
    auto* card = new QWidget(&backdrop);
    card->setGeometry(150, 60, 80, 60);
    const double sigma = HeroGlass::kSigma; // reach 3 sigma = 18 px beside the card
    GlassBlurCache cache;
    const auto blurred = [&] { return cache.behind(card, QRectF(card->rect()), sigma).image; };
    QImage last = blurred();
    ASSERT_FALSE(last.isNull());

    struct Case {
        const char* what;
        QRect painted;
        bool reblurs;
    };
    // The card covers columns 150 to 229 and rows 60 to 119; with 18 px of reach the blur reads
    // columns 132 to 247 and rows 42 to 137. A patch from row 141 is therefore outside, and one
    // over columns 135 to 142 is inside although it does not touch the card.
    const Case cases[] = {
        {"far to the left", QRect(10, 10, 40, 40), false},
        {"just beyond the reach below", QRect(150, 141, 80, 20), false},
        {"beside the card, within the reach", QRect(135, 80, 8, 8), true},
        {"under the card", QRect(170, 80, 20, 20), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary painter ends with this statement, so the picture is complete before the
        // generation announces it.
        QPainter(&backdrop.picture).fillRect(c.painted, QColor(230, 220, 40));
        ++backdrop.generation;
        const QImage next = blurred();
        // Equal cache keys mean the very same image data was handed back. Comparing pixels would
        // not do: a needless blur of an unchanged part gives equal pixels under a new key.
        EXPECT_EQ(next.cacheKey() != last.cacheKey(), c.reblurs);
        if (c.reblurs)
            EXPECT_NE(next, last) << "the blur shows the change";
        // What it gives matches a blur worked afresh from the new picture.
        GlassBlurCache fresh;
        EXPECT_EQ(next, fresh.behind(card, QRectF(card->rect()), sigma).image);
        last = next;
    }
}

// A small change is worked again only as far as the blur carries it: what
// the cache gives is, to the pixel, a blur worked afresh, and it names the
// part it made again. The backdrop at its own scale and at a quarter (as
// the panel keeps it), under cards at odd places.
TEST(HeroPaint, AGlassReblurOfWhatChangedIsTheWholeBlur)
{
    struct Case {
        const char* what;
        int reduction; // of the picture against the origin's size
        QRect card;    // in the origin
    };
    // At a quarter the card's edges fall between picture pixels, as 37 / 4 = 9.25, so rounding of
    // the place is tested too. The last card starts 9 px left of the origin and ends 20 px below
    // it, where the blur has no picture to read.
    const Case cases[] = {
        {"full scale", 1, QRect(151, 63, 83, 57)},
        {"a quarter", 4, QRect(37, 21, 152, 86)},
        {"a quarter, over the edge", 4, QRect(-9, 150, 120, 70)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandPaintedBackdrop backdrop;
        backdrop.resize(400, 200);
        backdrop.picture = QImage(400 / c.reduction, 200 / c.reduction, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < backdrop.picture.height(); ++y)
            for (int x = 0; x < backdrop.picture.width(); ++x)
                backdrop.picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
        auto* card = new QWidget(&backdrop);
        card->setGeometry(c.card);
        GlassBlurCache cache;
        const auto blurred = [&] { return cache.behind(card, QRectF(card->rect()), HeroGlass::kSigma); };
        BlurredBehind last = blurred();
        ASSERT_FALSE(last.image.isNull());
        EXPECT_EQ(last.after, 0) << "the first is made whole";
        // The card in picture pixels, cut to whole numbers. It serves to choose the spots to paint
        // and not to judge the result, so the lost fraction does no harm.
        const QRect under(c.card.x() / c.reduction, c.card.y() / c.reduction, c.card.width() / c.reduction,
                          c.card.height() / c.reduction);
        // Spots in and about the card, one and many pixels, then a change
        // over all of it.
        const QRect spots[] = {QRect(under.center(), QSize(1, 1)), QRect(under.topLeft(), QSize(3, 2)),
                               QRect(under.right() - 1, under.bottom() - 1, 4, 4), QRect(under.left() - 4, under.top() + 2, 2, 9),
                               under.adjusted(-8, -8, 8, 8)};
        int step = 0;
        for (const QRect& spot : spots) {
            SCOPED_TRACE(step++);
            QPainter(&backdrop.picture).fillRect(spot, QColor(250, 240 - 30 * step, 20 * step));
            ++backdrop.generation;
            const BlurredBehind next = blurred();
            GlassBlurCache fresh;
            EXPECT_EQ(next.image, fresh.behind(card, QRectF(card->rect()), HeroGlass::kSigma).image);
            EXPECT_EQ(next.rect, last.rect);
            // The same image came back because the change did not reach the blur. In the case over
            // the edge, the third spot starts at row 52 of a picture with 50 rows, so nothing is
            // painted although the generation rises.
            if (next.image.cacheKey() == last.image.cacheKey())
                continue;
            // The result names the image that it was built on by its cache key. Whoever still
            // holds that image may renew just the changed part; with another key the whole has to
            // be taken. The changed rectangle is in the pixels of the blurred image.
            ASSERT_EQ(next.after, last.image.cacheKey());
            // All that differs lies within what it says it made again.
            ASSERT_EQ(next.image.size(), last.image.size());
            int outside = 0;
            for (int y = 0; y < next.image.height(); ++y)
                for (int x = 0; x < next.image.width(); ++x)
                    outside += !next.changed.contains(x, y) && next.image.pixel(x, y) != last.image.pixel(x, y);
            EXPECT_EQ(outside, 0);
            EXPECT_FALSE(next.changed.isEmpty());
            last = next;
        }
    }
}

// A card made again over a blur worked again in part shows what a card
// made whole over the same picture shows.
TEST(HeroPaint, AGlassCardRemadeInPartIsTheWholeCard)
{
    HandPaintedBackdrop backdrop;
    backdrop.resize(400, 200);
    backdrop.picture = QImage(100, 50, QImage::Format_ARGB32_Premultiplied);
    backdrop.picture.fill(QColor(40, 90, 150));
    auto* card = new HeroGlass(nullptr, &backdrop);
    card->setGeometry(41, 23, 152, 86);
    // Renders a widget by itself, without its siblings. The image starts uninitialised and the
    // glass is translucent, so it is filled with black first to make shots comparable.
    const auto shot = [](QWidget* w) {
        QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        w->render(&image);
        return image;
    };
    // This first shot fills the card's caches. Without it the first spot would be drawn by a card
    // made whole, and the comparison would test nothing.
    shot(card);
    // In picture pixels the card spans about columns 10 to 48 and rows 6 to 27. The spots lie
    // inside it, near its lower right, at its upper left corner and over the whole picture.
    const QRect spots[] = {QRect(20, 12, 2, 2), QRect(44, 24, 6, 3), QRect(10, 5, 1, 1), QRect(0, 0, 100, 50)};
    int step = 0;
    for (const QRect& spot : spots) {
        SCOPED_TRACE(step++);
        QPainter(&backdrop.picture).fillRect(spot, QColor(230, 200 - 40 * step, 60));
        ++backdrop.generation;
        const QImage kept = shot(card);
        // A card on the stack with a parent has to be destroyed before that parent, or the parent
        // would try to delete it. It goes at the end of each round, which also keeps its caches
        // from serving the next spot.
        HeroGlass whole(nullptr, &backdrop);
        whole.setGeometry(card->geometry());
        EXPECT_EQ(kept, shot(&whole));
    }
}

// A card composed from its kept pieces shows what the glass painter draws
// over the same blur, its rounded corners too, within a level of rounding.
TEST(HeroPaint, AGlassCardIsThePaintersGlassOverTheBlur)
{
    HandPaintedBackdrop backdrop;
    backdrop.resize(400, 200);
    backdrop.picture = QImage(100, 50, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            backdrop.picture.setPixel(x, y, qRgb((x * 13) % 256, (y * 29) % 256, ((x + y) * 7) % 256));
    // The first place falls between the pixels of the quarter-size picture, the second on whole
    // ones, 200 / 4 and 100 / 4. The loop variable hides the helper function of the same name.
    for (const QRect at : {QRect(41, 23, 152, 86), QRect(200, 100, 60, 40)}) {
        SCOPED_TRACE(at.x());
        auto* card = new HeroGlass(nullptr, &backdrop);
        card->setGeometry(at);
        QImage shown(card->size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::black);
        // With DrawChildren alone the widget's background is left out, so the shot starts from the
        // same black as the reference drawn below.
        card->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage drawn(card->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::black);
        {
            QPainter p(&drawn);
            GlassBlurCache cache;
            // The colours are read through the card's own scope, so both drawings use the same
            // theme and differ just in how they are composed.
            const HeroGlassPainter glass{ProviderScope::of(card).container().read(theme::appColorsProvider)};
            glass.paint(p, QRectF(card->rect()), cache.behind(card, QRectF(card->rect()), HeroGlass::kSigma));
        }
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = drawn.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 2);
        delete card;
    }
}

// A backdrop of coloured cells that keeps where it was asked to paint.
class CellPicture : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCell = 20;
    using QWidget::QWidget;
    // Records a colour without drawing it. A repaint has to follow for the change to reach a
    // window, whereas a twin that is never shown picks it up when it is next rendered.
    void paint(QPoint at, QColor colour) { colours[{at.x() / kCell, at.y() / kCell}] = colour; }
    static QRect cellAt(QPoint at) { return QRect(at.x() / kCell * kCell, at.y() / kCell * kCell, kCell, kCell); }
    // Taken at the reduced size the glass reads (a paint of its own: a
    // twin's, not one under the effect, stands for the picture taken whole).
    QImage reduced()
    {
        // The size is rounded up to whole pixels: 400 x 200 gives 100 x 50, and 402 x 198 gives
        // 101 x 50. The scale below is therefore taken from both sizes and is not exactly a
        // quarter in the second case.
        const QSize small((width() + 3) / 4, (height() + 3) / 4);
        QImage image(small, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.scale(double(small.width()) / width(), double(small.height()) / height());
        render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    std::map<std::pair<int, int>, QColor> colours;
    // What was painted and how often, added up until a test resets it. Rendering counts as well,
    // which is why the tests take their reference from a twin.
    QRegion painted;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The region asked for is recorded, while the loop below goes over all cells. Qt clips the
        // drawing to that region, so the record still tells what was really drawn.
        painted += event->region();
        ++paints;
        QPainter p(this);
        for (int y = 0; y < height(); y += kCell)
            for (int x = 0; x < width(); x += kCell) {
                const auto it = colours.find({x / kCell, y / kCell});
                p.fillRect(QRect(x, y, kCell, kCell),
                           it != colours.end() ? it->second : QColor((x * 3) % 256, (y * 5) % 256, (x + y) % 256));
            }
    }
};

// Untinted, the picture the glass blurs is taken again only where the
// backdrop was drawn since and only where it is asked for (with what was
// asked for in the round before), and always as a picture taken whole.
TEST(HeroPaint, TheBackdropsPictureIsTakenAgainOnlyWhereItWasDrawnAndIsAskedFor)
{
    // The first size divides evenly by four. The second does not, so the edges of its cells fall
    // inside reduced pixels, and a pixel at the border of a renewed part mixes old and new content
    // if too little is drawn again.
    for (const QSize size : {QSize(400, 200), QSize(402, 198)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        window.resize(size);
        auto* backdrop = new QWidget(&window);
        backdrop->setGeometry(window.rect());
        auto* effect = new ColorMatrixEffect(backdrop);
        auto* picture = new CellPicture(backdrop);
        picture->setGeometry(backdrop->rect());
        CellPicture twin;
        twin.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.repaint();
        ASSERT_EQ(effect->lastFrame(), twin.reduced());

        const QRect card(40, 40, 100, 60), other(250, 110, 100, 60);
        // One round: cells are repainted together, then parts are asked for in turn. A null
        // rectangle among them asks for the whole picture.
        struct Step {
            const char* what;
            QList<QPoint> painted; // cells drawn again in one repaint
            QList<QRect> asked;    // in turn, after it
            bool newPicture;
            bool takenWhole; // the picture then is the one taken whole
            QRegion beyond = {}; // taken again besides about the cells drawn
        };
        // Asked for whole, it is taken again all beyond the parts asked for
        // lately, once something there was painted.
        const Step steps[] = {
            {"nothing drawn", {}, {card}, false, true},
            {"a cell under the card", {{60, 60}}, {card}, true, true},
            {"a cell far from it", {{300, 140}}, {card}, false, false},
            {"the rest asked for", {}, {QRect()}, true, true, QRegion(backdrop->rect()) - card.adjusted(9, 9, -9, -9)},
            {"both cards ask in a round", {}, {card, other}, false, true},
            {"a cell under each", {{80, 60}, {320, 140}}, {card}, true, true},
        };
        // Each cell is widened by 9 px, room for the reduced pixels, about 4 px wide, that it
        // touches. The region is emptied once the picture matches the whole again. The far cell in
        // the third step stays in it, because asking for the card alone leaves that cell stale
        // until the next step.
        QRegion since; // cells drawn since the picture was last as if taken whole
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            QRegion drawn;
            for (const QPoint at : step.painted) {
                picture->paint(at, QColor(250, 40 + at.x() / 4, 90));
                twin.paint(at, QColor(250, 40 + at.x() / 4, 90));
                drawn += CellPicture::cellAt(at);
                since += CellPicture::cellAt(at).adjusted(-9, -9, 9, 9);
            }
            if (!drawn.isEmpty())
                picture->repaint(drawn);
            // Reset after the repaint, so that the counters hold just what asking for the picture
            // causes.
            picture->painted = QRegion();
            picture->paints = 0;
            const quint64 before = effect->generation();
            QImage frame;
            // The frame of the last request is the one compared. In the last step the first
            // request already renews the parts under both cards, since both were asked for in the
            // round before; the second then needs no paint, and the count stays at one.
            for (const QRect& asked : step.asked)
                frame = asked.isNull() ? effect->lastFrame() : effect->lastFrame(asked);
            EXPECT_EQ(effect->generation() != before, step.newPicture);
            // Taken again in one go, and only about what was drawn.
            EXPECT_LE(picture->paints, 1);
            EXPECT_TRUE((picture->painted - since - step.beyond).isEmpty());
            // A difference is expected as well: after the far cell was drawn the picture must
            // still be the old one there, which shows that nothing beyond the part asked for was
            // taken.
            EXPECT_EQ(frame == twin.reduced(), step.takenWhole);
            if (step.takenWhole)
                since = QRegion();
        }
    }
}

// Untinted, what a repaint of the backdrop draws into the window within a
// part asked for lately is taken from the window's pixels as it is drawn:
// asked for then, the picture is new without the backdrop drawn again, and
// is there what a picture taken whole shows. A paint elsewhere (a grab)
// leaves it to be taken again when asked for.
TEST(HeroPaint, TheBackdropsPictureIsTakenFromTheWindowAsItIsDrawn)
{
    for (const QSize size : {QSize(400, 200), QSize(402, 198)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        window.resize(size);
        auto* backdrop = new QWidget(&window);
        backdrop->setGeometry(window.rect());
        auto* effect = new ColorMatrixEffect(backdrop);
        auto* picture = new CellPicture(backdrop);
        picture->setGeometry(backdrop->rect());
        CellPicture twin;
        twin.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.repaint();
        const QRect card(37, 41, 103, 58);
        // This request also makes the card's part known to the effect, so that the repaints below
        // can be picked up there as they happen.
        ASSERT_EQ(effect->lastFrame(card), twin.reduced());
        // The scale from widget to picture. A picture pixel i has its centre at i + 0.5, so it
        // counts if i is at least the card's scaled edge less 0.5, rounded up. At 400 px the card
        // runs from 9.25 to 35, which gives columns 9 to 34; rows run from 10.25 to 24.75, which
        // gives 10 to 24.
        const double sx = double((size.width() + 3) / 4) / size.width();
        const double sy = double((size.height() + 3) / 4) / size.height();
        // The picture's pixels whose centres fall in the card.
        const QRect small(QPoint(int(std::ceil(card.left() * sx - 0.5)), int(std::ceil(card.top() * sy - 0.5))),
                          QPoint(int(std::ceil((card.right() + 1) * sx - 0.5)) - 1,
                                 int(std::ceil((card.bottom() + 1) * sy - 0.5)) - 1));
        struct Case {
            const char* what;
            QList<QPoint> cells;
            bool grabbed = false; // drawn by a grab of the window, not a repaint
        };
        const Case cases[] = {
            {"a cell under the card", {{60, 60}}},
            {"cells over its edges", {{30, 40}, {130, 90}}},
            {"all under it", {{40, 40}, {60, 40}, {80, 40}, {100, 40}, {120, 40}, {40, 60}, {120, 80}}},
            {"a cell under it, grabbed", {{80, 60}}, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QRegion drawn;
            for (const QPoint at : c.cells) {
                picture->paint(at, QColor(240, at.y(), 250 - at.x() / 2));
                twin.paint(at, QColor(240, at.y(), 250 - at.x() / 2));
                drawn += CellPicture::cellAt(at);
            }
            // A grab draws the window into a pixmap and not on the screen, so there are no window
            // pixels to copy from. The later request then has to draw the backdrop itself, which
            // is the one paint expected below; after a repaint none is.
            if (c.grabbed) {
                picture->update(drawn);
                (void)window.grab();
            } else {
                picture->repaint(drawn);
            }
            picture->paints = 0;
            const quint64 before = effect->generation();
            const QImage frame = effect->lastFrame(card);
            EXPECT_NE(effect->generation(), before);
            EXPECT_EQ(picture->paints, c.grabbed ? 1 : 0);
            const QImage whole = twin.reduced();
            // Just the card's pixels are compared. Cells that reach beyond its edges may still be
            // old there, as nobody asked for that part.
            EXPECT_EQ(frame.copy(small), whole.copy(small));
            // A repaint that changes nothing tells no new picture.
            picture->repaint(drawn);
            const quint64 now = effect->generation();
            EXPECT_EQ(effect->lastFrame(card).copy(small), whole.copy(small));
            EXPECT_EQ(effect->generation(), now);
        }
    }
}

// A backdrop source as the panel is one: a layer under the colour matrix,
// its picture taken about the glass that asks.
class TintedBackdrop : public QWidget, public HeroBackdropSource {
    Q_OBJECT

public:
    explicit TintedBackdrop(QWidget* parent = nullptr)
        : QWidget(parent), layer(new QWidget(this)), effect(new ColorMatrixEffect(layer)), picture(new CellPicture(layer))
    {
    }
    // The layer has to be declared before the effect and the picture: members are initialised in
    // the order of declaration, and both others are built on the layer.
    QWidget* layer;
    ColorMatrixEffect* effect;
    CellPicture* picture;
    QImage backdropImage() const override { return effect->lastFrame(); }
    // The part is in the layer's coordinates, matching the origin returned below. The hand-painted
    // backdrop does without this override and relies on what the base class provides.
    QImage backdropImageWithin(const QRect& part) const override { return effect->lastFrame(part); }
    quint64 backdropGeneration() const override { return effect->generation(); }
    QWidget* backdropOrigin() override { return layer; }
};

// A card repainted over a backdrop drawn again in part shows the change:
// what a card made over a picture taken whole shows.
TEST(HeroPaint, AGlassCardOverABackdropDrawnAgainInPartShowsTheChange)
{
    TintedBackdrop backdrop;
    backdrop.resize(400, 200);
    backdrop.layer->setGeometry(backdrop.rect());
    backdrop.picture->setGeometry(backdrop.rect());
    CellPicture twin;
    twin.resize(backdrop.size());
    // Created after the layer and under the same parent, so the card is stacked above it, and a
    // repaint of the picture beneath also composes the card again.
    auto* card = new HeroGlass(nullptr, &backdrop);
    card->setGeometry(41, 23, 152, 86);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    backdrop.repaint();
    const auto shot = [](QWidget* w) {
        QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        w->render(&image);
        return image;
    };
    QImage last = shot(card);
    struct Case {
        const char* what;
        QList<QPoint> cells;
        bool shows;
    };
    // The cells of a case are drawn again in one repaint.
    const Case cases[] = {
        {"a cell under the card", {{60, 40}}, true},
        {"cells at its edge and far off", {{180, 100}, {360, 160}}, true},
        {"a cell far off", {{340, 20}}, false},
        {"cells under it far apart", {{60, 60}, {160, 80}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QRegion drawn;
        // Both the shown picture and the twin get the same colours. The twin is never repainted;
        // it is rendered whole below, free of what the effect has kept.
        for (const QPoint at : c.cells) {
            backdrop.picture->paint(at, QColor(240, at.y(), 250 - at.x() / 2));
            twin.paint(at, QColor(240, at.y(), 250 - at.x() / 2));
            drawn += CellPicture::cellAt(at);
        }
        backdrop.picture->repaint(drawn);
        // What the window's repaint composed, copied as it is.
        const QImage kept = shot(card);
        // Guards the comparison below in both directions: a card that never changes would fail the
        // cases that show, and a far cell must leave the card as it was.
        EXPECT_EQ(kept != last, c.shows);
        HandPaintedBackdrop whole;
        whole.resize(backdrop.size());
        whole.picture = twin.reduced();
        // The reference card has no history: its backdrop holds a picture taken whole and its
        // caches are empty. It is declared after its backdrop and so is destroyed first, as a
        // child on the stack has to be.
        HeroGlass over(nullptr, &whole);
        over.setGeometry(card->geometry());
        EXPECT_EQ(kept, shot(&over));
        last = kept;
    }
}

} // namespace
} // namespace tavrin::widgets

#include "hero_rules_test.moc"
