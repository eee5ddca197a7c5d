// A block and the lanes' scroll thumb dragged by a real pointer on a real X
// server: run by the gestures_x11_drag check under Xvfb, which sets
// TAVRIN_X11_GESTURES; skipped in the offscreen suite.
#include "widgets/timeline/gesture_fixture.h"
#include "support/x11_tools.h"

#include "state/workspace/timeline_chrome_state.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace tavrin::widgets {
namespace {

// Each drag goes through the X server as real pointer input, so a test has to give screen
// coordinates and then wait for its effect to reach the canvas or the stored rows.
class X11Drag : public test::X11Check<test::GestureTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_GESTURES"); }
    QString check() const override { return QStringLiteral("gestures_x11_drag"); }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
    }
    // Presses the left button at a screen point, moves by dx in steps and
    // lets go, all by the X server's pointer.
    static void dragBy(QPoint from, int dx, int dy = 0)
    {
        // One xdotool call carries the whole gesture, so press, moves and release stay in order;
        // the sleeps spread them out in time instead of delivering them as one burst.
        QStringList args{"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.2",
                         "mousedown", "1", "sleep", "0.1"};
        // Multiplying before dividing keeps the last step exact: a dx of 150 gives offsets 30, 60,
        // 90, 120 and 150.
        for (int step = 1; step <= 5; ++step)
            args << "mousemove" << QString::number(from.x() + dx * step / 5) << QString::number(from.y() + dy * step / 5)
                 << "sleep"
                 << "0.05";
        args << "sleep" << "0.1" << "mouseup" << "1";
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), args);
        // This wait blocks without running the event loop, so the widgets handle the pointer
        // events only after the test returns to it.
        ASSERT_TRUE(xdotool.waitForFinished(10000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }
};

TEST_F(X11Drag, ADraggedBlockIsStoredWhereItWasDroppedAndOneUndoPutsItBack)
{
    lanes(1);
    put("a", tomorrow(10), tomorrow(11), "l1");
    host->setGeometry(100, 100, 1360, 860);
    host->show();
    // The pointer is aimed at screen coordinates, so the window has to be up before anything is
    // measured or pressed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    view(tomorrow(8), test::kHoursPps);
    showBlocks({"a"});
    const QRectF r = canvas->placement().rects.value("a");
    // The block's rect is in lane coordinates: fromLanes takes it to the canvas, and mapToGlobal
    // to the screen point xdotool needs.
    const QPointF middle = canvas->frame().fromLanes(r.center());
    dragBy(canvas->mapToGlobal(middle.toPoint()), 150);

    // At this zoom 150 pixels should come out as two hours, 10:00 to 12:00. The end must follow to
    // 13:00, so the block keeps its hour.
    ASSERT_TRUE(test::waitUntil([&] { return row("a")->start == tomorrow(12); }))
        << "stored start " << row("a")->start.toIso8601().toStdString();
    EXPECT_EQ(row("a")->end, tomorrow(13));
    EXPECT_EQ(newestStep(), "Move block");
    test::await(repo->undoManager()->undo());
    EXPECT_EQ(row("a")->start, tomorrow(10));
    EXPECT_EQ(row("a")->end, tomorrow(11));
}

TEST_F(X11Drag, TheScrollThumbDraggedDownScrollsTheLanesAndWritesNothing)
{
    lanes(8);
    put("a", tomorrow(14), tomorrow(23, 59), "default");
    // The window is only 300 pixels high for eight lanes, so that they overflow and have something
    // to scroll.
    host->setGeometry(100, 100, 1360, 300);
    canvas->resize(1360, 300);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    view(tomorrow(5), test::kHoursPps);
    showBlocks({"a"});
    c().read(state::navigatorPeekProvider.notifier()).poke();
    // lanesScrollBar() is optional and is dereferenced below, so the canvas is rebuilt on each
    // pass until it has a value.
    ASSERT_TRUE(test::waitUntil([&] {
        canvas->rebuildNow();
        return canvas->lanesScrollBar().has_value();
    })) << "the lanes do not scroll";
    const auto stored = rows();
    const QPoint grip = canvas->mapToGlobal(canvas->lanesScrollBar()->thumb.center().toPoint());
    dragBy(grip, 0, 100);

    EXPECT_TRUE(test::waitUntil([&] { return canvas->lanesScroll() > 0; }));
    // Absence can't be waited for, so a late selection or write gets 50 ms to turn up before the
    // checks that nothing changed.
    test::drainEvents(50);
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());
    EXPECT_EQ(rows(), stored);
    EXPECT_FALSE(repo->undoManager()->state().canUndo);
}

} // namespace
} // namespace tavrin::widgets
