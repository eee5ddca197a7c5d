/*
 * Checks the timeline's navigator, its range bar, zoom slider and pop-up strip, first as plain
 * geometry and pixels and then through mouse events. The plain range tests share a fixed now and
 * mostly one three-hour window, so the edges 475 and 625 on a 900 px bar come back in several
 * places. The widget tests put the controls over a live viewport notifier: a gesture changes the
 * notifier and the test reads the viewport back from it. Where a test needs a widget to catch up
 * with that state, it calls rebuildNow instead of waiting for the event loop.
 */
#include "models/time/magnets.h"
#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "state/workspace/timeline_chrome_state.h"
#include "state/workspace/timeline_viewport.h"
#include "support/wait.h"
#include "theme/app_colors.h"
#include "widgets/timeline/range_bar.h"
#include "widgets/timeline/timeline_navigator.h"
#include "widgets/timeline/zoom_slider.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tavrin::widgets {
namespace {

const DateTime kNow = DateTime::local(2026, 5, 7, 12, 0);

// Rounding to whole microseconds lets fractional hours be compared with EXPECT_EQ: half an hour is
// exactly 1,800,000,000 µs.
Duration hours(double h) { return Duration::fromMicroseconds(std::llround(h * 3600e6)); }

// A 3 h window centred 2 h after now, on a view 1,338 px wide.
state::TimelineViewport windowAfterNow()
{
    state::TimelineViewport v;
    v.viewportWidth = 1338;
    // The scale is the width over the window's length in seconds, 1,338 / 10,800, which puts
    // viewEnd() at now + 3.5 h.
    v.pixelsPerSecond = 1338.0 / (3 * 3600);
    v.viewStart = kNow + hours(0.5);
    v.autoFollow = false;
    return v;
}

TEST(NavigatorRange, IsCentredOnNowAndHoldsTheWindowWithMargin)
{
    const NavigatorRange r = navigatorRange(windowAfterNow(), kNow);
    // The bar spans six times the three-hour window and has now in its middle, so it runs from now
    // - 9 h to now + 9 h and now falls at 450 of 900 px.
    EXPECT_EQ(r.start, kNow - hours(9));
    EXPECT_DOUBLE_EQ(r.spanSeconds, 18 * 3600);
    EXPECT_DOUBLE_EQ(r.xFor(kNow, 900), 450);
    // The left edge is (0.5 + 9) / 18 × 900 = 475 and the right edge (3.5 + 9) / 18 × 900 = 625.
    // Both are far enough apart that the minimum of 22 px plays no part.
    const ThumbEdges thumb = thumbEdges(r, kNow + hours(0.5), kNow + hours(3.5), 900, 22);
    EXPECT_NEAR(thumb.left, 475, 1e-9);
    EXPECT_NEAR(thumb.right, 625, 1e-9);
    // A distance scales without an offset, 90 / 900 of 18 h being 1.8 h, while timeAt adds the
    // range's start: 300 px is 6 h after now - 9 h.
    EXPECT_EQ(rangeDuration(90, 900, r), Duration::fromMinutes(108));
    EXPECT_EQ(r.timeAt(300, 900), kNow - hours(3));
    EXPECT_EQ(r.timeAt(0, 900), r.start);
    EXPECT_EQ(r.timeAt(900, 900), kNow + hours(9));

    // Far from now the scale grows with the distance: both stay on the bar.
    state::TimelineViewport far = windowAfterNow();
    far.viewStart = kNow + hours(48);
    const NavigatorRange wide = navigatorRange(far, kNow);
    // The window's centre is 49.5 h from now and half the bar adds 4.5 h beyond it, so the bar
    // spans 108 h. The window then lies between 850 and 875 px.
    EXPECT_DOUBLE_EQ(wide.spanSeconds, 2 * (49.5 + 4.5) * 3600);
    EXPECT_GE(wide.xFor(far.viewStart, 900), 0);
    EXPECT_LE(wide.xFor(far.viewEnd(), 900), 900);
}

TEST(NavigatorRange, ThumbKeepsItsMinimumWidthAndStaysOnTheBar)
{
    // Span first, then start: one hour beginning at now, so on a 900 px bar a pixel is four
    // seconds.
    const NavigatorRange r{3600, kNow};
    // In the first case the middle is 1,805 s, or 451.25 px, and the 2.5 px thumb widens to 11 px
    // on each side. At the two ends the widened thumb is shifted inwards, not cut, so it keeps its
    // 22 px. The window from -600 to 600 s is cut to 0..150 px, which is already wider than its
    // minimum.
    struct Case {
        double from, to; // seconds after the range's start
        double width, min;
        double left, right;
    } cases[] = {
        {1800, 1810, 900, 22, 451.25 - 11, 451.25 + 11},     // narrow: widened about its middle
        {0, 5, 900, 22, 0, 22},                                // at the start: kept on the bar
        {3595, 3600, 900, 22, 878, 900},                       // at the end
        {-600, 600, 900, 32, 0, 150},                          // off the left end
        {100, 200, 20, 22, 0, 20},                             // a bar narrower than the thumb: all of it
    };
    for (const Case& c : cases) {
        const ThumbEdges t = thumbEdges(r, kNow + Duration::fromSeconds(qint64(c.from)),
                                        kNow + Duration::fromSeconds(qint64(c.to)), c.width, c.min);
        EXPECT_NEAR(t.left, c.left, 1e-9) << c.from << ".." << c.to;
        EXPECT_NEAR(t.right, c.right, 1e-9) << c.from << ".." << c.to;
    }
}

// Two pictures that differ only in the now line and the thumb are compared along one row, so paint
// that spills past either one shows up as an extra column.
TEST(NavigatorRange, MiddleRowDiffersFromTheBareTrackOnlyAtNowAndTheThumb)
{
    const theme::TavrixColors colors = theme::TavrixColors::dark();
    RangeBarPicture pic;
    pic.size = QSizeF(900, 18);
    pic.range = navigatorRange(windowAfterNow(), kNow);
    pic.now = kNow;
    pic.thumb = thumbEdges(pic.range, kNow + hours(0.5), kNow + hours(3.5), 900, 22);
    pic.ink = colors.text;
    pic.accent = colors.accent;
    const auto render = [](const RangeBarPicture& picture) {
        QImage image(900, 18, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintRangeBar(p, picture);
        return image;
    };
    // The bare copy keeps the same size, range and colours; only the two flags differ.
    RangeBarPicture bare = pic;
    bare.showNow = false;
    bare.showThumb = false;
    const QImage full = render(pic), track = render(bare);
    QList<int> changed;
    for (int x = 0; x < 900; ++x) {
        if (full.pixel(x, 9) != track.pixel(x, 9))
            changed.append(x);
    }
    // The now line at 450 covers the pixel on each side of it. The thumb covers 475 to 624,
    // because its right edge of 625 is the boundary after the last pixel.
    QList<int> expected{449, 450};
    for (int x = 475; x <= 624; ++x)
        expected.append(x);
    EXPECT_EQ(changed, expected);
}

// Positions run from 0 to 1 on a logarithmic scale from the least zoom, 5.7078e-6 px a second, to
// the slider's maximum. For a day on 1,338 px the scale is 1,338 / 86,400 = 0.015486, and
// ln(0.015486 / 5.7078e-6) / ln(1.1111 / 5.7078e-6) gives 0.64914. The month mark counts 30 days.
TEST(ZoomSliderScale, EndsAndMarks)
{
    EXPECT_EQ(zoomSliderMax(false), 1.1111111111111112);
    EXPECT_EQ(zoomSliderMax(true), 0.25);
    struct Case {
        double width;
        bool touch;
        double month, week, day;
    } cases[] = {
        {1338, false, 0.36987, 0.48936, 0.64914},
        {1000, false, 0.34596, 0.46545, 0.62523},
        {0, false, 0.34596, 0.46545, 0.62523}, // width not known yet: as for 1,000 px
    };
    for (const Case& c : cases) {
        const QList<ZoomMark> marks = zoomMarks(c.width, zoomSliderMax(c.touch));
        ASSERT_EQ(marks.size(), 3);
        EXPECT_EQ(marks[0].label, QStringLiteral("Month"));
        EXPECT_EQ(marks[1].label, QStringLiteral("Week"));
        EXPECT_EQ(marks[2].label, QStringLiteral("Day"));
        EXPECT_NEAR(marks[0].position, c.month, 5e-6) << c.width;
        EXPECT_NEAR(marks[1].position, c.week, 5e-6) << c.width;
        EXPECT_NEAR(marks[2].position, c.day, 5e-6) << c.width;
    }
    // The touch slider ends lower, so the same marks sit further right.
    const QList<ZoomMark> touch = zoomMarks(1000, zoomSliderMax(true));
    EXPECT_GT(touch[0].position, 0.34596);
    EXPECT_GT(touch[2].position, 0.62523);

    // The start-up zoom shows two days.
    const state::TimelineViewport startUp =
        state::TimelineViewportNotifier::followViewport(true, 1338, false, kNow);
    // Two days are 172,800 s, so the scale is 1,338 / 172,800 = 0.0077431 px a second, which lies
    // between the week and day marks.
    EXPECT_NEAR(models::zoomSliderValue(startUp.pixelsPerSecond, zoomSliderMax(false)), 0.59222, 5e-6);
    // The track keeps 12 px free at each end: on 200 px, value 0 sits at 12 and value 1 at 188.
    EXPECT_DOUBLE_EQ(zoomSliderX(0, 200) - 1, 11);
    EXPECT_DOUBLE_EQ(zoomSliderX(1, 200), 188);
}

// The navigator's widgets over the real viewport notifier at a fixed now.
class NavigatorWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(1400, 300);
        scope = new ProviderScope({state::clockProvider.overrideWithValue(kNow),
                                   theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())},
                                  &host);
        // The width goes in before the range, so the three hours are fitted to 1,338 px and the
        // bar starts from the same window as the plain tests.
        auto& v = viewport();
        v.setViewportWidth(1338);
        v.setVisibleRange(kNow + hours(0.5), kNow + hours(3.5));
    }
    ProviderContainer& container() { return scope->container(); }
    state::TimelineViewportNotifier& viewport() { return container().read(state::timelineViewportProvider.notifier()); }
    state::TimelineViewport current() { return container().read(state::timelineViewportProvider); }
    // The host owns the bar. At 900 px wide it gives the same pixel numbers as the geometry tests,
    // and rebuildNow fills its picture before a test reads it.
    RangeBar* rangeBar()
    {
        auto* bar = new RangeBar(&host);
        bar->resize(900, 10);
        bar->rebuildNow();
        return bar;
    }
    // A press, moves in steps of at most 10 px, and a release.
    static void drag(QWidget* w, QPoint from, int dx)
    {
        // Each move is measured from the press point, so whole-pixel rounding does not add up and
        // the last move lands exactly on dx before the release.
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
        const int steps = std::max(1, std::abs(dx) / 10);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(w, from + QPoint(dx * i / steps, 0));
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
    }

    // Declared before the host, so it is destroyed after it and the fixed time outlasts the
    // widgets and the scope.
    ScopedClock clock{kNow};
    QWidget host;
    ProviderScope* scope = nullptr;
};

