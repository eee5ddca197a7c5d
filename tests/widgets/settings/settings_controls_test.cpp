/*
 * Checks the building blocks of the settings cards without showing a window. The policy chip is
 * painted into an image and judged by single pixels, wrapRow is fed sizes and compared with exact
 * rectangles, and a ControlColumn is given rows whose callbacks count their runs. The column is
 * addressed through its hit keys, which join a heading and a label, so the same keys serve for
 * taps and for looking up where a control was laid out.
 */
#include "widgets/settings/settings_controls.h"

#include "theme/tavrix_colors.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tavrin::widgets::settings {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The largest difference in red, green or blue, with alpha left out. For example (10, 20, 30)
// against (12, 15, 30) gives 5.
int channelGap(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Over the background, at that opacity.
QRgb over(quint32 background, quint32 token, double opacity)
{
    const QColor bg = theme::color(background), fg = theme::color(token);
    // Moves each channel from the background towards the token by the opacity, then rounds. With
    // 32 below, 212 above and an opacity of 0.5 that is 32 + 180 * 0.5 = 122.
    auto mix = [&](int b, int f) { return int(std::lround(b + (f - b) * opacity)); };
    return qRgb(mix(bg.red(), fg.red()), mix(bg.green(), fg.green()), mix(bg.blue(), fg.blue()));
}

TEST(PolicyChipPixels, SelectedTakesTheAccentFillAndBorderTheOtherTheNeutralOutline)
{
    theme::TavrixColors c = theme::TavrixColors::dark();
    c.accent = 0xFF2DD4C7; // a colour far from the grey tokens
    const ControlFonts fonts = controlFonts();
    const QRectF chip(10, 10, 160, 30);
    // A point inside the chip past its label, and one on its top edge.
    const QPoint inside(160, 25), edge(90, 10);
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        QImage image(200, 60, QImage::Format_ARGB32);
        image.fill(theme::color(c.surfaceRaised));
        {
            // The block ends the painter before any pixel of the image is read.
            QPainter p(&image);
            paintPolicyChip(p, chip, PolicyChip{s("Never"), selected, {}}, c, fonts);
        }
        const QRgb fill = image.pixel(inside);
        const QRgb border = image.pixel(edge);
        if (selected) {
            EXPECT_LE(channelGap(fill, over(c.surfaceRaised, c.accent, 0.16)), 3);
            // Half the accent over the fill below it.
            EXPECT_LE(channelGap(border, over(over(c.surfaceRaised, c.accent, 0.16), c.accent, 0.5)), 24);
        } else {
            // Compared exactly: a chip that is not selected must leave the background inside it
            // untouched.
            EXPECT_EQ(fill, theme::color(c.surfaceRaised).rgb());
            EXPECT_LE(channelGap(border, theme::color(c.border).rgb()), 24);
        }
        // The radio mark left of the label: accent when selected, faint ink when not.
        bool accentInk = false, faintInk = false;
        // Searches a 16 x 16 px square, centred on the chip's middle height, and one matching
        // pixel is enough. Both inks are looked for in both states, so a mark drawn in the wrong
        // colour fails as well.
        for (int x = 20; x < 36; ++x)
            for (int y = 17; y < 33; ++y) {
                accentInk = accentInk || channelGap(image.pixel(x, y), theme::color(c.accent).rgb()) < 40;
                faintInk = faintInk || channelGap(image.pixel(x, y), theme::color(c.textFaint).rgb()) < 20;
            }
        EXPECT_EQ(accentInk, selected);
        EXPECT_EQ(faintInk, !selected);
    }
}

TEST(WrapRow, PlacesItemsAndWrapsAtTheWidth)
{
    // Items stand 8 px apart, and so do lines: 30 high plus 8 puts the second line at 38. Two
    // items of 80 end at 168, and a third would reach 256, past 200, so it wraps. Two of 96 end at
    // exactly 200 and stay together.
    const struct {
        const char* name;
        QList<QSizeF> sizes;
        double width;
        QList<QRectF> rects;
    } cases[] = {
        {"one line", {{50, 30}, {60, 30}}, 200, {{0, 0, 50, 30}, {58, 0, 60, 30}}},
        {"the third wraps", {{80, 30}, {80, 30}, {80, 30}}, 200, {{0, 0, 80, 30}, {88, 0, 80, 30}, {0, 38, 80, 30}}},
        {"exactly full", {{96, 30}, {96, 30}}, 200, {{0, 0, 96, 30}, {104, 0, 96, 30}}},
        {"too wide is cut", {{300, 30}, {40, 30}}, 200, {{0, 0, 200, 30}, {0, 38, 40, 30}}},
        {"none", {}, 200, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapRow(c.sizes, c.width), c.rects);
    }
}

TEST(ControlColumnHits, KeysFollowTheirHeadingAndTheSelectedChipRunsAgain)
{
    int keepAll = 0, threeMonths = 0, exported = 0;
    ControlColumn column;
    // The width is what the layout is checked against. The height of 10 is far less than the rows
    // need, and the keys and rectangles must come out all the same.
    column.resize(520, 10);
    column.setRows({Label{s("EXPORT")},
                    ButtonRow{{{Glyph::share, s("JSON"), [&] { ++exported; }}}},
                    GradientDivider{},
                    Label{s("KEEP OLD TASKS")},
                    ChipRow{{{s("Forever"), true, [&] { ++keepAll; }}, {s("After 3 months"), false, [&] { ++threeMonths; }}}}});
    EXPECT_EQ(column.hitKeys(),
              (QStringList{s("EXPORT/JSON"), s("KEEP OLD TASKS/Forever"), s("KEEP OLD TASKS/After 3 months")}));
    // Forever is already the selected chip, yet each tap has to run its callback, hence the count
    // of 2 below.
    EXPECT_TRUE(column.tap(s("KEEP OLD TASKS/Forever")));
    EXPECT_TRUE(column.tap(s("KEEP OLD TASKS/Forever")));
    EXPECT_TRUE(column.tap(s("EXPORT/JSON")));
    EXPECT_EQ(keepAll, 2);
    EXPECT_EQ(threeMonths, 0);
    EXPECT_EQ(exported, 1);
    // The rows stack downwards inside the width, and the height holds them.
    const QRectF chip = column.hit(s("KEEP OLD TASKS/After 3 months"))->rect;
    EXPECT_GT(chip.top(), column.hit(s("EXPORT/JSON"))->rect.bottom());
    EXPECT_LE(chip.right(), 520);
    EXPECT_GE(column.heightForWidth(520), int(chip.bottom()));
    // A narrow card wraps the chips onto a second line: taller.
    EXPECT_GT(column.heightForWidth(150), column.heightForWidth(520));
}

} // namespace
} // namespace tavrin::widgets::settings
