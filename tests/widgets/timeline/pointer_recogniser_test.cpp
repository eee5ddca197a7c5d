/*
 * Feeds presses, moves and releases with made-up times to the pointer recogniser and compares the
 * calls it makes on its listener. A contact starts undecided and turns into a tap, a drag, a long
 * press or a pinch, depending on distance, time, pointer kind and the number of fingers. The
 * recorder turns the calls into a list of strings, so the order of calls is tested along with
 * their content. The long-press timer is played by the tests, which call longPressDue themselves.
 */
#include "widgets/timeline/pointer_recogniser.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tavrin::widgets {
namespace {

// Writes down what the recogniser reports, one line per call.
class Recorder : public PointerListener {
public:
    // The kind is logged as its number: 0 for the mouse, 1 for touch. Only x is written, so the
    // tests move along one axis.
    void contactDown(PointerKind kind, const GesturePoint& at) override
    {
        log.append(QStringLiteral("down %1 %2").arg(int(kind)).arg(at.global.x()));
    }
    void contactUp() override { log.append("up"); }
    void contactCancel() override { log.append("cancel"); }
    void tapUp(const GesturePoint& at) override { log.append(QStringLiteral("tap %1").arg(at.global.x())); }
    void doubleTap(const GesturePoint&) override { log.append("double"); }
    void longPressStart(const GesturePoint& at) override { log.append(QStringLiteral("long %1").arg(at.global.x())); }
    void longPressMove(const GesturePoint& at) override { log.append(QStringLiteral("long-move %1").arg(at.global.x())); }
    void longPressEnd() override { log.append("long-end"); }
    void scaleStart(const ScaleDetails& d) override
    {
        log.append(QStringLiteral("start %1 x%2").arg(d.focal.global.x()).arg(d.pointers));
    }
    void scaleUpdate(const ScaleDetails& d) override
    {
        log.append(QStringLiteral("update %1 x%2 s%3").arg(d.focal.global.x()).arg(d.pointers).arg(d.scale, 0, 'f', 2));
    }
    // The velocity is rounded to whole pixels a second, which keeps the expected strings free of
    // float noise.
    void scaleEnd(QPointF v) override { log.append(QStringLiteral("end %1").arg(v.x(), 0, 'f', 0)); }

