/*
 * Hosts a single view in a real window over fixed data, so view tests need no store. Provider
 * overrides feed the tasks, the fields in use and the schema; the view reads them through the
 * scope, works in the background, and is handed to the test once idle. Clock and ticker are fixed
 * too, which makes "today" the same on any machine.
 */
#pragma once

#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "platform/time/ticker.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "support/wait.h"

#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace tavrin::test {

// Id, root id and title are one string, so tests can name a task by any of them.
inline data::TaskBlock viewTask(const QString& id, const DateTime& start)
{
    data::TaskBlock b;
    b.id = id;
    b.rootTaskId = id;
    b.title = id;
    b.colorValue = 0xFF336699;
    b.start = start;
    b.end = start + Duration::fromHours(1);
    b.originalPlannedSeconds = 3600;
    b.createdAt = start;
    b.updatedAt = start;
    return b;
}

// The rows by start, as the store delivers every list of tasks.
inline state::TaskRows byStart(QList<data::TaskBlock> rows)
{
    // Stable, so tasks with equal starts keep the order in which the test listed them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const data::TaskBlock& a, const data::TaskBlock& b) { return a.start < b.start; });
    return state::TaskRows(rows);
}

// A view's window with its task streams stood in by fixed values, at
// Wednesday 20 May 2026, 10:00.
struct ViewHost {
    explicit ViewHost(const QList<data::TaskBlock>& tasks, state::UseCounts fields = {}, models::PropertySchema schema = {})
    {
        window.resize(1360, 860);
        // The window is the parent of the scope and of the views, and deletes them.
        scope = new ProviderScope(
            {state::personalBlocksProvider.overrideWithValue(AsyncValue<state::TaskRows>::data(byStart(tasks))),
             state::propertyNamesInUseProvider.overrideWithValue(AsyncValue<state::UseCounts>::data(std::move(fields))),
             state::propertySchemaProvider.overrideWithValue(std::move(schema)),
             state::hasAnyBlocksProvider.overrideWithValue(AsyncValue<bool>::data(true)),
             state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker))},
            &window);
    }
    template <typename V>
    V* show(QSize size)
    {
        auto* view = new V(&window);
        view->setGeometry(QRect(QPoint(0, 0), size));
        // Built once before the window shows and again in settle(), after layout and show events
        // have run.
        view->rebuildNow();
        window.show();
        drainEvents(20);
        settle(view);
        return view;
    }
    // Builds the view again and waits for its work on the pool.
    template <typename V>
    static void settle(V* view)
    {
        // The rebuild comes first because a view that has not yet taken up a change is not busy
        // either, and the wait would end at once.
        view->rebuildNow();
        waitUntil([view] { return !view->busy(); });
    }
    ProviderContainer& container() { return scope->container(); }
    state::TimelineViewport viewport() { return container().read(state::timelineViewportProvider); }

    // Members are destroyed in reverse order, so the window and its views go while the fixed clock
    // and the ticker still exist.
    ScopedClock clock{DateTime::local(2026, 5, 20, 10, 0)};
    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    QWidget window;
    ProviderScope* scope = nullptr;
};

} // namespace tavrin::test