TEST_F(NavigatorWidgets, RangeBarDragsPanOrMoveOneEdgeAndATapCentres)
{
    RangeBar* bar = rangeBar();
    const RangeBarPicture pic = bar->picture();
    ASSERT_NEAR(pic.thumb.left, 475, 1e-6);
    // With the thumb at 475 to 625, a point 2 or 3 px inside an edge takes that edge, the middle
    // takes the whole thumb, and the bare track has no grip.
    EXPECT_EQ(bar->gripAt(477), RangeBar::Grip::start);
    EXPECT_EQ(bar->gripAt(550), RangeBar::Grip::body);
    EXPECT_EQ(bar->gripAt(622), RangeBar::Grip::end);
    EXPECT_EQ(bar->gripAt(300), std::nullopt);

    const DateTime start = current().viewStart;
    drag(bar, QPoint(550, 5), 90);
    EXPECT_EQ(current().viewStart, start + Duration::fromMinutes(108));
    EXPECT_FALSE(bar->dragging());

    // The window and the bar's picture are reset before each gesture, since the previous one moved
    // or resized the window and pixels would otherwise stand for other times.
    viewport().setVisibleRange(kNow + hours(0.5), kNow + hours(3.5));
    bar->rebuildNow();
    // Pulling the left edge 45 px is 45 / 900 of 18 h, or 54 minutes. The end stays put, so the
    // window grows by the same amount.
    drag(bar, QPoint(478, 5), -45);
    EXPECT_EQ(current().viewStart, kNow + hours(0.5) - Duration::fromMinutes(54));
    EXPECT_EQ(current().viewEnd() - current().viewStart, Duration::fromMinutes(3 * 60 + 54));

    viewport().setVisibleRange(kNow + hours(0.5), kNow + hours(3.5));
    bar->rebuildNow();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(300, 5));
    EXPECT_EQ(current().centerTime(), kNow - hours(3));
}

