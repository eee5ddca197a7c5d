// Edits of many rows at once over a store of 1,500 tasks on two lanes: every
// stored row (all columns, trashed rows too) must come out as the plain
// row-by-row rules below give it, only the rows that change are written, and
// one undo puts every row back.

#include "repository_fixture.h"

#include "data/table_ops.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "state/repository/row_writes.h"

#include <QMap>

#include <functional>

using namespace tavrin;
using namespace tavrin::state;
using data::TaskBlock;
using tavrin::test::RepoTest;
using tavrin::test::TestRepository;

namespace {

using Rows = QMap<QString, TaskBlock>;

// With the 300 of the other lane this makes the 1,500 rows.
constexpr int kDefaultLaneTasks = 1200;
constexpr int kOtherLaneTasks = 300;
const Duration kMinute = Duration::fromMinutes(1);

QString taskId(int i)
{
    return QStringLiteral("task-%1").arg(i);
}
QString otherId(int i)
{
    return QStringLiteral("other-%1").arg(i);
}

// ---- the rules, one row at a time ----

struct Outcome {
    // False stands for an edit the repository refuses; rows then equals the input.
    bool accepted = true;
    Rows rows;
    std::optional<QString> label; // none: no undo step
};

bool laneTaken(const QList<TaskBlock>& lane, const QSet<QString>& ignoring, const DateTime& start, const DateTime& end)
{
    // Both ends are open: a block ending at 09:25 and one starting at 09:25 do not collide.
    for (const auto& r : lane)
        if (r.start < end && start < r.end && !ignoring.contains(r.id))
            return true;
    return false;
}

// Live, scheduled rows by lane: what a shifted row must not overlap.
QHash<QString, QList<TaskBlock>> occupantsByLane(const Rows& rows)
{
    QHash<QString, QList<TaskBlock>> out;
    for (const auto& r : rows)
        if (!r.deleted && !r.unscheduled)
            out[r.trackId].append(r);
    return out;
}

// Shifts each row of moving unless one would land on a row outside it.
Outcome shiftTogether(const Rows& rows, const QList<TaskBlock>& moving, Duration delta, const DateTime& now)
{
    Outcome out{true, rows, std::nullopt};
    // Rows that move together keep their distances, so they are not checked against each other,
    // only against rows that stay put.
    QSet<QString> ignoring;
    for (const auto& m : moving)
        ignoring.insert(m.id);
    const auto lanes = occupantsByLane(rows);
    // All rows are checked before the first one is changed, so a single collision refuses the
    // whole shift.
    for (const auto& m : moving)
        if (laneTaken(lanes.value(m.trackId), ignoring, m.start + delta, m.end + delta))
            return Outcome{false, rows, std::nullopt};
    for (const auto& m : moving) {
        // The id is present because moving was taken from rows; for an unknown id operator[] would
        // add an empty row.
        TaskBlock& r = out.rows[m.id];
        r.start = m.start + delta;
        r.end = m.end + delta;
        r.updatedAt = now;
    }
    return out;
}

Outcome rippleRule(const Rows& rows, const QString& id, Duration delta, const DateTime& now)
{
    if (!rows.contains(id))
        return Outcome{false, rows, std::nullopt};
    // The anchor moves even when it is in the tray. The others must be live, scheduled, on its
    // lane and start no earlier than it does, with an equal start included.
    const TaskBlock anchor = rows.value(id);
    QList<TaskBlock> moving{anchor};
    for (const auto& r : rows)
        if (r.id != id && !r.deleted && !r.unscheduled && r.trackId == anchor.trackId && !r.start.isBefore(anchor.start))
            moving.append(r);
    Outcome out = shiftTogether(rows, moving, delta, now);
    if (out.accepted)
        out.label = moving.size() == 1 ? QStringLiteral("Move block")
                                       : QStringLiteral("Ripple %1 blocks").arg(moving.size());
    return out;
}

Outcome moveManyRule(const Rows& rows, const QStringList& ids, Duration delta, const DateTime& now)
{
    QList<TaskBlock> moving;
    // The set drops repeated ids. Missing and trashed ids are passed over, but tray rows do move.
    for (const QString& id : QSet<QString>(ids.cbegin(), ids.cend()))
        if (rows.contains(id) && !rows.value(id).deleted)
            moving.append(rows.value(id));
    // Nothing to move counts as success, yet leaves no undo step.
    if (moving.isEmpty())
        return Outcome{true, rows, std::nullopt};
    Outcome out = shiftTogether(rows, moving, delta, now);
    if (out.accepted)
        out.label = QStringLiteral("Move %1 blocks").arg(moving.size());
    return out;
}

// Every named row, trashed or not, gets the change and the time of it.
Outcome setEachRule(const Rows& rows, const QStringList& ids, const std::function<void(TaskBlock&)>& change,
                    const QString& labelPrefix, const DateTime& now)
{
    // Works on distinct ids, so a repeated id is changed once and counted once in the label. The
    // update time is set even when the change leaves the row's value as it was, as when deleting a
    // trashed row.
    Outcome out{true, rows, std::nullopt};
    const QSet<QString> named(ids.cbegin(), ids.cend());
    qsizetype found = 0;
    for (const QString& id : named) {
        if (!rows.contains(id))
            continue;
        change(out.rows[id]);
        out.rows[id].updatedAt = now;
        ++found;
    }
    if (found > 0)
        out.label = labelPrefix + QString::number(found) + QStringLiteral(" blocks");
    return out;
}

// ---- the store ----

class ManyRowEditsTest : public RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        lane(QStringLiteral("default"), 0);
        lane(QStringLiteral("side"), 1);
        const DateTime base = at(6);
        // Written past the repository, so filling the store leaves no undo steps.
        wait(db->run([base](sql::Executor& e) {
            e.transaction([&](sql::Executor& tx) {
                // One every 35 minutes for 25 minutes, with tray and trashed
                // rows among them and a history on some.
                for (int i = 0; i < kDefaultLaneTasks; ++i) {
                    // Each task lasts 25 minutes of a 35-minute slot, leaving a gap of 10. Shifts
                    // of 5 minutes therefore fit and shifts of 20 collide with a neighbour.
                    TaskBlock b = block(taskId(i), base + Duration::fromMinutes(35 * i), base + Duration::fromMinutes(35 * i + 25));
                    // Each task gets its own time, so an undo that put back one common update time
                    // would show up as a difference.
                    b.updatedAt = base - Duration::fromSeconds(i);
                    b.unscheduled = i % 50 == 7;
                    b.deleted = i % 97 == 5;
                    if (i % 11 == 0)
                        b.groupId = QStringLiteral("pack");
                    if (i % 9 == 0)
                        b = TestRepository::_withHistory(b, models::HistoryEventType::created, QStringLiteral("Created"),
                                                         base - Duration::fromDays(1));
                    data::upsertRow(tx, b.toCompanion());
                }
                for (int i = 0; i < kOtherLaneTasks; ++i) {
                    // Here a task lasts 40 minutes of each hour, leaving a gap of 20.
                    TaskBlock b = block(otherId(i), base + Duration::fromMinutes(60 * i + 10),
                                        base + Duration::fromMinutes(60 * i + 50));
                    b.trackId = QStringLiteral("side");
                    b.colorValue = 0xFF112233;
                    data::upsertRow(tx, b.toCompanion());
                }
            });
        }));
        // Which rows each edit writes, by id.
        wait(db->run([](sql::Executor& e) {
            // The trigger fires on each UPDATE, even one that changes no value, so needless
            // rewrites are noticed. It is created after the rows are filled in, and being
            // temporary it lasts only as long as the connection.
            e.exec(QStringLiteral("CREATE TEMP TABLE written(id TEXT); "
                                  "CREATE TEMP TRIGGER note_written AFTER UPDATE ON task_blocks "
                                  "BEGIN INSERT INTO written VALUES (NEW.id); END"));
        }));
    }

    Rows allRows()
    {
        const auto list = wait(db->run([](sql::Executor& e) { return data::selectRows<TaskBlock>(e); }));
        Rows out;
        for (const auto& r : list)
            out.insert(r.id, r);
        return out;
    }

    QSet<QString> takeWritten()
    {
        // Reads and empties the log together, so each call reports only the writes since the last
        // one. As a set it does not show how often a row was written.
        return wait(db->run([](sql::Executor& e) {
            QSet<QString> ids;
            for (const auto& r : e.select(QStringLiteral("SELECT id FROM written")))
                ids.insert(std::get<QString>(r.at(0)));
            e.execute(QStringLiteral("DELETE FROM written"), {}, {}, sql::WriteKind::Custom);
            return ids;
        }));
    }

    // Empty when equal; else the first row that differs and its columns.
    static QString difference(const Rows& expected, const Rows& actual)
    {
        // QMap keeps its keys sorted, so equal lists mean the same ids whatever order the rows
        // were read in.
        if (expected.keys() != actual.keys())
            return QStringLiteral("the ids differ");
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const TaskBlock& got = actual.value(it.key());
            if (got == *it)
                continue;
            QStringList columns;
            for (const auto& c : changedColumns(*it, got))
                columns.append(c.first);
            return it.key() + QStringLiteral(": ") + columns.join(QStringLiteral(", "));
        }
        return QString();
    }

    static QSet<QString> changedIds(const Rows& from, const Rows& to)
    {
        QSet<QString> out;
        // An id that is absent from the first map reads as a default row and so counts as changed.
        for (auto it = to.cbegin(); it != to.cend(); ++it)
            if (from.value(it.key()) != *it)
                out.insert(it.key());
        return out;
    }
};

