#include "state/repository/repository_fixture.h"

#include "models/tasks/task_records.h"
#include "state/read_models/insight_totals.h"
#include "state/repository/task_repository_insights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace tavrin;
using namespace tavrin::state;

namespace {

class InsightTotalsTest : public test::RepoTest {
protected:
    // A task worked for `minutes` from its start, completed at `done` when given.
    data::TaskBlock worked(const QString& id, int hour, int minutes, std::optional<DateTime> done = std::nullopt,
                           const QString& lane = QStringLiteral("default"))
    {
        auto b = block(id, at(hour), at(hour + 1));
        b.trackId = lane;
        b.completedSegmentsJson =
            models::encodeCompletedSegments({{at(hour), at(hour) + Duration::fromMinutes(minutes)}});
        if (done) {
            b.state = QStringLiteral("completed");
            b.historyJson = models::encodeHistory({{*done, models::HistoryEventType::completed, {}}});
        }
        return b;
    }

    InsightTotals::Figures afresh()
    {
        data::SharedRows<data::TaskBlock>::Builder rows;
        for (auto& row : wait(db->getAllBlocks()))
            rows.append(std::move(row));
        return InsightTotals::of(rows.take(), DateTime::now());
    }
};

// After each edit the held figures are those of the list read afresh, and
// their sums over the user's own lanes are what the store's own questions
// answer, asked at once after the write.
TEST_F(InsightTotalsTest, FollowsEveryEditAsAFreshReadingWouldSee)
{
    lane(QStringLiteral("clan"), 1, QStringLiteral("cospace-1"));
    put(worked(QStringLiteral("a"), 8, 30, at(9)));
    auto repeat = worked(QStringLiteral("b"), 10, 45, at(11, 30));
    repeat.recurrenceId = QStringLiteral("family");
    put(repeat);
    put(worked(QStringLiteral("c"), 12, 20, std::nullopt, QStringLiteral("clan")));
    InsightTotals totals(db);

    const struct {
        const char* name;
        std::function<void()> edit;
    } steps[] = {
        {"as stored", [] {}},
        {"a new task", [&] { put(worked(QStringLiteral("d"), 14, 15, at(15))); }},
        {"worked today",
         [&] {
             const DateTime now = DateTime::now();
             auto b = block(QStringLiteral("t"), now, now + Duration::fromHours(1));
             b.completedSegmentsJson = models::encodeCompletedSegments({{now - Duration::fromMinutes(20), now}});
             put(b);
         }},
        {"segments edited",
         [&] {
             wait(repo->_mutate(QStringLiteral("a"), [&](const data::TaskBlock& r) {
                 auto out = r;
                 out.completedSegmentsJson = models::encodeCompletedSegments({{at(8), at(8, 50)}});
                 return out;
             }, QStringLiteral("Edit")));
         }},
        {"completed later than any other", [&] { wait(repo->complete(QStringLiteral("c"))); }},
        {"two completed at one time", [&] { put(worked(QStringLiteral("e"), 16, 5, at(15))); }},
        {"moved to the shared lane",
         [&] {
             wait(repo->_mutate(QStringLiteral("b"), [](const data::TaskBlock& r) {
                 auto out = r;
                 out.trackId = QStringLiteral("clan");
                 return out;
             }, QStringLiteral("Move")));
         }},
        // Changes that leave the segments and the history as they were: what
        // was read from them holds, what the row itself says is read again.
        {"completed with no completion in its history, the latest",
         [&] {
             auto b = worked(QStringLiteral("f"), 17, 10);
             b.state = QStringLiteral("completed");
             b.updatedAt = at(20);
             put(b);
         }},
        {"and updated again later", [&] {
             wait(repo->_mutate(QStringLiteral("f"), [&](const data::TaskBlock& r) {
                 auto out = r;
                 out.title = QStringLiteral("Later");
                 out.updatedAt = at(21);
                 return out;
             }, QStringLiteral("Rename")));
         }},
        {"its state changed back", [&] {
             wait(repo->_mutate(QStringLiteral("f"), [&](const data::TaskBlock& r) {
                 auto out = r;
                 out.state = QStringLiteral("upcoming");
                 return out;
             }, QStringLiteral("Reopen")));
         }},
        {"a completed task renamed", [&] { wait(repo->setTitle(QStringLiteral("e"), QStringLiteral("Renamed"))); }},
        {"a ripple over completed tasks", [&] {
             ASSERT_TRUE(wait(repo->rippleMove(QStringLiteral("a"), Duration::fromMinutes(5))));
         }},
        {"the ripple undone", [&] { wait(undo->undo()); }},
        {"a completed task moved into another hour",
         [&] {
             wait(repo->_mutate(QStringLiteral("e"), [&](const data::TaskBlock& r) {
                 auto out = r;
                 out.start = r.start - Duration::fromMinutes(150);
                 out.end = r.end - Duration::fromMinutes(150);
                 return out;
             }, QStringLiteral("Move")));
         }},
        {"trashed", [&] { wait(repo->deleteBlock(QStringLiteral("d"))); }},
        {"undone", [&] { wait(undo->undo()); }},
        {"written past the repository (read whole)",
         [&] {
             wait(db->customWrite(QStringLiteral("UPDATE \"task_blocks\" SET \"state\" = 'upcoming' WHERE \"id\" = 'a'"),
                                  {}, {QStringLiteral("task_blocks")}));
         }},
    };
    for (const auto& step : steps) {
        step.edit();
        const auto held = wait(totals.current());
        ASSERT_TRUE(held) << step.name;
        EXPECT_EQ(*held, afresh()) << step.name;

        Duration own, ownToday;
        int repeats = 0;
        for (auto it = held->focusedByLane.cbegin(); it != held->focusedByLane.cend(); ++it)
            own += it.key() == QStringLiteral("clan") ? Duration::zero() : it.value();
        for (auto it = held->focusedOnDayByLane.cbegin(); it != held->focusedOnDayByLane.cend(); ++it)
            ownToday += it.key() == QStringLiteral("clan") ? Duration::zero() : it.value();
        for (auto it = held->repeatsByLane.cbegin(); it != held->repeatsByLane.cend(); ++it)
            repeats += it.key() == QStringLiteral("clan") ? 0 : it.value();
        EXPECT_EQ(own, wait(repo->totalFocusedDuration())) << step.name;
        if (held->day == DateTime::now().toLocal().dateOnly())  // not across midnight
            EXPECT_EQ(ownToday, wait(repo->focusedTodayDuration())) << step.name;
        EXPECT_EQ(repeats, wait(repo->repeatCompletionCount())) << step.name;
        EXPECT_EQ(QList<int>(held->completedByHour.cbegin(), held->completedByHour.cend()),
                  wait(repo->completionsByHour()))
            << step.name;
        const auto last = wait(repo->lastCompleted());
        EXPECT_EQ(last.has_value(), !held->lastCompletedIds.isEmpty()) << step.name;
        EXPECT_TRUE(std::adjacent_find(held->lastCompletedIds.cbegin(), held->lastCompletedIds.cend(),
                                       std::greater_equal<QString>()) == held->lastCompletedIds.cend())
            << step.name;  // each id once, in order
        if (last)
            EXPECT_TRUE(held->lastCompletedIds.contains(last->id)) << step.name;
    }
}

// Writes posted together: the run of the list the first one wakes begins
// after the rest have run, so the run asked again for them finds nothing
// new and does not come. An ask made meanwhile still answers, without a
// later write to wake it.
TEST_F(InsightTotalsTest, AnAskWhileTheListIsAskedAgainAnswersOnceTheWritesAreIn)
{
    put(worked(QStringLiteral("a"), 8, 30, at(9)));
    InsightTotals totals(db);
    ASSERT_TRUE(wait(totals.current()));

    std::vector<Task<void>> writes;
    for (int i = 0; i < 40; ++i)
        writes.push_back(db->upsertBlock(worked(QStringLiteral("w%1").arg(i), 10, 5, at(11)).toCompanion()));
    ASSERT_TRUE(test::waitUntil([&] { return db->allTasksRunsBehind() == 2; }, 10000));
    const auto held = test::await(totals.current(), 5000);
    for (Task<void>& w : writes)
        wait(std::move(w));
    ASSERT_TRUE(held);
    const auto after = wait(totals.current());
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, afresh());
}

// A row whose worked segments cannot be read leaves the figures to the store
// (which reports the row), and they come back once the row is mended.
TEST_F(InsightTotalsTest, AnUnreadableRowLeavesTheFiguresToTheStore)
{
    put(worked(QStringLiteral("a"), 8, 30, at(9)));
    InsightTotals totals(db);
    ASSERT_TRUE(wait(totals.current()));

    auto broken = worked(QStringLiteral("b"), 10, 10);
    broken.completedSegmentsJson = QStringLiteral("[{\"not\": segments");
    put(broken);
    EXPECT_FALSE(wait(totals.current()));

    put(worked(QStringLiteral("b"), 10, 10));
    const auto mended = wait(totals.current());
    ASSERT_TRUE(mended);
    EXPECT_EQ(*mended, afresh());
}

} // namespace
