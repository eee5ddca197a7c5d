// The cells a frame changes on screen: the vector comparison against a
// plain one, byte by byte, over changes at cells' edges, in the last
// partial cell, of exactly the threshold and one more.
#include "widgets/atmosphere/window_watch.h"

#include "theme/enlarge.h"

#include <QImage>
#include <QRegion>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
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
                // Kept as found: the same marks, with just the changed cells
                // copied; a cell marked changed beforehand is neither
                // compared nor copied.
                std::vector<char> keptMarks(marks.size());
                for (int i = 0; i < columns * rows; ++i)
                    keptMarks[size_t(i)] = char(i % columns % 2 == 0 ? (i % 7 == 3 ? 2 : 1) : 0);
                std::vector<char> expected = keptMarks;
                const bool expectedAny = markChangedCells(shown, next, unseen, cell, expected);
                QImage kept = shown.copy();
                EXPECT_EQ(keepChangedCells(kept, next, unseen, cell, keptMarks), expectedAny);
                EXPECT_EQ(keptMarks, expected) << size.width() << " cell " << cell << " unseen " << unseen;
                QImage want = shown.copy();
                for (int i = 0; i < columns * rows; ++i)
                    if (expected[size_t(i)] == 2 && i % 7 != 3) {
                        const QRect box = QRect(i % columns * cell, i / columns * cell, cell, cell) & shown.rect();
                        for (int y = box.top(); y <= box.bottom(); ++y)
                            std::memcpy(want.scanLine(y) + box.x() * 4, next.constScanLine(y) + box.x() * 4,
                                        size_t(box.width()) * 4);
                    }
                EXPECT_EQ(kept, want) << size.width() << " cell " << cell << " unseen " << unseen;
            }
}

// Kept cells at every width of a last partial cell and every threshold's
// edge, against a plain comparison and copy; images that do not match
// are left alone.
TEST(ChangedCells, KeptCellsMatchAPlainCompareAndCopy)
{
    for (const int width : {16, 17, 31, 47, 100})
        for (const int unseen : {-1, 0, 1, 254, 255}) {
            const QSize size(width, 37);
            const QImage shown = noise(size, unsigned(width));
            QImage next = shown.copy();
            std::mt19937 random(unsigned(width + unseen));
            for (int k = 0; k < 12; ++k) {
                uchar& byte = next.scanLine(int(random() % 37))[random() % unsigned(width * 4)];
                const int by = std::clamp(unseen, 0, 254) + int(random() % 2);
                byte = uchar(int(byte) + by <= 255 ? int(byte) + by : int(byte) - by);
            }
            const int columns = (width + 15) / 16, rows = (37 + 15) / 16;
            std::vector<char> marks(size_t(columns) * size_t(rows), char(1));
            QImage kept = shown.copy();
            const bool any = keepChangedCells(kept, next, unseen, 16, marks);
            QImage want = shown.copy();
            bool plainAny = false;
            for (int i = 0; i < columns * rows; ++i) {
                const QRect box = QRect(i % columns * 16, i / columns * 16, 16, 16) & shown.rect();
                const bool changed = !plainChangedCells(shown, next, unseen, 16, 0, box).isEmpty();
                plainAny = plainAny || changed;
                EXPECT_EQ(marks[size_t(i)], changed ? 2 : 1) << width << " unseen " << unseen << " cell " << i;
                if (changed)
                    for (int y = box.top(); y <= box.bottom(); ++y)
                        std::memcpy(want.scanLine(y) + box.x() * 4, next.constScanLine(y) + box.x() * 4,
                                    size_t(box.width()) * 4);
            }
            EXPECT_EQ(any, plainAny) << width << " unseen " << unseen;
            EXPECT_EQ(kept, want) << width << " unseen " << unseen;
        }
    QImage small = noise({16, 16}, 1);
    const QImage other = noise({17, 16}, 2);
    std::vector<char> marks(2, char(1));
    EXPECT_FALSE(keepChangedCells(small, other, 0, 16, marks));
    EXPECT_EQ(marks, std::vector<char>(2, char(1)));
    EXPECT_EQ(small, noise({16, 16}, 1));
}

// A faint layer as its widget keeps it: the screen (its picture enlarged
// where painted), what it takes as shown, and a frame repainting only the
// cells that changed against that, grown by a pixel and scaled up. Each
// level counts (unseen 0), so the screen must end exactly the picture.
struct FaintLayer {
    QSize widget;
    QRegion hidden; // under opaque widgets: not painted, counted as shown
    QImage picture, shown, screen;
    theme::Enlarger big;

