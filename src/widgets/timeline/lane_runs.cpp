#include "widgets/timeline/lane_runs.h"

#include "widgets/timeline/task_block_view.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavrin::widgets {

void LaneRuns::clear()
{
    m_rows = QImage();
    m_used.clear();
}

void LaneRuns::build(const QList<state::SpansPtr>& stretches, const TrackBands& bands,
                     const state::TimelineViewport& viewport, int width, bool dimmed, const BlockLook& look,
                     const theme::TavrixColors& colors)
{
    const int rows = int(bands.bands.size());
    if (rows == 0 || width <= 0) {
        clear();
        return;
    }
    if (m_rows.width() != width || m_rows.height() != rows)
        m_rows = QImage(width, rows, QImage::Format_ARGB32_Premultiplied);
    std::memset(m_rows.bits(), 0, size_t(m_rows.sizeInBytes()));
    m_used = QList<bool>(rows, false);

    const double pps = viewport.pixelsPerSecond;
    const double startS = double(viewport.viewStart.millisecondsSinceEpoch()) / 1000;
    const double firstS = startS - 1 / pps, lastS = startS + (width + 1) / pps;
    // A premultiplied pixel per colour and state, made once per frame, in
    // the hue a block of them is painted from.
    QHash<quint64, QRgb> pixels;
    data::TaskBlock probe;
    const auto pixelOf = [&](quint32 argb, models::BlockState state) {
        const bool ownHue = state != models::BlockState::completed && state != models::BlockState::missed &&
                            state != models::BlockState::cancelled;
        const quint64 key = (quint64(ownHue ? argb : 0) << 8) | quint64(state);
        auto it = pixels.constFind(key);
        if (it == pixels.cend()) {
            probe.colorValue = argb;
            probe.state = models::toName(state);
            // The stored alpha is not the block's: a block paints its hue whole.
            QColor c = QColor::fromRgba(resolveAccentHue(probe, look, colors) | 0xFF000000u);
            c.setAlphaF(float(blockOpacity(state, dimmed)));
            it = pixels.insert(key, qPremultiply(c.rgba()));
        }
        return *it;
    };
    forEachNarrowSpan(stretches, bands, pps, firstS, lastS, [&](const state::BlockSpan& span, int row) {
        const double x0 = (double(span.start) - startS) * pps;
        const double x1 = (double(span.end) - startS) * pps;
        // As a block: at least 2 px wide.
        const int c0 = std::max(0, int(std::floor(x0)));
        const int c1 = std::min(width, std::max(int(std::floor(x0)) + 2, int(std::ceil(x1))));
        if (c1 <= c0)
            return;
        m_used[row] = true;
        QRgb* line = reinterpret_cast<QRgb*>(m_rows.scanLine(row));
        std::fill(line + c0, line + c1, pixelOf(span.color, span.state));
    });
}

void LaneRuns::paint(QPainter& p, const TrackBands& bands, double inset, double height) const
{
    if (m_rows.isNull())
        return;
    // Each row fills its band as a texture a pixel high: the fill repeats
    // it down the band and blends it span by span, where stretching the row
    // as an image blended it pixel by pixel (the far zooms' costliest part).
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false); // whole rows, as the blocks' edges fall
    p.setRenderHint(QPainter::SmoothPixmapTransform, false); // sharp columns at any device ratio
    const int w = m_rows.width();
    for (int i = 0; i < bands.bands.size() && i < m_rows.height(); ++i) {
        if (!m_used[i])
            continue;
        const QImage row(m_rows.constScanLine(i), w, 1, m_rows.bytesPerLine(), m_rows.format());
        const double top = bands.bands[i].top + inset;
        p.setBrushOrigin(QPointF(0, top));
        p.fillRect(QRectF(0, top, w, height), QBrush(row));
    }
    p.restore();
}

} // namespace tavrin::widgets
