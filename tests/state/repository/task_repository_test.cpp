/*
 * Runs the repository's edits against the fixture's database and checks the stored rows, the undo
 * list and what the learning and tutor doubles were told. A typical test puts rows in, runs a
 * repository call to its end with wait, and compares whole rows, so a column that was lost or left
 * behind shows up. The tests in the middle go one layer down: they use EditScope inside a
 * transaction and mix its writes with raw SQL, to settle when a write may store the changed
 * columns alone. New rows are stamped with the test clock, which stands at 08:00.
 */
#include "repository_fixture.h"

#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_edit.h"

#include <algorithm>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using tavrin::test::TestRepository;
using models::HistoryEventType;

namespace {

using TaskRepositoryTest = RepoTest;

// Acts as the edit function handed to the repository: it changes a copy and leaves the row it was
// given alone. Since updatedAt changes too, an undo must bring back that column as well before the
// row equals its earlier image.
data::TaskBlock retitled(const data::TaskBlock& row, const QString& title)
{
    auto out = row;
    out.title = title;
    out.updatedAt = DateTime::now();
    return out;
}

TEST_F(TaskRepositoryTest, CreateBlockWithAnEmptySpanLastsAQuarterHourAndUndoRemovesIt)
{
    // Start and end are both 10:00, so the block is stretched to 10:15, which is the 900 planned
    // seconds checked below. The spaces around the title are kept.
    const auto b = wait(repo->createBlock(at(10), at(10), {.title = QStringLiteral("  Plan  ")}));
    EXPECT_EQ(b.start, at(10));
    EXPECT_EQ(b.end, at(10, 15));
    EXPECT_EQ(b.title, QStringLiteral("  Plan  "));
    // A new block is its own root. Rows that share a rootTaskId count as parts of one task and are
    // edited together by _mutateSynced.
    EXPECT_EQ(b.rootTaskId, b.id);
    EXPECT_EQ(b.trackId, QStringLiteral("default"));
    EXPECT_EQ(b.originalPlannedSeconds, 900);
    EXPECT_EQ(b.state, QStringLiteral("upcoming"));
    EXPECT_EQ(b.createdAt, at(8));
    EXPECT_TRUE(b.pageBlocksJson.has_value());
    const auto history = models::TaskBlockX::history(b);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].type, HistoryEventType::created);
    EXPECT_EQ(history[0].detail, QStringLiteral("Created"));
    EXPECT_EQ(row(b.id), b);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Create block"));

    wait(undo->undo());
    EXPECT_FALSE(row(b.id)); // gone for good, not in the trash
    // Redo puts back the recorded row rather than creating a new one, so the id and the creation
    // time are the same as before.
    wait(undo->redo());
    EXPECT_EQ(row(b.id), b);
}

TEST_F(TaskRepositoryTest, CreateBlockTellsTheCompanionAfterwards)
{
    const auto b = wait(repo->createBlock(at(9), at(10), {.title = QStringLiteral("Read")}));
    wait(repo->createBlock(at(11), at(12), {.title = QStringLiteral(" /Upgrade  Morning ")}));
    EXPECT_EQ(learning->created, 2);
    EXPECT_EQ(learning->texts.first(), QStringLiteral("title:") + b.id + QStringLiteral("=Read"));
    // The first block runs from 9:00 to 10:00, hence the 60. The second title is taken as a
    // command in spite of its leading space, capital letter and double space, so the tutor gets a
    // watch call for Morning and no saw call for that block.
    EXPECT_EQ(tutor->calls, (QStringList{QStringLiteral("saw Read 60"), QStringLiteral("watch Morning")}));
}

TEST_F(TaskRepositoryTest, AutomaticColoursComeFromThePalette)
{
    static const QList<quint32> palette{0xFF8B5CF6, 0xFF2DD4C7, 0xFF4C8BF5, 0xFF34D399,
                                        0xFFF5A623, 0xFFEF4A6E, 0xFF6366F1, 0xFFEC4899};
    // Fifty draws give a colour from outside the palette many chances to show. The order in which
    // the colours come is left open.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(palette.contains(repo->nextAutoColor()));
    // A colour named by the caller is stored as it is, though it is not in the palette.
    const auto given = wait(repo->createBlock(at(9), at(10), {.color = 0xFF123456}));
    EXPECT_EQ(given.colorValue, 0xFF123456);
}