TEST_F(NavigatorWidgets, RangeStaysFrozenWhileTheBodyIsDragged)
{
    RangeBar* bar = rangeBar();
    const NavigatorRange before = bar->picture().range;
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(550, 5));
    // Without the freeze the range would widen as the window leaves now, and the same pixel would
    // mean more time with each rebuild. Rebuilding after every move checks that it does not.
    for (int x = 560; x <= 1200; x += 20) {
        QTest::mouseMove(bar, QPoint(x, 5));
        bar->rebuildNow();
        EXPECT_EQ(bar->picture().range, before);
    }
    // The thumb stops at the end of the bar while the view keeps panning.
    EXPECT_NEAR(bar->picture().thumb.right, 900, 1e-9);
    // The pointer went 650 px from its press at 550, past the bar's own 900 px, and all of it
    // counts: 13 h at the frozen scale.
    EXPECT_EQ(current().viewStart, kNow + hours(0.5) + rangeDuration(650, 900, before));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(1200, 5));
    bar->rebuildNow();
    // The release lets the range be worked out afresh, now for a window centred 15 h after now.
    EXPECT_NE(bar->picture().range, before);
}

TEST_F(NavigatorWidgets, ZoomSliderEndsSetTheLeastAndTheGreatestZoom)
{
    auto* slider = new ZoomSlider(&host);
    slider->resize(240, 10);
    slider->rebuildNow();
    const QRectF area = slider->sliderArea();
    EXPECT_DOUBLE_EQ(area.left(), 17);
    EXPECT_DOUBLE_EQ(area.width(), 240 - 34);
    // One pixel inside the area is still within the 12 px kept free at the track's end, so the
    // click counts as the end value itself.
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(area.left()) + 1, 5));
    EXPECT_DOUBLE_EQ(current().pixelsPerSecond, 5.707762557077626e-6);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(area.right()) - 1, 5));
    EXPECT_NEAR(current().pixelsPerSecond, 1.1111111111111112, 1e-12);
    slider->rebuildNow();
    EXPECT_NEAR(slider->position(), 1, 1e-9);

    const double before = current().pixelsPerSecond;
    QTest::mouseClick(slider->zoomOutButton(), Qt::LeftButton);
    EXPECT_LT(current().pixelsPerSecond, before);
    EXPECT_EQ(slider->zoomOutButton()->toolTip(), QStringLiteral("Show more time"));
    EXPECT_EQ(slider->zoomInButton()->toolTip(), QStringLiteral("Show less time, closer"));
}

