// The recap poster from hand-made recaps: which figures it chooses, where
// the templates put them, and its pieces painted on images.
#include "models/tasks/task_block_x.h"
#include "widgets/recap/recap_card.h"

#include <QImage>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

// Tests the recap poster in three stages: which figures are picked from a recap, where a template
// puts them, and what the painting leaves on an image. Recaps are built by hand from an empty
// week, so a figure can only come from a field the test has set. Layout tests compare rectangles
// with one another more than with fixed positions, so they hold when font sizes differ. Painting
// tests read single pixels or count inked ones on small images, and the last test renders whole
// cards.
QString q(const char* s) { return QString::fromUtf8(s); }

using Cell = state::TaskRepository::RecapCell;
using Repeat = state::TaskRepository::RecapRepeat;

// A finished task with that much recorded time.
data::TaskBlock worked(const QString& id, const QString& title, Duration time)
{
    // The planned hour is the same for every task; only the one recorded segment follows the time
    // given. A figure of 2h 15m or 40s can therefore come only from the recording.
    data::TaskBlock b;
    b.id = id;
    b.title = title;
    b.start = DateTime::local(2026, 3, 8, 9, 0);
    b.end = b.start + Duration::fromHours(1);
    b.state = q("completed");
    b.completedSegmentsJson = models::encodeCompletedSegments({{b.start, b.start + time}});
    return b;
}

Recap weekTo8March()
{
    Recap r;
    r.period = RecapPeriod::week;
    r.firstDay = DateTime::local(2026, 3, 2);
    r.lastDay = DateTime::local(2026, 3, 8);
    // Seven days, 2 to 8 March with both ends included, and no share for any of them. An empty
    // cell is not the same as a share of 0, which the grid paints in another shade.
    r.cells = QList<Cell>(7, Cell{std::nullopt});
    return r;
}

TEST(RecapFigures, TheStatisticsAreChosenInOrderFromTheRecap)
{
    struct Case {
        const char* name;
        std::function<void(Recap&)> set;
        QList<RecapFigure> figures;
    };
    // Each case starts from a fresh empty week, so nothing carries over from the one before.
    const QList<Case> cases = {
        {"nothing at all", [](Recap&) {}, {}},
        {"consistency over many days",
         [](Recap& r) {
             // 12.5 % must become 13 %. Rounding a half to the even number would give 12 here,
             // while 87.5 % in the next case gives 88 either way. The day count gets a thousands
             // separator.
             r.consistency = 0.125;
             r.consistencyDays = 1234;
         },
         {{q("CONSISTENCY · 1,234 DAYS"), q("13%")}}},
        {"consistency rounds half away",
         [](Recap& r) {
             r.consistency = 0.875;
             r.consistencyDays = 12;
         },
         {{q("CONSISTENCY · 12 DAYS"), q("88%")}}},
        {"consistency without a first day",
         [](Recap& r) { r.consistency = 1.0; },
         {{q("CONSISTENCY"), q("100%")}}},
        {"no share: the period's finished share",
         [](Recap& r) {
             // Without a consistency the share of this period's plan takes its place: 3 of 4 is 75
             // %.
             r.plannedCount = 4;
             r.finishedCount = 3;
         },
         {{q("THIS WEEK FINISHED"), q("75%")}}},
        {"hours truncated, then the top task ends the list",
         [](Recap& r) {
             // 125 h 59 min is shown as 125h, cut and not rounded. The streak of 9 is set but must
             // not appear, because a top task takes the last place.
             r.finishedAllTime = 1234;
             r.focusedAllTime = Duration::fromHours(125) + Duration::fromMinutes(59);
             r.topTitle = Repeat{q("Deep work"), Duration::fromMinutes(135)};
             r.bestStreak = 9;
         },
         {{q("TASKS FINISHED"), q("1,234")}, {q("HOURS ON TASKS"), q("125h")}, {q("DEEP WORK"), q("2h 15m")}}},
        {"under an hour recorded, a top task under a minute: the streak",
         [](Recap& r) {
             // Both values sit just under their limits: 59 minutes make no full hour and 59
             // seconds no full minute. Both figures drop out, and the streak fills the place the
             // top task left.
             r.focusedAllTime = Duration::fromMinutes(59);
             r.topTitle = Repeat{q("Blink"), Duration::fromSeconds(59)};
             r.bestStreak = 5;
         },
         {{q("CURRENT STREAK"), q("5 DAYS")}}},
    };
    for (const Case& c : cases) {
        Recap r = weekTo8March();
        c.set(r);
        EXPECT_EQ(RecapCard::figuresOf(r), c.figures) << c.name;
    }
    Recap day;
    day.period = RecapPeriod::day;
    day.plannedCount = 3;
    day.finishedCount = 1;
    // 1 of 3 is 33.3 %, shown as 33%. value(0) gives an empty figure for an empty list, so a
    // missing one fails the comparison instead of stopping the run.
    EXPECT_EQ(RecapCard::figuresOf(day).value(0), (RecapFigure{q("TODAY FINISHED"), q("33%")}));
}

