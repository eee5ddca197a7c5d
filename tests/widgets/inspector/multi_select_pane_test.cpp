// The multi-select pane over a real store: the count and the rows of the
// tasks that still exist, the close glyph, and saving the selection.
#include "widgets/inspector/inspector_fixture.h"

#include "state/repository/task_repository_provider.h"
#include "state/workspace/workspace_state.h"
#include "widgets/inspector/multi_select_pane.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace tavrin::widgets::inspector {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Each test stores its tasks first, then opens a pane on a fixed list of ids. That list may name
// tasks that were deleted or never stored, and several tests rely on this.
class MultiSelect : public test::InspectorTest {
protected:
    // Null until openPane has run. The helpers below use it unchecked, so a test must open the
    // pane before it settles or saves.
    MultiSelectToolbar* pane = nullptr;

    void openPane(const QStringList& ids)
    {
        pane = new MultiSelectToolbar(ids, host);
        pane->setGeometry(0, 0, 700, 500);
        pane->show();
        pane->rebuildNow();
    }
    // Lets pending store results arrive, then applies them at once. With nothing changed this adds
    // no build, which is why the tests can call it in a loop and still compare builds().
    void settlePane()
    {
        test::drainEvents(10);
        pane->rebuildNow();
    }
    // Saves through the dialog with the name typed.
    void saveAs(const QString& name)
    {
        pane->tapSave();
        // An ASSERT in a helper leaves just the helper, so the calling test runs on after a
        // failure here.
        ASSERT_TRUE(test::waitUntil([&] { return pane->saveDialog() != nullptr; }));
        SaveSelectionDialog* dialog = pane->saveDialog();
        dialog->field()->setText(name);
        // Return in the name field must neither save nor close. The dialog has to be still there
        // afterwards, because the save goes through its button.
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        ASSERT_TRUE(pane->saveDialog()) << "Enter closed the dialog";
        dialog->saveButton()->click();
        // Gives a write time to reach the store, so that an empty list read afterwards means
        // nothing was saved and not that it was read too early.
        test::drainEvents(50);
    }
    QList<data::SavedSelection> saved() { return wait(db->getSavedSelections()); }
};

TEST_F(MultiSelect, CountsEverySelectedIdAndListsTheTasksThatExist)
{
    auto b = block(s("b"), at(9), at(10));
    b.groupId = s("g");
    b.title = QString();
    put(b);
    put(s("a"), at(11), at(12));
    put(s("c"), at(13), at(14));
    // The id of "c" stays in the selection after its task is deleted. That makes the two figures
    // differ: the header counts 3 ids, the list has 2 rows.
    wait(repo->deleteBlock(s("c")));
    openPane({s("b"), s("a"), s("c")});
    ASSERT_TRUE(test::waitUntil([&] {
        settlePane();
        return pane->rows().size() == 2;
    }));
    EXPECT_EQ(pane->headerText(), s("3 selected"));
    EXPECT_EQ(pane->rows().at(0).id, s("b"));
    EXPECT_EQ(pane->rows().at(0).title, s("Untitled"));
    EXPECT_TRUE(pane->rows().at(0).grouped);
    EXPECT_EQ(pane->rows().at(1).id, s("a"));
    EXPECT_FALSE(pane->rows().at(1).grouped);
    EXPECT_EQ(pane->rows().at(1).time, s("11:00 – 12:00"));
    // The clock tick must not cause a build, since these rows show fixed times and not the current
    // one.
    const int builds = pane->builds();
    ticker->fire();
    settlePane();
    EXPECT_EQ(pane->builds(), builds);

    // The pane got its ids directly, so the shared selection is filled here first. Otherwise the
    // check for an empty selection would pass without the close glyph doing anything.
    c().read(state::selectionProvider.notifier()).selectMany({s("b"), s("a")});
    pane->tapClose();
    EXPECT_TRUE(c().read(state::selectionProvider).ids.isEmpty());
}

TEST_F(MultiSelect, ABlankNameSavesNothingAndANameIsSavedTrimmedWithTheIdsInOrder)
{
    put(s("a"), at(11), at(12));
    put(s("b"), at(9), at(10));
    openPane({s("b"), s("a"), s("c")});
    saveAs(s("   "));
    EXPECT_TRUE(saved().isEmpty());
    saveAs(s("  Sprint "));
    ASSERT_TRUE(test::waitUntil([&] { return saved().size() == 1; }));
    EXPECT_EQ(saved().first().name, s("Sprint"));
    // The ids are stored in the order they were selected, not by start time: "b", "a", "c". "c"
    // has no task in the store and is kept all the same.
    EXPECT_EQ(saved().first().blockIdsJson, s("[\"b\",\"a\",\"c\"]"));
}

