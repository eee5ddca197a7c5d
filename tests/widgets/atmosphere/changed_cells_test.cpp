// The cells a frame changes on screen: the vector comparison against a
// plain one, byte by byte, over changes at cells' edges, in the last
// partial cell, of exactly the threshold and one more.
#include "widgets/atmosphere/window_watch.h"

#include <QImage>
#include <QRegion>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace tavrin::widgets {
namespace {

QRegion plainChangedCells(const QImage& shown, const QImage& next, int unseen, int cell, int grow,
                          const QRegion& within)
{
    QRegion out;
    for (int cy = 0; cy < next.height(); cy += cell)
        for (int cx = 0; cx < next.width(); cx += cell) {
            const QRect box = QRect(cx, cy, cell, cell) & next.rect();
            if (!within.intersects(box))
                continue;
            bool changed = false;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left() * 4; x < (box.right() + 1) * 4; ++x)
                    changed |= std::abs(int(shown.constScanLine(y)[x]) - int(next.constScanLine(y)[x])) > unseen;
            if (changed)
                out += box.adjusted(-grow, -grow, grow, grow);
        }
    return out;
}

QImage noise(QSize size, unsigned seed)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() * 4; ++x)
            image.scanLine(y)[x] = uchar(random() & 0xFF);
    return image;
}

struct Change {
    int x, y, byte, by;
};

TEST(ChangedCells, MatchAPlainByteByByteComparison)
{
    const QSize sizes[] = {{16, 16}, {37, 23}, {64, 17}, {1, 1}, {333, 41}};
    const int cellSizes[] = {16, 8, 5};
    const int thresholds[] = {0, 1, 6, 254};
    for (const QSize size : sizes)
        for (const int cell : cellSizes)
            for (const int unseen : thresholds) {
                const QImage shown = noise(size, unsigned(size.width() * 31 + cell));
                const int w = size.width(), h = size.height();
                // At both edges of cells, the last (partial) column and row,
                // each channel, up and down, at and just past the threshold.
                const Change changes[] = {
                    {cell - 1, 0, 3, unseen},       {cell, 0, 0, unseen + 1},     {w - 1, h - 1, 2, unseen + 1},
                    {w - 1, 0, 1, -(unseen + 1)},   {0, h - 1, 3, -unseen},       {cell - 1, cell - 1, 0, unseen},
                    {cell, cell, 1, -(unseen + 1)}, {w / 2, h / 2, 2, unseen + 1}, {2 * cell - 1, cell + 2, 3, unseen},
                };
                for (const Change& change : changes) {
                    if (change.x >= w || change.y >= h)
                        continue;
                    QImage next = shown.copy();
                    uchar& byte = next.scanLine(change.y)[change.x * 4 + change.byte];
                    // Kept in range by turning the change around.
                    byte = uchar(int(byte) + change.by <= 255 && int(byte) + change.by >= 0 ? int(byte) + change.by
                                                                                            : int(byte) - change.by);
                    for (const int grow : {0, 1}) {
                        const QString what = QStringLiteral("%1x%2 cell %3 unseen %4 at %5,%6 by %7 grow %8")
                                                 .arg(w).arg(h).arg(cell).arg(unseen).arg(change.x).arg(change.y)
                                                 .arg(change.by).arg(grow);
                        EXPECT_EQ(changedCells(shown, next, unseen, cell, grow),
                                  plainChangedCells(shown, next, unseen, cell, grow, QRegion(next.rect())))
                            << what.toStdString();
                        const QRegion within = QRegion(change.x, change.y, 1, 1) + QRect(0, 0, 3, 2);
                        EXPECT_EQ(changedCellsWithin(shown, next, unseen, cell, grow, within),
                                  plainChangedCells(shown, next, unseen, cell, grow, within))
                            << what.toStdString();
                        const QRegion elsewhere = QRegion(next.rect()) - QRect(change.x / cell * cell, change.y / cell * cell,
                                                                               cell, cell);
                        EXPECT_EQ(changedCellsWithin(shown, next, unseen, cell, grow, elsewhere),
                                  plainChangedCells(shown, next, unseen, cell, grow, elsewhere))
                            << what.toStdString();
                    }
                }
            }
}

// Many small changes scattered over a frame, some cells untouched, some
// with every byte a little off: the common case of a soft glow drifting;
// over the whole frame, within parts of it and over cells marked beforehand.
TEST(ChangedCells, MatchAPlainComparisonOverScatteredSmallChanges)
{
    std::mt19937 random(7);
    for (const QSize size : {QSize(170, 108), QSize(341, 77)})
        for (const int cell : {16, 8})
            for (const int unseen : {0, 1, 6}) {
                const QImage shown = noise(size, unsigned(size.width() + unseen));
                QImage next = shown.copy();
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width() * 4; ++x) {
                        // Whole cells of a band left alone, others nudged by up to 7.
                        if (((x / 4 / cell) + (y / cell)) % 3 == 0 || random() % 5 != 0)
                            continue;
                        const int by = int(random() % 15) - 7;
                        uchar& byte = next.scanLine(y)[x];
                        byte = uchar(std::clamp(int(byte) + by, 0, 255));
                    }
                for (const int grow : {0, 1})
                    EXPECT_EQ(changedCells(shown, next, unseen, cell, grow),
                              plainChangedCells(shown, next, unseen, cell, grow, QRegion(next.rect())))
                        << size.width() << " cell " << cell << " unseen " << unseen << " grow " << grow;
                const QRegion within = QRegion(5, 3, 40, 30) + QRect(size.width() - 20, size.height() - 9, 20, 9);
                EXPECT_EQ(changedCellsWithin(shown, next, unseen, cell, 1, within),
                          plainChangedCells(shown, next, unseen, cell, 1, within))
                    << size.width() << " cell " << cell << " unseen " << unseen;
                // Cells marked beforehand (every other column) are marked
                // again where they change; the others are left alone.
                const int columns = (size.width() + cell - 1) / cell, rows = (size.height() + cell - 1) / cell;
                std::vector<char> marks(size_t(columns) * size_t(rows));
                QRegion compared;
                for (int i = 0; i < columns * rows; ++i)
                    if ((marks[size_t(i)] = char(i % columns % 2 == 0)))
                        compared += QRect(i % columns * cell, i / columns * cell, cell, cell) & shown.rect();
                const bool any = markChangedCells(shown, next, unseen, cell, marks);
                QRegion marked;
                for (int i = 0; i < columns * rows; ++i) {
                    EXPECT_EQ(marks[size_t(i)] == 0, i % columns % 2 != 0);
                    if (marks[size_t(i)] == 2)
                        marked += QRect(i % columns * cell, i / columns * cell, cell, cell) & shown.rect();
                }
                const QRegion plain = plainChangedCells(shown, next, unseen, cell, 0, compared);
                EXPECT_EQ(marked, plain) << size.width() << " cell " << cell << " unseen " << unseen;
                EXPECT_EQ(any, !plain.isEmpty()) << size.width() << " cell " << cell << " unseen " << unseen;
            }
}

} // namespace
} // namespace tavrin::widgets