    FaintLayer(QSize widget, const QImage& first, QRegion hiddenPart = {})
        : widget(widget), hidden(std::move(hiddenPart)), picture(first),
          screen(widget, QImage::Format_ARGB32_Premultiplied)
    {
        screen.fill(0);
        paint(QRect(QPoint(), widget));
    }
    void paint(const QRegion& region)
    {
        QImage full(widget, QImage::Format_ARGB32_Premultiplied);
        big.enlarge(picture, full);
        for (const QRect& r : (region - hidden) & QRect(QPoint(), widget))
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::memcpy(screen.scanLine(y) + r.x() * 4, full.constScanLine(y) + r.x() * 4, size_t(r.width()) * 4);
        keepShownWithin(shown, picture, region + hidden, widget);
    }
    // The area the frame repaints.
    QRegion frame(const QImage& next)
    {
        if (shown.size() != next.size()) {
            picture = next;
            paint(QRect(QPoint(), widget));
            return QRect(QPoint(), widget);
        }
        const QRegion area =
            (scaledUp(changedCells(shown, next, 0, 8, 1), next.size(), widget) & QRect(QPoint(), widget)) - hidden;
        if (area.isEmpty())
            return {};
        picture = next;
        paint(area);
        return area;
    }
    // Screen pixels that can be seen and differ from the picture enlarged.
    int stale()
    {
        QImage full(widget, QImage::Format_ARGB32_Premultiplied);
        big.enlarge(picture, full);
        int wrong = 0;
        for (int y = 0; y < widget.height(); ++y)
            for (int x = 0; x < widget.width(); ++x)
                wrong += !hidden.contains(QPoint(x, y)) && screen.pixel(x, y) != full.pixel(x, y);
        return wrong;
    }
};

struct PartCase {
    const char* name;
    QSize image, widget;
    QRegion painted;
    QRegion hidden;
};

const PartCase kPartCases[] = {
    {"by 8, the left half", {20, 15}, {160, 120}, QRegion(0, 0, 80, 120), {}},
    {"by 8, a box off the grid", {20, 15}, {160, 120}, QRegion(13, 7, 61, 45), {}},
    {"by a fraction, two boxes", {20, 15}, {157, 117}, QRegion(5, 5, 50, 40) + QRect(40, 30, 70, 60), {}},
    {"by 8, grown cells in bands", {40, 30}, {320, 240},
     scaledUp(QRegion(7, 3, 10, 10) + QRect(12, 9, 10, 10) + QRect(30, 20, 10, 10), {40, 30}, {320, 240}), {}},
    {"unscaled, a box", {120, 80}, {120, 80}, QRegion(20, 10, 30, 40), {}},
    {"scaled along one side", {40, 120}, {160, 120}, QRegion(30, 0, 50, 120) + QRect(0, 40, 160, 20), {}},
    {"by 8, beside a hidden box", {20, 15}, {160, 120}, QRegion(0, 0, 80, 120), QRegion(60, 40, 50, 50)},
};

// A paint of part of the layer (something over it repainted) takes in
// only what it drew: a change it left undrawn is repainted by the next
// frame, and the layer then stands still.
TEST(KeptShown, ChangesLeftUnpaintedRepaintAndSettle)
{
    for (const PartCase& c : kPartCases) {
        FaintLayer layer(c.widget, noise(c.image, 1), c.hidden);
        const QImage next = noise(c.image, 2);
        layer.picture = next;
        layer.paint(c.painted);
        int frames = 0;
        while (frames < 5 && !layer.frame(next).isEmpty())
            ++frames;
        EXPECT_GE(frames, 1) << c.name;
        EXPECT_LE(frames, 2) << c.name;
        EXPECT_EQ(layer.stale(), 0) << c.name;
    }
}

// A picture changing in a spot while things over the layer repaint boxes
// of it each frame, then in an L of cells, then standing still: the frames
// after repaint nothing, the boxes' edges and the bands' included.
TEST(KeptShown, SteadyPictureUnderPartialPaintsRepaintsNothing)
{
    const QRegion boxes = QRegion(17, 9, 40, 30) + QRect(90, 50, 45, 41) + QRect(3, 100, 150, 9);
    for (const PartCase& c : kPartCases) {
        QImage picture = noise(c.image, 3);
        FaintLayer layer(c.widget, picture, c.hidden);
        std::mt19937 random(5);
        for (int f = 0; f < 6; ++f) {
            // A spot of 3 by 3 pixels moves across, crossing cells.
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x) {
                    const QPoint at((f * 3 + x) % c.image.width(), (f * 2 + y) % c.image.height());
                    picture.setPixel(at, random());
                }
            layer.frame(picture);
            layer.paint(boxes);
        }
        // Then three cells in an L: a repaint of two bands, met inside.
        for (const QPoint at : {QPoint(3, 3), QPoint(11, 3), QPoint(3, 11)})
            picture.setPixel(at, random());
        layer.frame(picture);
        for (int f = 0; f < 8; ++f) {
            layer.paint(boxes);
            EXPECT_TRUE(layer.frame(picture).isEmpty()) << c.name << " frame " << f;
        }
        EXPECT_EQ(layer.stale(), 0) << c.name;
    }
}

} // namespace
} // namespace tavrin::widgets
