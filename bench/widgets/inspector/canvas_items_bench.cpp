// The sketch canvas's items: a 1360 × 860 frame holding 50 pictures and 5
// playing videos beside the bare QPainter anchor of the same run, and a
// save of the busy canvas (500 strokes of 200 points) through the task
// repository into a real database, beside encoding it alone.

#include "bare_painter_anchor.h"
#include "bench_store.h"
#include "models/board/busy_canvas.h"
#include "widget_benchmarks.h"

#include "platform/reactive/provider_scope.h"
#include "state/atmosphere/canvas_video_provider.h"
#include "theme/app_colors.h"
#include "widgets/inspector/drawing_canvas_section.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;

// Times repeated renders of a canvas section into an off-screen image, and the cost of turning a
// canvas into text and storing it. itemsFrame hands the section its items as encoded JSON, while
// provider overrides supply the colours and a fake video player. busyCanvasEncode and
// busyCanvasSave start from the same content, so the gap between their times is roughly the
// repository's share. Setup comes before each loop and is not timed.
constexpr QSize kSize(1360, 860);

// Plays nothing; shows a new 640 × 360 frame on every paint, as a playing
// video would.
class FrameVideoPlayer : public media::VideoPlayer {
    Q_OBJECT

public:
    FrameVideoPlayer() : m_frame(640, 360, QImage::Format_RGB32) { m_frame.fill(0xFF3366AA); }
    // Finishes at once without looking at the path, so the made-up names from itemCanvas need no
    // files on disk.
    Task<void> open(QString) override { co_return; }
    void seek(qint64) override {}
    void play() override { m_playing = true; }
    void pause() override { m_playing = false; }
    void setMuted(bool) override {}
    void setVolume(int) override {}
    int volume() const override { return 100; }
    void setLooping(bool) override {}
    bool playing() const override { return m_playing; }
    qint64 position() const override { return 1000; }
    qint64 duration() const override { return 60000; }
    QImage frame() const override
    {
        // Flipping the lowest blue bit swaps the corner between 0xAA and 0xAB, so consecutive
        // frames differ. QImage shares its data between copies: if a caller still holds the last
        // frame, this write first copies all 640 × 360 pixels, and that cost falls inside the
        // paint.
        m_frame.setPixel(0, 0, m_frame.pixel(0, 0) ^ 1); // a new frame's pixels
        return m_frame;
    }
    void dispose() override { m_disposed = true; }
    bool disposed() const override { return m_disposed; }

private:
    mutable QImage m_frame;
    bool m_playing = true;
    bool m_disposed = false;
};

struct Pictures {
    // Removes the folder and its pictures when destroyed, so this object must outlive the use of
    // paths.
    QTemporaryDir dir;
    QStringList paths;
    Pictures()
    {
        for (int i = 0; i < 10; ++i) {
            QImage image(1200, 800, QImage::Format_RGB32);
            // Hues run from 0 to 324 in steps of 36, which keeps the ten pictures distinct and
            // within the range fromHsv accepts.
            image.fill(QColor::fromHsv(i * 36, 160, 200));
            const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
            image.save(path);
            paths.append(path);
        }
    }
};

models::CanvasContent itemCanvas(const QStringList& pictures)
{
    models::CanvasContent c;
    for (int i = 0; i < 50; ++i) {
        models::CanvasImageItem p;
        p.id = QStringLiteral("img-%1").arg(i);
        // Ten columns by five rows, neighbours overlapping by 30 across and 10 down. The last
        // item, i = 49, sits at (1190, 460) and ends at (1350, 580), within the frame's size and
        // above the videos at 600.
        p.position = {20.0 + (i % 10) * 130, 20.0 + (i / 10) * 110};
        p.width = 160;
        p.height = 120;
        // The list must not be empty, or the modulo divides by zero. With ten paths each file
        // serves five items: img-3, img-13 and so on up to img-43 share p3.png.
        p.path = pictures[i % pictures.size()];
        c.images.append(p);
    }
    for (int i = 0; i < 5; ++i) {
        models::CanvasVideoItem v;
        v.id = QStringLiteral("vid-%1").arg(i);
        v.position = {40.0 + i * 260, 600};
        v.width = 240;
        v.height = 160;
        v.path = QStringLiteral("/videos/%1.mp4").arg(i);
        c.videos.append(v);
    }
    return c;
}

void itemsFrame(benchmark::State& state)
{
    // Google Benchmark may call this function several times while it settles on an iteration
    // count; static keeps the files from being written again each time.
    static Pictures pictures;
    QWidget host;
    new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
                       state::canvasVideoPlayerFactoryProvider.overrideWithValue(
                           [] { return std::unique_ptr<media::VideoPlayer>(new FrameVideoPlayer); })},
                      &host);
    host.resize(kSize);
    widgets::DrawingCanvasSectionArgs args;
    args.canvasJson = itemCanvas(pictures.paths).encode();
    args.fullScreen = true;
    args.onChanged = [](std::optional<QString>) {};
    auto* section = new widgets::DrawingCanvasSection(std::move(args), &host);
    section->setGeometry(QRect(QPoint(0, 0), kSize));
    section->rebuildNow();
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    section->render(&image); // decodes the pictures once
    for (auto _ : state) {
        section->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Counted from the section's own content, so 50 and 5 here show that the items survived the
    // trip through JSON.
    state.counters["pictures"] = double(section->content().images.size());
    state.counters["videos"] = double(section->content().videos.size());
}

// One save of the busy canvas by the canvas pane's path: encode, then the
// repository's write of the row (one transaction, one undo step).
void busyCanvasSave(benchmark::State& state)
{
    const DateTime base = DateTime::local(2025, 1, 1, 8);
    bench::Store store([&](sql::Executor& e) {
        data::upsertRow(e, bench::taskRow(0, base, Duration::fromMinutes(25), base).toCompanion());
    });
    models::CanvasContent c = bench::busyCanvas();
    int i = 0;
    for (auto _ : state) {
        c.strokes[0].points[0].x = ++i; // a new text each time
        const std::optional<QString> text = c.encode();
        benchmark::DoNotOptimize(bench::run(store.repo->setCanvasStrokes(QStringLiteral("task-0"), text)));
    }
    // QString::size counts UTF-16 code units, so the figure is millions of those. This extra
    // encode runs after the timed loop.
    state.counters["MB"] = double(c.encode()->size()) / 1e6;
}

void busyCanvasEncode(benchmark::State& state)
{
    models::CanvasContent c = bench::busyCanvas();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.encode());
    state.counters["MB"] = double(c.encode()->size()) / 1e6;
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(itemsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(busyCanvasEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(busyCanvasSave)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}

#include "canvas_items_bench.moc"
