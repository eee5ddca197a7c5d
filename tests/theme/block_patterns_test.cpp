/*
 * Paints block textures and blurs onto transparent images and checks the result by mark counts, by
 * single pixels' alpha or by comparing whole images. canvas() and paintOn() set up most of these
 * checks. The exact blur test compares against referenceBlur(), a slow version written out here,
 * so a change to the blur's radii, rounding or pass order has to be made in both. The tests of
 * cached tiles and sliced shadows clear their cache first, so that earlier painting cannot decide
 * their outcome.
 */
#include "theme/block_patterns.h"
#include "theme/soft_blur.h"

#include <QImage>
#include <QPainter>
#include <QSet>

#include <array>

#include <gtest/gtest.h>

namespace tavrin::theme {
namespace {

using K = BlockTextureKind;

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized pixels; after this fill, zero alpha means nothing was
    // painted there.
    image.fill(Qt::transparent);
    return image;
}

// Gives the painter's count of marks. The QPainter ends with this function, before the caller
// reads the image.
int paintOn(QImage& image, const BlockTexturePainter& painter)
{
    QPainter p(&image);
    return painter.paint(p, QSizeF(image.width(), image.height()));
}

TEST(BlockPatterns, CountsFollowTheirClamps)
{
    struct Case {
        K kind;
        int w, h;
        int marks;
    };
    // Grain shows both limits: 360 times the area, from 10x10 to 600x60, raises the marks only
    // from 24 to 420, and 120x30 falls between them with 200.
    const Case cases[] = {
        {K::grain, 120, 30, 200}, {K::grain, 10, 10, 24},    {K::grain, 600, 60, 420},
        {K::rain, 12, 30, 4},     {K::rain, 600, 60, 90},    {K::rain, 100, 20, 20},
        {K::heart, 1000, 100, 26}, {K::heart, 30, 30, 2},    {K::bow, 1300, 10, 10},
        {K::sparkle, 60, 20, 2},  {K::sprinkles, 60, 20, 3}, {K::firefly, 600, 60, 18},
        {K::bubble, 90, 100, 10}, {K::sakuraPetal, 1000, 100, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << toName(c.kind).toStdString() << " " << c.w << "x" << c.h);
        QImage image = canvas(c.w, c.h);
        EXPECT_EQ(paintOn(image, {c.kind, QColor(Qt::white), 0.2}), c.marks);
    }
}

TEST(BlockPatterns, EveryKindRepaintsByteForByte)
{
    // The cast below needs the enum's values to run from 0 without gaps.
    for (int i = 0; i < kBlockTextureKindCount; ++i) {
        const BlockTexturePainter painter{static_cast<K>(i), QColor(0xFF, 0xD0, 0x80), 0.2};
        SCOPED_TRACE(toName(painter.kind).toStdString());
        QImage first = canvas(600, 60);
        QImage second = canvas(600, 60);
        paintOn(first, painter);
        paintOn(second, painter);
        EXPECT_EQ(first, second);
        // Something is drawn, and nothing outside the block.
        EXPECT_NE(first, canvas(600, 60));
        // The block covers rows 10 to 69 of this larger image, so rows 2 and 77 lie eight pixels
        // outside it, above and below.
        QImage wide = canvas(620, 80);
        {
            QPainter p(&wide);
            p.translate(10, 10);
            painter.paint(p, QSizeF(600, 60));
        }
        for (int x = 0; x < 620; x += 7) {
            EXPECT_EQ(qAlpha(wide.pixel(x, 2)), 0);
            EXPECT_EQ(qAlpha(wide.pixel(x, 77)), 0);
        }
    }
}

TEST(BlockPatterns, CachedTilesMatchAFreshPaint)
{
    // A tile left from earlier painting would let the first round skip the work it is there to
    // cover.
    clearBlockTextureCache();
    for (K kind : {K::grain, K::facet, K::firefly, K::metalBrush}) {
        const BlockTexturePainter painter{kind, QColor(0xFF, 0xD0, 0x80), 0.2};
        SCOPED_TRACE(toName(kind).toStdString());
        QImage fresh = canvas(600, 60);
        paintOn(fresh, painter);
        for (int round = 0; round < 2; ++round) { // painting the tile, then reusing it
            QImage cached = canvas(600, 60);
            QPainter p(&cached);
            painter.paintCached(p, QSizeF(600, 60));
            // Painting must be over before the image is compared, and p would otherwise live on to
            // the end of the round.
            p.end();
            EXPECT_EQ(cached, fresh);
        }
    }
}

TEST(BlockPatterns, StripesRunUpTheDiagonalsSixPixelsApart)
{
    QImage image = canvas(60, 20);
    paintOn(image, {K::stripe, QColor(Qt::white), 0.24});
    // Columns 9 and 12 are half a period apart, so one falls on a stripe and the other in the gap.
    // Full ink is about 0.24 x 255 = 61, so 30 asks for roughly half of it.
    EXPECT_GT(qAlpha(image.pixel(9, 2)), 30);
    EXPECT_EQ(qAlpha(image.pixel(12, 2)), 0);
    // Dots of the grid sit at 3 + 7k.
    QImage dots = canvas(60, 20);
    paintOn(dots, {K::dotGrid, QColor(Qt::white), 0.2});
    EXPECT_GT(qAlpha(dots.pixel(3, 3)), 0);
    // 6 lies between the dots at 3 and 10.
    EXPECT_EQ(qAlpha(dots.pixel(6, 6)), 0);
}

TEST(BlockPatterns, APackPicksAmongItsOwnKindsAndAnIdKeepsItsKind)
{
    const std::optional<QList<K>> none;
    const std::optional<QList<K>> empty = QList<K>{};
    const std::optional<QList<K>> one = QList<K>{K::heart};
    QSet<int> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = QStringLiteral("task-%1").arg(i);
        const K kind = textureForBlock(id, none);
        EXPECT_TRUE(defaultBlockTextures().contains(kind));
        // A pack with an empty list picks as if it had no list at all.
        EXPECT_EQ(textureForBlock(id, empty), kind);
        EXPECT_EQ(textureForBlock(id, none), kind);
        EXPECT_EQ(textureForBlock(id, one), K::heart);
        seen.insert(static_cast<int>(kind));
    }
    // The distinct kinds that the 200 ids reach. Changing the default list, or how an id maps to a
    // kind, can change this number.
    EXPECT_EQ(seen.size(), 6);
}

