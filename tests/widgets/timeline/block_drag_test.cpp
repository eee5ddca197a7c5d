/*
 * Checks what dragging a block does, from the zone where it is pressed to the row that is stored.
 * A drag runs through blockDragStart, blockDragUpdate and blockDragEnd, and the gestures object
 * holds a preview until the write is through or cancelBlockDrag drops it. Some tests play a whole
 * drag with dragBlock, others step through the calls to look at the preview, and a few send mouse
 * events or touch contacts instead. Press points come from the canvas's placement, so after a
 * block has moved the canvas must be brought up to date before it is grabbed again. An hour is 70
 * px at kHoursPps, a minute 40 px at kMinutesPps.
 */
#include "widgets/timeline/gesture_fixture.h"

#include "platform/base/debug_log.h"
#include "state/companion/companion_controller.h"
#include "state/workspace/timeline_chrome_state.h"
#include "theme/ui_metrics.h"
#include "widgets/timeline/timeline_chrome.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace tavrin::widgets {
namespace {

using test::kHoursPps;
using test::kMinutesPps;

TEST(BlockZones, ModeComesFromWherePointerWentDown)
{
    // The two edge widths are pinned first because the cases below are laid out around 9 and 16
    // px.
    const double desktop = theme::UiMetrics::desktop().edgeGrab;
    const double compact = theme::UiMetrics::compactPreset().edgeGrab;
    EXPECT_EQ(desktop, 9);
    EXPECT_EQ(compact, 16);
    struct Case {
        double width, x, edge;
        DragMode mode;
    };
    // On the 60 px blocks the edge zones are 0 to 9 and 51 to 60, bounds included. On a narrower
    // block the zones overlap and the left one wins: with 30 px and 16 px edges the right zone
    // would begin at 14, yet 14 and 15 still resize the left, and 16.5, past the left zone,
    // resizes the right.
    const Case cases[] = {
        {60, 9, desktop, DragMode::resizeLeft},   {60, 9.5, desktop, DragMode::move},
        {60, 51, desktop, DragMode::resizeRight}, {60, 50.9, desktop, DragMode::move},
        {30, 14, compact, DragMode::resizeLeft},  {30, 16.5, compact, DragMode::resizeRight},
        {30, 15, compact, DragMode::resizeLeft},  // no move zone on a narrow block
        {12, 9, desktop, DragMode::resizeLeft},   {12, 9.1, desktop, DragMode::resizeRight},
        {9, 8.9, desktop, DragMode::resizeLeft},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragModeForLocalX(c.x, c.width, c.edge), c.mode) << c.width << " px block at " << c.x;
}

class BlockDragTest : public test::GestureTest {
protected:
    // Two blocks of the group "grp" on the lane, 09:00-10:00 and 13:00-14:00
    // tomorrow: the gap between them is the group's.
    void putGroupWithGap(const QString& lane)
    {
        // Lane and group are set before the block is put, so each is stored whole. The span left
        // free between the two is 10:00 to 13:00.
        for (const auto& [id, from] : {std::pair{"g1", 9}, std::pair{"g2", 13}}) {
            auto b = block(id, tomorrow(from), tomorrow(from + 1));
            b.trackId = lane;
            b.groupId = QStringLiteral("grp");
            put(b);
        }
    }
};

TEST_F(BlockDragTest, ResizeSnapsToTheUnitAndKeepsAtLeastOneUnit)
{
    lanes(1);
    put("a", tomorrow(10), tomorrow(12), "default");
    put("b", tomorrow(13), tomorrow(15), "default");
    view(tomorrow(8), kHoursPps);
    showBlocks({"a", "b"});
    // Needed to press 2 px inside the right edge; the zone is measured from the block's own left
    // side.
    const double width = canvas->placement().rects.value("a").width();

    // 200 px left of 12:00 is 09:09, which snaps to 09:00: not after the start.
    dragBlock("a", DragMode::resizeRight, width - 2, QPointF(-200, 0));
    // The end is held one hour after the start, since 09:00 would turn the block inside out.
    ASSERT_TRUE(test::waitUntil([&] { return row("a")->end == tomorrow(11); }));
    EXPECT_EQ(row("a")->start, tomorrow(10));
    EXPECT_EQ(newestStep(), "Resize block");
    EXPECT_FALSE(gestures->blockDrag());

    // The start dragged past the end stops one unit before it.
    dragBlock("b", DragMode::resizeLeft, 2, QPointF(300, 0));
    // 300 px is about 4 h 17 min, so the raw start would be 17:17; 14:00 leaves the one hour
    // before the end at 15:00.
    ASSERT_TRUE(test::waitUntil([&] { return row("b")->start == tomorrow(14); }));
    EXPECT_EQ(row("b")->end, tomorrow(15));
}

TEST_F(BlockDragTest, AMoveFollowsThePointerAcrossLanes)
{
    lanes(5);
    put("a", tomorrow(10), tomorrow(11), "default");
    view(tomorrow(8), kHoursPps);
    showBlocks({"a"});
    // Lanes are 58 px high, so 100 px down from the first lane ends in the third. 300 px down is
    // below the fifth, whose bottom is at 290, and 60 px up is above the first; both are held to
    // the nearest lane.
    const struct {
        double dy;
        QString lane;
    } cases[] = {{100, "l3"}, {300, "l5"}, {-60, "default"}, {0, "default"}};
    for (const auto& c : cases) {
        const QPointF from = onBlock("a", 30);
        gestures->blockDragStart("a", DragMode::move, from);
        gestures->blockDragUpdate(from + QPointF(0, c.dy));
        ASSERT_TRUE(gestures->blockDrag());
        EXPECT_EQ(gestures->blockDrag()->targetLane, c.lane) << c.dy;
        // Dropped in each pass, so that every case starts from the first lane and none builds on
        // the one before.
        gestures->cancelBlockDrag();
    }
    EXPECT_FALSE(gestures->blockDrag());
    EXPECT_EQ(row("a")->trackId, "default"); // cancelled: nothing written

    // 140 px along is two hours and 100 px down is two lanes: one drag changes both time and lane.
    dragBlock("a", DragMode::move, 30, QPointF(140, 100));
    ASSERT_TRUE(test::waitUntil([&] { return row("a")->trackId == "l3"; }));
    EXPECT_EQ(row("a")->start, tomorrow(12));
    EXPECT_EQ(newestStep(), "Move block");
}

TEST_F(BlockDragTest, AMovedEdgeTakesANearbyMagnetUnlessAltIsHeld)
{
    lanes(2);
    put("a", tomorrow(10), tomorrow(10, 30), "default");
    put("b", tomorrow(9, 55), tomorrow(10, 3, 20), "l2");
    view(tomorrow(9, 50), kMinutesPps);
    showBlocks({"a", "b"});

    const QPointF from = onBlock("a", 100);
    gestures->blockDragStart("a", DragMode::move, from);
    // 130 px at 1.5 s a pixel is 3 min 15 s, so the raw start is 10:03:15, about 3 px short of b's
    // end at 10:03:20. The magnet takes it there and the end moves along, which keeps the block's
    // 30 minutes.
    gestures->blockDragUpdate(from + QPointF(130, 0));
    EXPECT_EQ(gestures->blockDrag()->previewStart, tomorrow(10, 3, 20));
    EXPECT_EQ(gestures->blockDrag()->previewEnd, tomorrow(10, 33, 20));
    EXPECT_EQ(gestures->snapTime(), tomorrow(10, 3, 20));

    gestures->setModifiers(Qt::AltModifier);
    // The same position is sent again, so only Alt differs. Without the magnet 10:03:15 goes to
    // the whole minute, 10:03.
    gestures->blockDragUpdate(from + QPointF(130, 0));
    EXPECT_EQ(gestures->blockDrag()->previewStart, tomorrow(10, 3));
    EXPECT_EQ(gestures->blockDrag()->previewEnd, tomorrow(10, 33));
    EXPECT_FALSE(gestures->snapTime());
    test::await(gestures->blockDragEnd());
    // What is stored is the preview as it last stood, with Alt held, and not the magnet's time
    // shown before it.
    EXPECT_EQ(row("a")->start, tomorrow(10, 3));
    EXPECT_EQ(row("a")->end, tomorrow(10, 33));
    EXPECT_FALSE(gestures->snapTime());
}

TEST_F(BlockDragTest, ASelectionMovesTogetherAndAShiftDragRipplesTheLane)
{
    // Today, with now at 08:00: "past" ended at 07:00.
    lanes(1);
    put("a", at(10), at(11), "default");
    put("b", at(12), at(13), "default");
    put("past", at(6), at(7), "default");
    put("c", at(14), at(15), "default");
    view(at(5), kHoursPps);
    showBlocks({"a", "b", "past", "c"});

    select({"a", "b", "past"});
    // Grabbing one selected block carries the selection along: a goes to 11:00 and b to 13:00. The
    // block that is already over is left out of the move and of the count in the step's name, but
    // stays selected.
    dragBlock("a", DragMode::move, 30, QPointF(70, 0));
    EXPECT_EQ(newestStep(), "Move 2 blocks");
    EXPECT_EQ(row("a")->start, at(11));
    EXPECT_EQ(row("b")->start, at(13));
    EXPECT_EQ(row("past")->start, at(6));
    EXPECT_EQ(c().read(state::selectionProvider).ids.size(), 3); // kept

    // b now lies at 13:00 and c at 14:00: both follow a.
    showBlocks({"a"});
    // Cleared so that the next drag is not a move of the selection; a ripple takes its blocks from
    // the lane.
    select({});
    gestures->setModifiers(Qt::ShiftModifier);
    dragBlock("a", DragMode::move, 30, QPointF(70, 0));
    // a goes from 11:00 to 12:00, and b and c shift by the same hour. The block that ended at
    // 07:00 lies before a and is not among the three.
    EXPECT_EQ(newestStep(), "Ripple 3 blocks");
    EXPECT_EQ(row("b")->start, at(14));
    EXPECT_EQ(row("c")->start, at(15));
    // Dragging a block that was not selected selects it alone, without those that merely followed.
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{"a"});
}

