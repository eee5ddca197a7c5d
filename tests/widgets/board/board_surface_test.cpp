// A read-only board at its own size: cards placed from the area's corner,
// unrotated, and strings as straight lines between centres.
#include "widgets/board/board_fixture.h"

#include "widgets/board/board_surface.h"

#include <QImage>

#include <numbers>

namespace tavrin::widgets::board {
namespace {

class BoardSurfaceTest : public test::BoardTest {};

TEST_F(BoardSurfaceTest, PlacesCardsFromTheAreasCornerUnrotatedWithStraightStrings)
{
    data::BoardItem a;
    a.id = QStringLiteral("a");
    a.kind = QStringLiteral("note");
    a.x = 130;
    a.y = 20;
    a.width = 60;
    a.height = 40;
    a.colorValue = 0xFF3366CC;
    a.angle = std::numbers::pi / 2;
    data::BoardItem b = a;
    b.id = QStringLiteral("b");
    b.x = 330;
    data::BoardConnection link;
    link.id = QStringLiteral("l");
    link.fromItemId = QStringLiteral("a");
    link.toItemId = QStringLiteral("b");
    auto* surface = new BoardSurface({a, b}, {link}, models::BoardRect{100, 0, 500, 100}, host);
    EXPECT_EQ(surface->size(), QSize(400, 100));
    surface->rebuildNow();
    QImage image(surface->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF000000);
    surface->render(&image);
    // The card's left edge 30 px in, upright: turned a quarter it would
    // leave x 34 bare.
    EXPECT_EQ(image.pixel(34, 40), 0xFF3366CCu);
    EXPECT_NE(image.pixel(28, 40), 0xFF3366CCu);
    // Between the two cards, the string at the centres' height.
    const QRgb bare = image.pixel(160, 90);
    EXPECT_NE(image.pixel(160, 40), bare);
    EXPECT_EQ(image.pixel(160, 46), bare);
}

} // namespace
} // namespace tavrin::widgets::board
