/*
 * Plays pointer gestures on the timeline's background and checks what they leave behind: new
 * tasks, selections, pings, cuts, and a panned or zoomed view. A test sets up lanes, blocks and a
 * zoom, then makes the calls a pointer would cause, pointerDown first, then bgScaleStart,
 * bgScaleUpdate and bgScaleEnd. Results are read back from the providers and the stored rows, with
 * a wait where a write finishes later. At kHoursPps an hour is 70 px wide, which the distances in
 * the hour-zoom tests build on.
 */
#include "widgets/timeline/gesture_fixture.h"

#include "state/workspace/timeline_chrome_state.h"

#include <QWheelEvent>

#include <cmath>

namespace tavrin::widgets {
namespace {

using test::kHoursPps;
using test::kMinutesPps;

class BackgroundTest : public test::GestureTest {
protected:
    // A mouse drag on the background through lanes-area points; the first
    // is where the button went down. Returns the ids created.
    QStringList drawOut(const QList<QPointF>& points)
    {
        // Taken before the drag, so that the result is what the drag added even when the timeline
        // already holds blocks.
        const QSet<QString> before = ids();
        const QPointF offset(400, 200); // the widget's place on the screen
        gestures->pointerDown(PointerKind::mouse, points.first() + offset, Qt::LeftButton);
        // The start is reported at points[1], so two points are the least a caller may pass, and
        // the gesture must remember the press itself. The screen position comes first, the widget
        // position second.
        gestures->bgScaleStart({points[1] + offset, points[1]});
        for (const QPointF& p : points.mid(1))
            gestures->bgScaleUpdate({p + offset, p});
        gestures->bgScaleEnd();
        // The result is not checked: a drag that should create nothing waits out the full second,
        // which gives a wrongly written row time to show.
        test::waitUntil([&] { return ids().size() > before.size(); }, 1000);
        QStringList made;
        for (const QString& id : ids())
            if (!before.contains(id))
                made.append(id);
        return made;
    }
    QSet<QString> ids()
    {
        QSet<QString> out;
        for (const data::TaskBlock& b : rows())
            out.insert(b.id);
        return out;
    }
    // Reads the viewport on each call, so a returned x holds only until the next pan or zoom.
    double xOf(const DateTime& t) { return c().read(state::timelineViewportProvider).xFor(t); }
};

TEST_F(BackgroundTest, ADragToTheRightDrawsOutANewTask)
{
    lanes(2);
    view(tomorrow(8), kHoursPps);
    canvas->rebuildNow();
    const double y = 58 + 20; // the second lane

    // The drag is first reported at 15:00 but the task starts at 13:00: the press at 13:20 counts.
    // Both ends land on whole hours, 16:40 becoming 17:00.
    const QStringList made = drawOut({{xOf(tomorrow(13, 20)), y}, {xOf(tomorrow(15)), y}, {xOf(tomorrow(16, 40)), y}});
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(row(made[0])->start, tomorrow(13));
    EXPECT_EQ(row(made[0])->end, tomorrow(17));
    EXPECT_EQ(row(made[0])->trackId, "l2");
    EXPECT_EQ(newestStep(), "Create block");
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).ids == QStringList{made[0]}; }));
    EXPECT_FALSE(gestures->creating());

    // 5 px left is not yet a decision; 40 px right from there creates.
    const double x = xOf(tomorrow(18));
    EXPECT_EQ(drawOut({{x, 20}, {x - 5, 20}, {x + 35, 20}}).size(), 1);
    // 5 px right and release: nothing.
    EXPECT_TRUE(drawOut({{x + 200, 20}, {x + 205, 20}}).isEmpty());
}

TEST_F(BackgroundTest, ACreationStartsNoEarlierThanNowAndNeverWhollyInThePast)
{
    lanes(1);
    view(at(5), kHoursPps);
    canvas->rebuildNow();
    const QStringList made = drawOut({{xOf(at(7)), 20}, {xOf(at(10)), 20}});
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(row(made[0])->start, at(8)); // now itself
    EXPECT_EQ(row(made[0])->end, at(10));
    // 05:10 to 06:00 ends before now, so no span is left after 08:00 and nothing is written.
    EXPECT_TRUE(drawOut({{xOf(at(5, 10)), 20}, {xOf(at(6)), 20}}).isEmpty());
}

