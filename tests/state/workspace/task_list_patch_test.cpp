// The watched list of all tasks is patched after each write rather than read
// again; whatever the edit, it must stay exactly what the whole query gives.
#include "state/repository/repository_fixture.h"

#include "data/table_ops.h"
#include "state/repository/row_writes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using tavrin::data::TaskBlock;
using tavrin::test::drainEvents;
using tavrin::test::waitUntil;

namespace {

// Watches the list of all tasks straight from the database, with no providers between. Each test
// makes its rows, calls listen(), edits, and compares the list delivered last with a whole read.
class TaskListPatch : public test::RepoTest {
protected:
    // Holding a list here also keeps its rows shared. That decides how the next write can be
    // applied: a list still held must stay as it is, one let go of may be changed in place.
    QList<data::SharedRows<TaskBlock>> seen;
    Subscription sub;
    bool keepOnlyLatest = false;  // else every delivered list is kept

    void everyKindOfEdit();

    void listen()
    {
        sub = db->watchAll().listen([this](const data::SharedRows<TaskBlock>& rows) { seen.append(rows); });
        // Waits for the first list, so that the edits after it are changes to a list already
        // delivered. It also gives matchesTable() and the tests a last element to use.
        ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    }

    // The list delivered last, once it equals a fresh read of the table.
    bool matchesTable()
    {
        // The read is a separate query, so it does not lean on the patched list it is compared
        // with.
        const QList<TaskBlock> whole = wait(db->getAllBlocks());
        // Needs listen() to have run, since back() must not be called on an empty list. Several
        // lists may come for one edit; the wait goes on until the last of them is right.
        return waitUntil([&] { return seen.back() == whole; });
    }

    // Ids alone, in list order: enough to see in a failure which row is missing or out of place.
    static QStringList idsOf(const data::SharedRows<TaskBlock>& rows)
    {
        QStringList out;
        for (const TaskBlock& b : rows)
            out << b.id;
        return out;
    }
};

// Runs every kind of edit, checking the list after each one against the table.
void TaskListPatch::everyKindOfEdit()
{
    // Makes t00 to t89 between 09:00 and 13:39. Rows forty apart start together, such as t00, t40
    // and t80 at 09:00, so ties occur here too. The two digits let the SQL patterns below pick ten
    // ids at a time.
    for (int i = 0; i < 90; ++i)
        put(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), at(9 + i % 5, i % 40), at(9 + i % 5, i % 40 + 15));
    // Equal starts: the list keeps the table's order among them.
    put(QStringLiteral("tie-b"), at(12), at(13));
    // Written after tie-b though its id sorts before it, so an order by id and the order of
    // writing would give different lists.
    put(QStringLiteral("tie-a"), at(12), at(14));
    // Called after the rows are in, so the first list already has them and the steps below start
    // from a full one.
    listen();

