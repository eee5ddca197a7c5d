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

} // namespace tavrin::theme
