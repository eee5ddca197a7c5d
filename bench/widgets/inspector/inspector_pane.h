#pragma once

// A window for an inspector view in a benchmark: the dark colours, the
// store when one is given, a fixed clock whose ticker moves only when told,
// one painting of the view into an image of the window's size, and turns
// of the event loop until something is seen.

#include "platform/reactive/provider_scope.h"
#include "bench_support.h"
#include "platform/time/clock.h"
#include "platform/time/ticker.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "theme/app_colors.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace tavrin::bench {

struct InspectorPane {
    static constexpr int kWidth = 1360, kHeight = 860;

    QWidget host;
    ScopedClock clock;
    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    std::shared_ptr<data::AppDatabase> db;
    ProviderScope* scope;
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};

    explicit InspectorPane(DateTime now, std::shared_ptr<data::AppDatabase> db = nullptr,
                           std::shared_ptr<state::TaskRepository> repo = nullptr)
        : clock(now), db(db)
    {
        std::vector<Override> overrides{theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
                                        state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker))};
        if (db)
            overrides.push_back(state::databaseProvider.overrideWithValue(db));
        if (repo)
            overrides.push_back(state::taskRepositoryProvider.overrideWithValue(repo));
        scope = new ProviderScope(overrides, &host);
        host.resize(kWidth, kHeight);
    }

    ProviderContainer& container() { return scope->container(); }

    void paint(QWidget* w)
    {
        image.fill(0xFF020202);
        w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }

    // Turns of the event loop, each after a round trip to the store's
    // worker when there is a store, until done() holds (at most `turns`).
    template <typename F>
    void until(F done, int turns = 100000)
    {
        for (int i = 0; i < turns && !done(); ++i) {
            if (db)
                bench::run(db->run([](sql::Executor&) { return 0; }));
            QCoreApplication::processEvents();
        }
    }
};

} // namespace tavrin::bench
