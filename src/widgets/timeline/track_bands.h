#pragma once

// The lanes' horizontal strips in the lanes area: one row per lane, in the
// lane order of the stream, each one lane height tall.

#include "data/tables.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::widgets {

struct TrackBand {
    data::Track lane;
    double top = 0; // from the top of the lanes area
    double height = 0;

    bool operator==(const TrackBand&) const = default;
};

struct TrackBands {
    QList<TrackBand> bands;
    double totalHeight = 0;

    bool operator==(const TrackBands&) const = default;

    static const TrackBands& empty();
    // A band's height never depends on its blocks.
    static TrackBands compute(const QList<data::Track>& lanes, double laneHeight);

    // The band holding y; above the first or below the last, the last one.
    std::optional<TrackBand> bandForY(double y) const;
    std::optional<TrackBand> bandForTrackId(const QString& laneId) const;
    // Index of the lane's band, or -1.
    int indexOf(const QString& laneId) const;
};

} // namespace tavrin::widgets
