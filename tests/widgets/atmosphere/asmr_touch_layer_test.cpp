// The touch effects: the kind of each pack, the rain taps and their
// lightning, the bubbles' hits, the automatic events and their schedules,
// the catcher's taps and holds, the one tap per press where a catcher
// covers the layer, and the painter's flash, ripple, sparks, glows and the
// boxes a frame draws within.
#include "widgets/atmosphere/asmr_touch_layer.h"

#include "support/recording_paint_device.h"
#include "theme/soft_blur.h"
#include "theme/theme_pack.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::widgets {
namespace {

using models::AmbientSound;
using std::chrono::microseconds;
using test::RecordedCall;

// Sets only the id and the sound, the two things the choice of a touch kind is tested on. With an
// id no rule knows, such as "mine", the sound decides.
theme::ThemePack packOf(const char* id, AmbientSound sound = AmbientSound::meditation)
{
    theme::ThemePack pack;
    pack.id = QString::fromUtf8(id);
    pack.sound = sound;
    return pack;
}

// Gives a field ready for taps: pack set, active and laid out at 800 x 400 unless told otherwise.
// Passing an empty size imitates a field before its first layout.
AsmrTouchField activeField(const theme::ThemePack& pack, QSizeF size = {800, 400})
{
    AsmrTouchField field(7);
    field.setPack(pack);
    field.setActive(true);
    field.setSize(size);
    return field;
}

// Counts the flashes still in the effect list, not all that ever happened: a field that is stepped
// drops effects once they end.
int thunders(const AsmrTouchField& field)
{
    return int(std::count_if(field.effects().begin(), field.effects().end(),
                             [](const TouchEffect& e) { return e.thunder; }));
}

TEST(AsmrTouchFor, PacksMapToTheirKindsByIdThenBySound)
{
    struct Case {
        theme::ThemePack pack;
        AsmrTouch kind;
        bool stormy;
    };
    // Several rows set the id against the sound to show that the id wins: "koi" with a fireplace
    // is still bubble, "winter" with rain still snow and "cafelofi" with rain still fire. The rows
    // with "mine" have no id rule, so their kind comes from the sound. Storminess is separate from
    // the kind: monk and sentinel are both rain, and just sentinel is stormy.
    const Case cases[] = {
        {theme::themePackById(QStringLiteral("monk")), AsmrTouch::rain, false},
        {theme::themePackById(QStringLiteral("sentinel")), AsmrTouch::rain, true},
        {theme::themePackById(QStringLiteral("nightowl")), AsmrTouch::sparkle, false},
        {theme::themePackById(QStringLiteral("mermaid")), AsmrTouch::bubble, false},
        {packOf("zen", AmbientSound::ocean), AsmrTouch::bubble, false},
        {packOf("winter", AmbientSound::rain), AsmrTouch::snow, false},
        {packOf("koi", AmbientSound::fireplace), AsmrTouch::bubble, false},
        {packOf("mine", AmbientSound::lofiRain), AsmrTouch::rain, false},
        {packOf("mine", AmbientSound::fireplace), AsmrTouch::fire, false},
        {packOf("mine", AmbientSound::winterWind), AsmrTouch::snow, false},
        {packOf("mine", AmbientSound::koiPond), AsmrTouch::bubble, false},
        {packOf("cafelofi", AmbientSound::rain), AsmrTouch::fire, false},
        {packOf("mine", AmbientSound::crystalChimes), AsmrTouch::sparkle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack.id.toStdString() + " " + models::toName(c.pack.sound).toStdString());
        ASSERT_FALSE(c.pack.id.isEmpty());
        EXPECT_EQ(asmrTouchFor(c.pack), c.kind);
        EXPECT_EQ(isStormyPack(c.pack.id), c.stormy);
    }
    EXPECT_TRUE(isPastelPack(QStringLiteral("bunny")));
    EXPECT_FALSE(isPastelPack(QStringLiteral("koi")));
}

TEST(AsmrTouchField, ThreeQuickRainTapsFlashOnceAndTheNextFlashWaitsSixSeconds)
{
    AsmrTouchField field = activeField(packOf("monk"));
    struct Tap {
        double at;
        bool thunder;
    };
    // The first three taps lie within 2.4 s, so the third flashes. The taps at 7.0, 7.5 and 8.0
    // are again three quick ones, but 8.0 is only 5.6 s after the flash at 2.4, so it stays quiet.
    // At 8.5 the gap is 6.1 s and the next flash comes.
    const Tap taps[] = {{0, false}, {1.0, false}, {2.4, true}, {7.0, false}, {7.5, false}, {8.0, false}, {8.5, true}};
    int flashes = 0;
    for (const Tap& t : taps) {
        SCOPED_TRACE(t.at);
        // Sets the time directly instead of stepping, so no effect is aged out between taps.
        field.setClock(t.at);
        const QList<TouchSound> sounds = field.tap({400, 100});
        flashes += t.thunder;
        EXPECT_EQ(sounds, t.thunder ? (QList<TouchSound>{TouchSound::drip, TouchSound::thunder})
                                    : QList<TouchSound>{TouchSound::drip});
        // Compared with a running total, since the earlier flash is still in the list when the
        // second is added.
        EXPECT_EQ(thunders(field), flashes);
    }

    // Rings only in the lowest quarter: y 301 of 400 has them, y 300 only the splash.
    AsmrTouchField rings = activeField(packOf("monk"));
    // Three quarters of 400 is 300 and the limit itself is excluded, so 301 gets rings and 300
    // does not.
    rings.tap({10, 301});
    rings.tap({10, 300});
    ASSERT_EQ(rings.effects().size(), 2);
    EXPECT_TRUE(rings.effects()[0].rings);
    EXPECT_FALSE(rings.effects()[1].rings);
    // Before the first layout every tap has rings.
    AsmrTouchField unlaid = activeField(packOf("monk"), QSizeF());
    unlaid.tap({10, 10});
    EXPECT_TRUE(unlaid.effects().at(0).rings);
}

TEST(AsmrTouchField, ABubbleTapPopsWithinTenPixelsOfTheRimElseAddsABubble)
{
    struct Case {
        double distance;
        bool pops;
    };
    // The bubble's radius is 20, so ten pixels beyond its rim is 30 from the centre, with one case
    // on either side of that.
    for (const Case& c : {Case{29.5, true}, Case{30.5, false}}) {
        SCOPED_TRACE(c.distance);
        AsmrTouchField field = activeField(theme::themePackById(QStringLiteral("mermaid")));
        // The values are x, y, radius, rising speed, a fifth value left at zero here, and the
        // height at which the bubble pops by itself. A pop height of -1e9 is out of reach, so only
        // a tap can pop this one.
        field.bubbles().append({100, 100, 20, 0, 0, -1e9});
        // The steps 0.6 and 0.8 form a direction of length one, so the tap lies exactly the wanted
        // distance away: 29.5 becomes 17.7 across and 23.6 down. A check that looked at each axis
        // alone would get the 30.5 case wrong.
        const QList<TouchSound> sounds = field.tap({100 + c.distance * 0.6, 100 + c.distance * 0.8});
        EXPECT_EQ(sounds, QList<TouchSound>{TouchSound::pop});
        if (c.pops) {
            EXPECT_TRUE(field.bubbles().isEmpty());
            ASSERT_EQ(field.effects().size(), 1);
            // The pop shows at the bubble's centre, not where the finger landed.
            EXPECT_EQ(field.effects()[0].pos, QPointF(100, 100));
        } else {
            ASSERT_EQ(field.bubbles().size(), 2);
            const TouchBubble& added = field.bubbles()[1];
            // A bubble made by a tap pops at -40, above the top edge, so it can float right out of
            // view.
            EXPECT_DOUBLE_EQ(added.popAt, -40);
            EXPECT_GE(added.radius, 12);
            EXPECT_LT(added.radius, 22);
            EXPECT_TRUE(field.effects().isEmpty());
        }
    }
    // Of two bubbles hit, the later one pops.
    AsmrTouchField two = activeField(theme::themePackById(QStringLiteral("mermaid")));
    two.bubbles().append({100, 100, 20, 0, 0, -1e9});
    two.bubbles().append({110, 100, 20, 0, 0, -1e9});
    // The tap is 5 px from both centres, so distance cannot decide between them and the order in
    // the list does.
    two.tap({105, 100});
    ASSERT_EQ(two.bubbles().size(), 1);
    EXPECT_EQ(two.bubbles()[0].x, 100);
}

TEST(AsmrTouchField, AutomaticEventsKeepTheirSchedules)
{
    // A star burst on the first tick at 1.5 s or later, the next 1.2 to 3.0 s on.
    AsmrTouchField sparkle = activeField(theme::themePackById(QStringLiteral("nightowl")));
    // The limit of 5 s ends the loop if no burst ever comes, and the checks below then fail
    // instead of the test hanging.
    while (sparkle.effects().isEmpty() && sparkle.clock() < 5)
        sparkle.step(0.05);
    EXPECT_GE(sparkle.clock(), 1.5);
    // Steps are 0.05 s long, so the first tick at or after 1.5 s must come before 1.55 s.
    EXPECT_LT(sparkle.clock(), 1.5 + 0.05);
    const double first = sparkle.clock();
    EXPECT_GE(sparkle.nextAuto() - first, 1.2);
    EXPECT_LE(sparkle.nextAuto() - first, 3.0);
    for (const TouchEffect& e : sparkle.effects()) {
        EXPECT_FALSE(e.rings);
        EXPECT_GE(e.scale, 0.45);
        EXPECT_LT(e.scale, 0.85);
        EXPECT_EQ(e.color, kTouchWhite); // not a pastel pack
    }

    // A stormy pack flashes at 40 s, then every 45 to 105 s, without a sound.
    AsmrTouchField storm = activeField(theme::themePackById(QStringLiteral("sentinel")));
    // Negative means no flash seen yet. It is set once, so the gap is measured at the first flash
    // even though the loop goes on to 200 s.
    double firstFlash = -1;
    while (storm.clock() < 200) {
        storm.step(0.05);
        if (thunders(storm) > 0 && firstFlash < 0) {
            firstFlash = storm.clock();
            // Taken on the very tick of the flash, when the next time has just been drawn. Read
            // later, nextStorm could already belong to another flash.
            const double gap = storm.nextStorm() - firstFlash;
            EXPECT_GE(gap, 45);
            EXPECT_LE(gap, 105);
        }
    }
    EXPECT_GE(firstFlash, 40);
    EXPECT_LT(firstFlash, 40.05);

    // No automatic bubble while six float.
    AsmrTouchField bubbles = activeField(theme::themePackById(QStringLiteral("mermaid")));
    // Speed zero and an unreachable pop height keep these six in place, so the count can change
    // only through spawning. The 200 steps below make 10 s.
    for (int i = 0; i < 6; ++i)
        bubbles.bubbles().append({100.0 + 50 * i, 200, 10, 0, 0, -1e9});
    for (int i = 0; i < 200; ++i)
        bubbles.step(0.05);
    EXPECT_EQ(bubbles.bubbles().size(), 6);
    // One popped by a tap: the next spawn comes.
    bubbles.tap({100, 200});
    // The tap removed the first bubble alone, as the next centre is 50 px off and a hit reaches
    // 20. The fifth is replaced within 0.2 s because the spawn was held back by the count and not
    // put off by a full interval.
    for (int i = 0; i < 4; ++i)
        bubbles.step(0.05);
    EXPECT_EQ(bubbles.bubbles().size(), 6);

    // Inactive: taps and ticks make nothing.
    AsmrTouchField idle = activeField(theme::themePackById(QStringLiteral("nightowl")));
    // The 100 steps below last 5 s, well past the 1.5 s at which an active field of this pack has
    // its first burst.
    idle.setActive(false);
    EXPECT_TRUE(idle.tap({10, 10}).isEmpty());
    for (int i = 0; i < 100; ++i)
        idle.step(0.05);
    EXPECT_TRUE(idle.effects().isEmpty());
}

TEST(AsmrTouchField, FloatingBubblesRiseAndPopIntoEffects)
{
    AsmrTouchField field = activeField(theme::themePackById(QStringLiteral("mermaid")));
    // It rises 30 px a second and pops at y 95. One step of 0.05 s moves it 1.5 px, from 100 to
    // 98.5.
    field.bubbles().append({200, 100, 10, 30, 0, 95});
    field.step(0.05);
    ASSERT_EQ(field.bubbles().size(), 1);
    EXPECT_NEAR(field.bubbles()[0].y, 98.5, 1e-9);
    // The next steps give 97, 95.5 and 94, so the last of the three crosses 95 and turns the
    // bubble into an effect.
    for (int i = 0; i < 3; ++i)
        field.step(0.05);
    // Popped at y <= 95 (a new one may have spawned meanwhile, lower down).
    ASSERT_FALSE(field.effects().isEmpty());
    EXPECT_DOUBLE_EQ(field.effects()[0].scale, 0.8);
    EXPECT_TRUE(field.effects()[0].rings);
    // A pastel pack's pops take a pastel.
    EXPECT_NE(field.effects()[0].color, kTouchWhite);
    // A new pack id empties the screen; the same id keeps it.
    field.setPack(theme::themePackById(QStringLiteral("mermaid")));
    // Setting an equal pack again must not wipe running effects: only a change of id clears them.
    EXPECT_FALSE(field.effects().isEmpty());
    field.setPack(theme::themePackById(QStringLiteral("koi")));
    EXPECT_TRUE(field.effects().isEmpty());
    EXPECT_TRUE(field.bubbles().isEmpty());
}

// ---- the catcher and the layer in a window ----

class TouchWindow : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 400);
        // The window owns the layer as its parent, so the fixture never deletes it. The sink set
        // below records each sound in place of playing it, letting the tests count them.
        layer = new AsmrTouchLayer(theme::themePackById(QStringLiteral("nightowl")), true, &window);
        layer->setGeometry(0, 0, 800, 400);
        layer->setSoundSink([this](TouchSound s) { sounds.append(s); });
    }

    // Goes through the native window and not to a chosen widget, so Qt's own hit testing decides
    // who gets the press. The window must have been shown first, as there is no window handle
    // before that.
    void pressAt(QPoint local)
    {
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, local);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, local);
    }

    QWidget window;
    AsmrTouchLayer* layer = nullptr;
    QList<TouchSound> sounds;
};

