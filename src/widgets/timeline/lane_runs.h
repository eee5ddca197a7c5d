#pragma once

// The blocks too narrow to be drawn one by one at far zooms, gathered per
// lane and pixel column into one row of pixels per lane: a column takes the
// colour of the last block that covers it. Each row is repeated down its
// band to the blocks' height, so a frame costs the pixels of the view,
// however many blocks it holds.

#include "state/workspace/timeline_spans.h"
#include "state/workspace/timeline_viewport.h"
#include "theme/tavrix_colors.h"
#include "widgets/timeline/task_block_view.h"
#include "widgets/timeline/track_bands.h"

#include <QImage>
#include <QList>

#include <algorithm>

class QPainter;

namespace tavrin::widgets {

// Calls f(span, row) for every span narrower than kRunWidth px at pps that
// starts in [fromS - that width, toS] (seconds), with the row of its
// lane's band (the first band for a lane without one).
template <typename F>
void forEachNarrowSpan(const QList<state::SpansPtr>& stretches, const TrackBands& bands, double pps, double fromS,
                       double toS, F&& f)
{
    const double narrow = state::kRunWidth / pps; // seconds
    for (const state::SpansPtr& stretch : stretches) {
        if (!stretch || stretch->spans.empty() || double(stretch->to) < fromS - narrow || double(stretch->from) > toS)
            continue;
        QList<int> rowOf;
        for (const QString& lane : stretch->lanes)
            rowOf.append(std::max(0, bands.indexOf(lane)));
        // Spans start in order: skip to the first that can reach the window.
        const auto begin = std::lower_bound(stretch->spans.begin(), stretch->spans.end(), std::int64_t(fromS - narrow),
                                            [](const state::BlockSpan& s, std::int64_t t) { return s.start < t; });
        for (auto it = begin; it != stretch->spans.end() && double(it->start) <= toS; ++it) {
            if (double(it->end - it->start) < narrow) // else wide enough to be drawn as a block of its own
                f(*it, rowOf[it->lane]);
        }
    }
}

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

    // Each band's row repeated over the band, inset as the blocks are.
    void paint(QPainter& p, const TrackBands& bands, double inset, double height) const;

    // One row per band, one pixel per column (premultiplied).
    const QImage& rows() const { return m_rows; }
    qint64 bytes() const { return m_rows.sizeInBytes(); }

private:
    QImage m_rows;
    QList<bool> m_used; // rows with a run
};

} // namespace tavrin::widgets