TEST_F(TaskRepositoryTest, ATrayCaptureIsOneStepWhoseRedoKeepsItInTheTray)
{
    const auto b = wait(repo->createUnscheduled(QStringLiteral("Idea")));
    EXPECT_TRUE(b.unscheduled);
    // No time was given, so the block takes the clock's 08:00 and lasts one hour. These times are
    // stored even though the block is not on the schedule; the unscheduled flag tells the two
    // cases apart.
    EXPECT_EQ(b.start, at(8));
    EXPECT_EQ(b.end, at(9));
    EXPECT_EQ(row(b.id), b);
    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(learning->created, 1);

    wait(undo->undo());
    EXPECT_FALSE(row(b.id));
    wait(undo->redo());
    // The comparison covers the unscheduled flag too. A redo that lost it would move the idea from
    // the tray to 08:00 on the schedule.
    EXPECT_EQ(row(b.id), b);
}

TEST_F(TaskRepositoryTest, DuplicateGroupsTheSourceAndIsOneStep)
{
    auto src = block(QStringLiteral("src"), at(9), at(10));
    src.title = QStringLiteral("Write");
    src.checklistJson = QStringLiteral(R"([{"id":"c1","text":"Draft","done":true}])");
    put(src);

    const auto copy = wait(repo->duplicateBlock(src.id));
    // The copy starts where its source ends and keeps the length: 9:00 to 10:00 becomes 10:00 to
    // 11:00.
    EXPECT_EQ(copy.start, at(10));
    EXPECT_EQ(copy.end, at(11));
    EXPECT_EQ(copy.rootTaskId, copy.id);
    // The source had no group yet, so its own id becomes the group id. It is written to both rows,
    // which makes the duplicate a change of two rows.
    EXPECT_EQ(copy.streakGroupId, src.id);
    // The checklist item is copied but its tick is not: the source has it done, the copy starts
    // with it open.
    EXPECT_FALSE(models::TaskBlockX::checklist(copy).first().done);
    EXPECT_EQ(models::TaskBlockX::history(copy).first().detail, QStringLiteral("Duplicated from \"Write\""));
    EXPECT_EQ(row(src.id)->streakGroupId, src.id);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Duplicate block"));

    // One undo must revert both rows. If the group of the source were a separate step, the source
    // would still carry it here.
    wait(undo->undo());
    EXPECT_EQ(row(src.id), src);
    EXPECT_FALSE(row(copy.id));

    // A source with a group stays untouched.
    const auto again = wait(repo->duplicateBlock(src.id, true));
    // With true as the second argument the copy starts at the current time, 08:00 on the test
    // clock, and not at the end of its source.
    EXPECT_EQ(again.start, at(8));
    // This time the source is itself a copy and already belongs to the group named after src. The
    // new copy joins that group; no group is made from the id of again.
    const auto second = wait(repo->duplicateBlock(again.id));
    EXPECT_EQ(second.streakGroupId, src.id);

    // The error is caught by hand because its message is checked as well as its type.
    try {
        wait(repo->duplicateBlock(QStringLiteral("nope")));
        ADD_FAILURE() << "expected an error";
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No block with id nope"));
    }
}

TEST_F(TaskRepositoryTest, TrashRestoreAndEmptyTrash)
{
    const auto b = put(QStringLiteral("a"), at(9), at(10));
    wait(repo->restoreBlock(b.id));
    EXPECT_EQ(undo->undoCount(), 0); // a live block is not restored

    wait(repo->deleteBlock(b.id));
    // Deleting sets a flag and leaves the row in the table, which is what lets restoreBlock bring
    // it back.
    EXPECT_TRUE(row(b.id)->deleted);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Delete block"));
    // An unknown id is passed over here without an error or a step, whereas duplicateBlock throws
    // for one.
    wait(repo->deleteBlock(QStringLiteral("missing")));
    EXPECT_EQ(undo->undoCount(), 1);

    // Emptying the trash removes the row itself and records no step, so the newest step is still
    // the deletion.
    wait(repo->emptyTrash());
    EXPECT_FALSE(row(b.id));
    EXPECT_EQ(undo->undoCount(), 1);
    // The deletion's before image holds the whole live row. That is enough to insert it again
    // although the table no longer has it, and it comes back as not deleted.
    wait(undo->undo());
    EXPECT_EQ(row(b.id), b);

    wait(repo->deleteBlock(b.id));
    wait(repo->restoreBlock(b.id));
    EXPECT_FALSE(row(b.id)->deleted);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Restore block"));
}

