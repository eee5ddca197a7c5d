// Reads that take only the rows (and columns) they need give what a reading
// of every task gives, over the rows such a narrowing could miss or mistake.

#include "repository_fixture.h"

#include "data/app_database.h"
#include "data/indexes.h"
#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "models/tasks/stored_file.h"
#include "models/tasks/task_block_x.h"
#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_recurrence.h"

#include <algorithm>

using namespace tavrin;
using namespace tavrin::state;
using models::BlockState;
using models::StoredFile;
using tavrin::test::RepoTest;

namespace {

// Lifts protected members of the repository into public reach. The tests call them as static
// functions inside a database run, so a narrowed read can be checked on its own executor without
// building a repository.
struct Access : test::TestRepository {
    using TaskRepository::_filesOf;
    using TaskRepository::_graceEnabledIn;
    using TaskRepository::_habitStreaksOf;
    using TaskRepository::_openTasksIn;
    using TaskRepository::_streakRowsIn;
    using TaskRepository::OpenTasks;
};

class NarrowReadsTest : public RepoTest {
protected:
    // A half-hour task on the default track. The state is taken as raw text, so a test can also
    // store names that the app does not know, such as "Completed".
    data::TaskBlock task(const QString& id, const DateTime& start, const QString& state = QStringLiteral("upcoming"))
    {
        auto b = block(id, start, start + Duration::fromMinutes(30));
        b.trackId = QStringLiteral("default");
        b.state = state;
        return b;
    }
};

// ---- plans ----

// The narrowed reads as the store writes them: each goes through an index (a
// partial one may be read whole: it holds only the rows asked for).
TEST_F(NarrowReadsTest, NarrowedReadsGoThroughAnIndex)
{
    // These two fragments come from the data layer instead of being spelled out here. SQLite uses
    // a partial index only when the query's condition implies the index's own, and an index on an
    // expression only when the query has the same expression, so a differing copy would test
    // another plan.
    const QString open = data::openStatesSql();
    const QString stamp = data::completedStampSql();
    // A plus sign before a column, as in +"deleted", keeps SQLite from choosing an index for that
    // term. The term still filters rows, but the planner is left with the index meant for the
    // other terms.
    const struct {
        const char* name;
        QString sql;
        // Text that must occur somewhere in the plan. For the habit rows it names the index of one
        // half of the UNION; the other half is held only to the rule against full scans. The
        // sqlite_autoindex name is the one SQLite itself gives to the index behind a key or unique
        // constraint.
        const char* index;
    } queries[] = {
        {"an active task", "SELECT 1 FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"state\" = 'active'",
         "task_blocks_state"},
        {"open tasks", "SELECT COUNT(*) FROM \"task_blocks\" WHERE " + open +
                           " AND \"start\" >= ? AND +\"deleted\" = 0 AND +\"unscheduled\" = 0",
         "task_blocks_open_states"},
        {"missed and partial tasks",
         "SELECT COUNT(*) FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"state\" IN ('missed', 'partial') AND "
         "\"unscheduled\" = 0 AND \"start\" >= ? AND \"start\" < ?",
         "task_blocks_state"},
        {"an open task today", "SELECT 1 FROM \"task_blocks\" WHERE " + open +
                                   " AND \"start\" >= ? AND \"start\" < ? AND +\"deleted\" = 0 AND +\"unscheduled\" = 0",
         "task_blocks_open_states"},
        {"habit rows",
         "SELECT \"start\" FROM \"task_blocks\" WHERE rowid IN (SELECT rowid FROM \"task_blocks\" WHERE "
         "\"recurrence_id\" IS NOT NULL UNION SELECT rowid FROM \"task_blocks\" WHERE \"streak_group_id\" IS NOT NULL) "
         "AND +\"deleted\" = 0 ORDER BY \"start\", rowid",
         "task_blocks_streak_group"},
        {"the newest completion times",
         "SELECT rowid FROM \"task_blocks\" WHERE \"state\" = 'completed' AND \"deleted\" = 0 AND " + stamp + " >= ?",
         "task_blocks_completed_stamp"},
        {"completed histories in another form",
         "SELECT rowid FROM \"task_blocks\" WHERE \"state\" = 'completed' AND \"deleted\" = 0 AND " + stamp + " IS NULL",
         "task_blocks_completed_stamp"},
        {"listed rows",
         "SELECT * FROM \"task_blocks\" WHERE \"id\" IN (SELECT \"value\" FROM json_each(?)) AND +\"deleted\" = 0 "
         "ORDER BY \"start\" ASC, rowid ASC",
         "sqlite_autoindex_task_blocks_1"},
    };
    const QStringList partial = data::partialIndexNames();
    for (const auto& q : queries) {
        QList<sql::Value> args;
        // One value is bound for each question mark. json_each fails on text that is not JSON, so
        // its argument is an empty array; the others are zeros. The query for missed and partial
        // tasks has two marks and so gets 0 and 0.
        for (qsizetype i = 0; i < q.sql.count(u'?'); ++i)
            args.append(i == 0 && q.sql.contains(QLatin1String("json_each")) ? sql::Value(QStringLiteral("[]")) : sql::Value(qint64(0)));
        // EXPLAIN QUERY PLAN gives id, parent, an unused column and the detail text, so column 3
        // holds the readable step. The query itself is not run, which is why the bound values need
        // not match any row.
        QStringList plan;
        for (const auto& row : wait(db->customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + q.sql, args)))
            plan << std::get<QString>(row.at(3));
        const std::string shown = plan.join(QStringLiteral(" | ")).toStdString();
        // SQLite words a step as SEARCH when it seeks by key and as SCAN when it walks a table or
        // index from end to end. Only the scans of the task table need a closer look.
        for (const QString& step : plan) {
            if (!step.startsWith(QLatin1String("SCAN task_blocks")))
                continue;
            // A scan passes only if it walks a partial index. Matching the end of the step covers
            // both "USING INDEX name" and "USING COVERING INDEX name", and refuses a longer index
            // name that merely begins the same way.
            const bool partialIndex = std::any_of(partial.cbegin(), partial.cend(), [&](const QString& name) {
                return step.endsWith(QLatin1String(" INDEX ") + name);
            });
            EXPECT_TRUE(partialIndex) << q.name << ": " << shown;
        }
        // The absence of a full scan is not enough: a plan through some other index would pass the
        // loop above, so the expected one must be named too.
        EXPECT_NE(shown.find(q.index), std::string::npos) << q.name << ": " << shown;
    }
}

