// One frame of the dashboard at 1360 × 430 into an image: ten glass tiles
// over the koi scene, the scene one tick further each frame; and the same
// while a tile is carried across the canvas. Beside the bare QPainter anchor
// of the same run.

#include "bare_painter_anchor.h"
#include "bench_store.h"
#include "widget_benchmarks.h"

#include "platform/reactive/provider_scope.h"
#include "state/repository/database_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "theme/theme_pack_providers.h"
#include "widgets/hero/hero_grid.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/atmosphere/scenes/live_theme_scene.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

using models::HeroTile;

// A shown window with one panel over a store of its own, with a fixed layout and theme pack.
// Members die in reverse order, so the window and the panel under it go before the store.
struct Dashboard {
    bench::Store store{[](sql::Executor&) {}};
    QWidget host;
    ProviderScope* scope = nullptr;
    widgets::HeroPanel* panel = nullptr;

    Dashboard()
    {
        theme::ThemePack pack;
        pack.id = QStringLiteral("bench-koi");
        pack.backdrop.scene = models::LiveSceneKind::koiPond;
        scope = new ProviderScope({state::databaseProvider.overrideWithValue(store.db),
                                   theme::activeThemePackProvider.overrideWithValue(pack)},
                                  &host);
        // Ten tiles in two rows.
        models::HeroLayout layout = models::HeroLayout::allDocked();
        // The position in this list decides the cell: five to a row, 260 across and 130 down.
        // Level, at index 5, lands at (0, 130), and sessionRing, at index 9, at (1040, 130).
        const HeroTile kinds[] = {HeroTile::timer,    HeroTile::focused, HeroTile::consistency, HeroTile::dailyStreak,
                                  HeroTile::taskStreaks, HeroTile::level, HeroTile::companion,   HeroTile::dayLoad,
                                  HeroTile::personalBest, HeroTile::sessionRing};
        int i = 0;
        for (HeroTile kind : kinds) {
            for (auto& p : layout.placements)
                if (p.tile == kind) {
                    p.state = models::HeroTileState::full;
                    p.x = (i % 5) * 260;
                    p.y = (i / 5) * 130;
                }
            ++i;
        }
        bench::run(store.repo->setHeroLayout(layout).then([] { return 0; }));
        host.resize(1360, 430);
        panel = new widgets::HeroPanel(800, &host);
        panel->setGeometry(0, 0, 1360, 430);
        host.show();
        // Gives up after 200 rounds of about 10 ms at most, so tiles that never appear cannot hang
        // the run; panelFrame checks the count afterwards.
        for (int n = 0; n < 200 && panel->grid()->drawn().tiles.size() < 10; ++n)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::processEvents();
    }
};

void panelFrame(benchmark::State& state, bool dragging)
{
    Dashboard d;
    // Has to come before the loop, which uses the scene pointer unchecked; fewer than ten tiles
    // would also time a lighter frame.
    if (d.panel->grid()->drawn().tiles.size() != 10 || !d.panel->scene()) {
        state.SkipWithError("the dashboard did not come up");
        return;
    }
    QImage image(1360, 430, QImage::Format_ARGB32_Premultiplied);
    // Scene time is made up: it starts at one second and gains 33,333 µs a frame, about thirty
    // frames a second, however long a frame really takes.
    auto at = std::chrono::microseconds(1'000'000);
    if (dragging)
        d.panel->grid()->moveStart(HeroTile::level);
    double dx = 0;
    for (auto _ : state) {
        at += std::chrono::microseconds(33333);
        d.panel->scene()->onTick(at);
        if (dragging) {
            // The carried tile moves 7 further each frame until dx reaches 602, the first multiple
            // of 7 past 600, then jumps back to 0; dy is a quarter of it, so 150.5 at most.
            dx = dx > 600 ? 0 : dx + 7;
            d.panel->grid()->moveUpdate(HeroTile::level, QPointF(dx, dx / 4));
        }
        d.panel->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Ends the carry begun before the loop, so neither its start nor its end is timed.
    if (dragging)
        d.panel->grid()->dropCarried(HeroTile::level);
}

void panelWithGlassTiles(benchmark::State& state) { panelFrame(state, false); }
void panelWhileDragging(benchmark::State& state) { panelFrame(state, true); }

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(panelWithGlassTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(panelWhileDragging)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
