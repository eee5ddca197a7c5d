#include "support/paint_count.h"
#include "support/recording_paint_device.h"
#include "scene_test_support.h"
#include "widgets/atmosphere/scenes/live_scene_painter.h"
#include "widgets/atmosphere/scenes/live_theme_scene.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace tavrin::widgets {
namespace {

using models::LiveSceneKind;
using std::chrono::microseconds;
using test::RecordedCall;
using test::RecordingPaintDevice;

constexpr microseconds kFrame{33333};

LiveThemeScene::Config koi(double speed, bool background = true)
{
    return {LiveSceneKind::koiPond, speed, 0, background, true, false};
}

QList<RecordedCall> record(QSize size, const std::function<void(QPainter&)>& draw)
{
    RecordingPaintDevice device(size);
    {
        QPainter p(&device);
        draw(p);
    }
    return device.calls();
}

// A scene shown in its own window; real ticks come only while the event
// loop runs, which these tests do not let it after the window is up.
struct ShownScene {
    QWidget window;
    LiveThemeScene* scene;
    microseconds at{10'000'000};

    explicit ShownScene(LiveThemeScene::Config config)
    {
        window.resize(1400, 860);
        scene = new LiveThemeScene(config, &window);
        scene->setGeometry(0, 0, 1360, 860);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        tick(); // every later tick is one frame after the last
    }
    void tick()
    {
        at += kFrame;
        scene->onTick(at);
    }
    // Sent straight to the window, as the platform would, without running
    // the event loop (and so without real ticks in between).
    void mouse(QEvent::Type type, QPoint at)
    {
        QWindow* handle = window.windowHandle();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(at), QPointF(handle->mapToGlobal(at)), button, held, {});
        QCoreApplication::sendEvent(handle, &event);
    }
    void press(QPoint at)
    {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
    }
};

TEST(LiveThemeSceneClock, TicksAdvanceByClampedStepsAndTheBoost)
{
    LiveThemeScene scene(koi(0.6));
    EXPECT_DOUBLE_EQ(scene.time(), 12.4);
    scene.onTick(kFrame);
    EXPECT_NEAR(scene.time() - 12.4, 0.0096, 1e-12); // the first tick's 0.016
    double before = scene.time();
    scene.onTick(kFrame * 2);
    EXPECT_NEAR(scene.time() - before, 0.6 * 0.033333, 1e-9);
    before = scene.time();
    scene.onTick(kFrame * 2 + microseconds(80'000));
    EXPECT_NEAR(scene.time() - before, 0.03, 1e-12); // 80 ms clamps to 50

    ShownScene shown(koi(0.6));
    ASSERT_TRUE(shown.scene->isTicking());
    shown.press(QPoint(300, 300));
    EXPECT_EQ(shown.scene->boost(), 1.0);
    before = shown.scene->time();
    shown.tick();
    EXPECT_NEAR(shown.scene->boost(), 0.985, 1e-5);
    EXPECT_NEAR(shown.scene->time() - before, 1.6895 * 0.6 * 0.033333, 1e-5);

    ShownScene unit(koi(1.0));
    unit.press(QPoint(20, 20));
    before = unit.scene->time();
    for (int i = 0; i < 30; ++i)
        unit.tick();
    EXPECT_NEAR(unit.scene->time() - before, 1.5372, 1e-4);
}

// Keeps the region of each paint of the widgets it watches.
using test::PaintRegions;

TEST(LiveThemeSceneFaintCopy, FollowsAtASixthOfTheRateAndRepaintsOnlyWhereAChangeShows)
{
    // A little fast, so that the fish move far enough to show in a sixth
    // of the frames.
    ShownScene shown({LiveSceneKind::koiPond, 1.5, 18, true, false, false});
    shown.scene->setOpacity(0.08);
    shown.scene->repaint();
    PaintRegions paints;
    shown.scene->installEventFilter(&paints);
    for (int cycle = 0; cycle < 3; ++cycle) {
        for (int i = 0; i < 5; ++i) {
            shown.tick();
            QCoreApplication::sendPostedEvents();
        }
        EXPECT_TRUE(paints.regions.isEmpty()) << cycle;
        shown.tick();
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(paints.regions.size(), 1) << cycle;
        const QRegion painted = paints.regions.takeFirst();
        EXPECT_FALSE(painted.isEmpty()) << cycle;
        // Only the cells where the fish swam, not the whole pond.
        int area = 0;
        for (const QRect& r : painted)
            area += r.width() * r.height();
        EXPECT_LT(area, shown.scene->width() * shown.scene->height() * 3 / 4) << cycle;
    }
    // Standing still, nothing repaints.
    shown.scene->setConfig({LiveSceneKind::koiPond, 0, 18, true, false, false});
    for (int i = 0; i < 6; ++i)
        shown.tick();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(paints.regions.isEmpty());
}

// The whole scene as it paints it now, without the watched paint events.
QImage renderWhole(LiveThemeScene& scene, QObject* watcher)
{
    scene.removeEventFilter(watcher);
    QImage image(scene.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    scene.render(&image);
    scene.installEventFilter(watcher);
    return image;
}

int largestChannelDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int((p[x] >> shift) & 0xFF) - int((q[x] >> shift) & 0xFF)));
    }
    return most;
}