TEST_F(BlockDragTest, NoRoomSaysSoAndWritesNothing)
{
    lanes(2);
    put("a", tomorrow(10), tomorrow(11), "default");
    put("b", tomorrow(12), tomorrow(13), "default");
    // Closes the second lane at b's hour too, so that no other lane is open for a.
    put("b2", tomorrow(12), tomorrow(13), "l2");
    put("c", tomorrow(15), tomorrow(16), "default");
    view(tomorrow(8), kHoursPps);
    showBlocks({"a", "b", "b2", "c"});
    auto& companion = c().read(state::companionProvider.notifier());
    // Remarks are counted from here, so anything the companion said earlier does not matter.
    const qint64 before = companion.remarkCount();

    dragBlock("a", DragMode::move, 30, QPointF(140, 0)); // every lane is busy at 12:00
    EXPECT_EQ(row("a")->start, tomorrow(10));
    EXPECT_EQ(companion.remarkCount(), before + 1);
    const auto said = c().read(state::companionProvider);
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->reply.text.contains("no room there. pick an open time")) << said->reply.text.toStdString();

    select({"a", "c"});
    // c's own target, 17:00, is free, but the move is all or nothing: a's overlap keeps c in place
    // as well.
    dragBlock("a", DragMode::move, 30, QPointF(140, 0)); // a would overlap b
    EXPECT_EQ(row("a")->start, tomorrow(10));
    EXPECT_EQ(row("c")->start, tomorrow(15));
    EXPECT_EQ(companion.remarkCount(), before + 2);
    EXPECT_FALSE(gestures->blockDrag());
    // This also relies on put leaving no undo step, so a step found here could only come from one
    // of the refused drags.
    EXPECT_FALSE(repo->undoManager()->state().canUndo);
}

