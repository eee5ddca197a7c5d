/*
 * Checks the pings, the marker pins on the ruler, together with the playhead's handle and the room
 * the navigator needs. Two tests work on pure geometry; the others send mouse events to a canvas
 * that is never shown and read the outcome from the providers, the layers or the database. Writes
 * are asynchronous, so a stored result is waited for, and settle is called before a test looks for
 * pins that a write has added or moved. Pings and tasks share one idea of selection: choosing a
 * ping clears the selected tasks.
 */
#include "widgets/timeline/chrome_fixture.h"

#include "state/workspace/timeline_chrome_state.h"
#include "state/workspace/workspace_state.h"
#include "theme/ui_metrics.h"
#include "widgets/timeline/playhead_handle.h"
#include "widgets/timeline/timeline_navigator.h"
#include "widgets/timeline/timeline_pings.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

// Decodes as UTF-8, which the middle dot in the tooltip texts needs.
QString q(const char* s) { return QString::fromUtf8(s); }

// A marker made in memory only, for the geometry tests that have no database.
data::Marker marker(const QString& id, const DateTime& time, const QString& label = {})
{
    data::Marker m;
    m.id = id;
    m.time = time;
    m.label = label;
    return m;
}

TEST(PingPins, PlacedWithinTwelvePixelsOfTheViewAndNamedByLabelAndTime)
{
    state::TimelineViewport v;
    v.viewStart = DateTime::local(2026, 5, 7, 8, 0);
    // This scale lets the cases below be read as pixels.
    v.pixelsPerSecond = 1; // one px a second: x is seconds from the start
    v.viewportWidth = 1338;
    struct Case {
        double seconds;
        bool shown;
    } cases[] = {{1350, true}, {1350.5, false}, {-12, true}, {-13, false}, {0, true}, {1338, true}};
    // A pin stays until its time is more than 12 px outside the view, on either side: 1,338 + 12 =
    // 1,350 is still placed and 1,350.5 is not, just as -12 is and -13 is not. This way a pin
    // slides off the edge instead of vanishing while part of it still shows.
    for (const Case& c : cases) {
        const data::Marker m =
            marker(q("p"), v.viewStart + Duration::fromMicroseconds(std::llround(c.seconds * 1e6)));
        const QList<PlacedPin> pins = placePins({m}, v, 34);
        ASSERT_EQ(pins.size(), c.shown ? 1 : 0) << c.seconds;
        // The pin starts 6 px left of its time. Its top is 14 px above the ruler's lower edge, 20
        // for a ruler of 34 px and 18 for one of 32.
        if (c.shown)
            EXPECT_EQ(pins[0].rect.topLeft(), QPointF(c.seconds - 6, 20)) << c.seconds;
    }
    EXPECT_EQ(placePins({marker(q("p"), v.viewStart)}, v, 32)[0].rect.top(), 18);

    const DateTime nineThirty = DateTime::local(2026, 5, 7, 9, 30);
    EXPECT_EQ(pingToolTip(marker(q("p"), nineThirty, q("Standup"))), q("Standup \u00B7 09:30"));
    // Without a label the separating dot goes too.
    EXPECT_EQ(pingToolTip(marker(q("p"), nineThirty)), q("09:30"));
}

TEST(PlayheadHandle, TargetAndLineFollowTheSizePreset)
{
    const PlayheadHandleGeometry desktop = playheadHandleGeometry(100, 34, theme::UiMetrics::desktop());
    // Head and target are both centred on x = 100 and on the ruler: (34 - 20) / 2 = 7 and (34 -
    // 26) / 2 = 4. The line fills what is left from the head's lower edge at 27 to the ruler's at
    // 34.
    EXPECT_EQ(desktop.head, QRectF(92, 7, 16, 20));
    EXPECT_EQ(desktop.target, QRectF(87, 4, 26, 26));
    ASSERT_TRUE(desktop.line);
    EXPECT_EQ(*desktop.line, std::make_pair(27.0, 34.0));

    // The compact head is taller than its ruler: centred, and no line.
    const PlayheadHandleGeometry compact = playheadHandleGeometry(100, 32, theme::UiMetrics::compactPreset());
    // Centring 32.5 px in 32 gives a top of -0.25, and the head then ends below the ruler, so no
    // line is left to draw. The target is 6 px taller than the head, as on the desktop.
    EXPECT_EQ(compact.head, QRectF(87, -0.25, 26, 32.5));
    EXPECT_EQ(compact.target.width(), 44);
    EXPECT_EQ(compact.target.height(), 38.5);
    EXPECT_FALSE(compact.line);
}

