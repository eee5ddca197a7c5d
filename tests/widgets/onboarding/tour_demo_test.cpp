// The tour's demo scenes: what a frame shows at a phase, the fade at the
// loop's seam, and the still frame of reduced motion.
#include "support/wait.h"

#include "platform/reactive/provider_scope.h"
#include "state/workspace/shell_flags.h"
#include "theme/app_colors.h"
#include "widgets/onboarding/tour_demo.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Adds up the differences of the red, green and blue channels, so 0 is a match and 765 is black
// against white. Alpha is left out. The checks below allow a small sum, for rounding and smoothed
// edges.
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Works out what a translucent fill leaves on an opaque ground, channel by channel: 200 at alpha
// 0.85 over 20 gives 170 + 3 = 173. The alpha bytes of both colours are ignored, and qRgb makes
// the result opaque.
QRgb over(quint32 top, double alpha, quint32 bottom)
{
    auto ch = [&](int t, int b) { return int(std::lround(t * alpha + b * (1 - alpha))); };
    return qRgb(ch(qRed(top), qRed(bottom)), ch(qGreen(top), qGreen(bottom)), ch(qBlue(top), qBlue(bottom)));
}

struct Frame {
    QImage image;
    DemoFrameLog log;
};

Frame frame(TourDemo demo, double phase)
{
    Frame f;
    f.image = QImage(360, 132, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this fill a spot the scene leaves
    // unpainted could hold anything.
    f.image.fill(Qt::transparent);
    DemoPainter d = DemoPainter::from(demo, phase, theme::TavrixColors::dark());
    // The log has to be hooked up before paint, since the tests read from it what that one call
    // drew. The painter holds only a pointer into the frame.
    d.log = &f.log;
    QPainter p(&f.image);
    d.paint(p, QSizeF(360, 132));
    return f;
}

TEST(TourDemoTest, TheEasingsAreTheNamedBeziers)
{
    // Not symmetric: the ease-in-out cubic passes 0.5 above the middle.
    EXPECT_NEAR(easeInOutCubic(0.5), 0.516875, 1e-4);
    EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-4);
    EXPECT_DOUBLE_EQ(easeInOutCubic(0), 0);
    EXPECT_DOUBLE_EQ(easeInOutCubic(1), 1);
    EXPECT_EQ(toText(TourDemo::themes), q("TourDemo.themes"));
    // A whole loop drops out and the remainder is divided by the loop's length. A phase of 0.25
    // for 900'000 puts that length at 3'600'000.
    EXPECT_DOUBLE_EQ(demoPhaseAt(kDemoLoopUs + 900'000), 0.25);
}

TEST(TourDemoTest, ScenesShowTheirTextsAndBlocksAtAPhase)
{
    // The lists match whole drawn strings, not parts of them. That is why a half-typed "kyot" can
    // be required while "kyoto" is forbidden in the same frame.
    struct Case {
        TourDemo demo;
        double phase;
        QStringList has;
        QStringList lacks;
        int blocks; // -1: not counted
    };
    const Case cases[] = {
        {TourDemo::top, 0.475, {q("12:05"), q("3 days"), q("Streak")}, {}, -1},
        {TourDemo::zoom, 0.3, {q("This week"), q("Mon")}, {q("Today"), q("This year")}, 11},
        {TourDemo::zoom, 0.08, {q("Today")}, {}, 3}, // always three at least
        {TourDemo::create, 0.6, {q("Mor")}, {q("Morn")}, 1},
        {TourDemo::create, 0.1, {}, {q("M")}, 0}, // narrower than 2 px: no block
        {TourDemo::search, 0.3, {q("kyot")}, {q("kyoto"), q("Trip to Kyoto")}, -1},
        {TourDemo::search, 0.72, {q("kyoto"), q("Trip to Kyoto"), q("command")}, {}, -1},
        {TourDemo::themes, 0.3, {q("Sakura")}, {q("Night")}, -1},
        {TourDemo::themes, 0.72, {q("Forest")}, {}, -1},
        {TourDemo::done, 0.72, {q("Walk"), q("Done by five")}, {}, 5},
        {TourDemo::hello, 0.72, {q("School"), q("Today")}, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toText(c.demo).toStdString() + " at " + std::to_string(c.phase));
        const Frame f = frame(c.demo, c.phase);
        for (const QString& text : c.has)
            EXPECT_TRUE(f.log.texts.contains(text)) << text.toStdString() << " in " << f.log.texts.join(q("|")).toStdString();
        for (const QString& text : c.lacks)
            EXPECT_FALSE(f.log.texts.contains(text)) << text.toStdString();
        if (c.blocks >= 0)
            EXPECT_EQ(f.log.blocks, c.blocks);
    }
}

TEST(TourDemoTest, TopFillsOneSquarePerSeventhOfTheRing)
{
    const Frame f = frame(TourDemo::top, 0.475);
    // The side of a square: 0.48 * 360 - 30 leaves 142.8 for seven squares and six gaps of 5, so
    // each is 20.4 wide, under the cap of 24.
    const double q7 = std::min((0.48 * 360 - 30) / 7, 24.0);
    int green = 0;
    for (int i = 0; i < 7; ++i) {
        // Sampling the middle of each square keeps clear of its smoothed edges. The step is 25.4,
        // so the last centre falls at x = 335, still inside the 360 px frame.
        const QPoint centre(int(0.48 * 360 + i * (q7 + 5) + q7 / 2), int(42 + q7 / 2));
        if (distance(f.image.pixel(centre), 0xFF4F9E7B) < 6)
            ++green;
    }
    EXPECT_EQ(green, 4);
}

TEST(TourDemoTest, CreateBlockIsFullWidthOnceDragged)
{
    const theme::TavrixColors colors = theme::TavrixColors::dark();
    const Frame f = frame(TourDemo::create, 0.6);
    // The block is the accent at 0.85 over the background, so the sample is compared with the
    // blend and not with the accent itself. The two samples stand some 5 px inside and 3 px
    // outside the block's end.
    const QRgb fill = over(colors.accent, 0.85, colors.background);
    // The block ends at 0.2 W + 0.42 W = 223.2.
    EXPECT_LT(distance(f.image.pixel(218, 50), fill), 8);
    EXPECT_LT(distance(f.image.pixel(226, 50), colors.background), 4);
}

TEST(TourDemoTest, ThemeNamesAreDarkOnLightLooksAndWhiteOnDarkOnes)
{
    // Looks for a single pixel near the colour in the area of the theme's name. Glyph edges are
    // blended with what lies behind them, so one close pixel is enough and the exact shape of the
    // text does not matter.
    auto hasNear = [](const QImage& img, QRgb colour) {
        for (int y = 14; y < 40; ++y)
            for (int x = 16; x < 110; ++x)
                if (distance(img.pixel(x, y), colour) < 8)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasNear(frame(TourDemo::themes, 0.3).image, 0xFF3A2433));      // Sakura
    EXPECT_FALSE(hasNear(frame(TourDemo::themes, 0.55).image, 0xFF3A2433));    // Forest
    EXPECT_TRUE(hasNear(frame(TourDemo::themes, 0.55).image, 0xFFFFFFFF));
}

TEST(TourDemoTest, DoneDropsBlocksInTurnAndTheSeamFades)
{
    const theme::TavrixColors colors = theme::TavrixColors::dark();
    const Frame f = frame(TourDemo::done, 0.25);
    EXPECT_LT(distance(f.image.pixel(70, 50), over(0xFFD2A24C, 0.85, colors.background)), 8);
    // pixel() returns alpha as well, and rgb() always gives an opaque colour, so this also
    // requires the background to be painted opaque.
    EXPECT_EQ(f.image.pixel(270, 59), QColor::fromRgba(colors.background).rgb());

    // At 0.03 the scene shows at half opacity over the unfaded background:
    // the timeline's line is half as far from the background as at full.
    const QImage full = frame(TourDemo::done, 0.25).image, half = frame(TourDemo::done, 0.03).image;
    const int fullGap = distance(full.pixel(50, 24), colors.background);
    const int halfGap = distance(half.pixel(50, 24), colors.background);
    // Keeps the next check meaningful. With a gap of only 6, any half gap from 0 to 7 would fall
    // within the tolerance of 4.
    ASSERT_GT(fullGap, 20);
    EXPECT_NEAR(halfGap, fullGap / 2.0, 4);

    // At 0 nothing but the background.
    const QImage start = frame(TourDemo::done, 0.0).image;
    // Every seventh pixel each way is enough to catch a leftover shape: 52 columns by 19 rows. The
    // assertion ends the test at the first mismatch instead of reporting each sample.
    for (int y = 0; y < start.height(); y += 7)
        for (int x = 0; x < start.width(); x += 7)
            ASSERT_EQ(start.pixel(x, y), QColor::fromRgba(colors.background).rgb()) << x << "," << y;
}

TEST(TourDemoTest, ReducedMotionHoldsOneStillFrame)
{
    QWidget host;
    host.resize(360, 132);
    auto* scope = new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
                                     state::reducedMotionProvider.overrideWithValue(true)},
                                    &host);
    (void)scope;
    auto* view = new TourDemoView(TourDemo::top, 132, &host);
    view->resize(360, 132);
    EXPECT_FALSE(view->ticking());
    EXPECT_DOUBLE_EQ(view->phase(), kStillPhase);
    // The view supplies only its phase here. The frame is painted separately at that phase, so the
    // text checks cover the still scene and not the view's own pixels.
    const Frame f = frame(TourDemo::top, view->phase());
    EXPECT_TRUE(f.log.texts.contains(q("00:44")));
    EXPECT_TRUE(f.log.texts.contains(q("6 days")));
}

TEST(TourDemoTest, TheViewTicksFromTheStartOfItsScene)
{
    QWidget host;
    host.resize(360, 132);
    new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, &host);
    auto* view = new TourDemoView(TourDemo::zoom, 132, &host);
    EXPECT_TRUE(view->ticking());
    // Over a loop of 3'600'000 µs, 0.05 is 180 ms and the 0.02 awaited below is 72 ms. The first
    // bound leaves room for a slow start, the second shows that the phase moves.
    EXPECT_LT(view->phase(), 0.05);
    EXPECT_TRUE(test::waitUntil([&] { return view->phase() > 0.02; }, 2000));
}

} // namespace
} // namespace tavrin::widgets