TEST_F(BlockDragTest, RefusedOrBrokenOffDragsWriteNothing)
{
    lanes(1);
    put("a", at(10), at(11), "default");
    put("past", at(6), at(7), "default");
    view(at(5), kHoursPps);
    showBlocks({"a", "past"});
    const auto stored = rows();

    // Updates and ends with no drag.
    gestures->blockDragUpdate(QPointF(500, 300));
    // These must do nothing without a drag, because after a refused start the same updates and end
    // still follow, as the loop below plays them.
    test::await(gestures->blockDragEnd());

    const struct {
        const char* what;
        std::function<void()> setUp;
        QString id;
    } cases[] = {
        {"past block", [] {}, "past"},
        {"locked timeline", [&] { c().read(state::timelineLockedProvider.notifier()).set(true); }, "a"},
        {"split tool", [&] { tool(state::TimelineTool::split); }, "a"},
    };
    for (const auto& k : cases) {
        k.setUp();
        const QPointF from = onBlock(k.id, 20);
        gestures->blockDragStart(k.id, DragMode::move, from);
        EXPECT_FALSE(gestures->blockDrag()) << k.what;
        gestures->blockDragUpdate(from + QPointF(140, 0));
        test::await(gestures->blockDragEnd());
        // Lock and tool are put back in each pass, or a later case could be refused for an earlier
        // one's reason.
        c().read(state::timelineLockedProvider.notifier()).set(false);
        tool(state::TimelineTool::select);
    }
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());

    // A second finger mid-drag turns it into a pinch.
    const QPointF from = onBlock("a", 20);
    gestures->blockDragStart("a", DragMode::move, from);
    gestures->blockDragUpdate(from + QPointF(140, 0));
    gestures->cancelBlockDrag();
    // The end comes after the cancel, with the pointer already two hours along; it must not commit
    // the preview that was dropped.
    test::await(gestures->blockDragEnd());
    // Gives a stray write time to land before the rows are compared.
    test::drainEvents(30);
    EXPECT_EQ(rows(), stored);
    EXPECT_FALSE(repo->undoManager()->state().canUndo);
}