TEST(LiveThemeSceneChanges, ABackgroundPaintsEveryPixelAndSaysSo)
{
    for (const LiveSceneKind kind : models::LiveSceneKindX::all()) {
        LiveThemeScene scene({kind, 1.0, 0, true, true, false});
        scene.resize(480, 300);
        QImage image(scene.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        scene.render(&image);
        int seeThrough = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                seeThrough += qAlpha(image.pixel(x, y)) < 255 ? 1 : 0;
        EXPECT_EQ(seeThrough, 0) << models::toName(kind).toStdString();
        EXPECT_TRUE(scene.testAttribute(Qt::WA_OpaquePaintEvent)) << models::toName(kind).toStdString();
    }
    // Particles alone, or a faint copy, let what lies under them show.
    LiveThemeScene particles({LiveSceneKind::noirRain, 1.0, 0, false, true, false});
    EXPECT_FALSE(particles.testAttribute(Qt::WA_OpaquePaintEvent));
    LiveThemeScene faint({LiveSceneKind::noirRain, 1.0, 18, true, false, false});
    faint.setOpacity(0.08);
    EXPECT_FALSE(faint.testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST(LiveThemeSceneChanges, RepaintOnlyWhereTheFrameDiffersAndTheScreenKeepsUpWithIt)
{
    struct Case {
        LiveSceneKind kind;
        double mostShare; // of the scene repainted by a tick, at most
    };
    for (const Case& c : {Case{LiveSceneKind::koiPond, 0.9}, Case{LiveSceneKind::bunnyMeadow, 0.25},
                          Case{LiveSceneKind::noirRain, 0.6}}) {
        ShownScene shown({c.kind, 1.0, 0, true, true, false});
        shown.scene->repaint();
        PaintRegions paints;
        shown.scene->installEventFilter(&paints);
        // What the screen shows: each paint's region of the frame it paints.
        QImage screen = renderWhole(*shown.scene, &paints);
        const double whole = double(shown.scene->width()) * shown.scene->height();
        for (int i = 0; i < 20; ++i) {
            shown.tick();
            QCoreApplication::sendPostedEvents();
            const QImage now = renderWhole(*shown.scene, &paints);
            double area = 0;
            {
                QPainter p(&screen);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                for (const QRegion& region : std::exchange(paints.regions, {}))
                    for (const QRect& r : region) {
                        p.drawImage(r, now, r);
                        area += double(r.width()) * r.height();
                    }
            }
            // Wherever it was not repainted, the screen is at most a level off.
            EXPECT_LE(largestChannelDifference(screen, now), 1) << models::toName(c.kind).toStdString() << " tick " << i;
            EXPECT_GT(area, 0) << models::toName(c.kind).toStdString();
            EXPECT_LE(area, whole * c.mostShare) << models::toName(c.kind).toStdString();
        }
        // Standing still, nothing repaints.
        shown.scene->setConfig({c.kind, 0, 0, true, true, false});
        QCoreApplication::sendPostedEvents();
        paints.regions.clear();
        for (int i = 0; i < 4; ++i)
            shown.tick();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(paints.regions.isEmpty()) << models::toName(c.kind).toStdString();
    }
}

// Ticks a shown scene `ticks` times, rebuilding its screen from each
// paint's region of the frame it paints; every `wholeEvery` ticks the
// screen (and, when asked, the frame itself) must be within a level of the
// frame a fresh scene paints whole at the same clock, and with
// `screenEachTick` the screen within a level of each frame too.
void expectScreenFollowsWholeFrames(LiveSceneKind kind, int ticks, int wholeEvery, bool screenEachTick,
                                    bool frameToo)
{
    const std::string name = models::toName(kind).toStdString();
    ShownScene shown({kind, 1.0, 0, true, true, false});
    LiveThemeScene& scene = *shown.scene;
    scene.repaint();
    PaintRegions paints;
    scene.installEventFilter(&paints);
    QImage screen = renderWhole(scene, &paints);
    for (int i = 1; i <= ticks; ++i) {
        shown.tick();
        QCoreApplication::sendPostedEvents();
        const QImage now = renderWhole(scene, &paints);
        {
            QPainter p(&screen);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRegion& region : std::exchange(paints.regions, {}))
                for (const QRect& r : region)
                    p.drawImage(r, now, r);
        }
        if (screenEachTick)
            ASSERT_LE(largestChannelDifference(screen, now), 1) << name << " tick " << i;
        if (i % wholeEvery != 0)
            continue;
        LiveThemeScene fresh({kind, (scene.time() - 12.4) / 0.016, 0, true, true, false});
        fresh.resize(scene.size());
        fresh.onTick(microseconds(0));
        ASSERT_NEAR(fresh.time(), scene.time(), 1e-9) << name;
        QImage whole(scene.size(), QImage::Format_ARGB32_Premultiplied);
        fresh.render(&whole);
        EXPECT_LE(largestChannelDifference(screen, whole), 1) << name << " tick " << i;
        if (frameToo)
            EXPECT_LE(largestChannelDifference(now, whole), 1) << name << " tick " << i;
    }
}

// Through steps of the drifting parts, a shown scene's screen (each paint's
// region of the frame it paints) and the frame itself stay within a level
// of the frame a fresh scene paints whole at the same clock: the cells a
// step changes by less than shows keep what the screen shows, and no more.
TEST(LiveThemeSceneChanges, ThroughDriftStepsTheScreenAndTheFrameStayWithinALevelOfTheWholeFrame)
{
    for (const LiveSceneKind kind : {LiveSceneKind::pastelDream, LiveSceneKind::magicalPrism, LiveSceneKind::noirRain})
        expectScreenFollowsWholeFrames(kind, 48, 16, false, true);
}

// The screen's picture a shown scene compares its frames with takes only
// the cells of a repainted region that did not already hold the frame
// (a run joined across cells left as they were, cells a step took from
// it): through a run of frames with large moving parts, small particles
// and steps of the drifting parts, the screen stays within a level of each
// frame, and of the one a fresh scene paints whole at the same clock.
TEST(LiveThemeSceneChanges, TheScreensPictureTakesOnlyWhatChangedAndKeepsUpWithTheWholeFrame)
{
    for (const LiveSceneKind kind : {LiveSceneKind::cozyAsmr, LiveSceneKind::skylineSignal, LiveSceneKind::koiPond,
                                     LiveSceneKind::cafeLofi, LiveSceneKind::bunnyMeadow})
        expectScreenFollowsWholeFrames(kind, 45, 15, true, false);
}

// A kind whose painter tells where its moving things are repaints a frame
// only within those boxes, over its kept layers: after a run of such
// frames (through steps of the drifting parts) the frame is the one a
// fresh scene paints whole at the same clock.
TEST(LiveThemeSceneChanges, FramesPaintedWithinTheMovingBoxesAreTheWholeFrames)
{
    int kinds = 0;
    for (const LiveSceneKind kind : models::LiveSceneKindX::all()) {
        if (!LiveScenePainter::movingBoxes(kind, QSizeF(640, 360), 12.4))
            continue;
        ++kinds;
        // A small scene too, where the soft edges reach furthest past the shapes.
        for (const auto& [size, particles] : {std::pair{QSize(640, 360), true}, std::pair{QSize(640, 360), false},
                                              std::pair{QSize(300, 190), true}}) {
            LiveThemeScene scene({kind, 1.0, 0, true, particles, false});
            scene.resize(size);
            QImage image(scene.size(), QImage::Format_ARGB32_Premultiplied);
            microseconds at{0};
            for (int i = 0; i < 45; ++i) {
                scene.onTick(at);
                at += kFrame;
                scene.render(&image);
            }
            // One first tick of 0.016 s takes a fresh scene to the same clock.
            LiveThemeScene fresh({kind, (scene.time() - 12.4) / 0.016, 0, true, particles, false});
            fresh.resize(scene.size());
            fresh.onTick(microseconds(0));
            ASSERT_NEAR(fresh.time(), scene.time(), 1e-9);
            QImage whole(scene.size(), QImage::Format_ARGB32_Premultiplied);
            fresh.render(&whole);
            EXPECT_LE(largestChannelDifference(image, whole), 1)
                << models::toName(kind).toStdString() << (particles ? " with particles" : "") << " at "
                << size.width() << "x" << size.height();
        }
    }
    EXPECT_GE(kinds, 1);
}

// Under a pointer the kept layers move with the parallax: while it eases
// and after it rests, through steps of the drifting parts (the layers over
// the moving part kept or repainted over their last picture), the frame is
// the one painted whole after a resize, which keeps nothing.
TEST(LiveThemeSceneChanges, KeptLayersUnderAMovedPointerAreTheWholeFrames)
{
    for (const LiveSceneKind kind : {LiveSceneKind::koiPond, LiveSceneKind::noirRain, LiveSceneKind::skylineSignal,
                                     LiveSceneKind::forestMist, LiveSceneKind::magicalPrism, LiveSceneKind::cozyAsmr}) {
        const std::string name = models::toName(kind).toStdString();
        ShownScene shown({kind, 1.0, 0, true, true, false});
        LiveThemeScene& scene = *shown.scene;
        QImage frame(scene.size(), QImage::Format_ARGB32_Premultiplied);
        scene.render(&frame);
        shown.mouse(QEvent::MouseMove, QPoint(1350, 120));
        for (int i = 0; i < 64; ++i) {
            shown.tick();
            scene.render(&frame);
        }
        const QPointF rested = scene.pointer();
        shown.tick();
        scene.render(&frame);
        ASSERT_EQ(scene.pointer(), rested) << name;
        ASSERT_GT(std::abs(rested.x()), 0.9) << name;
        QImage away(640, 360, QImage::Format_ARGB32_Premultiplied);
        scene.resize(away.size());
        scene.render(&away);
        scene.resize(frame.size());
        QImage whole(frame.size(), QImage::Format_ARGB32_Premultiplied);
        scene.render(&whole);
        EXPECT_LE(largestChannelDifference(frame, whole), 1) << name;
    }
}

// A frame repainted within the moving boxes takes the cells no moving part
// of the background meets from the layers kept blended together, updated
// where a step of the drifting parts changed them: under a rested pointer
// (the kept parts moved by the parallax) and through many such steps, the
// frame is still the one painted whole.
TEST(LiveThemeSceneChanges, LayersKeptBlendedTogetherThroughDriftStepsAreTheWholeFrames)
{
    for (const LiveSceneKind kind :
         {LiveSceneKind::cozyAsmr, LiveSceneKind::magicalPrism, LiveSceneKind::noirRain, LiveSceneKind::bunnyMeadow}) {
        const std::string name = models::toName(kind).toStdString();
        ShownScene shown({kind, 1.0, 0, true, true, false});
        LiveThemeScene& scene = *shown.scene;
        QImage frame(scene.size(), QImage::Format_ARGB32_Premultiplied);
        scene.render(&frame);
        shown.mouse(QEvent::MouseMove, QPoint(40, 820));
        for (int i = 0; i < 70; ++i) {
            shown.tick();
            scene.render(&frame);
        }
        const QPointF rested = scene.pointer();
        ASSERT_GT(std::abs(rested.y()), 0.9) << name;
        for (int i = 0; i < 40; ++i) {
            shown.tick();
            scene.render(&frame);
        }
        ASSERT_EQ(scene.pointer(), rested) << name;
        QImage away(640, 360, QImage::Format_ARGB32_Premultiplied);
        scene.resize(away.size());
        scene.render(&away);
        scene.resize(frame.size());
        QImage whole(frame.size(), QImage::Format_ARGB32_Premultiplied);
        scene.render(&whole);
        EXPECT_LE(largestChannelDifference(frame, whole), 1) << name;
    }
}

TEST(LiveThemeSceneClock, AnimatesOnlyAboveTheSpeedFloorAndWhileShown)
{
    struct Case {
        double speed;
        bool still;
        bool animates;
    };
    for (const Case& c : {Case{0.001, false, false}, Case{0.0011, false, true}, Case{std::nan(""), false, false},
                          Case{-1, false, false}, Case{1, true, false}}) {
        ShownScene shown({LiveSceneKind::koiPond, c.speed, 0, true, true, c.still});
        EXPECT_EQ(shown.scene->isTicking(), c.animates) << c.speed;
    }
    ShownScene shown(koi(1));
    shown.window.hide();
    EXPECT_FALSE(shown.scene->isTicking());
    const double frozen = shown.scene->time();
    shown.window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    EXPECT_TRUE(shown.scene->isTicking());
    EXPECT_GE(shown.scene->time(), frozen); // the clock goes on where it was
    shown.window.showMinimized();
    QTest::qWait(50);
    if (shown.window.windowState() & Qt::WindowMinimized)
        EXPECT_FALSE(shown.scene->isTicking());
}

TEST(LiveThemeSceneClock, HoversEaseThePointerAndRestNearTheTarget)
{
    struct Case {
        int x;
        int ticks;
        double x0;
    };
    for (const Case& c : {Case{1360, 41, 0.99717}, Case{1020, 10, 0.38046}}) {
        ShownScene shown(koi(1));
        shown.mouse(QEvent::MouseMove, QPoint(c.x, 430));
        for (int i = 0; i < c.ticks; ++i)
            shown.tick();
        EXPECT_NEAR(shown.scene->pointer().x(), c.x0, 1e-5) << c.x;
        EXPECT_NEAR(shown.scene->pointer().y(), 0.0, 1e-3);
        if (c.x == 1360) { // at rest: further ticks leave it
            shown.tick();
            EXPECT_NEAR(shown.scene->pointer().x(), c.x0, 1e-5);
        }
    }
}

TEST(LiveThemeSceneClock, WithoutTheBackgroundPointerInputChangesNothing)
{
    ShownScene shown(koi(1, false));
    ASSERT_TRUE(shown.scene->isTicking());
    shown.mouse(QEvent::MouseMove, QPoint(1300, 100));
    shown.press(QPoint(1300, 100));
    for (int i = 0; i < 5; ++i)
        shown.tick();
    EXPECT_EQ(shown.scene->boost(), 0.0);
    EXPECT_EQ(shown.scene->pointer(), QPointF());
}

TEST(LiveScenePainterFrame, ParallaxScalesAboutTheCentreAgainstThePointer)
{
    LiveScenePainter painter;
    painter.pointer = QPointF(0.5, -1);
    QTransform seen;
    record(QSize(1360, 860), [&](QPainter& p) {
        painter.withDepth(p, QSizeF(1360, 860), 6, [&] { seen = p.worldTransform(); });
        EXPECT_TRUE(p.worldTransform().isIdentity()); // restored
    });
    EXPECT_NEAR(seen.m11(), 1.013953, 1e-6);
    const QPointF centre = seen.map(QPointF(680, 430));
    EXPECT_NEAR(centre.x(), 676.958, 1e-3);
    EXPECT_NEAR(centre.y(), 436.084, 1e-3);

    painter.pointer = QPointF();
    record(QSize(100, 100), [&](QPainter& p) {
        painter.withDepth(p, QSizeF(100, 100), 16, [&] { EXPECT_TRUE(p.worldTransform().isIdentity()); });
    });
    // A pointer eased back towards the centre stays a hair away from it, and
    // the layer stays enlarged.
    painter.pointer = QPointF(1e-13, 0);
    record(QSize(100, 100), [&](QPainter& p) {
        painter.withDepth(p, QSizeF(100, 100), 16, [&] { EXPECT_NEAR(p.worldTransform().m11(), 1.32, 1e-12); });
    });
}

TEST(LiveScenePainterFrame, HashAndRidge)
{
    EXPECT_NEAR(LiveScenePainter::hash(1, 0), 0.325624, 1e-6);
    EXPECT_NEAR(LiveScenePainter::hash(3, 811), 0.919289, 1e-6);

    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        LiveScenePainter::drawMountainRidge(p, QSizeF(100, 100), Qt::black, 7, 0, 0.5);
    }
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(qAlpha(image.pixel(x, 50)), 255) << x;
        EXPECT_EQ(qAlpha(image.pixel(x, 49)), 0) << x;
    }

    // A glow of no radius or opacity draws nothing.
    const auto none = record(QSize(50, 50), [](QPainter& p) {
        LiveScenePainter::softGlow(p, QPointF(10, 10), 0xFFFFFFFF, 0, 1);
        LiveScenePainter::softGlow(p, QPointF(10, 10), 0xFFFFFFFF, 5, -0.2);
    });
    EXPECT_TRUE(none.isEmpty());
}

