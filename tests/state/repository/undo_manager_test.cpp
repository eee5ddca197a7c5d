/*
 * Checks the undo manager's two lists of steps: how they grow and are cut, how a step is written
 * back, and how undo and redo queue behind edits already under way. A step is a ChangeSet with a
 * before and an after image for each row id, where an empty image means that the row did not
 * exist. Undo stores the before images and moves the step to the redo list, and redo stores the
 * after images. The first tests record steps built by hand, so the manager can be tried without
 * the repository; the later ones let the repository record them.
 */
#include "repository_fixture.h"

#include "data/table_ops.h"
#include "models/board/board_kinds.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_moodboard.h"
#include "state/repository/task_repository_recurrence.h"

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;

namespace tavrin::state {
// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// one that holds UndoState. A label that is not set prints as a dash, which tells it from an empty
// one.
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
        // The empty before image makes undo delete the row, and the after image lets redo insert
        // it. Nothing is stored here, so a test that needs the row in the table must put it there
        // itself.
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
    // The steps run from 0 to 200, one more than is kept, so recording the last drops Step 0.
    // Their rows were never stored; undoing such a creation finds nothing to delete and still
    // succeeds.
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

    // With no step left, undo finishes without an error and leaves the redo list as it is.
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
    EXPECT_EQ(undo->state(), (UndoState{false, true, std::nullopt, QStringLiteral("Create block")}));

    wait(undo->redo());
    EXPECT_EQ(row(QStringLiteral("a")), b);
    EXPECT_EQ(undo->state(), (UndoState{true, false, QStringLiteral("Create block"), std::nullopt}));

    wait(undo->undo());
    undo->record(created(block(QStringLiteral("b"), at(9), at(10)), QStringLiteral("Other")));
    EXPECT_FALSE(undo->state().canRedo);
    // One state each for the record, the undo, the redo, the second undo and the new record.
    // Storing the row with put does not pass through the manager and adds none.
    EXPECT_EQ(seen.size(), 5);
    EXPECT_EQ(seen.back().undoLabel, QStringLiteral("Other"));
}

TEST_F(UndoManagerTest, QuickCallsRevertDifferentStepsInOrder)
{
    const auto a = put(QStringLiteral("a"), at(9), at(10));
    const auto b = put(QStringLiteral("b"), at(10), at(11));
    undo->record(created(a, QStringLiteral("A")));
    undo->record(created(b, QStringLiteral("B")));
    // Both calls are started before either is waited for. The second must take step A; if it took
    // B again, row a would stay and B would be reverted twice.
    auto first = undo->undo();
    auto second = undo->undo();
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_TRUE(rows().isEmpty());
    // A was undone last, so it is the first to be redone.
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
    // The connection goes together with its item. The step below has an image of the item alone,
    // so undo has nothing from which to bring the connection back.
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
    // The table must show the state after the step, since undoing it is meant to lead back from
    // there.
    put(moved);
    ChangeSet cs;
    cs.beforeBlocks.put(QStringLiteral("a"), a);
    // Undo has to insert this row, as it has a before image and no after image, and that is the
    // write the database will refuse.
    cs.beforeBlocks.put(QStringLiteral("bad"), block(QStringLiteral("bad"), at(9), at(10)));
    cs.afterBlocks.put(QStringLiteral("a"), moved);
    cs.afterBlocks.put(QStringLiteral("bad"), std::nullopt);
    cs.label = QStringLiteral("Two rows");
    undo->record(cs);
    failWritesOf(QStringLiteral("bad"));

    EXPECT_THROW(wait(undo->undo()), std::exception);
    // The first image was rolled back with the second.
    EXPECT_EQ(row(QStringLiteral("a")), moved);
    // The step is still the newest one to undo and has not moved to the redo list, so the undo can
    // be tried again.
    EXPECT_EQ(undo->state(), (UndoState{true, false, QStringLiteral("Two rows"), std::nullopt}));
}