// ---- the nudge's open tasks ----

// The reading of every row the nudge made before.
Access::OpenTasks openTasksOfAll(const QList<data::TaskBlock>& all, const DateTime& now)
{
    // The plain answer that the narrowed read is held against. It does not look at the deleted
    // flag, so it relies on being given live rows only.
    Access::OpenTasks out;
    for (const auto& b : all) {
        const BlockState state = models::TaskBlockX::blockState(b);
        // Noted before the skip below, so an active task in the tray still sets this answer
        // although it is not counted. The row "tray-active" turns on exactly this.
        if (state == BlockState::active)
            out.active = true;
        if (b.unscheduled || state == BlockState::completed || state == BlockState::cancelled)
            continue;
        // The count has no limit of date: "missed-yesterday" and "partial-tomorrow" both add to
        // it. Only the answer for today looks at the day.
        ++out.count;
        if (b.start.isSameDay(now))
            out.today = true;
    }
    return out;
}

TEST_F(NarrowReadsTest, OpenTasksOfTheNudgeMatchAReadingOfEveryRow)
{
    const DateTime now = at(8);
    // The first moment of the day that holds now. The rows placed around it test both ends: one
    // second before belongs to yesterday, midnight itself to today, and midnight a day later to
    // tomorrow.
    const DateTime midnight = DateTime::local(2025, 3, 10);
    struct Case {
        const char* id;
        DateTime start;
        const char* state;
        bool unscheduled = false;
        bool deleted = false;
    };
    // Added one by one: each row may turn one of the three answers.
    const Case cases[] = {
        {"done-today", at(9), "completed"},
        {"cancelled-today", at(10), "cancelled"},
        {"trashed-today", at(11), "upcoming", false, true},
        {"tray-today", at(11), "upcoming", true},
        {"missed-yesterday", midnight - Duration::fromSeconds(1), "missed"},
        {"partial-tomorrow", midnight.addDays(1), "partial"},
        {"trashed-active", at(12), "active", false, true},
        {"missed-today", midnight, "missed"},
        {"tray-active", at(13), "active", true},
        // Names other than the exact ones read as upcoming, so they are open.
        {"Completed", at(7, 0, 9), "Completed"},
        {"blank", at(7, 0, 12), ""},
        {"last-second", midnight.addDays(1) - Duration::fromSeconds(1), "Cancelled"},
        {"partial-today", at(14), "partial"},
        {"active", at(7, 0, 20), "active"},
    };
    // Both readings are taken in the same database run, so they are made from the same rows. The
    // trace names the row added last, which is the one to look at when a comparison fails.
    const auto compare = [&](const std::string& after) {
        SCOPED_TRACE(after);
        const auto [narrow, all] = wait(db->run([now](sql::Executor& e) {
            return std::pair{Access::_openTasksIn(e, now), openTasksOfAll(data::q::getAllBlocks(e), now)};
        }));
        EXPECT_EQ(narrow.active, all.active);
        EXPECT_EQ(narrow.count, all.count);
        EXPECT_EQ(narrow.today, all.today);
    };
    // The empty table is a case of its own: both readings must give no active task, a count of
    // zero and nothing for today.
    compare("no rows");
    // Comparing after each row shows where an answer turns. The count reaches 1 with
    // "missed-yesterday" and 2 with "partial-tomorrow" while today stays false; "missed-today"
    // makes it 3 and turns today. The active answer stays false through "trashed-active" and turns
    // with "tray-active".
    for (const Case& c : cases) {
        auto b = task(QString::fromLatin1(c.id), c.start, QString::fromLatin1(c.state));
        b.unscheduled = c.unscheduled;
        b.deleted = c.deleted;
        put(b);
        compare(c.id);
    }
    // Every answer was turned at least once along the way.
    const auto last = wait(db->run([now](sql::Executor& e) { return Access::_openTasksIn(e, now); }));
    EXPECT_TRUE(last.active);
    EXPECT_TRUE(last.today);
    // The eight are the yesterday and tomorrow rows, "missed-today", "Completed", "blank",
    // "last-second", "partial-today" and "active". The finished, cancelled, trashed and tray rows
    // are left out.
    EXPECT_EQ(last.count, 8);
}