TEST(RecapFigures, HighlightTasksReplaceTheStatistics)
{
    // Consistency and finished tasks are set only to show that highlights push them out. Titles
    // are trimmed and put in capitals, a blank one becomes UNTITLED, and time under a minute is
    // given in seconds.
    Recap r = weekTo8March();
    r.consistency = 0.5;
    r.finishedAllTime = 3;
    r.highlights = {worked(q("a"), q("  Deep work "), Duration::fromMinutes(135)),
                    worked(q("b"), q("   "), Duration::fromSeconds(40))};
    EXPECT_EQ(RecapCard::figuresOf(r),
              (QList<RecapFigure>{{q("DEEP WORK"), q("2h 15m")}, {q("UNTITLED"), q("40s")}}));
}

TEST(RecapLayout, TheTemplatesPlaceTheFiguresTheGridAndTheBrand)
{
    // No top task is set, so the list runs to its full four: consistency, tasks finished, hours
    // and streak. The templates below divide exactly these.
    Recap four = weekTo8March();
    four.consistency = 0.5;
    four.consistencyDays = 3;
    four.finishedAllTime = 7;
    four.focusedAllTime = Duration::fromHours(3);
    four.bestStreak = 2;
    ASSERT_EQ(RecapCard::figuresOf(four).size(), 4);

    const RecapCardLayout poster = RecapCard::layoutOf(four, RecapTemplate::poster, true);
    EXPECT_EQ(poster.eyebrowTitle, q("THIS WEEK"));
    EXPECT_EQ(poster.eyebrowRange, q("Mar 2 – Mar 8"));
    // The poster gives the first figure to the hero and the other three to the row, so the streak,
    // fourth in the list, is row[2].
    ASSERT_TRUE(poster.hero);
    EXPECT_EQ(poster.hero->figure.label, q("CONSISTENCY · 3 DAYS"));
    ASSERT_EQ(poster.row.size(), 3);
    EXPECT_EQ(poster.row[2].figure, (RecapFigure{q("CURRENT STREAK"), q("2 DAYS")}));
    EXPECT_TRUE(poster.stack.isEmpty());
    // One line of seven squares, from the top down: eyebrow, hero, row,
    // grid, signature, all inside the insets.
    ASSERT_EQ(poster.gridCells.size(), 7);
    // Collects the different top edges; a single entry means that all seven squares stand on one
    // line.
    QSet<double> lines;
    for (const QRectF& cell : poster.gridCells)
        lines.insert(cell.top());
    EXPECT_EQ(lines.size(), 1);
    EXPECT_DOUBLE_EQ(poster.gridCells[6].right() - poster.gridCells[0].left(), 108);
    EXPECT_LT(poster.eyebrowTitleRect.bottom(), poster.hero->label.top());
    EXPECT_LT(poster.hero->value.bottom(), poster.row[0].label.top());
    EXPECT_LT(poster.row[0].value.bottom(), poster.gridCells[0].top());
    EXPECT_FALSE(poster.signature.isEmpty());
    EXPECT_LT(poster.gridCells[0].bottom(), poster.signature.top());
    // The insets are 52 at the bottom, at least 40 at the top and 48 at the right.
    EXPECT_LE(poster.signature.bottom(), RecapCard::kHeight - 52);
    EXPECT_GE(poster.eyebrowTitleRect.top(), 40);
    for (const auto& placed : poster.row)
        EXPECT_LE(placed.label.right(), RecapCard::kWidth - 48);

    const RecapCardLayout stack = RecapCard::layoutOf(four, RecapTemplate::stack, true);
    // The stack keeps only the first three figures and drops the streak. It leaves out the hero,
    // the row and the grid, and puts the mark above the signature.
    ASSERT_EQ(stack.stack.size(), 3);
    EXPECT_EQ(stack.stack[2].figure.label, q("HOURS ON TASKS"));
    EXPECT_FALSE(stack.hero);
    EXPECT_TRUE(stack.row.isEmpty());
    EXPECT_TRUE(stack.gridCells.isEmpty());
    EXPECT_EQ(stack.markSize, 24);
    EXPECT_LT(stack.stack[2].value.bottom(), stack.mark.top());
    EXPECT_LT(stack.mark.bottom(), stack.signature.top());
    // The small allowance is for floating-point sums, which may end a hair past the inset.
    EXPECT_LE(stack.signature.bottom(), RecapCard::kHeight - 52 + 0.01);

    // One figure: the hero alone; none: the eyebrow, the mark and the
    // signature; the mark off takes the signature away.
    Recap one = weekTo8March();
    // With a streak as the only field set, there is one figure; it becomes the hero and nothing is
    // left for the row.
    one.bestStreak = 4;
    const RecapCardLayout single = RecapCard::layoutOf(one, RecapTemplate::poster, true);
    ASSERT_TRUE(single.hero);
    EXPECT_TRUE(single.row.isEmpty());
    const RecapCardLayout bare = RecapCard::layoutOf(weekTo8March(), RecapTemplate::poster, false);
    EXPECT_FALSE(bare.hero);
    EXPECT_TRUE(bare.row.isEmpty());
    EXPECT_TRUE(bare.signature.isEmpty());
    // The mark has a size on the poster even when the flag is off: 34, against 24 on the stack.
    EXPECT_EQ(bare.markSize, 34);
    EXPECT_TRUE(RecapCard::layoutOf(weekTo8March(), RecapTemplate::stack, true).stack.isEmpty());
}

