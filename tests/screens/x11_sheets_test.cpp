// The home screen's sheets and dashboard on a real X server, driven by
// xdotool: keys typed into the palette blip, keys and clicks in a sheet keep
// the idle clock away, the focus stays in a sheet after its add row closes,
// the moodboard opened from its tile leaves the tile unselected and Escape
// closes it, the canvas scrolls to a tile below the fold, the dock keeps its
// icons after the inspector was shown, and the link graph keeps its size.
// Run by the home_x11_sheets check under Xvfb, which sets TAVRIN_X11_CLICKS;
// skipped in the offscreen suite.
#include "screens/x11_home_fixture.h"

#include "platform/time/clock.h"
#include "state/settings/atmosphere_providers.h"
#include "state/settings/hero_layout_provider.h"
#include "state/workspace/idle_clock.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/workspace_state.h"
#include "widgets/atmosphere/asmr_touch_layer.h"
#include "widgets/companion/global_typing_blips.h"
#include "widgets/hero/hero_dock.h"
#include "widgets/palette/files_sheet.h"
#include "widgets/palette/link_graph_sheet.h"
#include "widgets/palette/palette_sheets.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/palette/rewards_sheet.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace tavrin::screens {
namespace {

using models::HeroTile;

QString q(const char* s) { return QString::fromUtf8(s); }
QString n(int v) { return QString::number(v); }

// The shared ground for the tests below. before() stores a short idle timeout, a two-tile layout
// and one task, and registers the sheets. The tests then send real input through xdotool and read
// the result from the container or the widgets. Input passes through the X server, so results are
// waited for, and a claim that nothing happened is checked only after a fixed drain.
class X11Sheets : public test::X11HomeCheck {
protected:
    QString check() const override { return q("home_x11_sheets"); }
    void before() override
    {
        // Real time, since the input and the waits below take real seconds.
        clockOverride = std::make_unique<ScopedClock>(std::make_shared<SystemClock>());
        models::AmbientTuning tuning;
        // Ten seconds leaves room for an input every 2.5 s, and is still short enough for runs of
        // 14 s and 12 s to outlast it.
        tuning.idleClockTimeoutSeconds = 10;
        wait(repo->setAmbientTuning(tuning));
        // The moodboard at the top left; the pin board far below the fold.
        wait(repo->setHeroLayout(models::HeroLayout::resolve(
            q(R"([{"t":"moodboard","s":"full","x":0,"y":0},{"t":"pins","s":"full","x":0,"y":1500}])"))));
        // A one-hour task from yesterday; the rewards and dock tests select it by this id.
        put(q("t"), DateTime::now().addDays(-1), DateTime::now().addDays(-1) + Duration::fromHours(1));
        widgets::palette::registerPaletteSheets();
    }
    void TearDown() override
    {
        // The sheets are unregistered before the base class tears down, and only when ready()
        // holds.
        if (ready())
            widgets::palette::unregisterPaletteSheets();
        X11HomeCheck::TearDown();
    }
    ProviderContainer& c() { return ProviderScope::of(home).container(); }
    // Looked up afresh on each call and null when no palette or sheet is open, so callers test it
    // before reaching through it.
    widgets::palette::PaletteOverlay* overlay() { return widgets::palette::paletteOverlayOf(window.get()); }
    // Drains events for 120 ms after the command so that the window gets a chance to handle the
    // input. Slower effects still need waitUntil in the test.
    void keys(const QStringList& args)
    {
        test::xdotool(args);
        test::drainEvents(120);
    }
    // The clock stays away while `step` runs every 2.5 s for that long.
    void keepsTheClockAway(int seconds, const std::function<void()>& step)
    {
        // Each round runs the step once, then checks the clock 25 times at 100 ms, which makes the
        // 2.5 s. The elapsed time is tested only between rounds, so 14 s means steps near 0, 2.5,
        // 5, 7.5, 10 and 12.5 s and an end near 15 s. A failed assertion leaves this helper, not
        // the calling test.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < seconds * 1000) {
            step();
            for (int i = 0; i < 25; ++i) {
                test::drainEvents(100);
                ASSERT_FALSE(c().read(state::idleClockActiveProvider))
                    << "the clock came after " << timer.elapsed() << " ms of input in the sheet";
            }
        }
    }

