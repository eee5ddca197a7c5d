/*
 * Drives a hero panel inside a live widget scope and checks what it stores, publishes and draws.
 * Most tests share one path: a layout or tuning is written through the repository, or a gesture is
 * made on the grid, dock or buttons. The test then polls until providers and widgets agree, and
 * compares the stored row, the provider value and the widget geometry. Because updates arrive
 * through the event loop, a test shows the panel and waits for it to settle before touching it.
 * The closing table test needs no panel: it overrides single providers and reads the short value
 * that an icon tile shows.
 */
#include "widgets/app_scope_fixture.h"

#include "data/tables.h"
#include "models/dashboard/hero_usage.h"
#include "state/settings/hero_layout_provider.h"
#include "state/read_models/insight_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/settings/atmosphere_providers.h"
#include "theme/bunny_coat.h"
#include "widgets/atmosphere/asmr_touch_layer.h"
#include "widgets/common/shortcuts.h"
#include "widgets/companion/hero_bunny.h"
#include "widgets/hero/hero_dock.h"
#include "widgets/hero/hero_glass.h"
#include "widgets/hero/hero_grid.h"
#include "widgets/hero/hero_painted_tile.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/hero/hero_tile_content.h"
#include "widgets/atmosphere/live_ambient_backdrop.h"
#include "widgets/atmosphere/scenes/live_theme_scene.h"

#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::widgets {
namespace {

using models::HeroLayout;
using models::HeroTile;
using models::HeroTilePlacement;
using models::HeroTileState;

// Decodes as UTF-8, so literals with characters such as the dash in "Timer — tap to expand"
// compare correctly; a Latin-1 conversion would split them into several characters.
QString s(const char* text) { return QString::fromUtf8(text); }

// Holds one panel per test and the helpers that read the layout from both ends: the provider for
// what is published, the database row for what is stored. Tests call show() first, or store() and
// then show() when the starting layout matters; settled() dereferences the panel, so it must come
// after show().
class HeroPanelTest : public test::AppScopeTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, since host is used right after it. The size matches
        // the geometry show() gives the panel, and the canvas width of 1328 expected by the tests
        // depends on that 1360.
        AppScopeTest::SetUp();
        host->resize(1360, 430);
    }

    HeroPanel* show()
    {
        // The panel is a child of host, which owns and deletes it, so the tests never delete it.
        // The events drained at the end give queued start-up work a first chance to run, but
        // callers still wait for settled().
        panel = new HeroPanel(800, host);
        panel->setGeometry(0, 0, 1360, 430);
        host->show();
        panel->show();
        test::drainEvents(30);
        return panel;
    }

    HeroLayout layout() { return c().read(state::heroLayoutProvider); }
    // Looks in the published layout, not in the database. Returns nullopt when the layout has no
    // entry for the tile; tests that follow the call with -> rely on the entry being there. A
    // docked tile keeps its entry, with the state hidden and no position.
    std::optional<HeroTilePlacement> placementOf(HeroTile tile)
    {
        for (const auto& p : layout().placements)
            if (p.tile == tile)
                return p;
        return std::nullopt;
    }
    // A fresh read of the database on each call, so a test can tell what was stored from what a
    // provider merely holds.
    std::optional<data::AppStat> row() { return wait(db->getAppStats()); }
    // Puts raw layout text into the settings row without parsing it, which lets tests store
    // malformed JSON. The callback ignores the current row and sets only heroLayoutJson. The write
    // has been waited for on return, but the widgets catch up later.
    void store(const QString& text)
    {
        wait(repo->_writeSettings([text](const std::optional<data::AppStat>&) {
            data::AppStatsCompanion change;
            change.heroLayoutJson = std::optional<QString>(text);
            return change;
        }));
    }
    // The layout placed (every shown tile has a position) and drawn.
    bool settled()
    {
        test::drainEvents(5);
        if (!c().read(state::heroLayoutLoadedProvider))
            return false;
        for (const auto& p : layout().placed())
            if (!p.hasPosition())
                return false;
        // A grid that draws tiles on a canvas must have drawn as many as the layout places; with a
        // narrow arrangement that count is not compared and a non-empty list is enough. Tests that
        // need a particular tile therefore also wait for its tileView().
        return panel->grid()->drawn().tiles.size() == layout().placed().size() || !panel->grid()->drawn().narrow.isEmpty();
    }

    // Set by show() and null until then.
    HeroPanel* panel = nullptr;
};

