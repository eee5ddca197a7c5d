/*
 * Tests the shortcut table by itself, then sends real key events through a home screen backed by a
 * test database. ShortcutKeys builds that screen and checks what keys do to tasks, selection,
 * sheets and games. EditorKeys extends it with one parameter per text editor: select() first gives
 * the shortcuts a card or task to act on, then opens the editor, and the tests type into it. A key
 * that leaks past the editor therefore shows up as a moved or deleted item, a changed selection or
 * a jump of the timeline.
 */
#include "shell_fixture.h"
#include "state/repository/repository_fixture.h"

#include "models/time/time_scale.h"
#include "state/companion/game_session.h"
#include "state/companion/pop_game.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "state/workspace/moodboard_state.h"
#include "widgets/board/board_item_editor.h"
#include "widgets/board/moodboard_canvas.h"
#include "widgets/board/moodboard_pane.h"
#include "widgets/common/sheets.h"
#include "widgets/common/shortcuts.h"
#include "widgets/inspector/canvas/text_item_editor.h"
#include "widgets/inspector/description_editor.h"
#include "widgets/inspector/page_blocks/block_field.h"
#include "widgets/inspector/painted_section.h"
#include "widgets/inspector/title_field.h"
#include "widgets/toolbar/toolbar_groups.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

// The key labels hold a minus sign and an arrow outside ASCII, so literals are decoded as UTF-8.
QString q(const char* s) { return QString::fromUtf8(s); }

TEST(ShortcutTable, RowsGroupsAndKeyMatching)
{
    const auto& rows = kShortcuts();
    // The checks below address rows by index, so adding or reordering a shortcut means updating
    // those indexes along with this count.
    ASSERT_EQ(rows.size(), 24);
    EXPECT_EQ(shortcutGroups(), (QStringList{q("Creating"), q("Editing"), q("Moving"), q("Getting around")}));
    EXPECT_EQ(rows[22].keys, q("Ctrl+\u2212"));
    EXPECT_EQ(rows[12].keys, q("Shift+→"));
    // Each bool adds 0 or 1, so the sum is the number of rows flagged typingSafe: 12 of the 24.
    int typingSafe = 0;
    for (const auto& row : rows)
        typingSafe += row.typingSafe;
    EXPECT_EQ(typingSafe, 12);

    // Both rows use the same arrow key and differ in Shift alone, which shows that modifiers are
    // compared exactly and not just as a minimum.
    const ShortcutEntry& right = rows[10];
    const ShortcutEntry& shiftRight = rows[12];
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    // The last argument marks the event as an auto-repeat, as sent while a key is held down; it
    // must match like a first press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    // Qt adds KeypadModifier to keypad keys, and to the arrow keys on macOS, so this modifier has
    // to be ignored when matching.
    QKeyEvent keypad(QEvent::KeyPress, Qt::Key_Right, Qt::KeypadModifier);
    EXPECT_TRUE(right.matches(plain));
    EXPECT_TRUE(right.matches(repeat));
    EXPECT_TRUE(right.matches(keypad));
    EXPECT_FALSE(right.matches(shifted));
    EXPECT_FALSE(right.matches(ctrl)); // a further modifier: no match
    EXPECT_TRUE(shiftRight.matches(shifted));

    QLineEdit field;
    QLineEdit readOnly;
    readOnly.setReadOnly(true);
    // The property sits on the parent while the focus is passed as the child, so accepts() has to
    // look up through the ancestors to find an editable surface.
    QWidget marked;
    marked.setProperty("tavrinEditableText", true);
    QWidget child(&marked);
    EXPECT_FALSE(right.accepts(plain, &field));
    // A read-only field takes no typing, so the shortcut stays available there, just as with no
    // focus widget at all.
    EXPECT_TRUE(right.accepts(plain, &readOnly));
    EXPECT_FALSE(right.accepts(plain, &child));
    EXPECT_TRUE(right.accepts(plain, nullptr));
    // Ctrl+N is not typing-safe: it works from a text field.
    QKeyEvent ctrlN(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(rows[0].accepts(ctrlN, &field));
    QKeyEvent ctrlK(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(rows[17].accepts(ctrlK, &field));
    // Undo is the field's own while an editable field has the focus.
    QKeyEvent ctrlZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(rows[4].accepts(ctrlZ, &field));
    EXPECT_TRUE(rows[4].accepts(ctrlZ, &readOnly));
    EXPECT_TRUE(rows[4].accepts(ctrlZ, nullptr));
    // And so is redo, by either of its keys.
    QKeyEvent ctrlShiftZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QKeyEvent ctrlY(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(rows[5].accepts(ctrlShiftZ, &field));
    EXPECT_FALSE(rows[6].accepts(ctrlY, &field));
    EXPECT_TRUE(rows[6].accepts(ctrlY, nullptr));
}

// Puts a ShellHost over the database and repository of RepoTest. Tests seed tasks with put(),
// press keys on the screen and read the outcome back through row() or the providers.
class ShortcutKeys : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        host = std::make_unique<test::ShellHost>(overrides(), QSize(1200, 630), AsyncValue<bool>::data(true), false);
        host->window.show();
        host->settle();
    }
    void TearDown() override
    {
        // The screen goes before the base fixture is torn down, since its providers were given db
        // and repo.
        host.reset();
        RepoTest::TearDown();
    }
    // Virtual so that a derived fixture can choose other providers. It is called from SetUp and
    // not from a constructor, so the derived version is the one that runs.
    virtual std::vector<Override> overrides()
    {
        return {state::databaseProvider.overrideWithValue(db),
                state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo))};
    }
    ProviderContainer& c() { return host->container(); }
    // Key events go to the widget with the focus.
    void press(QWidget* at, Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        // setFocus may land on another widget, for instance through a focus proxy, so the key goes
        // to whatever holds the focus afterwards. The given widget is the fallback when nothing
        // has it.
        at->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : at, key, mods);
    }

    std::unique_ptr<test::ShellHost> host;
};

