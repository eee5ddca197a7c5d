#include "state/repository/database_provider.h"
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
    // Disposal refuses new work at once; the close itself ends on the worker,
    // and the test waits for it so that no closing work is left behind.
    ASSERT_TRUE(db->isClosed());
    test::await(db->close());
    EXPECT_THROW(test::await(db->getAllTracks()), BadState);
}
