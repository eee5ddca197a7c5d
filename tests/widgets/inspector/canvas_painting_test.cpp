// What the canvas painters put on a QImage: the pen's dot, the paper's
// rules and dots, the artboard's grid, the read-only surface with its
// pictures and texts, the card's preview, and the live surface's
// transform.
#include "widgets/inspector/canvas_fixture.h"

#include "widgets/inspector/canvas/canvas_painters.h"
#include "widgets/inspector/canvas/collapsed_canvas.h"
#include "widgets/inspector/canvas/stroke_painting.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace tavrin::test {
namespace {

using namespace widgets::canvas;

// The background is opaque black, so that a colour drawn over it can be read back exactly, with no
// alpha to undo.
constexpr QRgb kBare = 0xFF000000;

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBare);
    return image;
}

// A pixel that differs at all counts as ink, even the faint rim of an antialiased edge. That makes
// the checks for bare pixels strict and the checks for ink lenient.
bool inked(const QImage& image, int x, int y) { return image.pixel(x, y) != kBare; }

bool rowBare(const QImage& image, int y)
{
    // The full width is scanned, so a single stray pixel is enough to fail the row.
    for (int x = 0; x < image.width(); ++x)
        if (inked(image, x, y))
            return false;
    return true;
}

TEST(CanvasPixels, AOnePointPenIsADotOfHalfItsWidth)
{
    QImage image = blank(40, 40);
    QPainter p(&image);
    // A width of 6 gives a radius of 3 around 20, 20, so the dot reaches from 17 to 23. Pixels 17
    // and 22 lie inside it, while 24 is clear of it both across and down.
    paintStrokes(p, {penStroke({{20, 20}}, 6, 0xFFFFFFFF)});
    p.end();
    EXPECT_TRUE(inked(image, 22, 20));
    EXPECT_TRUE(inked(image, 17, 20));
    EXPECT_FALSE(inked(image, 24, 20));
    EXPECT_FALSE(inked(image, 20, 24));
}

TEST(CanvasPixels, StrokesDrawInTheirToolsShapes)
{
    QImage image = blank(120, 120);
    QPainter p(&image);
    // The three strokes lie apart from each other, so each pixel checked below can belong to one
    // shape only.
    paintStrokes(p, {penStroke({{10, 10}, {50, 50}}, 4, 0xFFFF0000, CanvasTool::rect, true),
                     penStroke({{60, 60}, {110, 110}}, 2, 0xFF00FF00, CanvasTool::ellipse),
                     penStroke({{10, 100}, {50, 100}}, 2, 0xFF0000FF, CanvasTool::arrow)});
    p.end();
    EXPECT_EQ(image.pixel(30, 30), 0xFFFF0000u);  // the box is filled
    EXPECT_FALSE(inked(image, 85, 85));           // the ellipse is not
    EXPECT_TRUE(inked(image, 85, 60));            // its top
    EXPECT_FALSE(inked(image, 61, 61));           // the rectangle's corner lies outside the oval
    // With a width of 2 the head is 8 long and opens by 0.42 rad. At x = 46, 4 back from the tip,
    // its upper line is 4 × tan 0.42, about 1.8, above the shaft and so crosses pixel row 98. Row
    // 92 is out of its reach.
    EXPECT_TRUE(inked(image, 46, 98));            // a head line
    EXPECT_FALSE(inked(image, 46, 92));
}

TEST(CanvasPixels, RuledPaperScrollsWithThePan)
{
    QImage image = blank(200, 100);
    QPainter p(&image);
    // At zoom 1 the rules are 26 apart. The pan of -5 moves the first from 26 to 21, and the next
    // follows at 47.
    CanvasBackdropPainter{{0, -5}, 1, 0, true, 0xFFFFFFFF}.paint(p, {200, 100});
    p.end();
    EXPECT_TRUE(inked(image, 100, 21));
    // The loop stops at 45 because row 46 borders on the next rule, whose edge may touch it.
    for (int y = 22; y <= 45; ++y)
        EXPECT_TRUE(rowBare(image, y)) << y;
    EXPECT_TRUE(inked(image, 100, 47));
}

