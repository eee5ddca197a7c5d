/*
 * Stacks the lanes into bands without gaps and finds a band by y or by lane id, scanning the list
 * from the top.
 */
#include "widgets/timeline/track_bands.h"

namespace tavrin::widgets {

const TrackBands& TrackBands::empty()
{
    static const TrackBands none;
    return none;
}

TrackBands TrackBands::compute(const QList<data::Track>& lanes, double laneHeight)
{
    TrackBands result;
    result.bands.reserve(lanes.size());
    for (const data::Track& lane : lanes) {
        // The running total is the next band's top: three lanes of 40 px start at 0, 40 and 80,
        // and the total ends at 120.
        result.bands.append({lane, result.totalHeight, laneHeight});
        result.totalHeight += laneHeight;
    }
    return result;
}

std::optional<TrackBand> TrackBands::bandForY(double y) const
{
    if (bands.isEmpty())
        return std::nullopt;
    for (const TrackBand& band : bands) {
        // Half-open, so a y of 40 belongs to the second band alone.
        if (band.top <= y && y < band.top + band.height)
            return band;
    }
    return bands.last();
}

int TrackBands::indexOf(const QString& laneId) const
{
    for (int i = 0; i < bands.size(); ++i) {
        if (bands[i].lane.id == laneId)
            return i;
    }
    return -1;
}

std::optional<TrackBand> TrackBands::bandForTrackId(const QString& laneId) const
{
    const int i = indexOf(laneId);
    return i < 0 ? std::nullopt : std::optional<TrackBand>(bands[i]);
}

} // namespace tavrin::widgets
