// The figure tiles' painters on a QImage, and their texts.
#include "platform/text/laid_out_text.h"
#include "support/pixels.h"
#include "widgets/hero/activity_graphs.h"
#include "widgets/hero/hero_stat_tiles.h"
#include "widgets/hero/hero_tile_content.h"
#include "widgets/hero/show_up_stars.h"
#include "widgets/hero/timer_pill.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

// Decodes as UTF-8, because the expected texts hold characters such as "×", "·" and "…".
QString s(const char* text) { return QString::fromUtf8(text); }

// The pixels of a new QImage are undefined, so the fill is what lets alpha 0 mean that nothing was
// drawn there.
QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Truncates to the pixel that holds the point: (22, 15.84) reads column 22, row 15. The point must
// lie inside the image.
int alphaAt(const QImage& image, double x, double y) { return qAlpha(image.pixel(int(x), int(y))); }

QImage paintedPill(const StatPill& pill, const QSize& size)
{
    QImage image = canvas(size.width(), size.height());
    QPainter p(&image);
    pill.paint(p, QRectF(QPointF(0, 0), size), theme::TavrixColors::dark());
    return image;
}

TEST(Sparkline, RunsThroughItsPointsWithTheAreaBelowAndNothingAbove)
{
    // The line is 34 px high and scales by its largest value: 0 sits at y 32.5, 10 at 1.5, and 5
    // halfway between them at 17. Three points split the width of 100 into two steps of 50.
    const Sparkline spark{{0, 5, 10}, Qt::white};
    EXPECT_EQ(spark.pointAt(0, 100), QPointF(0, 32.5));
    EXPECT_EQ(spark.pointAt(1, 100), QPointF(50, 17));
    EXPECT_EQ(spark.pointAt(2, 100), QPointF(100, 1.5));
    QImage image = canvas(100, 34);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&image);
        spark.paint(p, QRectF(0, 0, 100, 34));
    }
    EXPECT_GT(alphaAt(image, 50, 17), 150) << "the line";
    // At x 50 the line is at y 17, so y 30 is well inside the area and still clear of the bottom
    // edge. An opacity of 0.16 gives an alpha of about 41.
    EXPECT_NEAR(alphaAt(image, 50, 30), 0.16 * 255, 3) << "the area under it";
    EXPECT_EQ(alphaAt(image, 50, 5), 0) << "nothing above the line";
    EXPECT_GT(alphaAt(image, 98, 2), 200) << "the dot on the last point";
}

TEST(Sparkline, ZerosDrawTheBaselineAloneAndTooFewValuesNothing)
{
    QImage zeros = canvas(100, 34);
    {
        QPainter p(&zeros);
        // With all values zero there is no largest value to scale by, so this is the case where
        // the scaling could divide by zero.
        Sparkline{QList<double>(28, 0.0), Qt::white}.paint(p, QRectF(0, 0, 100, 34));
    }
    EXPECT_NEAR(alphaAt(zeros, 50, 33), 0.25 * 255, 40) << "the baseline at h - 1";
    // Stops at y 30: rows 31 and 32, next to the baseline, are left unchecked.
    for (int y = 0; y < 31; ++y)
        ASSERT_EQ(alphaAt(zeros, 50, y), 0) << "no line or area at y " << y;

    // A single value has no second point to run a line to, and n - 1 steps across the width would
    // be zero steps.
    for (const QList<double>& few : {QList<double>{}, QList<double>{7}}) {
        QImage image = canvas(100, 34);
        {
            QPainter p(&image);
            Sparkline{few, Qt::white}.paint(p, QRectF(0, 0, 100, 34));
        }
        // Comparing with a blank canvas covers every pixel, so the baseline must be missing too.
        EXPECT_EQ(image, canvas(100, 34)) << few.size() << " values";
    }
}