TEST(CanvasPixels, TheDotGridGoesWhenZoomedFarOut)
{
    QImage near = blank(100, 100), far = blank(100, 100);
    QPainter a(&near);
    CanvasBackdropPainter{{0, 0}, 1, 0xFFFFFFFF, false, 0}.paint(a, {100, 100});
    a.end();
    QPainter b(&far);
    // Dots are 28 apart at zoom 1. At 0.35 that shrinks to 9.8, too dense to draw, so the far
    // image must equal an untouched one in every pixel.
    CanvasBackdropPainter{{0, 0}, 0.35, 0xFFFFFFFF, false, 0}.paint(b, {100, 100});
    b.end();
    EXPECT_TRUE(inked(near, 28, 28));
    // The point 14, 14 is midway between four dots, so ink there would mean a wrong spacing.
    EXPECT_FALSE(inked(near, 14, 14));
    EXPECT_EQ(far, blank(100, 100));
}

TEST(CanvasPixels, AnArtboardIsPaperWithAGridInsideAndAnOutline)
{
    QImage image = blank(700, 900);
    QPainter p(&image);
    // The page's corner moves to 20, 40 to leave room above it for the label, which would
    // otherwise fall outside the image.
    p.translate(20, 40);
    ArtboardPainter{{test::artboard(QStringLiteral("a"))}, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF}
        .paint(p);
    p.end();
    EXPECT_EQ(image.pixel(20 + 10, 40 + 10), 0xFF808080u); // paper
    const QRgb grid = image.pixel(20 + 24, 40 + 10);        // a grid line at left + 24
    // The paper is 0x80 in all channels, so a green above 0x90 shows that the grid line lightened
    // it. Equal red and blue show that the line brings in no tint.
    EXPECT_GT(qGreen(grid), 0x90);
    EXPECT_EQ(qRed(grid), qBlue(grid));
    const QRgb edge = image.pixel(20, 40 + 300); // the outline
    // The outline may be blended with what lies beneath, so the test asks for mostly red instead
    // of an exact colour.
    EXPECT_GT(qRed(edge), 0xC0);
    EXPECT_LT(qGreen(edge), qRed(edge));
    // The page ends at 20 + 595 = 615, and this pixel is at 690.
    EXPECT_FALSE(inked(image, 20 + 700 - 30, 40 + 300)); // nothing right of the page (595 wide)
    bool label = false;
    // The glyphs depend on the font, so the search takes the first inked pixel in the label's
    // area. Both loops stop as soon as one is found.
    for (int y = 14; y < 34 && !label; ++y)
        for (int x = 20; x < 110 && !label; ++x)
            label = inked(image, x, y);
    EXPECT_TRUE(label) << "no label above the page";
    EXPECT_TRUE(rowBare(image, 36)); // its bottom is 6 above the page
}

TEST(CanvasPixels, TheSurfaceShowsStrokesPicturesAndNonBlankTextsFromTheCrop)
{
    QTemporaryDir dir;
    // The picture is wider than the decoder's limit of 480, so the decoded width proves that it
    // was scaled down.
    QImage red(600, 300, QImage::Format_ARGB32);
    red.fill(0xFFFF0000);
    const QString picture = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(picture));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile junk(broken);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();

    // Both failures return nothing; the flag tells them apart. It stays false for a file that
    // exists but cannot be decoded and turns true for one that is not there.
    bool missing = false;
    const auto decoded = PicturePainter::preview(picture, &missing);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 480); // decoded no wider than 480
    EXPECT_FALSE(PicturePainter::preview(broken, &missing));
    EXPECT_FALSE(missing);
    EXPECT_FALSE(PicturePainter::preview(dir.filePath(QStringLiteral("gone.png")), &missing));
    EXPECT_TRUE(missing);

    CanvasContent c;
    // Items are placed in canvas coordinates and the crop starts at 100, 100, so the first picture
    // covers 10 to 50 across and 10 to 40 down in the image. The second starts at 60, 10.
    c.images = {models::CanvasImageItem{QStringLiteral("p1"), {110, 110}, 40, 30, picture},
                models::CanvasImageItem{QStringLiteral("p2"), {160, 110}, 40, 30, broken}};
    // The first text is spaces only and must leave its area untouched. The second has spaces
    // around a letter and must still draw, so a text is skipped for being blank, not for starting
    // with a space.
    c.texts = {models::CanvasTextItem{QStringLiteral("t1"), {110, 160}, QStringLiteral("   "), 0xFFFFFFFF, 20},
               models::CanvasTextItem{QStringLiteral("t2"), {160, 160}, QStringLiteral(" W "), 0xFFFFFFFF, 20}};
    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    QImage image = blank(120, 100);
    QPainter p(&image);
    CanvasSurface(c, {100, 100, 220, 200}, colors).paint(p);
    p.end();
    EXPECT_EQ(image.pixel(30, 25), 0xFFFF0000u);      // the picture, 10 in from the crop
    EXPECT_EQ(image.pixel(65, 15), colors.surface);   // the broken one's placeholder
    for (int y = 60; y < 90; ++y)
        for (int x = 10; x < 50; ++x)
            ASSERT_FALSE(inked(image, x, y)) << "the blank text drew at " << x << "," << y;
    bool texted = false;
    for (int y = 60; y < 90 && !texted; ++y)
        for (int x = 60; x < 110 && !texted; ++x)
            texted = inked(image, x, y);
    EXPECT_TRUE(texted);
}