TEST_F(TaskRepositoryTest, ASyncedEditReachesEveryPartAndOneUndoRestoresThem)
{
    QList<data::TaskBlock> parts;
    for (int i = 0; i < 3; ++i) {
        auto p = block(QStringLiteral("p%1").arg(i), at(9 + i), at(9 + i, 30));
        // All three parts point to p0 as their root, p0 included, and lie at 9:00, 10:00 and
        // 11:00. The row named other is not given this root, so the edit must pass it by.
        p.rootTaskId = QStringLiteral("p0");
        put(p);
        parts.append(p);
    }
    auto other = put(QStringLiteral("other"), at(14), at(15));

    // The edit is asked for on the middle part, to show that it reaches the root as well as the
    // later part. The row returned is the one whose id was passed in, not the root.
    const auto changed = wait(repo->_mutateSynced(
        QStringLiteral("p1"), [](const data::TaskBlock& r) { return retitled(r, QStringLiteral("Shared")); },
        QStringLiteral("Rename block")));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->id, QStringLiteral("p1"));
    for (const auto& p : parts) {
        EXPECT_EQ(row(p.id)->title, QStringLiteral("Shared"));
        EXPECT_EQ(row(p.id)->start, p.start); // each part keeps its own times
    }
    EXPECT_EQ(row(other.id), other);
    EXPECT_EQ(undo->undoCount(), 1);

    // Three rows were written but one step was recorded, so a single undo has to restore them all,
    // with their old update times.
    wait(undo->undo());
    for (const auto& p : parts)
        EXPECT_EQ(row(p.id), p);
}

TEST_F(TaskRepositoryTest, AFailingEditLeavesNoChangeAndNoStep)
{
    for (int i = 0; i < 3; ++i) {
        auto p = block(QStringLiteral("p%1").arg(i), at(9 + i), at(9 + i, 30));
        p.rootTaskId = QStringLiteral("p0");
        put(p);
    }
    // Taken before the first failure and used for all three attempts below, since each of them
    // must leave the table exactly like this.
    const auto before = rows();

    // The edit itself fails on the last part.
    EXPECT_THROW(wait(repo->_mutateSynced(
                     QStringLiteral("p0"),
                     [](const data::TaskBlock& r) {
                         // Two of the three parts can be edited and the third cannot. The error
                         // must reach the caller with its type kept, and no part may stay renamed.
                         if (r.id == QStringLiteral("p2"))
                             throw FormatError(QStringLiteral("unreadable"));
                         return retitled(r, QStringLiteral("Half"));
                     },
                     QStringLiteral("Rename block"))),
                 FormatError);
    EXPECT_EQ(rows(), before);

    // The database refuses the last write.
    failWritesOf(QStringLiteral("p2"));
    EXPECT_THROW(wait(repo->_mutateSynced(
                     QStringLiteral("p0"), [](const data::TaskBlock& r) { return retitled(r, QStringLiteral("Half")); },
                     QStringLiteral("Rename block"))),
                 std::exception);
    EXPECT_EQ(rows(), before);

    // A duplicate whose new row is refused leaves its source ungrouped.
    failWritesOf(QStringLiteral("00000000-0000-4000-8000-000000000001"));
    EXPECT_THROW(wait(repo->duplicateBlock(QStringLiteral("p0"))), std::exception);
    EXPECT_EQ(rows(), before);
    // Three edits failed and none left a step. A step without its writes would make the next undo
    // revert a change that never took place.
    EXPECT_EQ(undo->undoCount(), 0);
    EXPECT_FALSE(undo->state().canUndo);
}

TEST_F(TaskRepositoryTest, TwoEditsOfOneRowKeepBothChanges)
{
    put(QStringLiteral("a"), at(9), at(10));
    // Both edits are started before either is waited for. If the second worked on a copy read
    // before the first had written, its result would still carry the old title.
    auto first = repo->_mutate(
        QStringLiteral("a"), [](const data::TaskBlock& r) { return retitled(r, QStringLiteral("New title")); },
        QStringLiteral("Rename block"));
    auto second = repo->_mutate(
        QStringLiteral("a"),
        [](const data::TaskBlock& r) {
            auto out = r;
            out.description = QStringLiteral("Notes");
            return out;
        },
        QStringLiteral("Edit notes"));
    wait(std::move(first));
    wait(std::move(second));
    const auto stored = row(QStringLiteral("a"));
    EXPECT_EQ(stored->title, QStringLiteral("New title"));
    EXPECT_EQ(stored->description, QStringLiteral("Notes"));

    // Undoing the second keeps the first.
    wait(undo->undo());
    // The step for the notes puts back the description alone. Writing its whole before image would
    // not hurt here, but the title must in any case be the one the first edit stored.
    EXPECT_EQ(row(QStringLiteral("a"))->title, QStringLiteral("New title"));
    EXPECT_EQ(row(QStringLiteral("a"))->description, QString());
}