TEST_F(ShortcutKeys, ShiftRightAtTheHoursZoomMovesTheSelectionFiveHoursAsOneStep)
{
    put(q("a"), at(9), at(10));
    put(q("b"), at(11), at(12));
    // The step of an arrow key depends on the zoom. At this preset Shift+Right moves five hours: 9
    // becomes 14 and 11 becomes 16, with the one-hour length of b kept, so it ends at 17.
    c().read(state::timelineViewportProvider.notifier()).zoomToPps(models::zoomPresets()[2].pixelsPerSecond);
    ASSERT_EQ(models::zoomPresets()[2].label, q("Hours"));
    c().read(state::selectionProvider.notifier()).selectMany({q("a"), q("b")});
    press(host->home, Qt::Key_Right, Qt::ShiftModifier);
    // The key press returns before the move is stored, so poll for the first task. The second is
    // then read without waiting, because both belong to one step.
    ASSERT_TRUE(test::waitUntil([&] { return row(q("a"))->start == at(14); }));
    EXPECT_EQ(row(q("b"))->start, at(16));
    EXPECT_EQ(row(q("b"))->end, at(17));
    EXPECT_EQ(undo->state().undoLabel, q("Move 2 blocks"));
    // A single undo must bring both tasks back; two separate steps would leave one of them moved.
    test::await(undo->undo());
    EXPECT_EQ(row(q("a"))->start, at(9));
    EXPECT_EQ(row(q("b"))->start, at(11));
}

TEST_F(ShortcutKeys, TypedKeysReachATextFieldAndTheTimelineStaysPut)
{
    put(q("a"), at(9), at(10));
    auto* field = new QLineEdit(host->home);
    field->show();
    field->setFocus();
    // Panning away switches autoFollow off. Without that, a T that slipped through to the timeline
    // would change nothing and the test could not notice it.
    c().read(state::timelineViewportProvider.notifier()).panByPixels(4000);
    ASSERT_FALSE(c().read(state::timelineViewportProvider).autoFollow);
    // Gives Right and Backspace a task to move or delete, should they escape the field.
    c().read(state::selectionProvider.notifier()).selectOnly(q("a"));
    // The field goes "t", then Right at the end of the text changes nothing, Backspace empties it
    // and the last T leaves "t" again.
    press(field, Qt::Key_T);
    press(field, Qt::Key_Right);
    press(field, Qt::Key_Backspace);
    press(field, Qt::Key_T);
    host->settle();
    EXPECT_EQ(field->text(), q("t"));
    EXPECT_FALSE(c().read(state::timelineViewportProvider).autoFollow);
    EXPECT_EQ(row(q("a"))->start, at(9));
    EXPECT_FALSE(row(q("a"))->deleted);
    // Away from the field, T goes back to today.
    press(host->home, Qt::Key_T);
    EXPECT_TRUE(c().read(state::timelineViewportProvider).autoFollow);
}

