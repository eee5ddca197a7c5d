#pragma once

// A timeline canvas with its chrome over a real repository, at a fixed
// clock: the view starts at 07:00 and shows 70 px an hour.

#include "state/repository/repository_fixture.h"

#include "platform/reactive/provider_scope.h"
#include "platform/time/ticker.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "support/wait.h"
#include "widgets/timeline/timeline_canvas.h"
#include "widgets/timeline/timeline_chrome.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace tavrin::test {

class ChromeCanvasTest : public RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        makeCanvas(QSize(1360, 860));
    }
    void TearDown() override
    {
        delete window;
        drainEvents(20);
        RepoTest::TearDown();
    }
    virtual std::vector<Override> extraOverrides() { return {}; }

    void makeCanvas(QSize size)
    {
        delete window;
        window = new QWidget;
        window->resize(size);
        std::vector<Override> overrides{
            state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo)),
            state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker)),
            state::timelineViewportProvider.overrideWithValue(viewport()),
        };
        for (Override& o : extraOverrides())
            overrides.push_back(std::move(o));
        scope = new ProviderScope(std::move(overrides), window);
        canvas = new widgets::TimelineCanvas(window);
        canvas->setGeometry(QRect(QPoint(0, 0), size));
        chrome = widgets::installTimelineChrome(canvas);
        settle();
    }
    static state::TimelineViewport viewport()
    {
        state::TimelineViewport v;
        v.viewStart = at(7);
        v.pixelsPerSecond = 70.0 / 3600;
        v.viewportWidth = 1338;
        v.autoFollow = false;
        return v;
    }
    // Lets the streams deliver and the canvas build and report.
    void settle(int ms = 60)
    {
        drainEvents(ms);
        canvas->rebuildNow();
        drainEvents(20);
    }
    ProviderContainer& container() { return scope->container(); }
    // A widget point of the ruler at x of the time area.
    QPoint rulerPoint(double x, double y) const { return QPointF(canvas->frame().gutterWidth + x, y).toPoint(); }

    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    QWidget* window = nullptr;
    ProviderScope* scope = nullptr;
    widgets::TimelineCanvas* canvas = nullptr;
    widgets::TimelineChrome chrome;
};

} // namespace tavrin::test
