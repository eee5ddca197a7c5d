#pragma once

// The blocks too narrow to be drawn one by one at far zooms, gathered per
// lane and pixel column into one row of pixels per lane: a column takes the
// colour of the last block that covers it. The rows are drawn stretched to
// the blocks' height, so a frame costs the pixels of the view, however many
// blocks it holds.

#include "state/workspace/timeline_spans.h"
#include "state/workspace/timeline_viewport.h"
#include "theme/tavrix_colors.h"
#include "widgets/timeline/task_block_view.h"
#include "widgets/timeline/track_bands.h"

#include <QImage>
#include <QList>

class QPainter;

namespace tavrin::widgets {

class LaneRuns {
public:
    // Marks the columns 0 .. width of every span narrower than kRunWidth px
    // at this viewport, in the row of its lane's band (the first band for a
    // lane without one), in the hue and opacity its block would have; dimmed
    // runs as dimmed blocks.
    void build(const QList<state::SpansPtr>& stretches, const TrackBands& bands,
               const state::TimelineViewport& viewport, int width, bool dimmed, const BlockLook& look,
               const theme::TavrixColors& colors);
    void clear();

    // Each band's row over the band, inset as the blocks are.
    void paint(QPainter& p, const TrackBands& bands, double inset, double height) const;

    // One row per band, one pixel per column (premultiplied).
    const QImage& rows() const { return m_rows; }
    qint64 bytes() const { return m_rows.sizeInBytes(); }

private:
    QImage m_rows;
    QList<bool> m_used; // rows with a run
};

} // namespace tavrin::widgets
