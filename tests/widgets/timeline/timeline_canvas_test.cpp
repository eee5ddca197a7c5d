/*
 * Runs the whole timeline canvas against overridden providers and checks its layout, its placed
 * blocks and its painted pixels. A fixture builds a host widget holding a provider scope and the
 * canvas; data goes in through streams or provider overrides, a forced rebuild turns it into a
 * frame, and the frame is painted into an image. Widget coordinates start 22 px left of the lanes
 * (the collapsed gutter) and 34 px above them, so expected pixels carry these offsets. The
 * far-zoom tests add spans, which are drawn as merged runs per lane when the blocks are too narrow
 * to stand alone.
 */
#include "models/companion/companion_settings.h"
#include "platform/reactive/provider_scope.h"
#include "state/online/cospaces.h"
#include "state/read_models/day_brief_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/settings/app_stats_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "state/settings/companion_settings_provider.h"
#include "state/workspace/timeline_chrome_state.h"
#include "support/wait.h"
#include "theme/app_colors.h"
#include "theme/theme_pack_providers.h"
#include "widgets/common/named_views.h"
#include "widgets/timeline/timeline_blocks.h"
#include "widgets/timeline/lane_runs.h"
#include "widgets/timeline/timeline_canvas.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace tavrin::widgets {
namespace {

using state::TaskList;
using state::TrackList;
using test::at;
using test::timelineBlock;

class TimelineCanvasTest : public ::testing::Test {
protected:
    void SetUp() override { makeCanvas(QSize(1360, 860), 3); }

    // Can be called again within a test. It deletes the old host with its scope and canvas, so
    // references taken from container() or the canvas before the call are dead after it.
    void makeCanvas(QSize size, int laneCount)
    {
        delete host;
        host = new QWidget;
        TrackList lanes;
        for (int i = 0; i < laneCount; ++i)
            lanes.append(test::lane(QStringLiteral("l") + QString::number(i + 1), i));
        // Data comes from the fixture's members: the lambdas hold this and read blocks and gaps
        // when a provider is computed, not when the canvas is made.
        std::vector<Override> overrides{
                state::timelineViewportProvider.overrideWithValue(test::hourViewport(size.width() - 22)),
                state::clockProvider.overrideWithValue(now),
                state::visibleBlocksProvider.overrideWith(
                    [this](Ref&, const state::BlockRangeKey&) { return blocks.stream(); }),
                state::visibleMarkersProvider.overrideWith(
                    [](Ref&, const state::BlockRangeKey&) { return Stream<QList<data::Marker>>(); }),
                state::canvasTracksProvider.overrideWithValue(AsyncValue<TrackList>::data(lanes)),
                state::hasAnyBlocksProvider.overrideWithValue(true),
                state::timelineHistoryFloorProvider.overrideWithValue(std::optional<DateTime>(at(0))),
                state::inClanModeProvider.overrideWithValue(false),
                state::gapCandidatesProvider.overrideWith([this](Ref&) { return gaps; }),
                state::blocksWithBoardsProvider.overrideWithValue(QSet<QString>()),
                state::activeTaskProvider.overrideWithValue(std::optional<data::TaskBlock>()),
                state::companionSettingsProvider.overrideWithValue(models::CompanionSettings()),
                theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
        };
        // extra is copied and not cleared, so it also applies to later canvases until a test
        // assigns it anew.
        overrides.insert(overrides.end(), extra.begin(), extra.end());
        new ProviderScope(std::move(overrides), host);
        canvas = new TimelineCanvas(host);
        host->resize(size);
        canvas->resize(size);
        canvas->rebuildNow();
    }
    // The host goes while the stream controller and the other members still exist, so the canvas
    // never outlives what its providers read.
    void TearDown() override { delete host; }

    ProviderContainer& container() { return ProviderScope::of(host).container(); }

    void show(TaskList list)
    {
        // The order matters: the list is added, the event loop delivers it, and then the rebuild
        // can place it. Without the drain the canvas would still hold the previous blocks.
        blocks.add(list);
        test::drainEvents(10);
        canvas->rebuildNow();
    }
    QImage frame()
    {
        QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from transparent keeps the canvas's own alpha readable, which the backdrop test
        // depends on.
        image.fill(Qt::transparent);
        QPainter p(&image);
        canvas->paintFrame(p);
        return image;
    }

