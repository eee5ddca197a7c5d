// The synced-block index the app holds follows every kind of change of the
// task list and of time, and stays what a whole reading of the table gives.
#include "state/repository/repository_fixture.h"

#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "models/pages/synced_blocks.h"
#include "state/repository/task_repository_pages.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::state;
using models::PageBlock;
using models::PageBlockKind;
using models::PageLayout;
using tavrin::test::waitUntil;

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// The id is given by the caller, so that several tasks can hold a block with the same id and
// compete to be its home.
PageBlock text(const char* id, const char* body)
{
    PageBlock b;
    b.id = s(id);
    b.kind = PageBlockKind::text;
    b.body = s(body);
    return b;
}

// Listens to syncedIndexProvider over the fixture's repo and compares the homes it holds with an
// index made afresh from the rows.
class SyncedIndexHolderTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo))});
        sub = container->listen(syncedIndexProvider, [](const models::SyncedBlockIndex&) {});
    }
    void TearDown() override
    {
        // An empty Subscription takes the place of the live one, which lets go of the provider
        // before its container is disposed.
        sub = {};
        container->dispose();
        RepoTest::TearDown();
    }

    // Builds a one-hour task around the blocks but does not write it, so a caller can still set
    // fields, as the sealed task does, before put().
    data::TaskBlock holder(const char* id, int hour, QList<PageBlock> blocks)
    {
        auto b = block(s(id), at(hour), at(hour + 1));
        b.pageBlocksJson = PageLayout{blocks, {}}.encode();
        return b;
    }

    // Once the holder caught up: the index of the table as it is now.
    ::testing::AssertionResult matchesTable()
    {
        // The index depends on the time as well as on the rows, because a seal begins at a certain
        // hour. Hence the clock's time goes in here.
        const models::SyncedBlockIndex whole = models::SyncedBlocks::index(rows(), clock.fixed().now());
        // The provider gives the index itself and not an AsyncValue, so there is no loading state
        // to tell apart, just homes that are not up to date yet.
        if (waitUntil([&] { return container->read(syncedIndexProvider).homes() == whole.homes(); }))
            return ::testing::AssertionSuccess();
        QStringList held;
        // Written as block@task, such as dup@t1, to show which task each block was given to.
        for (const auto& home : container->read(syncedIndexProvider).homes())
            held << home.block.id + s("@") + home.taskId;
        QStringList want;
        for (const auto& home : whole.homes())
            want << home.block.id + s("@") + home.taskId;
        return ::testing::AssertionFailure() << "held " << held.join(u' ').toStdString() << ", table gives "
                                             << want.join(u' ').toStdString();
    }

    std::unique_ptr<ProviderContainer> container;
    Subscription sub;
};

} // namespace

TEST_F(SyncedIndexHolderTest, FollowsEveryKindOfChange)
{
    // Three tasks hold the id dup, at 06:00, 09:00 and 11:00, and each has a block of its own
    // besides. Which of them is the home of dup is what the later steps shift about.
    put(holder("t1", 6, {text("dup", "first"), text("a", "alpha")}));
    put(holder("t2", 9, {text("dup", "second"), text("b", "beta")}));
    auto sealed = holder("t3", 11, {text("dup", "sealed"), text("c", "gamma")});
    sealed.sealCodeHash = s("hash");
    sealed.state = s("completed");
    sealed.sealDelayMinutes = 60;  // completed at 08:00 (now), sealed from 09:00
    sealed.historyJson = models::encodeHistory(
        {models::HistoryEvent{at(8), models::HistoryEventType::completed, s("Completed")}});
    put(sealed);
    // Forty tasks from 12:00 to 19:00 whose block ids clash with no other. They make the list long
    // beside the few rows a step changes, and other-0 serves touch.
    for (int i = 0; i < 40; ++i)
        put(holder(QStringLiteral("other-%1").arg(i).toUtf8().constData(), 12 + i % 8,
                   {text(QStringLiteral("o%1").arg(i).toUtf8().constData(), "x")}));
    ASSERT_TRUE(matchesTable());

    // Any edit makes the holder read the list at the clock's time.
    int touches = 0;
    // The counter makes each title new, Touched 1 and then Touched 2, so the edit is a real change
    // each time.
    const auto touch = [this, &touches] { wait(repo->setTitle(s("other-0"), QStringLiteral("Touched %1").arg(++touches))); };
    // The times are chosen to change who comes first. Moving t1 four hours on takes it from 06:00
    // to 10:00, past t2 at 09:00, and t4 at 05:00 comes before both.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a page edited",
         [&] { wait(repo->setPageBlocks(s("t2"), 1, {text("dup", "edited"), text("n", "new"), text("a", "also")})); }},
        {"a title edited", [&] { wait(repo->setTitle(s("t1"), s("Plan"))); }},
        {"moved so two holders of an id swap", [&] { wait(repo->moveBlock(s("t1"), Duration::fromHours(4))); }},
        {"and back", [&] { wait(repo->moveBlock(s("t1"), Duration::fromHours(-4))); }},
        {"the seal takes hold",
         [&] {
             // From 08:00 to 10:00, past the start of the seal at 09:00. Moving the clock writes
             // no row, so the touch is what brings the new time to the holder.
             clock.fixed().advance(Duration::fromHours(2));
             touch();
         }},
        {"the clock goes back before it",
         [&] {
             // Back to 08:00, so the index must give up what it took from the seal. A holder that
             // only moved forward in time would fail here.
             clock.fixed().advance(Duration::fromHours(-2));
             touch();
         }},
        {"trashed", [&] { wait(repo->deleteBlock(s("t2"))); }},
        {"restored", [&] { wait(repo->restoreBlock(s("t2"))); }},
        {"trashed and deleted for good",
         [&] {
             // Both writes come before the next check, so the holder may meet them one by one or
             // together and must end without t1 either way.
             wait(repo->deleteBlock(s("t1")));
             wait(repo->purgeTrashedBlock(s("t1")));
         }},
        {"a new task", [&] { put(holder("t4", 5, {text("dup", "earliest"), text("z", "zeta")})); }},
        {"undone", [&] { wait(undo->undo()); }},
        {"a write whose rows are not named (the list is read whole)",
         [&] {
             wait(db->run([](sql::Executor& e) {
                 e.exec(QStringLiteral("UPDATE \"task_blocks\" SET \"title\" = 'all' WHERE \"id\" LIKE 'other-1%'"));
                 // The pattern covers other-1 and other-10 to other-19, eleven rows, but the write
                 // names only their table.
                 e.markChanged({QStringLiteral("task_blocks")});
             }));
         }},
        {"a page edited after that",
         [&] { wait(repo->setPageBlocks(s("t2"), 1, {text("dup", "last"), text("a", "again")})); }},
    };
    // The steps share one database and one clock and depend on their order: the restore needs the
    // task trashed before it, and the undo takes back the step just done.
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        change();
        EXPECT_TRUE(matchesTable());
    }
}
