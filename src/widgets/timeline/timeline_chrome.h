#pragma once

// Puts the chrome on a timeline canvas: the lane gutter's header cell and
// body, the navigator strip, the pings and the playhead handle.

namespace tavrin::widgets {

class MarkersLayer;
class PlayheadHandleInput;
class PoppingNavigator;
class TimelineCanvas;
class TrackGutterHeader;
class TrackHeaderGutter;

struct TimelineChrome {
    TrackGutterHeader* gutterHeader = nullptr;
    TrackHeaderGutter* gutterBody = nullptr;
    PoppingNavigator* navigator = nullptr;
    PlayheadHandleInput* playheadHandle = nullptr;
    MarkersLayer* pings = nullptr;
};

// Everything is owned by the canvas. The handle is asked for pointer input
// before the pings, so a press on the handle never drops a ping.
TimelineChrome installTimelineChrome(TimelineCanvas* canvas);

} // namespace tavrin::widgets