// Sends one event straight to the target, bypassing hit testing. The buttons argument is the state
// after the event: still Left during a move, none on a release.
void sendMouse(QWidget* target, QEvent::Type type, QPointF local, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, local, target->mapToGlobal(local), Qt::LeftButton, buttons, {});
    QCoreApplication::sendEvent(target, &e);
}

TEST_F(TouchWindow, APressIsOneTapWhetherItReachesTheLayerOrACatcherOverIt)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Nothing over the layer: the press reaches it.
    pressAt({100, 100});
    EXPECT_EQ(layer->field().effects().size(), 1);
    EXPECT_EQ(sounds, QList<TouchSound>{TouchSound::chime});

    // A catcher over it: still one tap, through asmrTaps.
    auto* catcher = new AsmrTapCatcher(&window);
    catcher->setGeometry(0, 0, 800, 400);
    catcher->show();
    // The tap channel is shared by the process, so its count is compared with an earlier reading
    // and not with a fixed number.
    const quint64 before = asmrTaps().sequence();
    pressAt({200, 200});
    EXPECT_EQ(asmrTaps().sequence(), before + 1);
    // One more and not two: the press reaches the layer through the channel alone, as the catcher
    // above it takes the mouse event.
    EXPECT_EQ(layer->field().effects().size(), 2);
    EXPECT_EQ(layer->field().effects().last().pos, QPointF(200, 200));
    // Two taps on one spot notify twice.
    pressAt({200, 200});
    EXPECT_EQ(layer->field().effects().size(), 3);

    // A button over both keeps its press.
    auto* button = new QPushButton(QStringLiteral("Tile"), &window);
    // Created last, so it is stacked above the catcher. The press at (520, 120) falls inside its
    // rectangle and goes no further.
    button->setGeometry(500, 100, 100, 50);
    button->show();
    pressAt({520, 120});
    EXPECT_EQ(layer->field().effects().size(), 3);
    EXPECT_EQ(sounds.size(), 3);

    // Hidden, a forwarded tap does nothing; inactive, neither does a press.
    layer->hide();
    // Published by hand, so nothing but the layer's own visibility can stop it.
    asmrTaps().publish(layer->mapToGlobal(QPointF(300, 300)));
    EXPECT_EQ(layer->field().effects().size(), 3);
    layer->show();
    // The press still lands on the catcher and is forwarded; it is the inactive layer that ignores
    // it.
    layer->setActive(false);
    pressAt({300, 300});
    EXPECT_EQ(layer->field().effects().size(), 3);
    EXPECT_EQ(sounds.size(), 3);
}

