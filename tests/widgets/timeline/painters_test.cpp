/*
 * Checks the timeline's painters and the block view by their results: label texts, layout numbers,
 * colours and the pixels left on an image. Most pixel tests go through paintOn, which runs a
 * painter on a transparent image, so whatever alpha is found afterwards came from that painter.
 * Several tests compare a cheaper way of painting, a band or a stretched image, with painting the
 * whole. The block tests build their inputs around a task block that they go on changing between
 * checks. The clock format is shared by the whole program, so the first test leaves it at 24 hours
 * for the texts expected later.
 */
#include "models/time/formatting.h"
#include "models/time/time_scale.h"
#include "widgets/timeline/task_block_view.h"
#include "widgets/timeline/timeline_blocks.h"
#include "widgets/timeline/timeline_blur.h"
#include "widgets/timeline/timeline_painters.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tavrin::widgets {
namespace {

using test::at;
using test::timelineBlock;

QImage paintOn(QSize size, const std::function<void(QPainter&)>& paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p);
    return image;
}

// True when at least one pixel of row y has some alpha, however faint. The row must lie inside the
// image.
bool rowPainted(const QImage& image, int y)
{
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, y)) > 0)
            return true;
    }
    return false;
}

// Looks a preset's scale up by its label, so the tests follow the preset table; 0 when no preset
// has that label.
double zoom(const char* label)
{
    for (const models::ZoomPreset& p : models::zoomPresets()) {
        if (p.label == QLatin1String(label))
            return p.pixelsPerSecond;
    }
    return 0;
}

TEST(PlayheadLabel, TextsByLook)
{
    models::setUse12HourClock(true);
    // The tenths are cut, not rounded: 860 ms shows as .8. At 40 px a second there is room for
    // them; below, 2 px a second shows whole seconds and 2.5 already shows tenths.
    EXPECT_EQ(playheadPreciseLabel(DateTime::local(2026, 5, 7, 21, 41, 7, 860), 40), "9:41:07.8");
    // This setting outlives the test, and the block view's "10:00 – 11:00" depends on it as well.
    models::setUse12HourClock(false);
    EXPECT_EQ(playheadPreciseLabel(at(14, 5, 9, 300), 2), "14:05:09");
    EXPECT_EQ(playheadPreciseLabel(at(14, 5, 9, 300), 2.5), "14:05:09.3");

    const data::TaskBlock task = timelineBlock("t", at(14), at(15));
    // Twenty of sixty minutes is 33 percent. Ten minutes past the end would be 116 percent and is
    // held at 100. A block with no length has no share to give, so only the time is shown, as
    // without a task.
    EXPECT_EQ(playheadOpenLabel(at(14, 20), task), "14:20:00 \u00B7 33%");
    EXPECT_EQ(playheadOpenLabel(at(15, 10), task), "15:10:00 \u00B7 100%");
    EXPECT_EQ(playheadOpenLabel(at(14, 20), timelineBlock("z", at(14), at(14))), "14:20:00");
    EXPECT_EQ(playheadOpenLabel(at(14, 20), std::nullopt), "14:20:00");

    const state::TimelineViewport v = test::hourViewport();
    // Reduces the chosen label to its key, or "none", so that the order of precedence can be read
    // off: held beats open, and open beats a nudge note.
    const auto label = [&](bool held, bool open, std::optional<QString> note, DateTime now = at(12)) {
        const auto l = playheadLabelFor(held, open, note, now, v, task);
        return l ? l->key : QStringLiteral("none");
    };
    EXPECT_EQ(label(false, false, std::nullopt), "none");
    EXPECT_EQ(label(true, true, "Half way"), "held");
    EXPECT_EQ(label(false, true, "Half way"), "open");
    EXPECT_EQ(label(false, false, "Half way"), "nudge");
    // The view starts at 08:00 with 70 px an hour, so 25 × 3600 / 70 seconds earlier is 25 px off
    // the left edge. The label survives there but not at 35 px, while the playhead itself is
    // already gone at 3 px.
    EXPECT_EQ(label(true, false, std::nullopt, at(8) - Duration::fromSeconds(25 * 3600 / 70)), "held"); // 25 px left
    EXPECT_EQ(label(true, false, std::nullopt, at(8) - Duration::fromSeconds(35 * 3600 / 70)), "none");
    EXPECT_TRUE(playheadVisible(-1.5, 100));
    EXPECT_FALSE(playheadVisible(-3, 100));
}