    // One transaction moving every `step`-th row.
    const auto moveEvery = [this](int step, Duration delta) {
        // The step and the delta are captured by value, because the returned function runs long
        // after moveEvery has returned.
        return [this, step, delta] {
            wait(db->transaction([step, delta](sql::Executor& e) {
                // Read inside the transaction, so the new times are worked out from the same state
                // they are written to.
                const QList<TaskBlock> all = data::q::getAllBlocks(e);
                // Counts places in the list and not ids: a step of 2 takes the first, third and
                // fifth row and so on, a step of 1 takes each row.
                for (qsizetype i = 0; i < all.size(); i += step) {
                    data::TaskBlocksCompanion c;
                    c.start = all[i].start + delta;
                    c.end = all[i].end + delta;
                    data::updateRows(e, c, data::byId(all[i].id));
                }
            }));
        };
    };
    // Filled in by the first step and looked up after the last one. It is declared before the
    // steps because they capture it by reference.
    QString created;
    // The order column gets the most attention, as a changed start means a new place in the list.
    // For example, t00 moved three hours from 09:00 lands at 12:00 among tie-a, tie-b and tie-c,
    // where the start alone does not settle its place.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"insert", [&] { created = wait(repo->createBlock(at(10, 5), at(10, 35))).id; }},
        {"insert at an equal start", [&] { put(QStringLiteral("tie-c"), at(12), at(12, 30)); }},
        {"title", [&] { wait(repo->setTitle(QStringLiteral("t07"), QStringLiteral("Renamed"))); }},
        {"move later (the order column)", [&] { wait(repo->moveBlock(QStringLiteral("t03"), Duration::fromHours(5))); }},
        {"move earlier", [&] { wait(repo->moveBlock(QStringLiteral("t28"), Duration::fromHours(-3))); }},
        {"move onto a tie", [&] { wait(repo->moveBlock(QStringLiteral("t00"), Duration::fromHours(3))); }},
        {"delete (leaves the list)", [&] { wait(repo->deleteBlock(QStringLiteral("t11"))); }},
        {"undo the delete", [&] { wait(undo->undo()); }},
        {"redo it", [&] { wait(undo->redo()); }},
        {"restore from the trash", [&] { wait(repo->restoreBlock(QStringLiteral("t11"))); }},
        {"undo a move", [&] {
             // The move and its undo are checked together, so the row must be back where it was,
             // even if the list passed through the moved state.
             wait(repo->moveBlock(QStringLiteral("t15"), Duration::fromHours(2)));
             wait(undo->undo());
         }},
        {"remove for good", [&] { wait(db->hardDeleteBlock(QStringLiteral("t20"))); }},
        {"many rows in one transaction", moveEvery(2, Duration::fromMinutes(7))},
        {"more rows than a patch takes", moveEvery(1, Duration::fromMinutes(-3))},
        {"a few rows in one transaction", [&] {
             wait(db->transaction([](sql::Executor& e) {
                 // Three rows given one and the same start, so they land side by side and their
                 // order among themselves must also be right.
                 for (const char* id : {"t01", "t02", "tie-b"}) {
                     data::TaskBlocksCompanion c;
                     c.start = DateTime::local(2025, 3, 9, 6, 0);
                     data::updateRows(e, c, data::byId(QString::fromLatin1(id)));
                 }
                 // Raw SQL in the same transaction as the three updates: the list has to lose one
                 // row and move three others for a single commit.
                 e.execute(QStringLiteral("DELETE FROM \"task_blocks\" WHERE \"id\" = 't05'"), {},
                           {QStringLiteral("task_blocks")}, sql::WriteKind::UpdateOrDelete);
             }));
         }},
        {"a transaction rolled back in part", [&] {
             wait(db->transaction([](sql::Executor& e) {
                 data::TaskBlocksCompanion c;
                 c.title = QStringLiteral("kept");
                 data::updateRows(e, c, data::byId(QStringLiteral("t06")));
                 // The inner transaction is undone by the throw, and the catch keeps the outer one
                 // going. The title of t06 is therefore stored, while the new start of t08 is not
                 // and must not show in the list either.
                 try {
                     e.transaction([](sql::Executor& inner) {
                         data::TaskBlocksCompanion gone;
                         gone.start = DateTime::local(2025, 3, 1, 1, 0);
                         data::updateRows(inner, gone, data::byId(QStringLiteral("t08")));
                         throw BadState(QStringLiteral("undo this part"));
                     });
                 } catch (const BadState&) {
                 }
             }));
         }},
        {"custom SQL", [&] {
             // Takes a minute off the start of t10 to t19. The new values are worked out by
             // SQLite, so they are not known from the statement's arguments.
             wait(db->customWrite(QStringLiteral("UPDATE \"task_blocks\" SET \"start\" = \"start\" - 60 WHERE \"id\" LIKE 't1%'"),
                                  {}, {QStringLiteral("task_blocks")}));
         }},
        {"a ripple", [&] { wait(repo->rippleMove(QStringLiteral("t30"), Duration::fromMinutes(10))); }},
        {"undo the ripple", [&] { wait(undo->undo()); }},
        {"redo it", [&] { wait(undo->redo()); }},
        {"a group move", [&] {
             // The three rows come from different places in the list and all go to the next day.
             wait(repo->moveMany({QStringLiteral("t40"), QStringLiteral("t41"), QStringLiteral("tie-a")},
                                 Duration::fromDays(1)));
         }},
        {"a colour change of many", [&] {
             // The colour does not decide the order, so these rows change but keep their places.
             wait(repo->setColorMany({QStringLiteral("t42"), QStringLiteral("t43"), QStringLiteral("t44")}, 0xFF123456u));
         }},
        {"a delete of many (a column the list filters on)", [&] {
             wait(repo->deleteBlocks({QStringLiteral("t45"), QStringLiteral("t46")}));
         }},
        {"undo it", [&] { wait(undo->undo()); }},
        {"a known change, then a plain write of one of its rows", [&] {
             wait(db->transaction([](sql::Executor& e) {
                 // Moves both ends of t47 and t48 by 600 seconds, ten minutes. Unlike plain SQL,
                 // this write says which rows it changes and by how much.
                 const state::RowsWrite shift(state::idListed({QStringLiteral("t47"), QStringLiteral("t48")}),
                                              {{QStringLiteral("start"), qint64(600), true},
                                               {QStringLiteral("end"), qint64(600), true}});
                 shift.write(e);
                 data::TaskBlocksCompanion c;
                 c.title = QStringLiteral("written after");
                 // Sets the start of t48 outright after the shift. The later write must win for
                 // the start, while the end of t48 keeps its ten minutes and t47 keeps the whole
                 // shift.
                 c.start = DateTime::local(2025, 3, 9, 5, 0);
                 data::updateRows(e, c, data::byId(QStringLiteral("t48")));
             }));
         }},
        {"two known changes of one row in one job", [&] {
             wait(db->transaction([](sql::Executor& e) {
                 // The amount is in seconds and is applied to start and end alike, so a task keeps
                 // its length.
                 const auto shift = [&e](QStringList ids, qint64 seconds) {
                     state::RowsWrite(state::idListed(ids), {{QStringLiteral("start"), seconds, true},
                                                             {QStringLiteral("end"), seconds, true}})
                         .write(e);
                 };
                 shift({QStringLiteral("t50"), QStringLiteral("t51")}, 1800);
                 // The row t51 is in both calls, so the shifts must add up: 1800 and 2400 make
                 // 4200 seconds, against 1800 for t50 and 2400 for t52.
                 shift({QStringLiteral("t51"), QStringLiteral("t52")}, 2400);
             }));
         }},
        {"shifts that cross in one job", [&] {
             wait(db->transaction([](sql::Executor& e) {
                 // One pair goes two hours later and the next pair two hours earlier, so a single
                 // job moves rows in both directions through the order.
                 state::RowsWrite(state::idListed({QStringLiteral("t53"), QStringLiteral("t54")}),
                                  {{QStringLiteral("start"), qint64(7200), true}, {QStringLiteral("end"), qint64(7200), true}})
                     .write(e);
                 state::RowsWrite(state::idListed({QStringLiteral("t55"), QStringLiteral("t56")}),
                                  {{QStringLiteral("start"), qint64(-7200), true}, {QStringLiteral("end"), qint64(-7200), true}})
                     .write(e);
             }));
         }},
        {"a write whose rows are not named", [&] {
             wait(db->run([](sql::Executor& e) {
                 e.exec(QStringLiteral("UPDATE \"task_blocks\" SET \"title\" = 'all' WHERE \"id\" LIKE 't2%'"));
                 // Tells only that the table changed. The rows, t21 to t29 by now since t20 was
                 // removed for good, have to be found by reading.
                 e.markChanged({QStringLiteral("task_blocks")});
             }));
         }},
    };
    // Each step starts from the table the earlier ones left, so the order is part of the test: an
    // undo or a redo acts on the step just before it.
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        EXPECT_TRUE(matchesTable()) << idsOf(seen.back()).join(u' ').toStdString();
        // Drops the older lists only after the check, and keeps the last one, since matchesTable()
        // and the next step need it.
        if (keepOnlyLatest)
            seen.erase(seen.begin(), seen.end() - 1);
    }
    // The task made by the first step has gone through the whole run and must still be listed.
    EXPECT_TRUE(idsOf(seen.back()).contains(created));
}