TEST_F(ShortcutKeys, DeleteDuplicateEscapeAndTheSheets)
{
    put(q("a"), at(9), at(10));
    put(q("b"), at(11), at(12));
    QStringList opened;
    // The openers record names in order, so one list shows both that each key opened its own sheet
    // and that neither opened twice.
    setSheetOpener(Sheet::quickCapture, [&](QWidget*) { opened.append(q("capture")); });
    setSheetOpener(Sheet::shortcutSheet, [&](QWidget*) { opened.append(q("sheet")); });
    press(host->home, Qt::Key_N, Qt::ControlModifier);
    press(host->home, Qt::Key_F1);
    EXPECT_EQ(opened, (QStringList{q("capture"), q("sheet")}));

    // Ctrl+D with two selected does nothing; with one it selects the copy.
    c().read(state::selectionProvider.notifier()).selectMany({q("a"), q("b")});
    press(host->home, Qt::Key_D, Qt::ControlModifier);
    host->settle();
    EXPECT_EQ(rows().size(), 2);
    c().read(state::selectionProvider.notifier()).selectOnly(q("a"));
    press(host->home, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 3; }));
    // The copy is stored before the selection is known to have moved to it, so wait for the
    // selection separately before reading the new id.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).ids != QStringList{q("a")}; }));
    const QString copy = c().read(state::selectionProvider).ids.value(0);
    EXPECT_NE(copy, q("a"));

    // A task deleted elsewhere leaves the selection.
    c().read(state::selectionProvider.notifier()).selectMany({q("a"), q("b")});
    // Deletes through the repository and not by a key, so the selection has to react to the change
    // in the data.
    test::await(repo->deleteBlocks({q("b")}));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).ids == QStringList{q("a")}; }));

    // Only a is still selected here. Delete must mark its row as deleted, not remove it, and empty
    // the selection.
    press(host->home, Qt::Key_Delete);
    ASSERT_TRUE(test::waitUntil([&] { return row(q("a"))->deleted; }));
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());

    // Sets up several things for one Escape to undo: an open game hub, an active game with a score
    // of 4 and a selected task. The press has to clear them all, not just the topmost.
    c().read(state::gameHubOpenProvider.notifier()).set(true);
    c().read(state::activeGameProvider.notifier()).set(state::GameKind::pop);
    c().read(state::popGameProvider.notifier()).pop(4, 1);
    c().read(state::selectionProvider.notifier()).selectOnly(copy);
    press(host->home, Qt::Key_Escape);
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());
    EXPECT_FALSE(c().read(state::gameHubOpenProvider));
    EXPECT_EQ(c().read(state::activeGameProvider), std::nullopt);
    // Esc finishes the bubble game (its score stored, the state reset) but
    // leaves a Zedoz Oraz run running.
    EXPECT_EQ(c().read(state::popGameProvider).score, 0);
    EXPECT_FALSE(state::gameSessionOf(c()).engine().paused);
    // The score reaches the database after the key press returns, so the stored settings are read
    // and decoded again on each poll until "pop" shows 4.
    EXPECT_TRUE(test::waitUntil([&] {
        return models::CompanionSettings::decode(test::await(db->getAppStats())->companionJson)
                   .gameHighScores.value(q("pop")) == 4;
    }));
    // The openers refer to the local list, so they must be cleared before it goes out of scope.
    setSheetOpener(Sheet::quickCapture, nullptr);
    setSheetOpener(Sheet::shortcutSheet, nullptr);
}

// ---- every editor that takes text keeps its keys ----

// Where the shortcuts would act if a key reached them: the board on screen
// with a card selected, or a task selected.
enum class Selected { card, task };

// An editor as the app builds it, open over the home screen with the focus.
struct OpenEditor {
    // Stays null when no editor could be opened; the tests assert on it before typing.
    QWidget* editor = nullptr;
    // Reads the current text on each call, which hides that the editors expose it by different
    // methods.
    std::function<QString()> text;
};

// Declared ahead because the two types need each other: a case's open function takes the fixture,
// and the fixture is parameterised by the case.
class EditorKeys;