TEST_F(HeroPanelTest, AFreshDatabasePlacesTheDefaultsInOneWrite)
{
    QList<HeroLayout> published;
    // Subscribed before the panel exists, so the very first publication is counted. The list is
    // declared ahead of the subscription and so outlives the callback that appends to it.
    auto sub = c().listen(state::heroLayoutProvider, [&](const HeroLayout& l) { published.push_back(l); });
    show();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    // Extra time after settling, so that a second write would have arrived before the count of
    // exactly one is checked.
    test::drainEvents(60);
    // The panel is 1360 wide and the canvas 32 less. The grid's own figure and the provider's must
    // agree, since tidying works from the provider.
    EXPECT_EQ(panel->grid()->canvasWidth(), 1328);
    EXPECT_EQ(c().read(state::heroCanvasWidthProvider), 1328);
    EXPECT_EQ(published.size(), 1) << "one write";
    struct Want {
        HeroTile tile;
        qint64 x, y;
    };
    // The timer measures 152 wide and the next tile starts at 168, which leaves a gap of 16.
    // Stored positions are canvas pixels, so each view's pos() must equal them unchanged.
    for (const Want& w : {Want{HeroTile::timer, 0, 0}, {HeroTile::dailyStreak, 168, 0}, {HeroTile::taskStreaks, 336, 0}}) {
        const auto p = placementOf(w.tile);
        ASSERT_TRUE(p);
        EXPECT_EQ(std::pair(p->x, p->y), std::pair(w.x, w.y)) << models::toName(w.tile).toStdString();
        HeroPlacedTile* view = panel->grid()->tileView(w.tile);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->pos(), QPoint(int(w.x), int(w.y)));
    }
    EXPECT_EQ(panel->grid()->measuredSizes().value(HeroTile::timer), QSizeF(152, 86)) << "the timer pill's card in its glass, the box the layout counts";
    // Closes the loop: decoding the stored text must give the same layout the provider publishes,
    // positions included.
    ASSERT_TRUE(row() && row()->heroLayoutJson);
    EXPECT_EQ(HeroLayout::resolve(row()->heroLayoutJson), layout());
}

TEST_F(HeroPanelTest, PuttingATileBackPlacesSelectsAndCountsIt)
{
    show();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    // Only tiles missing from the canvas are offered here, so pins leaves this list again once it
    // has been put back, as the last check shows.
    EXPECT_TRUE(panel->dockedHere().contains(HeroTile::pins));
    EXPECT_FALSE(panel->dockedHere().contains(HeroTile::friends)) << "retired kinds are not offered";
    EXPECT_EQ(panel->dock()->tooltipOf(HeroTile::pins), s("Put Pinned notes back"));
    EXPECT_FALSE(panel->dockInPlace()) << "closed";

    // The dock is opened through its provider rather than by a click; icon rectangles are asked
    // for only after events have run and the dock is in place.
    c().read(state::heroDockOpenProvider.notifier()).set(true);
    test::drainEvents(30);
    EXPECT_TRUE(panel->dockInPlace());
    ASSERT_TRUE(panel->dock()->iconRect(HeroTile::pins));

    panel->dock()->putBack(HeroTile::pins);
    // Selection changes within the call, while the position comes later through the stored layout
    // and has to be waited for.
    EXPECT_EQ(c().read(state::heroSelectedTileProvider), std::optional(HeroTile::pins));
    ASSERT_TRUE(test::waitUntil([&] { return placementOf(HeroTile::pins)->hasPosition(); }));
    const auto pins = placementOf(HeroTile::pins);
    EXPECT_EQ(pins->state, HeroTileState::full);
    // Pins lands in the top row to the right of the three defaults, the last of which starts at
    // 336.
    EXPECT_EQ(std::pair(pins->x, pins->y), std::pair(qint64(496), qint64(0)));
    // The use count sits in its own column, heroUsageJson, and may arrive after the layout, so it
    // gets a wait of its own.
    ASSERT_TRUE(test::waitUntil([&] { return row() && row()->heroUsageJson; }));
    EXPECT_EQ(models::HeroUsage::decode(row()->heroUsageJson).countFor(HeroTile::pins), 1);
    ASSERT_TRUE(test::waitUntil([&] { return panel->grid()->tileView(HeroTile::pins) != nullptr; }));
    EXPECT_TRUE(panel->grid()->tileView(HeroTile::pins)->look().selected);
    EXPECT_FALSE(panel->dockedHere().contains(HeroTile::pins));
}