TEST_F(NavigatorWidgets, StripPopsWithThePeekAndAPressHoldsIt)
{
    auto* popping = new PoppingNavigator(&host);
    popping->setGeometry(22, 282, 1338, 18);
    popping->rebuildNow();
    // While tucked away, the navigator lets clicks through to what lies beneath. The strip is
    // tested with isHidden, because isVisible would be false anyway under a host that is not
    // shown.
    EXPECT_TRUE(popping->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(popping->strip()->isHidden());

    auto& peek = container().read(state::navigatorPeekProvider.notifier());
    peek.poke();
    popping->rebuildNow();
    EXPECT_FALSE(popping->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The pop is animated, so the strip's final place is read only once opacity and slide have
    // settled.
    EXPECT_TRUE(test::waitUntil([&] { return popping->opacity() == 1 && popping->slide() == 0; }, 2000));
    EXPECT_EQ(popping->strip()->geometry(), QRect(0, 0, 1338, 18));

    // A press on the range bar inside the strip holds it; the release lets go.
    RangeBar* bar = popping->strip()->rangeBar();
    // The press lands on bare track, well left of the thumb, and still holds the strip. While held
    // no hiding is pending; the release starts it again.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(peek.holdCount(), 1);
    EXPECT_FALSE(peek.hidePending());
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(peek.holdCount(), 0);
    EXPECT_TRUE(peek.hidePending());

    const NavigatorLayout layout = navigatorLayout(QSizeF(1338, 18), false);
    // From the right: 8 px of margin, a 240 px slider and a 10 px gap, which leaves 1,338 - 16 -
    // 250 = 1,072 px for the range bar.
    EXPECT_EQ(layout.zoomSlider, QRectF(1338 - 8 - 240, 4, 240, 10));
    EXPECT_EQ(layout.rangeBar, QRectF(8, 4, 1338 - 16 - 250, 10));
    // On a narrow touch strip the slider takes 42 percent of the width inside the margins, 300 -
    // 16 = 284.
    EXPECT_EQ(navigatorLayout(QSizeF(300, 26), true).zoomSlider.width(), 0.42 * 284);
}

} // namespace
} // namespace tavrin::widgets