    DateTime now = at(12);
    StreamController<TaskList> blocks;
    QList<models::GapCandidate> gaps;
    std::vector<Override> extra; // laid over the fixture's, for the next makeCanvas
    QWidget* host = nullptr;
    TimelineCanvas* canvas = nullptr;
};

TEST_F(TimelineCanvasTest, LaysOutTheLanesAndTheGutter)
{
    const CanvasFrame& f = canvas->frame();
    EXPECT_EQ(f.gutterWidth, 22); // collapsed at start
    EXPECT_EQ(f.canvasWidth, 1338);
    EXPECT_EQ(f.lanesHeight, 860 - 34);
    EXPECT_EQ(f.lanesViewport(), QRectF(22, 34, 1338, 826));
    // Takes off the gutter and the strip above the lanes: 372 - 22 = 350 and 95 - 34 = 61. Nothing
    // is scrolled here.
    EXPECT_EQ(f.toLanes(QPointF(372, 95)), QPointF(350, 61));

    makeCanvas(QSize(1360, 300), 5);
    // 290 px of lanes plus 34. The window shows 300 - 34 = 266 px of it, which leaves 58 px to
    // scroll.
    EXPECT_EQ(canvas->frame().lanesHeight, 324); // 5 × 58 + room for "Add lane"
    EXPECT_EQ(canvas->maxLanesScroll(), 324 - 266);
    canvas->setLanesScroll(1000);
    // A scroll past the end is held at the maximum.
    EXPECT_EQ(canvas->lanesScroll(), 58);

    makeCanvas(QSize(1360, 300), 0);
    // The state is set on the new scope; the one from before makeCanvas is gone. The change
    // reaches the frame with the rebuild below.
    container().read(state::trackGutterCollapsedProvider.notifier()).set(false);
    canvas->rebuildNow();
    EXPECT_EQ(canvas->frame().gutterWidth, 116);
    EXPECT_EQ(canvas->frame().lanesHeight, 300 - 34); // no lanes: the bands take nothing

    // A narrow window takes the compact sizes; the time area keeps 100 px.
    makeCanvas(QSize(80, 300), 0);
    container().read(state::trackGutterCollapsedProvider.notifier()).set(false);
    canvas->rebuildNow();
    EXPECT_EQ(canvas->frame().gutterWidth, theme::UiMetrics::compactPreset().gutterWidth);
    EXPECT_EQ(canvas->frame().canvasWidth, kMinCanvasWidth);
}

TEST_F(TimelineCanvasTest, PlacesTheLoadedBlocksAndKeepsThemWhileTheNextLoad)
{
    // far ends 6 hours before the view, 420 px to its left. It is loaded but not placed, and can
    // still be found by id.
    show({timelineBlock("a", at(13), at(14, 30), "l2"), timelineBlock("far", at(1), at(2))});
    ASSERT_EQ(canvas->placement().blocks.size(), 1);
    EXPECT_EQ(canvas->placement().rects.value("a"), QRectF(350, 61, 105, 52));
    // Hits are asked for in widget coordinates: (400, 100) is (378, 66) in the lanes, inside the
    // rectangle above.
    EXPECT_EQ(canvas->blockAt(QPointF(400, 100))->id, "a");
    EXPECT_EQ(canvas->blockAt(QPointF(10, 100)), nullptr); // the gutter
    ASSERT_TRUE(canvas->visibleBlock("far"));

    // A new bucket that has not loaded yet leaves the last blocks up.
    container().read(state::timelineViewportProvider.notifier()).panByDuration(Duration::fromDays(3));
    // No list is added after the pan, so both blocks seen here are the ones from before.
    canvas->rebuildNow();
    EXPECT_EQ(canvas->lastBlocks().size(), 2);
}

TEST_F(TimelineCanvasTest, PaintsBlocksPlayheadAndLaneLines)
{
    const QImage empty = frame();
    show({timelineBlock("a", at(13), at(14, 30), "l2")});
    const QImage withBlock = frame();
    // x 474 is 452 in the lanes, 3 px before the block's right edge at 455; 530 is 508, well past
    // it. Comparing with the empty frame avoids fixing the block's exact colours.
    EXPECT_NE(withBlock.pixel(474, 121), empty.pixel(474, 121));
    EXPECT_EQ(withBlock.pixel(530, 121), empty.pixel(530, 121));

    const QRgb playhead = theme::TavrixColors::dark().playhead;
    // Now is 4 hours into the view: 22 + 280 = 302. The line is 2 px wide and centred there, so it
    // fills columns 301 and 302.
    for (int x : {301, 302})
        EXPECT_EQ(withBlock.pixel(x, 400), playhead) << x;
    EXPECT_NE(withBlock.pixel(299, 400), playhead);
    EXPECT_NE(withBlock.pixel(304, 400), playhead);
    // The last pixel row of the first lane, 34 + 58 - 1 = 91, far from both the block and the
    // playhead.
    EXPECT_EQ(withBlock.pixel(1000, 91), 0xFF242424u);
}

TEST_F(TimelineCanvasTest, AmbientBackdropThinsTheWashAndThePackTilesItsTexture)
{
    // Far right of now, between grid lines: only the wash is there.
    const QPoint blank(1003, 500);
    // The point is below the three lanes, which end at 34 + 174 = 208. 62 % of 255 is 158, and 40
    // % is 102.
    const int plain = qAlpha(frame().pixel(blank));
    EXPECT_NEAR(plain, 158, 2); // 62 %

    extra = {state::ambientBackgroundProvider.overrideWithValue(
        std::optional<state::AmbientBackground>(state::AmbientBackground{}))};
    makeCanvas(QSize(1360, 860), 3);
    EXPECT_NEAR(qAlpha(frame().pixel(blank)), 102, 2); // 40 %

    // From the stored row: an active image scene thins it, a stale path not.
    for (const auto& [active, alpha] : {std::pair{"b.png", 102}, std::pair{"gone.png", 158}}) {
        data::AppStat row;
        row.id = QStringLiteral("singleton");
        row.ambientScenesJson = QStringLiteral("[{\"path\":\"b.png\",\"kind\":\"image\"}]");
        row.ambientActiveScenePath = QString::fromUtf8(active);
        // Replacing extra drops the ambient override set above, so the background now has to be
        // worked out from this row.
        extra = {state::appStatsProvider.overrideWithValue(std::optional(row))};
        makeCanvas(QSize(1360, 860), 3);
        EXPECT_NEAR(qAlpha(frame().pixel(blank)), alpha, 2) << active;
    }

    QTemporaryDir dir;
    QImage tile(8, 8, QImage::Format_ARGB32);
    tile.fill(0xFFFF0000);
    // One blue pixel in the tile's top left corner marks where each repeat begins.
    tile.setPixel(0, 0, 0xFF0000FF);
    ASSERT_TRUE(tile.save(dir.filePath("edge.png")));
    theme::ThemePack pack = theme::defaultThemePack();
    pack.timelineEdge.image = theme::ThemeImageRef::file(dir.filePath("edge.png"));
    extra = {theme::activeThemePackProvider.overrideWithValue(pack)};
    makeCanvas(QSize(1360, 860), 3);
    const QImage textured = frame();
    EXPECT_GT(qRed(textured.pixel(blank)), 200);
    // One tile centred at (676, 426), the rest repeated out from it.
    const QPoint corner(676 + 8 * 40, 426 + 8 * 8);
    // The widget's centre is (680, 430), so an 8 px tile centred on it has its corner at (676,
    // 426). 40 tiles right and 8 down lies another blue corner, at (996, 490); the pixel beside it
    // must be red again, which pins the tiling to the pixel.
    EXPECT_GT(qBlue(textured.pixel(corner)), 200);
    EXPECT_LT(qBlue(textured.pixel(corner + QPoint(1, 0))), 60);
}

TEST_F(TimelineCanvasTest, AWeekLongBlockAtSecondsPaintsOnlyNearTheView)
{
    container().read(state::timelineViewportProvider.notifier()).zoomToPps(40);
    canvas->rebuildNow();
    const QImage empty = frame();
    show({timelineBlock("week", at(0) - Duration::fromDays(3), at(0) + Duration::fromDays(4), "l1")});
    ASSERT_EQ(canvas->placement().blocks.size(), 1);
    // 7 days are 604,800 s, at 40 px a second about 24 million px. The rectangle keeps its full
    // width; what is painted has to be limited to the part near the view.
    EXPECT_GT(canvas->placement().blocks[0].rect.width(), 20'000'000);
    const QImage image = frame();
    // Row 60 is 26 px into the first lane, within the block's height. The week reaches days past
    // both ends of the view, so this column must be covered.
    EXPECT_NE(image.pixel(700, 60), empty.pixel(700, 60));
}

TEST_F(TimelineCanvasTest, AWheelStepBackPaintsFromWhatTheStepLeftTheFrameBeforeIt)
{
    // Blocks of several looks, past and ahead of now, one selected.
    data::TaskBlock done = timelineBlock("done", at(8), at(9, 30), "l1");
    done.state = QStringLiteral("completed");
    data::TaskBlock tagged = timelineBlock("tagged", at(10), at(11), "l2");
    tagged.title = QStringLiteral("A long title that the block cuts");
    tagged.tagsJson = QStringLiteral(R"(["work"])");
    tagged.colorValue = 0xFFE5484D;
    show({done, tagged, timelineBlock("next", at(13), at(14, 30), "l2"), timelineBlock("thin", at(15), at(15, 10), "l3"),
          timelineBlock("late", at(16), at(19), "l1")});
    container().read(state::selectionProvider.notifier()).selectOnly("next");
    canvas->rebuildNow();
    ASSERT_EQ(canvas->placement().blocks.size(), 5);
    auto& viewport = container().read(state::timelineViewportProvider.notifier());
    const QImage before = frame();
    // A copy, since the canvas's own viewport changes with each rebuild below.
    const state::TimelineViewport start = canvas->frame().viewport;
    for (const double step : {1.1, 1 / 1.1}) { // wheel steps
        // A step and a step back: the second frame is painted from what the
        // first zoom left, and is the frame before the step.
        viewport.zoomAtPixel(500, step);
        canvas->rebuildNow();
        const QImage zoomed = frame();
        // Makes sure the step changed the picture; otherwise the comparison after the step back
        // would prove nothing.
        EXPECT_FALSE(zoomed == before);
        viewport.zoomAtPixel(500, 1 / step);
        canvas->rebuildNow();
        // The two factors multiply to 1 only up to float rounding, so the view may be off by a
        // tiny fraction of a pixel. The images must match exactly all the same.
        ASSERT_NEAR(canvas->frame().viewport.xFor(start.viewStart), 0, 1e-3);
        EXPECT_TRUE(frame() == before) << "back from a zoom by " << step;
    }
}

TEST_F(TimelineCanvasTest, ReportsItsGeometryAfterTheFrame)
{
    makeCanvas(QSize(1000, 400), 2);
    test::drainEvents(20);
    EXPECT_EQ(container().read(state::timelineViewportProvider).viewportWidth, 1000 - 22);
}

TEST_F(TimelineCanvasTest, FreeTimeChipsAndTheirAcceptance)
{
    gaps = {{at(15), at(15, 30)}, {at(16), at(16, 5)}};
    // The provider caches its list, so changing gaps has no effect until it is invalidated and
    // computed again.
    container().invalidate(state::gapCandidatesProvider);
    canvas->rebuildNow();
    ASSERT_EQ(canvas->gapChips().size(), 2);
    EXPECT_EQ(canvas->gapChips()[0].rect, QRectF(7 * 70, 6, 92, 32)); // 35 px of time, 92 at least
    gaps = {{at(15), at(17)}};
    container().invalidate(state::gapCandidatesProvider);
    canvas->rebuildNow();
    // Two hours are 140 px, above the 92 px minimum, so the chip takes the width of its time.
    EXPECT_EQ(canvas->gapChips()[0].rect.width(), 140);

    container().read(state::timelineToolProvider.notifier()).set(state::TimelineTool::gapFinder);
    container().read(state::selectionProvider.notifier()).selectMany({"a", "b"});
    // Accepting is asynchronous; waiting for it here means the tool is read after the work is
    // done. With two ids selected the gap finder stays on.
    test::await(canvas->acceptGapCandidate(gaps[0]));
    EXPECT_EQ(container().read(state::timelineToolProvider), state::TimelineTool::gapFinder);
    // Red, green and blue are each taken from 255 while alpha stays: 80 is kept, FF becomes 00, 00
    // becomes FF and 10 becomes EF.
    EXPECT_EQ(invertColor(0x80FF0010), 0x8000FFEFu);
}

TEST_F(TimelineCanvasTest, OverlaysAndHandlersHookIn)
{
    int painted = 0;
    // The callback holds painted by reference, so it has to be removed before the test body ends
    // if another frame could follow.
    const int id = canvas->addOverlay(TimelineCanvas::Layer::gestures, [&](QPainter&, const CanvasFrame& f) {
        ++painted;
        EXPECT_EQ(f.viewWidth, 1338);
    });
    (void)frame();
    EXPECT_EQ(painted, 1);
    canvas->removeOverlay(id);
    (void)frame();
    EXPECT_EQ(painted, 1);
}

// ---- far zooms ----

// Spans of (lane, start, end) as a stretch would hold them.
state::SpansPtr spansOf(const QList<std::tuple<QString, DateTime, DateTime>>& list)
{
    // Lanes are stored once and spans refer to them by index, in order of first appearance. Times
    // go in as whole seconds, not milliseconds.
    auto out = std::make_shared<state::BlockSpans>();
    for (const auto& [lane, start, end] : list) {
        qsizetype at = out->lanes.indexOf(lane);
        if (at < 0) {
            at = out->lanes.size();
            out->lanes.append(lane);
        }
        state::BlockSpan s;
        s.start = start.secondsSinceEpoch();
        s.end = end.secondsSinceEpoch();
        s.color = 0xFF4C8BF5;
        s.lane = quint16(at);
        out->spans.push_back(s);
    }
    if (!out->spans.empty()) {
        // The range is taken from the first and last entry, so the list must be sorted by start.
        // to is exclusive and bounds the starts, not the ends: the last span may reach past it.
        out->from = out->spans.front().start;
        out->to = out->spans.back().start + 1;
    }
    return out;
}

class FarZoomCanvasTest : public TimelineCanvasTest {
protected:
    // No canvas is made up front, because the span overrides have to be in extra before makeCanvas
    // runs.
    void SetUp() override {}

