/*
 * Drives the trash, saved selections and smart view dialogs over a test database and compares what
 * they show with what ends up in the rows and providers. The tests store the rows they need, open
 * a dialog on a host widget that also carries the provider scope, and act through the dialog's own
 * tap and open methods. Loading and writing finish in the event loop, so a result is awaited with
 * waitUntil before it is read. Where nothing should happen, events are drained for a while first,
 * so that a late change would still be caught.
 */
#include "state/repository/repository_fixture.h"

#include "platform/reactive/provider_scope.h"
#include "platform/time/ticker.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/views/saved_selections_dialog.h"
#include "widgets/views/smart_view_dialog.h"
#include "widgets/views/trash_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets::views {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// The dialogs and the scope are both built on host, so the providers a dialog changes can be read
// back through container().
class DialogsTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        host.resize(1200, 800);
        // The repository is the base fixture's own, so the dialogs and the test's direct database
        // calls work on the same rows. The clock is a manual ticker that no test here advances.
        scope = new ProviderScope({state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo)),
                                   state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker))},
                                  &host);
    }
    void TearDown() override
    {
        // The scope goes first, and the events its end leaves behind run while the base fixture is
        // still up.
        delete scope;
        test::drainEvents(20);
        RepoTest::TearDown();
    }
    ProviderContainer& container() { return scope->container(); }

    // The row is stored already deleted, so no delete action runs and no undo step comes from one.
    data::TaskBlock trashed(const char* id, const char* title, const char* stateName = "upcoming")
    {
        auto b = block(q(id), at(9), at(10));
        b.title = q(title);
        b.state = q(stateName);
        b.deleted = true;
        put(b);
        return b;
    }
    // The id doubles as the name. Both JSON texts are stored as given, so a test can plant broken
    // ones; no rule makes it a fixed list of ids, and no lens means no remembered layout.
    void putSelection(const char* id, const char* ids, std::optional<QString> rule, std::optional<QString> lens)
    {
        data::SavedSelection s;
        s.id = q(id);
        s.name = q(id);
        s.blockIdsJson = q(ids);
        s.createdAt = at(7);
        s.ruleJson = std::move(rule);
        s.lensJson = std::move(lens);
        wait(db->upsertSavedSelection(s.toCompanion()));
    }
    QStringList selected() { return container().read(state::selectionProvider).ids; }

    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    QWidget host;
    ProviderScope* scope = nullptr;
};

// ---- trash ----

TEST_F(DialogsTest, TrashRowsReadTheirTitleDateAndState)
{
    // This row has a date of its own, while the blank one takes the day of at(), so the two
    // subtitles show that the date comes from the block.
    auto missed = block(q("m"), DateTime::local(2026, 5, 20, 9, 0), DateTime::local(2026, 5, 20, 10, 0));
    missed.state = q("missed");
    missed.title = q("  Call back  ");
    missed.deleted = true;
    put(missed);
    trashed("blank", "   ", "cancelled");
    TrashDialog dialog(&host);
    ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().size() == 2; }));
    EXPECT_TRUE(dialog.hasEmptyButton());
    // Rows are looked up by id because their order is not what is tested.
    const auto find = [&](const char* id) {
        for (const auto& r : dialog.rows())
            if (r.id == q(id))
                return r;
        return data::TaskBlock{};
    };
    EXPECT_EQ(TrashDialog::titleOf(find("m")), q("Call back"));
    EXPECT_EQ(TrashDialog::subtitleOf(find("m")), q("May 20, 2026 · missed"));
    // A title of spaces alone counts as none, while the spaces around "Call back" are only
    // trimmed.
    EXPECT_EQ(TrashDialog::titleOf(find("blank")), q("Untitled task"));
    EXPECT_EQ(TrashDialog::subtitleOf(find("blank")), q("Mar 10, 2025 · cancelled"));

    // One task takes the singular and larger counts the plural.
    struct Case {
        qsizetype n;
        const char* text;
    } cases[] = {{1, "This permanently removes 1 task. Unlike deleting, this one cannot be undone."},
                 {2, "This permanently removes 2 tasks. Unlike deleting, this one cannot be undone."},
                 {3, "This permanently removes 3 tasks. Unlike deleting, this one cannot be undone."}};
    for (const Case& c : cases)
        EXPECT_EQ(TrashDialog::emptyText(c.n), q(c.text));
}