class PingsTest : public test::ChromeCanvasTest {
protected:
    MarkersLayer* layer() { return chrome.pings; }
    QList<data::Marker> markers() { return wait(db->getAllMarkers()); }
    // Stores a ping and lets the canvas catch up, so its pin can be found right after the call.
    data::Marker addPing(const DateTime& time, const QString& label = {})
    {
        data::Marker m = wait(repo->addMarker(time, label, false));
        settle();
        return m;
    }
    // The centre of the ping's pin, in widget coordinates.
    QPoint pinCentre(const QString& id)
    {
        for (const PlacedPin& pin : layer()->pins()) {
            // Pin rectangles are measured from the start of the time area, so the gutter is added
            // to reach widget coordinates. A missing pin fails the test, and the null point
            // returned then is only a filler.
            if (pin.marker.id == id)
                return pin.rect.center().toPoint() + QPoint(int(canvas->frame().gutterWidth), 0);
        }
        ADD_FAILURE() << "no pin for " << id.toStdString();
        return {};
    }
    std::optional<QString> selectedPing() { return container().read(state::selectedPingIdProvider); }
    void selectTask(const QString& id) { container().read(state::selectionProvider.notifier()).selectOnly(id); }
    bool taskSelected() { return container().read(state::selectionProvider).hasSelection(); }
    // The canvas is never shown here: paint a frame by hand.
    void paintOnce()
    {
        QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        canvas->paintFrame(p);
    }
};

TEST_F(PingsTest, APinTapTogglesTheSelectionAndClearsTheTasks)
{
    // An hour apart at 70 px an hour, so neither click can land on the other pin.
    const data::Marker a = addPing(at(9)), b = addPing(at(10));
    ASSERT_EQ(layer()->pins().size(), 2);
    selectTask(q("t1"));
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, pinCentre(a.id));
    EXPECT_EQ(selectedPing(), a.id);
    EXPECT_FALSE(taskSelected());
    // Tapping another pin moves the selection straight to it; only a second tap on the selected
    // one clears it.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, pinCentre(b.id));
    EXPECT_EQ(selectedPing(), b.id);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, pinCentre(b.id));
    EXPECT_EQ(selectedPing(), std::nullopt);
}

TEST_F(PingsTest, DraggingAPinMovesItsTimeAndSelectsIt)
{
    const data::Marker m = addPing(at(9), q("Standup"));
    selectTask(q("t1"));
    const QPoint from = pinCentre(m.id);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    // Small steps carry the pointer past the drag threshold as a hand would. The full 35 px is
    // half an hour at 70 px an hour, hence 09:30.
    for (int dx = 5; dx <= 35; dx += 5)
        QTest::mouseMove(canvas, from + QPoint(dx, 0));
    EXPECT_TRUE(layer()->dragging());
    EXPECT_EQ(selectedPing(), m.id);
    EXPECT_FALSE(taskSelected());
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(35, 0));
    EXPECT_FALSE(layer()->dragging());
    // The drag is over before the write has reached the database, so the new time is polled for.
    ASSERT_TRUE(test::waitUntil([&] { return markers().value(0).time == at(9, 30); }));
    // Vertical movement is ignored; the label stays.
    EXPECT_EQ(markers().value(0).label, q("Standup"));
}

TEST_F(PingsTest, MovesOutpacingTheWritesKeepOneInFlightAndStoreTheLast)
{
    const data::Marker m = addPing(at(9));
    PingMoveWriter writer;
    // The loop does not return to the event loop, so the first write cannot finish in between. The
    // later moves replace one another as the single waiting value, which is why 120 moves need no
    // more than three writes and the last time is the one kept.
    for (int i = 1; i <= 120; ++i)
        writer.move(repo, m.id, at(9) + Duration::fromSeconds(i));
    EXPECT_EQ(writer.writes(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return !writer.busy(); }));
    EXPECT_LE(writer.writes(), 3);
    EXPECT_EQ(markers().value(0).time, at(9) + Duration::fromSeconds(120));

    // A ping deleted mid-drag is not brought back by the moves after it.
    settle();
    const QPoint from = pinCentre(m.id);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    // Starts the drag and its first write before the row is deleted, so the moves that follow meet
    // a ping that no longer exists.
    QTest::mouseMove(canvas, from + QPoint(10, 0));
    wait(repo->deleteMarker(m.id));
    for (int dx = 20; dx <= 60; dx += 10)
        QTest::mouseMove(canvas, from + QPoint(dx, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 0));
    ASSERT_TRUE(test::waitUntil([&] { return !layer()->writer().busy(); }));
    // Gives a late write time to land, so an empty table means the moves really brought nothing
    // back.
    test::drainEvents(50);
    EXPECT_TRUE(markers().isEmpty());
}