TEST_F(BlockDragTest, AtTheMonthsZoomABlockLandsWhereItWasDropped)
{
    lanes(2);
    // A day is about 4.67 px at this zoom: the week is some 33 px wide, an hour's block only a
    // fifth of a pixel.
    const double months = 0.00005401234567901235;
    const DateTime start = tomorrow(9) + Duration::fromDays(5);
    put("week", start, start + Duration::fromDays(7), "l2");
    for (int d = 0; d < 60; ++d)
        put(QStringLiteral("s%1").arg(d), tomorrow(10).addDays(d), tomorrow(11).addDays(d), "default");
    view(tomorrow(0) - Duration::fromDays(30), months);
    showBlocks({"week"});
    // The short blocks are drawn as runs, not one by one.
    ASSERT_TRUE(test::waitUntil([&] {
        canvas->rebuildNow();
        return canvas->placement().blocks.size() == 1;
    }));

    // Kept as a copy, because the placement changes once the drag is on.
    const QRectF before = canvas->placement().rects.value("week");
    const QPointF from = onBlock("week", before.width() / 2);
    gestures->blockDragStart("week", DragMode::move, from);
    gestures->blockDragUpdate(from + QPointF(140, 0)); // 30 days
    ASSERT_TRUE(gestures->blockDrag());
    // The preview's own time is the yardstick, so the test need not work out which date the snap
    // arrives at.
    const DateTime dropped = *gestures->blockDrag()->previewStart;
    canvas->rebuildNow();
    const double previewLeft = canvas->placement().rects.value("week").left();
    // 75 px is about 16 days, roughly half a month to either side.
    EXPECT_NEAR(previewLeft - before.left(), 140, 75); // within the snap to the zoom's unit
    test::await(gestures->blockDragEnd());
    ASSERT_TRUE(test::waitUntil([&] { return !gestures->committing() && row("week")->start == dropped; }));
    EXPECT_EQ(row("week")->end, dropped + Duration::fromDays(7));
    EXPECT_EQ(row("week")->trackId, "l2");
    // Read back, it is drawn where the preview left it.
    ASSERT_TRUE(test::waitUntil([&] {
        canvas->rebuildNow();
        // The preview has to be gone as well, otherwise its position would only be compared with
        // itself.
        return !canvas->blockDrag() && canvas->placement().rects.value("week").left() == previewLeft;
    }));
}

TEST_F(BlockDragTest, AtAFarZoomAClickOnARunSelectsTheBlockNearestThePointerInItsLane)
{
    lanes(2);
    const double years = 0.000005707762557077626; // a day is half a pixel
    // An hour every third day in the first lane; in the second one block,
    // with a deleted one drawn nowhere beside it.
    for (int d = 0; d < 600; d += 3)
        put(QStringLiteral("d%1").arg(d), tomorrow(10).addDays(d), tomorrow(11).addDays(d), "default");
    // The first lane has a block on day 300, half a pixel away, so only the lane tells the two
    // apart.
    put("lone", tomorrow(10).addDays(301), tomorrow(12).addDays(301), "l2");
    data::TaskBlock gone = block("gone", tomorrow(10).addDays(320), tomorrow(12).addDays(320));
    gone.trackId = QStringLiteral("l2");
    gone.deleted = true;
    put(gone);
    view(tomorrow(0) - Duration::fromDays(200), years);
    const CanvasFrame& f = canvas->frame();
    const auto pointAt = [&](const DateTime& t, int band) {
        // toPoint rounds to whole pixels, which may shift a point by half a pixel, about a day.
        // Blocks in the first lane are three days or 1.5 px apart, so the nearest one is still the
        // one meant.
        return f.fromLanes(QPointF(f.viewport.xFor(t), f.bands.bands[band].top + f.bands.bands[band].height / 2))
            .toPoint();
    };
    // Two things must hold before clicking: no block is drawn singly any more, and a point on a
    // run already leads to a block. Clicks sent earlier could miss the path under test.
    ASSERT_TRUE(test::waitUntil([&] {
        canvas->rebuildNow();
        return canvas->placement().blocks.isEmpty() && canvas->runBlockAt(pointAt(tomorrow(10).addDays(301), 1));
    })) << "no runs drawn";

    const auto clickAt = [&](QPoint p) {
        c().read(state::selectionProvider.notifier()).clear();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, p);
        // Not checked, since some cases expect no selection; those wait out the full second.
        test::waitUntil([&] { return c().read(state::selectionProvider).hasSelection(); }, 1000);
        return c().read(state::selectionProvider).ids;
    };
    struct Case {
        DateTime at;
        int band;
        QStringList picked;
    };
    // In pixels: day 303 is one from the block on day 301 and picks it, day 320 is about nine from
    // it and does not. Day 700 is some 50 px past the last block, which lies on day 597.
    const Case cases[] = {
        {tomorrow(10, 30).addDays(150), 0, {"d150"}},          // on the block
        {tomorrow(10).addDays(301) + Duration::fromHours(1), 1, {"lone"}}, // the other lane's own
        {tomorrow(10).addDays(303), 1, {"lone"}},              // a pixel beside it still picks it
        {tomorrow(10).addDays(320), 1, {}},                    // the deleted one is not there
        {tomorrow(10).addDays(700), 0, {}},                    // past the last one
    };
    for (const Case& k : cases)
        EXPECT_EQ(clickAt(pointAt(k.at, k.band)), k.picked) << k.at.secondsSinceEpoch() << " in lane " << k.band;
}

