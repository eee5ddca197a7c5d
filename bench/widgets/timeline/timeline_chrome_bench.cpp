// The timeline's chrome: one frame of the ruler strip with 200 pings, the
// playhead handle and the navigator at 1,360 px; and a ping dragged at
// 120 moves a second, each move a write, against a store of 100,000 tasks
// with the pings' range query watched, as the canvas watches it.

#include "bench_store.h"

#include "data/table_ops.h"
#include "models/companion/companion_settings.h"
#include "platform/reactive/provider_scope.h"
#include "state/online/cospaces.h"
#include "state/read_models/day_brief_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/settings/companion_settings_provider.h"
#include "state/workspace/timeline_chrome_state.h"
#include "theme/app_colors.h"
#include "widgets/timeline/timeline_canvas.h"
#include "widgets/timeline/timeline_chrome.h"
#include "widgets/timeline/timeline_navigator.h"
#include "widgets/timeline/timeline_pings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tavrin;

// The canvas viewport leaves out the gutter, so it is 1360 - 22 = 1338 px wide.
constexpr int kWidth = 1360, kHeight = 860, kGutter = 22;

// A fixed date instead of the wall clock, so each run lays out the same view and the same pings.
DateTime viewStart() { return DateTime::local(2026, 5, 7, 8); }

state::TimelineViewport viewport()
{
    state::TimelineViewport v;
    v.viewStart = viewStart();
    // 70 px an hour: 1338 px show about 19.1 hours from 08:00. pings() repeats this scale, so the
    // two must change together.
    v.pixelsPerSecond = 70.0 / 3600;
    v.viewportWidth = kWidth - kGutter;
    v.autoFollow = false;
    return v;
}

// Spreads count pings evenly over the visible span, with ids p0, p1 and so on that the benchmarks
// look up by name. None lies at the far end, because i stays below count.
QList<data::Marker> pings(int count)
{
    QList<data::Marker> out;
    const double span = (kWidth - kGutter) / (70.0 / 3600);
    for (int i = 0; i < count; ++i) {
        data::Marker m;
        m.id = QStringLiteral("p%1").arg(i);
        // With 200 pings the span is 68,811 s, so p100 comes 34,405 s after 08:00, at 17:33:25,
        // and neighbours stand about 6.7 px apart.
        m.time = viewStart() + Duration::fromSeconds(std::int64_t(span * i / std::max(count, 1)));
        // Every second ping has a label, so both the labelled and the bare pin are in the measured
        // frame.
        m.label = i % 2 ? QStringLiteral("Standup") : QString();
        out.append(m);
    }
    return out;
}

// state.range(0) pings in view; the strip of the ruler is clipped, the
// navigator painted as it shows.
void rulerStripFrame(benchmark::State& state)
{
    QWidget host;
    StreamController<QList<data::Marker>> markerStream;
    // Fixed values stand in for the providers, so no database is opened and the pings come only
    // from markerStream. The scope is not kept in a variable: it is found again through
    // ProviderScope::of(&host).
    new ProviderScope(
        {
            state::timelineViewportProvider.overrideWithValue(viewport()),
            state::clockProvider.overrideWithValue(viewStart() + Duration::fromHours(4)),
            state::visibleBlocksProvider.overrideWith(
                [](Ref&, const state::BlockRangeKey&) { return Stream<state::TaskList>(); }),
            state::visibleMarkersProvider.overrideWith(
                [&markerStream](Ref&, const state::BlockRangeKey&) { return markerStream.stream(); }),
            state::canvasTracksProvider.overrideWithValue(AsyncValue<state::TrackList>::data({})),
            state::hasAnyBlocksProvider.overrideWithValue(true),
            state::timelineHistoryFloorProvider.overrideWithValue(std::optional<DateTime>()),
            state::inClanModeProvider.overrideWithValue(false),
            state::gapCandidatesProvider.overrideWithValue(QList<models::GapCandidate>()),
            state::blocksWithBoardsProvider.overrideWithValue(QSet<QString>()),
            state::activeTaskProvider.overrideWithValue(std::optional<data::TaskBlock>()),
            state::companionSettingsProvider.overrideWithValue(models::CompanionSettings()),
            theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
        },
        &host);
    host.resize(kWidth, kHeight);
    auto* canvas = new widgets::TimelineCanvas(&host);
    canvas->resize(kWidth, kHeight);
    const widgets::TimelineChrome chrome = widgets::installTimelineChrome(canvas);
    ProviderScope::of(&host).container().read(state::navigatorPeekProvider.notifier()).hold();
    // The pings are sent once the canvas and its chrome exist. The rounds below let the event loop
    // deliver them and rebuild the canvas without waiting for a scheduled rebuild.
    markerStream.add(pings(int(state.range(0))));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        canvas->rebuildNow();
    }
    // SkipWithError does not return: the setup below still runs, but the measuring loop is not
    // entered, so a wrong setup reports an error instead of a time.
    if (chrome.pings->pins().size() != state.range(0))
        state.SkipWithError("not every ping was placed");
    {
        // The pins pop in after their first frame.
        QImage first(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&first);
        canvas->paintFrame(p);
    }
    // Real time has to pass with the event loop running for the pins to reach full size. Otherwise
    // the loop would time frames of a running animation.
    QElapsedTimer popping;
    popping.start();
    while (popping.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Without pings there is no p0 to ask about, so the run with 0 skips the check.
    if (state.range(0) > 0 && chrome.pings->pinScale(QStringLiteral("p0")) != 1)
        state.SkipWithError("the pins did not pop in");
    widgets::TimelineNavigator* strip = chrome.navigator->strip();
    // The resize comes before the image below is made, since that image takes its size from the
    // strip.
    strip->resize(kWidth - kGutter, 18);
    QImage ruler(kWidth, 34, QImage::Format_ARGB32_Premultiplied);
    QImage navigator(strip->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The images are reused, so they are cleared first; translucent pixels would otherwise add
        // up from frame to frame.
        ruler.fill(Qt::transparent);
        {
            QPainter p(&ruler);
            // The canvas is asked for its whole frame; the clip limits the drawing to the top 34
            // px.
            p.setClipRect(QRect(0, 0, kWidth, 34));
            canvas->paintFrame(p);
        }
        navigator.fill(Qt::transparent);
        strip->render(&navigator);
        benchmark::DoNotOptimize(ruler.constBits());
        benchmark::DoNotOptimize(navigator.constBits());
    }
}