// The flag stays false here, so seen holds on to each delivered list and a patch has to leave
// those rows as they are.
TEST_F(TaskListPatch, EveryKindOfEditKeepsTheListEqualToTheTable)
{
    everyKindOfEdit();
}

// Let go of, an older list is patched in place by the worker: every edit
// must leave it just as a new list would be.
TEST_F(TaskListPatch, EveryKindOfEditKeepsTheListEqualToTheTableWhenOlderListsAreLetGo)
{
    // Set before the run, because the flag is read after each step.
    keepOnlyLatest = true;
    everyKindOfEdit();
}

// Patched in place, the list a listener still holds never changes under it.
TEST_F(TaskListPatch, AListAListenerHoldsIsNeverChanged)
{
    for (int i = 0; i < 12; ++i)
        put(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), at(9, i * 3), at(9, i * 3 + 2));
    keepOnlyLatest = true;
    listen();
    // Shares its rows with the delivered list, while the copy below stands apart. If a patch wrote
    // into shared rows, held would change and the copy would not.
    const data::SharedRows<TaskBlock> held = seen.back();
    const QList<TaskBlock> copy = held.toList();  // its own rows
    for (int i = 0; i < 6; ++i) {
        wait(repo->setTitle(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Renamed %1").arg(i)));
        // Goes back and forth: t10 starts at 09:30, is moved to 10:20 when i is even and back when
        // it is odd. It passes t11 at 09:33 each time, so rows change places as well as contents.
        wait(repo->moveBlock(QStringLiteral("t10"), Duration::fromMinutes(i % 2 ? -50 : 50)));
        ASSERT_TRUE(matchesTable());
        // Lets go of the other lists, so that held is the one older list still in use when the
        // next edit comes.
        seen.erase(seen.begin(), seen.end() - 1);
        EXPECT_TRUE(held == copy) << i;
    }
}

TEST_F(TaskListPatch, RowsAWriteLeftAloneAreNotReadAgain)
{
    for (int i = 0; i < 20; ++i)
        put(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), at(9, i * 2), at(9, i * 2 + 1));
    listen();
    // Holds the old rows through the edit, so the memory of their texts cannot be used again for
    // new ones and make the addresses below agree by chance.
    const data::SharedRows<TaskBlock> before = seen.back();
    wait(repo->setTitle(QStringLiteral("t04"), QStringLiteral("Renamed")));
    ASSERT_TRUE(matchesTable());
    const data::SharedRows<TaskBlock>& after = seen.back();
    // Checked first and fatally, since the loop uses one index for both lists. The rename moves no
    // row, so the same index means the same task.
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        // A row read again would carry new copies of its texts; the renamed
        // one is changed where it is held, from the values written.
        EXPECT_EQ(after[i].rootTaskId.constData(), before[i].rootTaskId.constData()) << after[i].id.toStdString();
        // Holds in both directions: t04 has the new title, and no other row has it.
        EXPECT_EQ(after[i].title == QStringLiteral("Renamed"), after[i].id == QStringLiteral("t04"));
    }
}

