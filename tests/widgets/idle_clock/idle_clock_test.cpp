// The idle clock in the home screen's place: the watcher's timer, throttle
// and keys over hand-fired timers and a hand-moved clock; the overlay's
// texts, ticks, layout and actions; a face painted on an image; the kept
// picture the overlay copies over each frame of a moving backdrop.
#include "widgets/app_scope_fixture.h"

#include "models/atmosphere/ambient_records.h"
#include "platform/time/clock.h"
#include "state/online/account_providers.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "state/workspace/idle_clock.h"
#include "state/workspace/input_kind.h"
#include "state/workspace/shell_flags.h"
#include "support/pixels.h"
#include "widgets/idle_clock/clock_faces.h"
#include "widgets/idle_clock/hero_clock_overlay.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/idle_clock/idle_clock_watcher.h"
#include "widgets/theme/color_matrix_effect.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QRadialGradient>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Counts every start, with the monotonic time it was made at.
class CountingTimers : public OneShotTimers {
public:
    explicit CountingTimers(std::shared_ptr<ManualMonotonicClock> clock) : m_clock(std::move(clock)) {}
    Subscription after(Duration delay, std::function<void()> onFire) override
    {
        starts.push_back({m_clock->elapsedMs(), delay});
        return manual.after(delay, std::move(onFire));
    }
    struct Start {
        std::int64_t atMs;
        Duration delay;
    };
    QList<Start> starts;
    ManualOneShotTimers manual;

private:
    std::shared_ptr<ManualMonotonicClock> m_clock;
};

const StateProvider<state::LoginRequirement> testRequirement(state::LoginRequirement::guest,
                                                             QStringLiteral("testRequirement"));