    QStringList log;
};

// Both positions of the point are the same here, as if the widget sat at the global origin.
GesturePoint pt(double x, double y = 0) { return {QPointF(x, y), QPointF(x, y)}; }

class RecogniserTest : public ::testing::Test {
protected:
    // rec has to be declared before r: members are built in this order, and r is handed a
    // reference to rec.
    Recorder rec;
    // 10 px of slop, 500 ms for a long press and 300 ms between the taps of a pair.
    PointerRecogniser r{rec, PointerThresholds{10, 500, 300}};
};

TEST_F(RecogniserTest, AShortStillPressIsATapAndTwoCloseTapsADoubleTap)
{
    r.press(0, PointerKind::mouse, pt(100), 0);
    r.move(0, pt(109), 10); // within the slop
    r.release(0, pt(109), 20);
    r.press(0, PointerKind::mouse, pt(110), 200);
    r.release(0, pt(110), 220);
    r.press(0, PointerKind::mouse, pt(110), 900); // too late for a pair
    r.release(0, pt(110), 910);
    // The second tap is reported as a tap first and then as a double, so a listener gets both. A
    // tap carries the place of release, 109, not that of the press.
    EXPECT_EQ(rec.log, (QStringList{"down 0 100", "up", "tap 109", "down 0 110", "up", "tap 110", "double", "down 0 110",
                                    "up", "tap 110"}));
}

TEST_F(RecogniserTest, MovingPastTheSlopStartsADragThatEndsWithItsVelocity)
{
    r.press(0, PointerKind::mouse, pt(100), 0);
    r.move(0, pt(111), 10);
    r.move(0, pt(131), 30);
    r.move(0, pt(151), 50);
    r.release(0, pt(151), 50);
    // The move that passes the slop gives a start and an update at the same point, 111. The
    // velocity spans the whole contact: (151 - 100) px / 0.05 s = 1020.
    EXPECT_EQ(rec.log, (QStringList{"down 0 100", "start 111 x1", "update 111 x1 s1.00", "update 131 x1 s1.00",
                                    "update 151 x1 s1.00", "up", "end 1020"}));

    // Held still before letting go: no velocity.
    rec.log.clear();
    r.press(0, PointerKind::mouse, pt(100), 1000);
    r.move(0, pt(150), 1010);
    r.release(0, pt(150), 1400);
    EXPECT_EQ(rec.log.last(), "end 0");
}

TEST_F(RecogniserTest, OnlyATouchHeldStillIsALongPress)
{
    r.press(0, PointerKind::mouse, pt(100), 0);
    r.longPressDue();
    r.move(0, pt(130), 600);
    r.release(0, pt(130), 610);
    EXPECT_FALSE(rec.log.contains("long 100"));
    EXPECT_TRUE(rec.log.contains("start 130 x1"));

    rec.log.clear();
    r.press(3, PointerKind::touch, pt(100), 1000);
    r.longPressDue();
    r.move(3, pt(140), 1600);
    r.release(3, pt(140), 1700);
    // Once the long press has begun, 40 px of movement is reported as its own move and starts no
    // drag. The contact goes up before the long press ends.
    EXPECT_EQ(rec.log, (QStringList{"down 1 100", "long 100", "long-move 140", "up", "long-end"}));

    // A touch that moved first is a drag; the timer's end changes nothing.
    rec.log.clear();
    r.press(3, PointerKind::touch, pt(100), 2000);
    r.move(3, pt(120), 2010);
    r.longPressDue();
    r.release(3, pt(120), 2020);
    EXPECT_FALSE(rec.log.contains("long 120"));
}

TEST_F(RecogniserTest, ASecondFingerPinchesAndTheScaleNeverJumps)
{
    r.press(1, PointerKind::touch, pt(100), 0);
    r.move(1, pt(120), 10); // a one-finger pan
    r.press(2, PointerKind::touch, pt(220), 20);
    r.move(2, pt(320), 30);  // span 50 → 100
    r.release(1, pt(120), 40); // one finger left: the scale stays
    r.move(2, pt(330), 50);
    r.release(2, pt(330), 60);
    // The span is a finger's distance from the midpoint: 220 - 170 = 50, then 320 - 220 = 100,
    // hence scale 2. The second finger joins the running gesture with an update, not a new start.
    // The focal point then jumps from 220 to the finger left at 330, but the gesture still ends
    // without velocity.
    EXPECT_EQ(rec.log, (QStringList{"down 1 100", "start 120 x1", "update 120 x1 s1.00", "down 1 220", "update 170 x2 s1.00",
                                    "update 220 x2 s2.00", "up", "update 330 x1 s2.00", "up", "end 0"}));
}

TEST_F(RecogniserTest, ASecondFingerTurnsALongPressIntoAPinch)
{
    r.press(1, PointerKind::touch, pt(100), 0);
    r.longPressDue();
    r.press(2, PointerKind::touch, pt(200), 600);
    r.release(2, pt(200), 700);
    r.release(1, pt(100), 700);
    // The pinch starts without any movement, at the midpoint 150. It takes over silently: no
    // long-end is sent, so a listener must drop its long press on the start.
    EXPECT_EQ(rec.log, (QStringList{"down 1 100", "long 100", "down 1 200", "start 150 x2", "up", "up", "end 0"}));
}

TEST_F(RecogniserTest, CancelEndsTheGestureWithoutVelocity)
{
    r.press(1, PointerKind::touch, pt(100), 0);
    r.move(1, pt(200), 10);
    r.cancel();
    // 100 px in 10 ms would be a fast fling if released; cancelling gives 0 instead.
    EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"cancel", "end 0"}));
    EXPECT_FALSE(r.tracking());
}

} // namespace
} // namespace tavrin::widgets
