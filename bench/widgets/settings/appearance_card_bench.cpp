// One frame of the Appearance card with every built-in theme pack, their
// live previews on, painted offscreen at the settings panel's card width;
// beside the bare painter anchor of the same run. Also the theme grid
// alone, the part that paints the previews.
#include "platform/reactive/provider_scope.h"
#include "state/settings/app_stats_provider.h"
#include "theme/theme_pack_providers.h"
#include "widgets/settings/appearance_card.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "bare_painter_anchor.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

constexpr int kWidth = 532; // the 560 px card less its padding

// The card over holders that need no database: nothing stored, no
// installed pack, an empty catalogue.
struct Card {
    Card()
    {
        scope = new ProviderScope(
            {state::appStatsProvider.overrideWithValue(std::optional<data::AppStat>()),
             theme::installedThemePacksProvider.overrideWithValue(QList<theme::ThemePack>{}),
             theme::remoteThemesProvider.overrideWithValue(QList<theme::RemoteTheme>{})},
            &host);
        body = widgets::settings::makeAppearanceCard(&host);
        host.resize(kWidth, 100);
        host.show();
        // The holders' values arrive: the grid has every pack before it is measured.
        QCoreApplication::processEvents();
        const int h = body->heightForWidth(kWidth);
        body->setGeometry(0, 0, kWidth, h);
        host.resize(kWidth, h);
        QCoreApplication::processEvents();
    }
    QWidget host;
    ProviderScope* scope = nullptr;
    QWidget* body = nullptr;
};

void BM_AppearanceCardFrame(benchmark::State& state)
{
    Card card;
    QImage image(card.body->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(0xFF151515);
        card.body->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["height_px"] = card.body->height();
    state.counters["packs"] = double(theme::builtInThemePacks().size());
}
BENCHMARK(BM_AppearanceCardFrame)->Unit(benchmark::kMillisecond);

void BM_ThemeGridFrame(benchmark::State& state)
{
    Card card;
    auto* picker = card.body->findChild<widgets::settings::ThemePackPicker*>();
    QImage image(picker->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(0xFF151515);
        picker->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["cards"] = double(picker->shownPacks().size());
}
BENCHMARK(BM_ThemeGridFrame)->Unit(benchmark::kMillisecond);

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks<QApplication>(argc, argv);
}