// ---- listed selections and moves ----

TEST_F(NarrowReadsTest, ListedSelectionsAndMovesTakeExactlyTheLiveListedRows)
{
    // Ties in start keep the order of all rows; trashed and missing ids are
    // left out; lists past the limit of bound values go whole.
    QStringList listed;
    QStringList expected;
    for (int i = 0; i < 800; ++i) {
        // Ids fall as rows are added, from t799 down to t000. Rows with the same start thus come
        // in one order by insertion and in the opposite one by id, so sorting ties by id would
        // show.
        const QString id = QStringLiteral("t%1").arg(799 - i, 3, 10, QLatin1Char('0'));
        auto b = task(id, at(9 + (i % 5)));
        // Trashing goes by sevens and listing by thirds, so the two mix. Of the 533 listed ids 76
        // are trashed, such as t789 (i = 10), which leaves 457 rows to expect.
        b.deleted = i % 7 == 3;
        put(b);
        if (i % 3 != 0)
            listed.append(id);
    }
    // The expected order is that of the full reading, not that of the list of ids.
    for (const auto& r : rows())
        if (listed.contains(r.id))
            expected.append(r.id);
    // An id with no row and an id given twice. They are added after the expected rows were
    // gathered, since neither may change the result.
    listed.append(QStringLiteral("missing"));
    listed.append(listed.front());

    // Lists are cut from the end, so the missing id is in each of them and the repeated one, t798,
    // as well. With size 3 the list is t000, missing, t798; the answer is t798 (10:00), then t000
    // (13:00), and a count of 2.
    for (const qsizetype size : {qsizetype(3), qsizetype(120), listed.size()}) {
        SCOPED_TRACE(size);
        const QStringList some = listed.mid(listed.size() - size);
        QStringList want;
        // Walking the expected rows and not the ids keeps their order and takes a repeated id
        // once.
        for (const auto& id : expected)
            if (some.contains(id))
                want.append(id);
        data::SavedSelection selection = wait(repo->saveSelection(QStringLiteral("Some"), some));
        QStringList got;
        for (const auto& r : wait(repo->resolveSelection(selection)))
            got.append(r.id);
        EXPECT_EQ(got, want);
        // The count must agree with the resolved rows, not with the number of ids saved.
        EXPECT_EQ(wait(repo->countSelection(selection)), want.size());
    }

    // A move of more ids than one statement binds takes the same rows.
    ASSERT_GT(listed.size(), 500);
    const auto before = rows();
    ASSERT_TRUE(wait(repo->moveMany(listed, Duration::fromDays(2))));
    // The label counts the rows moved, 457, and not the 535 ids passed in.
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move %1 blocks").arg(expected.size()));
    // Starts are looked up by id after the move. A row that got lost would give a default time
    // here and fail the comparison.
    QHash<QString, DateTime> startOf;
    for (const auto& r : wait(db->run([](sql::Executor& e) {
             return data::selectRows<data::TaskBlock>(e, std::nullopt);
         })))
        startOf.insert(r.id, r.start);
    // Rows that were not listed are checked as well, so a move that takes too many rows fails just
    // as one that takes too few.
    for (const auto& b : before)
        EXPECT_EQ(startOf.value(b.id), expected.contains(b.id) ? b.start + Duration::fromDays(2) : b.start) << b.id.toStdString();
}