TEST_F(HeroPanelTest, TilesMoveResizeDockAndExpandThroughOneStoredLayout)
{
    // Both tiles carry positions, so the canvas has nothing to place and later differences come
    // from the gestures alone. For quotes, w and h count grid steps, not pixels.
    store(s(R"([{"t":"timer","s":"icon","x":0,"y":0},{"t":"quotes","s":"full","x":200,"y":0,"w":6,"h":5}])"));
    show();
    ASSERT_TRUE(test::waitUntil([&] { return settled() && panel->grid()->tileView(HeroTile::quotes); }));
    HeroGrid* grid = panel->grid();

    // The icon form.
    auto* icon = qobject_cast<HeroIconTile*>(grid->tileView(HeroTile::timer)->content()->form());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSize(52, 52));
    EXPECT_EQ(icon->tooltipText(), s("Timer — tap to expand"));
    EXPECT_EQ(icon->glanceValue(), std::nullopt) << "a timer that never ran";

    // A resize held, then stored.
    HeroPlacedTile* quotes = grid->tileView(HeroTile::quotes);
    // Updates are deltas that add up. Quotes starts at 400 by 362, so 70 across and then 110 down
    // make 470 by 472 while held.
    grid->resizeStart(HeroTile::quotes);
    grid->resizeUpdate(HeroTile::quotes, QPointF(70, 0));
    grid->resizeUpdate(HeroTile::quotes, QPointF(0, 110));
    EXPECT_EQ(quotes->size(), QSize(470, 472)) << "while held";
    EXPECT_EQ(placementOf(HeroTile::quotes)->w, 6) << "nothing stored while held";
    // Letting go snaps to whole steps. A width is 68 per step less 8, a height 74 per step less 8.
    // From 470, (470 + 8) / 68 is about 7.03, so 7 steps or 468 pixels; from 472, (472 + 8) / 74
    // is about 6.49, so 6 steps or 436.
    grid->endResize(HeroTile::quotes);
    ASSERT_TRUE(test::waitUntil([&] { return placementOf(HeroTile::quotes)->w == 7; }));
    EXPECT_EQ(placementOf(HeroTile::quotes)->h, 6);
    test::drainEvents(20);
    EXPECT_EQ(grid->tileView(HeroTile::quotes)->size(), QSize(468, 436));

    // A move: the handle pressed and released unmoved stores nothing.
    const QString before = *row()->heroLayoutJson;
    grid->moveStart(HeroTile::quotes);
    grid->dropCarried(HeroTile::quotes);
    test::drainEvents(30);
    EXPECT_EQ(*row()->heroLayoutJson, before);
    grid->moveStart(HeroTile::quotes);
    {
        // The guide grid shows while a tile is carried: every fifth line stronger.
        QImage guide(grid->size(), QImage::Format_ARGB32_Premultiplied);
        guide.fill(Qt::transparent);
        // Without the DrawChildren flag the tiles are left out of the picture, so the alpha values
        // read below come from the grid's own painting on a transparent image.
        grid->render(&guide, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // Lines are 20 pixels apart, so 1300 is a fifth line (65 x 20) and 1320 an ordinary one
        // (66 x 20). Two neighbouring pixels are summed because a line may fall across their
        // shared edge. Row 210 lies midway between horizontal lines, and 1310 midway between
        // vertical ones, so that pixel must stay empty.
        const int major = qAlpha(guide.pixel(1300, 210)) + qAlpha(guide.pixel(1299, 210));
        const int minor = qAlpha(guide.pixel(1320, 210)) + qAlpha(guide.pixel(1319, 210));
        EXPECT_GT(major, minor);
        EXPECT_GT(minor, 0);
        EXPECT_EQ(qAlpha(guide.pixel(1310, 210)), 0);
    }
    // A move adds to the starting point: 200 + 30 gives x 230. The y of 2000000 is far past the
    // limit and is stored as 1048576 once dropped, while x is kept exactly and not snapped to the
    // guide lines.
    grid->moveUpdate(HeroTile::quotes, QPointF(30, 2000000));
    EXPECT_EQ(grid->tileView(HeroTile::quotes)->pos().x(), 230) << "drawn where the pointer is";
    grid->dropCarried(HeroTile::quotes);
    ASSERT_TRUE(test::waitUntil([&] { return placementOf(HeroTile::quotes)->y == 1048576; }));
    EXPECT_EQ(placementOf(HeroTile::quotes)->x, 230);

    // A tap on the icon shows it in full where it is.
    icon = qobject_cast<HeroIconTile*>(grid->tileView(HeroTile::timer)->content()->form());
    icon->expand();
    ASSERT_TRUE(test::waitUntil([&] { return placementOf(HeroTile::timer)->state == HeroTileState::full; }));
    EXPECT_EQ(std::pair(placementOf(HeroTile::timer)->x, placementOf(HeroTile::timer)->y), std::pair(qint64(0), qint64(0)));

    // Back to the dock.
    grid->tap(HeroTile::timer);
    EXPECT_EQ(c().read(state::heroSelectedTileProvider), std::optional(HeroTile::timer));
    grid->tap(HeroTile::timer);
    EXPECT_EQ(c().read(state::heroSelectedTileProvider), std::nullopt) << "a second tap clears it";
    // Selects the timer once more, so that docking can be seen to clear the selection.
    grid->tap(HeroTile::timer);
    grid->dockTile(HeroTile::timer);
    EXPECT_EQ(c().read(state::heroSelectedTileProvider), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return placementOf(HeroTile::timer)->state == HeroTileState::hidden; }));
    // A docked tile gives up its position, so putting it back means finding a new place.
    EXPECT_FALSE(placementOf(HeroTile::timer)->hasPosition());
}