TEST(CanvasPixels, TheCardFitsAFilledBoxIntoItsPreviewAndShowsPaperWithoutOne)
{
    CanvasContent c;
    c.strokes = {penStroke({{0, 0}, {300, 100}}, 2, 0xFF00FF00, CanvasTool::rect, true)};
    CollapsedCanvas card;
    card.content = c;
    card.crop = {0, 0, 300, 100};
    card.colors = theme::TavrixColors::dark();
    QImage image = blank(150, 96);
    QPainter p(&image);
    card.paint(p);
    p.end();
    EXPECT_EQ(image.pixel(75, 41), 0xFF00FF00u); // the middle of the box, 18.83 + 45.33 / 2 down
    // The fitted box ends at 18.83 + 45.33, about 64, so row 70 lies under it, still inside the
    // card.
    EXPECT_NE(image.pixel(75, 70), 0xFF00FF00u); // below it
    EXPECT_EQ(card.countText(), QStringLiteral("Canvas · 1"));

    // Only a video: no crop to fit, the paper and the count stay.
    CollapsedCanvas video = card;
    // The copy keeps the colours but loses the stroke. If the old content were still painted, the
    // green would show in the middle again.
    video.content = {};
    video.content.videos = {test::videoItem(QStringLiteral("v"))};
    video.crop = {};
    QImage paper = blank(150, 96);
    QPainter q(&paper);
    video.paint(q);
    q.end();
    EXPECT_NE(paper.pixel(75, 41), 0xFF00FF00u);
    EXPECT_EQ(video.countText(), QStringLiteral("Canvas · 1"));

    CollapsedCanvas hidden = card;
    hidden.content.frame.hidden = true;
    // The tooltip names what a click would do, not the present state, so a hidden canvas offers to
    // show itself.
    EXPECT_EQ(hidden.visibilityTooltip(), QStringLiteral("Show in PDF"));
    // An empty canvas has no count text at all, not a text with a zero in it.
    EXPECT_FALSE(CollapsedCanvas{}.countText());
}

TEST_F(CanvasTest, TheLiveSurfacePansThenZooms)
{
    CanvasContent c;
    c.strokes = {penStroke({{100, 100}}, 4, 0xFFFFFFFF)};
    open(c);
    const QImage at1 = canvas->grab().toImage();
    EXPECT_EQ(at1.pixel(100, 100), 0xFFFFFFFFu);
    // The size of the scroll does not matter here: a delta of -1 already zooms by 1.1. Two steps
    // give 1.21, and zooming about the origin leaves the pan at zero.
    canvas->scrollAt({0, 0}, -1);
    canvas->scrollAt({0, 0}, -1); // 1.21 about the origin
    canvas->pointerDown(Qt::RightButton);
    drag({{0, 0}, {30, 0}});
    canvas->pointerUp();
    const QImage zoomed = canvas->grab().toImage();
    // The dot at 100, 100 moves to 121, 121 with the zoom, and the pan adds 30 across. The pan is
    // in surface units, so the zoom does not scale it.
    EXPECT_EQ(zoomed.pixel(30 + 121, 121), 0xFFFFFFFFu);
    EXPECT_NE(zoomed.pixel(100, 100), 0xFFFFFFFFu);
    // The fill is the background blended toward the raised surface.
    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    // The sample is far from the dot, so it reads the plain fill.
    EXPECT_EQ(zoomed.pixel(5, 300), theme::blend(colors.background, colors.surfaceRaised, 0.28));
}

} // namespace
} // namespace tavrin::test