// ---- streaks ----

TEST_F(NarrowReadsTest, HabitStreaksFromTheirOwnRowsMatchThoseOfEveryRow)
{
    // A lane that belongs to a space. Habits whose rows are only on it are expected to give no
    // streak, as with "away".
    lane("shared", 1, QStringLiteral("space"));
    struct Case {
        const char* id;
        int daysAgo;
        const char* state;
        const char* family;
        const char* group;
        const char* track = "default";
        bool deleted = false;
    };
    // "f3" has both a family and a group, so a read that joins the two sets must still give it
    // once. "fam2" has one row on the shared lane and one on the default lane, so the family stays
    // but only through the latter.
    const Case cases[] = {
        {"f1", 3, "completed", "fam", nullptr},
        {"f2", 2, "completed", "fam", nullptr},
        {"f3", 1, "completed", "fam", "stack"},
        {"f4", 0, "upcoming", "fam", nullptr},
        // Same start as f3: the order between them is that of all rows.
        {"g1", 1, "missed", nullptr, "stack"},
        {"g2", 2, "completed", nullptr, "stack"},
        {"plain", 1, "completed", nullptr, nullptr},
        {"trashed", 1, "missed", "fam", nullptr, "default", true},
        {"away1", 1, "completed", "away", nullptr, "shared"},
        {"away2", 2, "completed", "fam2", nullptr, "shared"},
        {"fam2", 1, "completed", "fam2", nullptr},
        {"Completed", 0, "Completed", "fam3", "stack2"},
    };
    for (const Case& c : cases) {
        auto b = task(QString::fromLatin1(c.id), at(9).addDays(-c.daysAgo), QString::fromLatin1(c.state));
        // Null leaves the field unset, which is what decides whether the narrowed read takes the
        // row.
        if (c.family)
            b.recurrenceId = QString::fromLatin1(c.family);
        if (c.group)
            b.streakGroupId = QString::fromLatin1(c.group);
        b.trackId = QString::fromLatin1(c.track);
        b.deleted = c.deleted;
        b.title = QStringLiteral("Title ") + QString::fromLatin1(c.id);
        // These twins share a start with the habit rows but belong to no habit. They must be
        // dropped by the narrowed read without disturbing the order of the rest.
        put(b);
        // A row of no family or group at the same start.
        put(task(QString::fromLatin1(c.id) + QStringLiteral("-plain"), b.start));
    }
    const DateTime now = at(10);
    // Grace can change how a gap in a streak is judged, so the two readings are compared with the
    // switch in both positions.
    for (const bool grace : {false, true}) {
        SCOPED_TRACE(grace);
        wait(repo->setStreakGraceEnabled(grace));
        // Both sides go through the same calculation with the same lanes, switch and time. Only
        // the rows fed into it differ, so a difference in the result can come from nothing but the
        // narrowing.
        const auto [narrow, all] = wait(db->run([now](sql::Executor& e) {
            const auto lanes = data::q::getAllTracks(e);
            const bool on = Access::_graceEnabledIn(e);
            return std::pair{Access::_habitStreaksOf(Access::_streakRowsIn(e), lanes, on, now),
                             Access::_habitStreaksOf(data::q::getAllBlocks(e), lanes, on, now)};
        }));
        EXPECT_EQ(narrow, all);
        // fam, fam2, fam3, then stack, stack2; "away" is only on a shared lane.
        ASSERT_EQ(narrow.size(), 5);
        // The public total must equal the sum over the full reading, which ties the helpers tested
        // above to the method that callers use.
        int sum = 0;
        for (const auto& s : all)
            sum += s.streak;
        EXPECT_EQ(wait(repo->combinedTaskStreak()), sum);
    }
}