TEST_F(DialogsTest, PutItBackIsOneUndoStepAndDeletePermanentlyIsNone)
{
    trashed("a", "Alpha");
    trashed("b", "Beta");
    TrashDialog dialog(&host);
    ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().size() == 2; }));
    // The list's order is not assumed, so a's index is worked out. Once a is restored, b is the
    // only row left and sits at 0.
    const int a = dialog.rows()[0].id == q("a") ? 0 : 1;
    dialog.tapRestore(a);
    ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().size() == 1; }));
    EXPECT_FALSE(row(q("a"))->deleted);
    EXPECT_EQ(undo->state().undoLabel, q("Restore block"));

    dialog.tapDiscard(0);
    test::drainEvents(300);
    // The database is read apart from the dialog's list, so a failure tells a missing removal from
    // a missing refresh.
    EXPECT_FALSE(row(q("b"))) << "db still holds b";
    ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().isEmpty(); }));
    EXPECT_FALSE(row(q("b")));
    // The label is still that of the restore, so the permanent delete has added no step of its
    // own.
    EXPECT_EQ(undo->state().undoLabel, q("Restore block"));
    EXPECT_FALSE(dialog.hasEmptyButton());
    // Only a trashed row is removed this way.
    wait(repo->purgeTrashedBlock(q("a")));
    // The restored row is no longer trashed, so the purge has left it in place.
    EXPECT_TRUE(row(q("a")));
}

TEST_F(DialogsTest, EmptyingAsksFirstAndOnlyYesRemoves)
{
    trashed("a", "Alpha");
    trashed("b", "Beta");
    trashed("c", "Gamma");
    TrashDialog dialog(&host);
    dialog.show();
    ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().size() == 3; }));
    // The tap only opens the confirmation; nothing is removed until its yes button is clicked.
    dialog.tapEmpty();
    ASSERT_TRUE(dialog.confirmation());
    EXPECT_EQ(dialog.confirmation()->findChild<QLabel*>(q("text"))->text(), TrashDialog::emptyText(3));
    QTest::keyClick(dialog.confirmation(), Qt::Key_Escape);
    // Time for the confirmation to close, and for a wrongly started removal to show before the
    // rows are counted.
    test::drainEvents(50);
    EXPECT_EQ(dialog.rows().size(), 3);
    EXPECT_TRUE(row(q("a")));
    EXPECT_FALSE(dialog.confirmation());

    dialog.tapEmpty();
    ASSERT_TRUE(dialog.confirmation());
    dialog.confirmation()->yesButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().isEmpty(); }));
    EXPECT_FALSE(row(q("a")));
}

// ---- saved selections ----

TEST_F(DialogsTest, RowsSayWhatTheyHoldAndBadRowsStillList)
{
    // Both match the smart selection's rule of missed and high priority; c, stored after them,
    // does not.
    for (const char* id : {"a", "b"}) {
        auto b = block(q(id), at(9), at(10));
        b.state = q("missed");
        b.priority = q("high");
        put(b);
    }
    put(block(q("c"), at(11), at(12)));
    // Four ids are stored but only a and b exist. The subtitle still says 4 blocks, as it counts
    // the ids held, not the tasks found.
    putSelection("frozen", R"(["a","b","gone1","gone2"])", std::nullopt, q(R"({"v":"board","g":"priority"})"));
    // The id list is empty here, and the "2 now" comes from running the rule against the tasks.
    putSelection("smart", "[]", q(R"({"states":["missed"],"priorities":["high"]})"), std::nullopt);
    // Each part is broken in its own way: the list has a number among its ids, the rule is cut off
    // and the lens names its view with a number. The number is dropped, leaving 2 blocks, and the
    // rule and layout are ignored.
    putSelection("bad", R"(["a",3,"c"])", q("[1"), q(R"({"v":5})"));
    SavedSelectionsDialog dialog(&host);
    // The rule's count can arrive after the rows, so both are awaited.
    ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().size() == 3 && dialog.countOf(q("smart")); }));
    QHash<QString, QString> subtitles;
    for (const SelectionRow& r : dialog.rows())
        subtitles.insert(r.selection.id, r.subtitle(dialog.countOf(r.selection.id)));
    EXPECT_EQ(subtitles[q("frozen")], q("4 blocks · Board, by priority"));
    EXPECT_EQ(subtitles[q("smart")], q("missed · high priority · 2 now"));
    EXPECT_EQ(subtitles[q("bad")], q("2 blocks"));

    // The bad one opens as the list of ids it holds.
    dialog.show();
    const int bad = int(std::find_if(dialog.rows().begin(), dialog.rows().end(),
                                     [](const SelectionRow& r) { return r.selection.id == q("bad"); }) -
                        dialog.rows().begin());
    dialog.openRow(bad);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(selected(), (QStringList{q("a"), q("c")}));
}