TEST_F(BlockDragTest, ADragThatEndsWhereItBeganIsATapAndWritesNothing)
{
    lanes(2);
    put("a", at(10), at(11), "default");
    view(at(5), kHoursPps);
    showBlocks({"a"});
    const auto stored = rows();
    // Each edge and the middle, the pointer moved only up and down: on the
    // edges that is no change of time, and in the middle it stays on the lane.
    const struct {
        DragMode mode;
        // The hour is 70 px wide, so 68 is 2 px in from the right edge.
        double atX;
    } cases[] = {{DragMode::resizeLeft, 2}, {DragMode::resizeRight, 68}, {DragMode::move, 30}};
    for (const auto& k : cases) {
        dragBlock("a", k.mode, k.atX, QPointF(0, 0));
        dragBlock("a", k.mode, k.atX, QPointF(0, 3));
    }
    EXPECT_EQ(rows(), stored);
    EXPECT_FALSE(repo->undoManager()->state().canUndo);
}

TEST_F(BlockDragTest, TheScrollThumbScrollsTheLanesAndNoPressOnItReachesABlock)
{
    // Eight lanes of 58 px need 464 px, more than the canvas height of 300 set below, so there is
    // something to scroll.
    lanes(8);
    // A block reaching the right edge, under the scroll bar.
    put("a", at(14), at(23, 59), "default");
    host->show();
    // The mouse events below are sent to the widget itself, so its window has to be on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    canvas->resize(1360, 300);
    view(at(5), kHoursPps);
    showBlocks({"a"});
    c().read(state::navigatorPeekProvider.notifier()).poke();
    ASSERT_TRUE(test::waitUntil([&] {
        canvas->rebuildNow();
        return canvas->lanesScrollBar().has_value();
    })) << "the lanes do not scroll";
    const auto stored = rows();
    const TimelineCanvas::LanesScrollBar bar = *canvas->lanesScrollBar();
    // Confirms that the presses fall within the lanes area, where something beneath the bar could
    // hear them.
    ASSERT_TRUE(canvas->frame().lanesViewport().contains(bar.thumb.center()));

    // The thumb dragged down 100 px moves the scroll by its share of the travel.
    const QPoint grip = bar.thumb.center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, grip);
    // With a stop at 40 px on the way, a scroll that added up the two offsets would arrive at 140
    // px worth instead of 100.
    QTest::mouseMove(canvas, grip + QPoint(0, 40));
    QTest::mouseMove(canvas, grip + QPoint(0, 100));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, grip + QPoint(0, 100));
    // The thumb can move by the viewport's height less its own, and over that way the scroll runs
    // from 0 to its maximum. 100 px of pointer is therefore worth 100 × most / travel, capped at
    // most.
    const double travel = canvas->frame().lanesViewport().height() - bar.thumb.height();
    const double most = canvas->maxLanesScroll();
    EXPECT_NEAR(canvas->lanesScroll(), std::min(most, 100 * most / travel), 0.5);
    EXPECT_GT(canvas->lanesScroll(), 0);

    // A press on the track above the thumb goes back a page.
    const TimelineCanvas::LanesScrollBar moved = *canvas->lanesScrollBar();
    // The bar was read again above because its thumb has moved with the scroll; the old rectangle
    // would give a wrong point.
    const double before = canvas->lanesScroll();
    const QPoint above(qRound(moved.thumb.center().x()), qRound(moved.track.top() + 2));
    // On the thumb itself the press would be a grip and not a page step.
    ASSERT_LT(above.y(), moved.thumb.top());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, above);
    // A page is one viewport height, and near the top the step is cut short so that the scroll
    // ends at 0.
    EXPECT_NEAR(canvas->lanesScroll(), std::max(0.0, before - canvas->frame().lanesViewport().height()), 0.5);

    // Nothing beneath heard a press: no selection, no write, no undo step.
    test::drainEvents(30);
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());
    EXPECT_EQ(rows(), stored);
    EXPECT_FALSE(repo->undoManager()->state().canUndo);
}

