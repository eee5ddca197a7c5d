// One full timeline frame of 1,000 visible blocks painted into an image,
// beside a bare QPainter anchor that draws as many antialiased rounded,
// labelled rectangles; and the placement of 10,000 loaded blocks.

#include "models/companion/companion_settings.h"
#include "platform/reactive/provider_scope.h"
#include "state/online/cospaces.h"
#include "state/read_models/day_brief_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/app_colors.h"
#include "widgets/timeline/block_placement.h"
#include "widgets/timeline/timeline_canvas.h"
#include "widgets/timeline/timeline_gestures.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tavrin;

constexpr int kWidth = 1360, kHeight = 860, kGutter = 22, kLanes = 14;

DateTime viewStart() { return DateTime::local(2026, 5, 7, 8); }

state::TimelineViewport viewport()
{
    state::TimelineViewport v;
    v.viewStart = viewStart();
    v.pixelsPerSecond = 70.0 / 3600;
    v.viewportWidth = kWidth - kGutter;
    v.autoFollow = false;
    return v;
}

QList<data::Track> lanes()
{
    QList<data::Track> out;
    for (int i = 0; i < kLanes; ++i) {
        data::Track t;
        t.id = QStringLiteral("l") + QString::number(i);
        t.name = QStringLiteral("Lane ") + QString::number(i + 1);
        t.position = i;
        out.append(t);
    }
    return out;
}

// 40 to 120 px wide blocks spread over the lanes, all in view unless
// `spread` puts most of them outside.
QList<data::TaskBlock> blocks(int count, double spreadDays)
{
    QRandomGenerator rng(7);
    const char* const titles[] = {"Write the report", "Call the bank", "Gym", "Read", "Plan the week", "Review PRs"};
    QList<data::TaskBlock> out;
    out.reserve(count);
    const double pps = 70.0 / 3600;
    const double span = spreadDays > 0 ? spreadDays * 86400 : (kWidth - kGutter - 120) / pps;
    for (int i = 0; i < count; ++i) {
        data::TaskBlock b;
        b.id = QStringLiteral("b%1").arg(i);
        b.rootTaskId = b.id;
        b.title = QString::fromLatin1(titles[i % 6]) + QStringLiteral(" %1").arg(i);
        b.colorValue = 0xFF000000 | rng.bounded(0x1000000);
        b.start = viewStart() + Duration::fromSeconds(std::int64_t(rng.bounded(span)));
        b.end = b.start + Duration::fromSeconds(std::int64_t((40 + rng.bounded(80.0)) / pps));
        b.trackId = QStringLiteral("l") + QString::number(i % kLanes);
        b.priority = i % 3 == 0 ? QStringLiteral("medium") : QStringLiteral("none");
        out.append(b);
    }
    return out;
}