// The edit runs against the repository, and the rule works out the same edit on a copy of the rows
// as they were before it.
struct Case {
    const char* name;
    std::function<bool(TestRepository&)> edit;
    std::function<Outcome(const Rows&, const DateTime& now)> rule;
};

QStringList everyNth(int from, int to, int step, QString (*id)(int))
{
    QStringList out;
    for (int i = from; i < to; i += step)
        out.append(id(i));
    return out;
}

TEST_F(ManyRowEditsTest, StoredRowsFollowTheRowByRowRulesAndOneUndoRestoresThem)
{
    // Every third task of the first lane between 200 and 1000 and every
    // other task of the second, with a trashed, a tray and a missing id.
    QStringList group = everyNth(200, 1000, 3, taskId) + everyNth(0, kOtherLaneTasks, 2, otherId);
    // 296 is trashed and already in the list, so it is also a repeat; 307 is in the tray. Moving
    // leaves out the trashed 296, 587 and 878 and shifts 415 rows, while grouping changes all 418.
    group << taskId(296) << taskId(307) << QStringLiteral("missing");
    QStringList recolour = everyNth(0, kDefaultLaneTasks, 3, taskId) + everyNth(0, kOtherLaneTasks, 5, otherId);
    // 5 is trashed and 3 is named twice. That makes 400 + 1 tasks of the first lane and 60 of the
    // second, so the labels speak of 461 blocks.
    recolour << taskId(5) << taskId(3) << QStringLiteral("missing");

    const Duration five = Duration::fromMinutes(5);
    // Filled in by the grouping edit and read by its rule, so the edit has to run before the rule.
    QString madeGroup;
    // A ripple from task 100 covers 1100 rows less 22 in the tray and 12 in the trash, so its
    // label counts 1066.
    const Case cases[] = {
        {"ripple forward",
         [&](TestRepository& r) { return wait(r.rippleMove(taskId(100), five)); },
         [&](const Rows& rows, const DateTime& now) { return rippleRule(rows, taskId(100), five, now); }},
        {"ripple back",
         [&](TestRepository& r) { return wait(r.rippleMove(taskId(100), -five)); },
         [&](const Rows& rows, const DateTime& now) { return rippleRule(rows, taskId(100), -five, now); }},
        {"ripple of the last task alone",
         [&](TestRepository& r) { return wait(r.rippleMove(taskId(kDefaultLaneTasks - 1), five)); },
         [&](const Rows& rows, const DateTime& now) { return rippleRule(rows, taskId(kDefaultLaneTasks - 1), five, now); }},
        {"ripple from a tray task",
         [&](TestRepository& r) { return wait(r.rippleMove(taskId(1107), five)); },
         [&](const Rows& rows, const DateTime& now) { return rippleRule(rows, taskId(1107), five, now); }},
        {"ripple refused: the first task would land on the one before it",
         [&](TestRepository& r) { return wait(r.rippleMove(taskId(100), Duration::fromMinutes(-20))); },
         [&](const Rows& rows, const DateTime& now) {
             // Task 99 ends 10 minutes before task 100 starts, so going back 20 would overlap it
             // by 10.
             return rippleRule(rows, taskId(100), Duration::fromMinutes(-20), now);
         }},
        {"group move across lanes",
         [&](TestRepository& r) { return wait(r.moveMany(group, five)); },
         [&](const Rows& rows, const DateTime& now) { return moveManyRule(rows, group, five, now); }},
        {"group move refused: a task would land on an unselected neighbour",
         [&](TestRepository& r) { return wait(r.moveMany(group, Duration::fromMinutes(20))); },
         [&](const Rows& rows, const DateTime& now) {
             // Task 200 would run 10 minutes into task 201. On the other lane a shift of 20 only
             // touches the next task, but one collision refuses both lanes.
             return moveManyRule(rows, group, Duration::fromMinutes(20), now);
         }},
        {"bulk colour change",
         [&](TestRepository& r) {
             wait(r.setColorMany(recolour, 0xFFEF4A6Eu));
             return true;
         },
         [&](const Rows& rows, const DateTime& now) {
             return setEachRule(rows, recolour, [](TaskBlock& b) { b.colorValue = 0xFFEF4A6E; },
                                QStringLiteral("Recolor "), now);
         }},
        {"bulk priority change",
         [&](TestRepository& r) {
             wait(r.setPriorityMany(recolour, models::TaskPriority::high));
             return true;
         },
         [&](const Rows& rows, const DateTime& now) {
             return setEachRule(rows, recolour, [](TaskBlock& b) { b.priority = QStringLiteral("high"); },
                                QStringLiteral("Set priority on "), now);
         }},
        {"bulk delete",
         [&](TestRepository& r) {
             wait(r.deleteBlocks(recolour));
             return true;
         },
         [&](const Rows& rows, const DateTime& now) {
             return setEachRule(rows, recolour, [](TaskBlock& b) { b.deleted = true; }, QStringLiteral("Delete "), now);
         }},
        {"grouping",
         [&](TestRepository& r) {
             madeGroup = wait(r.groupBlocks(group));
             return true;
         },
         [&](const Rows& rows, const DateTime& now) {
             Outcome out = setEachRule(rows, group, [&](TaskBlock& b) { b.groupId = madeGroup; }, QString(), now);
             // This label is fixed and replaces the counted one that setEachRule made.
             out.label = QStringLiteral("Group blocks");
             return out;
         }},
        {"ungrouping",
         [&](TestRepository& r) {
             wait(r.ungroup(QStringLiteral("pack")));
             return true;
         },
         [&](const Rows& rows, const DateTime& now) {
             Outcome out{true, rows, QStringLiteral("Ungroup blocks")};
             for (auto& b : out.rows) {
                 // Trashed members keep their group: task 781 is both in the pack and in the
                 // trash, and must come out untouched.
                 if (!b.deleted && b.groupId == QStringLiteral("pack")) {
                     b.groupId.reset();
                     b.updatedAt = now;
                 }
             }
             return out;
         }},
    };

    const Rows initial = allRows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the clock on, so that a fresh update time differs from the one the case before it
        // used.
        clock.fixed().advance(Duration::fromMinutes(3));
        const DateTime now = DateTime::now();
        const qsizetype steps = undo->undoCount();
        const Rows before = allRows();
        // Each case has to start from the same rows, which the last undo of the case before it
        // ensures. Stopping here keeps one failure from spoiling the cases after it.
        ASSERT_EQ(difference(initial, before), QString());
        // Drops what the previous case's undo and redo logged.
        takeWritten();

        const bool accepted = c.edit(*repo);
        const Outcome expected = c.rule(before, now);
        EXPECT_EQ(accepted, expected.accepted);
        const Rows after = allRows();
        EXPECT_EQ(difference(expected.rows, after), QString());
        // The written rows must be exactly those that differ, so rewriting an unchanged row fails
        // here even though the contents match.
        EXPECT_EQ(takeWritten(), changedIds(before, after));
        // A refused edit has no label: it must add no undo step, and there is nothing to take
        // back.
        if (!expected.label) {
            EXPECT_EQ(undo->undoCount(), steps);
            continue;
        }
        ASSERT_EQ(undo->undoCount(), steps + 1);
        EXPECT_EQ(undo->state().undoLabel, expected.label);

        wait(undo->undo());
        // The comparison covers the update times too, so undo must put back the old time and not
        // stamp a new one.
        EXPECT_EQ(difference(before, allRows()), QString());
        EXPECT_EQ(takeWritten(), changedIds(before, after));
        wait(undo->redo());
        EXPECT_EQ(difference(after, allRows()), QString());
        // Undone once more so that the next case finds the initial rows.
        wait(undo->undo());
    }
}

