/*
 * Builds the chrome as children of one canvas, hands the canvas the three widgets it lays out, and
 * returns plain pointers to all five parts.
 */
#include "widgets/timeline/timeline_chrome.h"

#include "widgets/timeline/lane_gutter.h"
#include "widgets/timeline/playhead_handle.h"
#include "widgets/timeline/timeline_canvas.h"
#include "widgets/timeline/timeline_navigator.h"
#include "widgets/timeline/timeline_pings.h"

namespace tavrin::widgets {

TimelineChrome installTimelineChrome(TimelineCanvas* canvas)
{
    TimelineChrome chrome;
    chrome.gutterHeader = new TrackGutterHeader(canvas);
    chrome.gutterBody = new TrackHeaderGutter(canvas);
    chrome.navigator = new PoppingNavigator(canvas);
    canvas->setChrome(TimelineCanvas::Chrome::gutterHeader, chrome.gutterHeader);
    canvas->setChrome(TimelineCanvas::Chrome::gutterBody, chrome.gutterBody);
    canvas->setChrome(TimelineCanvas::Chrome::navigator, chrome.navigator);
    chrome.playheadHandle = new PlayheadHandleInput(canvas);
    chrome.pings = new MarkersLayer(canvas);
    // The canvas reports after every build: the body follows its bands.
    TrackHeaderGutter* body = chrome.gutterBody;
    // The body is the connection's context object, so the connection goes with it and the captured
    // pointer is not used afterwards.
    QObject::connect(canvas, &TimelineCanvas::lanesScrolled, body, [canvas, body](double offset) {
        body->setBands(canvas->bands());
        body->setScroll(offset);
    });
    // The signal tells of later builds only, so the bands and scroll of now are given once by
    // hand.
    body->setBands(canvas->bands());
    body->setScroll(canvas->lanesScroll());
    return chrome;
}

} // namespace tavrin::widgets
