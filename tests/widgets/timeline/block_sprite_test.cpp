/*
 * Paints timeline blocks in two ways and compares the pixels, so that the cached or cropped way
 * cannot drift from plain painting. The reference is a block or texture painted directly on a
 * cleared image; the other side goes through the sprite painter or the texture tiles. The tests
 * share small helpers that make an image, measure the worst channel difference and find the
 * painted area. Small differences are tolerated, since rounding may differ between the two routes.
 */
#include "widgets/timeline/block_texture.h"
#include "widgets/timeline/task_block_view.h"
#include "widgets/timeline/timeline_blocks.h"

#include "theme/block_patterns.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tavrin::widgets {
namespace {

using test::at;
using test::timelineBlock;

// The fill comes first because a QImage made from a size alone holds uninitialised pixels.
QImage image(QSize size, QRgb fill, const std::function<void(QPainter&)>& paint)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(fill);
    QPainter p(&out);
    paint(p);
    return out;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b)
{
    // The loops follow the size of `a`, so `b` must be at least as large. Pixels 0xFF102030 and
    // 0xFF10262F differ by 6 in green and 1 in blue, which gives 6.
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                             std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

// A 52 px high block of `width` in the style, held in `b`.
TaskBlockInputs blockOf(data::TaskBlock& b, BlockVisualStyle style, const char* state, double width)
{
    // The inputs keep a pointer to `b`, so it must outlive them, and changes a test makes to it
    // afterwards, such as the priority, still reach the painter. The width is free of the one-hour
    // duration.
    b = timelineBlock("t", at(10), at(11));
    b.state = QString::fromLatin1(state);
    TaskBlockInputs in;
    in.block = &b;
    in.width = width;
    in.height = 52;
    in.look.style = style;
    return in;
}

TEST(BlockSprite, ASpriteInAUsedImageMatchesTheBlockOnAClearOne)
{
    struct Case {
        const char* name;
        BlockVisualStyle style;
        const char* state;
        double width;
        bool selected, dimmed, sealed;
    };
    const Case cases[] = {
        {"classic live", BlockVisualStyle::classic, "upcoming", 120, false, false, false},
        {"completed, dimmed, part pixel", BlockVisualStyle::classic, "completed", 87.5, false, true, false},
        {"neon: glow and drop shadow", BlockVisualStyle::neonCyber, "active", 120, false, false, false},
        {"selected candy", BlockVisualStyle::kawaiiCandy, "upcoming", 120, true, false, false},
        {"metal", BlockVisualStyle::brushedMetal, "upcoming", 64, false, false, false},
        {"tiny: no shadow", BlockVisualStyle::classic, "upcoming", 14, false, false, false},
        {"sealed", BlockVisualStyle::classic, "upcoming", 120, false, false, true},
    };
    const theme::TavrixColors colors = theme::TavrixColors::dark();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data::TaskBlock b;
        TaskBlockInputs in = blockOf(b, c.style, c.state, c.width);
        b.priority = QStringLiteral("high");
        in.selected = c.selected;
        in.dimmed = c.dimmed;
        in.sealedHidden = c.sealed;
        // The block sits at (20, 20), and 92 is its 52 px height with 20 px above and below. A
        // width of 87.5 gives an image 135 px wide, leaving 27.5 px on the right for shadows.
        const QSize size(int(c.width) + 48, 92);
        const QImage clear = image(size, 0, [&](QPainter& p) {
            p.translate(20, 20);
            paintTaskBlock(p, in, colors);
        });
        // A pooled sprite still holds the last block painted in it.
        QImage reused(size, QImage::Format_ARGB32_Premultiplied);
        // An opaque fill makes leftovers obvious: a pixel the sprite painter failed to clear has
        // alpha 255 where the reference has 0.
        reused.fill(0xFF123456);
        paintTaskBlockSprite(reused, QPoint(20, 20), in, colors);
        EXPECT_LE(largestDifference(clear, reused), 6);
        // Two empty images would also match, so this looks at the middle of the block: row 46 is
        // 20 + 26.
        EXPECT_GT(qAlpha(reused.pixel(20 + int(c.width / 2), 46)), 100) << "the block is there";
    }
}

// The smallest rectangle holding every pixel that is not clear.
QRect paintedPart(const QImage& image)
{
    // A null rectangle united with another gives the other, so the first painted pixel sets the
    // start and a fully clear image returns a null rectangle. Pixels at (3, 4) and (6, 5) give a
    // 4x2 rectangle at (3, 4).
    QRect part;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != 0)
                part |= QRect(x, y, 1, 1);
        }
    }
    return part;
}