// One row of the editor table: what to select beforehand, the kind of card to store and how to
// open the editor.
struct EditorCase {
    // Printed when a case fails and, with its spaces removed, used as the test name, so it must
    // stay unique without them.
    const char* name;
    Selected selected;
    const char* cardKind; // of the one card on the board
    std::function<OpenEditor(EditorKeys&)> open;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const EditorCase& editor, std::ostream* out) { *out << editor.name; }

// Runs the shortcut fixture once per editor case. A task "a" and a card "card" exist in every
// case, whichever is selected, so both can be checked for stray changes. The helpers are public
// because the lambdas in the case table call them.
class EditorKeys : public ShortcutKeys, public ::testing::WithParamInterface<EditorCase> {
public:
    // A child of the home screen, shown, with the focus.
    template <typename W>
    W* placed(W* w)
    {
        w->setGeometry(40, 60, 360, 120);
        w->show();
        w->setFocus(Qt::OtherFocusReason);
        return w;
    }
    // The board's own in-place editor of its card.
    OpenEditor boardEditor()
    {
        c().read(state::moodboardControllerProvider.notifier()).beginEditing(q("card"));
        board::BoardItemEditor* editor = nullptr;
        // The canvas and its editor may appear some events after beginEditing, so both are looked
        // up afresh on each poll. Waiting for the field's focus matters too, since the keys go to
        // the focus widget.
        EXPECT_TRUE(test::waitUntil([&] {
            auto* canvas = host->home->findChild<board::MoodboardCanvas*>();
            editor = canvas ? canvas->editor() : nullptr;
            return editor && editor->field()->hasFocus();
        })) << "the board opened no editor";
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // above and an empty OpenEditor makes the caller stop.
        if (!editor)
            return {};
        return {editor, [editor] { return editor->text(); }};
    }

    QWidget* home() const { return host->home; }
    // Set by the dialog case alone. Null elsewhere, which the Ctrl+N test uses to tell whether the
    // editor lives in the screen's window.
    QWidget* dialog = nullptr;

protected:
    // The screen's own repository, recording into the screen's own undo.
    std::vector<Override> overrides() override { return {state::databaseProvider.overrideWithValue(db)}; }
    void SetUp() override
    {
        ShortcutKeys::SetUp();
        board::registerBoardViews();
        // Stored for every case: the later checks read back this task's start at 9 and the card's
        // position, which is left at its default of 0, 0.
        put(q("a"), at(9), at(10));
        data::BoardItem item;
        item.id = q("card");
        item.kind = QString::fromUtf8(GetParam().cardKind);
        item.width = 220;
        item.height = 140;
        item.createdAt = at(7);
        item.updatedAt = at(7);
        wait(db->upsertBoardItem(item.toCompanion()));
    }
    void TearDown() override
    {
        // The dialog is a child of the host's window, so it has to go first; after host.reset()
        // this pointer would dangle. For the other cases it is null and delete does nothing.
        delete dialog;
        ShortcutKeys::TearDown();
    }
    // Selects the case's card or task, then opens its editor.
    OpenEditor select()
    {
        if (GetParam().selected == Selected::card) {
            // The board has to be open and settled before the editor is asked for, since
            // boardEditor() searches the screen for its canvas.
            state::openBoard(c());
            c().read(state::moodboardControllerProvider.notifier()).selectItem(q("card"));
            host->settle();
            EXPECT_TRUE(c().read(state::boardIsOnScreenProvider));
        } else {
            c().read(state::selectionProvider.notifier()).selectOnly(q("a"));
            host->settle();
        }
        // The editor opens last so that it, and not the board or the timeline, ends up with the
        // focus.
        OpenEditor open = GetParam().open(*this);
        host->settle();
        return open;
    }
};

// Keys go where Qt sends them: to the widget with the application's focus.
void typeAt(QWidget* fallback, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    // Looked up for every key and, unlike press(), without setting the focus first, so an editor
    // that loses the focus part-way is not quietly given it back.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : fallback, key, mods);
    test::drainEvents(10);
}