TEST_F(PingsTest, ALongPressOnTheRulerDropsASelectedPingAndGoesBackToSelect)
{
    // Starting from another tool and with a task selected makes both resets visible.
    container().read(state::timelineToolProvider.notifier()).set(state::TimelineTool::cut);
    selectTask(q("t1"));
    const QPoint at400 = rulerPoint(400, 10);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at400);
    // The button stays down while the event loop runs past the platform's hold time, because a
    // blocking sleep would keep the hold timer from firing.
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at400);
    ASSERT_TRUE(test::waitUntil([&] { return markers().size() == 1; }));
    const data::Marker made = markers().value(0);
    EXPECT_EQ(made.label, QString());
    EXPECT_TRUE(made.notify);
    // The store keeps whole seconds.
    EXPECT_EQ(made.time.microsecondsSinceEpoch() / 1000000, canvas->frame().viewport.timeForX(400).microsecondsSinceEpoch() / 1000000);
    ASSERT_TRUE(test::waitUntil([&] { return selectedPing() == made.id; }));
    EXPECT_FALSE(taskSelected());
    EXPECT_EQ(container().read(state::timelineToolProvider), state::TimelineTool::select);

    // A short press places nothing.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, rulerPoint(600, 10));
    // Waits as long as a real hold would take, so a timer left running by the short press would
    // have placed its ping by now.
    test::drainEvents(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
    EXPECT_EQ(markers().size(), 1);

    // The new pin pops in from 0 to full size.
    settle();
    ASSERT_EQ(layer()->pins().size(), 1);
    // The pop starts with the first frame that contains the pin, so the scale is 0 right after it
    // and is then polled until it reaches 1.
    paintOnce();
    EXPECT_EQ(layer()->pinScale(made.id), 0);
    EXPECT_TRUE(test::waitUntil([&] { return layer()->pinScale(made.id) == 1; }, 2000));
}

TEST_F(PingsTest, TheHandleHoldsWhilePressedTogglesOnATapAndIgnoresALongPress)
{
    // Now is 08:00, 70 px into the view.
    const std::optional<QRectF> target = chrome.playheadHandle->target();
    ASSERT_TRUE(target);
    // The gutter's 22 px plus the 70 px to now, less half of the 26 px target.
    EXPECT_EQ(*target, QRectF(22 + 70 - 13, 4, 26, 26));
    const QPoint centre = target->center().toPoint();
    auto held = [&] { return container().read(state::playheadHeldProvider); };
    auto open = [&] { return container().read(state::playheadOpenProvider); };

    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(held());
    QTest::mouseMove(canvas, centre + QPoint(0, 200)); // leaving the handle keeps it held
    EXPECT_TRUE(held());
    // Released far from the handle, the press does not count as a tap: the hold ends and the clock
    // stays closed.
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, centre + QPoint(0, 200));
    EXPECT_FALSE(held());
    EXPECT_FALSE(open());

    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(open());
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_FALSE(open());

    // The handle lies on the ruler, where a long press would drop a ping. It takes the press for
    // itself, and a hold this long is no tap either.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_FALSE(open());
    test::drainEvents(50);
    EXPECT_TRUE(markers().isEmpty()); // and no ping either
}

TEST_F(PingsTest, TheNavigatorNeedsRoomForItself)
{
    struct Case {
        int width, height;
        bool strip;
    } cases[] = {{600, 106, true}, {600, 105, false}, {1360, 100, true}, {1360, 99, false}};
    for (const Case& c : cases) {
        // Each size gets a new canvas. One pixel less in height hides the strip, and the narrow
        // canvas needs 6 px more than the wide one.
        makeCanvas(QSize(c.width, c.height));
        // Asks isHidden, since a child of a canvas that is not shown is never visible, with or
        // without room.
        EXPECT_EQ(!chrome.navigator->isHidden(), c.strip) << c.width << "x" << c.height;
    }
}

} // namespace
} // namespace tavrin::widgets