class IdleClockWidgetTest : public test::AppScopeTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        return {state::idleClockTimersProvider.overrideWithValue(std::shared_ptr<OneShotTimers>(timers)),
                state::idleClockMonotonicProvider.overrideWithValue(std::shared_ptr<MonotonicClock>(mono)),
                state::loginRequirementProvider.overrideWith([](Ref& ref) { return ref.watch(testRequirement); })};
    }
    void TearDown() override
    {
        state::inputKind().set(state::InputKind::mouse);
        AppScopeTest::TearDown();
    }
    void storeTuning(const std::function<void(models::AmbientTuning&)>& change)
    {
        models::AmbientTuning t = c().read(state::ambientTuningProvider);
        change(t);
        test::await(repo->setAmbientTuning(t));
        ASSERT_TRUE(test::waitUntil([&] { return c().read(state::ambientTuningProvider) == t; }));
        test::drainEvents(5);
    }
    IdleClockWatcher* watch()
    {
        field = new QLineEdit(host);
        watcher = new IdleClockWatcher(c(), host);
        host->show();
        test::drainEvents(10);
        return watcher;
    }
    // Pointer moves over the content, `everyMs` apart, for `forMs`.
    void moveFor(std::int64_t forMs, std::int64_t everyMs)
    {
        for (std::int64_t t = 0; t <= forMs; t += everyMs) {
            QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(host, &move);
            if (t < forMs)
                mono->advance(everyMs);
        }
    }
    void press(QWidget* on)
    {
        QTest::mousePress(on, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(on, Qt::LeftButton, {}, QPoint(3, 3));
    }
    bool active() { return c().read(state::idleClockActiveProvider); }
    bool pinned() { return c().read(state::idleClockPinnedProvider); }
    int pendingWith(std::int64_t ms)
    {
        int n = 0;
        for (const auto& p : timers->manual.pending())
            n += p.delay == Duration::fromMilliseconds(ms);
        return n;
    }
    std::optional<Duration> pendingDelay()
    {
        const auto pending = timers->manual.pending();
        return pending.isEmpty() ? std::nullopt : std::optional(pending.last().delay);
    }

    std::shared_ptr<ManualMonotonicClock> mono = std::make_shared<ManualMonotonicClock>();
    std::shared_ptr<CountingTimers> timers = std::make_shared<CountingTimers>(mono);
    IdleClockWatcher* watcher = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(IdleClockWidgetTest, MovesReArmAtTheThrottleAndTheClockComesAfterTheLastReArm)
{
    storeTuning([](models::AmbientTuning& t) { t.idleClockTimeoutSeconds = 15; });
    watch();
    ASSERT_TRUE(watcher->armed());
    EXPECT_EQ(watcher->armedTimeout(), 15);
    timers->starts.clear();

    // A move every 100 ms for 5 s: re-armed at 0, 0.9, 1.8, 2.7, 3.6 and 4.5 s.
    moveFor(5000, 100);
    QList<std::int64_t> at;
    for (const auto& start : timers->starts) {
        at.push_back(start.atMs);
        EXPECT_EQ(start.delay, Duration::fromSeconds(15));
    }
    EXPECT_EQ(at, (QList<std::int64_t>{0, 900, 1800, 2700, 3600, 4500}));
    // One timer runs: the clock comes 15 s after 4.5 s, at 19.5 s.
    ASSERT_EQ(timers->manual.pending().size(), 1);
    EXPECT_FALSE(active());
    ASSERT_TRUE(timers->manual.fire(Duration::fromSeconds(15)));
    EXPECT_TRUE(active());
    EXPECT_FALSE(pinned());
    test::drainEvents(5);
    EXPECT_FALSE(watcher->armed()) << "an active clock disarms";
    EXPECT_EQ(IdleClockWatcher::throttleFor(16), 2000);
    EXPECT_EQ(IdleClockWatcher::throttleFor(15), 900);
}

TEST_F(IdleClockWidgetTest, SettingsAndTheSignInGateArmAndDisarm)
{
    watch();
    EXPECT_EQ(pendingDelay(), Duration::fromSeconds(60)) << "the default time-out";
    storeTuning([](models::AmbientTuning& t) { t.idleClockTimeoutSeconds = 30; });
    EXPECT_EQ(pendingDelay(), Duration::fromSeconds(30)) << "a new time-out restarts at once";
    EXPECT_EQ(timers->manual.pending().size(), 1);

    c().read(testRequirement.notifier()).set(state::LoginRequirement::required);
    test::drainEvents(5);
    EXPECT_FALSE(watcher->armed());
    EXPECT_TRUE(timers->manual.pending().isEmpty()) << "the armed timer is cancelled";
    moveFor(3000, 1000);
    EXPECT_TRUE(timers->manual.pending().isEmpty());
    state::showTopPanelClock(c());
    EXPECT_TRUE(active()) << "on demand it still opens";
    state::exitIdleClock(c());
    c().read(testRequirement.notifier()).set(state::LoginRequirement::guest);
    test::drainEvents(5);
    EXPECT_TRUE(watcher->armed());

    storeTuning([](models::AmbientTuning& t) { t.idleClockAutoFullscreen = false; });
    EXPECT_FALSE(watcher->armed());
    EXPECT_TRUE(timers->manual.pending().isEmpty());
}

TEST_F(IdleClockWidgetTest, TheTourHoldsTheClockBackAndItsEndStartsAFreshWait)
{
    watch();
    ASSERT_TRUE(watcher->armed());
    c().read(state::tourRunningProvider.notifier()).set(true);
    test::drainEvents(5);
    EXPECT_FALSE(watcher->armed());
    EXPECT_TRUE(timers->manual.pending().isEmpty()) << "the armed timer is cancelled";
    moveFor(3000, 1000);
    EXPECT_TRUE(timers->manual.pending().isEmpty()) << "input under the tour arms nothing";
    EXPECT_FALSE(active());

    // The tour ends: a whole time-out from then before the clock comes.
    mono->advance(120'000);
    timers->starts.clear();
    c().read(state::tourRunningProvider.notifier()).set(false);
    test::drainEvents(5);
    EXPECT_TRUE(watcher->armed());
    ASSERT_EQ(timers->starts.size(), 1);
    EXPECT_EQ(timers->starts[0].delay, Duration::fromSeconds(60));
    EXPECT_FALSE(active());

    ASSERT_TRUE(timers->manual.fire(Duration::fromSeconds(60)));
    EXPECT_TRUE(active());
}

TEST_F(IdleClockWidgetTest, KeysAndPressesCloseAnAutomaticClockButNotAPinnedOne)
{
    watch();
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }));
    ASSERT_TRUE(timers->manual.fire(Duration::fromSeconds(60)));
    ASSERT_TRUE(active());

    // Moves keep it; a letter closes it and still types.
    moveFor(500, 100);
    EXPECT_TRUE(active());
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_FALSE(active());
    EXPECT_EQ(field->text(), s("a"));
    test::drainEvents(5);
    EXPECT_TRUE(watcher->armed()) << "closed, it waits again";

    // A press anywhere closes an automatic clock.
    mono->advance(5000);
    ASSERT_TRUE(timers->manual.fire(Duration::fromSeconds(60)));
    press(field);
    EXPECT_FALSE(active());

    // Pinned: presses, moves and typing keep it; Escape closes it and goes no further.
    state::showTopPanelClock(c());
    press(field);
    moveFor(500, 100);
    field->end(false);
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_TRUE(active());
    EXPECT_EQ(field->text(), s("ab"));
    // Taken by the watcher's filter: it reaches neither the field nor its parents.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(field, &escape));
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_FALSE(active());
    EXPECT_FALSE(pinned());
    // Without a clock Escape goes on as usual: the field and its parents ignore it.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &again);
    EXPECT_FALSE(again.isAccepted());
}

