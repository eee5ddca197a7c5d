#pragma once

// An inspector panel over the app's repository on a temporary database, in
// a window of its own, with a clock the test sets and ticks by hand.

#include "widgets/app_scope_fixture.h"

#include "models/tasks/task_records.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "widgets/inspector/inspector_panel.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tavrin::test {

class InspectorTest : public AppScopeTest {
protected:
    void SetUp() override
    {
        AppScopeTest::SetUp();
        host->show();
    }

    std::shared_ptr<state::TaskRepository> appRepo() { return c().read(state::taskRepositoryProvider); }

    // A panel for the task, shown and built once its row has come.
    widgets::inspector::InspectorPanel* open(const QString& id, int width = 900)
    {
        auto* panel = new widgets::inspector::InspectorPanel(id, host);
        panel->setGeometry(0, 0, width, 700);
        panel->show();
        panel->rebuildNow();
        waitUntil([&] {
            settle(panel);
            return panel->snapshot().kind != widgets::inspector::PanelSnapshot::Kind::empty;
        }, 3000);
        return panel;
    }
    // Lets queued rebuilds and stream values run.
    void settle(widgets::inspector::InspectorPanel* panel)
    {
        drainEvents(10);
        panel->rebuildNow();
    }
    // Moves the clock and ticks it.
    void tickAt(const DateTime& time)
    {
        clock.fixed().set(time);
        ticker->fire();
        drainEvents(10);
    }
    bool waitRow(const QString& id, const std::function<bool(const data::TaskBlock&)>& test)
    {
        return waitUntil([&] {
            const auto r = row(id);
            return r && test(*r);
        });
    }
    static DateTime atSec(int hour, int minute, int second, int day = 10)
    {
        return DateTime::local(2025, 3, day, hour, minute, second);
    }
    static QString completedHistory(const DateTime& at)
    {
        return models::encodeHistory({{at, models::HistoryEventType::completed, QString()}});
    }
};

} // namespace tavrin::test