TEST(ActivityGrid, DrawsTheColumnsThatStartInsideTheWidth)
{
    // 280 counts fill 40 columns of 7 days. The 3 at the end is the largest count, and the 1 at
    // the start is the cell in the top left corner.
    ActivityGrid grid{QList<int>(280, 0), Qt::white};
    grid.counts[279] = 3;
    grid.counts[0] = 1;
    // Seven cells with six gaps of 2 px share the height: (46 - 12) / 7 = 34 / 7, about 4.86 px.
    EXPECT_NEAR(ActivityGrid::cellSide(46), 34.0 / 7, 1e-9);
    EXPECT_EQ(grid.columnsIn(280), 40);
    // A column takes about 6.86 px with its gap. 150 / 6.86 is 21.9, so 22 columns start inside;
    // 200 gives 29.2 and so 30. At 280 the width would let a 41st start, but the counts end at 40.
    EXPECT_EQ(grid.columnsIn(150), 22);
    EXPECT_EQ(grid.columnsIn(200), 30);

    // The canvas is 10 px wider than the painted rectangle. Column 22 would start at 150.9, so if
    // it were drawn it would show here and not be lost at the image's edge.
    QImage image = canvas(160, 46);
    {
        QPainter p(&image);
        grid.paint(p, QRectF(0, 0, 150, 46));
    }
    const double step = 34.0 / 7 + 2;
    const double cell = 34.0 / 7 / 2;
    EXPECT_NEAR(alphaAt(image, 21 * step + cell, cell), 0.07 * 255, 2) << "column 21, a day without a completion";
    EXPECT_EQ(alphaAt(image, 22 * step + cell, cell), 0) << "column 22 starts beyond 150 px";
    // The busiest day is in column 39, which is not drawn at this width, yet it still sets the
    // scale: 1 of 3 gives 0.28 + 0.24 = 0.52, an alpha of about 133.
    EXPECT_NEAR(alphaAt(image, cell, cell), (0.28 + 0.72 / 3) * 255, 3) << "one of the busiest day's three";

    QImage busy = canvas(20, 46);
    {
        QPainter p(&busy);
        // Two counts do not fill even one column, and the grid must still draw them. The first is
        // the largest, so its opacity is 0.28 + 0.72 = 1.
        ActivityGrid{{3, 0}, Qt::white}.paint(p, QRectF(0, 0, 20, 46));
    }
    EXPECT_GT(alphaAt(busy, cell, cell), 250) << "the busiest day is fully opaque";
}

// A pill line draws what drawing its text cut to the width draws, in each
// of the pills' faces, at whole and fractional places, cut or whole.
TEST(StatPillLine, DrawsTheTextCutToItsWidth)
{
    struct Case {
        QString text;
        QFont font;
        QRectF line;
    };
    // The same text comes with a wide and a narrow line, and some lines start at fractions of a
    // pixel. The last line has no width at all.
    const Case cases[] = {
        {s("FOCUS TODAY"), pill_font::label(), QRectF(15, 4, 93, StatPillLabel::kHeight)},
        {s("FOCUS TODAY"), pill_font::label(), QRectF(15, 4.5, 40, StatPillLabel::kHeight)},
        {s("01:23:45"), pill_font::value(), QRectF(0, 18.25, 128, 17)},
        {s("01:23:45"), pill_font::value(), QRectF(0, 18.25, 38, 17)},
        {s("3 of 7 · 42%"), pill_font::caption(), QRectF(0.5, 37.6, 128, 11)},
        {s("Write the quarterly letter"), pill_font::body(15, QFont::Bold), QRectF(2, 3, 90, 19)},
        {s("Untitled"), pill_font::body(17, QFont::Bold), QRectF(0, 0, 0, 17)},
    };
    // The second pass draws each case again after all of them have been drawn once, so a layout
    // kept from the first pass must give the same picture.
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases) {
            QImage want = canvas(140, 60), got = canvas(140, 60);
            {
                QPainter p(&want);
                p.setRenderHint(QPainter::TextAntialiasing);
                p.setFont(c.font);
                p.setPen(QColor(240, 240, 250, 204));
                // The reference picture: Qt itself cuts the text with an ellipsis and draws it on
                // a single line, centred vertically.
                p.drawText(c.line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           QFontMetricsF(c.font).elidedText(c.text, Qt::ElideRight, c.line.width()));
            }
            {
                QPainter p(&got);
                p.setRenderHint(QPainter::TextAntialiasing);
                drawLine(p, c.line, c.text, c.font, QColor(240, 240, 250, 204));
            }
            // One step in a colour channel is allowed for rounding; a glyph that is shifted or
            // missing would differ by far more.
            EXPECT_LE(test::largestChannelDifference(want, got), 1) << c.text.toStdString() << " in " << c.line.width();
        }
}

