#pragma once

// A small opaque picture enlarged smoothly into a kept full-size image, for
// pictures that are soft anyway (worked coarse, shown large): bilinear,
// with pixel centres on pixel centres as a smooth QPainter::drawImage has
// them, worked one way and then the other, so a frame costs little more
// than writing it. Drawing the result unscaled is a plain copy, where a
// scaled draw of a whole window costs several.
//
//   theme::Enlarger big;
//   big.enlarge(coarse, full);   // full keeps its size, format and buffer
//   painter.drawImage(QPoint(), full);

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <vector>

namespace tavrin::theme {

class Enlarger {
public:
    // Fills `out` (any size; made ARGB32 premultiplied when it is not) with
    // `small` (ARGB32, either kind) enlarged over it.
    void enlarge(const QImage& small, QImage& out);
    // The same, only within `part` of `out` (the rest left as it was): a
    // picture repainted in a few places is enlarged there alone.
    void enlarge(const QImage& small, QImage& out, const QRect& part);

private:
    void plan(QSize from, QSize to);

    QSize m_from, m_to;
    std::vector<int> m_column;           // left source column of each output column
    std::vector<std::uint16_t> m_weight; // of the right one, 0..256
    std::vector<int> m_row;              // upper source row of each output row
    std::vector<std::uint16_t> m_rowWeight;
    QImage m_wide; // the source rows, enlarged along their length
};

// A small picture enlarged into a kept image over a widget, made only where
// it is asked for until the next picture: a repaint over it is a plain copy,
// and a picture repainted in a few cells is enlarged in those alone.
//
//   if (newPicture) m_big.forget();
//   painter.drawImage(QPointF(), m_big.within(small, size(), event->region(), devicePixelRatioF()));
class EnlargedCopy {
public:
    // The next call makes everything it is asked for again.
    void forget() { m_made = QRegion(); }
    // `small` enlarged over a widget of `size` logical pixels, made at
    // least within `wanted` (logical pixels).
    const QImage& within(const QImage& small, QSize size, const QRegion& wanted, qreal dpr);

private:
    Enlarger m_enlarger;
    QImage m_full;
    QRegion m_made; // where m_full holds the current picture, in its pixels
};

} // namespace tavrin::theme
