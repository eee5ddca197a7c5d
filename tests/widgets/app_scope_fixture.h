#pragma once

// A window at the desktop size over the app's repository on a temporary
// database, with a clock the test sets and ticks by hand; `repo` works on
// the same file.

#include "state/repository/repository_fixture.h"

#include "platform/reactive/provider_scope.h"
#include "platform/time/ticker.h"
#include "state/repository/database_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "support/wait.h"

#include <QWidget>

#include <vector>

namespace tavrin::test {

class AppScopeTest : public RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        host = new QWidget;
        host->resize(1360, 860);
        std::vector<Override> overrides{
            // The app's own repository, recording into the published undo state.
            state::databaseProvider.overrideWithValue(db),
            state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker)),
        };
        for (Override& each : moreOverrides())
            overrides.push_back(std::move(each));
        scope = new ProviderScope(std::move(overrides), host);
    }
    // What a fixture puts in place of the app's own holders besides those.
    virtual std::vector<Override> moreOverrides() { return {}; }
    void TearDown() override
    {
        delete host;
        drainEvents(20);
        RepoTest::TearDown();
    }

    ProviderContainer& c() { return scope->container(); }

    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    QWidget* host = nullptr;
    ProviderScope* scope = nullptr;
};

} // namespace tavrin::test