// A pill whose figures change shows the new ones: what it draws depends on
// its figures alone, not on what was drawn before it.
TEST(StatPillLine, ARepaintShowsTheFiguresOfNowOnly)
{
    const QSize size = StatPillShell::kStandard;
    StatPill before;
    before.glyph = Glyph::hourglass;
    before.label = s("FOCUS");
    before.value = s("1h 05m");
    before.caption = s("3 sessions");
    // The copies differ from the first pill in one field each, a digit of the value or the
    // progress, so a stale drawing can't pass for the new one.
    StatPill after = before;
    after.value = s("1h 06m");
    StatPill progress = before;
    progress.progress = 0.4;

    // Starts without layouts that earlier tests in the same process may have left behind.
    clearLaidOutText();
    const QImage first = paintedPill(before, size);
    const QImage changed = paintedPill(after, size);
    const QImage barred = paintedPill(progress, size);
    EXPECT_GT(test::largestChannelDifference(first, changed), 100) << "the new value shows";
    EXPECT_EQ(test::largestChannelDifference(first, paintedPill(before, size)), 0) << "the old one again";
    // The pictures above were drawn with layouts from earlier pills still kept. Drawing again
    // after a clear must match them exactly, bar included.
    clearLaidOutText();
    EXPECT_EQ(test::largestChannelDifference(changed, paintedPill(after, size)), 0) << "as laid out anew";
    EXPECT_EQ(test::largestChannelDifference(barred, paintedPill(progress, size)), 0);
}

TEST(ShowUpStars, PlacesTheStarAndTheLadderByItsSize)
{
    // The figures are 3 stars, 17 weeks in all (3 × 5 + 2), 2 weeks toward the next star, 4 days
    // this week, and a week that is still on course.
    const ShowUpStars stars{{3, 17, 2, 4, true}, Qt::white};
    const QRectF star = stars.starPath(44, 44).boundingRect();
    // At 44 px the star's centre is at y 15.84 and its radius is 13.2, which puts the top corner
    // at 2.64.
    EXPECT_NEAR(star.top(), 15.84 - 13.2, 1e-9) << "the first corner straight up";
    EXPECT_NEAR(star.center().x(), 22, 1e-9);
    EXPECT_NEAR(stars.dotRadius(44), 2.42, 1e-9);
    // Five dots run from x 6.6 to 37.4, so they are 7.7 px apart: the second is at 14.3 and the
    // third at 22.
    EXPECT_NEAR(stars.dotCentre(0, 44, 44).x(), 6.6, 1e-9);
    EXPECT_NEAR(stars.dotCentre(4, 44, 44).x(), 37.4, 1e-9);
    EXPECT_NEAR(stars.dotCentre(2, 44, 44).y(), 36.08, 1e-9);
    EXPECT_EQ(stars.multiplier(), s("×3"));

    QImage earned = canvas(44, 44);
    {
        QPainter p(&earned);
        stars.paint(p, QRectF(0, 0, 44, 44));
    }
    EXPECT_GT(alphaAt(earned, 22, 15.84), 230) << "a filled star";
    EXPECT_GT(alphaAt(earned, 14.3, 36.08), 200) << "the second of two filled dots";
    EXPECT_EQ(alphaAt(earned, 22, 36.08), 0) << "the third dot is outlined only";

    // Default progress has no stars and no weeks, so the star and all its dots should be outlines.
    const ShowUpStars none{{}, Qt::white};
    EXPECT_TRUE(none.multiplier().isEmpty()) << "no ×0";
    QImage empty = canvas(44, 44);
    {
        QPainter p(&empty);
        none.paint(p, QRectF(0, 0, 44, 44));
    }
    EXPECT_EQ(alphaAt(empty, 22, 15.84), 0) << "only the outline";
    EXPECT_GT(alphaAt(empty, 22, 2.9), 0) << "the outline at the top corner";
    // Right of the star's side corner, where "×3" stands with stars earned.
    const auto inked = [](const QImage& image) {
        // Counts the pixels with any ink in an 8 by 8 px square, so the check does not depend on
        // the exact shape of the glyphs.
        int n = 0;
        for (int x = 36; x < 44; ++x)
            for (int y = 12; y < 20; ++y)
                n += alphaAt(image, x, y) > 0 ? 1 : 0;
        return n;
    };
    EXPECT_GT(inked(earned), 3) << "the multiplier";
    EXPECT_EQ(inked(empty), 0) << "no multiplier text without a star";
}