TEST_F(MultiSelect, EnterPressesTheFocusedButtonOfTheNameDialog)
{
    put(s("a"), at(11), at(12));
    openPane({s("a")});
    // Tabbed to "Cancel": Enter closes unanswered.
    pane->tapSave();
    ASSERT_TRUE(test::waitUntil([&] { return pane->saveDialog() != nullptr; }));
    // A QPointer becomes null when the dialog is destroyed, so the wait below can watch for that.
    // A raw pointer would dangle instead.
    QPointer<SaveSelectionDialog> dialog = pane->saveDialog();
    // A valid name is typed before cancelling, so that a wrong save would show up in the store and
    // not be dropped as blank.
    dialog->field()->setText(s("Kept"));
    QPushButton* cancel = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == s("Cancel"))
            cancel = b;
    ASSERT_TRUE(cancel);
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog; })) << "Enter on Cancel left the dialog open";
    test::drainEvents(20);
    EXPECT_TRUE(saved().isEmpty());

    // Tabbed to "Save": Enter saves the name.
    pane->tapSave();
    ASSERT_TRUE(test::waitUntil([&] { return pane->saveDialog() != nullptr; }));
    dialog = pane->saveDialog();
    dialog->field()->setText(s("Sprint"));
    dialog->saveButton()->setFocus();
    // This is the keypad Enter, while the Cancel case used Return. Both keys must press the
    // focused button.
    QTest::keyClick(dialog->saveButton(), Qt::Key_Enter);
    ASSERT_TRUE(test::waitUntil([&] { return saved().size() == 1; })) << "Enter on Save saved nothing";
    EXPECT_EQ(saved().first().name, s("Sprint"));
}

TEST_F(MultiSelect, APressOutsideTheNameDialogClosesItAndSavesNothing)
{
    put(s("a"), at(11), at(12));
    openPane({s("a")});
    pane->tapSave();
    ASSERT_TRUE(test::waitUntil([&] { return pane->saveDialog() != nullptr; }));
    QPointer<SaveSelectionDialog> dialog = pane->saveDialog();
    dialog->field()->setText(s("Typed"));
    // Positions are mapped through global coordinates next, and those hold once the window is
    // really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // A press on the pane, well away from the dialog.
    const QPoint outside = dialog->mapFromGlobal(pane->mapToGlobal(QPoint(4, 4)));
    ASSERT_FALSE(dialog->rect().contains(outside));
    // The press is sent to the dialog itself with a position outside its rectangle, so it is the
    // dialog that has to notice this and close.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, outside);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog; })) << "the dialog stayed open";
    EXPECT_FALSE(pane->saveDialog());
    test::drainEvents(20);
    EXPECT_TRUE(saved().isEmpty());
    // The chip opens it again.
    pane->tapSave();
    ASSERT_TRUE(test::waitUntil([&] { return pane->saveDialog() != nullptr; }));
}

TEST_F(MultiSelect, AWriteElsewhereBuildsNothingAndOneOfTheSelectedIsShown)
{
    put(s("a"), at(11), at(12));
    put(s("b"), at(9), at(10));
    put(s("other"), at(13), at(14));
    openPane({s("a"), s("b")});
    ASSERT_TRUE(test::waitUntil([&] {
        settlePane();
        return pane->rows().size() == 2;
    }));
    // The count is taken once both rows are there. Renaming a task outside the selection must
    // leave it unchanged, even after the events have been drained.
    const int builds = pane->builds();
    wait(repo->setTitle(s("other"), s("Elsewhere")));
    test::drainEvents(50);
    settlePane();
    EXPECT_EQ(pane->builds(), builds);
    wait(repo->setTitle(s("b"), s("Renamed")));
    ASSERT_TRUE(test::waitUntil([&] {
        settlePane();
        // The size is checked before at(1) is read, since the list can be shorter while the pane
        // is settling. "b" is at index 1 because rows follow the selection, although it starts
        // earlier than "a".
        return pane->rows().size() == 2 && pane->rows().at(1).title == s("Renamed");
    }));
    wait(appRepo()->deleteBlock(s("a")));
    ASSERT_TRUE(test::waitUntil([&] {
        settlePane();
        return pane->rows().size() == 1;
    }));
    EXPECT_EQ(pane->rows().at(0).id, s("b"));
    wait(c().read(state::undoManagerProvider.notifier()).undo());
    ASSERT_TRUE(test::waitUntil([&] {
        settlePane();
        return pane->rows().size() == 2;
    })) << "the undone delete did not bring the row back";
    // The restored row returns to its place in the selection, ahead of "b", and is not added at
    // the end.
    EXPECT_EQ(pane->rows().at(0).id, s("a"));
}

} // namespace
} // namespace tavrin::widgets::inspector
