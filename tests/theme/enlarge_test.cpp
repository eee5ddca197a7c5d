// Enlarging a small soft picture: the same as a smooth scaled draw within
// a few levels (each pass rounds), a flat picture stays flat, and the edges hold their
// colours (nothing is drawn from outside the picture).
#include "theme/enlarge.h"

#include "support/pixels.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tavrin::theme {
namespace {

QImage smoothlyDrawn(const QImage& small, QSize size)
{
    // A new QImage holds undefined pixels and the draw blends over them, so they are set first.
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(out.rect()), small);
    return out;
}

TEST(Enlarger, MatchesASmoothScaledDrawAndKeepsFlatPicturesFlat)
{
    struct Case {
        QSize from, to;
    };
    // The pairs cover a whole ratio (17 to 136 is 8 times), uneven ones, a single column, a single
    // row and no change of size.
    for (const Case& c : {Case{{17, 5}, {136, 40}}, Case{{170, 45}, {1340, 352}}, Case{{3, 3}, {10, 31}},
                          Case{{1, 4}, {9, 30}}, Case{{8, 1}, {61, 7}}, Case{{40, 30}, {40, 30}}}) {
        QImage small(c.from, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                small.setPixel(x, y, qRgb((x * 53 + y * 17) % 256, (x * 7 + y * 91) % 256, (x * y * 13) % 256));
        // Left unfilled on purpose of the check: the comparison holds only if enlarge writes the
        // whole target.
        QImage out(c.to, QImage::Format_ARGB32_Premultiplied);
        Enlarger enlarger;
        enlarger.enlarge(small, out);
        // Twice, over the kept plan.
        enlarger.enlarge(small, out);
        EXPECT_LE(test::largestChannelDifference(out, smoothlyDrawn(small, c.to)), 4) << c.from.width() << "x" << c.from.height();

        QImage flat(c.from, QImage::Format_ARGB32_Premultiplied);
        flat.fill(0xFF2A3B4C);
        // The sizes are unchanged, so the plan can be kept, but nothing of the earlier picture's
        // colours may come through.
        enlarger.enlarge(flat, out);
        for (int y = 0; y < out.height(); y += 3)
            for (int x = 0; x < out.width(); x += 3)
                ASSERT_EQ(out.pixel(x, y), 0xFF2A3B4Cu) << x << "," << y;
    }
}

TEST(Enlarger, APartIsWhatTheWholeShowsThereAndLeavesTheRestAlone)
{
    QImage small(114, 72, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            small.setPixel(x, y, qRgb((x * 53 + y * 17) % 256, (x * 7 + y * 91) % 256, (x * y * 13) % 256));
    QImage whole(1360, 860, QImage::Format_ARGB32_Premultiplied);
    Enlarger().enlarge(small, whole);
    Enlarger enlarger; // one plan over every part, as a widget keeps it
    // The parts are the whole, two opposite corner pixels, an inner piece, one hanging over the
    // edge and a single row.
    for (const QRect& part : {QRect(0, 0, 1360, 860), QRect(0, 0, 1, 1), QRect(1359, 859, 1, 1),
                              QRect(600, 300, 97, 45), QRect(-50, 800, 200, 500), QRect(0, 431, 1360, 1)}) {
        QImage out(whole.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(0xFF123456);
        enlarger.enlarge(small, out, part);
        // A part may reach past the picture: (-50, 800, 200, 500) is cut to (0, 800, 150, 60).
        // Neighbouring points that fall outside the picture are skipped below, since they have no
        // pixel to read.
        const QRect in = part & whole.rect();
        EXPECT_EQ(out.copy(in), whole.copy(in)) << part.x() << "," << part.y();
        // Outside the part, nothing changed.
        for (const QPoint at : {QPoint(in.left() - 1, in.top()), QPoint(in.right() + 1, in.bottom()),
                                QPoint(in.left(), in.top() - 1), QPoint(in.right(), in.bottom() + 1)})
            if (whole.rect().contains(at))
                EXPECT_EQ(out.pixel(at), 0xFF123456u) << at.x() << "," << at.y();
    }
}

TEST(Enlarger, EdgesKeepTheirOwnColours)
{
    QImage small(2, 1, QImage::Format_ARGB32_Premultiplied);
    small.setPixel(0, 0, 0xFF000000);
    small.setPixel(1, 0, 0xFFFFFFFF);
    QImage out(16, 2, QImage::Format_ARGB32_Premultiplied);
    // Each source pixel becomes 8 wide, so the two centres fall at 4 and 12. Pixel 3 is centred at
    // 3.5, before the first, and pixel 12 at 12.5, after the second, so both keep the plain edge
    // colour. In between, the share of white is (x + 0.5 - 4) / 8, from 1/16 at x = 4 to 15/16 at
    // x = 11.
    Enlarger().enlarge(small, out);
    EXPECT_EQ(out.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(out.pixel(3, 1), 0xFF000000u);
    EXPECT_EQ(out.pixel(15, 0), 0xFFFFFFFFu);
    EXPECT_EQ(out.pixel(12, 1), 0xFFFFFFFFu);
    // Between the centres it rises steadily.
    for (int x = 5; x < 12; ++x)
        EXPECT_LT(qRed(out.pixel(x - 1, 0)), qRed(out.pixel(x, 0))) << x;
}

} // namespace
} // namespace tavrin::theme