TEST(ShowUpStars, CaptionAndTooltipTellTheWeek)
{
    struct Case {
        models::ShowUpProgress progress;
        const char* caption;
    };
    // Five days or more bank the week. Below that, a false last field gives the slipping text, no
    // days at all gives the plain invitation, and the rest count down from 5: 4 days leave 1 and 2
    // days leave 3.
    const Case cases[] = {
        {{0, 0, 0, 0, true}, "show up 5 days"},
        {{0, 0, 0, 5, true}, "this week is banked"},
        {{0, 1, 1, 6, true}, "this week is banked"},
        {{0, 1, 1, 1, false}, "this week is slipping"},
        {{3, 17, 2, 4, true}, "1 more day this week"},
        {{0, 2, 2, 2, true}, "3 more days this week"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowUpStars::captionFor(c.progress), s(c.caption)) << c.caption;
    EXPECT_EQ(ShowUpStars::tooltipFor({3, 17, 2, 4, true}),
              s("3 stars · 2/5 weeks toward the next\n4/5 days this week — two days off is fine.\n"
                "A week under 5 days gives a week back."));
    // One star takes the singular.
    EXPECT_TRUE(ShowUpStars::tooltipFor({1, 5, 0, 0, true}).startsWith(s("1 star · 0/5")));
}

TEST(HeroStatTexts, SecondClockCyclesItsOffsetsAndLoadRoundsByTheDay)
{
    // Each tap feeds the previous result back in, so eight taps walk through the seven offsets and
    // return to zero.
    qint64 offset = 0;
    QStringList labels;
    for (int tap = 0; tap < 8; ++tap) {
        offset = nextSecondClockOffset(offset);
        labels.append(offset == 0 ? s("back") : hero_text::offsetLabel(offset));
    }
    EXPECT_EQ(labels, (QStringList{s("-8h from here"), s("-5h from here"), s("-1h from here"), s("+1h from here"),
                                   s("+5:30 from here"), s("+8h from here"), s("+9h from here"), s("back")}));
    EXPECT_EQ(nextSecondClockOffset(90), 0) << "off the cycle";
    // Whole days drop out of the shift: 10,000,000 minutes are 6,944 days and 640 minutes.
    EXPECT_EQ(clockShift(10000000), 10000000 % 1440);

    // One decimal below ten hours and none from there on: 20 minutes are 0.33 and show as 0.3h,
    // while 601 minutes are 10.02 and show as 10h.
    EXPECT_EQ(loadHours(Duration::fromMinutes(150)), s("2.5h"));
    EXPECT_EQ(loadHours(Duration::fromMinutes(600)), s("10h"));
    EXPECT_EQ(loadHours(Duration::fromMinutes(601)), s("10h"));
    EXPECT_EQ(loadHours(Duration::fromMinutes(20)), s("0.3h"));
    EXPECT_EQ(loadHours(Duration::fromMinutes(660)), s("11h"));
}

TEST(TimerPillTexts, ClockAndSubtitle)
{
    // Minutes keep two digits, and the hour appears only from 3600 seconds, without padding: 3729
    // s is 1 h, 2 min and 9 s.
    EXPECT_EQ(TimerPill::fmt(Duration::zero()), s("00:00"));
    EXPECT_EQ(TimerPill::fmt(Duration::fromSeconds(425)), s("07:05"));
    EXPECT_EQ(TimerPill::fmt(Duration::fromSeconds(3599)), s("59:59"));
    EXPECT_EQ(TimerPill::fmt(Duration::fromSeconds(3600)), s("1:00:00"));
    EXPECT_EQ(TimerPill::fmt(Duration::fromSeconds(3729)), s("1:02:09"));

    const DateTime now = DateTime::local(2025, 3, 10, 8, 0);
    state::TavrixTimerState timer;
    // Without a phase the two flags alone choose the text: the first means idle, the second
    // running, and neither means paused.
    EXPECT_EQ(TimerPill::subtitle(timer, now, true, false), s("start a session"));
    EXPECT_EQ(TimerPill::subtitle(timer, now, false, true), s("recording…"));
    EXPECT_EQ(TimerPill::subtitle(timer, now, false, false), s("paused"));
    timer.phase = state::PomodoroPhase::work;
    timer.phaseEndsAt = now + Duration::fromSeconds(245);
    EXPECT_EQ(TimerPill::subtitle(timer, now, false, true), s("Work · 04:05 left"));
    timer.phase = state::PomodoroPhase::breakTime;
    // A phase whose end has already passed shows zero and not a negative time.
    timer.phaseEndsAt = now - Duration::fromSeconds(30);
    EXPECT_EQ(TimerPill::subtitle(timer, now, false, true), s("Break · 00:00 left"));
}

} // namespace
} // namespace tavrin::widgets