TEST_F(TouchWindow, AHoldIsAPressKeptStillForFourHundredEightyMilliseconds)
{
    auto* catcher = new AsmrTapCatcher(&window);
    catcher->setGeometry(0, 0, 800, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        const char* name;
        double move;
        int holds;
    };
    // The two drifts sit on either side of the allowed movement: 11 px still counts as kept still
    // and 13 px cancels the hold.
    for (const Case& c : {Case{"still", 0, 1}, Case{"11 px off", 11, 1}, Case{"13 px off", 13, 0}}) {
        SCOPED_TRACE(c.name);
        const quint64 before = asmrHolds().sequence();
        sendMouse(catcher, QEvent::MouseButtonPress, {300, 200}, Qt::LeftButton);
        if (c.move > 0)
            sendMouse(catcher, QEvent::MouseMove, {300 + c.move, 200}, Qt::LeftButton);
        // Runs the event loop so that the hold timer can fire, with 150 ms to spare for a slow
        // machine.
        QTest::qWait(AsmrTapCatcher::kHoldMs + 150);
        sendMouse(catcher, QEvent::MouseButtonRelease, {300 + c.move, 200}, Qt::NoButton);
        EXPECT_EQ(asmrHolds().sequence() - before, quint64(c.holds));
        // The hold reports where the press began: even after the 11 px drift it is at (300, 200),
        // in global coordinates.
        if (c.holds)
            EXPECT_EQ(asmrHolds().value(), catcher->mapToGlobal(QPointF(300, 200)));
    }
    // Let go early: a tap and no hold.
    const quint64 holds = asmrHolds().sequence();
    sendMouse(catcher, QEvent::MouseButtonPress, {300, 200}, Qt::LeftButton);
    sendMouse(catcher, QEvent::MouseButtonRelease, {300, 200}, Qt::NoButton);
    // Waits as long as the real holds did, so a timer left running after the release would be
    // noticed.
    QTest::qWait(AsmrTapCatcher::kHoldMs + 150);
    EXPECT_EQ(asmrHolds().sequence(), holds);
}

