/*
 * Puts the repository and the undo state into one provider container on the fixture's database,
 * and checks that a step recorded by the repository reaches listeners of the undo state and can be
 * undone through the notifier.
 */
#include "repository_fixture.h"

#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;

namespace {

using TaskRepositoryProviderTest = RepoTest;

TEST_F(TaskRepositoryProviderTest, TheRepositoryRecordsIntoThePublishedUndoState)
{
    ProviderContainer container({state::databaseProvider.overrideWithValue(db)});
    QList<UndoState> heard;
    auto sub = container.listen(undoManagerProvider, [&](const UndoState& s) { heard.append(s); });
    auto repository = container.read(taskRepositoryProvider);
    ASSERT_TRUE(repository);
    EXPECT_EQ(repository->database(), db);
    EXPECT_EQ(repository->undoManager(), container.read(undoManagerProvider.notifier()).manager());

    wait(repository->createBlock(at(9), at(10)));
    // The listener may hear of the step later than the create finishes, so the test waits for a
    // first state before it compares.
    ASSERT_TRUE(test::waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(container.read(undoManagerProvider), (UndoState{true, false, QStringLiteral("Create block"), std::nullopt}));

    wait(container.read(undoManagerProvider.notifier()).undo());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(container.read(undoManagerProvider).redoLabel, QStringLiteral("Create block"));
    container.dispose();
}

} // namespace