TEST(BlockSprite, ASpriteHasRoomForItsShadowsAndNoMore)
{
    struct Case {
        const char* name;
        BlockVisualStyle style;
        const char* state;
        double width;
        bool selected, sealed;
        bool shadowless;
        bool tight = true; // a second shadow is given room by its blur, not by what it paints
    };
    const Case cases[] = {
        {"classic live", BlockVisualStyle::classic, "upcoming", 120, false, false, false},
        {"classic missed: a smaller blur", BlockVisualStyle::classic, "missed", 97.5, false, false, false},
        {"neon: glow, then drop shadow", BlockVisualStyle::neonCyber, "active", 120, false, false, false, false},
        {"selected: the glow", BlockVisualStyle::classic, "upcoming", 120, true, false, false},
        {"retro: hard shadow down and right", BlockVisualStyle::retroArcade, "upcoming", 80, false, false, false},
        {"tiny: no shadow", BlockVisualStyle::classic, "upcoming", 14, false, false, true},
        {"sealed: no shadow", BlockVisualStyle::classic, "upcoming", 120, false, true, true},
    };
    const theme::TavrixColors colors = theme::TavrixColors::dark();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data::TaskBlock b;
        TaskBlockInputs in = blockOf(b, c.style, c.state, c.width);
        in.selected = c.selected;
        in.sealedHidden = c.sealed;
        const QMargins room = blockSpriteMargins(in, colors, 1);
        // Only the sum is checked for blocks with a shadow, because a hard shadow may need room on
        // just some of the sides.
        if (c.shadowless)
            EXPECT_EQ(room, QMargins());
        else
            EXPECT_GT(room.left() + room.top() + room.right() + room.bottom(), 0);

        // Everything the block paints on a wide clear image lies in the room.
        const QPoint far(40, 40);
        // This leaves 40 px on each side, so that paint falling outside the margins shows up
        // instead of being clipped at the image edge.
        const QImage wide = image(QSize(int(c.width) + 80, 132), 0, [&](QPainter& p) {
            p.translate(far);
            paintTaskBlock(p, in, colors);
        });
        // Moving back by `far` puts the block's corner at (0, 0), the origin the margins are
        // measured from.
        const QRect painted = paintedPart(wide).translated(-far);
        // The width is rounded up because a partly covered last column is painted too. With
        // margins of 4 all round, a 97.5 px block would be allowed 106x60 from (-4, -4).
        const QRect allowed(-room.left(), -room.top(), int(std::ceil(c.width)) + room.left() + room.right(),
                            52 + room.top() + room.bottom());
        EXPECT_TRUE(allowed.contains(painted)) << "painted " << painted.x() << "," << painted.y() << " "
                                               << painted.width() << "x" << painted.height();
        // The margins may be at most one pixel too large on each side. An allowed 106x60 must hold
        // paint covering at least its inner 104x58.
        if (c.tight) {
            EXPECT_TRUE(painted.contains(allowed.adjusted(1, 1, -1, -1)))
                << room.left() << " " << room.top() << " " << room.right() << " " << room.bottom();
        }

        // A sprite of just that size holds the same pixels.
        QImage sprite(allowed.size(), QImage::Format_ARGB32_Premultiplied);
        sprite.fill(0xFF123456);
        // The left and top margins become the block's origin, so the sprite's (0, 0) is the top
        // left corner of `allowed` and lines up with the piece cut from the wide image.
        paintTaskBlockSprite(sprite, QPoint(room.left(), room.top()), in, colors);
        EXPECT_LE(largestDifference(wide.copy(allowed.translated(far)), sprite), 6);
    }
}

TEST(BlockSprite, TexturesFromTilesMatchAFreshPaintInAnyTint)
{
    // Starting with empty caches makes the first size build its tile here, whatever earlier tests
    // painted.
    dropBlockPaintCaches();
    BlockLook look;
    look.textureAlpha = 0.2;
    for (const theme::BlockTextureKind kind : {theme::BlockTextureKind::stripe, theme::BlockTextureKind::dotGrid}) {
        // One kind at a time, so a failure points to a single texture.
        look.textures = QList<theme::BlockTextureKind>{kind};
        // The second size is cut from the tile the first one made.
        for (const auto& [width, ink] : {std::pair{100, 0xFFF6F5F2u}, std::pair{97, 0xFF2D1A6Bu}}) {
            const QSize size(width, 52);
            // The reference bypasses the tiles but takes its opacity from the same look. The ink
            // changes along with the width, from red 246 to red 45, so a tile that kept its first
            // colour would fail the second round.
            const QImage fresh = image(size, 0, [&](QPainter& p) {
                theme::BlockTexturePainter{kind, QColor::fromRgba(ink), look.textureOpacity()}.paint(p, QSizeF(size));
            });
            const QImage tiled = image(size, 0, [&](QPainter& p) { paintBlockTexture(p, QSizeF(size), "t", look, ink); });
            EXPECT_LE(largestDifference(fresh, tiled), 2) << int(kind) << " at " << width;
        }
    }
}

} // namespace
} // namespace tavrin::widgets