TEST_F(IdleClockWidgetTest, ThePanelShowsTheOverlayWhileActiveAndItsActionsStore)
{
    host->resize(1360, 430);
    auto* panel = new HeroPanel(800, host);
    panel->setGeometry(0, 0, 1360, 430);
    watch();
    test::drainEvents(20);
    EXPECT_EQ(panel->clock(), nullptr);
    const HeroPanelButtons::Button* button = panel->buttons()->button(s("clock"));
    ASSERT_TRUE(button && button->onTap);
    button->onTap();
    ASSERT_TRUE(test::waitUntil([&] { return panel->clock() != nullptr; }));
    HeroClockOverlay* clock = panel->clock();
    EXPECT_TRUE(pinned());
    EXPECT_TRUE(tilesUnderClock(panel->foreground()));
    test::drainEvents(20);

    // The style button goes round the four faces.
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(clock->tap(s("style")));
        ASSERT_TRUE(test::waitUntil([&] { return c().read(state::ambientTuningProvider).clockStyle != (seen.isEmpty() ? s("glass") : seen.last()); }));
        seen << c().read(state::ambientTuningProvider).clockStyle;
    }
    EXPECT_EQ(seen, (QStringList{s("bold"), s("editorial"), s("minimal"), s("glass")}));
    clock->tap(s("hours"));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::ambientTuningProvider).clock24h; }));
    test::drainEvents(10);
    EXPECT_EQ(clock->action(s("hours"))->label, s("24H"));
    clock->tap(s("pin"));
    EXPECT_FALSE(pinned());
    EXPECT_TRUE(active());
    test::drainEvents(10);
    EXPECT_EQ(clock->action(s("pin"))->tooltip, s("Pin clock while working on timeline"));

    // The bar takes no pointer unless hovered or touched: a tap there closes the clock.
    EXPECT_FALSE(clock->barShown());
    state::inputKind().set(state::InputKind::touch);
    EXPECT_TRUE(clock->barShown());
    state::inputKind().set(state::InputKind::mouse);
    QTest::mouseClick(clock, Qt::LeftButton, {}, clock->action(s("tiles"))->rect.center().toPoint());
    EXPECT_FALSE(active());
    ASSERT_TRUE(test::waitUntil([&] { return panel->clock() == nullptr; }));
    EXPECT_FALSE(tilesUnderClock(panel->foreground()));

    // Turned off, the clock does not show.
    state::showTopPanelClock(c());
    storeTuning([](models::AmbientTuning& t) { t.clockWidgetEnabled = false; });
    test::drainEvents(10);
    EXPECT_EQ(panel->clock(), nullptr);
}