TEST(RecapLayout, TheGridHasALineOfSevenPerWeekAndNoneForADay)
{
    Recap day;
    day.period = RecapPeriod::day;
    day.firstDay = day.lastDay = DateTime::local(2026, 3, 8);
    // The day does have a share, so the empty grid below comes from the period and not from
    // missing cells.
    day.cells = {Cell{0.5}};
    const RecapCardLayout l = RecapCard::layoutOf(day, RecapTemplate::poster, true);
    EXPECT_EQ(l.eyebrowTitle, q("TODAY"));
    EXPECT_EQ(l.eyebrowRange, q("Mar 8 – Mar 8"));
    EXPECT_TRUE(l.gridCells.isEmpty());

    Recap month;
    month.period = RecapPeriod::month;
    // 7 February to 8 March 2026 is 22 days of February and 8 of March, 30 in all, which fill four
    // lines of seven and one of two.
    month.firstDay = DateTime::local(2026, 2, 7);
    month.lastDay = DateTime::local(2026, 3, 8);
    month.cells = QList<Cell>(30, Cell{std::nullopt});
    const RecapCardLayout m = RecapCard::layoutOf(month, RecapTemplate::poster, true);
    EXPECT_EQ(m.eyebrowTitle, q("THIS MONTH"));
    ASSERT_EQ(m.gridCells.size(), 30);
    // The map sorts by top edge, so its values list the lines from the top down. It needs squares
    // on one line to have exactly the same top.
    QMap<double, int> perLine;
    for (const QRectF& cell : m.gridCells)
        ++perLine[cell.top()];
    EXPECT_EQ(perLine.values(), (QList<int>{7, 7, 7, 7, 2}));
    // Oldest first, along each line.
    EXPECT_LT(m.gridCells[0].left(), m.gridCells[1].left());
    EXPECT_EQ(m.gridCells[7].left(), m.gridCells[0].left());
}

TEST(RecapPieces, GridSquaresOnBlackShowEachDaysShare)
{
    Recap r = weekTo8March();
    // Four cells instead of seven, one for each kind of day: no share, half, full and zero.
    r.cells = {Cell{std::nullopt}, Cell{0.5}, Cell{1.0}, Cell{0.0}};
    const RecapCardLayout l = RecapCard::layoutOf(r, RecapTemplate::poster, true);
    QImage image(RecapCard::kWidth, RecapCard::kHeight, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        RecapCard::paintGrid(p, l, r);
    }
    const auto at = [&](int i) { return image.pixel(l.gridCells[i].center().toPoint()); };
    // Allows a difference of 1 in each channel, since blending on black may round either way.
    const auto near = [](QRgb got, QRgb want) {
        return qAbs(qRed(got) - qRed(want)) <= 1 && qAbs(qGreen(got) - qGreen(want)) <= 1 &&
               qAbs(qBlue(got) - qBlue(want)) <= 1;
    };
    EXPECT_TRUE(near(at(0), 0xFF1A1A1A)) << std::hex << at(0);
    // Half lies midway between zero and full. Zero is 22 % white and full 92 %, so half is 57 %,
    // and 0.57 × 255 ≈ 145, which is 0x91.
    EXPECT_TRUE(near(at(1), 0xFF919191)) << std::hex << at(1);
    EXPECT_TRUE(near(at(2), 0xFFEBEBEB)) << std::hex << at(2);
    EXPECT_TRUE(near(at(3), 0xFF383838)) << std::hex << at(3); // 22 %
    // Between squares the ground shows.
    const QPointF gap(l.gridCells[0].right() + 2, l.gridCells[0].center().y());
    EXPECT_EQ(image.pixel(gap.toPoint()), 0xFF000000);
}