// 240 moves 1/120 s apart. range(0): 1 keeps one write in flight (the
// pin's writer), 0 writes every move as it comes. Counters: writes made,
// and how long after the last move its position was stored.
void pingDragAt120Hz(benchmark::State& state)
{
    const bool coalesced = state.range(0) == 1;
    const DateTime created = DateTime::local(2026, 1, 1);
    // The tasks are 25 minutes long and start every 30 minutes, so 100,000 of them reach from
    // January 2026 about 5.7 years on, and the watched range lies among them.
    bench::Store store([&](sql::Executor& e) {
        for (int i = 0; i < 100000; ++i)
            data::upsertRow(e, bench::taskRow(i, created + Duration::fromMinutes(30 * i), Duration::fromMinutes(25),
                                              created).toCompanion());
        for (const data::Marker& m : pings(200))
            data::upsertRow(e, m.toCompanion());
    });
    // The canvas's query of the pings in its bucket re-reads after each write.
    int reads = 0;
    // Two days either side of the view hold all 200 pings and each position of the drag, so the
    // moved ping never leaves the watched range.
    Stream<QList<data::Marker>> watched =
        store.repo->watchMarkersInRange(viewStart() - Duration::fromDays(2), viewStart() + Duration::fromDays(2));
    Subscription sub = watched.listen([&reads](const QList<data::Marker>&) { ++reads; });
    const QString id = QStringLiteral("p7");
    double writes = 0, lagMs = 0;
    for (auto _ : state) {
        widgets::PingMoveWriter writer;
        int naiveDone = 0, naiveMade = 0;
        const DateTime base = viewStart() + Duration::fromHours(1);
        DateTime last;
        QElapsedTimer clock;
        clock.start();
        // The loop below runs the drag in real time: ticker makes the moves, and poll ends the
        // loop once the last write is done.
        QEventLoop loop;
        QTimer ticker;
        // Qt's default coarse timers may be off by 5 percent, which would blur the pace of the
        // moves.
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(8); // 120 Hz, to the nearest millisecond
        int moves = 0;
        qint64 lastMoveMs = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // Each move is 15 s later than the one before: the first is 09:00:15, the 240th
            // 10:00:00. last keeps the position the store must end with.
            last = base + Duration::fromSeconds(++moves * 15);
            if (coalesced) {
                writer.move(store.repo, id, last);
            } else {
                ++naiveMade;
                // The coroutine takes its values as parameters, which are kept in its frame;
                // captures would go with the temporary lambda. The pointer to naiveDone holds
                // because the loop runs until every write made has been counted.
                fireAndLog(QStringLiteral("moving a ping"),
                           [](std::shared_ptr<state::TaskRepository> repo, QString pid, DateTime t, int* done) -> Task<void> {
                               co_await repo->moveMarker(pid, t);
                               ++*done;
                           }(store.repo, id, last, &naiveDone));
            }
            if (moves == 240) {
                ticker.stop();
                lastMoveMs = clock.elapsed();
            }
        });
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Being settled is not enough: between two moves all writes may be done already, so
            // the 240th move must have been made as well.
            const bool settled = coalesced ? !writer.busy() : naiveDone == naiveMade;
            if (moves == 240 && settled)
                loop.quit();
        });
        ticker.start();
        poll.start();
        loop.exec();
        // The poll looks once a millisecond, so the lag is no finer than that.
        lagMs = double(clock.elapsed() - lastMoveMs);
        writes = coalesced ? writer.writes() : naiveMade;
        // Read back from the database, so the check covers what was stored and not what the writer
        // believes.
        const QList<data::Marker> now = bench::run(store.db->getAllMarkers());
        for (const data::Marker& m : now) {
            if (m.id == id && m.time != last)
                state.SkipWithError("the last position was not stored");
        }
    }
    state.counters["writes"] = writes;
    state.counters["lagAfterLastMoveMs"] = lagMs;
    state.counters["rereads"] = reads;
}

} // namespace

// The run without pings is the base: the difference to 200 is what the pins cost.
BENCHMARK(rulerStripFrame)->ArgName("pings")->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);
// One iteration is a whole drag of 240 ticks at 8 ms, 1.92 s or more. That fixed length dominates
// the reported time, so the counters hold the result.
BENCHMARK(pingDragAt120Hz)->ArgName("oneInFlight")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. Offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