TEST_F(TouchWindow, TheTickerRunsWhileActiveAndStopsOnceTheLastEffectOfAnInactiveLayerEnds)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(layer->isTicking());
    // Tapped before the layer is switched off, as an inactive layer takes no taps. The one effect
    // left must keep the ticker alive until it ends.
    layer->tapAt({50, 50});
    layer->setActive(false);
    auto at = microseconds(0);
    layer->onTick(at);
    EXPECT_TRUE(layer->isTicking());
    // The value passed on is the running time and not the length of a step. Forty ticks of 50 ms
    // allow up to 2 s, more than the effect needs, and the loop leaves as soon as the ticker
    // stops.
    for (int i = 0; i < 40 && layer->isTicking(); ++i) {
        at += microseconds(50'000);
        layer->onTick(at);
    }
    EXPECT_FALSE(layer->isTicking());
    EXPECT_TRUE(layer->field().effects().isEmpty());
    // Together the limits show that the ticker neither stopped while the effect was still running
    // nor kept on idly after its end.
    EXPECT_GT(layer->field().clock(), 1.6);
    EXPECT_LT(layer->field().clock(), 1.75);
}

// ---- the painter ----

QImage paintOverBlack(const TouchPainter& painter, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // On opaque black a pixel's channels are simply the painted colour times its coverage, so
    // faint overlays can be checked as plain numbers.
    image.fill(0xFF000000);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

QList<RecordedCall> recordPaint(const TouchPainter& painter, QSize size)
{
    test::RecordingPaintDevice device(size);
    {
        // The inner block ends the painter before the calls are read, so the drawing is complete
        // by then.
        QPainter p(&device);
        painter.paint(p, QSizeF(size));
    }
    return device.calls();
}

TEST(TouchPainter, TheLightningFlashIsTwoPulsesOverTheWholeCanvas)
{
    // The values are position, start time, seed, thunder, colour, scale and rings. The start is 0,
    // so the clock given to the painter is also the effect's age. The scale and position have no
    // bearing on a flash that fills the canvas.
    const QList<TouchEffect> flash{{QPointF(0, 0), 0, 0, true, kTouchWhite, 1, true}};
    struct Case {
        double age;
        int r, g, b;
    };
    // 0.06 s lies in the first pulse, 0.15 s in the dark gap, 0.28 s in the weaker second pulse
    // and 0.4 s after both.
    for (const Case& c : {Case{0.06, 24, 26, 28}, Case{0.15, 0, 0, 0}, Case{0.28, 15, 15, 17}, Case{0.4, 0, 0, 0}}) {
        SCOPED_TRACE(c.age);
        const QImage image = paintOverBlack({c.age, AsmrTouch::rain, &flash, nullptr, kTouchWhite}, {200, 100});
        // Two opposite corners and a point between them must match, which rules out a flash drawn
        // around the effect's position.
        for (QPoint at : {QPoint(0, 0), QPoint(199, 99), QPoint(120, 40)}) {
            const QColor px = image.pixelColor(at);
            EXPECT_NEAR(px.red(), c.r, 1);
            EXPECT_NEAR(px.green(), c.g, 1);
            EXPECT_NEAR(px.blue(), c.b, 1);
        }
    }
}

TEST(TouchPainter, RipplesSparksAndBurstsFollowTheirAge)
{
    // A ripple at 0.7 s: the first ring 94.16 x 42.37, stroke 0.7 at alpha 0.275.
    const QList<TouchEffect> ripple{{QPointF(400, 300), 0, 5, false, kTouchWhite, 1, true}};
    QList<RecordedCall> calls = recordPaint({0.7, AsmrTouch::rain, &ripple, nullptr, kTouchWhite}, {800, 600});
    // Several ellipses may be recorded, so the first ring is picked out by its stroke width. Fills
    // without a pen are skipped, as their width means nothing.
    const auto ring = std::find_if(calls.begin(), calls.end(), [](const RecordedCall& c) {
        return c.kind == RecordedCall::ellipse && c.pen.style() != Qt::NoPen && std::abs(c.pen.widthF() - 0.7) < 1e-6;
    });
    ASSERT_NE(ring, calls.end());
    EXPECT_NEAR(ring->logical.width(), 94.16, 0.01);
    EXPECT_NEAR(ring->logical.height(), 42.37, 0.01);
    EXPECT_EQ(ring->logical.center(), QPointF(400, 300));
    EXPECT_NEAR(ring->pen.color().alphaF(), 0.275, 0.003);
    // No splash after 0.5 s, and without rings nothing at all.
    const QList<TouchEffect> splashOnly{{QPointF(400, 300), 0, 5, false, kTouchWhite, 1, false}};
    EXPECT_TRUE(recordPaint({0.7, AsmrTouch::rain, &splashOnly, nullptr, kTouchWhite}, {800, 600}).isEmpty());
    // The same effect at 0.2 s does draw, so the empty result above is due to its age and not to a
    // splash that never shows.
    EXPECT_EQ(recordPaint({0.2, AsmrTouch::rain, &splashOnly, nullptr, kTouchWhite}, {800, 600}).size(), 7);

    // White sparks at mid-life are (255, 165, 90); pastel sparks keep the pastel.
    for (quint32 color : {kTouchWhite, quint32(0xFFB8F2E6)}) {
        const QList<TouchEffect> sparks{{QPointF(400, 300), 0, 9, false, color, 1, true}};
        calls = recordPaint({0.7, AsmrTouch::fire, &sparks, nullptr, kTouchWhite}, {800, 600});
        int circles = 0;
        for (const RecordedCall& c : calls) {
            if (c.kind != RecordedCall::ellipse)
                continue;
            // Only ellipses are counted as sparks; whatever else the effect draws is passed over.
            ++circles;
            const QColor fill = c.brush.color();
            // White acts as a marker for "no colour of its own" and is swapped for the warm tone
            // of that age, while any other colour is used as it is.
            const QColor want = color == kTouchWhite ? QColor(255, 165, 90) : QColor::fromRgba(color);
            EXPECT_EQ(fill.rgb(), want.rgb());
        }
        EXPECT_EQ(circles, 14);
    }

    // A star burst with a white effect takes the accent; ahead of its time it is not drawn.
    const QList<TouchEffect> burst{{QPointF(400, 300), 0, 3, false, kTouchWhite, 1, true}};
    // At 0.2 s the burst's stars are recorded as paths, which tells them from its other drawing.
    // Each must have white mixed with the accent by 0.55.
    calls = recordPaint({0.2, AsmrTouch::sparkle, &burst, nullptr, 0xFF2040FF}, {800, 600});
    int stars = 0;
    for (const RecordedCall& c : calls) {
        if (c.kind == RecordedCall::path) {
            ++stars;
            EXPECT_EQ(c.brush.color().rgb(), QColor::fromRgba(theme::blend(0xFFFFFFFF, 0xFF2040FF, 0.55)).rgb());
        }
    }
    EXPECT_EQ(stars, 10);
    // A clock of -0.1 lies before the effect's start at 0, a case that arises when effects are
    // queued with a later start.
    EXPECT_TRUE(recordPaint({-0.1, AsmrTouch::sparkle, &burst, nullptr, kTouchWhite}, {800, 600}).isEmpty());

    // A bubble: body, rim and highlight, under the effects.
    const QList<TouchBubble> bubbles{{100, 100, 20, 0, 0, -40}};
    EXPECT_EQ(recordPaint({0, AsmrTouch::bubble, nullptr, &bubbles, kTouchWhite}, {800, 600}).size(), 3);
}

// The layer repaints only within each effect's reach: anything drawn beyond
// it would stay on screen as a trail.
TEST(TouchPainter, NoKindDrawsBeyondItsReachAtAnyAge)
{
    const QSize size(900, 900);
    const QPointF centre(450, 450);
    for (AsmrTouch kind : {AsmrTouch::sparkle, AsmrTouch::snow, AsmrTouch::fire, AsmrTouch::rain, AsmrTouch::bubble}) {
        for (double scale : {0.6, 1.0, 1.6}) {
            for (int seed : {1, 77, 4093, 99991}) {
                const QList<TouchEffect> effects{{centre, 0, seed, false, kTouchWhite, scale, true}};
                const double reach = touchEffectReach(effects.first(), kind);
                // Keeps the whole reach inside the 900 px image around its centre at 450. With a
                // larger reach, ink could be cut off at the image's edge and escape the scan.
                ASSERT_LT(reach, 440) << int(kind);
                // Rounds outward to whole pixels, so a pixel partly touched at the edge of the
                // reach is still allowed.
                const QRect within = QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
                // Made once per effect and not cleared between ages, so the ink of the whole life
                // piles up and a single scan checks it all.
                QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
                drawn.fill(Qt::transparent);
                for (double age = 0; age <= touchEffectLife(effects.first()); age += 0.05) {
                    QPainter p(&drawn);
                    TouchPainter{age, kind, &effects, nullptr, 0xFF2040FF}.paint(p, QSizeF(size));
                }
                bool inked = false;
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x) {
                        if (qAlpha(drawn.pixel(x, y)) == 0)
                            continue;
                        inked = true;
                        ASSERT_TRUE(within.contains(x, y))
                            << "kind " << int(kind) << " scale " << scale << " seed " << seed << " at " << x << "," << y;
                    }
                // Guards against an empty pass: an effect that drew nothing would also stay within
                // its reach.
                EXPECT_TRUE(inked) << int(kind);
            }
        }
    }
    // A thunder flash covers the canvas.
    EXPECT_TRUE(std::isinf(touchEffectReach({centre, 0, 1, true, kTouchWhite, 1, true}, AsmrTouch::rain)));
}