    // Held until the fixture object is destroyed, so the real clock is still in force during
    // TearDown.
    std::unique_ptr<ScopedClock> clockOverride;
};

TEST_F(X11Sheets, KeysTypedInThePaletteBlip)
{
    int blips = 0;
    // Listening before Ctrl+K is sent, so a blip from the shortcut itself would also upset the
    // count of four.
    widgets::GlobalTypingBlips blipper(nullptr, [&blips] { ++blips; });
    keys({q("key"), q("ctrl+k")});
    ASSERT_TRUE(test::waitUntil([&] { return overlay() != nullptr; })) << "Ctrl+K opened nothing";
    keys({q("type"), q("--delay"), q("60"), q("zoom")});
    EXPECT_TRUE(test::waitUntil([&] { return blips == 4; })) << blips << " blips for 4 letters";
    keys({q("key"), q("Down")});
    // A missing blip can't be waited for; the drain inside keys() gives a wrong one time to
    // arrive.
    EXPECT_EQ(blips, 4) << "an arrow key makes no text";
    keys({q("key"), q("Escape")});
    EXPECT_TRUE(test::waitUntil([&] { return overlay() == nullptr; }));
}

TEST_F(X11Sheets, KeysAndClicksInASheetKeepTheIdleClockAway)
{
    ASSERT_TRUE(test::waitUntil([&] { return panel() != nullptr; }));
    fireAndLog(q("files"), widgets::palette::showFiles(home));
    ASSERT_TRUE(test::waitUntil([&] { return overlay() != nullptr; }));
    widgets::palette::PaletteShell* shell = overlay()->shell();
    // Typing into the sheet's search field, a key every 2.5 s, past the 10 s idle time.
    keepsTheClockAway(14, [&] { test::xdotool({q("key"), q("a")}); });
    // Clicks inside the sheet count as well.
    const QPoint inside = shell->mapToGlobal(QPoint(shell->width() / 2, shell->height() - 8));
    keepsTheClockAway(12, [&] { test::xClickAt(inside); });
    ASSERT_TRUE(overlay() != nullptr) << "a click inside the panel closed the sheet";
    // Left alone, it comes: the watcher was armed all along.
    EXPECT_TRUE(test::waitUntil([&] { return c().read(state::idleClockActiveProvider); }, 16000));
}

TEST_F(X11Sheets, AfterARewardIsAddedTheFocusStaysInTheSheetAndEscapeClosesIt)
{
    // Selected before the sheet opens, so that an Escape reaching the home screen as well would
    // show as a lost selection at the end.
    c().read(state::selectionProvider.notifier()).selectOnly(q("t"));
    fireAndLog(q("rewards"), widgets::palette::showRewards(home));
    ASSERT_TRUE(test::waitUntil([&] { return overlay() != nullptr; }));
    auto* sheet = qobject_cast<widgets::palette::RewardsSheet*>(overlay()->sheet());
    ASSERT_TRUE(sheet);
    sheet->openAddRow();
    // The cost is set directly, so only the name has to be typed and the keys wait for the focus
    // to be in that field.
    sheet->costField()->setText(q("15"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->nameField()->hasFocus(); }));
    keys({q("type"), q("--delay"), q("40"), q("Tea")});
    keys({q("key"), q("Return")});
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->addRowOpen(); }));
    // Closing the row takes away the field that had the focus; the extra time lets the focus
    // settle before it is read.
    test::drainEvents(200);
    QWidget* focus = QApplication::focusWidget();
    // isAncestorOf is false for the overlay itself, so the focus must be on a widget within it. No
    // focus at all fails too.
    EXPECT_TRUE(focus && overlay() && overlay()->isAncestorOf(focus))
        << "the focus went to " << (focus ? focus->metaObject()->className() : "nothing");
    keys({q("key"), q("Escape")});
    EXPECT_TRUE(test::waitUntil([&] { return overlay() == nullptr; })) << "Escape left the sheet open";
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{q("t")}) << "Escape ran under the sheet";
}

