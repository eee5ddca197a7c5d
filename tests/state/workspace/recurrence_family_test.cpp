// The family and weekday pattern holders of a task stay what the store's own
// reads give after every kind of change, and a write that names no row of
// the family hands back the same lists, not read again.
#include "state/repository/repository_fixture.h"

#include "state/repository/task_repository_provider.h"
#include "state/workspace/recurrence_family.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::waitUntil;

namespace {

// The state stands beside the id, as in r3:completed, so a member that only changes state still
// makes the texts differ. The order of the rows counts as well.
QStringList idsOf(const QList<data::TaskBlock>& rows)
{
    QStringList out;
    for (const data::TaskBlock& r : rows)
        out << r.id + u':' + r.state;
    return out;
}

// Keeps a family holder and a weekday pattern holder listening for each watched id, and compares
// both with fresh reads from the repo after each change.
class FamilyHolders : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo))});
        // Listening starts before there are rows, so the holders have to pick up the first ones
        // from the writes too.
        for (const QString& id : kWatched) {
            subs.push_back(container->listen(recurrenceFamilyProvider(id), [](const AsyncValue<TaskList>&) {}));
            subs.push_back(container->listen(weekdayPatternProvider(id), [](const AsyncValue<QList<double>>&) {}));
        }
    }
    void TearDown() override
    {
        // The subscriptions go before the container that serves them, and the container before the
        // fixture that owns the repo.
        subs.clear();
        container->dispose();
        RepoTest::TearDown();
    }

    // Nothing held yet gives nullopt, which is not the same as an empty family. Without that
    // difference matchStore could take a holder still loading for one that answered with no rows.
    std::optional<TaskList> family(const QString& id)
    {
        const AsyncValue<TaskList> v = container->read(recurrenceFamilyProvider(id));
        return v.hasValue() ? std::optional<TaskList>(v.value()) : std::nullopt;
    }
    // As with family(), nullopt means no value so far and an empty list is an answer.
    std::optional<QList<double>> pattern(const QString& id)
    {
        const AsyncValue<QList<double>> v = container->read(weekdayPatternProvider(id));
        return v.hasValue() ? std::optional<QList<double>>(v.value()) : std::nullopt;
    }

    // A row of a series or streak group on a day of March 2025.
    void member(const QString& id, int day, const char* state, std::optional<QString> series,
                std::optional<QString> streak = std::nullopt)
    {
        // The day chooses the weekday the pattern counts: 3 March 2025 is a Monday, so day 4 is a
        // Tuesday and day 6 a Thursday. Calling this again with the same id writes the row over,
        // and leaving out the series or group takes the row out of it.
        auto b = block(id, at(9, 0, day), at(10, 0, day));
        b.state = QString::fromUtf8(state);
        b.recurrenceId = std::move(series);
        b.streakGroupId = std::move(streak);
        put(b);
    }

    // Once the holders caught up: what the store reads now, for every
    // watched task.
    ::testing::AssertionResult matchStore()
    {
        for (const QString& id : kWatched) {
            // The store is read first and the holders are then given time to reach that answer, as
            // they follow a write some time after it is done.
            const QStringList rows = idsOf(wait(repo->recurrenceFamily(id)));
            const QList<double> ratios = wait(repo->weekdayPattern(id));
            const bool ok = waitUntil([&] {
                const auto f = family(id);
                const auto p = pattern(id);
                // Both holders must match at the same moment. The ratios are compared as exact
                // doubles, so the holder has to come to the very numbers the store does, with no
                // rounding allowed.
                return f && p && idsOf(*f) == rows && *p == ratios;
            });
            // Stops at the first task that differs. The text shows only the family, so if both
            // lists in it are alike, the pattern was what differed.
            if (!ok)
                return ::testing::AssertionFailure()
                       << id.toStdString() << ": " << idsOf(family(id).value_or(TaskList())).join(u' ').toStdString()
                       << " (store " << rows.join(u' ').toStdString() << ")";
        }
        return ::testing::AssertionSuccess();
    }

    // r2 in a series, g1 in a streak group, solo in neither, nobody missing.
    const QStringList kWatched{QStringLiteral("r2"), QStringLiteral("g1"), QStringLiteral("solo"),
                               QStringLiteral("later")};
    std::unique_ptr<ProviderContainer> container;
    std::vector<Subscription> subs;
};

} // namespace

