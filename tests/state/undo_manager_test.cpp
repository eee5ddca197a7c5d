/*
 * Checks the undo manager with steps built by hand: each is a change set of before and after
 * images by row id, where an empty image means that the row did not exist. Undo writes the before
 * images and moves the step to the redo list; redo writes the after images and moves it back.
 * Recording stores no rows, so a test that looks at the tables puts them there itself. Covered are
 * the limit, the published states, overlapping calls, board items and failing writes.
 */
#include "repository_fixture.h"

#include "data/table_ops.h"
#include "platform/errors.h"

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;

namespace tavrin::state {
// Stands in the namespace of UndoState so that GoogleTest finds it by argument lookup and prints
// readable states when a comparison fails.
void PrintTo(const UndoState& s, std::ostream* os)
{
    *os << "{undo " << s.canUndo << " " << s.undoLabel.value_or(QStringLiteral("-")).toStdString() << ", redo "
        << s.canRedo << " " << s.redoLabel.value_or(QStringLiteral("-")).toStdString() << "}";
}
} // namespace tavrin::state

namespace {

class UndoManagerTest : public RepoTest {
protected:
    // A step that created the row.
    ChangeSet created(const data::TaskBlock& b, const QString& label)
    {
        ChangeSet cs;
        // With no before image, undo deletes the row; redo writes it back from the after image.
        cs.beforeBlocks.put(b.id, std::nullopt);
        cs.afterBlocks.put(b.id, b);
        cs.label = label;
        return cs;
    }