TEST_F(UndoManagerTest, AFailedUndoIsDroppedWhenTheListsChangedMeanwhile)
{
    undo->record(created(put(QStringLiteral("bad"), at(9), at(10)), QStringLiteral("Doomed")));
    // Undoing a creation is a delete, which the insert and update triggers of failWritesOf do not
    // stop, so the test adds one for deletes.
    wait(db->run([](sql::Executor& e) {
        e.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON task_blocks "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));
    auto pending = undo->undo();
    // The new step is recorded while the undo is still pending. When that fails, its step is
    // dropped: put back on top of Newer, it would be out of order.
    undo->record(created(block(QStringLiteral("x"), at(9), at(10)), QStringLiteral("Newer")));
    EXPECT_THROW(wait(std::move(pending)), std::exception);
    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->state(), (UndoState{true, false, QStringLiteral("Newer"), std::nullopt}));
}

// ---- undo and redo against edits in flight ----

TEST_F(UndoManagerTest, UndoWaitsForTheEditIssuedBeforeIt)
{
    using Edit = std::function<Task<std::optional<data::TaskBlock>>(const QString& id)>;
    // The label is the one the undone step must show, and it also names the case in a failure
    // message.
    struct Case {
        const char* label;
        Edit edit;
    };
    // A sub-task records two steps from its own transaction.
    const QList<Case> cases = {
        {"Rename block", [&](const QString& id) { return repo->setTitle(id, QStringLiteral("Plan well")); }},
        {"Move block", [&](const QString& id) { return repo->moveBlock(id, Duration::fromHours(2)); }},
        {"Set parent", [&](const QString& id) { return repo->addSubtask(id, QStringLiteral("Step")); }},
    };
    for (const auto& c : cases) {
        // Steps left by the case before would otherwise stay in the lists.
        undo->clear();
        const auto b = wait(repo->createBlock(at(9), at(10), {.title = QStringLiteral("Plan")}));
        auto editing = c.edit(b.id);
        // Called before the edit has been waited for, when Create block may still be the newest
        // step. The undo must wait and then take the step of the edit.
        auto undoing = undo->undo();
        wait(std::move(editing));
        wait(std::move(undoing));

        EXPECT_EQ(row(b.id), b) << c.label;
        // For the sub-task this shows which of its two steps was taken: the later one, Set parent.
        EXPECT_EQ(undo->state().redoLabel, QString::fromLatin1(c.label));
    }
}

TEST_F(UndoManagerTest, RedoWaitsForTheEditIssuedBeforeIt)
{
    const auto b = wait(repo->createBlock(at(9), at(10), {.title = QStringLiteral("Plan")}));
    wait(repo->setTitle(b.id, QStringLiteral("Plan well")));
    wait(undo->undo());

    // The new edit empties the redo list before the redo looks at it.
    auto coloring = repo->setColor(b.id, 0xFF112233);
    auto redoing = undo->redo();
    wait(std::move(coloring));
    wait(std::move(redoing));

    // At the time of the call there was a rename to redo. The colour change recorded first and
    // emptied that list, so the redo found nothing and the title stays as the undo left it.
    EXPECT_EQ(row(b.id)->title, QStringLiteral("Plan"));
    EXPECT_EQ(row(b.id)->colorValue, 0xFF112233);
    EXPECT_EQ(undo->state(), (UndoState{true, false, QStringLiteral("Change color"), std::nullopt}));
}

TEST_F(UndoManagerTest, AnEditIssuedAfterTheUndoIsNotWaitedForOrUndone)
{
    const auto b = wait(repo->createBlock(at(9), at(10), {.title = QStringLiteral("Plan")}));
    wait(repo->setTitle(b.id, QStringLiteral("Plan well")));
    // The undo is called before the colour edit, so it must take the rename, the newest step at
    // that moment, and not wait for what comes later.
    auto undoing = undo->undo();
    auto coloring = repo->setColor(b.id, 0xFF112233);
    wait(std::move(undoing));
    wait(std::move(coloring));

    EXPECT_EQ(row(b.id)->title, QStringLiteral("Plan"));
    EXPECT_EQ(row(b.id)->colorValue, 0xFF112233);
    // Create block and Change color are left. The rename went to the redo list, which the step for
    // the colour then emptied.
    EXPECT_EQ(undo->undoCount(), 2);
    EXPECT_EQ(undo->state(), (UndoState{true, false, QStringLiteral("Change color"), std::nullopt}));
}

TEST_F(UndoManagerTest, AFailedEditReleasesTheUndoWaitingForIt)
{
    const auto b = wait(repo->createBlock(at(9), at(10), {.title = QStringLiteral("Plan")}));
    failWritesOf(b.id);
    auto renaming = repo->setTitle(b.id, QStringLiteral("Plan well"));
    // This undo waits for an edit that is about to fail. If a failure did not count as an end, it
    // would wait forever.
    auto undoing = undo->undo();
    EXPECT_THROW(wait(std::move(renaming)), std::exception);
    wait(db->run([](sql::Executor& e) { e.exec(QStringLiteral("DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update")); }));
    wait(std::move(undoing));
    // The failed rename left no step, so the undo took the creation and removed the row.
    EXPECT_FALSE(row(b.id));
    EXPECT_EQ(undo->state().redoLabel, QStringLiteral("Create block"));
}

// ---- only what the step changed is written back ----

TEST_F(UndoManagerTest, UndoingARenameKeepsTheRepeatFamilyMadeSince)
{
    const auto b = wait(repo->createBlock(at(9), at(10), {.title = QStringLiteral("Run")}));
    wait(repo->setTitle(b.id, QStringLiteral("Run far")));
    // The repeat and the weekly target record no steps of their own, which is why the single undo
    // below reaches back to the rename.
    wait(repo->setRepeatEvery(b.id, 1));
    wait(repo->setWeeklyTarget(b.id, 3));
    const auto linked = *row(b.id);
    ASSERT_TRUE(linked.recurrenceId);
    const auto family = wait(repo->recurrenceFamily(b.id));
    // The source row carries the recurrence id too, so it is left out and the generated instances
    // alone are counted.
    const auto instances = std::count_if(family.cbegin(), family.cend(), [&](const data::TaskBlock& r) {
        return r.id != b.id && r.recurrenceId == linked.recurrenceId;
    });
    ASSERT_EQ(instances, 90);

    // The before image dates from before the repeat was set. Writing it back whole would clear the
    // recurrence id and cut the source off from its 90 instances.
    wait(undo->undo());
    auto source = *row(b.id);
    EXPECT_EQ(source.title, QStringLiteral("Run"));
    EXPECT_EQ(source.recurrenceId, linked.recurrenceId);
    EXPECT_EQ(source.recurrenceIntervalDays, 1);
    EXPECT_EQ(source.weeklyTarget, 3);
    // The rename also changed the history column, so undo takes it back to the single entry made
    // at creation.
    EXPECT_EQ(models::TaskBlockX::history(source).size(), 1); // the rename's entry is gone
    EXPECT_EQ(wait(repo->recurrenceFamily(b.id)).size(), family.size());

    wait(undo->redo());
    source = *row(b.id);
    EXPECT_EQ(source.title, QStringLiteral("Run far"));
    EXPECT_EQ(source.recurrenceId, linked.recurrenceId);
    EXPECT_EQ(source.weeklyTarget, 3);
}

TEST_F(UndoManagerTest, UndoingACardMoveKeepsItsColourSetSince)
{
    const auto card = wait(repo->addBoardItem(std::nullopt, models::BoardItemKind::note, {40, 50}, "Hi"));
    wait(repo->moveBoardItem(card.id, {300, 400}));
    // Like the repeat above, the colour and the text leave no step, so the undo below reverts the
    // move. Its before image still has the old colour and text, which must not be written back.
    wait(repo->setBoardItemColor(card.id, 0xFF445566));
    wait(repo->setBoardItemText(card.id, QStringLiteral("Hello")));

    wait(undo->undo());
    const auto back = wait(db->getBoardItem(card.id));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x, card.x);
    EXPECT_EQ(back->y, card.y);
    EXPECT_EQ(back->colorValue, 0xFF445566);
    EXPECT_EQ(back->content, QStringLiteral("Hello"));
}

// ---- the size of the history ----

TEST_F(UndoManagerTest, TheOldestStepsGoOnceTheImagesOutgrowTheByteCap)
{
    // Every image shares one text, so the test holds it once while the
    // estimate counts it per image.
    const QString page(int(UndoManager::kMaxBytes / 5 / qsizetype(sizeof(QChar))), QLatin1Char('x'));
    // Each text fills a fifth of the byte cap. Four steps fit with room for their other fields; a
    // fifth one would use up the cap with its text alone and go over it.
    const auto bigStep = [&](int i) {
        auto b = block(QStringLiteral("r%1").arg(i), at(9), at(10));
        b.description = page;
        return created(b, QStringLiteral("Step %1").arg(i));
    };
    for (int i = 0; i < 4; ++i)
        undo->record(bigStep(i));
    EXPECT_EQ(undo->undoCount(), 4);

    // Step 4 pushes out Step 0, and Step 5 pushes out Step 1. Steps 2 to 5 remain, so the fourth
    // undo ends at Step 2.
    undo->record(bigStep(4));
    undo->record(bigStep(5));
    EXPECT_EQ(undo->undoCount(), 4);
    EXPECT_LE(undo->heldBytes(), UndoManager::kMaxBytes);
    for (int i = 0; i < 4; ++i)
        wait(undo->undo());
    EXPECT_EQ(undo->state().redoLabel, QStringLiteral("Step 2"));

    // One step larger than the cap is still kept, alone.
    ChangeSet huge = bigStep(6);
    // Six more rows join the one from bigStep, so this step holds seven fifths of the cap.
    for (int i = 7; i < 13; ++i) {
        auto b = block(QStringLiteral("r%1").arg(i), at(9), at(10));
        b.description = page;
        huge.afterBlocks.put(b.id, b);
        huge.beforeBlocks.put(b.id, std::nullopt);
    }
    // The four undone steps were waiting on the redo list. Recording a new step clears them, as it
    // does for a step of normal size.
    undo->record(huge);
    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->redoCount(), 0);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Step 6"));
}

} // namespace