TEST_F(IdleClockWidgetTest, TheOverlayTicksJustPastTheBoundaryAndLaysOutByHeight)
{
    ScopedClock at(DateTime::local(2026, 2, 28, 10, 41, 7, 300));
    auto* clock = new HeroClockOverlay(host);
    clock->setGeometry(0, 0, 1000, 209);
    host->show();
    clock->rebuildNow();
    // Without seconds: 25 ms past the next minute (10:42:00.025).
    EXPECT_EQ(pendingWith(52725), 1);
    storeTuning([](models::AmbientTuning& t) { t.clockShowSeconds = true; });
    test::drainEvents(10);
    EXPECT_TRUE(clock->secondsMode());
    EXPECT_EQ(pendingWith(52725), 0) << "rescheduled, not added";
    EXPECT_EQ(pendingWith(715), 1); // 10:41:08.015

    at.fixed().set(DateTime::local(2026, 2, 28, 10, 41, 8, 15));
    ASSERT_TRUE(timers->manual.fire(Duration::fromMilliseconds(715)));
    test::drainEvents(10);
    EXPECT_EQ(clock->now(), DateTime::local(2026, 2, 28, 10, 41, 8, 15));
    EXPECT_EQ(pendingWith(1000), 1);

    // A task up next: no line at 209 px, the date still; at 149 px no date.
    put(block(s("standup"), DateTime::local(2026, 2, 28, 11, 30), DateTime::local(2026, 2, 28, 12)));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto next = c().read(state::idleClockUpNextProvider);
        return next.hasValue() && next.value();
    }));
    test::drainEvents(10);
    EXPECT_FALSE(clock->column().whisper);
    EXPECT_TRUE(clock->column().date);
    clock->resize(1000, 210);
    EXPECT_TRUE(clock->column().whisper);
    clock->resize(1000, 149);
    EXPECT_FALSE(clock->column().date);
    EXPECT_FALSE(clock->column().whisper);
    delete clock;
    EXPECT_EQ(pendingWith(1000), 0) << "the tick goes with the overlay";
}

// The panel's stand-in under the clock: a picture, painted by hand, that
// the glass tiles blur.
class PictureUnderClock : public QWidget, public HeroBackdropSource {
    Q_OBJECT

public:
    using QWidget::QWidget;
    QImage picture;
    quint64 generation = 1;
    QImage backdropImage() const override { return picture; }
    quint64 backdropGeneration() const override { return generation; }
    QWidget* backdropOrigin() override { return this; }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(QPoint(), picture); }
};

// Each frame copies the kept picture and the tiles and bar composed over
// their blur: what shows must be what a direct paint draws, for a new
// picture beneath, a new minute and the bar shown. The layers composed
// apart round once more than a direct paint does, most at the soft edges
// of the glass: within five levels.
TEST_F(IdleClockWidgetTest, TheKeptClockIsTheDirectOneAsTheBackdropAndTheTimeChange)
{
    ScopedClock at(DateTime::local(2026, 2, 28, 9, 41, 30));
    auto* under = new PictureUnderClock(host);
    under->setGeometry(0, 0, 900, 320);
    auto paintPicture = [&](QPointF blot) {
        QImage picture(under->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&picture);
        QLinearGradient wash(0, 0, picture.width(), picture.height());
        wash.setColorAt(0, QColor(30, 60, 140));
        wash.setColorAt(1, QColor(200, 90, 40));
        p.fillRect(picture.rect(), wash);
        QRadialGradient light(blot, 120);
        light.setColorAt(0, QColor(250, 240, 160));
        light.setColorAt(1, QColor(250, 240, 160, 0));
        p.fillRect(picture.rect(), light);
        p.end();
        under->picture = picture;
        ++under->generation;
    };
    paintPicture(QPointF(330, 150));
    auto* clock = new HeroClockOverlay(under);
    clock->setGeometry(under->rect());
    host->show();
    clock->rebuildNow();
    ASSERT_EQ(clock->column().face.tiles.size(), 2) << "the glass face";
    auto shown = [&] {
        QImage shot(under->size(), QImage::Format_ARGB32_Premultiplied);
        under->render(&shot);
        return shot;
    };
    auto direct = [&] {
        QImage shot(under->size(), QImage::Format_ARGB32_Premultiplied);
        under->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        QPainter p(&shot);
        clock->paintOverlay(p);
        return shot;
    };

    constexpr int kRounding = 5;
    const QImage first = direct();
    EXPECT_LE(test::largestChannelDifference(shown(), first), kRounding);
    EXPECT_LE(test::largestChannelDifference(shown(), first), kRounding) << "copied again, unchanged";

    // The light moves from under the hours to under the minutes.
    paintPicture(QPointF(560, 150));
    const QImage moved = direct();
    EXPECT_GT(test::largestChannelDifference(moved, first), 60);
    EXPECT_LE(test::largestChannelDifference(shown(), moved), kRounding);

    // 9:42: the minutes tile reads anew over the same picture.
    at.fixed().set(DateTime::local(2026, 2, 28, 9, 42, 0, 25));
    ASSERT_TRUE(timers->manual.fire(Duration::fromMilliseconds(30025)));
    test::drainEvents(10);
    ASSERT_EQ(clock->now(), DateTime::local(2026, 2, 28, 9, 42, 0, 25));
    const QImage later = direct();
    EXPECT_GT(test::largestChannelDifference(later, moved), 60);
    EXPECT_LE(test::largestChannelDifference(shown(), later), kRounding);

    // With touch the bar shows, over its own blur: kept too once faded in.
    state::inputKind().set(state::InputKind::touch);
    ASSERT_TRUE(test::waitUntil([&] { return clock->barOpacity() >= 1.0; }));
    const QImage withBar = direct();
    EXPECT_GT(test::largestChannelDifference(withBar, later), 60);
    EXPECT_LE(test::largestChannelDifference(shown(), withBar), kRounding);
    paintPicture(QPointF(800, 40)); // the light under the bar
    const QImage barLit = direct();
    EXPECT_GT(test::largestChannelDifference(barLit, withBar), 30);
    EXPECT_LE(test::largestChannelDifference(shown(), barLit), kRounding);

    // Narrower, the column scales down and the kept picture with it.
    clock->resize(420, 200);
    under->resize(420, 200);
    EXPECT_LE(test::largestChannelDifference(shown(), direct()), kRounding);
}

