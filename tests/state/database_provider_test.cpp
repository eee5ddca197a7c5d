/*
 * Reads the database from a container twice, expecting one shared instance, and then checks that
 * disposing of the container closes it.
 */
#include "state/database_provider.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::data;
using tavrin::state::databaseProvider;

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
    // The pointer held here keeps the object alive, so the closing comes from dispose(); it may
    // finish later, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return db->isClosed(); }));
    EXPECT_THROW(test::await(db->getAllTracks()), BadState);
}