TEST(BlockPatterns, TintFallsBackToTheTextColourAndOpacityIsClamped)
{
    ThemePack pack;
    pack.blockTextureAlpha = 0.055;
    // 0.055 and 0.9 end on the limits 0.08 and 0.24. A value between them is not passed through as
    // it is either: 0.2 gives 0.19.
    EXPECT_DOUBLE_EQ(blockTextureOpacity(pack), 0.08);
    pack.blockTextureAlpha = 0.2;
    EXPECT_DOUBLE_EQ(blockTextureOpacity(pack), 0.19);
    pack.blockTextureAlpha = 0.9;
    EXPECT_DOUBLE_EQ(blockTextureOpacity(pack), 0.24);
    EXPECT_EQ(blockTextureTint(pack, 0xFF112233), QColor::fromRgba(0xFF112233));
    pack.blockTextureTint = 0xFFDCE4F0;
    EXPECT_EQ(blockTextureTint(pack, 0xFF112233), QColor::fromRgba(0xFFDCE4F0));
    const BlockTexturePainter a{K::grain, QColor(Qt::white), 0.1};
    BlockTexturePainter b = a;
    EXPECT_FALSE(b.shouldRepaint(a));
    b.alpha = 0.2;
    EXPECT_TRUE(b.shouldRepaint(a));
}