TEST_F(DialogsTest, OpeningRestoresTheLayoutThenSelectsAndClosingFirstChangesNothing)
{
    put(block(q("a"), at(9), at(10)));
    putSelection("frozen", R"(["a","gone"])", std::nullopt, q(R"({"v":"board","g":"priority","d":true})"));
    {
        SavedSelectionsDialog dialog(&host);
        dialog.show();
        ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().size() == 1; }));
        dialog.openRow(0);
        // Closes the dialog before the event loop has run, while the opening is still under way;
        // the 100 ms after it give that work time to finish, and it must change nothing.
        dialog.reject();
        test::drainEvents(100);
        EXPECT_TRUE(selected().isEmpty());
        EXPECT_EQ(container().read(state::workspaceViewProvider), state::WorkspaceView::timeline);
    }
    SavedSelectionsDialog dialog(&host);
    dialog.show();
    ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().size() == 1; }));
    dialog.openRow(0);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The id "gone" has no task, so opening selects a alone.
    EXPECT_EQ(selected(), QStringList{q("a")});
    EXPECT_EQ(container().read(state::workspaceViewProvider), state::WorkspaceView::board);
    EXPECT_EQ(container().read(state::boardGroupingProvider), models::BoardGrouping::priority);
}

TEST_F(DialogsTest, TheCameraStoresTheLayoutAndDeleteRemovesTheRow)
{
    putSelection("frozen", R"(["a"])", std::nullopt, std::nullopt);
    // Set before the camera is tapped, since the view of that moment is what it stores.
    container().read(state::workspaceViewProvider.notifier()).set(state::WorkspaceView::month);
    SavedSelectionsDialog dialog(&host);
    ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().size() == 1; }));
    EXPECT_EQ(dialog.rows()[0].cameraTooltip(), q("Also remember how this is laid out now"));
    dialog.tapCamera(0);
    // The row count is 1 before and after, so it is the lens that shows the update has come
    // through.
    ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().size() == 1 && dialog.rows()[0].lens; }));
    EXPECT_EQ(dialog.rows()[0].lens->view, q("month"));
    EXPECT_EQ(dialog.rows()[0].cameraTooltip(), q("Update the layout this opens with"));
    dialog.tapDelete(0);
    ASSERT_TRUE(test::waitUntil([&] { return dialog.rows().isEmpty(); }));
}

// ---- smart view editor ----

TEST_F(DialogsTest, SmartViewSavesTrimmedWithTheChoicesAndTheLayoutOfTheMoment)
{
    SmartViewDialog dialog(&host);
    dialog.show();
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    // Spaces do not count as a name, so saving stays disabled.
    dialog.nameField()->setText(q("   "));
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    dialog.nameField()->setText(q("  Late work  "));
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    EXPECT_EQ(dialog.summary(), q("Everything"));
    EXPECT_EQ(dialog.layoutRow()->text(), q("Open it laid out like this — Timeline, by day, by start"));
    EXPECT_TRUE(dialog.tapChip(SmartViewDialog::Section::state, q("Missed")));
    EXPECT_TRUE(dialog.tapChip(SmartViewDialog::Section::priority, q("High priority")));
    EXPECT_TRUE(dialog.tapChip(SmartViewDialog::Section::when, q("Within 7 days")));
    EXPECT_TRUE(dialog.tapChip(SmartViewDialog::Section::when, q("Within 7 days"))); // stays chosen
    // Blank matching text counts as no condition: it appears neither in the summary nor in the
    // saved rule below.
    dialog.matchingField()->setText(q("   "));
    EXPECT_EQ(dialog.summary(), q("missed · high priority · within 7 days"));
    EXPECT_FALSE(dialog.hasSection(SmartViewDialog::Section::lane));
    EXPECT_FALSE(dialog.hasSection(SmartViewDialog::Section::tagged));

    // The layout saved is the one when Save is pressed.
    container().read(state::workspaceViewProvider.notifier()).set(state::WorkspaceView::table);
    // Two clicks in a row must store one selection; the size check below would find a second.
    dialog.saveButton()->click();
    dialog.saveButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !dialog.isVisible(); }));
    test::drainEvents(50);
    const auto saved = wait(db->getSavedSelections());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].name, q("Late work"));
    // Only the chosen conditions are written, in this order; the text is compared whole, so an
    // extra key would fail.
    EXPECT_EQ(saved[0].ruleJson, q(R"({"states":["missed"],"priorities":["high"],"within":7})"));
    ASSERT_TRUE(saved[0].lensJson);
    // The layout row said Timeline when the dialog opened, yet the stored view is table, the one
    // in force at the click.
    EXPECT_EQ(models::ViewLens::decode(saved[0].lensJson)->view, q("table"));
}