TEST_F(BackgroundTest, ADragToTheLeftIsAMarqueeAndTheDecisionIsMadeOnce)
{
    lanes(1);
    put("a", tomorrow(10), tomorrow(11), "default");
    put("b", tomorrow(12), tomorrow(13), "default");
    view(tomorrow(8), kHoursPps);
    showBlocks({"a", "b"});
    const double x = xOf(tomorrow(12, 30));
    // Left 10 px, then right: still a marquee.
    EXPECT_TRUE(drawOut({{x, 5}, {x - 10, 5}, {xOf(tomorrow(13, 30)), 40}}).isEmpty());
    // The box runs from the press at 12:30 to the last point at 13:30, so it meets b and misses a,
    // which ended at 11:00.
    EXPECT_EQ(c().read(state::selectionProvider).ids, (QStringList{"b"}));
    EXPECT_FALSE(gestures->marqueeOn());

    // Shift starts a marquee at once; with Ctrl it adds.
    gestures->setModifiers(Qt::ShiftModifier | Qt::ControlModifier);
    // This drag goes right, which without Shift would draw out a task. The picked block is
    // appended, hence b before a.
    drawOut({{xOf(tomorrow(9, 30)), 5}, {xOf(tomorrow(10, 30)), 40}});
    EXPECT_EQ(c().read(state::selectionProvider).ids, (QStringList{"b", "a"}));

    // An empty marquee clears the selection.
    gestures->setModifiers({});
    drawOut({{xOf(tomorrow(16)), 5}, {xOf(tomorrow(15)), 40}});
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());
}

TEST_F(BackgroundTest, PointerUpFinishesACreationOneTurnLaterAndCancelAtOnce)
{
    lanes(1);
    view(tomorrow(8), kHoursPps);
    canvas->rebuildNow();
    const QPointF o(xOf(tomorrow(10)), 20), p(xOf(tomorrow(12)), 20);
    for (const bool cancel : {false, true}) {
        gestures->pointerDown(PointerKind::mouse, o, Qt::LeftButton);
        gestures->bgScaleStart({o, o});
        gestures->bgScaleUpdate({p, p});
        ASSERT_TRUE(gestures->creating());
        if (cancel) {
            gestures->pointerCancel();
            EXPECT_FALSE(gestures->creating());
        } else {
            gestures->pointerUp();
            // The release leaves the creation standing and the event loop finishes it, so a check
            // for false right here would fail.
            EXPECT_TRUE(gestures->creating());
            test::drainEvents(20);
            EXPECT_FALSE(gestures->creating());
        }
    }
    // Two rows from an empty lane: the cancelled drag writes its task as well, it only ends
    // without the delay.
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 2; }));
}

TEST_F(BackgroundTest, ALockedTimelineOnlyTakesTheMarquee)
{
    lanes(1);
    view(tomorrow(8), kHoursPps);
    canvas->rebuildNow();
    c().read(state::timelineLockedProvider.notifier()).set(true);
    const QPointF o(xOf(tomorrow(10)), 20);
    gestures->pointerDown(PointerKind::mouse, o, Qt::LeftButton);
    // Nothing began, so no end call is due and the same press can be tried again with Shift.
    EXPECT_EQ(gestures->bgScaleStart({o, o}), BackgroundGesture::none);
    gestures->setModifiers(Qt::ShiftModifier);
    EXPECT_EQ(gestures->bgScaleStart({o, o}), BackgroundGesture::marquee);
    gestures->bgScaleEnd();
    // A touch pan starts whatever the lock; a mouse long press creates nothing.
    gestures->pointerDown(PointerKind::touch, o, Qt::LeftButton);
    // Shift is still set from above, yet the touch drag pans: the kind of pointer outweighs the
    // modifier.
    EXPECT_EQ(gestures->bgScaleStart({o, o}), BackgroundGesture::pan);
    gestures->bgScaleEnd();
    gestures->pointerDown(PointerKind::mouse, o, Qt::LeftButton);
    // Unlocked first, so that the refusal below is owed to the mouse and not to the lock.
    c().read(state::timelineLockedProvider.notifier()).set(false);
    gestures->bgLongPressStart(o);
    EXPECT_FALSE(gestures->creating());
}

TEST_F(BackgroundTest, ATouchLongPressDrawsOutATaskThatTakesANearbyEdge)
{
    lanes(1);
    put("a", tomorrow(9), tomorrow(10), "default");
    view(tomorrow(8), kHoursPps);
    showBlocks({"a"});
    gestures->pointerDown(PointerKind::touch, QPointF(), Qt::LeftButton);
    gestures->bgLongPressStart({xOf(tomorrow(10)) + 5, 20}); // 5 px from a's end
    gestures->bgLongPressMove({xOf(tomorrow(12, 10)), 20});
    // 5 px is a little over 4 minutes, so the raw start near 10:04 goes back to a's end at 10:00.
    EXPECT_EQ(gestures->creationStart(), tomorrow(10));
    EXPECT_EQ(gestures->snapTime(), std::nullopt);
    // bgScaleEnd also finishes a creation begun by a long press; 12:10 is stored as 12:00.
    gestures->bgScaleEnd();
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 2; }));
    for (const data::TaskBlock& b : rows()) {
        if (b.id != "a") {
            EXPECT_EQ(b.start, tomorrow(10));
            EXPECT_EQ(b.end, tomorrow(12));
        }
    }
}