// Destroyed under the pointer, the canvas gets a last leave while QWidget's
// destructor runs: its helpers' filters see it then and must not take it for
// a TimelineCanvas any more (UBSan's downcast check).
TEST_F(BlockDragTest, ACanvasDestroyedUnderThePointerLeavesItsHelpersAlone)
{
    installTimelineChrome(canvas);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    // The moves bring the pointer over the canvas. The assertion below matters because a widget
    // that is not under the mouse would get no leave when it is destroyed.
    QTest::mouseMove(canvas, QPoint(600, 300));
    QTest::mouseMove(canvas, QPoint(610, 300));
    ASSERT_TRUE(canvas->underMouse());
    // The last leave arrives during this delete. The pointer is cleared right after it, so that
    // nothing can reach the freed widget through it.
    delete canvas;
    canvas = nullptr;
    // Runs what the destruction left in the queue; the test passes by getting through this without
    // a crash or a sanitizer report.
    test::drainEvents(20);
}

TEST_F(BlockDragTest, ANewDragWaitsForTheCommitBeforeIt)
{
    lanes(1);
    put("a", tomorrow(10), tomorrow(11), "default");
    put("b", tomorrow(13), tomorrow(14), "default");
    view(tomorrow(8), kHoursPps);
    showBlocks({"a", "b"});
    const QPointF from = onBlock("a", 30);
    gestures->blockDragStart("a", DragMode::move, from);
    gestures->blockDragUpdate(from + QPointF(70, 0));
    // Not awaited yet, so the lines up to the await run while the commit is still open.
    Task<void> commit = gestures->blockDragEnd();
    EXPECT_TRUE(gestures->committing());
    // A start in this window is ignored; taking it would overwrite the preview of the block being
    // written.
    gestures->blockDragStart("b", DragMode::move, onBlock("b", 30));
    EXPECT_EQ(gestures->blockDrag()->blockId, "a"); // the preview stays until the write is through
    test::await(std::move(commit));
    EXPECT_FALSE(gestures->blockDrag());
    EXPECT_EQ(row("a")->start, tomorrow(11));
    // The second drag was dropped and not queued: b has not moved after the commit is through.
    EXPECT_EQ(row("b")->start, tomorrow(13));
}

TEST_F(BlockDragTest, AFailedWriteClearsThePreviewAndLogsOneLine)
{
    lanes(1);
    put("a", tomorrow(10), tomorrow(11), "default");
    view(tomorrow(8), kHoursPps);
    showBlocks({"a"});
    QStringList lines;
    // Catches the debug lines while the writes fail; the former sink is kept so that it can be put
    // back.
    const DebugSink previous = setDebugSink([&](const QString& line) { lines.append(line); });
    failWritesOf("a");
    dragBlock("a", DragMode::move, 30, QPointF(70, 0));
    EXPECT_FALSE(gestures->blockDrag());
    // The failed move left a in its place, so it can be grabbed again, this time by its right
    // edge.
    dragBlock("a", DragMode::resizeRight, canvas->placement().rects.value("a").width() - 2, QPointF(70, 0));
    ASSERT_TRUE(test::waitUntil([&] { return lines.size() >= 2; }));
    setDebugSink(previous);
    EXPECT_FALSE(gestures->blockDrag());
    EXPECT_FALSE(gestures->committing());
    // One line for each of the two failed drags. The wait above accepts more than two, so the
    // exact count is checked here.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith("Tavrin: ")) << line.toStdString();
    EXPECT_EQ(row("a")->start, tomorrow(10));
}

