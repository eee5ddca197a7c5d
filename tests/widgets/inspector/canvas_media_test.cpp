// The canvas's video and audio items: the scrub bar's time text, track and
// loop band, the made-up waveform's bars and pixels, and the players behind
// the items (what they open and seek, the loop, the 3-s reports, the report
// when they go, Select mode, a missing file).
#include "widgets/inspector/canvas_fixture.h"

#include "widgets/inspector/canvas/item_views.h"
#include "widgets/inspector/canvas/media_painters.h"
#include "widgets/inspector/canvas/media_views.h"

#include <QImage>
#include <QPainter>

namespace tavrin::test {
namespace {

namespace wc = widgets::canvas;

TEST(CanvasMediaRules, TimesReadAsMinutesAndSecondsOrHoursFromOneHour)
{
    // Each case gives a position in milliseconds and the text it must turn into.
    struct Case {
        qint64 ms;
        const char* text;
    };
    // 3725000 ms is 3725 s, or 1 h, 2 min and 5 s. The hour form starts at exactly 3600000 and
    // leaves its hours unpadded; below that the minutes take two digits, so 187000 reads 03:07.
    // Part seconds are dropped, not rounded (61500 gives 01:01, 999 gives 00:00), and a negative
    // position reads as zero.
    const Case cases[] = {{3725000, "1:02:05"}, {3600000, "1:00:00"}, {59 * 60000, "59:00"}, {187000, "03:07"},
                          {61500, "01:01"},     {0, "00:00"},         {999, "00:00"},        {-5, "00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(wc::scrubTimeText(c.ms), QString::fromLatin1(c.text)) << c.ms;
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators between macro arguments. The position and the duration are each formatted on
    // their own.
    EXPECT_EQ((wc::ScrubBar{3725000, 7200000, {}, {}, 0}.timeText()), QStringLiteral("1:02:05 / 2:00:00"));
    EXPECT_FALSE((wc::ScrubBar{3725000, 0, {}, {}, 0}.timeText())); // no duration: no text
}

TEST(CanvasMediaRules, LoopsSeekBackOnlyWhenTheirEndLiesAfterTheirStart)
{
    models::CanvasVideoItem v = videoItem(QStringLiteral("v"));
    // The end belongs to the loop's trigger: 12499 plays on, 12500 seeks back. A position far past
    // it, such as 20000, seeks to 10000 as well, because a player's reports need not land exactly
    // on the end.
    v.loopStartMs = 10000;
    v.loopEndMs = 12500;
    EXPECT_FALSE(wc::loopSeekTarget(v, 12499));
    EXPECT_EQ(wc::loopSeekTarget(v, 12500), 10000);
    EXPECT_EQ(wc::loopSeekTarget(v, 20000), 10000);
    // A loop of zero length must count as none. If it did not, the seek to 8000 would meet the end
    // again at once and the video would never get on.
    v.loopStartMs = 8000;
    v.loopEndMs = 8000;
    EXPECT_FALSE(wc::loopSeekTarget(v, 8000));
    EXPECT_FALSE(wc::loopSeekTarget(v, 90000));
    v.loopEndMs.reset(); // one bound: no loop
    EXPECT_FALSE(wc::loopSeekTarget(v, 90000));

    // A fraction of the track becomes milliseconds, with fractions above 1 held to the end, so 1.7
    // of 60000 is still 60000. Without a duration there is nothing to scale, hence no target at
    // all rather than 0, which would be a real seek to the start.
    EXPECT_EQ(wc::seekTarget(0, 60000), 0);
    EXPECT_EQ(wc::seekTarget(1, 60000), 60000);
    EXPECT_EQ(wc::seekTarget(1.7, 60000), 60000);
    EXPECT_FALSE(wc::seekTarget(0.5, 0));
    // A zero duration gives a progress of 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(wc::playbackProgress(5, 0), 0);
    EXPECT_DOUBLE_EQ(wc::playbackProgress(30, 60), 0.5);
}

TEST(CanvasMediaRules, TheLoopBandAndTheKnobSitOnTheTrack)
{
    wc::ScrubTrackRow row{0.5, 60000, 15000, 45000, 0xFFF3EDE0};
    // On a track 300 wide, 15000 of 60000 ms starts the band at 300 / 4 = 75, and the 30000 ms
    // between the two bounds cover half the track, 150.
    const auto band = row.band(300);
    ASSERT_TRUE(band);
    EXPECT_DOUBLE_EQ(band->x, 75);
    EXPECT_DOUBLE_EQ(band->width, 150);
    // The knob's left edge runs from 0 to 292, which leaves 8 at the right so that the knob does
    // not stick out of the track. Halfway it stands at 146.
    EXPECT_DOUBLE_EQ(row.knobLeft(300), 146);
    row.progress = 0;
    EXPECT_DOUBLE_EQ(row.knobLeft(300), 0);
    row.progress = 1;
    EXPECT_DOUBLE_EQ(row.knobLeft(300), 292);
    // A band needs both loop bounds and a known duration; if one of them is absent there is none
    // to draw.
    EXPECT_FALSE((wc::ScrubTrackRow{0, 60000, 15000, {}, 0}.band(300)));
    EXPECT_FALSE((wc::ScrubTrackRow{0, 0, 15000, 45000, 0}.band(300)));
}

TEST(CanvasMediaRules, TheWaveformIsTheIdsOwnAndPaintsPlayedBarsInTheAccent)
{
    // Fixed across runs (never the process's own string hash).
    EXPECT_EQ(wc::waveformSeed(QStringLiteral("clip")), wc::waveformSeed(QStringLiteral("clip")));
    // Comparing two seeds made in the same run cannot show that they survive a restart. A fixed
    // number can, so a change to the hash, which would redraw every stored clip's waveform, shows
    // up here.
    EXPECT_EQ(wc::waveformSeed(QString()), 2166136261u);
    EXPECT_EQ(wc::waveformHeights(wc::waveformSeed(QStringLiteral("a"))),
              wc::waveformHeights(wc::waveformSeed(QStringLiteral("a"))));
    // The whole lists are compared, so two ids may share some bar heights as long as they do not
    // share them all.
    EXPECT_NE(wc::waveformHeights(wc::waveformSeed(QStringLiteral("a"))),
              wc::waveformHeights(wc::waveformSeed(QStringLiteral("b"))));
    // Heights are fractions of the drawing area: at least a quarter, so that no bar vanishes, and
    // strictly below 1.
    for (double h : wc::waveformHeights(12345)) {
        EXPECT_GE(h, 0.25);
        EXPECT_LT(h, 1.0);
    }

    // The painter is at half its progress and not playing, with one colour for the played bars and
    // another for the rest.
    const wc::WaveformPainter wave{wc::waveformSeed(QStringLiteral("clip")), 0.5, false, 0, 0xFFF3EDE0, 0xFF242424};
    const QList<QRectF> bars = wave.bars({224, 40});
    // One bar takes 8 across, 5 for itself and 3 for the gap, so a width of 224 holds 224 / 8 = 28
    // of them.
    ASSERT_EQ(bars.size(), 28);
    for (int i = 0; i < bars.size(); ++i) {
        EXPECT_DOUBLE_EQ(bars[i].left(), 8.0 * i);
        EXPECT_DOUBLE_EQ(bars[i].width(), 5);
        // Bars grow both ways from the middle line. Their tops come from fractional heights, so
        // the centre is compared with a small tolerance.
        EXPECT_NEAR(bars[i].center().y(), 20, 1e-9);
    }
    QImage image(224, 40, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. The fill is what lets the check between the bars read
    // an alpha of 0.
    image.fill(Qt::transparent);
    QPainter p(&image);
    wave.paint(p, QRectF(0, 0, 224, 40));
    // The painter is ended before the pixels are read, so that nothing is still being drawn on the
    // image.
    p.end();
    // Bar 0 covers x from 0 to 5 and lies in the played half. Bar 15 starts at 120, which is 15 /
    // 28 or about 0.54 of the way, past the progress of 0.5, so x = 122 has the other colour.
    EXPECT_EQ(image.pixel(2, 20), 0xFFF3EDE0u);
    EXPECT_EQ(image.pixel(122, 20), 0xFF242424u);
    EXPECT_EQ(qAlpha(image.pixel(6, 20)), 0); // between bars

    // Playing: each bar shrinks to no less than three quarters; nothing for an empty area.
    wc::WaveformPainter playing = wave;
    playing.playing = true;
    playing.pulse = 0.3;
    const QList<QRectF> moving = playing.bars({224, 40});
    // The pulse may only shorten a bar, down to 75 % of its resting height but not below 3. A
    // resting bar of 10 therefore moves between 7.5 and 10.
    for (int i = 0; i < 28; ++i) {
        EXPECT_LE(moving[i].height(), bars[i].height() + 1e-9);
        EXPECT_GE(moving[i].height(), std::max(3.0, bars[i].height() * 0.75) - 1e-9);
    }
    EXPECT_TRUE(wave.bars({0, 40}).isEmpty());
    // Only the playing state and the pulse differ between the two painters, and that must be
    // enough to ask for a new paint.
    EXPECT_TRUE(playing.shouldRepaint(wave));
}

TEST_F(CanvasTest, AVideoOpensWhereItStoppedAndReadsItsTime)
{
    CanvasContent c;
    c.videos.append(videoItem(QStringLiteral("v")));
    c.videos[0].positionMs = 3725000;
    c.videos[0].muted = true;
    open(c);
    wc::CanvasVideoView* view = canvas->videoView(QStringLiteral("v"));
    ASSERT_TRUE(view);
    // A video gets ready some time after the canvas opens, so the player is looked up only once
    // the wait is over.
    ASSERT_TRUE(waitUntil([&] { return view->ready(); }));
    ASSERT_EQ(videoPlayers.size(), 1);
    FakeVideoPlayer* player = videoPlayers[0];
    // Only the first two calls have a fixed order: the seek must follow the open, or there would
    // be no file to seek in. The mute is looked for anywhere in the list.
    EXPECT_EQ(player->calls.mid(0, 2),
              (QStringList{QStringLiteral("open /nowhere/v.mp4"), QStringLiteral("seek 3725000")}));
    EXPECT_TRUE(player->calls.contains(QStringLiteral("mute"))); // a muted item plays muted
    EXPECT_FALSE(player->playing());
    // The new length reaches the view without a second open; the look taken next must already
    // carry it.
    player->setDuration(7200000); // learnt later: followed
    const wc::MediaLook look = view->look(0);
    EXPECT_EQ((wc::ScrubBar{look.positionMs, look.durationMs, {}, {}, 0}.timeText()),
              QStringLiteral("1:02:05 / 2:00:00"));
}

TEST_F(CanvasTest, AVideoLoopsReportsWhilePlayingAndOnceWhenItGoes)
{
    CanvasContent c;
    c.videos.append(videoItem(QStringLiteral("v")));
    c.videos[0].loopStartMs = 10000;
    c.videos[0].loopEndMs = 12500;
    open(c);
    wc::CanvasVideoView* view = canvas->videoView(QStringLiteral("v"));
    ASSERT_TRUE(waitUntil([&] { return view->ready(); }));
    FakeVideoPlayer* player = videoPlayers[0];
    player->setDuration(60000);

    // Not playing: the tick stores nothing.
    view->tick();
    EXPECT_TRUE(saves.isEmpty());

    // Outside Select mode a tap on the video plays it.
    const QRectF box = canvas->itemLayout().find(QStringLiteral("v"))->box;
    // The layout keeps boxes in canvas coordinates while a press comes in surface coordinates, so
    // each point goes through the view first.
    const QPointF middle = canvas->view().toSurface(box.center() - QPointF(0, 30));
    ASSERT_TRUE(canvas->itemPress(middle));
    // The argument is true when the press ends as a tap. It is the tap that starts playback.
    canvas->itemRelease(true);
    EXPECT_TRUE(player->playing());

    player->report(12000);
    EXPECT_EQ(view->shownPosition(), 12000);
    // The call list is emptied so that its first entry below is the first thing the loop's end
    // causes. Reading it with value(0) gives an empty string instead of a crash if no call came.
    player->calls.clear();
    player->report(12500); // the loop's end: back to its start, not shown
    EXPECT_EQ(player->calls.value(0), QStringLiteral("seek 10000"));
    // The view shows the loop's start, not the 12500 that was reported, so the scrub bar does not
    // flash past the band's end.
    EXPECT_EQ(view->shownPosition(), 10000);

    view->tick();
    ASSERT_EQ(saves.size(), 1);
    // While the video plays, a tick stores the shown position. The loop's end is checked as well,
    // because saving a position must leave the item's other fields as they were.
    EXPECT_EQ(saved().videos[0].positionMs, 10000);
    EXPECT_EQ(saved().videos[0].loopEndMs, 12500);

    // A seek on the track: the left edge is the start.
    const QRectF track = wc::videoTrackRect(box);
    // The press lands on the left edge of the track, so the fraction is 0. The result is 0
    // although the loop starts at 10000: a seek by hand may go outside the loop. It works without
    // a tap, too, as the release says false.
    ASSERT_TRUE(canvas->itemPress(canvas->view().toSurface(QPointF(track.left(), track.center().y()))));
    canvas->itemRelease(false);
    EXPECT_EQ(player->position(), 0);

    // Paused, then the item goes: its last position is stored once, after the frame.
    player->pause();
    player->report(4000);
    // The count is taken after the pause and the last report, so that the one save expected below
    // can only come from the item's going.
    const qsizetype n = saves.size();
    // Deleting the canvas takes its views with it. The check follows without a wait, so the save
    // must have arrived by the time the delete returns.
    delete canvas;
    canvas = nullptr;
    ASSERT_EQ(saves.size(), n + 1);
    EXPECT_EQ(saved().videos[0].positionMs, 4000);
}

TEST_F(CanvasTest, InSelectModeAClickStartsNoPlaybackAndADragMovesTheVideo)
{
    CanvasContent c;
    c.videos.append(videoItem(QStringLiteral("v")));
    // The video's top left is set to 100, 100 so that the press at 200, 150 falls inside it and
    // the move can be read off directly.
    c.videos[0].position = {100, 100};
    open(c);
    ASSERT_TRUE(waitUntil([&] { return canvas->videoView(QStringLiteral("v"))->ready(); }));
    canvas->toggleSelecting();
    ASSERT_TRUE(canvas->itemPress({200, 150}));
    canvas->itemRelease(true);
    EXPECT_FALSE(videoPlayers[0]->playing());
    // Both drags go 30 right and 20 down, but only the second counts, so the video ends at 130,
    // 120 and not at 160, 140. The second press still hits it because the first drag left it in
    // place.
    for (int i = 0; i < 2; ++i) { // the first drag selects, the second moves
        ASSERT_TRUE(canvas->itemPress({200, 150}));
        canvas->itemDrag({230, 170});
        canvas->itemRelease(false);
    }
    EXPECT_EQ(saved().videos[0].position, (CanvasPoint{130, 120}));
    EXPECT_FALSE(videoPlayers[0]->playing());
}

TEST_F(CanvasTest, AMissingVideoKeepsTheLoadingIndicator)
{
    CanvasContent c;
    c.videos.append(videoItem(QStringLiteral("missing")));
    open(c);
    wc::CanvasVideoView* view = canvas->videoView(QStringLiteral("missing"));
    ASSERT_TRUE(view);
    // The wait is for the attempt to end, not for readiness, which does not come here and would
    // only run into the time limit.
    ASSERT_TRUE(waitUntil([&] { return !view->opening(); }));
    EXPECT_FALSE(view->ready());
    EXPECT_FALSE(view->look(0).ready);
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    canvas->render(&image); // paints without a player
}

TEST_F(CanvasTest, OfSeveralVideosTheLastToAskHoldsThePlayerAndATapTakesItBack)
{
    CanvasContent c;
    c.videos = {videoItem(QStringLiteral("a")), videoItem(QStringLiteral("b"))};
    c.videos[1].position = {300, 0};
    open(c);
    wc::CanvasVideoView* a = canvas->videoView(QStringLiteral("a"));
    wc::CanvasVideoView* b = canvas->videoView(QStringLiteral("b"));
    // Both videos ask for a player when the canvas opens. The one listed last asks last, so it is
    // the one to wait for.
    ASSERT_TRUE(waitUntil([&] { return b->ready(); }));
    EXPECT_FALSE(a->ready());
    a->toggle(); // asks again
    ASSERT_TRUE(waitUntil([&] { return a->ready(); }));
    EXPECT_FALSE(b->ready());
    int live = 0;
    // An entry can be null once its player is destroyed, or still there but disposed; neither
    // counts as live. Exactly one may be left, whichever video holds it.
    for (const auto& p : videoPlayers)
        live += p && !p->disposed() ? 1 : 0;
    EXPECT_EQ(live, 1);
}

TEST_F(CanvasTest, AnAudioClipResumesPlaysAndSeeksOnItsWaveform)
{
    CanvasContent c;
    c.audios.append(audioItem(QStringLiteral("a")));
    c.audios[0].positionMs = 1500;
    open(c);
    wc::CanvasAudioView* view = canvas->audioView(QStringLiteral("a"));
    ASSERT_TRUE(view);
    // Unlike a video, the clip has its player as soon as the canvas is open, so there is no wait
    // here.
    ASSERT_EQ(clipPlayers.size(), 1);
    FakeClipPlayer* player = clipPlayers[0];
    // The complete list is compared: loading and seeking are all that happens, and in that order.
    // Opening a canvas must not start the sound.
    EXPECT_EQ(player->calls,
              (QStringList{QStringLiteral("load /nowhere/a.mp3"), QStringLiteral("seek 1500")}));
    EXPECT_EQ(view->shownPosition(), 1500);

    const QRectF box = canvas->itemLayout().find(QStringLiteral("a"))->box;
    ASSERT_TRUE(canvas->itemPress(canvas->view().toSurface(wc::audioPlayRect(box).center())));
    canvas->itemRelease(true);
    EXPECT_TRUE(player->playing());
    const QRectF wave = wc::audioWaveformRect(box);
    // For a QRectF, right() is the left edge plus the width, so this press stands at a fraction of
    // exactly 1 and seeks to the clip's full 4000 ms.
    ASSERT_TRUE(canvas->itemPress(canvas->view().toSurface(QPointF(wave.right(), wave.center().y()))));
    canvas->itemRelease(false);
    EXPECT_EQ(player->position(), 4000); // the right edge: the end
    view->tick();
    EXPECT_EQ(saved().audios[0].positionMs, 4000);

    // Removing the clip stops its player.
    canvas->deleteItem(QStringLiteral("a"));
    // The view is gone as soon as the item is deleted. The null entry below shows that the player
    // was destroyed with it and not merely paused.
    EXPECT_FALSE(canvas->audioView(QStringLiteral("a")));
    EXPECT_TRUE(clipPlayers[0].isNull());
}

} // namespace
} // namespace tavrin::test