    data::BoardItem item(const QString& id)
    {
        data::BoardItem i;
        i.id = id;
        i.kind = QStringLiteral("note");
        i.x = 1;
        i.y = 2;
        i.width = 100;
        i.height = 50;
        i.createdAt = at(8);
        i.updatedAt = at(8);
        return i;
    }
};

TEST_F(UndoManagerTest, KeepsTheNewest200Steps)
{
    // Records steps 0 to 200, one more than the limit, so step 0 falls out. The rows are never
    // stored, and undoing such a step still succeeds.
    for (int i = 0; i < 201; ++i)
        undo->record(created(block(QStringLiteral("r%1").arg(i), at(9), at(10)), QStringLiteral("Step %1").arg(i)));
    EXPECT_EQ(undo->undoCount(), 200);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Step 200"));

    for (int i = 0; i < 200; ++i)
        wait(undo->undo());
    EXPECT_FALSE(undo->state().canUndo);
    EXPECT_EQ(undo->redoCount(), 200);
    // The oldest step was dropped: the last one undone is step 1.
    EXPECT_EQ(undo->state().redoLabel, QStringLiteral("Step 1"));

    // With nothing left to undo the call completes and leaves the redo list as it is.
    wait(undo->undo());
    EXPECT_EQ(undo->redoCount(), 200);
}

TEST_F(UndoManagerTest, StatesAfterUndoRedoAndANewStep)
{
    QList<UndoState> seen;
    auto sub = undo->states().listen([&](const UndoState& s) { seen.append(s); });
    const auto b = put(QStringLiteral("a"), at(9), at(10));
    undo->record(created(b, QStringLiteral("Create block")));

    wait(undo->undo());
    EXPECT_FALSE(row(QStringLiteral("a")));
    // The fields are canUndo, canRedo, undoLabel and redoLabel.
    EXPECT_EQ(undo->state(), (UndoState{false, true, std::nullopt, QStringLiteral("Create block")}));

    wait(undo->redo());
    EXPECT_EQ(row(QStringLiteral("a")), b);
    EXPECT_EQ(undo->state(), (UndoState{true, false, QStringLiteral("Create block"), std::nullopt}));

    wait(undo->undo());
    // A new step after an undo clears the redo list, as the undone step no longer follows from the
    // present rows.
    undo->record(created(block(QStringLiteral("b"), at(9), at(10)), QStringLiteral("Other")));
    EXPECT_FALSE(undo->state().canRedo);
    // One state each for record, undo, redo, undo and record; subscribing and putting the row add
    // none.
    EXPECT_EQ(seen.size(), 5);
    EXPECT_EQ(seen.back().undoLabel, QStringLiteral("Other"));
}

TEST_F(UndoManagerTest, QuickCallsRevertDifferentStepsInOrder)
{
    const auto a = put(QStringLiteral("a"), at(9), at(10));
    const auto b = put(QStringLiteral("b"), at(10), at(11));
    undo->record(created(a, QStringLiteral("A")));
    undo->record(created(b, QStringLiteral("B")));
    // The second call is made before the first is awaited, so each must claim its own step: B goes
    // first, then A, which leaves A on top of the redo list.
    auto first = undo->undo();
    auto second = undo->undo();
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(undo->state().redoLabel, QStringLiteral("A"));
    EXPECT_EQ(undo->redoCount(), 2);
}

TEST_F(UndoManagerTest, UndoingAnItemRemovalBringsBackTheItemButNotItsConnections)
{
    const auto one = item(QStringLiteral("i1"));
    const auto two = item(QStringLiteral("i2"));
    wait(db->upsertBoardItem(one.toCompanion()));
    wait(db->upsertBoardItem(two.toCompanion()));
    data::BoardConnection c;
    c.id = QStringLiteral("c1");
    c.fromItemId = one.id;
    c.toItemId = two.id;
    c.createdAt = at(8);
    wait(db->upsertBoardConnection(c.toCompanion()));
    // Takes the connection c1 away with the item. The step below holds an image of the item only,
    // so undo has nothing to restore c1 from.
    wait(db->deleteBoardItem(one.id));

    ChangeSet cs;
    cs.beforeBoardItems.put(one.id, one);
    cs.afterBoardItems.put(one.id, std::nullopt);
    cs.label = QStringLiteral("Remove item");
    undo->record(cs);

    wait(undo->undo());
    EXPECT_EQ(wait(db->getBoardItem(one.id)), one);
    EXPECT_TRUE(wait(db->getBoardConnections()).isEmpty());
    wait(undo->redo());
    EXPECT_FALSE(wait(db->getBoardItem(one.id)));
}

TEST_F(UndoManagerTest, AFailedUndoWritesNothingAndKeepsItsStep)
{
    const auto a = put(QStringLiteral("a"), at(9), at(10));
    auto moved = a;
    moved.start = at(12);
    moved.end = at(13);
    // Brings the table in line with the after image, so the row has something to be undone from.
    put(moved);
    ChangeSet cs;
    cs.beforeBlocks.put(QStringLiteral("a"), a);
    // This row is not in the table; undo has to write it, and that is the write made to fail
    // below.
    cs.beforeBlocks.put(QStringLiteral("bad"), block(QStringLiteral("bad"), at(9), at(10)));
    cs.afterBlocks.put(QStringLiteral("a"), moved);
    cs.afterBlocks.put(QStringLiteral("bad"), std::nullopt);
    cs.label = QStringLiteral("Two rows");
    undo->record(cs);
    failWritesOf(QStringLiteral("bad"));

    EXPECT_THROW(wait(undo->undo()), std::exception);
    // The first image was rolled back with the second.
    EXPECT_EQ(row(QStringLiteral("a")), moved);
    // The step stays on the undo list and nothing moves to redo, so the undo can be tried again.
    EXPECT_EQ(undo->state(), (UndoState{true, false, QStringLiteral("Two rows"), std::nullopt}));
}

TEST_F(UndoManagerTest, AFailedUndoIsDroppedWhenTheListsChangedMeanwhile)
{
    undo->record(created(put(QStringLiteral("bad"), at(9), at(10)), QStringLiteral("Doomed")));
    // Undoing "Doomed" means deleting its row, so the trigger refuses deletes.
    wait(db->run([](sql::Executor& e) {
        e.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON task_blocks "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));
    // Not awaited, so that the next step is recorded while this undo is still under way.
    auto pending = undo->undo();
    undo->record(created(block(QStringLiteral("x"), at(9), at(10)), QStringLiteral("Newer")));
    EXPECT_THROW(wait(std::move(pending)), std::exception);
    // Only the newer step is left: the failed one returns to neither list, unlike a failure during
    // which the lists stayed the same.
    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->state(), (UndoState{true, false, QStringLiteral("Newer"), std::nullopt}));
}

} // namespace
