// The canvas's painters on images: the grid's lattice and its cut-offs, a
// straight string with its arrow head, and the zoom badge's text.
#include "widgets/board/board_chrome.h"
#include "widgets/board/connection_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::widgets::board;

namespace {

// Opaque and close to black but not equal to it, so a pixel with this value was filled on purpose.
constexpr quint32 kBack = 0xFF020202;

// The image is not filled beforehand and starts with undefined pixels, so a test that finds
// `kBack` also shows that the grid painter lays its own background.
QImage gridImage(double scale, models::CanvasPoint offset)
{
    QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    BoardGridPainter grid;
    grid.viewport.scale = scale;
    grid.viewport.offset = offset;
    grid.dot = QColor(0xFF, 0xFF, 0xFF);
    grid.background = QColor::fromRgba(kBack);
    grid.paint(p, QSizeF(200, 120));
    return image;
}

TEST(BoardGrid, DotsSitOnTheFortyUnitLatticeOfTheViewport)
{
    // At scale 2 the spacing is 80 px. From the offset the columns fall at -130 + 160 = 30 and at
    // 110, the rows at 17 and 97. (70, 57) is midway both ways, and (30, 57) lies on a column
    // between two rows, so it would catch lines drawn in place of dots.
    const QImage image = gridImage(2, {-130, 17});
    EXPECT_NE(image.pixel(30, 17), kBack);
    EXPECT_NE(image.pixel(110, 97), kBack);
    EXPECT_EQ(image.pixel(70, 57), kBack);
    EXPECT_EQ(image.pixel(30, 57), kBack);
}

TEST(BoardGrid, TooDenseOrTooSparseLeavesOnlyTheFill)
{
    // The spacings are 11.6 and 404 px. With offset 0 a lattice point falls on pixel (0, 0) at
    // either scale, so an entirely plain image means that the dots were left out and did not
    // merely miss the image.
    for (double scale : {0.29, 10.1}) {
        const QImage image = gridImage(scale, {0, 0});
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), kBack) << scale << " at " << x << ", " << y;
    }
    // At 0.3 the spacing is 12 px and the dots come back.
    EXPECT_NE(gridImage(0.3, {0, 0}).pixel(12, 12), kBack);
}

TEST(BoardGrid, HugeOffsetsPaintOnlyTheFill)
{
    // In a double, 1e300 + 40 is still 1e300, so a loop stepping from such an offset towards the
    // image would never advance.
    const QImage image = gridImage(1, {1e300, -1e300});
    EXPECT_EQ(image.pixel(100, 60), kBack);
}

data::BoardItem card(const QString& id, double x, double y, double w, double h)
{
    data::BoardItem c;
    c.id = id;
    c.kind = QStringLiteral("note");
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    return c;
}

TEST(BoardStrings, AStraightStringRunsBetweenFacingSidesWithItsHead)
{
    // The facing sides are at x 100 and 300 and both cards are 60 high, so the string runs along y
    // 30 with its middle at x 200.
    QImage image(420, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBack);
    data::BoardConnection link;
    link.id = QStringLiteral("l");
    link.fromItemId = QStringLiteral("a");
    link.toItemId = QStringLiteral("b");
    link.style = QStringLiteral("straight");
    // The painter is given pointers to the list and the map, so both must outlive the paint call.
    const QList<data::BoardConnection> links = {link};
    const BoardItemsById items = {{QStringLiteral("a"), card("a", 0, 0, 100, 60)},
                                  {QStringLiteral("b"), card("b", 300, 0, 100, 60)}};
    ConnectionPainter painter;
    painter.connections = &links;
    painter.items = &items;
    painter.cord = QColor(0x6F, 0x69, 0x5E);
    painter.cord.setAlphaF(0.55);
    painter.accent = QColor(0xF3, 0xED, 0xE0);
    {
        // The inner block ends the painter before any pixel is read.
        QPainter p(&image);
        painter.paint(p);
    }
    const QColor mid = image.pixelColor(200, 30);
    // The cord at 0.55 over the background: red is 0.55 × 111 + 0.45 × 2 = 61.95, which rounds to
    // 62 or 0x3E. Green and blue come out as 59 and 53 in the same way.
    const QColor expected = QColor::fromRgba(0xFF3E3B35);
    EXPECT_NEAR(mid.red(), expected.red(), 1);
    EXPECT_NEAR(mid.green(), expected.green(), 1);
    EXPECT_NEAR(mid.blue(), expected.blue(), 1);
    EXPECT_EQ(image.pixel(200, 34), kBack);

    // The first point is the tip, at the end of the string. The other two lie 7.76 back and 3.47
    // to either side, which makes each edge about 8.5 long and about 24 degrees off the line.
    const auto head = arrowHead({200, 30}, {300, 30});
    ASSERT_TRUE(head);
    EXPECT_EQ((*head)[0], QPointF(300, 30));
    EXPECT_NEAR((*head)[1].x(), 292.24, 0.01);
    EXPECT_NEAR((*head)[1].y(), 33.47, 0.01);
    EXPECT_NEAR((*head)[2].x(), 292.24, 0.01);
    EXPECT_NEAR((*head)[2].y(), 26.53, 0.01);
    // The head is filled in the cord's colour.
    EXPECT_NE(image.pixel(297, 30), kBack);
    // Points 0.0005 apart are too close to give the head a direction, so there is none.
    EXPECT_FALSE(arrowHead({300, 30}, {300.0005, 30}));
}