TEST(PlayheadHandle, GrowsWhileTheClockIsOpenOvershootingOnTheWay)
{
    EXPECT_DOUBLE_EQ(playheadHandleScale(1, true, 0), 1);
    // The arguments are the scale at the moment of the change, whether the clock is open, and the
    // milliseconds since then. Long after the end the scale rests at its target.
    EXPECT_DOUBLE_EQ(playheadHandleScale(1, true, kPlayheadHandleGrowMs), 1.08);
    EXPECT_DOUBLE_EQ(playheadHandleScale(1.08, false, 10'000), 1);
    // Sampled every 10 ms, the scale must pass its final 1.08 on the way but stay under 1.1, which
    // is how the overshoot is told from a plain ease.
    double peak = 1;
    for (int ms = 0; ms < kPlayheadHandleGrowMs; ms += 10)
        peak = std::max(peak, playheadHandleScale(1, true, ms));
    EXPECT_GT(peak, 1.08);
    EXPECT_LT(peak, 1.1);
    // Closing half way through the grow starts from where the head was.
    const double mid = playheadHandleScale(1, true, 60);
    EXPECT_DOUBLE_EQ(playheadHandleScale(mid, false, 0), mid);
}

TEST(DensityPainter, ShowsBelowTwentySixPixelsADay)
{
    EXPECT_TRUE(showsDensity(zoom("Weeks")));
    EXPECT_FALSE(showsDensity(zoom("Days")));
    // The limit itself does not count: exactly 26 px a day shows no density.
    EXPECT_TRUE(showsDensity(25.0 / 86400));
    EXPECT_FALSE(showsDensity(26.0 / 86400));

    const theme::TavrixColors c;
    state::TimelineViewport v = test::hourViewport();
    v.pixelsPerSecond = zoom("Weeks");
    const DateTime day = DateTime::local(2026, 5, 7);
    v.viewStart = day;
    // Each entry is a day, its number of tasks and how many of them are done.
    DensityPainter painter{v, {{day, 4, 1}, {day.addDays(1), 6, 6}, {day.addDays(2), 3, 0}}, c.accent, c.success};
    const QList<DensityPainter::Day> days = painter.layout(1000);
    ASSERT_EQ(days.size(), 3);
    // Strength follows the load relative to the busiest day, here 6 tasks. Four tasks are two
    // thirds: 0.08 + 0.16 × 2/3 = 0.18667 for the glow and 0.28 + 0.45 × 2/3 = 0.58 for the bar.
    // Three tasks are a half, which gives the bar 0.505.
    EXPECT_NEAR(days[0].glowOpacity, 0.18667, 1e-4);
    EXPECT_NEAR(days[0].barOpacity, 0.58, 1e-9);
    // The colour moves from accent to success by the share done: one of four is a blend of 0.25,
    // all six the full success colour, none the plain accent.
    EXPECT_EQ(days[0].barColor, theme::blend(c.accent, c.success, 0.25));
    EXPECT_NEAR(days[1].glowOpacity, 0.24, 1e-9);
    EXPECT_NEAR(days[1].barOpacity, 0.73, 1e-9);
    EXPECT_EQ(days[1].barColor, c.success);
    EXPECT_NEAR(days[2].barOpacity, 0.505, 1e-9);
    EXPECT_EQ(days[2].barColor, c.accent);
    // The Weeks preset gives a week 130 px, so the second day starts a seventh of that from the
    // left.
    EXPECT_NEAR(days[1].x, 130.0 / 7, 1e-6);

    // A lanes area under 20 px puts the glow at the top; all of it paints.
    const QImage short_ = paintOn(QSize(200, 12), [&](QPainter& p) { painter.paint(p, QSizeF(200, 12)); });
    EXPECT_TRUE(rowPainted(short_, 0));
}

TEST(TimelinePainters, PastShadeGridAndTeardrop)
{
    const PastTimeOverlayPainter shade{0xFF000000, 1.0};
    // Before the view reaches any past time the shade has no width, and it must then leave the
    // image untouched.
    EXPECT_FALSE(rowPainted(paintOn(QSize(40, 40), [&](QPainter& p) { shade.paint(p, QSizeF(0, 40)); }), 20));
    const QImage shaded = paintOn(QSize(40, 40), [&](QPainter& p) { shade.paint(p, QSizeF(40, 40)); });
    EXPECT_NEAR(qAlpha(shaded.pixel(39, 20)), 127.5, 1); // the hatch has faded out at the present
    // Further into the past the hatch lies on top of the even wash, so a pixel on one of its
    // strokes is denser than the edge at the present.
    EXPECT_GT(qAlpha(shaded.pixel(5, 34)), qAlpha(shaded.pixel(39, 20)));

    // Minor lines are green and major ones red, so the colour channel tells which kind was drawn.
    // Lines are 16 px apart: 48 is the third, 80 the fifth and 56 lies half way between two. Row 7
    // is clear of the horizontal lines.
    const DraftingGridPainter grid{0xFF00FF00, 0xFFFF0000};
    const QImage lines = paintOn(QSize(100, 40), [&](QPainter& p) { grid.paint(p, QSizeF(100, 40)); });
    EXPECT_GT(qRed(lines.pixel(80, 7)), 0);    // major every fifth line
    EXPECT_GT(qGreen(lines.pixel(48, 7)), 0);  // minor
    EXPECT_EQ(qAlpha(lines.pixel(56, 7)), 0);  // between lines

    // The tip lies 3 px below the 16 × 20 box.
    const QImage drop = paintOn(QSize(16, 24), [](QPainter& p) {
        TeardropPainter{0xFFF3EDE0, false}.paint(p, QSizeF(16, 20));
    });
    EXPECT_TRUE(rowPainted(drop, 22));
    EXPECT_FALSE(rowPainted(drop, 23));
    const TeardropPainter glowing{1, true};
    EXPECT_TRUE(glowing.shouldRepaint(TeardropPainter{1, false}));
    EXPECT_FALSE(glowing.shouldRepaint(glowing));
}

// A band of the shade, painted alone into an image of its height, holds
// the same pixels as those rows of the whole shade.
TEST(TimelinePainters, PastShadeBandMatchesThoseRowsOfTheWhole)
{
    const PastTimeOverlayPainter shade{0xFF202020, 0.8};
    const QSizeF size(300, 900);
    const QImage whole = paintOn(size.toSize(), [&](QPainter& p) { shade.paint(p, size); });
    // The odd starts matter: a hatch laid out from the band's own top instead of the shade's would
    // only match where the offset happened to suit its pattern.
    for (const auto& [top, bottom] : {std::pair{0, 120}, {37, 400}, {512, 900}, {880, 900}}) {
        SCOPED_TRACE(testing::Message() << top << "–" << bottom);
        const QImage band = paintOn(QSize(300, bottom - top), [&](QPainter& p) {
            // The painter still works in the coordinates of the whole shade; the shift brings the
            // band's first row to the top of its image.
            p.translate(0, -top);
            shade.paint(p, size, top, bottom);
        });
        EXPECT_EQ(band, whole.copy(0, top, 300, bottom - top));
    }
    // A band outside the shade paints nothing.
    EXPECT_FALSE(rowPainted(paintOn(QSize(300, 10), [&](QPainter& p) {
                                // Row 5 of this image stands for row 955, beyond the shade's
                                // height of 900.
                                p.translate(0, -950);
                                shade.paint(p, size, 950, 960);
                            }),
                            5));
}

// The canvas keeps the glow in an image as large as the bar and this reach:
// none of it may fall outside.
TEST(TimelinePainters, PlayheadGlowStaysWithinItsReach)
{
    const QMargins reach = boxShadowReach(kPlayheadGlowBlur, {}, 0);
    // The fractional x puts the bar's edges between pixels, which is the case where the glow needs
    // the most columns.
    const double x = 60.4, h = 50;
    const QImage glow = paintOn(QSize(120, 100), [&](QPainter& p) {
        p.translate(0, 25);
        paintPlayheadGlow(p, x, h, 0xFFE0457B);
    });
    // The bar's left edge is rounded down and its width gets one spare pixel, since a bar off the
    // pixel grid touches one more column. The reach is then added on every side.
    const QRect within(int(std::floor(x - kPlayheadWidth / 2)) - reach.left(), 25 - reach.top(),
                       int(std::ceil(kPlayheadWidth)) + 1 + reach.left() + reach.right(), int(h) + reach.top() + reach.bottom());
    int inside = 0;
    for (int y = 0; y < glow.height(); ++y)
        for (int px = 0; px < glow.width(); ++px) {
            const bool lit = qAlpha(glow.pixel(px, y)) > 0;
            if (within.contains(px, y))
                inside += lit ? 1 : 0;
            else
                ASSERT_FALSE(lit) << px << "," << y;
        }
    // Guards against an empty image passing the check above: at least eight lit pixels for each
    // row of the bar are asked for on average.
    EXPECT_GT(inside, int(h) * 8) << "the glow shows around the bar";
}

// The kept glow of a short bar, its middle row drawn over a tall bar's
// height, is that bar's own glow.
TEST(TimelinePainters, AShortBarsGlowStretchedIsATallBarsGlow)
{
    const QMargins reach = boxShadowReach(kPlayheadGlowBlur, {}, 0);
    // The core is the height of the short bar whose glow is kept. Its middle row has to be free of
    // the rounding at both ends, or stretching it would smear that rounding over the tall bar.
    const int core = playheadGlowCore();
    const QSize size(int(std::ceil(kPlayheadWidth)) + reach.left() + reach.right(), core + reach.top() + reach.bottom());
    const QImage kept = paintOn(size, [&](QPainter& p) {
        p.translate(reach.left(), reach.top());
        paintPlayheadGlow(p, kPlayheadWidth / 2, core, 0xFFE0457B);
    });
    // The heights cover the smallest stretch of one pixel, a plain one, and a tall bar that ends
    // between two pixel rows.
    for (const double h : {double(core) + 1, 300.0, 1234.5}) {
        SCOPED_TRACE(h);
        const QSize canvas(size.width(), int(std::ceil(h)) + reach.top() + reach.bottom());
        const QImage whole = paintOn(canvas, [&](QPainter& p) {
            p.translate(reach.left(), reach.top());
            paintPlayheadGlow(p, kPlayheadWidth / 2, h, 0xFFE0457B);
        });
        const QImage drawn = paintOn(canvas, [&](QPainter& p) {
            // The kept image already includes the reach on its left, so it is drawn from x = 0 and
            // only moved down.
            p.translate(0, reach.top());
            drawPlayheadGlow(p, kept, 0, h);
        });
        int worst = 0;
        for (int y = 0; y < canvas.height() - 1; ++y)
            for (int x = 0; x < canvas.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(whole.pixel(x, y)) - qAlpha(drawn.pixel(x, y))));
        // Three of 255 alpha levels are allowed, because blurring and resampling round
        // differently.
        EXPECT_LE(worst, 3);
    }
}

TEST(RulerPainter, RepaintsOnlyForTheWindowOrTheClockFormat)
{
    const theme::TavrixColors c;
    const RulerPainter a{test::hourViewport(), c, false};
    RulerPainter b = a;
    // A different colour alone does not ask for a repaint. The colour stays changed below, so the
    // next check turns on the clock format only.
    b.colors.surface = 0xFF123456;
    EXPECT_FALSE(b.shouldRepaint(a));
    b.twelveHour = true;
    EXPECT_TRUE(b.shouldRepaint(a));
    GridlinesPainter g{test::hourViewport(), c};
    GridlinesPainter h = g;
    h.viewport.viewportWidth = 900;
    EXPECT_TRUE(h.shouldRepaint(g));

    // Gridlines at the 3 h ticks of the view.
    const QImage image = paintOn(QSize(1338, 10), [&](QPainter& p) {
        GridlinesPainter{test::hourViewport(), theme::TavrixColors{.gridMinor = 0xFFFFFFFF}}.paint(p, QSizeF(1338, 10));
    });
    // A line on a whole x may fall on the pixel before it as well as on the one after, so both are
    // looked at.
    const auto near = [&](int x) { return std::max({qAlpha(image.pixel(x - 1, 5)), qAlpha(image.pixel(x, 5))}); };
    EXPECT_GT(near(70), 0);   // 09:00
    EXPECT_EQ(near(140), 0);  // 10:00 is no tick
}

// ---- the block view ----

class BlockViewTest : public ::testing::Test {
protected:
    // The inputs keep a pointer to the block, not a copy: the block must outlive them, and later
    // changes to it show through.
    TaskBlockInputs inputs(const data::TaskBlock& b, double w = 120, double h = 52)
    {
        TaskBlockInputs in;
        in.block = &b;
        in.width = w;
        in.height = h;
        return in;
    }
    theme::TavrixColors colors;
};

TEST_F(BlockViewTest, ContentByRoom)
{
    data::TaskBlock b = timelineBlock("t", at(10), at(11));
    b.checklistJson = R"([{"id":"1","text":"Done already","done":true},{"id":"2","text":"Call the bank","done":false}])";
    // The next step is the first item not yet done, and it takes the place of the time range. With
    // an empty checklist the time range comes back, provided the block is wide enough.
    const BlockContent with = layoutBlockContent(inputs(b), 1);
    EXPECT_EQ(with.titleSize, 12.5);
    EXPECT_EQ(with.nextStep, QStringLiteral("\u2192 Call the bank"));
    EXPECT_FALSE(with.timeRange);

    b.checklistJson = "[]";
    EXPECT_EQ(layoutBlockContent(inputs(b), 1).timeRange, QStringLiteral("10:00 \u2013 11:00"));
    // Height decides the title's size, 12.5 at 52 px and 11 at 40 px. Width decides what fits: no
    // time range at 90 px, and no title row below 35 px.
    EXPECT_EQ(layoutBlockContent(inputs(b, 120, 40), 1).titleSize, 11);
    EXPECT_FALSE(layoutBlockContent(inputs(b, 90, 52), 1).timeRange);
    EXPECT_FALSE(layoutBlockContent(inputs(b, 34, 52), 1).titleRow);
    EXPECT_TRUE(layoutBlockContent(inputs(b, 35, 52), 1).titleRow);

    b.title = "  ";
    // A title of spaces counts as empty. With an icon the icon stands alone, and "Untitled" is
    // only the last resort.
    EXPECT_EQ(layoutBlockContent(inputs(b), 1).title, "Untitled");
    b.icon = QStringLiteral("\U0001F4DE");
    EXPECT_EQ(layoutBlockContent(inputs(b), 1).title, QStringLiteral("\U0001F4DE"));
    b.checklistJson = "{not json";
    b.state = "active";
    EXPECT_FALSE(layoutBlockContent(inputs(b), 1).nextStep); // unreadable: no next step
}

TEST_F(BlockViewTest, GripsOpacityRadiusAndTexture)
{
    const data::TaskBlock b = timelineBlock("t", at(10), at(11));
    TaskBlockInputs in = inputs(b);
    EXPECT_FALSE(blockGrips(in));
    in.selected = true;
    const auto grips = blockGrips(in);
    ASSERT_TRUE(grips);
    // Each grip is 4 px wide and 4 px from its side, so the right one starts at 120 - 8 = 112. A
    // height of 28 centred in 52 leaves 12 above it.
    EXPECT_EQ(grips->left, QRectF(4, 12, 4, 28));
    EXPECT_EQ(grips->right, QRectF(112, 12, 4, 28));
    EXPECT_FALSE(blockGrips(inputs(b, 35)));

    EXPECT_DOUBLE_EQ(blockOpacity(models::BlockState::completed, true), 0.4675);
    EXPECT_DOUBLE_EQ(blockOpacity(models::BlockState::cancelled, true), 0.484);
    EXPECT_EQ(blockCornerRadius(BlockVisualStyle::classic, 17, 52), 5);
    EXPECT_EQ(blockCornerRadius(BlockVisualStyle::kawaiiCandy, 60, 52), 18);
    EXPECT_EQ(BlockLook{}.textureOpacity(), 0.08);
    EXPECT_NEAR(BlockLook{.textureAlpha = 0.2}.textureOpacity(), 0.19, 1e-12);
}

TEST_F(BlockViewTest, PaletteAndAccentRules)
{
    const BlockLook classic;
    const BlockPalette teal = computePalette(0xFF2DD4C7, true, 120, classic, colors);
    // The ink depends on the fill: this light teal gets a dark ink tinted with its own hue, the
    // deeper blue on the next line an almost white one.
    EXPECT_EQ(teal.ink, theme::blend(0xFF2DD4C7, 0xFF140D1A, 0.78));
    EXPECT_EQ(computePalette(0xFF4C8BF5, true, 120, classic, colors).ink, 0xFFF6F5F2u);
    EXPECT_EQ(teal.shadows.size(), 1);
    EXPECT_EQ(computePalette(0xFF2DD4C7, true, 17, classic, colors).shadows.size(), 0); // tiny

    data::TaskBlock b = timelineBlock("t", at(10), at(11));
    b.colorValue = 0xFF8B5CF6;
    // Completed and cancelled set the hue by themselves, over the block's own colour and over the
    // look's base colour. Only then does an upcoming block show its own violet.
    b.state = "completed";
    EXPECT_EQ(resolveAccentHue(b, classic, colors), 0xFF44C488u);
    b.state = "cancelled";
    EXPECT_EQ(resolveAccentHue(b, BlockLook{.baseColor = 0xFF101010, .baseStrength = 0.6}, colors), colors.danger);
    b.state = "upcoming";
    EXPECT_EQ(resolveAccentHue(b, classic, colors), 0xFF8B5CF6u);
    // Even at full base strength the violet keeps 45 percent, and the other 55 percent come from
    // the accent; the black base does not enter the result.
    EXPECT_EQ(resolveAccentHue(b, BlockLook{.baseColor = 0xFF000000, .baseStrength = 1}, colors),
              theme::blend(0xFF8B5CF6, colors.accent, 0.55));

    TaskBlockInputs in = inputs(b);
    // Takes effect on the inputs made above, since they point at this block. A habit gets its own
    // border colour until selection overrides it.
    b.tagsJson = R"(["Habit"])";
    EXPECT_EQ(blockBorder(in, teal, colors).color, 0xFFD9A441u);
    in.selected = true;
    EXPECT_EQ(blockBorder(in, teal, colors).color, colors.highlight);
    EXPECT_EQ(blockBorder(in, teal, colors).width, 1.8);
}

TEST_F(BlockViewTest, PaintsOddRowsWithoutFailing)
{
    // The end lies before the start, the title holds markup and both JSON fields are broken, so
    // each parser and the length arithmetic meet bad input at once.
    data::TaskBlock odd = timelineBlock("odd", at(11), at(10));
    odd.title = "<b>bold</b><img src=x>";
    odd.checklistJson = "[{";
    odd.tagsJson = "oops";
    odd.state = "cancelled";
    odd.priority = "high";
    odd.highFocus = true;
    odd.groupId = "g";
    for (const BlockVisualStyle style :
         {BlockVisualStyle::classic, BlockVisualStyle::frostedGlass, BlockVisualStyle::neonCyber,
          BlockVisualStyle::kawaiiCandy, BlockVisualStyle::cozyPaper, BlockVisualStyle::retroArcade,
          BlockVisualStyle::brushedMetal}) {
        // The widths go from a sliver up to a block with room for text; only the widest is
        // selected, which brings the grips in.
        for (const double w : {2.0, 17.0, 30.0, 120.0}) {
            TaskBlockInputs in = inputs(odd, w);
            in.look.style = style;
            in.selected = w > 100;
            in.hasBoard = true;
            in.pastDue = true;
            in.plannedEndX = w / 2;
            const QImage image = paintOn(QSize(130, 60), [&](QPainter& p) { paintTaskBlock(p, in, colors, 0.5); });
            // Row 26 is the middle of the 52 px block. Something must be painted there in each
            // style, even for a cancelled block 2 px wide.
            EXPECT_TRUE(rowPainted(image, 26)) << int(style) << " " << w;
        }
    }
}

} // namespace
} // namespace tavrin::widgets