TEST_P(EditorKeys, TypedKeysAndEditingChordsStayInTheEditor)
{
    // An undoable edit of another surface, and one undone there, which the
    // field's undo and redo must leave alone.
    const auto appRepo = c().read(state::taskRepositoryProvider);
    // Two renames and one undo leave the title at "Renamed" with a step available in each
    // direction. A leaked undo would restore the first title and a leaked redo would give "Renamed
    // twice".
    ASSERT_TRUE(test::await(appRepo->setTitle(q("a"), q("Renamed"))));
    ASSERT_TRUE(test::await(appRepo->setTitle(q("a"), q("Renamed twice"))));
    test::await(c().read(state::undoManagerProvider.notifier()).undo());
    const auto steps = [&] {
        const state::UndoState undoState = c().read(state::undoManagerProvider);
        return std::pair(undoState.undoLabel, undoState.redoLabel);
    };
    // Both labels must be set, or the comparison at the end could not reveal a stray undo or redo.
    ASSERT_TRUE(steps().first && steps().second);
    const auto stepsBefore = steps();
    // autoFollow must be off beforehand, or a leaked T would leave no trace.
    c().read(state::timelineViewportProvider.notifier()).panByPixels(4000);
    ASSERT_FALSE(c().read(state::timelineViewportProvider).autoFollow);
    const OpenEditor open = select();
    ASSERT_NE(open.editor, nullptr);

    // T is also the key for today, so it tests typing and leakage at once. After "tx", Backspace
    // leaves "t".
    typeAt(open.editor, Qt::Key_T);
    typeAt(open.editor, Qt::Key_X);
    EXPECT_EQ(open.text(), q("tx"));
    typeAt(open.editor, Qt::Key_Backspace);
    EXPECT_EQ(open.text(), q("t"));
    // Left puts the cursor before the "t" so that Delete has a character to its right to remove,
    // leaving the field empty.
    typeAt(open.editor, Qt::Key_Left);
    typeAt(open.editor, Qt::Key_Delete);
    EXPECT_EQ(open.text(), QString());
    typeAt(open.editor, Qt::Key_O);
    typeAt(open.editor, Qt::Key_K);
    // Arrows, with and without Shift, may move the cursor or select text but must not alter "ok";
    // outside an editor they could move the selected item.
    typeAt(open.editor, Qt::Key_Right, Qt::ShiftModifier);
    typeAt(open.editor, Qt::Key_Left, Qt::ShiftModifier);
    typeAt(open.editor, Qt::Key_Up);
    typeAt(open.editor, Qt::Key_Down);
    EXPECT_EQ(open.text(), q("ok"));
    // The field's own undo, not the app's.
    typeAt(open.editor, Qt::Key_Z, Qt::ControlModifier);
    // Editors group typed characters into undo steps differently, so this asks just that the text
    // changed and not what it became.
    EXPECT_NE(open.text(), q("ok"));
    // Both redo chords are sent for their effect on the app's own history, which is compared
    // further down; the resulting field text is not checked.
    typeAt(open.editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    typeAt(open.editor, Qt::Key_Y, Qt::ControlModifier);
    typeAt(open.editor, Qt::Key_Escape);
    // Stray edits would be stored asynchronously, so give them time to arrive before checking that
    // nothing changed.
    test::drainEvents(200);

    EXPECT_FALSE(c().read(state::timelineViewportProvider).autoFollow) << "T jumped to today";
    const auto task = row(q("a"));
    ASSERT_TRUE(task);
    EXPECT_FALSE(task->deleted);
    EXPECT_EQ(task->start, at(9));
    EXPECT_EQ(task->title, q("Renamed")) << "undo or redo reached an edit of another surface";
    EXPECT_EQ(steps(), stepsBefore);
    const auto cards = wait(db->getBoardItems(std::nullopt, true));
    ASSERT_EQ(cards.size(), 1) << "Backspace or Delete deleted the card";
    // An arrow key that reached the board would have shifted the selected card away from its
    // starting 0, 0.
    EXPECT_EQ(cards.first().x, 0);
    EXPECT_EQ(cards.first().y, 0);
    // Escape may end the editing but must go no further: the board stays open and its card
    // selected, or the task stays selected.
    if (GetParam().selected == Selected::card) {
        EXPECT_TRUE(c().read(state::moodboardOpenProvider)) << "Esc closed the board";
        EXPECT_EQ(c().read(state::moodboardControllerProvider).selectedItemIds, QStringList{q("card")});
    } else {
        EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{q("a")}) << "Esc cleared the selection";
    }
}

