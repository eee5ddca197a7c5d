// The tool bar's pure rules and painters: the group choice, the row's
// scroll and fades, the popover's placement, and the pixels of the tool
// icon, the bar and its divider.
#include "state/online/share_host.h"
#include "widgets/common/above_popover.h"
#include "widgets/toolbar/timeline_toolbar.h"
#include "widgets/toolbar/toolbar_parts.h"

#include "support/wait.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QPointer>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using G = ToolGroup;

TEST(ChooseGroup, TheFirstTestThatHoldsWinsAndCompactGroupsDropTheTail)
{
    struct Case {
        const char* what;
        ToolbarHolders in;
        GroupChoice out;
    };
    // All nine holders are set, so each case below has to win by rank and not because its rivals
    // are missing.
    ToolbarHolders all{true, true, true, true, true, true, true, true, true};
    auto without = [](ToolbarHolders h, int upTo) {
        // Listed in order of rank, so clearing the first n leaves the next one to win: with three
        // cleared, the page block takes the bar. The third field, the canvas surface, is left out
        // and stays true; the "nothing" case shows that it chooses no group by itself.
        bool* flags[] = {&h.gameIsOnScreen, &h.canvasController, &h.descriptionController, &h.pageBlockController,
                         &h.taskSelected,   &h.pingSelected,     &h.tileSelected,          &h.boardIsOnScreen};
        for (int i = 0; i < upTo; ++i)
            *flags[i] = false;
        return h;
    };
    // The second value of a choice says whether the bar is compact. It is true for the game,
    // canvas and moodboard cases and false for the others, including the timeline fallback.
    const Case cases[] = {
        {"game", all, {G::none, true}},
        {"canvas", without(all, 1), {G::canvasTools, true}},
        {"typing", without(all, 2), {G::typingTools, false}},
        {"page block", without(all, 3), {G::pageBlockTools, false}},
        {"tasks", without(all, 4), {G::blockActions, false}},
        {"ping", without(all, 5), {G::pingActions, false}},
        {"tile", without(all, 6), {G::tileTools, false}},
        {"moodboard", without(all, 7), {G::moodboardTools, true}},
        {"nothing", without(all, 8), {G::timelineTools, false}},
        // A canvas controller off the canvas surface does not take the bar.
        {"canvas elsewhere, page block", {false, true, false, false, true, false, false, false, false},
         {G::pageBlockTools, false}},
        {"description and two tasks", {false, false, false, true, false, true, false, false, false},
         {G::typingTools, false}},
        {"ping and task", {false, false, false, false, false, true, true, false, false}, {G::blockActions, false}},
        {"tile on the moodboard", {false, false, false, false, false, false, false, true, true},
         {G::tileTools, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseGroup(c.in), c.out) << c.what;
}

TEST(SharePopover, FiftySixPixelsAnEntryByStateAndHost)
{
    // Three entries are always counted, 3 x 56 = 168. A completed task adds one, an available host
    // adds another, and both together make 5 x 56 = 280.
    EXPECT_EQ(sharePopoverHeight(models::BlockState::upcoming, false), 168);
    EXPECT_EQ(sharePopoverHeight(models::BlockState::completed, false), 224);
    EXPECT_EQ(sharePopoverHeight(models::BlockState::upcoming, true), 224);
    EXPECT_EQ(sharePopoverHeight(models::BlockState::completed, true), 280);
    // Having a name does not make a host available, so a caller must ask before offering a link.
    EXPECT_FALSE(state::AbsentShareHost(QStringLiteral("tavrin.app")).available());
}

TEST(ToolbarRowScroll, FadesFollowTheOffsetWithTwoPixelsOfSlack)
{
    const double extent = rowScrollExtent(1400, 1000);
    // The overflow of 400 plus 16 more, so the row can scroll slightly past its last control. A
    // row that fits gets 0, not a negative range.
    EXPECT_EQ(extent, 416);
    EXPECT_EQ(rowScrollExtent(900, 1000), 0);
    struct Case {
        double offset;
        RowEdges edges;
    };
    // An offset of 2 still counts as the start and 3 does not. The same slack holds at the far
    // end: 416 - 2 = 414 hides the right fade, while 413 still shows it.
    const Case cases[] = {{0, {false, true}},  {2, {false, true}},    {3, {true, true}},
                          {413, {true, true}}, {414, {true, false}}, {416, {true, false}}};
    for (const Case& c : cases)
        EXPECT_EQ(rowEdges(c.offset, 0, extent), c.edges) << c.offset;
    EXPECT_EQ(rowEdges(0, 0, 0), RowEdges{}) << "a row that fits shows no fades";
}

TEST(ToolbarRowScroll, TheLargerPartOfAScrollMovesTheRowWithinItsRange)
{
    // The pair is the horizontal and vertical part of the scroll, and a positive amount moves the
    // row forward. The next line asks for the same step from the end, where the result stays at
    // 416.
    EXPECT_EQ(rowWheelOffset(0, 416, {0, 100}), 100);
    EXPECT_EQ(rowWheelOffset(416, 416, {0, 100}), 416);
    // Only the larger part is used, 40 and not 40 + 25.
    EXPECT_EQ(rowWheelOffset(0, 416, {40, 25}), 40);
    // Both parts measure 30, so the sign decides nothing about which one wins; the vertical one
    // gives 100 + 30.
    EXPECT_EQ(rowWheelOffset(100, 416, {-30, 30}), 130) << "a tie takes the vertical part";
    // 50 - 100 would be negative, so the row stops at its start.
    EXPECT_EQ(rowWheelOffset(50, 416, {0, -100}), 0);
}

TEST(AbovePopover, EndsAboveTheAnchorOnTheNearerSideAndStaysInTheWindow)
{
    const QSize window(1360, 860);
    // The anchor's middle, 1013, lies right of the window's middle at 680, so the right edges line
    // up at 1000 + 26 = 1026. The top is 500 - 290 = 210, which puts the popover's end on the
    // anchor's top edge.
    const QRect right = abovePopoverRect(QRect(1000, 500, 26, 26), window, QSize(240, 290), 290);
    EXPECT_EQ(right.top(), 210);
    // Left plus width is used because QRect::right() is one less than the true edge.
    EXPECT_EQ(right.left() + right.width(), 1026);
    // 300 - 320 would start 20 px above the window, so the top is held at the 8 px margin. In the
    // left half the left edges line up instead.
    const QRect left = abovePopoverRect(QRect(12, 300, 26, 26), window, QSize(240, 320), 320);
    EXPECT_EQ(left.top(), 8);
    EXPECT_EQ(left.left(), 12);
    const QRect nearTop = abovePopoverRect(QRect(400, 100, 26, 26), window, QSize(200, 190), 190);
    EXPECT_EQ(nearTop.top(), 8);
    const QRect wide = abovePopoverRect(QRect(2, 300, 26, 26), window, QSize(300, 100), 100);
    EXPECT_EQ(wide.left(), 8) << "kept 8 px inside the window";
}

TEST(ViewMenu, OpensWithTheCurrentViewsRowOverTheButton)
{
    using state::WorkspaceView;
    const QSize window(1360, 860);
    struct Case {
        const char* what;
        QRect button;
        WorkspaceView current;
        QPoint topLeft;
    };
    // Rows of 36 below 6 px of padding; the menu is 172 x 192.
    const Case cases[] = {
        {"board, left side", {600, 405, 26, 26}, WorkspaceView::board, {600, 418 - 60}},
        {"timeline, right side", {1300, 405, 26, 26}, WorkspaceView::timeline, {1326 - 172, 418 - 24}},
        {"gallery near the bottom", {600, 830, 26, 26}, WorkspaceView::gallery, {600, 860 - 8 - 192}},
        {"gallery near the top", {600, 10, 26, 26}, WorkspaceView::gallery, {600, 8}},
        {"month at the left edge", {2, 405, 26, 26}, WorkspaceView::month, {8, 418 - 132}},
    };
    for (const Case& c : cases) {
        // The middle of the current row lands on the button's middle, 405 + 13 = 418. Board is the
        // second row, so its middle is 6 + 36 + 18 = 60 down and the menu starts at 358. Near an
        // edge the 8 px margin wins over this: a button at 830 gives 860 - 8 - 192 = 660.
        const QRect menu = viewMenuRect(c.button, window, c.current);
        EXPECT_EQ(menu.topLeft(), c.topLeft) << c.what;
        EXPECT_EQ(menu.size(), QSize(172, 192)) << c.what;
    }
}

TEST(AbovePopover, AnUnplacedAnchorCompletesAtOnce)
{
    bool done = false;
    auto run = [&](QWidget* anchor) -> Task<void> {
        co_await showAbovePopover(anchor, new QWidget, 200);
        done = true;
    };
    fireAndLog(QStringLiteral("test"), run(nullptr));
    // No event loop runs between the call and this check, so the wait must finish within the call
    // itself. A caller with nothing to anchor to would otherwise hang.
    EXPECT_TRUE(done) << "no anchor";
    done = false;
    // A widget stays hidden until show() is called, so this one has no place on screen to open
    // above.
    QWidget hidden;
    fireAndLog(QStringLiteral("test"), run(&hidden));
    EXPECT_TRUE(done) << "an anchor never shown";
}

TEST(AbovePopover, ClosingItCompletesTheWaitOnceItIsGone)
{
    QWidget window;
    window.resize(600, 400);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(100, 300, 26, 26);
    window.show();
    // The anchor has to be on screen first, since an anchor never shown ends the wait at once and
    // nothing would open.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool done = false;
    // Becomes null when the widget is destroyed, which is how the last check can tell that the
    // content was deleted and not just hidden.
    QPointer<QWidget> content = new QWidget;
    // The coroutine reaches its captures through this lambda object, so it has to be a named local
    // that outlives the wait; a temporary would be gone before the wait resumes.
    auto run = [&]() -> Task<void> {
        co_await showAbovePopover(anchor, content, 200);
        done = true;
    };
    fireAndLog(QStringLiteral("test"), run());
    ASSERT_TRUE(content && content->isVisible());
    content->window()->close();
    EXPECT_TRUE(test::waitUntil([&] {
        // Widgets released with deleteLater are not reliably destroyed by processing events
        // outside a running loop, so their deletion is delivered by hand on each poll.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done;
    }));
    EXPECT_FALSE(content) << "the popover and its content are gone";
}

// ---- pixels ----

QImage onBlack(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. On opaque black, whatever is painted shows up as plain
    // added light.
    image.fill(0xFF000000);
    return image;
}

// The slack applies to each channel by itself and absorbs rounding when translucent colours are
// blended.
void expectNear(QRgb pixel, int r, int g, int b, int slack, const char* what)
{
    EXPECT_NEAR(qRed(pixel), r, slack) << what;
    EXPECT_NEAR(qGreen(pixel), g, slack) << what;
    EXPECT_NEAR(qBlue(pixel), b, slack) << what;
}

TEST(ToolIconPixels, EachLookFillsTheBoxAsItsTokensSay)
{
    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    struct Case {
        const char* what;
        ToolIconState state;
        int r, g, b;
        bool glowOutside;
    };
    // Without a handler the danger look gives way to the disabled one, 6, 6, 6 in both rows. A
    // press leaves the idle fill at 14 and only lights the border.
    const Case cases[] = {
        {"disabled", {false, false, false, {}, false}, 6, 6, 6, false},
        {"idle", {true, false, false, {}, false}, 14, 14, 14, false},
        {"active", {true, true, false, {}, false}, 77, 75, 71, true},
        {"danger", {true, false, true, {}, false}, 30, 9, 14, false},
        {"danger without a handler", {false, false, true, {}, false}, 6, 6, 6, false},
        {"idle pressed", {true, false, false, {}, true}, 14, 14, 14, true},
    };
    for (const Case& c : cases) {
        QImage image = onBlack(40);
        {
            // The braces end the painter before any pixel is read, so that all drawing has reached
            // the image.
            QPainter p(&image);
            paintToolIcon(p, QRectF(7, 7, 26, 26), iconGlyph(Glyph::undo), 16, toolIconLook(c.state, colors), colors);
        }
        // Taken 3 px in from the box's left edge at mid height. A centred 16 px glyph in a 26 px
        // box starts 5 px in, so only the fill is measured.
        expectNear(image.pixel(7 + 3, 7 + 13), c.r, c.g, c.b, 2, c.what);
        // Two pixels left of the box, where only a glow can reach; the mask further down drops the
        // alpha so that just colour counts.
        const QRgb outside = image.pixel(7 - 2, 7 + 13);
        if (c.glowOutside)
            EXPECT_NE(outside & 0xFFFFFF, 0u) << c.what << ": the lit border glows";
        else
            EXPECT_EQ(outside, 0xFF000000u) << c.what;
    }
}

TEST(ToolIconPixels, APressDrawsARoundHighlightOfSixteenAroundTheBoxAndLeavesTheBoxAlone)
{
    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    // Box 11..37, centre (24, 24): the highlight reaches 16 px from the centre.
    auto paint = [&](ToolIconState state, bool highlight) {
        ToolIconLook look = toolIconLook(state, colors);
        // Set by hand so that the two pictures share the pressed state and its glow, and differ in
        // the highlight alone.
        look.pressHighlight = highlight;
        QImage image = onBlack(48);
        QPainter p(&image);
        paintToolIcon(p, QRectF(11, 11, 26, 26), iconGlyph(Glyph::undo), 16, look, colors);
        return image;
    };
    for (const bool active : {false, true}) {
        const ToolIconState pressed{true, active, false, {}, true};
        EXPECT_TRUE(toolIconLook(pressed, colors).pressHighlight);
        const QImage with = paint(pressed, true);
        const QImage without = paint(pressed, false);
        // These points are 14 or 15 px from the centre: beyond the box, which reaches 13, but
        // within the radius of 16. The later corner point, 13 across and 13 down, is about 18.4
        // away, so a square highlight would fail there.
        for (const QPoint inside : {QPoint(24 + 14, 24), QPoint(24, 24 - 15), QPoint(24 - 15, 24)})
            EXPECT_GT(qRed(with.pixel(inside)), qRed(without.pixel(inside)) + 20) << active << " inside the circle";
        // Outside the radius, including the corner of its bounding square.
        for (const QPoint outside : {QPoint(24 + 17, 24), QPoint(24, 24 + 17), QPoint(24 + 13, 24 + 13)})
            EXPECT_EQ(with.pixel(outside), without.pixel(outside)) << active << " outside the circle";
        // This point is only 10 px from the centre, well inside the circle, so an equal colour
        // proves that the highlight is kept out of the box.
        EXPECT_EQ(with.pixel(11 + 3, 11 + 13), without.pixel(11 + 3, 11 + 13)) << "the box keeps its fill";
    }
    // The last of these is pressed but has no handler, and must still show no highlight.
    for (const ToolIconState unpressed : {ToolIconState{true, false, false, {}, false},
                                          ToolIconState{true, true, false, {}, false},
                                          ToolIconState{false, false, false, {}, true}})
        EXPECT_FALSE(toolIconLook(unpressed, colors).pressHighlight) << "only a pressed enabled icon";
}

TEST(ToolbarPixels, TheBarIsTheSurfaceAtThreeQuartersAndTheDividerALineOfSixteen)
{
    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    QImage image(60, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF020202);
    {
        QPainter p(&image);
        paintToolbarFill(p, QRectF(0, 0, 60, 36), colors);
        // Drawn after the fill, which would otherwise tint the line.
        paintToolbarDivider(p, QRectF(20, 0, kDividerSlot, 36), colors);
    }
    expectNear(image.pixel(5, 18), 9, 9, 9, 1, "bar");
    // The line sits 6 px into its slot. Sixteen rows centred in 36 start at (36 - 16) / 2 = 10 and
    // end at 25, so rows 9 and 26 must show the bare bar again, as must column 25 beside it.
    EXPECT_EQ(image.pixel(26, 18), 0xFF121212u);
    EXPECT_EQ(image.pixel(26, 10), 0xFF121212u);
    EXPECT_EQ(image.pixel(26, 25), 0xFF121212u);
    expectNear(image.pixel(26, 9), 9, 9, 9, 1, "above the divider");
    expectNear(image.pixel(26, 26), 9, 9, 9, 1, "below the divider");
    expectNear(image.pixel(25, 18), 9, 9, 9, 1, "beside the divider");
}

TEST(ToolbarPixels, FadesDarkenOnlyTheHiddenEdges)
{
    QImage image(200, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF808080);
    {
        QPainter p(&image);
        // The pair is left then right: nothing is hidden on the left, so only the right edge may
        // darken.
        paintRowFades(p, QRectF(0, 0, 200, 36), {false, true});
    }
    EXPECT_EQ(image.pixel(1, 18), 0xFF808080u);
    EXPECT_LT(qRed(image.pixel(199, 18)), 0x80 * 0.75) << "darkest at the edge";
    // The first pixel left of the fade, which must keep the background exactly.
    EXPECT_EQ(image.pixel(200 - kRowFadeWidth - 1, 18), 0xFF808080u);
}

TEST(ToolbarPixels, ADisabledPopoverActionIsDimmerThanAnEnabledOne)
{
    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    auto brightest = [&](bool enabled) {
        QImage image(160, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(0xFF000000);
        {
            QPainter p(&image);
            paintPopoverAction(p, QRectF(0, 0, 160, 30), QStringLiteral("Export"), enabled, colors);
        }
        // Takes the brightest pixel in the middle of the button, so the result depends on the text
        // colour and not on where a letter's stroke happens to fall. The margins keep the border
        // out.
        int best = 0;
        for (int y = 8; y < 22; ++y)
            for (int x = 40; x < 120; ++x)
                best = std::max(best, qGreen(image.pixel(x, y)));
        return best;
    };
    EXPECT_GT(brightest(true), brightest(false) + 60);
}

TEST(IconFont, EveryGlyphIsInTheFontAndDrawsInk)
{
    // A missing font skips the test, but a font that is found and then fails to load is a failure.
    if (iconFontPath().isEmpty())
        GTEST_SKIP() << "the icon font is not installed (fonts-material-design-icons-iconfont, scripts/setup)";
    ASSERT_TRUE(iconFontLoaded()) << iconFontPath().toStdString();
    // Asks the font file itself; an ordinary QFont could borrow a missing glyph from another font
    // and hide the gap.
    const QRawFont raw(iconFontPath(), 16);
    ASSERT_TRUE(raw.isValid());
    // A list kept by hand: a glyph added elsewhere is covered here only once its code is added
    // too.
    for (char16_t code : {0xe145, 0xe865, 0xe241, 0xe8df, 0xe6b1, 0xe239, 0xe86f, 0xe23a, 0xe14e, 0xe872, 0xef55,
                          0xe2c7, 0xe238, 0xe23f, 0xe9b0, 0xe9f4, 0xeb7f, 0xe897, 0xe898, 0xe0c8, 0xe55f, 0xe029,
                          0xefe7, 0xea5d, 0xe55d, 0xe569, 0xe7f7, 0xe7f6, 0xe242, 0xe244, 0xe15a, 0xe8b6, 0xe80d,
                          0xe65f, 0xe0b6, 0xe257, 0xe1c6, 0xf101, 0xe262, 0xe264, 0xe165, 0xe922, 0xe166})
        EXPECT_TRUE(raw.supportsCharacter(QChar(code))) << std::hex << int(code);
    QImage image = onBlack(24);
    {
        QPainter p(&image);
        paintGlyph(p, QRectF(4, 4, 16, 16), Glyph::search, Qt::white);
    }
    int lit = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            lit += qRed(image.pixel(x, y)) > 128;
    // The glyph's box is 16 x 16 = 256 pixels, so a solid block would exceed the upper limit of
    // 200 and an empty glyph would miss the lower one.
    EXPECT_GT(lit, 20) << "the magnifier has ink";
    EXPECT_LT(lit, 200) << "and is not a filled box";
}

TEST(Tooltips, MarkupInATooltipIsShownAsTyped)
{
    const QString typed = QStringLiteral("Undo Apply recipe <b>x</b> & more");
    QTextDocument shown;
    shown.setHtml(plainToolTip(typed));
    // The round trip through an HTML document gives back the tags and the ampersand as characters,
    // which works only if they were escaped.
    EXPECT_EQ(shown.toPlainText(), typed);
    // Qt guesses whether a tip is rich text. If it guessed plain, the escapes themselves would be
    // shown to the user.
    EXPECT_TRUE(Qt::mightBeRichText(plainToolTip(typed))) << "the tool tip window must not guess";
}

} // namespace
} // namespace tavrin::widgets