TEST(BoardStrings, AStringToACardOfAnotherBoardDrawsNothing)
{
    QImage image(420, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBack);
    data::BoardConnection link;
    link.id = QStringLiteral("l");
    link.fromItemId = QStringLiteral("a");
    // This id is not in the map below, so the string has only one end that can be placed.
    link.toItemId = QStringLiteral("elsewhere");
    const QList<data::BoardConnection> links = {link};
    const BoardItemsById items = {{QStringLiteral("a"), card("a", 0, 0, 100, 60)}};
    ConnectionPainter painter;
    painter.connections = &links;
    painter.items = &items;
    painter.cord = Qt::white;
    {
        QPainter p(&image);
        painter.paint(p);
        // The plain variant gets the same list and must skip the string too.
        paintPlainStrings(p, links, items, {0, 0}, Qt::white);
    }
    // A string leaving the middle of the card's side would run along this row.
    for (int x = 0; x < image.width(); ++x)
        ASSERT_EQ(image.pixel(x, 30), kBack) << x;
}

TEST(BoardZoomBadge, ShowsTheRoundedPercentageAwayFromOne)
{
    EXPECT_EQ(zoomBadgeText(0.8), QStringLiteral("80%"));
    EXPECT_EQ(zoomBadgeText(1.1), QStringLiteral("110%"));
    // 1.004 rounds to 100%, so it gets no badge, just like exactly 1.
    EXPECT_EQ(zoomBadgeText(1.004), std::nullopt);
    EXPECT_EQ(zoomBadgeText(1.0), std::nullopt);
    EXPECT_EQ(zoomBadgeText(0.1), QStringLiteral("10%"));
}

TEST(BoardArtboards, ATagIsPickedUpByItsOwnAreaTheLastPageFirst)
{
    // Neither page is given a position, so both have the same origin, which the offset puts at
    // (100, 100) on the screen.
    models::Artboard first;
    first.id = QStringLiteral("p1");
    models::Artboard second;
    second.id = QStringLiteral("p2");
    second.name = QStringLiteral("   ");
    const QList<models::Artboard> pages = {first, second};
    models::BoardViewport vp;
    vp.offset = {100, 100};
    const QRectF area = artboardTagArea(second, 1, vp);
    // The tag starts 4 px left of the page's origin and ends 1 px above it.
    EXPECT_EQ(area.left(), 96);
    EXPECT_EQ(area.bottom(), 99);
    // Both tags lie on the same spot: the later page wins.
    EXPECT_EQ(artboardTagAt(pages, vp, {100, 90}), 1);
    // The bottom edge at 99 is already outside. QRectF::contains counts points on the edge as
    // inside, so it would not give this result.
    EXPECT_EQ(artboardTagAt(pages, vp, {100, 99}), std::nullopt);
    EXPECT_EQ(artboardTagAt(pages, vp, {95.9, 90}), std::nullopt);
    // A name of blanks counts as none, and the label is then numbered from one: index 1 gives
    // "Artboard 2".
    EXPECT_EQ(second.label(1), QStringLiteral("Artboard 2"));
}

} // namespace