TEST_F(BlockDragTest, ABlockDroppedInsideAGroupGapJoinsTheGroup)
{
    lanes(2);
    putGroupWithGap("default");
    put("a", tomorrow(11), tomorrow(12), "l2");
    view(tomorrow(8), kHoursPps);
    showBlocks({"g1", "g2", "a"});
    // 58 px up is one lane with no change of time: 11:00 to 12:00 fits between the group's blocks,
    // which end at 10:00 and begin again at 13:00.
    dragBlock("a", DragMode::move, 30, QPointF(0, -58)); // onto the first lane, inside the gap
    ASSERT_TRUE(test::waitUntil([&] { return row("a")->groupId == QString("grp"); }));
    EXPECT_EQ(row("a")->trackId, "default");
    // The newest step is named for the joining, not for the move that caused it.
    EXPECT_EQ(newestStep(), "Join group");
}

TEST_F(BlockDragTest, TheCanvasShowsTheDropLaneTheGuideAndTheGroupGaps)
{
    lanes(3);
    putGroupWithGap("l3");
    put("a", tomorrow(15), tomorrow(16), "default");
    put("b", tomorrow(18), tomorrow(19), "l2");
    view(tomorrow(8), kHoursPps);
    showBlocks({"g1", "g2", "a", "b"});
    // Draws into an image, so no window has to be shown. The rebuild comes first so that the
    // picture takes in the state of the drag at the moment of the call.
    const auto paint = [&] {
        canvas->rebuildNow();
        QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        canvas->paintFrame(p);
        return image;
    };
    const CanvasFrame& f = canvas->frame();
    const auto widgetPoint = [&](const DateTime& t, double laneY) {
        return f.fromLanes(QPointF(f.viewport.xFor(t), laneY)).toPoint();
    };
    // The picture at rest is the yardstick; the points compared with it below lie where no stored
    // block is drawn.
    const QImage still = paint();
    // The gap of the group on the third lane, 11:30 in it.
    const QPoint inGap = widgetPoint(tomorrow(11, 30), 2 * 58 + 29);
    // Noon on the second lane is hours away from b and from the dragged block, so a change there
    // marks the whole drop lane and not the ghost itself.
    const QPoint onLane2 = widgetPoint(tomorrow(12), 58 + 29);
    // 18:00 on the first lane, which is not the drop lane, so a change here comes from the guide
    // reaching across the lanes.
    const QPoint guide = widgetPoint(tomorrow(18), 10);
    EXPECT_NE(still.pixel(inGap), paint().pixel(widgetPoint(tomorrow(11, 30), 10))); // the seam

    // a dragged down one lane and along to b's start: ghost over lane 2,
    // guide at 18:00.
    const QPointF from = onBlock("a", 30);
    gestures->blockDragStart("a", DragMode::move, from);
    // 207 px is 3 px short of three hours, which gives a raw start near 17:57, close enough for
    // b's start at 18:00 to take it.
    gestures->blockDragUpdate(from + QPointF(70 * 3 - 3, 58));
    ASSERT_EQ(gestures->blockDrag()->targetLane, "l2");
    ASSERT_EQ(gestures->snapTime(), tomorrow(18));
    const QImage dragging = paint();
    EXPECT_NE(dragging.pixel(onLane2), still.pixel(onLane2));
    EXPECT_NE(dragging.pixel(guide), still.pixel(guide));
    gestures->cancelBlockDrag();
    const QImage after = paint();
    // Pixel for pixel the same as before: a cancelled drag may leave neither the lane's mark nor
    // the guide behind.
    EXPECT_EQ(after.pixel(onLane2), still.pixel(onLane2));
    EXPECT_EQ(after.pixel(guide), still.pixel(guide));
}