// Rows changed where they are held carry what the table stores, also where
// SQLite stores a text otherwise than given; and an edit reads its row from
// the held list only while that list is what the table holds.
TEST_F(TaskListPatch, HeldRowsChangedByAnEditEqualTheStoredOnes)
{
    for (int i = 0; i < 6; ++i)
        put(QStringLiteral("t%1").arg(i), at(9, i * 10), at(9, i * 10 + 5));
    listen();
    // The lone surrogate is half of a UTF-16 pair and has no valid UTF-8 form, so it cannot be
    // stored as given. The emoji in the first title is a whole pair and must come through.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a title", [&] { wait(repo->setTitle(QStringLiteral("t1"), QStringLiteral("Plain \U0001F600 title"))); }},
        {"a lone surrogate", [&] { wait(repo->setTitle(QStringLiteral("t2"), QString(QChar(0xD800)) + QStringLiteral("x"))); }},
        {"a move", [&] { wait(repo->moveBlock(QStringLiteral("t3"), Duration::fromMinutes(17))); }},
        {"a row written from outside, then edited", [&] {
             // Changes the row by SQL just before the edit. An edit that started from an outdated
             // held row could bring back old values.
             wait(db->customWrite(QStringLiteral("UPDATE \"task_blocks\" SET \"title\" = 'outside' WHERE \"id\" = 't4'"), {},
                                  {QStringLiteral("task_blocks")}));
             wait(repo->setTitle(QStringLiteral("t4"), QStringLiteral("outside, then here")));
         }},
        {"two edits of one row", [&] {
             // No check between the two edits, so the second may start before the list has taken
             // in the first. Both the title and the new time must be there in the end.
             wait(repo->setTitle(QStringLiteral("t5"), QStringLiteral("first")));
             wait(repo->moveBlock(QStringLiteral("t5"), Duration::fromMinutes(-3)));
         }},
    };
    for (const auto& [what, step] : steps) {
        step();
        EXPECT_TRUE(matchesTable()) << what;
    }
    const QList<TaskBlock> whole = wait(db->getAllBlocks());
    const auto t2 = std::find_if(whole.cbegin(), whole.cend(), [](const TaskBlock& b) { return b.id == u"t2"; });
    // Fatal, because the iterator is dereferenced next.
    ASSERT_NE(t2, whole.cend());
    // Stored otherwise than given: the held row is the stored one.
    EXPECT_NE(t2->title, QString(QChar(0xD800)) + QStringLiteral("x"));
}

