#include "state/repository/database_provider.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin;
using namespace tavrin::data;
using tavrin::state::databaseProvider;

namespace {

Track lane()
{
    Track t;
    t.id = QStringLiteral("lane");
    t.name = QStringLiteral("Lane");
    t.position = 1;
    t.createdAt = DateTime::local(2025, 3, 10, 7);
    return t;
}

} // namespace

TEST(DatabaseProvider, OneDatabasePerContainerClosedWhenDisposed)
{
    test::TempHome home;
    std::shared_ptr<AppDatabase> db;
    {
        ProviderContainer container;
        db = container.read(databaseProvider);
        EXPECT_EQ(container.read(databaseProvider), db);
        EXPECT_EQ(test::await(db->getAllTracks()).size(), 1);
        container.dispose();
    }
    // Disposal has closed the file and stopped the worker before it returned:
    // nothing is left for an event loop that may never run again.
    ASSERT_TRUE(db->isClosed());
    EXPECT_EQ(db->connection().unfinishedJobs(), 0);
    test::await(db->close());
    EXPECT_THROW(test::await(db->getAllTracks()), BadState);
}

// The app disposes its container after the event loop has ended and the
// process ends right after: a write still queued then is stored all the same.
TEST(DatabaseProviderDeathTest, AQuitRightAfterAWriteLeavesItStored)
{
    test::TempHome home;
    EXPECT_EXIT(
        {
            ProviderContainer container;
            auto db = container.read(databaseProvider);
            // Not awaited: the first statement also creates and upgrades the file.
            auto write = db->upsertTrack(lane().toCompanion());
            container.dispose();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    ProviderContainer container;
    QStringList ids;
    for (const Track& t : test::await(container.read(databaseProvider)->getAllTracks()))
        ids.append(t.id);
    EXPECT_TRUE(ids.contains(QStringLiteral("lane"))) << ids.join(u',').toStdString();
    container.dispose();
}