TEST(LiveScenePainterFrame, EveryKindIsPureAndBadSizesAreHarmless)
{
    for (const LiveSceneKind kind : models::LiveSceneKindX::all()) {
        const LiveScenePainter painter{kind, true, true, QPointF(0.3, -0.2)};
        EXPECT_EQ(paintedScene(painter, QSize(320, 200), 12.4), paintedScene(painter, QSize(320, 200), 12.4))
            << models::toName(kind).toStdString();
        const auto calls = record(QSize(1, 1), [&](QPainter& p) { painter.paint(p, QSizeF(1, 1), 12.4); });
        EXPECT_FALSE(calls.isEmpty());
        for (const RecordedCall& call : calls) {
            const QRectF b = call.bounds();
            ASSERT_TRUE(std::isfinite(b.x()) && std::isfinite(b.y()) && std::isfinite(b.width()) &&
                        std::isfinite(b.height()))
                << models::toName(kind).toStdString();
        }
        (void)paintedScene(painter, QSize(1, 1), 0);
        EXPECT_TRUE(record(QSize(10, 500), [&](QPainter& p) { painter.paint(p, QSizeF(0, 500), 12.4); }).isEmpty());
    }
}

} // namespace
} // namespace tavrin::widgets

namespace tavrin::widgets {
namespace {

using models::LiveSceneKind;
using test::RecordedCall;
using test::RecordingPaintDevice;

const QSizeF kCanvas(1000, 600);

QList<RecordedCall> layer(void (*painter)(QPainter&, QSizeF, double))
{
    RecordingPaintDevice device(kCanvas.toSize());
    {
        QPainter p(&device);
        painter(p, kCanvas, 12.4);
    }
    return device.calls();
}

QColor centreColour(const RecordedCall& call)
{
    const QGradientStops stops = call.brush.gradient()->stops();
    return stops.first().second;
}

TEST(LiveScenePainterLayers, RainSnowAndRipplesAtTheirFirstFrame)
{
    const auto storm = layer(&LiveScenePainter::ptStormRain);
    ASSERT_EQ(storm.size(), 62);
    EXPECT_NEAR(storm[0].lineAt.x1(), 142.85, 0.01);
    EXPECT_NEAR(storm[0].lineAt.y1(), 51.87, 0.01);
    EXPECT_NEAR(storm[0].lineAt.x2(), 139.06, 0.01);
    EXPECT_NEAR(storm[0].lineAt.y2(), 75.53, 0.01);

    const auto snow = layer(&LiveScenePainter::ptSnowflakes);
    int glows = 0, flakes = 0;
    for (const RecordedCall& call : snow) {
        ASSERT_EQ(call.kind, RecordedCall::ellipse);
        (call.gradientFill() ? glows : flakes) += 1;
    }
    EXPECT_EQ(flakes, 64);
    EXPECT_EQ(glows, 32);

    // Site 0's two rings come first; each is 0.6 as tall as it is wide.
    const auto ripples = layer(&LiveScenePainter::ptKoiRipples);
    ASSERT_GE(ripples.size(), 2);
    EXPECT_NEAR(ripples[0].logical.width() / 2, 16.61, 0.01);
    EXPECT_NEAR(ripples[1].logical.width() / 2, 9.11, 0.01);
    EXPECT_NEAR(ripples[0].logical.height() / ripples[0].logical.width(), 0.6, 1e-9);

    // Every other rain and drift layer draws its fixed count of pieces.
    struct Count {
        void (*painter)(QPainter&, QSizeF, double);
        int calls;
    };
    for (const Count& c : {Count{&LiveScenePainter::ptNoirRain, 54}, Count{&LiveScenePainter::ptSkylineSignal, 56},
                           Count{&LiveScenePainter::ptNeonRain, 48 + 40}, Count{&LiveScenePainter::ptMapleLeaves, 30},
                           Count{&LiveScenePainter::ptSakuraPetals, 36}, Count{&LiveScenePainter::ptDandelions, 56},
                           Count{&LiveScenePainter::ptSummerBreeze, 6 + 18}, Count{&LiveScenePainter::ptCafeSteam, 6 + 44}})
        EXPECT_EQ(layer(c.painter).size(), c.calls);
    // The two meadows share their seeds.
    const LiveScenePainter spring{LiveSceneKind::springMeadow, false, true, {}};
    const LiveScenePainter bunny{LiveSceneKind::bunnyMeadow, false, true, {}};
    EXPECT_EQ(paintedScene(spring, QSize(400, 300), 12.4), paintedScene(bunny, QSize(400, 300), 12.4));
}

TEST(LiveScenePainterLayers, KoiSwimTheirLoopsWithTheirPatches)
{
    const KoiPose koi0 = LiveScenePainter::koiPose(0, kCanvas, 12.4);
    EXPECT_NEAR(koi0.length, 136.02, 0.01);
    EXPECT_NEAR(koi0.position.x(), 831.17, 0.01);
    EXPECT_NEAR(koi0.position.y(), 514.51, 0.01);
    EXPECT_EQ(koi0.burst, 0.0);
    EXPECT_GE(koi0.intoCycle, 1.6);

    // The path runs on through a dash's end and a cycle's turn.
    for (int k = 0; k < 6; ++k)
        for (double t = 0; t < 40; t += 0.05) {
            const QPointF a = LiveScenePainter::koiPose(k, kCanvas, t).position;
            const QPointF b = LiveScenePainter::koiPose(k, kCanvas, t + 0.01).position;
            ASSERT_LT(QLineF(a, b).length(), 2.0) << k << " " << t;
        }

    static const QList<QRgb> patchColours{0xFFE5482A, 0xFFFFE1A0, 0xFF1E1B1B, 0xFFF8F4EC, 0xFFF08A2E, 0xFF8FA6BD};
    int patches = 0;
    for (const RecordedCall& call : layer(&LiveScenePainter::bgKoiPond))
        if (call.kind == RecordedCall::ellipse && call.clipped && call.brush.style() == Qt::RadialGradientPattern &&
            patchColours.contains(centreColour(call).rgba()))
            ++patches;
    EXPECT_EQ(patches, 22);
}

TEST(LiveScenePainterLayers, ThePondsPixels)
{
    const QImage pond = paintedScene(LiveScenePainter{LiveSceneKind::koiPond, true, false, {}}, QSize(1000, 600), 12.4);
    EXPECT_EQ(pond.pixel(728, 392), 0xFFFFE08Au);
    const QRgb corner = pond.pixel(0, 0);
    EXPECT_NEAR(qRed(corner), 14, 2);
    EXPECT_NEAR(qGreen(corner), 56, 2);
    EXPECT_NEAR(qBlue(corner), 72, 2);
}

} // namespace
} // namespace tavrin::widgets