// An edit writes only the columns it changed; whatever else happened to the
// row within the same edit, the stored row is the one it wrote last.
TEST_F(TaskRepositoryTest, WritesInOneEditStoreTheWholeRowTheyWereGiven)
{
    auto a = block(QStringLiteral("a"), at(9), at(10));
    a.description = QStringLiteral("Notes");
    put(a);
    put(QStringLiteral("b"), at(11), at(12));
    put(QStringLiteral("c"), at(13), at(14));
    // The scope and the raw statements share one executor, so the statements can change rows
    // behind the scope's back within the same transaction.
    const auto written = wait(db->transaction([](sql::Executor& e) {
        EditScope s(e, QStringLiteral("Edit"));
        const auto rowA = s.block(QStringLiteral("a"));
        // A second write over the same stored row takes back what the first changed.
        auto first = *rowA;
        first.title = QStringLiteral("First");
        first.description = QStringLiteral("Changed");
        s.write(first, rowA);
        auto second = *rowA;
        second.title = QStringLiteral("Second");
        // The store now says Changed, while second still says Notes, like rowA. Comparing second
        // with rowA would find a new title and nothing else, and Changed would stay in the table.
        // The scope has to allow for its own earlier write of the row.
        s.write(second, rowA);
        // A row removed meanwhile comes back whole.
        const auto rowB = s.block(QStringLiteral("b"));
        data::deleteRows<data::TaskBlock>(e, data::byId(QStringLiteral("b")));
        auto back = *rowB;
        back.title = QStringLiteral("Back");
        // The row was deleted after it was read, so an update of the title would match nothing.
        // The write has to insert the row with all its columns.
        s.write(back, rowB);
        // A column changed outside the scope after the read is written back too.
        const auto rowC = s.block(QStringLiteral("c"));
        e.execute(QStringLiteral("UPDATE \"task_blocks\" SET \"description\" = 'Outside' WHERE \"id\" = 'c'"), {},
                  {QStringLiteral("task_blocks")}, sql::WriteKind::UpdateOrDelete);
        auto third = *rowC;
        third.title = QStringLiteral("Third");
        // third was copied from rowC, where the description is empty. The text Outside must
        // therefore be replaced, although the edit itself touched the title alone.
        s.write(third, rowC);
        // The rows are handed out of the transaction so that they can be compared with what is
        // stored once it has been committed.
        return std::tuple{second, back, third};
    }));
    EXPECT_EQ(row(QStringLiteral("a")), std::get<0>(written));
    EXPECT_EQ(row(QStringLiteral("a"))->description, QStringLiteral("Notes"));
    EXPECT_EQ(row(QStringLiteral("b")), std::get<1>(written));
    EXPECT_EQ(row(QStringLiteral("c")), std::get<2>(written));
    EXPECT_EQ(row(QStringLiteral("c"))->description, QString());
}

