/*
 * Runs a table of mouse sequences through HitRectInput and checks two results: whether a control's
 * tap ran, and whether the parent widget heard the event. QTest sends each event to a PressPad,
 * which hands it to its rules; when they leave it ignored, Qt passes it on to the PressFrame
 * around the pad, which counts it. Every case gets a new frame and pad, so no press or running
 * state carries over.
 */
#include "widgets/common/hit_rect_input.h"

#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace tavrin::widgets;

namespace {

// Hears what its child leaves to it, as a placed tile hears its content.
class PressFrame : public QWidget {
    Q_OBJECT

public:
    int presses = 0;
    int releases = 0;

protected:
    // The event stays accepted, as Qt delivers it, so it goes no further than this frame.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// Routes its mouse events to the rules and does nothing else.
class PressPad : public QWidget {
    Q_OBJECT

public:
    PressPad(HitRectRules rules, QWidget* parent) : QWidget(parent), hits(rules) {}
    HitRectInput hits;

protected:
    // The base handler is not called, as it would ignore the event; whether the parent hears the
    // press is thus up to the rules alone.
    void mousePressEvent(QMouseEvent* event) override { hits.press(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { hits.release(event); }
};

// The first three act on a press; busy and idle switch the running state of the "go" control.
enum class Do { press, release, cancel, busy, idle };

// The defaults let a step without a pointer, such as {Do::cancel}, be written with its kind alone.
struct Step {
    Do what;
    QPoint at = {};
    Qt::MouseButton button = Qt::LeftButton;
};

// One row of the table: taps counts runs of the "go" control's callback, and the last two count
// what the frame received.
struct Rule {
    const char* name;
    HitRectRules rules;
    std::vector<Step> steps;
    int taps;
    int parentPresses;
    int parentReleases;
};

// These points belong to the rects added in the test: go spans x 0 to 50, tip 60 to 80 and off 90
// to 110, each 40 high, so y 60 is below them. Change both together.
constexpr QPoint kGo(20, 20);    // taps
constexpr QPoint kTip(70, 20);   // says something, taps nothing
constexpr QPoint kOff(100, 20);  // drawn inactive, silent
constexpr QPoint kEmpty(20, 60); // no control

// The three differ in what becomes of a press that cannot tap. By default any button counts and a
// miss is kept; kLeftOnly also keeps a right press but taps nothing; kTile leaves misses and other
// buttons to the parent.
const HitRectRules kTakesAll{};
const HitRectRules kLeftOnly{.buttons = Qt::LeftButton};
const HitRectRules kTile{.buttons = Qt::LeftButton, .leavesMisses = true};

} // namespace

TEST(HitRectInput, WhoHearsAPressAndWhetherItTaps)
{
    const Step pressGo{Do::press, kGo};
    const Step releaseGo{Do::release, kGo};
    // In each row the parent hears as many releases as presses, because the press decides for
    // both. A tile press on nothing that is released over "go" gives 0, 1, 1: the release follows
    // its press to the parent and does not tap. A tile press on "go" released elsewhere gives 0,
    // 0, 0. A new press replaces one that was never released. The running state counts at both
    // ends: set before the press or between press and release, it stops the tap.
    const Rule cases[] = {
        {"press and release on the control", kTakesAll, {pressGo, releaseGo}, 1, 0, 0},
        {"released elsewhere", kTakesAll, {pressGo, {Do::release, kEmpty}}, 0, 0, 0},
        {"cancelled, then released on it", kTakesAll, {pressGo, {Do::cancel}, releaseGo}, 0, 0, 0},
        {"two clicks, two taps", kTakesAll, {pressGo, releaseGo, pressGo, releaseGo}, 2, 0, 0},
        {"a press on nothing is kept", kTakesAll, {{Do::press, kEmpty}, releaseGo}, 0, 0, 0},
        {"any button counts", kTakesAll, {{Do::press, kGo, Qt::RightButton}, {Do::release, kGo, Qt::RightButton}}, 1, 0, 0},
        {"another button is kept and taps nothing",
         kLeftOnly,
         {{Do::press, kGo, Qt::RightButton}, {Do::release, kGo, Qt::RightButton}},
         0, 0, 0},
        {"tile: a tap on its control", kTile, {pressGo, releaseGo}, 1, 0, 0},
        {"tile: released elsewhere stays the tile's", kTile, {pressGo, {Do::release, kEmpty}}, 0, 0, 0},
        {"tile: a press on nothing goes on with its release", kTile, {{Do::press, kEmpty}, {Do::release, kEmpty}}, 0, 1, 1},
        {"tile: a press that moves onto a control before release", kTile, {{Do::press, kEmpty}, releaseGo}, 0, 1, 1},
        {"tile: a silent inactive control is nothing", kTile, {{Do::press, kOff}, {Do::release, kOff}}, 0, 1, 1},
        {"tile: a control that says something keeps the press", kTile, {{Do::press, kTip}, {Do::release, kTip}}, 0, 0, 0},
        {"tile: another button goes on",
         kTile,
         {{Do::press, kGo, Qt::RightButton}, {Do::release, kGo, Qt::RightButton}},
         0, 1, 1},
        {"tile: a press it took, lost, then one on nothing",
         kTile,
         {pressGo, {Do::press, kEmpty}, {Do::release, kEmpty}},
         0, 1, 1},
        {"running: the press arms nothing", kTakesAll, {{Do::busy}, pressGo, releaseGo}, 0, 0, 0},
        {"running: finished, it taps again", kTakesAll, {{Do::busy}, {Do::idle}, pressGo, releaseGo}, 1, 0, 0},
        {"running by the time of the release", kTakesAll, {pressGo, {Do::busy}, releaseGo}, 0, 0, 0},
    };
    for (const Rule& c : cases) {
        SCOPED_TRACE(c.name);
        PressFrame frame;
        // The frame owns the pad as its child and deletes it at the end of each round.
        auto* pad = new PressPad(c.rules, &frame);
        pad->setGeometry(0, 0, 200, 100);
        int taps = 0;
        // The fields are key, rect, tooltip and tap. "go" has a tap, "tip" only a tooltip and
        // "off" neither, which is what makes a tile treat "off" as empty space but keep a press on
        // "tip".
        pad->hits.add({QStringLiteral("go"), QRectF(0, 0, 50, 40), {}, [&] { ++taps; }});
        pad->hits.add({QStringLiteral("tip"), QRectF(60, 0, 20, 40), QStringLiteral("Says so"), {}});
        pad->hits.add({QStringLiteral("off"), QRectF(90, 0, 20, 40), {}, {}});
        for (const Step& s : c.steps) {
            switch (s.what) {
            case Do::press:
                QTest::mousePress(pad, s.button, {}, s.at);
                break;
            case Do::release:
                QTest::mouseRelease(pad, s.button, {}, s.at);
                break;
            case Do::cancel:
                pad->hits.cancel();
                break;
            case Do::busy:
            // Both kinds share one call, and the comparison yields true for busy and false for
            // idle.
            case Do::idle:
                pad->hits.setRunning(QStringLiteral("go"), s.what == Do::busy);
                break;
            }
        }
        EXPECT_EQ(taps, c.taps);
        EXPECT_EQ(frame.presses, c.parentPresses);
        EXPECT_EQ(frame.releases, c.parentReleases);
        // Holds also where nothing was tapped: a cancelled press, a miss or a running control must
        // leave no key behind.
        EXPECT_TRUE(pad->hits.pressed().isEmpty()) << "every case ends its press";
    }
}

#include "hit_rect_input_test.moc"