TEST_F(ManyRowEditsTest, ARippleThatWouldCarryATaskPastTheLastTimeWritesNothing)
{
    // The last representable time, to the second.
    const DateTime last = DateTime::fromMillisecondsSinceEpoch(8640000000000000LL);
    // Ends 30 minutes before the last time, so a shift of one hour goes 30 minutes past it and one
    // of 10 minutes still fits.
    put(QStringLiteral("late"), last - Duration::fromHours(1), last - Duration::fromMinutes(30));
    const Rows before = allRows();
    takeWritten();
    // Only this one row would go too far, yet the whole ripple throws and none of the other rows
    // is written.
    EXPECT_THROW(wait(repo->rippleMove(taskId(100), Duration::fromHours(1))), InvalidArgument);
    EXPECT_EQ(difference(before, allRows()), QString());
    EXPECT_TRUE(takeWritten().isEmpty());
    EXPECT_EQ(undo->undoCount(), 0);

    EXPECT_TRUE(wait(repo->rippleMove(taskId(100), Duration::fromMinutes(10))));
    // Shows that late does belong to the ripple: its end moves from 30 to 20 minutes before the
    // last time.
    EXPECT_EQ(row(QStringLiteral("late"))->end, last - Duration::fromMinutes(20));
}

} // namespace