TEST_F(HeroPanelTest, AClickOnATilesFigureIsATapAndNeverLeavesItCarried)
{
    store(s(R"([{"t":"focused","s":"full","x":0,"y":0},{"t":"nowNext","s":"full","x":200,"y":0}])"));
    show();
    ASSERT_TRUE(test::waitUntil([&] { return settled() && panel->grid()->tileView(HeroTile::nowNext); }));
    HeroGrid* grid = panel->grid();
    // A little longer than the platform's press-and-hold interval, so a long-press timer left
    // running after a release would have fired by the time the wait ends.
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval() + 150;
    auto selected = [&] { return c().read(state::heroSelectedTileProvider); };
    for (const HeroTile tile : {HeroTile::focused, HeroTile::nowNext}) {
        SCOPED_TRACE(models::toName(tile).toStdString());
        HeroPlacedTile* placed = grid->tileView(tile);
        ASSERT_TRUE(placed);
        // The painted figure (the stat card, the Now panel), at a spot off its targets:
        // that press is the placed tile's.
        auto* figure = placed->findChild<HeroPaintedTile*>();
        ASSERT_TRUE(test::waitUntil([&] { return figure && !figure->size().isEmpty(); }));
        std::optional<QPoint> spot;
        // Walks right from the centre, at half height, in steps of 3 pixels. The first point
        // outside the hit areas, or inside one with neither a tap action nor a tooltip, will do. A
        // figure 150 wide is tried at 75, 78, 81 and so on.
        for (int x = figure->width() / 2; x < figure->width() && !spot; x += 3) {
            const QPoint at(x, figure->height() / 2);
            const auto over = std::find_if(figure->hits().begin(), figure->hits().end(),
                                           [&](const HeroPaintedTile::Hit& h) { return h.rect.contains(at); });
            if (over == figure->hits().end() || (!over->onTap && over->tooltip.isEmpty()))
                spot = at;
        }
        ASSERT_TRUE(spot);
        // Sent to the painted figure, not to the placed tile, because the figure is the widget
        // under the pointer; the press has to find its way up to the tile from there.
        auto click = [&] { QTest::mouseClick(figure, Qt::LeftButton, {}, *spot); };

        click();
        EXPECT_EQ(selected(), std::optional(tile)) << "a tap selects the tile";
        test::drainEvents(hold);
        EXPECT_EQ(grid->carried(), std::nullopt) << "no long press after the release";
        EXPECT_FALSE(placed->look().carried);
        click();
        EXPECT_EQ(selected(), std::nullopt) << "a second tap clears the selection";

        // Esc after a click: nothing selected, nothing carried.
        click();
        shortcut_actions::deselectEverything(host);
        test::drainEvents(hold);
        EXPECT_EQ(selected(), std::nullopt);
        EXPECT_EQ(grid->carried(), std::nullopt);

        // Held, it is carried; the release on the figure sets it down.
        QTest::mousePress(figure, Qt::LeftButton, {}, *spot);
        // The wait goes a second beyond the hold time to allow for a slow machine. The release
        // afterwards must set the tile down at once, without further events.
        ASSERT_TRUE(test::waitUntil([&] { return grid->carried() == tile; }, hold + 1000));
        QTest::mouseRelease(figure, Qt::LeftButton, {}, *spot);
        EXPECT_EQ(grid->carried(), std::nullopt);
        // The next round expects its first click to select, so this one must leave nothing
        // selected or carried.
        c().read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
        test::drainEvents(5);
    }
}

TEST_F(HeroPanelTest, PanelButtonsTidyClearAndNameTheSound)
{
    show();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    HeroPanelButtons* buttons = panel->buttons();
    // The order is compared as well as the set, since keys are gathered in the sequence the row
    // keeps them.
    QStringList keys;
    for (const auto& b : buttons->buttons())
        keys << b.key;
    EXPECT_EQ(keys, (QStringList{s("sound"), s("clock"), s("restore"), s("tidy"), s("resize"), s("wallpaper")}));
    EXPECT_TRUE(buttons->button(s("sound"))->tooltip.startsWith(s("Play "))) << "the sound is off";
    EXPECT_EQ(buttons->button(s("wallpaper"))->tooltip, s("Set an ambient photo or video"));
    EXPECT_FALSE(buttons->button(s("wallpaper"))->onTap) << "disabled until the dialog is there";
    EXPECT_FALSE(buttons->isShown()) << "hidden until hovered or the dock opens";

    // Tidy up on a canvas of width 0 leaves the layout as it is.
    wait(repo->recordHeroTileUse(HeroTile::quotes));
    const QString placed = *row()->heroLayoutJson;
    // Set by hand after the panel has settled. With no width there is nowhere to arrange tiles, so
    // the stored text must come through unchanged.
    c().read(state::heroCanvasWidthProvider.notifier()).set(0);
    ASSERT_TRUE(buttons->tap(s("tidy")));
    test::drainEvents(60);
    EXPECT_EQ(*row()->heroLayoutJson, placed);

    // A selection and an open dock are set up so that restore has both to clear. Those two change
    // within the tap; the emptied layout and grid follow later.
    c().read(state::heroSelectedTileProvider.notifier()).set(HeroTile::timer);
    c().read(state::heroDockOpenProvider.notifier()).set(true);
    ASSERT_TRUE(buttons->tap(s("restore")));
    EXPECT_EQ(c().read(state::heroSelectedTileProvider), std::nullopt);
    EXPECT_FALSE(c().read(state::heroDockOpenProvider));
    ASSERT_TRUE(test::waitUntil([&] { return layout().placed().isEmpty(); }));
    EXPECT_EQ(models::HeroUsage::decode(row()->heroUsageJson).countFor(HeroTile::quotes), 1) << "usage kept";
    ASSERT_TRUE(test::waitUntil([&] { return panel->grid()->drawn().tiles.isEmpty(); }));

    // Turns on useThemeSound in the stored tuning. The tooltip names the action the next tap would
    // do, so it goes from "Play " to "Mute ".
    ASSERT_TRUE(buttons->tap(s("sound")));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::ambientTuningProvider).useThemeSound; }));
    test::drainEvents(20);
    EXPECT_TRUE(buttons->button(s("sound"))->tooltip.startsWith(s("Mute ")));
}