// An edit that reads several rows and then writes each knows every row it
// read while only its own writes of other rows came between; a write from
// outside or a rollback in between makes the next row be written whole, so
// that what the edit wrote is what is stored.
TEST_F(TaskRepositoryTest, RowsReadTogetherAndWrittenEachAreStoredAsWritten)
{
    for (const char* id : {"a", "b", "c", "d", "e"})
        put(QString::fromLatin1(id), at(9), at(10));
    const auto written = wait(db->transaction([](sql::Executor& e) {
        EditScope s(e, QStringLiteral("Edit"));
        QList<data::TaskBlock> rows;
        for (const char* id : {"a", "b", "c", "d", "e"})
            rows.append(*s.block(QString::fromLatin1(id)));
        // Takes the row by value, so the images in rows stay as they were read and can be passed
        // to write as the old state.
        const auto change = [](data::TaskBlock row, const QString& title) {
            row.title = title;
            return row;
        };
        QList<data::TaskBlock> out;
        out << change(rows[0], QStringLiteral("A")) << change(rows[1], QStringLiteral("B"));
        s.write(out[0], rows[0]);
        // The write of a came between the read of b and this one. It touched another row, so the
        // image of b still matches the store.
        s.write(out[1], rows[1]);
        // Set back by outside writes the edit did not make: its images of
        // c and d are older than the store.
        e.execute(QStringLiteral("UPDATE \"task_blocks\" SET \"color_value\" = 7, \"description\" = 'Outside' "
                                 "WHERE \"id\" IN ('c', 'd')"),
                  {}, {QStringLiteral("task_blocks")}, sql::WriteKind::UpdateOrDelete);
        out << change(rows[2], QStringLiteral("C"));
        // out[2] holds the colour and the description from before the outside update. Both must be
        // written back along with the title, or the row would keep 7 and Outside.
        s.write(out[2], rows[2]);
        out << change(rows[3], QStringLiteral("D"));
        s.write(out[3], rows[3]);
        try {
            e.transaction([&](sql::Executor& inner) {
                inner.execute(QStringLiteral("UPDATE \"task_blocks\" SET \"priority\" = 'high' WHERE \"id\" = 'e'"), {},
                              {QStringLiteral("task_blocks")}, sql::WriteKind::UpdateOrDelete);
                s.write(change(rows[4], QStringLiteral("Rolled back")), rows[4]);
                // The throw rolls back the inner transaction, so the title Rolled back and the
                // priority high both leave the store. Whatever the scope noted about e in there is
                // no longer true.
                throw FormatError(QStringLiteral("given up"));
            });
        } catch (const FormatError&) {
        }
        out << change(rows[4], QStringLiteral("E"));
        // This repeats the value that has just been rolled back. A scope that still believed in
        // the inner write could take high as already stored and leave it out, and the row would
        // keep its old priority.
        out[4].priority = QStringLiteral("high");
        s.write(out[4], rows[4]);
        return out;
    }));
    for (const auto& w : written)
        EXPECT_EQ(row(w.id), w) << w.id.toStdString();
}

// Rows an edit finds by a query are known to it as rows read one by one: a
// write of one stores the columns it changed, not the whole row (a row that
// has gathered a long history costs its change alone), unless something
// else wrote since the read.
TEST_F(TaskRepositoryTest, RowsFoundByAQueryInAnEditAreWrittenInTheColumnsTheyChange)
{
    for (const char* id : {"a", "b", "c"}) {
        auto b = block(QString::fromLatin1(id), at(9), at(10));
        b.historyJson = QStringLiteral("[{\"type\":\"moved\"}]");
        put(b);
    }
    const auto [written, whole] = wait(db->transaction([](sql::Executor& e) {
        // SQLite fires this trigger when an update names history_json in its SET list, even if the
        // value stays the same. The loop below changes titles alone, so an id in whole_writes
        // means that the row was written whole.
        e.exec(QStringLiteral("CREATE TEMP TABLE whole_writes(id TEXT);"
                              "CREATE TEMP TRIGGER whole_write AFTER UPDATE OF \"history_json\" ON \"task_blocks\" "
                              "BEGIN INSERT INTO whole_writes VALUES (new.id); END"));
        EditScope s(e, QStringLiteral("Edit"));
        // The condition holds for each of the three rows. The order puts c last, so the outside
        // update made for it comes after a and b have been written and cannot make them whole
        // writes too.
        const auto rows = s.blocks(sql::col(u"id") != sql::val(QStringLiteral("x")), {sql::OrderTerm{sql::col(u"id")}});
        QList<data::TaskBlock> out;
        for (const auto& r : rows) {
            // The outside write falls between the query that read c and the write of c, so the
            // image from the query is out of date by then.
            if (r.id == u"c")
                e.execute(QStringLiteral("UPDATE \"task_blocks\" SET \"description\" = 'Outside' WHERE \"id\" = 'c'"),
                          {}, {QStringLiteral("task_blocks")}, sql::WriteKind::UpdateOrDelete);
            auto changed = r;
            changed.title = QStringLiteral("New ") + r.id;
            s.write(changed, r);
            out << changed;
        }
        QStringList wholeIds;
        e.forEachRow(QStringLiteral("SELECT id FROM whole_writes ORDER BY id"), {},
                     [&](const sql::Row& row) { wholeIds << std::get<QString>(row.at(0)); });
        // A temporary trigger lasts as long as the connection. Dropping it here keeps later writes
        // from firing it.
        e.exec(QStringLiteral("DROP TRIGGER whole_write; DROP TABLE whole_writes"));
        return std::pair{out, wholeIds};
    }));
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(whole, QStringList{QStringLiteral("c")});  // only the row written from outside since its read
    for (const auto& w : written)
        EXPECT_EQ(row(w.id), w) << w.id.toStdString();
}