// What the block's element makes of real contacts: a touch drag pans the
// timeline, a long press drags the block, a second finger breaks the drag
// off and pinches.
TEST_F(BlockDragTest, OnATouchScreenAFingerPansAndALongPressDrags)
{
    lanes(1);
    put("a", tomorrow(10), tomorrow(11), "default");
    view(tomorrow(8), kHoursPps);
    showBlocks({"a"});
    // Contacts are fed in by hand with an id, a point and a time in milliseconds, so the pauses
    // between them do not depend on a real clock.
    PointerRecogniser& r = gestures->recogniser();
    const QPointF local = canvas->frame().fromLanes(canvas->placement().rects.value("a").center());
    const auto at = [&](double dx, double dy = 0) {
        // The widget position comes first here and the screen position second. The shift of 100,
        // 300 keeps them different, so mixing them up would show in the result.
        return GesturePoint{local + QPointF(dx, dy), local + QPointF(dx + 100, dy + 300)};
    };
    const auto viewStart = [&] { return c().read(state::timelineViewportProvider).viewStart; };
    const DateTime start = viewStart();

    r.press(1, PointerKind::touch, at(0), 0);
    r.move(1, at(20), 10);
    r.move(1, at(90), 20);
    r.release(1, at(90), 500); // held before letting go: no fling
    // The finger went 90 px but the view only 70, one hour: the first 20 px were used up in
    // recognising the pan.
    EXPECT_EQ(viewStart(), start - Duration::fromHours(1));
    EXPECT_FALSE(gestures->blockDrag());
    EXPECT_FALSE(gestures->flinging());

    // The pan moved the block on the screen by 70 px, so its centre is read again before it is
    // pressed.
    showBlocks({"a"});
    const QPointF moved = canvas->frame().fromLanes(canvas->placement().rects.value("a").center());
    const auto on = [&](double dx) { return GesturePoint{moved + QPointF(dx, 0), moved + QPointF(dx + 100, 300)}; };
    r.press(2, PointerKind::touch, on(0), 1000);
    // Called directly instead of waiting for the long press to come due.
    r.longPressDue();
    ASSERT_TRUE(gestures->blockDrag());
    r.move(2, on(140), 1100);
    r.press(3, PointerKind::touch, on(300), 1150); // a second finger
    EXPECT_FALSE(gestures->blockDrag());
    EXPECT_TRUE(gestures->pinching());
    r.release(3, on(300), 1200);
    r.release(2, on(140), 1200);
    test::drainEvents(30);
    // The preview had been moved two hours along when the second finger came; lifting both fingers
    // must not write it.
    EXPECT_EQ(row("a")->start, tomorrow(10));

    // The same press and move with no second finger: now the 140 px are written, as two hours.
    r.press(2, PointerKind::touch, on(0), 2000);
    r.longPressDue();
    r.move(2, on(140), 2100);
    r.release(2, on(140), 2150);
    ASSERT_TRUE(test::waitUntil([&] { return row("a")->start == tomorrow(12); }));
    EXPECT_EQ(newestStep(), "Move block");
}

TEST_F(BlockDragTest, APinchZoomsAboutItsFocusAndATouchPinchIgnoresTremor)
{
    view(tomorrow(8), kHoursPps);
    const auto pps = [&] { return c().read(state::timelineViewportProvider).pixelsPerSecond; };
    gestures->pointerDown(PointerKind::trackpad, QPointF(), Qt::LeftButton);
    // The last two values are the scale and the number of fingers; with two of them this is a
    // pinch, and 400, 50 is its focus.
    EXPECT_EQ(gestures->bgScaleStart({QPointF(), QPointF(400, 50), 1, 2}), BackgroundGesture::pinch);
    gestures->bgScaleUpdate({QPointF(), QPointF(400, 50), 1.0, 2});
    // Taken after the update at scale 1, so that the drift is measured from where the zooming
    // begins.
    const DateTime under = c().read(state::timelineViewportProvider).timeForX(400);
    gestures->bgScaleUpdate({QPointF(), QPointF(400, 50), 1.2, 2});
    // On a trackpad the scale is taken over as it is, without the smoothing that a touch pinch
    // gets below.
    EXPECT_NEAR(pps() / kHoursPps, 1.2, 1e-6);
    // A second is about 0.02 px here, so the time at the focus has in effect not moved.
    EXPECT_LT(std::abs(double((c().read(state::timelineViewportProvider).timeForX(400) - under).inMilliseconds())), 1000);
    gestures->bgScaleEnd();
    EXPECT_FALSE(gestures->pinching());

    // 0.6 × ln(1.002) is under the dead zone: a touch pinch holds still.
    const double before = pps();
    gestures->pointerDown(PointerKind::touch, QPointF(), Qt::LeftButton);
    gestures->bgScaleStart({QPointF(), QPointF(400, 50), 1, 2});
    gestures->bgScaleUpdate({QPointF(), QPointF(400, 50), 1.0, 2});
    gestures->bgScaleUpdate({QPointF(), QPointF(400, 50), 1.002, 2});
    // Compared exactly: 0.6 × 0.002 is 0.0012, and inside the dead zone not even a change that
    // small may get through.
    EXPECT_EQ(pps(), before);
    gestures->bgScaleUpdate({QPointF(), QPointF(400, 50), 1.3, 2});
    EXPECT_GT(pps(), before);
    // The factor 0.6 alone would bring 1.3 down to 1.3 to the power of 0.6, about 1.17.
    EXPECT_LT(pps(), before * 1.3); // smoothed
}

} // namespace
} // namespace tavrin::widgets