// ---- insights over finished tasks ----

// Only rows stored in the exact state are read: a name in other case reads
// as upcoming, and trashed rows never count.
TEST_F(NarrowReadsTest, InsightsReadOnlyTheRowsOfTheirStates)
{
    // Forty days back, on 29 January. The other old rows go one day further each, so their order
    // by age is fixed.
    const DateTime old = at(9).addDays(-40);
    struct Case {
        const char* id;
        DateTime start;
        const char* state;
        bool deleted = false;
    };
    const Case cases[] = {
        {"done-9", at(9, 0, 3), "completed"},
        {"done-14", at(14, 0, 4), "completed"},
        {"Done-15", at(15, 0, 5), "Completed"},
        {"trashed-16", at(16, 0, 6), "completed", true},
        {"missed-old", old, "missed"},
        {"cancelled-old", old.addDays(-1), "cancelled"},
        {"Missed-old", old.addDays(-2), "Missed"},
        {"trashed-old", old.addDays(-3), "missed", true},
        {"missed-new", at(9, 0, 1), "missed"},
    };
    for (const Case& c : cases) {
        auto b = task(QString::fromLatin1(c.id), c.start, QString::fromLatin1(c.state));
        b.deleted = c.deleted;
        // The update falls one hour after the start, so the two can be told apart: "done-9" is
        // expected under hour 9, its start, and not under 10.
        b.updatedAt = c.start + Duration::fromHours(1);
        put(b);
    }
    // Only "done-9" and "done-14" count. Reading "Done-15" or the trashed row would put a one at
    // hour 15 or 16.
    QList<int> hours(24, 0);
    hours[9] = 1;
    hours[14] = 1;
    EXPECT_EQ(wait(repo->completionsByHour()), hours);
    const auto last = wait(repo->lastCompleted());
    ASSERT_TRUE(last);
    // Both "Done-15" and "trashed-16" are later than "done-14", so either would win if it were
    // read.
    EXPECT_EQ(last->id, QStringLiteral("done-14"));
    QStringList capsule;
    for (const auto& r : wait(repo->timeCapsuleCandidates()))
        capsule.append(r.id);
    // The newer of the two comes first. "missed-new" is only nine days old and is left out as too
    // recent, while the other two old rows fail on state or trash.
    EXPECT_EQ(capsule, (QStringList{"missed-old", "cancelled-old"}));
}