// The layer repaints a frame only within its pieces' boxes (and the last
// frame's): a piece inked outside them would leave a trail.
TEST(TouchPainter, AFrameDrawsWithinItsPiecesBoxes)
{
    const QSize size(700, 700);
    // Off the pixel grid on purpose, so boxes have to allow for soft edges that spill into a
    // neighbouring pixel.
    const QPointF centre(350.3, 349.6);
    for (AsmrTouch kind : {AsmrTouch::sparkle, AsmrTouch::snow, AsmrTouch::fire, AsmrTouch::rain, AsmrTouch::bubble}) {
        for (double scale : {0.55, 1.6}) {
            for (int seed : {1, 4093}) {
                const QList<TouchEffect> effects{{centre, 0, seed, false, 0xFFB8F2E6, scale, true}};
                // Starts before the effect's start and runs slightly past its life, so the ages at
                // which nothing should be drawn are covered as well.
                for (double age = -0.05; age <= touchEffectLife(effects.first()) + 0.05; age += 0.1) {
                    SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " scale " << scale << " seed " << seed
                                                    << " age " << age);
                    QRegion boxes;
                    for (const QRect& box : touchEffectBoxes(effects.first(), kind, age, QSizeF(size), 0xFF2040FF))
                        boxes += box;
                    // A fresh image for each age, unlike the test above: the boxes belong to one
                    // moment, and ink from an earlier age would count as outside.
                    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
                    drawn.fill(Qt::transparent);
                    {
                        QPainter p(&drawn);
                        TouchPainter{age, kind, &effects, nullptr, 0xFF2040FF}.paint(p, QSizeF(size));
                    }
                    int outside = 0;
                    for (int y = 0; y < size.height(); ++y) {
                        const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
                        for (int x = 0; x < size.width(); ++x)
                            outside += qAlpha(line[x]) != 0 && !boxes.contains(QPoint(x, y));
                    }
                    EXPECT_EQ(outside, 0);
                    // Before its start an effect must ask for no repaint at all.
                    if (age < 0)
                        EXPECT_TRUE(boxes.isEmpty());
                    // Late in its life a spark or a flake is a few dots far apart.
                    if (age > 1 && (kind == AsmrTouch::fire || kind == AsmrTouch::snow)) {
                        const double reach = touchEffectReach(effects.first(), kind);
                        qint64 area = 0;
                        for (const QRect& r : boxes)
                            area += qint64(r.width()) * r.height();
                        // The rectangles of a region do not overlap, so their sum is the true
                        // area. The limit is a tenth of the square the reach spans: with a reach
                        // of 100 that square is 40000 and the boxes must stay under 4000. One big
                        // box would be correct but would repaint far too much.
                        EXPECT_LT(area, 0.1 * 4 * reach * reach);
                    }
                }
            }
        }
    }
    // A flash covers the canvas while it shows, and nothing between its pulses.
    const TouchEffect flash{centre, 0, 1, true, kTouchWhite, 1, true};
    // Asked at 0.05 and 0.25 s, inside the two pulses, then at 0.17 s between them and at 1.0 s
    // after both. Only the pulses need the canvas.
    const auto flashBoxes = [&](double at) { return touchEffectBoxes(flash, AsmrTouch::rain, at, QSizeF(size)); };
    EXPECT_EQ(flashBoxes(0.05), QList<QRect>{QRect(QPoint(0, 0), size)});
    EXPECT_TRUE(flashBoxes(0.17).isEmpty());
    EXPECT_EQ(flashBoxes(0.25), QList<QRect>{QRect(QPoint(0, 0), size)});
    EXPECT_TRUE(flashBoxes(1.0).isEmpty());
}