TEST_F(FamilyHolders, FollowEveryKindOfChange)
{
    const auto series = std::optional<QString>(QStringLiteral("fam"));
    const auto group = std::optional<QString>(QStringLiteral("grp"));
    // The series starts with r1, r2 and r3 from Monday to Wednesday, and the group with g1 and g2.
    // The rows solo and far belong to neither, and later has no row yet, so its holders must
    // answer for a missing task.
    member(QStringLiteral("r1"), 3, "completed", series);
    member(QStringLiteral("r2"), 4, "missed", series);
    member(QStringLiteral("r3"), 5, "upcoming", series);
    member(QStringLiteral("g1"), 3, "completed", std::nullopt, group);
    member(QStringLiteral("g2"), 4, "missed", std::nullopt, group);
    member(QStringLiteral("solo"), 6, "completed", std::nullopt);
    member(QStringLiteral("far"), 7, "upcoming", std::nullopt);
    ASSERT_TRUE(matchStore());

    // Each step works on what the earlier ones left. After the first three, for example, the
    // series is r2, r3 and far, since far joined and r1 left.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a member completed", [&] { member(QStringLiteral("r3"), 5, "completed", series); }},
        {"a row joins the series", [&] { member(QStringLiteral("far"), 7, "missed", series); }},
        {"a row leaves the series", [&] { member(QStringLiteral("r1"), 3, "completed", std::nullopt); }},
        {"a member trashed", [&] { wait(repo->deleteBlock(QStringLiteral("r3"))); }},
        {"and restored", [&] { wait(repo->restoreBlock(QStringLiteral("r3"))); }},
        {"a group member moved to another weekday", [&] { member(QStringLiteral("g2"), 6, "missed", std::nullopt, group); }},
        {"the shown task leaves its group", [&] { member(QStringLiteral("g1"), 3, "completed", std::nullopt); }},
        {"and joins the series", [&] { member(QStringLiteral("g1"), 3, "completed", series); }},
        {"a row of its old group changes", [&] { member(QStringLiteral("g2"), 6, "completed", std::nullopt, group); }},
        {"the solo task completed", [&] { member(QStringLiteral("solo"), 6, "missed", std::nullopt); }},
        {"a watched task made", [&] { member(QStringLiteral("later"), 8, "completed", series); }},
        {"a watched task trashed", [&] { wait(repo->deleteBlock(QStringLiteral("solo"))); }},
        {"undone", [&] { wait(undo->undo()); }},
        {"a write whose rows are not named",
         [&] {
             wait(db->run([](sql::Executor& e) {
                 e.exec(QStringLiteral("UPDATE \"task_blocks\" SET \"state\" = 'missed' WHERE \"id\" = 'r2'"));
                 // Only the table is named. The changed row r2 is both watched and a member of the
                 // series, so a holder that waited for a row id would keep the old state.
                 e.markChanged({QStringLiteral("task_blocks")});
             }));
         }},
        {"a member after that", [&] { member(QStringLiteral("r2"), 4, "completed", series); }},
    };
    // The store is asked again after each step, so a holder that goes wrong is caught at the step
    // that did it, which the trace names.
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        change();
        EXPECT_TRUE(matchStore());
    }
}

// A write elsewhere leaves the family as it was, shared, not read again.
TEST_F(FamilyHolders, AWriteElsewhereHandsBackTheSameLists)
{
    const auto series = std::optional<QString>(QStringLiteral("fam"));
    member(QStringLiteral("r1"), 3, "completed", series);
    member(QStringLiteral("r2"), 4, "missed", series);
    member(QStringLiteral("far"), 7, "upcoming", std::nullopt);
    // A row with a series of its own, to show that belonging to some series is not enough to touch
    // this family.
    member(QStringLiteral("other"), 8, "upcoming", QStringLiteral("another series"));
    ASSERT_TRUE(matchStore());
    // Kept to the end of the test, so the memory of this list cannot be given to a new one and
    // make the address checks below agree by chance.
    const TaskList before = *family(QStringLiteral("r2"));
    ASSERT_EQ(before.size(), 2);

    // Neither write names a row of the watched series: far has no series, and other belongs to
    // another one.
    wait(repo->setTitle(QStringLiteral("far"), QStringLiteral("Elsewhere")));
    member(QStringLiteral("other"), 8, "completed", QStringLiteral("another series"));
    ASSERT_TRUE(matchStore());
    // The same address means the same shared list. Equal contents would not do here, since a list
    // read again would have those too.
    EXPECT_EQ(family(QStringLiteral("r2"))->constData(), before.constData());

    // The counterpart: r1 is a member, so its new title belongs in the list of r2 and a new list
    // has to take the old one's place. It also shows that the address check can tell the two cases
    // apart.
    wait(repo->setTitle(QStringLiteral("r1"), QStringLiteral("Renamed")));
    ASSERT_TRUE(matchStore());
    EXPECT_NE(family(QStringLiteral("r2"))->constData(), before.constData());
}