    // A canvas at the zoom whose stretches all give `spans` (each once: in
    // the stretch holding its first start) and whose long blocks are `longs`.
    void showFar(double pps, const DateTime& start, state::SpansPtr spans, TaskList longs)
    {
        extra = {
            state::blockSpansProvider.overrideWith([spans](Ref&, const state::SpanBucketKey& key) {
                StreamController<state::SpansPtr> c;
                // Spans count in seconds and keys in milliseconds, hence the factor. The range is
                // half open, so a start on the border of two stretches belongs to the later one
                // and is not drawn twice.
                const bool holds = !spans->spans.empty() && spans->from * 1000 >= key.startMs() &&
                                   spans->from * 1000 < key.endMs();
                c.add(holds ? spans : std::make_shared<state::BlockSpans>());
                return c.stream();
            }),
            state::longBlocksProvider.overrideWith([longs](Ref&, const state::LongBlocksKey&) {
                StreamController<TaskList> c;
                c.add(longs);
                return c.stream();
            }),
        };
        makeCanvas(QSize(1360, 860), 3);
        container().read(state::timelineViewportProvider.notifier()).zoomToPps(pps);
        // The range is as long as 1338 px at this zoom, so setting it agrees with the zoom set
        // just before.
        container().read(state::timelineViewportProvider.notifier()).setVisibleRange(
            start, start + Duration::fromSeconds(std::int64_t(1338 / pps)));
        // Two rebuilds are needed: the first asks for the stretches now in view, the drain
        // delivers them, and the second builds the frame from them.
        canvas->rebuildNow();
        test::drainEvents(10);
        canvas->rebuildNow();
    }
};

TEST_F(FarZoomCanvasTest, AtYearsADailyBlockIsOneRunAndAWeekLongTaskItsOwnMark)
{
    // Five years from today (the fixture's history floor is today's start).
    const double years = 0.000005707762557077626;
    // At this zoom a day is 86400 × 0.0000057 = 0.49 px and an hour about 0.02 px. Daily starts
    // are less than a pixel apart, so each column gets at least one.
    const DateTime first = at(9);
    QList<std::tuple<QString, DateTime, DateTime>> daily;
    for (int d = 0; d < 5 * 365; ++d)
        daily.append({QStringLiteral("l1"), first.addDays(d), first.addDays(d) + Duration::fromHours(1)});
    const data::TaskBlock week = timelineBlock("week", at(0).addDays(400), at(0).addDays(407), "l2");
    daily.append({QStringLiteral("l2"), week.start, week.end}); // a long one is in the spans too
    // spansOf takes its range from the ends of the list, and the week was appended last, out of
    // order.
    std::sort(daily.begin(), daily.end(), [](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });

    // The same view without data serves as background: whatever differs from it was painted for
    // the blocks.
    showFar(years, at(0), spansOf({}), {});
    const QImage empty = frame();
    showFar(years, at(0), spansOf(daily), {week});
    const QImage image = frame();

    const state::TimelineViewport& v = canvas->frame().viewport;
    ASSERT_NEAR(v.pixelsPerSecond, years, 1e-12);
    // Lane 1: every column from the first block to the last is covered
    // (the first few hold the playhead, in both frames).
    const int y1 = 34 + 29, x0 = 22 + int(std::ceil(v.xFor(first))) + 4,
              x1 = 22 + int(v.xFor(first.addDays(5 * 365 - 1)));
    // 1824 days × 0.49 px is about 900 columns. This guards against a loop over too few columns,
    // or none, that would pass unnoticed.
    ASSERT_GT(x1 - x0, 800);
    int gaps = 0;
    // Adds 1 for each column that looks as it does without blocks, so a single hole in the run is
    // enough to fail.
    for (int x = x0; x <= x1; ++x)
        gaps += image.pixel(x, y1) == empty.pixel(x, y1);
    EXPECT_EQ(gaps, 0);

    // Lane 2: the week is one placed block of its own, with nothing beside it.
    ASSERT_EQ(canvas->placement().blocks.size(), 1);
    const QRectF mark = canvas->placement().rects.value("week");
    // 7 × 0.49 = 3.45 px: wide enough to stand alone, and not stretched to a minimum.
    EXPECT_NEAR(mark.width(), 7 * 86400 * years, 0.01);
    const int y2 = 34 + 58 + 29, left = 22 + int(mark.left()), right = 22 + int(std::ceil(mark.right()));
    EXPECT_NE(image.pixel(left + 1, y2), empty.pixel(left + 1, y2));
    // 14 px to each side leaves room for the mark's own edges; beyond them the lane must be as
    // empty as without data.
    for (int x : {left - 14, right + 14})
        EXPECT_EQ(image.pixel(x, y2), empty.pixel(x, y2)) << x;
}

TEST(LaneRuns, ColumnsOfTheBlocksTooNarrowToDrawAlone)
{
    const TrackBands bands = TrackBands::compute({test::lane("l1", 0), test::lane("l2", 1)}, 58);
    state::TimelineViewport v = test::hourViewport(200); // 70 px an hour from 08:00
    // One pixel is ten minutes, so 09:00 is column 6. Blocks under 3 px go into the runs.
    v.pixelsPerSecond = 1.0 / 600;                       // 6 px an hour
    struct Case {
        const char* what;
        QString lane;
        DateTime start, end;
        int row, from, to; // the columns covered, from .. to - 1; to 0 for none
    };
    // A run starts at the column holding its start and is at least 2 columns wide: 09:00 to 09:10
    // gives 6 and 7. 09:05 to 09:25 is 6.5 to 8.5, which covers 6, 7 and 8. The block from 07:55
    // starts in column -1, so of its two columns just column 0 is left in the view.
    const Case cases[] = {
        {"10 minutes: 2 px", "l2", at(9), at(9, 10), 1, 6, 8},
        {"20 minutes: from its column to its end", "l1", at(9, 5), at(9, 25), 0, 6, 9},
        {"a lane without a band: the first", "gone", at(10), at(10, 10), 0, 12, 14},
        {"half an hour: 3 px, drawn alone", "l1", at(9), at(9, 30), 0, 0, 0},
        {"starting left of the view", "l1", at(7, 55), at(8, 5), 0, 0, 1},
    };
    for (const Case& c : cases) {
        LaneRuns runs;
        runs.build({spansOf({{c.lane, c.start, c.end}})}, bands, v, 200, false, {}, theme::TavrixColors::dark());
        const QImage& rows = runs.rows();
        // The image has one row per lane and one column per view pixel; the height is given later,
        // when painting.
        ASSERT_EQ(rows.size(), QSize(200, 2)) << c.what;
        for (int r = 0; r < 2; ++r) {
            for (int x = 0; x < 200; ++x) {
                const bool covered = r == c.row && x >= c.from && x < c.to;
                EXPECT_EQ(qAlpha(rows.pixel(x, r)) > 0, covered) << c.what << " row " << r << " column " << x;
            }
        }
    }
    // Dimmed runs are fainter; a completed block fainter than one to come.
    state::SpansPtr spans = spansOf({{"l1", at(9), at(9, 10)}});
    LaneRuns plain, dimmed, done;
    plain.build({spans}, bands, v, 200, false, {}, theme::TavrixColors::dark());
    dimmed.build({spans}, bands, v, 200, true, {}, theme::TavrixColors::dark());
    // A copy, so that marking the span as completed leaves the spans used by the other two
    // untouched.
    auto completed = std::make_shared<state::BlockSpans>(*spans);
    completed->spans[0].state = models::BlockState::completed;
    done.build({completed}, bands, v, 200, false, {}, theme::TavrixColors::dark());
    EXPECT_EQ(qAlpha(plain.rows().pixel(6, 0)), 255);
    // The order from faint to strong is dimmed, completed, to come, and the last is fully opaque.
    EXPECT_LT(qAlpha(dimmed.rows().pixel(6, 0)), qAlpha(done.rows().pixel(6, 0)));
    EXPECT_LT(qAlpha(done.rows().pixel(6, 0)), 255);
    // In the hue each block is painted from: its own, or its state's.
    data::TaskBlock finished = timelineBlock("f", at(9), at(9, 10));
    finished.state = QStringLiteral("completed");
    const quint32 finishedHue = resolveAccentHue(finished, {}, theme::TavrixColors::dark());
    // The rows hold premultiplied colour, so alpha is divided out first. An opaque pixel comes
    // back exactly; the fainter completed one can be off by 1 from rounding, hence the tolerance
    // below.
    EXPECT_EQ(qUnpremultiply(plain.rows().pixel(6, 0)) & 0xFFFFFF, 0x4C8BF5u);
    EXPECT_NEAR(qRed(qUnpremultiply(done.rows().pixel(6, 0))), qRed(finishedHue), 1);
    EXPECT_NEAR(qGreen(qUnpremultiply(done.rows().pixel(6, 0))), qGreen(finishedHue), 1);
}

TEST(LaneRuns, EachRowCoversItsBandToTheBlocksHeightAndNothingElse)
{
    // Three lanes, the middle one empty; a half-pixel lane scroll.
    const TrackBands bands =
        TrackBands::compute({test::lane("l1", 0), test::lane("l2", 1), test::lane("l3", 2)}, 58);
    state::TimelineViewport v = test::hourViewport(200);
    v.pixelsPerSecond = 1.0 / 600; // 6 px an hour from 08:00
    LaneRuns runs;
    // The runs cover columns 2, 3, 12 and 13 in the first lane and 6 and 7 in the third. The
    // middle lane has no spans and must stay background.
    runs.build({spansOf({{"l1", at(8, 20), at(8, 30)}, {"l3", at(9), at(9, 10)}, {"l1", at(10), at(10, 5)}})}, bands,
               v, 200, false, {}, theme::TavrixColors::dark());
    QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF202020);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing); // as the canvas may leave it
        p.translate(22, 10.5);
        // 3 is the inset from the band's top and 52 the height, so a run takes lane rows 3 to 54
        // of its band, as a placed block does.
        runs.paint(p, bands, 3, 52);
    }
    const QImage& rows = runs.rows();
    for (int y = 0; y < image.height(); ++y) {
        // The device row y shows lane row y - 10.5, rounded as a fill is.
        const int laneY = y - 11;
        // Division rounds towards zero, so rows above the lanes would land in band 0 without the
        // check for negatives.
        const int band = laneY >= 0 ? laneY / 58 : -1, inBand = laneY - band * 58;
        const bool covered = band >= 0 && band < 3 && inBand >= 3 && inBand < 55;
        for (int x = 0; x < image.width(); ++x) {
            const int column = x - 22;
            QRgb want = 0xFF202020;
            // These runs are opaque, so painting them replaces the background and the result must
            // equal the row's pixel, with no blended edge. Columns left of 22 or past 200 are
            // tested first, as rows has no pixel there.
            if (covered && column >= 0 && column < 200 && qAlpha(rows.pixel(column, band)) > 0)
                want = rows.pixel(column, band);
            ASSERT_EQ(image.pixel(x, y), want) << "x " << x << " y " << y;
        }
    }
}

TEST(TimelineViews, TheCanvasIsRegisteredByName)
{
    // Registration has to come before makeView, which looks the canvas up by its name. The cast
    // also fails on a null view, so one check covers a missing entry and a wrong type.
    registerTimelineViews();
    QWidget parent;
    QWidget* view = makeView(QStringLiteral("TimelineCanvas"), {}, &parent);
    EXPECT_NE(qobject_cast<TimelineCanvas*>(view), nullptr);
}

} // namespace
} // namespace tavrin::widgets