// A row read again within one edit is read anew once anything was written or
// rolled back since.
TEST_F(TaskRepositoryTest, ARowReadAgainInOneEditIsAsStoredThen)
{
    put(QStringLiteral("a"), at(9), at(10));
    const auto titles = wait(db->transaction([](sql::Executor& e) {
        EditScope s(e, QStringLiteral("Edit"));
        QStringList out;
        out << s.block(QStringLiteral("a"))->title;
        e.execute(QStringLiteral("UPDATE \"task_blocks\" SET \"title\" = 'Outside' WHERE \"id\" = 'a'"), {},
                  {QStringLiteral("task_blocks")}, sql::WriteKind::UpdateOrDelete);
        // The scope has already read this row once. It must return the title now in the store, not
        // the one it read before.
        out << s.block(QStringLiteral("a"))->title;
        try {
            e.transaction([&](sql::Executor& inner) {
                inner.execute(QStringLiteral("UPDATE \"task_blocks\" SET \"title\" = 'Inner' WHERE \"id\" = 'a'"), {},
                              {QStringLiteral("task_blocks")}, sql::WriteKind::UpdateOrDelete);
                // The scope was made on the outer executor, yet it must see what the inner
                // transaction has written so far.
                out << s.block(QStringLiteral("a"))->title;
                throw FormatError(QStringLiteral("given up"));
            });
        } catch (const FormatError&) {
        }
        // The rollback takes away Inner but not Outside, which was written before the inner
        // transaction began. Keeping the row read inside would return a title that is no longer
        // stored.
        out << s.block(QStringLiteral("a"))->title;
        out << (s.block(QStringLiteral("nope")) ? QStringLiteral("found") : QStringLiteral("none"));
        return out;
    }));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Task a"), QStringLiteral("Outside"), QStringLiteral("Inner"),
                                   QStringLiteral("Outside"), QStringLiteral("none")}));
}

TEST_F(TaskRepositoryTest, MutateOfAMissingIdWritesAndRecordsNothing)
{
    // The edit function returns its row unchanged, but it has no row to work on here. The result
    // is an empty optional and not an error.
    const auto out = wait(repo->_mutate(
        QStringLiteral("nope"), [](const data::TaskBlock& r) { return r; }, QStringLiteral("Nothing")));
    EXPECT_FALSE(out);
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(TaskRepositoryTest, WithHistoryAppendsAndStampsTheUpdate)
{
    auto b = block(QStringLiteral("a"), at(7), at(8));
    // Called without a repository object, so it works on the row passed in and stores nothing. The
    // clock's 08:00 goes into both the new event and updatedAt.
    const auto out = TestRepository::_withHistory(b, HistoryEventType::moved, QStringLiteral("x"));
    EXPECT_EQ(out.updatedAt, at(8));
    const auto events = models::TaskBlockX::history(out);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0], (models::HistoryEvent{at(8), HistoryEventType::moved, QStringLiteral("x")}));
}

TEST_F(TaskRepositoryTest, SettingsWritesAreOneReadModifyWriteEach)
{
    // A missing row is created by the first write; other columns keep their defaults.
    wait(repo->_writeSettings([](const std::optional<data::AppStat>& stored) {
        // The table has no settings row yet, so the function gets an empty optional and must cope
        // with it. The functions further down rely on the row made here and read through the
        // pointer unchecked.
        EXPECT_FALSE(stored);
        data::AppStatsCompanion c;
        c.themePackId = QStringLiteral("dusk");
        return c;
    }));
    auto stats = wait(db->getAppStats());
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->themePackId, QStringLiteral("dusk"));
    EXPECT_FALSE(stats->lastExportedAt);

    // Fifty overlapping increments of one column lose none.
    std::vector<Task<void>> runs;
    // All fifty runs are started before the first is waited for, so they do overlap.
    for (int i = 0; i < 50; ++i) {
        runs.push_back(repo->_writeSettings([](const std::optional<data::AppStat>& stored) {
            data::AppStatsCompanion c;
            // The stored text is dusk, which toInt turns into 0. The first run therefore writes 1
            // and the last one 50. Two runs that read the same number would write the same result,
            // and the total would end below 50.
            c.themePackId = QString::number(stored->themePackId.value_or(QString()).toInt() + 1);
            return c;
        }));
    }
    for (auto& r : runs)
        wait(std::move(r));
    EXPECT_EQ(wait(db->getAppStats())->themePackId, QStringLiteral("50"));
}

} // namespace