// One panel stays up while each layout replaces the one before, so the cases also cover going from
// one bad layout to the next.
TEST_F(HeroPanelTest, BadStoredLayoutsStillDraw)
{
    struct Case {
        const char* text;
        HeroTile tile;
    };
    show();
    // An x of 1000000000 is far off the canvas; 5000 steps would be 339992 pixels wide; a y of
    // 9000000000000000000 still fits 64 bits but leaves little room for adding to it. The last two
    // are broken JSON and an object where a list is expected, and both must still show a timer.
    // The loop variable hides the fixture's c() here, so providers are reached through settled().
    for (const Case& c : {Case{R"([{"t":"timer","s":"full","x":1000000000,"y":0}])", HeroTile::timer},
                          Case{R"([{"t":"quotes","s":"full","x":0,"y":0,"w":5000,"h":5000}])", HeroTile::quotes},
                          Case{R"([{"t":"timer","s":"full","x":0,"y":9000000000000000000}])", HeroTile::timer},
                          Case{"[{not json", HeroTile::timer},
                          Case{R"({"t":"timer"})", HeroTile::timer}}) {
        store(s(c.text));
        // A card clamped from a huge size takes seconds to settle under the
        // sanitizers on a busy machine.
        ASSERT_TRUE(test::waitUntil([&] { return settled() && panel->grid()->tileView(c.tile); }, 20000)) << c.text;
        HeroPlacedTile* view = panel->grid()->tileView(c.tile);
        EXPECT_GE(view->x(), 0) << c.text;
        // The right edge may pass the canvas by one pixel, which leaves room for rounding.
        EXPECT_LE(view->x() + std::min(view->width(), 1328), 1328 + 1) << c.text;
        EXPECT_LE(view->width(), 1328) << c.text;
        QImage shot(panel->size(), QImage::Format_ARGB32_Premultiplied);
        // Painted before the blur is asked for, because the glass takes its picture from what the
        // panel has painted.
        panel->render(&shot);
        // However large the card, only what lies over the backdrop is blurred.
        auto* glass = view->findChild<HeroGlass*>();
        ASSERT_TRUE(glass) << c.text;
        // A new cache for each case, so no result from an earlier layout can be returned.
        GlassBlurCache cache;
        const BlurredBehind behind = cache.behind(glass, QRectF(glass->rect()), HeroGlass::kSigma);
        if (c.tile == HeroTile::quotes)
            EXPECT_FALSE(behind.image.isNull()) << "a card at the top, taller than the panel";
        EXPECT_LE(behind.rect.width(), panel->width()) << c.text;
        EXPECT_LE(behind.rect.height(), panel->height()) << c.text;
    }
}

TEST_F(HeroPanelTest, APackSceneIsTheBackdropAndTheGlassBlursIt)
{
    show();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    // The dark default pack has no image; whatever it shows, the glass
    // cards find the backdrop once it has been painted.
    QImage shot(panel->size(), QImage::Format_ARGB32_Premultiplied);
    panel->render(&shot);
    EXPECT_FALSE(panel->backdropImage().isNull());
    // Untinted, the picture is kept at a quarter of the size: the glass
    // blurs it far wider than that.
    const QSize origin = panel->backdropOrigin()->size();
    // Adding 3 before dividing rounds up, so a partial block of pixels at the edge keeps its own
    // pixel: a height of 430 gives 433 / 4 = 108, not 107.
    EXPECT_EQ(panel->backdropImage().size(), QSize((origin.width() + 3) / 4, (origin.height() + 3) / 4));
    // Asked from a tile deep inside the grid, the lookup must arrive at the panel, which is how a
    // card's glass finds the picture to blur.
    EXPECT_EQ(HeroBackdropSource::of(panel->grid()->tileView(HeroTile::timer)), panel);
    EXPECT_FALSE(panel->particleLayer());
    EXPECT_FALSE(panel->shimmerRunning());
}

TEST_F(HeroPanelTest, TheBunnysCoatShiftsTheSceneWhileTheBunnyIsOn)
{
    show();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    const auto tint = [&] { return panel->tint()->matrix(); };
    // The coat is chosen before the pack that has a bunny is set, to show that the choice alone
    // tints nothing.
    c().read(theme::bunnyCoatPreviewProvider.notifier()).set(0xFFC9D8C0); // sage
    test::drainEvents(30);
    EXPECT_EQ(tint(), std::nullopt); // the default pack: no bunny, no shift

    wait(repo->setThemePack(QStringLiteral("bunny")));
    ASSERT_TRUE(test::waitUntil([&] { return tint().has_value(); }));
    const models::AmbientTuning tuning = c().read(state::ambientTuningProvider);
    // The expected value is built from the same two inputs, hue shift and tuning, so this checks
    // the wiring; the next line pins the shift itself to a number.
    EXPECT_EQ(tint(), heroTint(c().read(theme::bunnyHueShiftProvider), tuning));
    EXPECT_NEAR(c().read(theme::bunnyHueShiftProvider), 81.06, 0.01);

    // Clearing the preview means a shift of 0. The tint is compared with what heroTint gives for 0
    // under the tuning read earlier, so the tuning must not change in between.
    c().read(theme::bunnyCoatPreviewProvider.notifier()).set(std::nullopt); // ivory again
    ASSERT_TRUE(test::waitUntil([&] { return tint() == heroTint(0, tuning); }));
}