// The last finished task through the index of completion times is the one a
// reading of every completed history gives, whatever form a history takes.
TEST_F(NarrowReadsTest, TheLastFinishedThroughItsIndexIsTheOneOfEveryHistory)
{
    using models::HistoryEvent;
    using models::HistoryEventType;
    const DateTime now = at(12);
    // Days may be fractions and are turned into whole minutes: 0.05 is 72 minutes and 0.5 is 720,
    // which from noon gives midnight.
    const auto ago = [&](double days) { return now - Duration::fromMinutes(qint64(days * 1440)); };
    // The app's own form: created, then completed.
    const auto done = [&](double days) {
        return models::encodeHistory({HistoryEvent{ago(days + 1), HistoryEventType::created, QStringLiteral("Created")},
                                      HistoryEvent{ago(days), HistoryEventType::completed, QString()}});
    };
    // Times for the histories written by hand, in local form. The case with a zone uses the UTC
    // form instead, which must still be compared as the same kind of moment.
    const auto stampOf = [&](double days) { return ago(days).toLocal().toIso8601(); };
    struct Row {
        const char* id;
        double startDays;
        QString history;
        // Thirty days unless given, so the update time lies well behind most finish times. It
        // decides only for a history with no completed event: at 0.05 days that row beats one
        // finished a day ago, and at 40 days it loses.
        double updatedDays = 30;
        const char* state = "completed";
        bool deleted = false;
    };
    const struct {
        const char* name;
        QList<Row> rows;
        // The id written down by hand as the right answer, or null when no row counts as finished.
        const char* last;
    } cases[] = {
        {"the newest of the app's form", {{"a", 9, done(5)}, {"b", 8, done(1)}, {"c", 7, done(3)}}, "b"},
        {"a year apart", {{"old", 400, done(400)}, {"new", 9, done(3)}}, "new"},
        {"microseconds sort after their millisecond",
         {{"micros", 9,
           models::encodeHistory({HistoryEvent{ago(0.5) + Duration::fromMicroseconds(123), HistoryEventType::completed,
                                               QString()}})},
          {"plain", 8, done(0.5)}},
         "micros"},
        {"completed twice, the later time",
         {{"twice", 20, models::encodeHistory({HistoryEvent{ago(15), HistoryEventType::completed, QString()},
                                               HistoryEvent{ago(14), HistoryEventType::reopened, QString()},
                                               HistoryEvent{ago(0.5), HistoryEventType::completed, QString()}})},
          {"once", 9, done(1)}},
         "twice"},
        {"an escape spells the type",
         {{"escaped", 9, QStringLiteral("[{\"timestamp\":\"%1\",\"type\":\"\\u0063ompleted\",\"detail\":\"\"}]").arg(stampOf(0.2))},
          {"plain", 9, done(1)}},
         "escaped"},
        {"the word in a detail",
         {{"detail", 9, QStringLiteral("[{\"timestamp\":\"%1\",\"type\":\"completed\",\"detail\":\"completed it\"}]").arg(stampOf(0.3))},
          {"plain", 9, done(1)}},
         "detail"},
        {"a time with its zone",
         {{"zoned", 9, QStringLiteral("[{\"timestamp\":\"%1\",\"type\":\"completed\",\"detail\":\"\"}]").arg(ago(0.1).toUtc().toIso8601())},
          {"plain", 9, done(1)}},
         "zoned"},
        {"no event: the update time", {{"none", 9, QStringLiteral("[]"), 0.05}, {"plain", 8, done(1)}}, "none"},
        {"no event, an old update", {{"none", 9, QStringLiteral("[]"), 40}, {"plain", 8, done(1)}}, "plain"},
        {"equal times: the earlier start", {{"later", 5, done(1)}, {"earlier", 6, done(1)}, {"third", 4, done(1)}}, "earlier"},
        {"trashed and other states never count",
         {{"trashed", 9, done(0.1), 30, "completed", true},
          {"cased", 9, done(0.1), 30, "Completed"},
          {"missed", 9, done(0.1), 30, "missed"},
          {"plain", 9, done(2)}},
         "plain"},
        {"none", {{"missed", 9, done(0.1), 30, "missed"}}, nullptr},
    };
    for (const auto& c : cases) {
        // Rows are removed outright and not trashed, so no case sees those of the one before.
        wait(db->run([](sql::Executor& e) {
            e.exec(QStringLiteral("DELETE FROM \"task_blocks\""));
            return 0;
        }));
        for (const Row& r : c.rows) {
            auto b = task(QString::fromLatin1(r.id), ago(r.startDays), QString::fromLatin1(r.state));
            // The history is stored as the text given. Spellings that the app's encoder would not
            // produce, such as an escaped letter in the type, therefore reach the database
            // unchanged.
            b.historyJson = r.history;
            b.updatedAt = ago(r.updatedDays);
            b.deleted = r.deleted;
            put(b);
        }
        // Every completed row in order of start, a later time replacing an earlier.
        std::optional<data::TaskBlock> whole;
        DateTime wholeAt;
        for (const auto& b : wait(repo->getAllBlocks())) {
            if (b.state != QLatin1String("completed"))
                continue;
            // A history without a completed event falls back to the update time, and the read
            // through the index has to do likewise.
            const DateTime t = models::TaskBlockX::completedAt(b).value_or(b.updatedAt);
            if (!whole || t.isAfter(wholeAt)) {
                whole = b;
                wholeAt = t;
            }
        }
        const auto last = wait(repo->lastCompleted());
        EXPECT_EQ(last.has_value(), whole.has_value()) << c.name;
        // The narrowed read is held to the written answer as well as to the full reading, so a
        // mistake shared by both readings would still show.
        EXPECT_EQ(last.has_value(), c.last != nullptr) << c.name;
        if (last && whole) {
            EXPECT_EQ(last->id, whole->id) << c.name;
            EXPECT_EQ(last->id, QString::fromLatin1(c.last)) << c.name;
        }
    }
}