TEST_F(BackgroundTest, TheCutToolCutsASpanOfAMinuteOrMore)
{
    lanes(1);
    put("a", tomorrow(10), tomorrow(12), "default");
    view(tomorrow(10), kMinutesPps);
    showBlocks({"a"});
    tool(state::TimelineTool::cut);
    // 40 px is 60 s at this zoom.
    const QPointF from = onBlock("a", 200); // 10:05
    gestures->cutDragStart("a", from, 200);
    // 39.4 px is 59.1 s, which puts the end at 10:05:59.1. The span is not rounded up to the
    // minute, so this cut is too short and changes no row.
    gestures->cutDragUpdate(from + QPointF(39.4, 0));
    ASSERT_TRUE(gestures->cut());
    EXPECT_EQ(gestures->cut()->end, tomorrow(10, 5, 59) + Duration::fromMilliseconds(100));
    test::await(gestures->cutDragEnd());
    EXPECT_EQ(rows().size(), 1);
    // Having cut nothing, the tool stays chosen; a cut that goes through puts the select tool
    // back, as checked below.
    EXPECT_EQ(c().read(state::timelineToolProvider), state::TimelineTool::cut);

    gestures->cutDragStart("a", from, 200);
    gestures->cutDragUpdate(from + QPointF(40, 0));
    test::await(gestures->cutDragEnd());
    EXPECT_FALSE(gestures->cut());
    EXPECT_EQ(row("a")->end, tomorrow(10, 5));
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(newestStep(), "Cut block");
    EXPECT_EQ(c().read(state::timelineToolProvider), state::TimelineTool::select);

    // On a locked timeline a cut does not start.
    tool(state::TimelineTool::cut);
    // The cut tool was chosen anew above because the successful cut had put it away; without that
    // the refusal would say nothing about the lock.
    c().read(state::timelineLockedProvider.notifier()).set(true);
    gestures->cutDragStart("a", from, 200);
    EXPECT_FALSE(gestures->cut());
}

TEST_F(BackgroundTest, TapsDoWhatTheToolSays)
{
    lanes(1);
    put("a", tomorrow(10), tomorrow(12), "default");
    put("b", tomorrow(13), tomorrow(14), "default");
    view(tomorrow(8), kHoursPps);
    showBlocks({"a", "b"});

    tool(state::TimelineTool::split);
    // A split here would leave a first part of no length, so nothing may be written.
    gestures->blockTapped("a", false, 0); // exactly at the start
    test::drainEvents(30);
    EXPECT_EQ(rows().size(), 2);
    // 52.5 px of the 70 px to an hour is 45 minutes.
    gestures->blockTapped("a", false, 52.5); // 10:45
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 3; }));
    EXPECT_EQ(row("a")->end, tomorrow(10, 45));
    EXPECT_EQ(newestStep(), "Split block");
    EXPECT_EQ(c().read(state::timelineToolProvider), state::TimelineTool::split);

    tool(state::TimelineTool::select);
    gestures->blockTapped("b", false, 10);
    gestures->blockTapped("a", true, 10);
    EXPECT_EQ(c().read(state::selectionProvider).ids, (QStringList{"b", "a"}));
    // The second argument makes a tap additive, and an additive tap on a selected block takes it
    // out again.
    gestures->blockTapped("b", true, 10);
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{"a"});
    tool(state::TimelineTool::gapFinder);
    gestures->blockTapped("b", true, 10); // not additive with this tool
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{"b"});

    // With the select tool a background tap clears every selection; with
    // the ping tool it places a ping there and selects it.
    tool(state::TimelineTool::select);
    c().read(state::selectedPingIdProvider.notifier()).set(QString("old"));
    gestures->backgroundTap({xOf(tomorrow(16)), 20});
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());
    EXPECT_FALSE(c().read(state::selectedPingIdProvider));
    tool(state::TimelineTool::ping);
    select({"a"});
    gestures->backgroundTap({xOf(tomorrow(16)), 20});
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectedPingIdProvider).has_value(); }));
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());
    EXPECT_EQ(c().read(state::timelineToolProvider), state::TimelineTool::select);
    const auto markers = test::await(repo->database()->getAllMarkers());
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers[0].time, tomorrow(16));
    EXPECT_EQ(markers[0].label, "");
}

