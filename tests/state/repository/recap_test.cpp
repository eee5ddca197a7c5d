/*
 * Checks the recap of a day, a week or a month: counts, highlights, top title, day cells, lifetime
 * totals and consistency. Most tests call the static _recapOf with hand-built blocks and a fixed
 * time, so the figures can be worked out by hand. The last two store rows and run buildRecap, one
 * comparing it with _recapOf over the same rows. A period ends with the whole of today and is
 * counted in calendar days. Tray blocks stay out of the period's figures but add to the lifetime
 * ones, while sealed blocks and those on a shared lane count in neither.
 */
#include "repository_fixture.h"

#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_insights.h"

#include <optional>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using tavrin::test::TestRepository;
using Period = TaskRepository::RecapPeriod;
using Cell = TaskRepository::RecapCell;

namespace {

// Makes _recapOf callable, so a recap can be computed from a list without storing it.
class RecapRepository : public TestRepository {
public:
    using TestRepository::TestRepository;
    using TaskRepository::_recapOf;
};

class RecapTest : public RepoTest {
protected:
    // Monday 10 March 2025, 08:00; the day is `day` of March.
    static data::TaskBlock task(const QString& id, int day, int hour, const char* state = "upcoming",
                                int workedMinutes = 0)
    {
        // Each task is one hour long. Worked time, if given, is a single segment from the start
        // and may run past the block's end.
        auto b = block(id, at(hour, 0, day), at(hour + 1, 0, day));
        b.state = QString::fromLatin1(state);
        if (workedMinutes > 0)
            b.completedSegmentsJson = models::encodeCompletedSegments(
                {{b.start, b.start + Duration::fromMinutes(workedMinutes)}});
        return b;
    }

    static TaskRepository::Recap recap(Period period, const QList<data::TaskBlock>& blocks,
                                       std::optional<QStringList> picks = std::nullopt, int bestStreak = 0)
    {
        // The time is fixed at 08:00 on 10 March. The best streak is handed in, as _recapOf does
        // not work it out from the blocks.
        return RecapRepository::_recapOf(period, picks, blocks, at(8), bestStreak);
    }