TEST(SoftBlur, ABlurKeepsTheInkAndSpreadsItBySigma)
{
    QImage image = canvas(81, 81);
    {
        QPainter p(&image);
        // The square covers 30 to 50 each way, centred on 40. The 30 clear pixels around it exceed
        // three sigma (12), so no ink should be lost over the image's edge.
        p.fillRect(QRect(30, 30, 21, 21), Qt::white);
    }
    auto ink = [](const QImage& img) {
        qint64 sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                sum += qAlpha(img.pixel(x, y));
        return sum;
    };
    const qint64 before = ink(image);
    QImage blurred = image;
    blurImageInPlace(blurred, 4.0);
    // The square holds 441 x 255 = 112455, so rounding may shift the sum by about 2249.
    EXPECT_NEAR(static_cast<double>(ink(blurred)), static_cast<double>(before), before * 0.02);
    // Column 26 is one sigma, 4 pixels, left of the square's first column.
    EXPECT_GT(qAlpha(blurred.pixel(26, 40)), 20); // spread out past the edge
    EXPECT_LT(qAlpha(blurred.pixel(30, 40)), 200); // the edge is softened
    EXPECT_EQ(qAlpha(blurred.pixel(5, 40)), 0); // beyond 3 sigma
    // Symmetric about the square's centre.
    EXPECT_EQ(blurred.pixel(28, 40), blurred.pixel(52, 40));
    EXPECT_EQ(blurred.pixel(40, 28), blurred.pixel(40, 52));
}

// Box passes done the plain way, each output pixel summing its own window,
// with the blur's rounding (sum times 2^24 / width, rounded, over 2^24).
QImage referenceBlur(QImage image, const std::array<int, 3>& radii)
{
    // Averaging needs premultiplied colour, so that a transparent pixel adds no colour to its
    // neighbours.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    auto pass = [&](int radius, bool across) {
        // Each pass reads a full copy; reading the image being written would feed finished pixels
        // into later windows.
        const QImage src = image.copy();
        const quint32 reciprocal = (1u << 24) / static_cast<quint32>(2 * radius + 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                quint32 out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    quint32 sum = 0;
                    for (int d = -radius; d <= radius; ++d) {
                        const int sx = across ? x + d : x, sy = across ? y : y + d;
                        // Pixels outside the image add nothing, yet the divisor stays the full
                        // width, so edges fade: a lone pixel of 255 at radius 1 becomes 85 across,
                        // then 28 down.
                        if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                            sum += (reinterpret_cast<const quint32*>(src.constScanLine(sy))[sx] >> shift) & 0xFF;
                    }
                    // The sum is at most 255 times the width, so the product stays within 255 x
                    // 2^24 and adding 2^23 still fits 32 bits.
                    out |= ((sum * reciprocal + (1u << 23)) >> 24) << shift;
                }
                reinterpret_cast<quint32*>(image.scanLine(y))[x] = out;
            }
    };
    // Each pass rounds, so the order of passes can change the last bit and has to match the
    // blur's. Radius 0 is a window of one pixel and would change nothing.
    for (int radius : radii) {
        if (radius > 0) {
            pass(radius, true);
            pass(radius, false);
        }
    }
    return image;
}