TEST(RecapPieces, ValuesFitTheirBoxAndCarryTheShadowOnlyWhereAsked)
{
    const QRectF box(20, 20, 120, 60);
    const auto painted = [&](bool shadowed, const QString& text) {
        QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
        // A clear ground means that any pixel with alpha was painted by paintValue.
        image.fill(Qt::transparent);
        QPainter p(&image);
        RecapCard::paintValue(p, box, text, 52, shadowed, true);
        return image;
    };
    // Below the glyphs only the shadow can reach.
    const auto below = [](const QImage& image) {
        // The box ends at y 80, from 20 + 60, so the count covers the strip under it over the
        // box's full width.
        int inked = 0;
        for (int x = 20; x < 140; ++x)
            for (int y = 80; y < 120; ++y)
                inked += qAlpha(image.pixel(x, y)) > 0;
        return inked;
    };
    EXPECT_GT(below(painted(true, q("88%"))), 0);
    EXPECT_EQ(below(painted(false, q("88%"))), 0);
    // A long value is scaled down into the box, from its left edge.
    const QImage wide = painted(false, q("1,234,567h"));
    // Start values outside the image in the failing direction: if nothing were painted, right
    // would stay at −1 and miss the lower limit of 120.
    int right = -1;
    int left = 200;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 120; ++y)
            if (qAlpha(wide.pixel(x, y)) > 0) {
                right = std::max(right, x);
                left = std::min(left, x);
            }
    // The box ends at x 140 and one more pixel is allowed for soft edges. The lower limit then
    // shows that the text is scaled to fill the box and not merely made small.
    EXPECT_LE(right, 141);
    EXPECT_GT(right, 120);
    EXPECT_GE(left, 20);

    struct Case {
        CardBackground background;
        bool shadowed;
    };
    // The shadow goes with grounds that may be anything behind the text, a photo or nothing at
    // all; the five drawn grounds do without it.
    for (const Case& c : QList<Case>{{CardLuxeBackground{}, false},
                                     {CardGradientBackground{}, false},
                                     {CardPatternBackground{}, false},
                                     {CardGlassBackground{}, false},
                                     {CardJapanBackground{}, false},
                                     {CardPhotoBackground{q("/a.png")}, true},
                                     {CardTransparentBackground{}, true}})
        EXPECT_EQ(RecapCard::shadowedOn(c.background), c.shadowed) << c.background.index();
}

TEST(RecapPieces, TheCardRendersAtThreeTimesWithClearCornersOnTheTransparentGround)
{
    Recap r = weekTo8March();
    r.consistency = 0.5;
    r.finishedAllTime = 2;
    const QImage image = RecapCard::render(r, CardTransparentBackground{}, 0xFFF3EDE0, 0xFF2DD4C7,
                                           RecapTemplate::poster, true);
    // No scale is passed, so this checks the default: three times 360 × 640. The second render
    // passes 1 and must come out at the plain size.
    ASSERT_EQ(image.size(), QSize(1080, 1920));
    // Sampled a little inside two opposite corners, so neither a background nor a stray edge may
    // reach them.
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(image.pixel(1077, 1917)), 0);
    // The luxe ground covers the whole card.
    const QImage luxe =
        RecapCard::render(r, CardLuxeBackground{}, 0xFFF3EDE0, 0xFF2DD4C7, RecapTemplate::stack, false, 1);
    ASSERT_EQ(luxe.size(), QSize(360, 640));
    // A point near the lower left, where a ground that stopped short of the card's foot would show
    // as less than full alpha.
    EXPECT_EQ(qAlpha(luxe.pixel(20, 600)), 255);
}

} // namespace
} // namespace tavrin::widgets