TEST_F(BackgroundTest, FlingGlidesWithFrictionAndMiddleDragPans)
{
    view(tomorrow(8), kHoursPps);
    const auto start = [&] { return c().read(state::timelineViewportProvider).viewStart; };
    // Positive when the view has gone back in time, which is what a push to the right does.
    const auto movedPx = [&](const DateTime& from) { return double((from - start()).inMilliseconds()) / 1000 * kHoursPps; };

    DateTime before = start();
    gestures->startFling(QPointF(1000, 0));
    ASSERT_TRUE(gestures->flinging());
    // The expected figures fit a speed that drops to 0.135 of itself each second, with -ln 0.135 =
    // 2.0025: 1000 px/s covers 1000 × 0.865 / 2.0025 = 432 px in the first second and 1000 /
    // 2.0025 = 499.4 px in all.
    gestures->flingTick(1.0);
    EXPECT_NEAR(movedPx(before), 432, 1);
    gestures->flingTick(30);
    EXPECT_NEAR(movedPx(before), 499.4, 1);
    EXPECT_FALSE(gestures->flinging());

    before = start();
    // 40 px/s is too slow for a glide to begin.
    gestures->startFling(QPointF(40, 0));
    EXPECT_FALSE(gestures->flinging());
    // A pointer going down stops a fling.
    gestures->startFling(QPointF(1000, 0));
    gestures->pointerDown(PointerKind::touch, QPointF(), Qt::LeftButton);
    EXPECT_FALSE(gestures->flinging());
    // No tick ran between the start and the stop, so the view has not moved and the pan below can
    // be measured from the same time.
    EXPECT_EQ(start(), before);

    gestures->pointerDown(PointerKind::mouse, QPointF(500, 400), Qt::MiddleButton);
    EXPECT_TRUE(gestures->middlePanning());
    gestures->pointerMove(QPointF(570, 400));
    EXPECT_EQ(start(), before - Duration::fromHours(1));
    gestures->pointerUp();
    EXPECT_FALSE(gestures->middlePanning());
    gestures->pointerMove(QPointF(640, 400));
    EXPECT_EQ(start(), before - Duration::fromHours(1));
}

TEST_F(BackgroundTest, TheWheelPansAndZoomsAboutThePointer)
{
    view(tomorrow(8), kHoursPps);
    const auto v = [&] { return c().read(state::timelineViewportProvider); };
    const DateTime start = v().viewStart;
    gestures->scroll({0, 100}, 300);
    EXPECT_NEAR(double((v().viewStart - start).inMilliseconds()) / 1000 * kHoursPps, 100, 0.01);
    // Only the larger delta counts, the two are not summed: 100 + 30 = 130, and after the tie 130
    // - 10 = 120.
    gestures->scroll({30, 10}, 300);
    EXPECT_NEAR(double((v().viewStart - start).inMilliseconds()) / 1000 * kHoursPps, 130, 0.01);
    gestures->scroll({10, -10}, 300); // ties go to the vertical delta
    EXPECT_NEAR(double((v().viewStart - start).inMilliseconds()) / 1000 * kHoursPps, 120, 0.01);

    const DateTime under = v().timeForX(300);
    gestures->setModifiers(Qt::ControlModifier);
    gestures->scroll({0, 100}, 300);
    EXPECT_NEAR(v().pixelsPerSecond / kHoursPps, 0.835, 0.001);
    // At 0.835 of 70 px an hour a minute is about one pixel, so the time under the pointer has
    // stayed put to within that.
    EXPECT_LT(std::abs(double((v().timeForX(300) - under).inMilliseconds())), 60000);

    // A wheel notch is 100 px; a trackpad gives its own pixels.
    QWheelEvent notch(QPointF(), QPointF(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Qt gives one notch as 120 units, negative when turned towards the user. The sign is turned
    // round, so that this notch moves the view to later times.
    EXPECT_EQ(PointerRecogniser::scrollPixels(&notch), QPointF(0, 100));
    QWheelEvent pad(QPointF(), QPointF(), QPoint(-7, 3), QPoint(-120, 60), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Both deltas are present and the pixel one wins; the -120 and 60 play no part.
    EXPECT_EQ(PointerRecogniser::scrollPixels(&pad), QPointF(7, -3));
}

} // namespace
} // namespace tavrin::widgets
