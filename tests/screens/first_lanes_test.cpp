/*
 * Checks the order in which the opened app gets its data: blocks on the timeline's lanes first,
 * the list of all tasks after them. Both tests fill a database with fill(), put it under an
 * AppRoot by overriding databaseProvider, and listen to allBlocksProvider. The first shows the
 * window and notes in Opened which of the two came first. The second never shows it, so the list
 * has to come by the wait of kWholeReadsAfterMs instead.
 */
#include "data/app_database.h"
#include "data/table_ops.h"
#include "models/pages/page_block.h"
#include "platform/reactive/provider_scope.h"
#include "screens/app_root.h"
#include "state/repository/database_provider.h"
#include "state/workspace/task_streams.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "widgets/timeline/timeline_canvas.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tavrin::screens {
namespace {

constexpr int kLanes = 6;
constexpr int kTasks = 6000;

// Tasks of an hour in six lanes, one after another backwards from now:
// those of today in the window the timeline opens on, the rest far before.
void fill(sql::Executor& e, const DateTime& now)
{
    // Starts at 1 because the tasks of lane 0 go on the track "default", which gets no row here.
    for (int l = 1; l < kLanes; ++l)
        data::upsertRow(e, data::tracksInsert(QStringLiteral("lane-%1").arg(l), QStringLiteral("Lane %1").arg(l), l, now));
    for (int i = 0; i < kTasks; ++i) {
        data::TaskBlock b;
        b.id = QStringLiteral("task-%1").arg(i);
        b.title = QStringLiteral("Task %1").arg(i);
        // Whole division, so six tasks share each start: 0 to 5 begin 30 minutes ago, 6 to 11
        // begin 90 minutes ago, and 5999 begins 999 * 60 + 30 = 59970 minutes ago, over 41 days.
        // At 50 minutes each, neighbours in a lane stay ten minutes apart.
        b.start = now - Duration::fromMinutes(qint64(i / kLanes) * 60 + 30);
        b.end = b.start + Duration::fromMinutes(50);
        b.trackId = i % kLanes == 0 ? QStringLiteral("default") : QStringLiteral("lane-%1").arg(i % kLanes);
        b.rootTaskId = b.id;
        b.createdAt = b.updatedAt = now;
        data::upsertRow(e, b.toCompanion());
    }
}

// listReadBeforeLanes also stays false if the list never comes, so the test has to wait for
// listRead as well.
struct Opened {
    bool lanesPainted = false;
    bool listRead = false;
    bool listReadBeforeLanes = false;
};

TEST(FirstLanes, TheLanesArePaintedBeforeTheListOfAllTasksIsRead)
{
    widgets::registerTimelineViews();
    test::TempHome home;
    QTemporaryDir dir;
    auto db = std::make_shared<data::AppDatabase>([p = dir.filePath(QStringLiteral("tavrix.sqlite"))] { return p; },
                                                  [] { return models::defaultPageText(); });
    const DateTime now = DateTime::now();
    test::await(db->transaction([now](sql::Executor& e) {
        fill(e, now);
        return 0;
    }));

    auto* scope = new ProviderScope({state::databaseProvider.overrideWithValue(db)});
    auto root = std::make_unique<AppRoot>(scope, AppRoot::Options{false, false, true});
    ProviderContainer& c = scope->container();
    Opened seen;
    // Watched the whole time, as the home screen's holders do.
    auto all = c.listen(state::allBlocksProvider, [&](const AsyncValue<state::TaskRows>&,
                                                      const AsyncValue<state::TaskRows>& next) {
        // Judged at the first value alone: later updates of the list must not change the verdict.
        if (next.hasValue() && !seen.listRead) {
            seen.listRead = true;
            seen.listReadBeforeLanes = !seen.lanesPainted;
        }
    });
    root->resize(1360, 860);
    root->show();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            auto* canvas = root->findChild<widgets::TimelineCanvas*>();
            // The canvas may not exist yet, and its placement is empty until blocks are laid out;
            // this poll takes the first placed block as the sign.
            if (canvas && !canvas->placement().blocks.isEmpty())
                seen.lanesPainted = true;
            return seen.lanesPainted;
        },
        10000));
    EXPECT_FALSE(seen.listReadBeforeLanes);
    EXPECT_FALSE(c.read(state::allBlocksProvider).hasValue());  // held until a frame showed the lanes

    // Then the list follows, whole, well before the fallback.
    ASSERT_TRUE(test::waitUntil([&] { return seen.listRead; }, AppRoot::kWholeReadsAfterMs - 200));
    EXPECT_EQ(c.read(state::allBlocksProvider).value().size(), kTasks);
    // The root goes while the database and its directory still exist, and events left in the queue
    // then get their turn.
    root.reset();
    test::drainEvents(20);
}

TEST(FirstLanes, WithoutLanesToShowTheListIsReadAnyway)
{
    test::TempHome home;
    QTemporaryDir dir;
    auto db = std::make_shared<data::AppDatabase>([p = dir.filePath(QStringLiteral("tavrix.sqlite"))] { return p; },
                                                  [] { return models::defaultPageText(); });
    test::await(db->transaction([now = DateTime::now()](sql::Executor& e) {
        fill(e, now);
        return 0;
    }));
    auto* scope = new ProviderScope({state::databaseProvider.overrideWithValue(db)});
    // Never shown: no frame comes, and the list is read once the wait is over.
    auto root = std::make_unique<AppRoot>(scope, AppRoot::Options{false, false, true});
    ProviderContainer& c = scope->container();
    // The callback has nothing to do; listening is what gives the provider a watcher.
    auto all = c.listen(state::allBlocksProvider, [](const AsyncValue<state::TaskRows>&) {});
    ASSERT_TRUE(test::waitUntil([&] { return c.read(state::allBlocksProvider).hasValue(); },
                                AppRoot::kWholeReadsAfterMs + 5000));
    EXPECT_EQ(c.read(state::allBlocksProvider).value().size(), kTasks);
    root.reset();
    test::drainEvents(20);
}

} // namespace
} // namespace tavrin::screens
