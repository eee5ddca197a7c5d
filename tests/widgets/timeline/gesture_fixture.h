#pragma once

// A timeline canvas with its gesture handlers over a real repository on a
// temporary database, at a fixed time (Monday 10 March 2025, 08:00).

#include "state/repository/repository_fixture.h"

#include "platform/reactive/provider_scope.h"
#include "platform/time/ticker.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "support/wait.h"
#include "widgets/timeline/timeline_gestures.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tavrin::test {

inline constexpr double kHoursPps = 70.0 / 3600;
inline constexpr double kMinutesPps = 40.0 / 60;

class GestureTest : public RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        host = new QWidget;
        host->resize(1360, 860);
        scope = new ProviderScope(
            {
                state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo)),
                state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker)),
                state::timelineHistoryFloorProvider.overrideWithValue(std::optional<DateTime>()),
            },
            host);
        canvas = new widgets::TimelineCanvas(host);
        canvas->resize(1360, 860);
        gestures = widgets::attachGestures(canvas);
    }
    void TearDown() override
    {
        delete canvas; // before the scope it watches
        delete host;
        drainEvents(20);
        RepoTest::TearDown();
    }

    ProviderContainer& c() { return scope->container(); }

    static DateTime tomorrow(int hour, int minute = 0, int second = 0)
    {
        return DateTime::local(2025, 3, 11, hour, minute, second);
    }

    // The database's own first lane "default", then l2..ln.
    void lanes(int count)
    {
        for (int i = 1; i < count; ++i)
            lane(QStringLiteral("l") + QString::number(i + 1), i);
        ASSERT_TRUE(waitUntil([&] {
            canvas->rebuildNow();
            return canvas->bands().bands.size() == qsizetype(count);
        })) << "lanes not on the canvas";
    }
    // The view from `start` at `pps`.
    void view(const DateTime& start, double pps)
    {
        auto& v = c().read(state::timelineViewportProvider.notifier());
        v.setViewportWidth(1338);
        v.setVisibleRange(start, start + Duration::fromMilliseconds(qint64(1338 / pps * 1000)));
    }
    // Waits until the blocks with these ids are on the canvas.
    void showBlocks(const QStringList& ids)
    {
        ASSERT_TRUE(waitUntil([&] {
            canvas->rebuildNow();
            for (const QString& id : ids) {
                if (!canvas->placement().rects.contains(id))
                    return false;
            }
            return true;
        })) << "blocks not on the canvas";
    }
    // The global point of a place inside a block (x from its left).
    QPointF onBlock(const QString& id, double dx)
    {
        const QRectF r = canvas->placement().rects.value(id);
        return QPointF(100 + r.left() + dx, 300 + r.center().y());
    }
    QString newestStep() { return repo->undoManager()->state().undoLabel.value_or(QString()); }
    void select(const QStringList& ids) { c().read(state::selectionProvider.notifier()).selectMany(ids); }
    void tool(state::TimelineTool t) { c().read(state::timelineToolProvider.notifier()).set(t); }

    // Drags a block from a point inside it by (dx, dy) and lets the commit run.
    void dragBlock(const QString& id, widgets::DragMode mode, double atX, QPointF by)
    {
        const QPointF from = onBlock(id, atX);
        gestures->blockDragStart(id, mode, from);
        gestures->blockDragUpdate(from + by);
        await(gestures->blockDragEnd());
        waitUntil([&] { return !gestures->committing(); });
        drainEvents(30);
    }

    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    QWidget* host = nullptr;
    ProviderScope* scope = nullptr;
    widgets::TimelineCanvas* canvas = nullptr;
    widgets::TimelineGestures* gestures = nullptr;
};

} // namespace tavrin::test