// The glows of bursts and sparks look as the blurred circle they stand for.
TEST(TouchPainter, AGlowLooksAsTheBlurredCircleItStandsFor)
{
    struct Case {
        QPointF centre;
        double radius, sigma;
        quint32 color;
        double opacity;
    };
    // The cases mix whole, half and odd fractional centres, radii smaller and larger than sigma,
    // several colours and one reduced painter opacity, since each of these could make the glow
    // drift from the real blur.
    const Case cases[] = {
        {{100, 100}, 30, 12, 0x40FFA040, 1},      {{100.37, 99.71}, 17.3, 12, 0x30FFA040, 1},
        {{99.5, 100.5}, 8.1, 12, 0x40FFA040, 1},   {{100.81, 100.14}, 26, 10, 0x40B8F2E6, 1},
        {{100.22, 100.93}, 9.6, 10, 0x222040FF, 1}, {{100.6, 100.4}, 5, 4, 0xC0FFFFFF, 1},
        {{100.13, 100.58}, 21, 12, 0x40FFA040, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " sigma " << c.sigma << " at " << c.centre.x()
                                        << "," << c.centre.y());
        // Both ways of drawing get the same opaque background and opacity, so any difference comes
        // from the callable alone. It is a template because each caller passes its own lambda.
        const auto paint = [&](auto draw) {
            QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(0xFF203040);
            QPainter p(&image);
            p.setOpacity(c.opacity);
            draw(p);
            return image;
        };
        const QColor color = QColor::fromRgba(c.color);
        const QImage want = paint([&](QPainter& p) { theme::drawBlurredCircle(p, c.centre, c.radius, c.sigma, color); });
        const QImage got = paint([&](QPainter& p) { drawTouchGlow(p, c.centre, c.radius, c.sigma, color); });
        const auto worst = [](const QImage& one, const QImage& other) {
            // Keeps the largest difference of any channel at any pixel. An average would hide a
            // small but visible ring or edge.
            int most = 0;
            for (int y = 0; y < one.height(); ++y)
                for (int x = 0; x < one.width(); ++x) {
                    const QRgb a = one.pixel(x, y), b = other.pixel(x, y);
                    most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                     std::abs(qBlue(a) - qBlue(b))});
                }
            return most;
        };
        // Two steps out of 255 are allowed for rounding.
        EXPECT_LE(worst(want, got), 2);
        // Compares the blur with the bare background: it must change some channel by more than 4,
        // otherwise a glow that drew nothing could pass the check above.
        EXPECT_GT(worst(want, paint([](QPainter&) {})), 4);
    }
}