// Stacking order among the panel's children, bottom first.
int depthOf(const QWidget* panel, const QWidget* layer)
{
    return layer ? int(panel->children().indexOf(const_cast<QWidget*>(layer))) : -1;
}

TEST_F(HeroPanelTest, TheBunnyStandsOverTheTouchLayerWhileItIsOnAndStillOverAStaticWallpaper)
{
    show();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_EQ(panel->bunny(), nullptr) << "the default pack has no bunny";

    wait(repo->setThemePack(QStringLiteral("bunny")));
    ASSERT_TRUE(test::waitUntil([&] { return panel->bunny() != nullptr; }));
    HeroBunny* bunny = panel->bunny();
    EXPECT_EQ(bunny->geometry(), panel->rect());
    // From bottom to top: touch layer, bunny, foreground with the tiles. As the bunny covers the
    // whole panel, it has to let mouse events through or it would take the presses meant for the
    // layers below.
    EXPECT_LT(depthOf(panel, panel->touchLayer()), depthOf(panel, bunny));
    EXPECT_LT(depthOf(panel, bunny), depthOf(panel, panel->foreground()));
    EXPECT_TRUE(bunny->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The tuning is edited as a whole value and written back each time, so earlier changes carry
    // over: the wallpaper is still static when the bunny is switched off at the end.
    models::AmbientTuning tuning = c().read(state::ambientTuningProvider);
    tuning.staticWallpaper = false;
    wait(repo->setAmbientTuning(tuning));
    ASSERT_TRUE(test::waitUntil([&] { return bunny->ticking(); }));
    EXPECT_TRUE(bunny->animated());
    tuning.staticWallpaper = true;
    wait(repo->setAmbientTuning(tuning));
    ASSERT_TRUE(test::waitUntil([&] { return !bunny->ticking(); }));
    // Compares pointers: stopping the animation must keep the widget and not build another one.
    EXPECT_EQ(panel->bunny(), bunny) << "the same bunny, standing still";

    tuning.bunny = false;
    wait(repo->setAmbientTuning(tuning));
    ASSERT_TRUE(test::waitUntil([&] { return panel->bunny() == nullptr; }));
}

TEST_F(HeroPanelTest, TheMarbleAndTheTouchLayerSitInTheStack)
{
    show();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    // Without the theme background the marble is the backdrop; an override
    // adds the particle overlay. Both stay under the touch effects, which
    // stay under the tiles.
    models::AmbientTuning tuning = c().read(state::ambientTuningProvider);
    // Each field is set explicitly, so the outcome does not rest on the default tuning. Speed 2
    // and mono must turn up again in the marble's config.
    tuning.useThemeBackground = false;
    tuning.staticWallpaper = false;
    tuning.useThemeParticles = true;
    tuning.particleOverride = s("sakuraWind");
    tuning.waveSpeed = 2;
    tuning.mono = true;
    wait(repo->setAmbientTuning(tuning));
    ASSERT_TRUE(test::waitUntil([&] { return panel->marble() && panel->particleLayer(); }));
    EXPECT_EQ(panel->marble()->parentWidget(), panel->backdropLayer());
    EXPECT_EQ(panel->marble()->config(), (LiveAmbientBackdrop::Config{2, 0, true}));
    EXPECT_EQ(panel->marble()->size(), panel->size());
    // Checked before the depths are compared, since a missing layer would yield -1 and could pass
    // as the lower one.
    ASSERT_TRUE(panel->touchLayer());
    const int backdrop = depthOf(panel, panel->backdropLayer());
    const int particles = depthOf(panel, panel->particleLayer());
    const int touch = depthOf(panel, panel->touchLayer());
    const int foreground = depthOf(panel, panel->foreground());
    EXPECT_LT(backdrop, particles);
    EXPECT_LT(particles, touch);
    EXPECT_LT(touch, foreground);
    EXPECT_EQ(panel->touchLayer()->geometry(), panel->rect());
    EXPECT_FALSE(panel->touchLayer()->field().active()) << "only over the pack's own scene";
    // As an ancestor of the grid, the catcher can receive a press that no tile or grid accepts,
    // because Qt passes ignored mouse events on to the parent.
    EXPECT_TRUE(panel->tapCatcher()->isAncestorOf(panel->grid())) << "the catcher lies under the tiles";

    // A static wallpaper stills the marble; the theme background back on
    // replaces it and wakes the touch effects.
    tuning.staticWallpaper = true;
    wait(repo->setAmbientTuning(tuning));
    ASSERT_TRUE(test::waitUntil([&] { return panel->marble() && panel->marble()->config().speed == 0; }));
    tuning.staticWallpaper = false;
    tuning.useThemeBackground = true;
    // Drops the sakuraWind override together with the switch back to the theme background.
    tuning.particleOverride.reset();
    wait(repo->setAmbientTuning(tuning));
    ASSERT_TRUE(test::waitUntil([&] { return panel->touchLayer()->field().active(); }));
}

TEST_F(HeroPanelTest, APressOnEmptySpaceReachesTheTouchLayerAndOneOnATileDoesNot)
{
    show();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    AsmrTouchLayer* touch = panel->touchLayer();
    models::AmbientTuning tuning = c().read(state::ambientTuningProvider);
    tuning.staticWallpaper = false;
    tuning.useThemeBackground = true;
    wait(repo->setAmbientTuning(tuning));
    // The presses below only count if the effects are awake; on a sleeping layer the two cases
    // that expect no burst would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return touch->field().active(); }));
    int sounds = 0;
    touch->setSoundSink([&](TouchSound) { ++sounds; });
    c().read(state::heroDockOpenProvider.notifier()).set(true); // shows the button row
    test::drainEvents(10);

    HeroPlacedTile* tile = panel->grid()->tileView(HeroTile::timer);
    ASSERT_TRUE(tile);
    const QRectF sound = panel->buttons()->button(s("sound"))->rect;
    // Points are in panel coordinates and mapped once more for the widget that gets the click. The
    // second one lies 30 pixels below the timer, so only the tile itself, not the strip around it,
    // may hold a press back.
    struct Case {
        const char* what;
        QPoint at; // in the panel
        bool burst;
    };
    const Case cases[] = {
        {"empty canvas", QPoint(1000, 250), true},
        {"empty canvas just under a tile", tile->mapTo(panel, QPoint(tile->width() / 2, tile->height() + 30)), true},
        {"a tile", tile->mapTo(panel, tile->rect().center()), false},
        {"a panel button", panel->buttons()->mapTo(panel, sound.center().toPoint()), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Something is selected before each press, so that an empty tap can be seen to clear it.
        c().read(state::heroSelectedTileProvider.notifier()).set(HeroTile::dailyStreak);
        test::drainEvents(5);
        // Effects and bubbles are added together because a press may leave either kind.
        const qsizetype before = touch->field().effects().size() + touch->field().bubbles().size();
        const int soundsBefore = sounds;
        // As the window would deliver it: to the widget under the pointer.
        QWidget* hit = host->childAt(panel->mapTo(host, k.at));
        ASSERT_TRUE(hit);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(panel, k.at));
        test::drainEvents(5);
        const qsizetype after = touch->field().effects().size() + touch->field().bubbles().size();
        EXPECT_EQ(sounds - soundsBefore, k.burst ? 1 : 0);
        EXPECT_EQ(after > before, k.burst);
        if (k.burst) {
            const QPointF local(touch->mapFrom(panel, k.at));
            const auto& effects = touch->field().effects();
            const auto& bubbles = touch->field().bubbles();
            // An effect must sit exactly at the press. A bubble may be up to 5 pixels away, which
            // allows for some drift during the events drained after the click.
            EXPECT_TRUE(std::any_of(effects.begin(), effects.end(), [&](const TouchEffect& e) { return e.pos == local; }) ||
                        std::any_of(bubbles.begin(), bubbles.end(),
                                    [&](const TouchBubble& b) { return QLineF(QPointF(b.x, b.y), local).length() < 5; }))
                << "where the press was";
            // The canvas still hears its empty tap.
            EXPECT_EQ(c().read(state::heroSelectedTileProvider), std::nullopt);
        }
    }
}

// The drag handle and the dock button sit over a tile's top corners: no
// tap target of the tile's content lies under them (the quotes tile's
// button, the daily note's list toggle, the tray's add button), and the
// content paints nothing there (the header glyphs).
TEST_F(HeroPanelTest, TheCornerControlsCoverNothingOfATilesContent)
{
    const DateTime yesterday = DateTime::now().toLocal().dateOnly().addDays(-1);
    // A habit from yesterday, an unscheduled block and a pin are stored before the panel is shown,
    // so the tiles that list such things have content to draw.
    auto habit = block(s("h"), yesterday.add(Duration::fromHours(7)), yesterday.add(Duration::fromHours(8)));
    habit.title = s("Stretch");
    habit.tagsJson = s("[\"habit\"]");
    put(habit);
    auto waiting = block(s("u"), at(7), at(8));
    waiting.unscheduled = true;
    put(waiting);
    wait(repo->addPin());
    // Every kind that can be placed, in full, placed by the canvas; the
    // quotes tile at a size of its own.
    QStringList placements;
    QList<HeroTile> kinds;
    for (const HeroTile t : models::allHeroTiles()) {
        // Kinds that cannot be placed are skipped; waiting for their views would never end.
        if (!models::HeroTileX::fitsSpace(t, false))
            continue;
        kinds.append(t);
        placements.append(t == HeroTile::quotes ? s(R"({"t":"quotes","s":"full","w":6,"h":4})")
                                                : s(R"({"t":"%1","s":"full"})").arg(models::toName(t)));
    }
    // No entry has x or y, so the canvas chooses the positions and settled() waits until it has.
    store(u'[' + placements.join(u',') + u']');
    show();
    ASSERT_TRUE(test::waitUntil([&] {
        return settled() && std::all_of(kinds.cbegin(), kinds.cend(),
                                        [&](HeroTile t) { return panel->grid()->tileView(t) != nullptr; });
    }));
    test::drainEvents(60);
    for (const HeroTile kind : kinds) {
        const std::string name = models::toName(kind).toStdString();
        HeroPlacedTile* view = panel->grid()->tileView(kind);
        const QList<HeroPaintedTile*> painted = view->findChildren<HeroPaintedTile*>();
        for (const char* control : {"move", "dock"}) {
            // In the placed tile's coordinates. Hit areas are shifted by the part's origin to meet
            // it there, and for the pixel check the corner is shifted back the other way.
            const QRect corner = view->control(s(control))->geometry();
            for (HeroPaintedTile* part : painted) {
                const QPoint origin = part->mapTo(view, QPoint(0, 0));
                // A target that is the whole tile keeps the rest of itself.
                for (const auto& hit : part->hits()) {
                    // Areas that do not meet give an empty rectangle and count as 0. Otherwise up
                    // to a quarter may be covered: a target of 40 by 40 has 1600 square pixels and
                    // may lose 400.
                    const QRectF under = hit.rect.translated(origin).intersected(QRectF(corner));
                    EXPECT_LE(under.width() * under.height(), 0.25 * hit.rect.width() * hit.rect.height())
                        << name << ": the " << control << " control covers " << hit.key.toStdString();
                }
                // The day briefs' cards run to their edges, glyphs and text
                // kept inside their padding.
                if (kind == HeroTile::nowNext)
                    continue;
                QImage image(part->size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                // With no flags set, neither the window background nor child widgets are drawn, so
                // whatever has alpha above 0 was painted by this part itself.
                part->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
                // Clipped to the image so that pixel() stays in range. If the part does not reach
                // the corner, the rectangle is empty and the loops do not run.
                const QRect under = corner.translated(-origin).intersected(image.rect());
                int inked = 0;
                for (int y = under.top(); y <= under.bottom(); ++y)
                    for (int x = under.left(); x <= under.right(); ++x)
                        inked += qAlpha(image.pixel(x, y)) > 0;
                EXPECT_EQ(inked, 0) << name << ": the " << control << " control covers painted content";
            }
        }
    }
}

} // namespace
} // namespace tavrin::widgets