// A panel as the dashboard's: its backdrop a layer of its own under the
// colour pass, which (untinted) makes the quarter-size picture the glass
// blurs when asked; the clock lies beside that layer.
class PanelUnderClock : public QWidget, public HeroBackdropSource {
    Q_OBJECT

public:
    explicit PanelUnderClock(QWidget* parent)
        : QWidget(parent), layer(new PictureUnderClock(this)), tint(new ColorMatrixEffect(layer))
    {
    }
    PictureUnderClock* layer;
    ColorMatrixEffect* tint;
    QImage backdropImage() const override { return tint->lastFrame(); }
    quint64 backdropGeneration() const override { return tint->generation(); }
    QWidget* backdropOrigin() override { return layer; }
};

// Over an untinted backdrop the clock paints the backdrop again only
// around its glass: there it holds what the panel's whole picture holds,
// elsewhere it never copies it, and the frames stay the direct ones as
// the backdrop moves. Tinted, the glass blurs the panel's own picture.
TEST_F(IdleClockWidgetTest, TheGlassTakesTheBackdropOnlyAroundItself)
{
    ScopedClock at(DateTime::local(2026, 2, 28, 9, 41, 30));
    auto* panel = new PanelUnderClock(host);
    panel->setGeometry(0, 0, 900, 320);
    panel->layer->setGeometry(panel->rect());
    auto paintPicture = [&](QPointF blot) {
        QImage picture(panel->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&picture);
        p.fillRect(picture.rect(), QColor(20, 70, 90));
        QRadialGradient light(blot, 110);
        light.setColorAt(0, QColor(240, 120, 60));
        light.setColorAt(1, QColor(240, 120, 60, 0));
        p.fillRect(picture.rect(), light);
        p.end();
        panel->layer->picture = picture;
    };
    paintPicture(QPointF(340, 150));
    auto* clock = new HeroClockOverlay(panel);
    clock->setGeometry(panel->rect());
    host->show();
    clock->rebuildNow();
    ASSERT_EQ(clock->column().face.tiles.size(), 2) << "the glass face";
    auto shown = [&] {
        QImage shot(panel->size(), QImage::Format_ARGB32_Premultiplied);
        panel->render(&shot);
        return shot;
    };
    auto direct = [&] {
        QImage shot(panel->size(), QImage::Format_ARGB32_Premultiplied);
        clock->hide();
        panel->render(&shot);
        clock->show();
        QPainter p(&shot);
        clock->paintOverlay(p);
        return shot;
    };
    // The middle of the column, where the tiles lie, in the quarter-size
    // pictures; and a corner far from the glass (the bar is hidden).
    const QRect middle(QPoint(350, 110) / 4, QSize(200, 100) / 4);
    const QPoint corner(1, 320 / 4 - 2);

    constexpr int kRounding = 5;
    for (const QPointF blot : {QPointF(340, 150), QPointF(560, 130)}) {
        SCOPED_TRACE(blot.x());
        paintPicture(blot);
        // A frame that repaints a part of the hours tile first: the rest of
        // the tile is composed over the same blur when it shows.
        QImage part(panel->size(), QImage::Format_ARGB32_Premultiplied);
        panel->render(&part, QPoint(), QRegion(0, 0, 370, 320));
        const QImage frame = shown();
        const QImage whole = panel->backdropImage();
        const QImage around = clock->backdropImage();
        ASSERT_EQ(around.size(), whole.size());
        EXPECT_NE(around.cacheKey(), whole.cacheKey()) << "the clock's own";
        EXPECT_LE(test::largestChannelDifference(around.copy(middle), whole.copy(middle)), 2);
        EXPECT_EQ(qAlpha(around.pixel(corner)), 0) << "never copied so far from the glass";
        EXPECT_GT(qAlpha(whole.pixel(corner)), 0);
        EXPECT_LE(test::largestChannelDifference(frame, direct()), kRounding);
    }

    // A small change under the minutes tile alone: the blur is worked again
    // only around it, and the card composed again just as far.
    for (const QRect spot : {QRect(505, 150, 20, 20), QRect(452, 112, 12, 12)}) {
        SCOPED_TRACE(spot.x());
        const QImage before = shown();
        QImage picture = panel->layer->picture;
        QPainter(&picture).fillRect(spot, Qt::white);
        panel->layer->picture = picture;
        const QImage frame = shown();
        EXPECT_GT(test::largestChannelDifference(frame, before), 3 * kRounding) << "the spot shows";
        EXPECT_LE(test::largestChannelDifference(frame, direct()), kRounding);
    }

    // Tinted, the panel's picture is made with each frame anyway.
    panel->tint->setTint(ColorMatrix{0.5, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, 1.0);
    const QImage tinted = shown();
    EXPECT_EQ(clock->backdropImage().cacheKey(), panel->backdropImage().cacheKey());
    EXPECT_LE(test::largestChannelDifference(tinted, direct()), kRounding);
}

TEST(ClockTexts, HoursDatesAndDurations)
{
    struct Case {
        int hour, minute;
        bool h24;
        const char *hours, *marker, *shortTime;
    };
    const Case cases[] = {
        {13, 7, false, "01", "PM", "1:07 PM"}, {13, 7, true, "13", "", "13:07"}, {0, 5, false, "12", "AM", "12:05 AM"},
        {12, 30, false, "12", "PM", "12:30 PM"}, {9, 41, false, "09", "AM", "9:41 AM"}, {0, 30, true, "00", "", "00:30"},
    };
    for (const Case& c : cases) {
        const DateTime t = DateTime::local(2026, 2, 28, c.hour, c.minute);
        const ClockParts parts = clockParts(t, c.h24, false);
        EXPECT_EQ(parts.hours, s(c.hours)) << c.hour;
        EXPECT_EQ(parts.marker, s(c.marker)) << c.hour;
        EXPECT_TRUE(parts.seconds.isEmpty());
        EXPECT_EQ(formatShortTime(t, c.h24), s(c.shortTime)) << c.hour;
    }
    EXPECT_EQ(clockDateLine(DateTime::local(2026, 2, 28)), s("SATURDAY  \u00b7  FEBRUARY 28"));
    EXPECT_EQ(clockDateLine(DateTime::local(2026, 1, 5)), s("MONDAY  \u00b7  JANUARY 5"));
    EXPECT_EQ(formatElapsed(Duration::fromSeconds(65)), s("01:05"));
    EXPECT_EQ(formatElapsed(Duration::fromSeconds(3599)), s("59:59"));
    EXPECT_EQ(formatElapsed(Duration::fromSeconds(3600)), s("1:00:00"));
    EXPECT_EQ(formatElapsed(Duration::fromSeconds(3725)), s("1:02:05"));
    EXPECT_EQ(clockStyleLabel(s("bold")), s("Studio"));
    EXPECT_EQ(clockStyleLabel(s("7")), s("Glass"));
    EXPECT_EQ(nextClockStyle(s("7")), s("editorial"));
    EXPECT_EQ(clockTickDelay(DateTime::local(2026, 2, 28, 10, 41, 59, 990), false), Duration::fromMilliseconds(35));
}

TEST(ClockTexts, TheScheduleLine)
{
    const DateTime now = DateTime::local(2026, 2, 28, 9);
    const DateTime later = DateTime::local(2026, 2, 28, 9, 30);
    auto line = [](const std::optional<ClockWhisper>& w) { return w ? w->text : s("(none)"); };
    EXPECT_EQ(line(HeroClockOverlay::whisperFor(true, Duration::fromSeconds(65), s("Standup"), later, now, false)),
              s("Focus session  \u00b7  01:05"));
    EXPECT_TRUE(HeroClockOverlay::whisperFor(true, {}, std::nullopt, std::nullopt, now, false)->focus);
    EXPECT_EQ(line(HeroClockOverlay::whisperFor(false, {}, s("Standup"), later, now, false)),
              s("Up next  \u00b7  Standup at 9:30 AM"));
    EXPECT_EQ(line(HeroClockOverlay::whisperFor(false, {}, s(""), DateTime::local(2026, 2, 28, 8), now, true)),
              s("Now  \u00b7  Untitled"));
    EXPECT_EQ(line(HeroClockOverlay::whisperFor(false, {}, std::nullopt, std::nullopt, now, false)), s("(none)"));
}

TEST(ClockTexts, StoredClockSettingsReadTolerantly)
{
    const models::AmbientTuning bad =
        models::decodeAmbientTuning(s(R"({"idleClockTimeoutSeconds":"abc","clockStyle":7})"));
    EXPECT_EQ(bad.idleClockTimeoutSeconds, 60);
    EXPECT_EQ(bad.clockStyle, s("glass"));
    EXPECT_EQ(models::decodeAmbientTuning(s(R"({"idleClockTimeoutSeconds":99999})")).idleClockTimeoutSeconds, 3600);
    EXPECT_EQ(models::decodeAmbientTuning(s(R"({"idleClockTimeoutSeconds":3.6})")).idleClockTimeoutSeconds, 10);
}

TEST(ClockFaces, TheGlassFaceAtNineFortyOneInTheDarkTheme)
{
    const ClockInk ink = ClockInk::of(theme::TavrixColors::dark());
    const ClockFaceLayout face = layoutClockFace(s("glass"), clockParts(DateTime::local(2026, 2, 28, 9, 41), false, false), ink);
    ASSERT_EQ(face.tiles.size(), 2) << "no seconds tile";
    QStringList texts;
    for (const ClockText& t : face.texts)
        texts << t.text;
    EXPECT_EQ(texts, (QStringList{s("09"), s("AM"), s("41")}));
    auto paint = [&] {
        QImage image(face.size.toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintClockShapes(p, face, ink);
        paintClockTexts(p, face.texts);
        return image;
    };
    const QImage first = paint();
    ASSERT_EQ(face.dots.size(), 2);
    for (const auto& [centre, radius] : face.dots) {
        const QColor dot = first.pixelColor(centre.toPoint());
        EXPECT_NEAR(dot.alpha(), 140, 2);
        EXPECT_NEAR(dot.red(), 255, 2);
        EXPECT_EQ(dot.red(), dot.blue());
    }
    EXPECT_EQ(first, paint()) << "a repaint is the same picture";
    // The tiles' fill and border show; the gap between the tiles is clear.
    EXPECT_GT(qAlpha(first.pixel(69, 20)), 0);
    EXPECT_EQ(qAlpha(first.pixel(int(face.dots[0].first.x()), 5)), 0);
}

TEST(ClockFaces, EveryFaceFitsItsPartsInItsBox)
{
    const ClockInk ink = ClockInk::of(theme::TavrixColors::dark());
    for (const char* style : {"editorial", "minimal", "glass", "bold"}) {
        const ClockFaceLayout face =
            layoutClockFace(s(style), clockParts(DateTime::local(2026, 2, 28, 21, 8, 9), false, true), ink);
        EXPECT_GT(face.size.width(), 200) << style;
        QStringList texts;
        for (const ClockText& t : face.texts) {
            texts << t.text;
            EXPECT_GE(t.baseline.x(), -0.5) << style;
            EXPECT_LE(t.baseline.x() + clockTextWidth(t.text, t.font, t.cells), face.size.width() + 0.5) << style;
        }
        EXPECT_TRUE(texts.contains(s("09")) && texts.contains(s("08")) && texts.contains(s("PM"))) << style;
        EXPECT_EQ(face.texts.first().shadowed, s(style) != u"glass") << style;
    }
    // Equal-width digits: 11 and 00 take the same width.
    const QFont font = clockFont(false, 78, 500, -2);
    EXPECT_DOUBLE_EQ(clockTextWidth(s("11"), font, true), clockTextWidth(s("00"), font, true));
}

} // namespace
} // namespace tavrin::widgets

#include "idle_clock_test.moc"