TEST(SoftBlur, ABlurIsExactlyThreeBoxPassesEachWay)
{
    struct Case {
        double sigma;
        std::array<int, 3> radii; // the box radii the blur picks for sigma
    };
    // Variances of successive boxes add up, each (width^2 - 1) / 12. For sigma 4 the widths 7, 7
    // and 9 give (48 + 48 + 80) / 12, about 14.7, near the 16 of a true Gaussian.
    const Case cases[] = {{1.0, {0, 0, 1}}, {2.5, {2, 2, 2}}, {4.0, {3, 3, 4}}, {9.0, {8, 8, 9}}};
    // Many of these are smaller than the window, up to 19 pixels wide at radius 9, so it overhangs
    // both edges at once; 38x20 can hold it whole.
    const QSize sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {3, 5}, {7, 6}, {14, 11}, {38, 20}};
    quint32 seed = 12345;
    // Unsigned arithmetic wraps at 2^32 by design. The shift drops the low bits, which repeat
    // after short periods in such a generator and would spoil the % 4 below.
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (const Case& c : cases) {
        for (QSize size : sizes) {
            for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
                QImage image(size, format);
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x) {
                        const int a = next() % 4 == 0 ? 255 : static_cast<int>(next() % 256);
                        const QColor color(next() % 256, next() % 256, next() % 256, a);
                        // setPixel() stores the value as given, so the premultiplied format needs
                        // its colour multiplied here.
                        image.setPixel(x, y, format == QImage::Format_ARGB32 ? color.rgba()
                                                                              : qPremultiply(color.rgba()));
                    }
                // Has to come before the blur, which overwrites image; referenceBlur() works on
                // its own copy.
                const QImage expected = referenceBlur(image, c.radii);
                blurImageInPlace(image, c.sigma);
                // Straight-alpha input comes out premultiplied too, and the comparison below
                // relies on both images having one format.
                ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
                EXPECT_EQ(image, expected) << "sigma " << c.sigma << " at " << size.width() << "x" << size.height()
                                           << (format == QImage::Format_ARGB32 ? ", straight alpha" : "");
            }
        }
    }
}

TEST(SoftBlur, SlicedShadowsMatchAWholeBlurOfTheSameRectangle)
{
    clearBlurCache();
    // At least 20 pixels remain on every side, more than three sigma (15), so the canvas does not
    // cut the shadow off.
    const QRectF rect(30, 20, 200, 60);
    QImage sliced = canvas(260, 120);
    {
        QPainter p(&sliced);
        drawBlurredRoundedRect(p, rect, 8, 5, QColor(0, 0, 0, 255));
    }
    QImage whole = canvas(260, 120);
    {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(rect, 8, 8);
    }
    blurImageInPlace(whole, 5);
    int worst = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 260; ++x)
            worst = std::max(worst, std::abs(qAlpha(sliced.pixel(x, y)) - qAlpha(whole.pixel(x, y))));
    // The worst single pixel may differ by 12 of 255, just under 5 percent.
    EXPECT_LE(worst, 12);
}

TEST(SoftBlur, AGlowIsBrightestAtItsCentreAndReusesItsSprite)
{
    QImage image = canvas(60, 60);
    {
        QPainter p(&image);
        drawBlurredCircle(p, QPointF(30, 30), 8, 3.5, QColor(255, 255, 255, 128));
    }
    const int centre = qAlpha(image.pixel(30, 30));
    EXPECT_GT(centre, 90);
    EXPECT_LE(centre, 130);
    // Column 38 is on the circle's rim, 8 pixels out, and column 44 is 14 out, so alpha must fall
    // with distance.
    EXPECT_GT(centre, qAlpha(image.pixel(38, 30)));
    EXPECT_GT(qAlpha(image.pixel(38, 30)), qAlpha(image.pixel(44, 30)));
    EXPECT_EQ(qAlpha(image.pixel(2, 30)), 0);
    // A wide blur is worked at a reduced scale but keeps its place and size.
    QImage wide = canvas(400, 400);
    {
        QPainter p(&wide);
        drawBlurredCircle(p, QPointF(200, 200), 80, 60, QColor(255, 255, 255));
    }
    EXPECT_GT(qAlpha(wide.pixel(200, 200)), 100);
    // Both points lie on the rim, 80 pixels either side of the centre, so a shift of the scaled-up
    // glow would show as a difference between them.
    EXPECT_NEAR(qAlpha(wide.pixel(120, 200)), qAlpha(wide.pixel(280, 200)), 3);
    EXPECT_GT(qAlpha(wide.pixel(120, 200)), 40);
}

} // namespace
} // namespace tavrin::theme