    static QStringList ids(const QList<data::TaskBlock>& blocks)
    {
        QStringList out;
        for (const auto& b : blocks)
            out.append(b.id);
        return out;
    }
};

TEST_F(RecapTest, AnEmptyDatabaseGivesAnEmptyRecap)
{
    const auto r = wait(repo->buildRecap(Period::week));
    EXPECT_EQ(r.period, Period::week);
    // A week is today and the six days before it: 10 - 6 = 4.
    EXPECT_EQ(r.firstDay, DateTime::local(2025, 3, 4));
    EXPECT_EQ(r.lastDay, DateTime::local(2025, 3, 10));
    EXPECT_EQ(r.plannedCount, 0);
    EXPECT_EQ(r.finishedCount, 0);
    EXPECT_EQ(r.finishedAllTime, 0);
    EXPECT_EQ(r.topTitle, std::nullopt);
    EXPECT_EQ(r.focusedAllTime, Duration::zero());
    EXPECT_EQ(r.consistency, std::nullopt);
    EXPECT_EQ(r.consistencyDays, 0);
    EXPECT_EQ(r.bestStreak, 0);
    EXPECT_TRUE(r.highlights.isEmpty());
    EXPECT_TRUE(r.finished.isEmpty());
    // A day without blocks has an empty cell, which is not the same as 0.0 for a day whose blocks
    // were left undone.
    EXPECT_EQ(r.cells, QList<Cell>(7, Cell{std::nullopt}));
}

TEST_F(RecapTest, CellsSpanThePeriodEndingToday)
{
    const QList<data::TaskBlock> blocks{
        task("old", 3, 9, "completed"),     // 8 days ago: outside a week
        task("a", 4, 9, "completed"),       // first day of the week
        task("b1", 6, 9, "completed"),
        task("b2", 6, 11, "completed"),
        task("open", 7, 9),                 // a day with blocks but no completion
        task("c1", 10, 0, "completed"),
        task("c2", 10, 9, "completed"),
        task("c3", 10, 12, "completed"),
        task("c4", 10, 22, "completed"),
        task("later", 11, 0, "completed"),  // tomorrow
    };
    auto tray = task("tray", 5, 9, "completed");
    tray.unscheduled = true;

    auto blocksWithTray = blocks;
    blocksWithTray.append(tray);
    const auto week = recap(Period::week, blocksWithTray);
    // A cell is the day's completions divided by those of the busiest day in the period. 10 March
    // has four, so one on the 4th gives 0.25 and two on the 6th give 0.5. The 7th has an open
    // block and gives 0.0. The 5th holds only a tray block and stays empty.
    EXPECT_EQ(week.cells, (QList<Cell>{{0.25}, {std::nullopt}, {0.5}, {0.0}, {std::nullopt}, {std::nullopt}, {1.0}}));
    // Eight are "a", "b1", "b2", "open" and the four of today. The block at 22:00 counts although
    // it is only 08:00, while midnight of the 11th is already outside.
    EXPECT_EQ(week.plannedCount, 8);
    EXPECT_EQ(week.finishedCount, 7);
    EXPECT_EQ(ids(week.finished), (QStringList{"a", "b1", "b2", "c1", "c2", "c3", "c4"}));

    const auto day = recap(Period::day, blocks);
    EXPECT_EQ(day.firstDay, DateTime::local(2025, 3, 10));
    EXPECT_EQ(day.cells, QList<Cell>{{1.0}});
    EXPECT_EQ(day.plannedCount, 4);

    const auto month = recap(Period::month, blocks);
    // Thirty days ending on 10 March begin on 9 February. Index 20 is 1 March, so index 22 is the
    // 3rd.
    EXPECT_EQ(month.firstDay, DateTime::local(2025, 2, 9));
    ASSERT_EQ(month.cells.size(), 30);
    EXPECT_EQ(month.cells.last(), Cell{1.0});
    EXPECT_EQ(month.cells[22], Cell{0.25}); // 3 March
    // The eight of the week plus "old".
    EXPECT_EQ(month.plannedCount, 9);
}

TEST_F(RecapTest, PeriodDaysAreCalendarDaysAcrossDaylightSaving)
{
    // Set before any local time is built, since each DateTime::local below depends on the zone.
    test::ScopedTimeZone berlin("Europe/Berlin");
    // Clocks go forward on 30 March; the week of 3 April starts on 28 March.
    const DateTime now = DateTime::local(2025, 4, 3, 8);
    auto first = block("first", DateTime::local(2025, 3, 28, 0, 30), DateTime::local(2025, 3, 28, 1));
    first.state = QStringLiteral("completed");
    auto before = block("before", DateTime::local(2025, 3, 27, 23, 30), DateTime::local(2025, 3, 28, 0));
    before.state = QStringLiteral("completed");
    const auto r = RecapRepository::_recapOf(Period::week, std::nullopt, {before, first}, now, 0);
    // Six times 24 hours back from midnight on 3 April would land at 23:00 on 27 March, because
    // one hour was skipped. That would wrongly let in "before", which starts at 23:30.
    EXPECT_EQ(r.firstDay, DateTime::local(2025, 3, 28));
    EXPECT_EQ(ids(r.finished), QStringList{"first"});
    // The only completion in the period makes its day the busiest one, hence 1.0.
    EXPECT_EQ(r.cells.first(), Cell{1.0});
    // Both ends count. The midnights of 27 March and 3 April are only 167 hours apart, so dividing
    // by 24 and rounding down would lose a day.
    EXPECT_EQ(r.consistencyDays, 8); // 27 March to 3 April
}

TEST_F(RecapTest, HighlightsByWorkedTimeOrAsPicked)
{
    const QList<data::TaskBlock> blocks{
        task("short", 9, 9, "completed", 10),  task("long", 9, 11, "completed", 90),
        task("none", 9, 13, "completed"),      task("mid", 9, 15, "completed", 45),
        task("tie", 9, 17, "completed", 20),   task("tiny", 9, 19, "completed", 5),
        task("open", 9, 20, "upcoming", 30),
    };
    // At most four, by worked time: 90, 45, 20 and 10 minutes. "tiny" with 5 is cut off, "none"
    // has no worked time, and "open" is not completed despite its 30.
    EXPECT_EQ(ids(recap(Period::week, blocks).highlights), (QStringList{"long", "mid", "tie", "short"}));

    const QStringList picks{"none", "open", "gone", "tiny", "none", "short", "long", "mid"};
    // Picks keep their own order and need no worked time. The open block, the unknown id and the
    // second "none" drop out first, then the limit of four cuts "mid".
    EXPECT_EQ(ids(recap(Period::week, blocks, picks).highlights), (QStringList{"none", "tiny", "short", "long"}));
    // An empty list of picks means no highlights. Only std::nullopt falls back to worked time.
    EXPECT_TRUE(recap(Period::week, blocks, QStringList{}).highlights.isEmpty());

    // Finished blocks without worked time: no highlights unless picked.
    const QList<data::TaskBlock> unworked{task("x", 9, 9, "completed"), task("y", 10, 7, "completed")};
    EXPECT_TRUE(recap(Period::week, unworked).highlights.isEmpty());
}

TEST_F(RecapTest, TitlesGroupByTrimmedLowerCaseAndTheFirstWinsTies)
{
    auto first = task("w1", 8, 9, "completed", 30);
    // Both spellings share the key "write report". The title shown is the trimmed form of the one
    // met first.
    first.title = QStringLiteral("  Write report ");
    auto second = task("w2", 9, 9, "completed");
    second.title = QStringLiteral("write REPORT");
    // One segment starts before the week (counted whole in all-time only),
    // one inside it.
    second.completedSegmentsJson = models::encodeCompletedSegments(
        {{at(23, 30, 3), at(23, 59, 3)}, {at(10, 0, 9), at(10, 20, 9)}});
    auto other = task("o", 9, 12, "completed", 50);
    other.title = QStringLiteral("Other");
    auto blank = task("b", 9, 14, "completed", 120);
    // This block has the most worked time, but a blank title cannot become the top one. Its 120
    // minutes still count in the lifetime total.
    blank.title = QStringLiteral("   ");

    const auto r = recap(Period::week, {first, second, other, blank});
    ASSERT_TRUE(r.topTitle);
    EXPECT_EQ(r.topTitle->title, QStringLiteral("Write report"));
    // 30 minutes from "w1" and only the 20 of "w2" that fall inside the week, which equals the 50
    // of "Other".
    EXPECT_EQ(r.topTitle->focused, Duration::fromMinutes(50)); // ties Other; met first
    EXPECT_EQ(r.focusedAllTime, Duration::fromMinutes(30 + 29 + 20 + 50 + 120));

    other.completedSegmentsJson = models::encodeCompletedSegments({{at(12, 0, 9), at(12, 51, 9)}});
    // One minute more breaks the tie, 51 against 50.
    EXPECT_EQ(recap(Period::week, {first, second, other}).topTitle,
              (TaskRepository::RecapRepeat{QStringLiteral("Other"), Duration::fromMinutes(51)}));
    // A completed block without worked time gives no top title.
    EXPECT_EQ(recap(Period::week, {task("n", 9, 9, "completed")}).topTitle, std::nullopt);
}

TEST_F(RecapTest, LifetimeFiguresAndConsistency)
{
    auto tray = task("tray", 9, 9, "completed", 15);
    tray.unscheduled = true;
    auto focus = task("focus", 2, 9, "missed"); // before the first counted block
    focus.title = QStringLiteral("Focus session 3");
    auto sealed = task("sealed", 10, 6, "completed", 40);
    sealed.sealCodeHash = QStringLiteral("abc");
    // With no delay, the completion recorded at 07:00 seals the block at once, so it is already
    // sealed at 08:00. The assertion below confirms this setup before anything relies on it.
    sealed.sealDelayMinutes = 0;
    sealed.historyJson = models::encodeHistory({{at(7), models::HistoryEventType::completed, QString()}});
    auto first = block("first", DateTime::local(2025, 2, 9, 9), DateTime::local(2025, 2, 9, 10)); // 29 days ago
    first.state = QStringLiteral("completed");
    first.completedSegmentsJson = models::encodeCompletedSegments({{first.start, first.end}});
    ASSERT_TRUE(models::TaskBlockX::isSealedAt(sealed, at(8)));

    const QList<data::TaskBlock> blocks{first, focus, task("miss", 5, 9, "missed"), task("skip", 6, 9, "cancelled"),
                                        tray, task("done", 9, 11, "completed", 30), sealed};
    const auto r = recap(Period::week, blocks, std::nullopt, 6);
    // "first", "tray" and "done". Being in the tray does not matter for lifetime totals, but being
    // sealed does.
    EXPECT_EQ(r.finishedAllTime, 3);
    EXPECT_EQ(r.focusedAllTime, Duration::fromMinutes(60 + 15 + 30));
    ASSERT_TRUE(r.consistency);
    // Two completed ("first", "done") against one missed. The cancelled block, the tray block, the
    // focus session and the sealed block are left out of the ratio.
    EXPECT_DOUBLE_EQ(*r.consistency, 2.0 / 3.0);
    // From the first counted block on 9 February through 10 March, both included.
    EXPECT_EQ(r.consistencyDays, 30);
    EXPECT_EQ(r.plannedCount, 3); // miss, skip, done: the sealed block counts nowhere
    EXPECT_EQ(ids(r.finished), QStringList{"done"});
    // The sealed block is the only one today, so the day looks as if it had no blocks.
    EXPECT_EQ(r.cells.last(), Cell{std::nullopt});
    EXPECT_EQ(r.bestStreak, 6);

    // Only the tray and focus blocks: no consistency.
    EXPECT_EQ(recap(Period::week, {tray, focus}).consistency, std::nullopt);
    EXPECT_EQ(recap(Period::week, {tray, focus}).consistencyDays, 0);
}

TEST_F(RecapTest, BuildRecapGivesWhatTheWholeRowsGiveInsideAndOutsideThePeriod)
{
    // Outside the week only some columns are read: a sealed row (its seal
    // and history), a tray row, a focus session, a shared lane's row and
    // worked time all count as they do from whole rows.
    lane("team", 1, QStringLiteral("space"));
    auto oldSealed = task("oldSealed", 1, 9, "completed", 25);
    oldSealed.sealCodeHash = QStringLiteral("abc");
    oldSealed.sealDelayMinutes = 0;
    oldSealed.historyJson = models::encodeHistory({{at(10, 0, 1), models::HistoryEventType::completed, QString()}});
    auto oldOpen = task("oldOpen", 2, 9, "completed", 30);
    oldOpen.sealCodeHash = QStringLiteral("abc");
    // Thirty days in minutes, counted from the completion on 2 March, so the block is still open
    // on the 10th.
    oldOpen.sealDelayMinutes = 60 * 24 * 30; // not yet sealed
    oldOpen.historyJson = models::encodeHistory({{at(10, 0, 2), models::HistoryEventType::completed, QString()}});
    auto oldTray = task("oldTray", 1, 11, "completed", 45);
    oldTray.unscheduled = true;
    auto oldFocus = task("oldFocus", 3, 9, "missed");
    oldFocus.title = QStringLiteral("Focus session 1");
    auto shared = task("shared", 2, 12, "completed", 300);
    shared.trackId = QStringLiteral("team");
    auto inWeek = task("inWeek", 9, 9, "completed", 50);
    // The icon and description show whether a block inside the period is read with all its
    // columns.
    inWeek.icon = QStringLiteral("🏃");
    inWeek.description = QStringLiteral("kept whole");
    for (const auto& b : {oldSealed, oldOpen, oldTray, oldFocus, shared, inWeek, task("missed", 3, 14, "missed"),
                          task("today", 10, 7, "completed", 20)})
        put(b);
    // The reference result: all rows not on the shared lane, passed to _recapOf in full. The best
    // streak stays 0 because no block here repeats.
    const auto whole = [&](Period period) {
        QList<data::TaskBlock> own;
        for (const auto& b : rows())
            if (b.trackId != QStringLiteral("team"))
                own.append(b);
        return recap(period, own);
    };
    for (Period period : {Period::day, Period::week, Period::month}) {
        const auto built = wait(repo->buildRecap(period));
        EXPECT_EQ(built, whole(period)) << int(period);
    }
    const auto week = wait(repo->buildRecap(Period::week));
    EXPECT_EQ(week.finishedAllTime, 4); // not the sealed one nor the shared lane's
    // "oldOpen", "oldTray", "inWeek" and "today" add up to 145 minutes.
    EXPECT_EQ(week.focusedAllTime, Duration::fromMinutes(30 + 45 + 50 + 20));
    ASSERT_EQ(week.highlights.size(), 2);
    EXPECT_EQ(week.highlights[0].description, QStringLiteral("kept whole"));
}

TEST_F(RecapTest, BuildRecapReadsPersonalBlocksAndTheBestStreak)
{
    lane("team", 1, QStringLiteral("space"));
    auto f1 = task("f1", 8, 9, "completed", 25);
    f1.recurrenceId = QStringLiteral("fam");
    auto f2 = task("f2", 9, 9, "completed", 35);
    f2.recurrenceId = QStringLiteral("fam");
    auto shared = task("shared", 9, 12, "completed", 300);
    shared.trackId = QStringLiteral("team");
    put(f1);
    put(f2);
    put(shared);

    const auto r = wait(repo->buildRecap(Period::week));
    EXPECT_EQ(ids(r.finished), (QStringList{"f1", "f2"}));
    // Ordered by worked time, 35 before 25. The shared lane's 300 minutes would have come first if
    // they counted.
    EXPECT_EQ(ids(r.highlights), (QStringList{"f2", "f1"}));
    EXPECT_EQ(r.focusedAllTime, Duration::fromMinutes(60));
    // Two completed members of one family, on the 8th and the 9th.
    EXPECT_EQ(r.bestStreak, 2);
    // The picks exist, but their days lie outside a one-day period, so they are dropped.
    EXPECT_EQ(ids(wait(repo->buildRecap(Period::day, QStringList{"f2", "f1"})).highlights), QStringList{});

    auto broken = task("broken", 9, 15, "completed");
    broken.completedSegmentsJson = QStringLiteral("not a list");
    put(broken);
    // A segment list that cannot be read makes the whole recap fail instead of counting as zero.
    EXPECT_THROW(wait(repo->buildRecap(Period::month)), FormatError);
}

} // namespace