TEST_F(X11Sheets, TheMoodboardOpensFromItsTileUnselectedAndEscapeClosesIt)
{
    widgets::HeroPlacedTile* tile = nullptr;
    // The tile is fetched again on each pass because the panel may not exist yet; the last pass
    // leaves the visible tile in the variable.
    ASSERT_TRUE(test::waitUntil([&] {
        tile = panel() ? panel()->grid()->tileView(HeroTile::moodboard) : nullptr;
        return tile && tile->isVisible();
    }));
    test::xClickAt(tile->mapToGlobal(tile->rect().center()), 2, 80);
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::moodboardOpenProvider); })) << "the board did not open";
    // A selection caused by the clicks could arrive after the board opens, so it gets time to show
    // before the check.
    test::drainEvents(200);
    EXPECT_EQ(c().read(state::heroSelectedTileProvider), std::nullopt) << "the tile stayed selected";
    keys({q("key"), q("Escape")});
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(state::moodboardOpenProvider); })) << "Escape left the board";
}

TEST_F(X11Sheets, TheCanvasScrollsToATileBelowTheFold)
{
    ASSERT_TRUE(test::waitUntil([&] { return panel() && panel()->grid()->tileView(HeroTile::pins); }));
    widgets::HeroGrid* grid = panel()->grid();
    // QScrollArea keeps its content inside a viewport, so the area is two parents up from the tap
    // catcher. Another nesting gives null and stops the test here.
    auto* area = qobject_cast<QScrollArea*>(panel()->tapCatcher()->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    // The pin board is stored at y 1500, so a grid that has laid it out must be taller than that.
    ASSERT_TRUE(test::waitUntil([&] { return grid->minimumHeight() > 1500; }));
    test::drainEvents(100);
    EXPECT_GE(area->widget()->height(), grid->minimumHeight()) << "the content is cut to the panel";
    EXPECT_GE(area->widget()->height(), panel()->height() - 68);
    // The wheel over empty canvas scrolls.
    const QPoint empty = area->viewport()->mapToGlobal(QPoint(area->viewport()->width() - 40, 60));
    // The pointer moves first because X sends wheel input to the window under it. Button 5 is
    // wheel down, here three notches.
    test::xdotool({q("mousemove"), n(empty.x()), n(empty.y()), q("click"), q("--repeat"), q("3"), q("5")});
    EXPECT_TRUE(test::waitUntil([&] { return area->verticalScrollBar()->value() > 0; })) << "the wheel did nothing";
    // Selecting the tile below brings it into view.
    area->verticalScrollBar()->setValue(0);
    // Set through the provider without a click, and from the top again, so the scroll can only
    // come from the selection and not from the wheel before it.
    c().read(state::heroSelectedTileProvider.notifier()).set(HeroTile::pins);
    widgets::HeroPlacedTile* pins = grid->tileView(HeroTile::pins);
    EXPECT_TRUE(test::waitUntil([&] {
        const QRect seen(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
        // Both sides are in global coordinates. The point is the middle of the tile's last pixel
        // row, so showing just its top edge is not enough.
        return seen.contains(pins->mapToGlobal(QPoint(pins->width() / 2, pins->height() - 1)));
    })) << "scrolled to " << area->verticalScrollBar()->value();
}

TEST_F(X11Sheets, TheDockKeepsItsIconsAfterTheInspectorWasShown)
{
    ASSERT_TRUE(test::waitUntil([&] { return panel() && !panel()->dockedHere().isEmpty(); }));
    test::drainEvents(200);
    // Opened by its handle at the foot of the panel; it stays open while
    // the inspector takes the pane and gives it back.
    const QPoint foot = panel()->mapToGlobal(QPoint(panel()->width() / 2, panel()->height() - 6));
    // Moving the pointer there is enough; no click is sent.
    test::xdotool({q("mousemove"), n(foot.x()), n(foot.y())});
    ASSERT_TRUE(test::waitUntil([&] { return panel()->dockInPlace(); })) << "the dock did not open";
    // Selecting a task swaps the panel for the inspector, and clearing the selection brings a
    // panel back. The panel and its dock are therefore asked for again afterwards instead of being
    // kept across the swap.
    c().read(state::selectionProvider.notifier()).selectOnly(q("t"));
    ASSERT_TRUE(test::waitUntil([&] { return panel() == nullptr; })) << "the inspector did not take the pane";
    c().read(state::selectionProvider.notifier()).clear();
    ASSERT_TRUE(test::waitUntil([&] { return panel() != nullptr; }));
    test::drainEvents(400);
    ASSERT_TRUE(panel()->dockInPlace());
    widgets::HeroDock* dock = panel()->dock();
    ASSERT_FALSE(dock->shown().isEmpty());
    // The dock takes its hinted width, capped by the panel: a hint of 500 in a panel of 400 gives
    // 400.
    EXPECT_EQ(dock->width(), std::min(panel()->width(), dock->sizeHint().width()));
    // If the hint itself had collapsed, the check above would still pass; this one demands more
    // than 50 pixels.
    EXPECT_GT(dock->width(), 16 + 34) << "a bare capsule";
    const QPoint icon = dock->mapToGlobal(dock->iconRect(dock->shown().first())->center().toPoint());
    // widgetAt returns the topmost widget at that point, so an icon that is covered or lies
    // outside the dock fails.
    EXPECT_EQ(QApplication::widgetAt(icon), dock) << "the first icon is not under the pointer's reach";
}

TEST_F(X11Sheets, TheLinkGraphStaysCentredWithinItsLimitsAcrossGraphAndMessage)
{
    data::TaskBlock a = put(q("a"), DateTime::now(), DateTime::now() + Duration::fromHours(1));
    a.title = q("Alpha");
    // The link carries the other task's id in the round brackets, so it points to the task stored
    // next under "b".
    a.description = q("see @[Beta](b)");
    put(a);
    data::TaskBlock b = put(q("b"), DateTime::now(), DateTime::now() + Duration::fromHours(1));
    b.title = q("Beta");
    put(b);
    fireAndLog(q("graph"), widgets::palette::showLinkGraph(home));
    widgets::palette::LinkGraphSheet* sheet = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        sheet = home->window()->findChild<widgets::palette::LinkGraphSheet*>();
        return sheet && sheet->isVisible() && !sheet->busy() && sheet->showsCanvas();
    })) << "no graph";
    // Taken once the first graph is showing; every later geometry is compared with this one, so
    // small changes can't add up unnoticed.
    const QRect dialog = sheet->geometry();
    // Uses EXPECT throughout, so one call reports each limit that is broken. With a sheet 1360
    // wide the centre must be within 1 of 680, and the widest panel, 740, spans about 310 to 1050.
    // The right margin needs no check of its own, as it follows from the left one and the
    // centring.
    const auto inLimits = [&] {
        const QRectF panel = sheet->panelRect();
        EXPECT_EQ(sheet->geometry(), dialog) << "the dialog changed its size";
        EXPECT_LE(panel.width(), 740);
        EXPECT_LE(panel.height(), 580);
        EXPECT_GE(panel.top(), 20);
        EXPECT_GE(panel.left(), 20);
        EXPECT_LE(panel.bottom(), sheet->height() - 20);
        EXPECT_NEAR(panel.center().x(), sheet->width() / 2.0, 1);
        EXPECT_NEAR(panel.center().y(), sheet->height() / 2.0, 1);
        // The widget itself must sit where the computed rectangle says, after rounding to whole
        // pixels.
        EXPECT_EQ(sheet->panel()->geometry(), panel.toRect());
    };
    inLimits();
    for (int round = 0; round < 4; ++round) {
        // Neither Alpha nor Beta contains "zzz", so the message replaces the canvas; the empty
        // filter below brings the graph back. Both waits also require the sheet not to be busy, so
        // the limits are measured on a finished state.
        sheet->filter()->setText(q("zzz"));
        ASSERT_TRUE(test::waitUntil([&] { return !sheet->busy() && !sheet->showsCanvas(); }));
        test::drainEvents(60);
        inLimits();
        sheet->filter()->setText(QString());
        ASSERT_TRUE(test::waitUntil([&] { return !sheet->busy() && sheet->showsCanvas(); }));
        test::drainEvents(60);
        inLimits();
    }
    // Closes the dialog before TearDown unregisters the sheets.
    sheet->reject();
}

} // namespace
} // namespace tavrin::screens