void barePainterAnchor(benchmark::State& state)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const QList<data::TaskBlock> list = blocks(1000, 0);
    const state::TimelineViewport v = viewport();
    QFont font;
    font.setPixelSize(12);
    for (auto _ : state) {
        image.fill(0xFF020202);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font);
        for (int i = 0; i < list.size(); ++i) {
            const data::TaskBlock& b = list[i];
            const QRectF r(kGutter + v.xFor(b.start), 34 + (i % kLanes) * 58 + 3, v.xFor(b.end) - v.xFor(b.start), 52);
            p.setPen(QColor(0xFF444444));
            p.setBrush(QColor::fromRgba(quint32(b.colorValue)));
            p.drawRoundedRect(r, 9, 9);
            p.setPen(Qt::white);
            p.drawText(r.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter, b.title);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

// A canvas showing 1,000 blocks in view; null, and the run skipped, when
// they were not all placed.
widgets::TimelineCanvas* showThousandBlocks(QWidget& host, StreamController<state::TaskList>& stream,
                                            benchmark::State& state)
{
    new ProviderScope(
        {
            state::timelineViewportProvider.overrideWithValue(viewport()),
            state::clockProvider.overrideWithValue(viewStart() + Duration::fromHours(4)),
            state::visibleBlocksProvider.overrideWith(
                [&stream](Ref&, const state::BlockRangeKey&) { return stream.stream(); }),
            state::visibleMarkersProvider.overrideWith(
                [](Ref&, const state::BlockRangeKey&) { return Stream<QList<data::Marker>>(); }),
            state::canvasTracksProvider.overrideWithValue(AsyncValue<state::TrackList>::data(lanes())),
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
    auto* canvas = new widgets::TimelineCanvas(&host);
    host.resize(kWidth, kHeight);
    canvas->resize(kWidth, kHeight);
    stream.add(blocks(1000, 0));
    QCoreApplication::processEvents();
    canvas->rebuildNow();
    if (canvas->placement().blocks.size() == 1000)
        return canvas;
    state.SkipWithError("not every block was placed");
    return nullptr;
}

// state.range(0): 0 reuses the painted blocks (a pan, a clock tick); 1
// paints every block afresh from the shared tiles, shadows and shapes (a
// change of colours or tasks); 2 makes those too (a zoom to sizes never
// seen, the first frame).
void canvasFrame(benchmark::State& state)
{
    const bool cold = state.range(0) >= 1;
    const bool fromNothing = state.range(0) == 2;
    QWidget host;
    StreamController<state::TaskList> stream;
    widgets::TimelineCanvas* canvas = showThousandBlocks(host, stream, state);
    if (!canvas)
        return;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        canvas->paintFrame(p);
    }
    for (auto _ : state) {
        if (cold)
            canvas->dropBlockSprites();
        if (fromNothing)
            widgets::dropBlockPaintCaches();
        image.fill(Qt::transparent);
        QPainter p(&image);
        canvas->paintFrame(p);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["sprite_MB"] = double(canvas->blockSpriteBytes()) / (1024 * 1024);
}

void placeLoadedBlocks(benchmark::State& state)
{
    const QList<data::TaskBlock> list = blocks(int(state.range(0)), 2);
    const widgets::TrackBands bands = widgets::TrackBands::compute(lanes(), 58);
    const state::TimelineViewport v = viewport();
    const DateTime now = viewStart() + Duration::fromHours(4);
    for (auto _ : state) {
        const widgets::BlockPlacement placed = widgets::placeBlocks(list, bands, v, {}, 58, now);
        benchmark::DoNotOptimize(placed.blocks.size());
    }
}

// The block under a point and the blocks under a marquee, over 1,000
// placed rectangles.
void hitTests(benchmark::State& state)
{
    const widgets::BlockPlacement placed =
        widgets::placeBlocks(blocks(1000, 0), widgets::TrackBands::compute(lanes(), 58), viewport(), {}, 58,
                             viewStart() + Duration::fromHours(4));
    const bool marquee = state.range(0) == 1;
    double x = 0;
    for (auto _ : state) {
        x = x > 1200 ? 0 : x + 7;
        if (marquee)
            benchmark::DoNotOptimize(widgets::blocksInRect(placed, QRectF(x, 40, 160, 300)).size());
        else
            benchmark::DoNotOptimize(placed.blockAt(QPointF(x, 200)));
    }
}

// One frame of a block drag: the pointer moves over about 2,000 magnets
// (the starts and ends of the other 999 blocks, and now), the canvas places the blocks
// again and paints them at 1360 × 860.
void dragFrame(benchmark::State& state)
{
    QWidget host;
    StreamController<state::TaskList> stream;
    widgets::TimelineCanvas* canvas = showThousandBlocks(host, stream, state);
    if (!canvas)
        return;
    auto* gestures = widgets::attachGestures(canvas);
    // A block that has not ended yet, so it can be dragged.
    const DateTime now = viewStart() + Duration::fromHours(4);
    QString id;
    QPointF from;
    for (const widgets::PlacedBlock& placed : canvas->placement().blocks) {
        if (placed.drawnStart > now) {
            id = placed.id;
            from = placed.rect.center();
            break;
        }
    }
    gestures->blockDragStart(id, widgets::DragMode::move, from);
    if (!gestures->blockDrag()) {
        state.SkipWithError("the drag did not start");
        return;
    }
    // The drag selected the block, which dims the others: their new look is
    // painted once here, not in the measured frames.
    canvas->rebuildNow();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        canvas->paintFrame(p);
    }
    double dx = 0;
    for (auto _ : state) {
        dx = dx > 600 ? 0 : dx + 3;
        gestures->blockDragUpdate(from + QPointF(dx, 0));
        canvas->rebuildNow();
        image.fill(Qt::transparent);
        QPainter p(&image);
        canvas->paintFrame(p);
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(hitTests)->ArgName("marquee")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(dragFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(canvasFrame)->ArgName("cold")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(placeLoadedBlocks)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
