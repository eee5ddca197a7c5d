// The recent-activity holder follows the rows each write names and stays
// what a reading of every own task gives: the four updated last.
#include "state/repository/repository_fixture.h"

#include "state/repository/task_repository_provider.h"
#include "state/workspace/recent_activity.h"
#include "state/workspace/task_streams.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::waitUntil;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Runs recentActivityProvider in a container of its own, over the fixture's repo. The tests write
// through the repo or the database and then compare the holder with what recentTasksOf makes of
// the rows.
class RecentActivity : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        // Built after the base setup, because the override hands the fixture's repo to the
        // provider.
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo))});
        // The listener drops what it gets: it is there to keep the provider watched between
        // writes, while the values are taken by held().
        subs.push_back(container->listen(recentActivityProvider, [](const AsyncValue<QList<RecentTask>>&) {}));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the subscription goes first, then the container, then the repo
        // fixture they stand on.
        subs.clear();
        container->dispose();
        RepoTest::TearDown();
    }

    QList<RecentTask> held()
    {
        const AsyncValue<QList<RecentTask>> v = container->read(recentActivityProvider);
        // A holder with no value yet reads as an empty list, so matchRows keeps waiting for as
        // long as the rows give something.
        return v.hasValue() ? v.value() : QList<RecentTask>{};
    }
    static QStringList ids(const QList<RecentTask>& tasks)
    {
        QStringList out;
        // One word for each task in list order, such as t3=titleChanged, with a dash where there
        // is no last event. Both the failure text and the first check use this form.
        for (const RecentTask& t : tasks)
            out.append(t.id + u'=' + t.lastEvent.value_or(q("-")));
        return out;
    }
    // Once the holder caught up: what every row gives now.
    ::testing::AssertionResult matchRows()
    {
        // Taken once, before the wait: nothing writes meanwhile, so only the holder's side can
        // still change.
        const QList<RecentTask> whole = recentTasksOf(TaskRows(rows()));
        // Compares the whole RecentTask values; the ids below only make the failure readable.
        if (waitUntil([&] { return held() == whole; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "held " << ids(held()).join(u' ').toStdString() << ", rows give "
                                             << ids(whole).join(u' ').toStdString();
    }
    // Called before each change so that its updatedAt is later than those before it. Two writes in
    // the same minute of the fixed clock would tie, and the order of the list would not be
    // settled.
    void later() { clock.fixed().advance(Duration::fromMinutes(1)); }
    void rewrite(const QString& id, const QString& history)
    {
        // The row must exist, as it is dereferenced unchecked. The history is replaced without
        // going through the repo's edits, and the new updatedAt brings the task to the front.
        auto b = *row(id);
        b.historyJson = history;
        b.updatedAt = DateTime::now();
        put(b);
    }

    std::unique_ptr<ProviderContainer> container;
    std::vector<Subscription> subs;
};

} // namespace

TEST_F(RecentActivity, KeepsTheFourUpdatedLastThroughEveryKindOfWrite)
{
    for (int i = 0; i < 8; ++i) {
        auto b = block(QStringLiteral("t%1").arg(i), at(9 + i), at(10 + i));
        // Updated at 07:00 to 07:07 in the order of i, so the last four are t7, t6, t5 and t4. The
        // history of t5 cannot be parsed, which must show as no event and not drop the task.
        b.updatedAt = at(7, i);
        b.historyJson = i == 5 ? q("{broken") : q("[]");
        put(b);
    }
    ASSERT_TRUE(matchRows());
    EXPECT_EQ(ids(held()), (QStringList{q("t7=-"), q("t6=-"), q("t5=-"), q("t4=-")}));

    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"an old task renamed comes first", [&] { wait(repo->setTitle(q("t0"), q("Plan"))); }},
        {"a kept task moved again", [&] { wait(repo->moveBlock(q("t6"), Duration::fromHours(1))); }},
        {"a kept task trashed (the fifth comes back)", [&] { wait(repo->deleteBlock(q("t7"))); }},
        {"restored", [&] { wait(repo->restoreBlock(q("t7"))); }},
        {"a new task", [&] { wait(repo->createBlock(at(20), at(21))); }},
        {"undone", [&] { wait(undo->undo()); }},
        {"a write whose rows are not named",
         [&] {
             wait(db->run([](sql::Executor& e) {
                 e.exec(q("UPDATE \"task_blocks\" SET \"title\" = 'raw' WHERE \"id\" = 't1'"));
                 // Names the table but no row, so the holder cannot learn from the write what to
                 // patch. The SQL leaves updatedAt alone, so t1 does not move up.
                 e.markChanged({q("task_blocks")});
             }));
         }},
        {"a rename after that", [&] { wait(repo->setTitle(q("t3"), q("Again"))); }},
    };
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        later();
        change();
        EXPECT_TRUE(matchRows());
    }
    const QList<RecentTask> last = held();
    ASSERT_FALSE(last.isEmpty());
    // The last step renamed t3, so it must stand first with that event.
    EXPECT_EQ(last.first().id, q("t3"));
    EXPECT_EQ(last.first().lastEvent, std::optional(q("titleChanged")));

    // The last event of a history that grew is read from where it grew;
    // one written otherwise is read whole.
    const std::vector<std::tuple<const char*, std::function<void()>, const char*>> histories = {
        {"a history written over",
         [&] { rewrite(q("t3"), q("[{\"timestamp\":\"2024-01-01T00:00:00Z\",\"type\":\"reopened\"}]  \n")); },
         "reopened"},
        {"appended to after its spaces", [&] { wait(repo->setRating(q("t3"), 3)); }, "ratingSet"},
        {"appended to again", [&] { wait(repo->setTitle(q("t3"), q("Next"))); }, "titleChanged"},
        {"made unreadable", [&] { rewrite(q("t3"), q("[{\"type\":\"moved\"}]")); }, "-"},
        {"appended to while unreadable", [&] { wait(repo->setTitle(q("t3"), q("Once more"))); }, "-"},
        {"readable again", [&] { rewrite(q("t3"), q("[]")); }, "-"},
        {"and appended to", [&] { wait(repo->setTitle(q("t3"), q("Last"))); }, "titleChanged"},
    };
    // The steps build on each other: each one starts from the history the one before left in t3.
    for (const auto& [name, change, event] : histories) {
        SCOPED_TRACE(name);
        later();
        change();
        EXPECT_TRUE(matchRows());
        ASSERT_FALSE(held().isEmpty());
        EXPECT_EQ(held().first().id, q("t3"));
        // The event is also checked against a literal, since matchRows only shows that the holder
        // and recentTasksOf agree.
        EXPECT_EQ(held().first().lastEvent.value_or(q("-")), q(event));
    }
}
