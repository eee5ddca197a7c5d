// One frame of the sign-in gate at 1360 × 860 (the scrim over the window
// and the join form's first step on its card) over the 100,000-task store,
// beside BM_BarePainterAnchor of the same run.
#include "platform/reactive/provider_scope.h"
#include "state/online/account_providers.h"
#include "state/online/shared_account_gateway.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/account/join_form.h"
#include "widgets/account/sign_in_gate.h"

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "widget_benchmarks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

void BM_BarePainterAnchor(benchmark::State& state) { bench::barePainterAnchor(state); }
BENCHMARK(BM_BarePainterAnchor)->Unit(benchmark::kMillisecond);

void BM_GateFrame(benchmark::State& state)
{
    auto& store = bench::realisticStore(100000, DateTime::local(2026, 5, 20, 14, 0));
    QWidget window;
    window.resize(1360, 860);
    // The addresses use the reserved .test domain, which belongs to no real server.
    auto gateway = std::make_shared<state::SharedAccountGateway>(
        nullptr, state::SharedAccountGateway::Settings{QStringLiteral("https://accounts.test"), QStringLiteral("tv1"),
                                                       QStringLiteral("https://site.test")});
    // The gateway is converted to a pointer to its interface, the type the override is given here.
    new ProviderScope({state::databaseProvider.overrideWithValue(store.db),
                       state::taskRepositoryProvider.overrideWithValue(store.repo),
                       state::authGatewayProvider.overrideWithValue(std::shared_ptr<state::AuthGateway>(gateway))},
                      &window);
    auto* gate = new widgets::account::SignInGate(&window);
    gate->setGeometry(window.rect());
    window.show();
    // Rebuilding at once, without waiting for the event loop, comes before the form is fetched and
    // its field filled.
    gate->rebuildNow();
    gate->joinForm()->emailField()->setText(QStringLiteral("ann@example.org"));
    // Runs the event loop for 300 ms so that work queued by showing the window and filling in the
    // address is handled before timing starts. Without it the first frames could carry that cost.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Every frame starts from the same opaque pixels, so nothing of the frame before can show
        // through. The render then takes the whole window, with the gate as its child.
        image.fill(0xFF020202);
        window.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_GateFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
