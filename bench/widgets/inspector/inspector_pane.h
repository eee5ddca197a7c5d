#pragma once

// A window for an inspector view in a benchmark: the dark colours, the
// store when one is given, a fixed clock, and one painting of the view into
// an image of the window's size.

#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "theme/app_colors.h"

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
    ProviderScope* scope;
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};

    explicit InspectorPane(DateTime now, std::shared_ptr<data::AppDatabase> db = nullptr,
                           std::shared_ptr<state::TaskRepository> repo = nullptr)
        : clock(now)
    {
        std::vector<Override> overrides{theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())};
        if (db)
            overrides.push_back(state::databaseProvider.overrideWithValue(db));
        if (repo)
            overrides.push_back(state::taskRepositoryProvider.overrideWithValue(repo));
        scope = new ProviderScope(overrides, &host);
        host.resize(kWidth, kHeight);
    }

    void paint(QWidget* w)
    {
        image.fill(0xFF020202);
        w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
};

} // namespace tavrin::bench