// ---- stored files ----

models::PageBlock pageBlock(const QString& id, models::PageBlockKind kind, const QStringList& links)
{
    models::PageBlock b;
    b.id = id;
    b.kind = kind;
    b.links = links;
    return b;
}

TEST_F(NarrowReadsTest, StoredFilesFromTheRowsThatMayHoldThemMatchThoseOfEveryRow)
{
    using models::PageBlockKind;
    // The blocks of a page are a JSON text of their own, carried inside the JSON of the pages. A
    // search for files has to see through both layers.
    const auto pageOf = [](const QList<models::PageBlock>& blocks) {
        models::BlockPage page;
        page.id = QStringLiteral("p");
        page.blocksJson = models::PageLayout{blocks, {}}.encode();
        return models::encodeAdditionalPages({page});
    };
    QList<data::TaskBlock> tasks;
    // Rows are gathered first and stored later. The hour sets the start, and through it the place
    // of the row's files in the final list.
    const auto add = [&](const char* id, int hour, auto change) {
        auto b = task(QString::fromLatin1(id), at(hour));
        change(b);
        tasks.append(b);
    };
    add("attached", 9, [](auto& b) { b.attachmentsJson = models::encodeAttachments({"/f/a.pdf"}); });
    // An empty list with a space in it, so it is not equal to the text "[]". A narrowing by text
    // may pick the row up, but no file may come of it.
    add("empty-list", 9, [](auto& b) { b.attachmentsJson = QStringLiteral("[ ]"); });
    add("voice", 9, [](auto& b) { b.voiceNotePath = QStringLiteral(""); });
    add("page-file", 10, [](auto& b) {
        b.pageBlocksJson = models::encodePageBlocks({pageBlock("pf", PageBlockKind::file, {"/f/b.png"})});
    });
    add("page-clip", 10, [](auto& b) {
        b.pageBlocksJson = models::encodePageBlocks({pageBlock("pc", PageBlockKind::voiceClip, {"/v/c.m4a"})});
    });
    // The clip sits in a frame, on an additional page, so finding it takes going down into the
    // children of blocks as well as reading past the first page.
    add("second-page", 11, [&](auto& b) {
        auto frame = pageBlock("fr", PageBlockKind::frame, {});
        frame.children = {pageBlock("nested", PageBlockKind::voiceClip, {"/v/d.m4a"})};
        b.additionalPagesJson = pageOf({frame});
    });
    // A kind spelled with escapes is still read as that kind.
    add("escaped", 11, [](auto& b) {
        // Written by hand, since a search of the stored text for the plain name of the kind would
        // not find this spelling.
        b.pageBlocksJson = QStringLiteral(R"([{"id":"esc","k":"\u0066ile","l":["/f/e.txt"]}])");
    });
    add("escaped-page", 12, [&](auto& b) {
        models::BlockPage page;
        page.id = QStringLiteral("p");
        page.blocksJson = QStringLiteral(R"([{"id":"esc2","k":"voice\u0043lip","l":["/v/f.m4a"]}])");
        b.additionalPagesJson = models::encodeAdditionalPages({page});
    });
    // Rows that name files but hold none, and one that is trashed.
    add("profile", 12, [](auto& b) {
        b.pageBlocksJson = models::encodePageBlocks({pageBlock("pr", PageBlockKind::profile, {"/f/x"})});
    });
    // The kind is right but the link is only a space, which does not count as a file.
    add("blank-link", 12, [](auto& b) {
        b.pageBlocksJson = models::encodePageBlocks({pageBlock("bl", PageBlockKind::file, {" "})});
    });
    add("text", 13, [](auto& b) {
        b.pageBlocksJson = models::encodePageBlocks({pageBlock("tx", PageBlockKind::text, {})});
        // The word with a quotation mark before it looks like a kind in JSON, but it stands in a
        // description and must give no file.
        b.description = QStringLiteral("see the \"file");
    });
    add("trashed", 13, [](auto& b) {
        b.attachmentsJson = models::encodeAttachments({"/f/gone.pdf"});
        b.deleted = true;
    });
    add("bare", 14, [](auto&) {});
    for (const auto& b : tasks)
        put(b);

    QList<StoredFile> all;
    // The reference takes the files of each row in turn, with the same helper whatever the row
    // holds, so it needs no guess about which rows matter.
    for (const auto& b : rows())
        all += Access::_filesOf(b);
    // Newest first. The sort has to be stable because files with the same time keep the order of
    // their rows: "pf" before "pc" at 10:00, and "attached" before "voice" at 9:00.
    std::stable_sort(all.begin(), all.end(), [](const StoredFile& a, const StoredFile& b) { return a.time.isAfter(b.time); });
    auto got = wait(repo->storedFiles());
    // Sizes are cleared so that the comparison covers only what is read from the rows.
    for (auto& f : got)
        f.sizeBytes = std::nullopt;
    EXPECT_EQ(got, all);
    QStringList ids;
    for (const auto& f : got)
        ids.append(f.pageBlockId.value_or(f.taskId));
    // A file on a page shows its block's id and other files their task's id. Writing the list out
    // also keeps the test from passing when both readings miss the same file.
    EXPECT_EQ(ids, (QStringList{"esc2", "nested", "esc", "pf", "pc", "attached", "voice"}));
}

} // namespace
