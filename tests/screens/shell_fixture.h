#pragma once

#include "platform/reactive/provider_scope.h"
#include "screens/home_screen.h"
#include "state/settings/app_stats_provider.h"
#include "state/workspace/task_streams.h"
#include "support/wait.h"

#include <QSet>
#include <QWidget>

#include <memory>
#include <vector>

namespace tavrin::test {

// A home screen in a window of its own, with the task streams stood in.
struct ShellHost {
    explicit ShellHost(std::vector<Override> overrides = {}, QSize size = {1200, 630},
                       AsyncValue<bool> anyTasks = AsyncValue<bool>::data(true), bool standInStreams = true)
    {
        if (standInStreams) {
            overrides.push_back(state::hasAnyBlocksProvider.overrideWithValue(anyTasks));
            overrides.push_back(state::existingBlockIdsProvider.overrideWithValue(state::TaskIdSet{}));
        }
        overrides.push_back(state::appStatsProvider.overrideWithValue(std::optional(data::AppStat{})));
        window.resize(size);
        scope = new ProviderScope(std::move(overrides), &window);
        home = new screens::HomeScreen(&window);
        home->setGeometry(QRect(QPoint(0, 0), size));
        home->rebuildNow();
        drainEvents(30);
    }
    ProviderContainer& container() { return scope->container(); }
    // Lets the layout, the fit and the rebuild after it settle.
    void settle() { drainEvents(40); }

    QWidget window;
    ProviderScope* scope = nullptr;
    screens::HomeScreen* home = nullptr;
};

} // namespace tavrin::test