namespace {

// A many-row step hands its rows' values to one statement as a list; texts
// that need escaping there (from an import, say) come back as they were.
TEST_F(UndoManagerTest, AManyRowStepPutsBackTextsThatNeedEscaping)
{
    // The row ids need escaping as much as the group does: a quote, a backslash, a line break with
    // a tab, and characters outside ASCII. The plain one shows that an ordinary id in the same
    // list is not harmed.
    const QStringList ids{QStringLiteral("quote\"d"), QStringLiteral("back\\slash"), QStringLiteral("new\nline\ttab"),
                          QStringLiteral("f\u00fcchse \U0001F98A"), QStringLiteral("plain")};
    const QString group = QStringLiteral("pack \"\\\n\u00e9");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        auto b = block(ids[i], at(9 + int(i)), at(9 + int(i), 30));
        b.groupId = group;
        put(b);
    }
    // Clears the group of all five rows in one step, so undo has to match every id in the list and
    // write the same group back to each.
    wait(repo->ungroup(group));
    for (const QString& id : ids)
        EXPECT_FALSE(row(id)->groupId) << id.toStdString();

    wait(undo->undo());
    for (const QString& id : ids)
        EXPECT_EQ(row(id)->groupId, group) << id.toStdString();
    // Redo must store no group at all. An empty text would still count as a value and fail the
    // check below.
    wait(undo->redo());
    for (const QString& id : ids)
        EXPECT_FALSE(row(id)->groupId) << id.toStdString();
}

} // namespace