// Not typing-safe and no editing chord: Ctrl+N opens quick capture from a field.
TEST_P(EditorKeys, CtrlNStillOpensQuickCaptureFromTheEditor)
{
    const OpenEditor open = select();
    ASSERT_NE(open.editor, nullptr);
    int opened = 0;
    setSheetOpener(Sheet::quickCapture, [&](QWidget*) { ++opened; });
    typeAt(open.editor, Qt::Key_N, Qt::ControlModifier);
    // Cleared before the check, since the opener refers to the local counter.
    setSheetOpener(Sheet::quickCapture, nullptr);
    // A dialog is a window of its own: the screen's keys do not reach it.
    EXPECT_EQ(opened, dialog ? 0 : 1);
}

// One entry per kind of text editor. Those that act on a task still name a card kind, because
// SetUp stores a card for every case. A new editor needs just an entry here to run through both
// tests.
const EditorCase kEditors[] = {
    {"notes", Selected::task, "note",
     [](EditorKeys& t) {
         auto* field = t.placed(new inspector::WritingField(t.home()));
         return OpenEditor{field, [field] { return field->toPlainText(); }};
     }},
    {"block field", Selected::task, "note",
     [](EditorKeys& t) {
         page_blocks::BlockFieldParams params;
         params.multiline = true;
         auto* field = t.placed(new page_blocks::BlockField(std::move(params), t.home()));
         // placed() focused the outer widget; typing has to go to the text editor inside it, so
         // the focus is moved on.
         field->editor()->setFocus(Qt::OtherFocusReason);
         return OpenEditor{field, [field] { return field->editor()->toPlainText(); }};
     }},
    {"board note", Selected::card, "note", [](EditorKeys& t) { return t.boardEditor(); }},
    {"board comment", Selected::card, "comment", [](EditorKeys& t) { return t.boardEditor(); }},
    {"board section label", Selected::card, "section", [](EditorKeys& t) { return t.boardEditor(); }},
    {"canvas text", Selected::task, "note",
     [](EditorKeys& t) {
         auto* field = t.placed(new canvas::TextItemEditor(q("text-1"), QString(), {}, t.home()));
         return OpenEditor{field, [field] { return field->toPlainText(); }};
     }},
    {"canvas text over the board", Selected::card, "note",
     [](EditorKeys& t) {
         // The same editor as in the case before, now with the board open and a card selected, so
         // the board's shortcuts are the ones that must stay quiet.
         auto* field = t.placed(new canvas::TextItemEditor(q("text-1"), QString(), {}, t.home()));
         return OpenEditor{field, [field] { return field->toPlainText(); }};
     }},
    {"title", Selected::task, "note",
     [](EditorKeys& t) {
         // The callback does nothing; the test looks at the text in the field and not at what it
         // submits.
         auto* field = t.placed(new inspector::TitleField([](const QString&, const QString&) {}, t.home()));
         return OpenEditor{field, [field] { return field->text(); }};
     }},
    {"comment", Selected::task, "note",
     [](EditorKeys& t) {
         auto* field = t.placed(new inspector::SubmitTextEdit(t.home()));
         return OpenEditor{field, [field] { return field->toPlainText(); }};
     }},
    {"ping name", Selected::card, "note",
     [](EditorKeys& t) {
         auto* field = t.placed(new PingNameField(t.home()));
         return OpenEditor{field, [field] { return field->text(); }};
     }},
    {"dialog field", Selected::card, "note",
     [](EditorKeys& t) {
         // Kept in the fixture so that TearDown can delete it and the Ctrl+N test knows that a
         // separate window is in use.
         t.dialog = new QDialog(t.home()->window());
         auto* field = new QLineEdit(t.dialog);
         (new QVBoxLayout(t.dialog))->addWidget(field);
         t.dialog->show();
         // A shown dialog is not necessarily the active window, and focusWidget() reports a widget
         // of the active one, so activate it before setting the focus.
         QApplication::setActiveWindow(t.dialog);
         field->setFocus(Qt::OtherFocusReason);
         return OpenEditor{field, [field] { return field->text(); }};
     }},
};

INSTANTIATE_TEST_SUITE_P(EveryTextEditor, EditorKeys, ::testing::ValuesIn(kEditors),
                         [](const ::testing::TestParamInfo<EditorCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest does not accept spaces in parameter names: "board
                             // section label" becomes "boardsectionlabel".
                             std::erase(name, ' ');
                             return name;
                         });

} // namespace
} // namespace tavrin::widgets