// A ripple's rows are changed where the list holds them, not read again,
// and land where a whole read puts them.
TEST_F(TaskListPatch, RowsAShiftWroteAreChangedAsHeld)
{
    // Forty tasks, one a minute and 50 seconds long, which leaves gaps of 10 seconds between them.
    for (int i = 0; i < 40; ++i)
        put(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), at(9, i), at(9, i) + Duration::fromSeconds(50));
    // On another lane, passed by the shifted ones.
    put(QStringLiteral("side"), at(9, 30) + Duration::fromSeconds(2), at(9, 30) + Duration::fromSeconds(40),
        QStringLiteral("other"));
    listen();
    const data::SharedRows<TaskBlock> before = seen.back();
    // Five seconds take t30 from 09:30:00 to 09:30:05, past the task on the other lane at
    // 09:30:02. So the shifted rows do not just keep their places: the two must change order.
    ASSERT_TRUE(wait(repo->rippleMove(QStringLiteral("t20"), Duration::fromSeconds(5))));
    ASSERT_TRUE(matchesTable());
    const data::SharedRows<TaskBlock>& after = seen.back();
    // Kept by id and not by index, as the ripple changes the order of the rows.
    QHash<QString, const QChar*> texts;
    // The addresses stay valid because before still holds these rows.
    for (const TaskBlock& b : before)
        texts.insert(b.id, b.rootTaskId.constData());
    // The ripple does not write this text, so the same address shows that the row was carried over
    // and not read again. An id that was not there before would give a null pointer and fail.
    for (const TaskBlock& b : after)
        EXPECT_EQ(b.rootTaskId.constData(), texts.value(b.id)) << b.id.toStdString();
}

} // namespace