namespace tavrin::widgets {
namespace {

// The icon form's glance value, with the holder it reads stood in.
TEST(HeroIconGlance, ValuesAndTheirFallbacks)
{
    using state::TodayLoad;
    // One row per case: the provider values to stand in, and the text expected. A want of nullopt
    // means the icon shows no value at all, which differs from showing "0" or a dash.
    struct Case {
        const char* name;
        HeroTile tile;
        std::vector<Override> overrides;
        std::optional<QString> want;
    };
    const auto load = [](qint64 minutes) { return TodayLoad{Duration::fromMinutes(minutes), false}; };
    std::vector<Case> cases;
    // Whole hours, rounded to nearest: 20 minutes is 0.33 and gives 0h, 90 minutes is 1.5 and
    // gives 2h. Only a load of zero shows nothing, so 0h still tells of a small one.
    cases.push_back({"load of 20 min: rounded hours", HeroTile::dayLoad, {state::todayLoadProvider.overrideWithValue(load(20))}, s("0h")});
    cases.push_back({"load of 90 min", HeroTile::dayLoad, {state::todayLoadProvider.overrideWithValue(load(90))}, s("2h")});
    cases.push_back({"no load", HeroTile::dayLoad, {state::todayLoadProvider.overrideWithValue(load(0))}, std::nullopt});
    cases.push_back({"load still loading", HeroTile::dayLoad,
                     {state::todayLoadProvider.overrideWithValue(AsyncValue<TodayLoad>::loading())}, std::nullopt});
    // Takes the second duration, with one decimal: 186 / 60 = 3.1. The first is zero here, so
    // reading the wrong one would show.
    cases.push_back({"focused today", HeroTile::focused,
                     {state::focusStatsProvider.overrideWithValue(state::FocusStats{Duration::zero(), Duration::fromMinutes(186)})},
                     s("3.1h")});
    cases.push_back({"focused still loading", HeroTile::focused,
                     {state::focusStatsProvider.overrideWithValue(AsyncValue<state::FocusStats>::loading())}, s("0h")});
    // A ratio is shown as a rounded percentage: 0.455 is 45.5 and becomes 46%. A value that has
    // loaded but holds no ratio gives a dash.
    cases.push_back({"consistency", HeroTile::consistency,
                     {state::consistencyProvider.overrideWithValue(std::optional<double>(0.455))}, s("46%")});
    cases.push_back({"no ratio", HeroTile::consistency,
                     {state::consistencyProvider.overrideWithValue(std::optional<double>())}, s("—")});
    // Fallbacks while loading differ by tile: the level starts at L1 and the streak at 0, whereas
    // the day load above shows nothing.
    cases.push_back({"level loading", HeroTile::level,
                     {state::levelProgressProvider.overrideWithValue(AsyncValue<models::LevelProgress>::loading())}, s("L1")});
    cases.push_back({"streak loading", HeroTile::taskStreaks,
                     {state::combinedTaskStreakProvider.overrideWithValue(AsyncValue<int>::loading())}, s("0")});
    // Taken by non-const reference because the overrides are moved into the scope; each case can
    // be run once only.
    for (Case& c : cases) {
        // Owns the scope and the icon, and deletes both at the end of the round. The scope is
        // created first so that it is in place when the icon looks up its providers.
        QWidget host;
        new ProviderScope(std::move(c.overrides), &host);
        auto* icon = new HeroIconTile(c.tile, &host);
        EXPECT_EQ(icon->glanceValue(), c.want) << c.name;
    }
}

} // namespace
} // namespace tavrin::widgets