// A repaint of part of the layer draws only the effects and bubbles that
// reach that part, and shows there what a paint of everything shows.
TEST(TouchPainter, APartRepaintedDrawsWhatReachesItAsAWholePaintDoes)
{
    const QSize size(900, 600);
    QList<TouchBubble> bubbles;
    // Sizes grow from 8 to 23 and the centres have fractional offsets, so rims fall between
    // pixels.
    for (int i = 0; i < 6; ++i)
        bubbles.append({60.0 + 150 * i + 0.37 * i, 420.0 - 50 * (i % 3) + 0.61 * i, 8.0 + 3 * i, 20, 0.5 * i, 100});
    // The first part is the whole canvas. For the last, the bubble with i = 2 has its centre at x
    // 360.74 and a radius of 14, so its rim ends at 374.74 and the strip begins at 375. The one
    // with i = 4 ends at 681.48 and its strip begins at 682. Leaving bubbles out by their bare
    // radius would lose those edge pixels.
    const QRegion parts[] = {QRegion(0, 0, 900, 600), QRegion(100, 380, 40, 40) + QRegion(700, 300, 64, 16),
                             QRegion(430, 0, 16, 600), QRegion(880, 590, 20, 10),
                             // Just beyond two bubbles' rims, where only their antialiasing reaches.
                             QRegion(375, 310, 4, 20) + QRegion(682, 362, 3, 20)};
    for (AsmrTouch kind : {AsmrTouch::sparkle, AsmrTouch::snow, AsmrTouch::fire, AsmrTouch::rain, AsmrTouch::bubble}) {
        QList<TouchEffect> effects;
        // Start times go back by 0.12 s each, so one frame holds effects of different ages: at
        // clock 0.05 the last is already 0.89 s old. Colours and scales alternate as well.
        for (int i = 0; i < 8; ++i)
            effects.append({QPointF(70 + 110 * i + 0.3 * i, 120 + 60 * (i % 4) + 0.7 * i), -0.12 * i, 100 + 31 * i, false,
                            i % 3 ? kTouchWhite : 0xFFB8F2E6, i % 2 ? 1.0 : 0.55, true});
        for (double clock : {0.05, 0.4, 0.9}) {
            // Its within is left unset, which means everything is drawn. That makes it the
            // reference for the partial paints.
            const TouchPainter all{clock, kind, &effects, kind == AsmrTouch::bubble ? &bubbles : nullptr, 0xFF2040FF};
            for (const QRegion& part : parts) {
                SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " at " << clock << " within "
                                                << part.boundingRect().x() << "," << part.boundingRect().y());
                TouchPainter some = all;
                // The painter keeps a pointer to the region, so the region must outlive it.
                some.within = &part;
                // Both paints have the same clip, so outside the part they are equally black and a
                // difference can come only from a piece left out by mistake.
                const auto paintClipped = [&](const TouchPainter& painter) {
                    QImage image(size, QImage::Format_ARGB32_Premultiplied);
                    image.fill(0xFF000000);
                    QPainter p(&image);
                    p.setClipRegion(part);
                    painter.paint(p, QSizeF(size));
                    return image;
                };
                // Exact equality with no tolerance: leaving pieces out must not change a single
                // pixel, or a partial repaint would show seams.
                EXPECT_EQ(paintClipped(some), paintClipped(all));
            }
        }
    }
    // A corner far from all but one effect draws that effect alone.
    const QList<TouchEffect> two{{QPointF(100, 100), 0, 7, false, kTouchWhite, 1, true},
                                 {QPointF(800, 500), 0, 9, false, kTouchWhite, 1, true}};
    const QList<TouchEffect> one{two.first()};
    const QRegion corner(0, 0, 20, 20);
    // The corner lies about 113 px from the first effect and far from the second, so the number of
    // recorded calls must match that of the first alone.
    TouchPainter near{0.3, AsmrTouch::sparkle, &two, nullptr, kTouchWhite, &corner};
    EXPECT_EQ(recordPaint(near, size).size(), recordPaint({0.3, AsmrTouch::sparkle, &one, nullptr, kTouchWhite}, size).size());
    // Over 360 px from both effects, so the painter must issue no call at all. Pixels could not
    // show this, as the clip would hide wasted drawing; the recorded calls do.
    const QRegion away(420, 280, 20, 20);
    near.within = &away;
    EXPECT_TRUE(recordPaint(near, size).isEmpty());
}

} // namespace
} // namespace tavrin::widgets