TEST_F(DialogsTest, SmartViewOffersLanesFromTwoAndTagsInUse)
{
    // Clears the lanes already in the database, so the lanes added below are the only ones
    // counted.
    for (const auto& t : wait(db->getAllTracks()))
        wait(db->deleteTrackRow(t.id));
    lane(q("l1"), 1);
    {
        SmartViewDialog one(&host);
        // Gives the dialog time to load the lane, so that a missing section means it was withheld
        // and not just late.
        test::drainEvents(100);
        EXPECT_FALSE(one.hasSection(SmartViewDialog::Section::lane)) << one.chipLabels(SmartViewDialog::Section::lane).join(q(",")).toStdString();
        EXPECT_FALSE(one._rule().track);
    }
    // Added second but with the lower order, so l0 must be listed ahead of l1.
    lane(q("l0"), 0);
    auto b = block(q("t"), at(9), at(10));
    b.tagsJson = q(R"(["deep"])");
    put(b);
    SmartViewDialog dialog(&host);
    ASSERT_TRUE(test::waitUntil([&] {
        // Three chips stand for two lanes, as "Any lane" comes first.
        return dialog.chipLabels(SmartViewDialog::Section::lane).size() == 3 &&
               dialog.hasSection(SmartViewDialog::Section::tagged);
    }));
    EXPECT_EQ(dialog.chipLabels(SmartViewDialog::Section::lane), (QStringList{q("Any lane"), q("l0"), q("l1")}));
    EXPECT_EQ(dialog.chipLabels(SmartViewDialog::Section::tagged), QStringList{q("deep")});
    EXPECT_TRUE(dialog.tapChip(SmartViewDialog::Section::lane, q("l1")));
    EXPECT_EQ(dialog._rule().track, q("l1"));
    EXPECT_TRUE(dialog.tapChip(SmartViewDialog::Section::lane, q("Any lane")));
    // "Any lane" empties the rule's track instead of storing a value for it.
    EXPECT_FALSE(dialog._rule().track);
}

TEST_F(DialogsTest, AFailedSaveKeepsTheDialogAndItsChoices)
{
    wait(db->run([](sql::Executor& e) {
        // The trigger makes SQLite abort each insert into saved_selections, so the save fails in
        // the database itself. A temporary trigger belongs to its connection and ends with it.
        e.exec(q("CREATE TEMP TRIGGER refuse BEFORE INSERT ON saved_selections BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));
    SmartViewDialog dialog(&host);
    dialog.show();
    dialog.nameField()->setText(q("Kept"));
    dialog.tapChip(SmartViewDialog::Section::state, q("Active"));
    dialog.saveButton()->click();
    EXPECT_FALSE(dialog.saveButton()->isEnabled()); // while the call runs
    // The button coming back is the sign that the failed save has ended; the dialog, choices and
    // name are checked only then.
    ASSERT_TRUE(test::waitUntil([&] { return dialog.saveButton()->isEnabled(); }));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.summary(), q("active"));
    EXPECT_EQ(dialog.nameField()->text(), q("Kept"));
    EXPECT_TRUE(wait(db->getSavedSelections()).isEmpty());
}

} // namespace
} // namespace tavrin::widgets::views
