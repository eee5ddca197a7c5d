// The inspector panel over a real store: the lock as the clock moves, the
// banner's actions, pages added, deleted and followed, the header's edits,
// the seal, the page layout channel and damaged or vanished rows.
#include "widgets/inspector/inspector_fixture.h"

#include "exchange/fake_dialogs.h"
#include "models/pages/block_page.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "support/debug_lines.h"
#include "widgets/common/snack_bar.h"
#include "widgets/controls/emoji_code_pad.h"
#include "widgets/inspector/export_task_pdf.h"
#include "widgets/inspector/icon_dialog.h"
#include "widgets/inspector/inspector_sections.h"
#include "widgets/inspector/reading_view.h"
#include "widgets/inspector/title_field.h"
#include "widgets/views/trash_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavrin::widgets::inspector {
namespace {

// Decodes as UTF-8, which the dash in the banner texts, the emoji and the Japanese description
// below depend on.
QString s(const char* text) { return QString::fromUtf8(text); }
using Kind = PanelSnapshot::Kind;

// The view of a recorded section: keeps each context it is given.
struct RecordedView : SectionView {
    Q_OBJECT

public:
    // The pointer leads into the RecordedSection that made the view, so a test reads the newest
    // context there without having to find the widget.
    RecordedView(SectionContext* seen, QWidget* parent) : SectionView(parent), seen(seen) {}
    void setContext(const SectionContext& context) override { *seen = context; }
    SectionContext* seen;
};

// A section that records the context it was last given; registered for
// the life of the object.
struct RecordedSection {
    // The maker captures this object's address, so the object must stay in place while it is
    // registered. The context is stored once when the view is made, and again on every
    // setContext() after that.
    explicit RecordedSection(InspectorSection section) : section(section)
    {
        setSectionMaker(section, [this](const SectionContext& context, QWidget* parent) -> SectionView* {
            seen = context;
            return new RecordedView(&seen, parent);
        });
    }
    // Clears the maker instead of putting an earlier one back, unlike SizedSection below.
    ~RecordedSection() { setSectionMaker(section, nullptr); }
    InspectorSection section;
    // Holds a default context until the column makes the first view, which is why tests assert its
    // writes before using them.
    SectionContext seen;
};

class Inspector : public test::InspectorTest {
protected:
    // The host window is the panel's parent and deletes it at the end. A test that deletes it
    // sooner sets this to null or opens another panel straight away.
    InspectorPanel* panel = nullptr;

    void openTask(const QString& id, int width = 900) { panel = open(id, width); }
    // False both when the control is absent and when it is drawn without an action. A test that
    // cares which of the two it is checks hit() itself.
    bool enabled(const QString& key)
    {
        const auto* h = panel->hit(key);
        return h && bool(h->onTap);
    }
    // The row must exist, as it is dereferenced unchecked. The first page is not in this list, so
    // index 0 is page 2.
    QList<models::BlockPage> pagesOf(const QString& id) { return models::TaskBlockX::additionalPages(*row(id)); }
    // The newest step of the app's own undo history.
    QString undoLabel()
    {
        test::drainEvents(20);
        return c().read(state::undoManagerProvider).undoLabel.value_or(QString());
    }
};

// The task runs for 120 minutes from 14:00, so a tenth of it has passed at 14:12.
TEST_F(Inspector, ARunningTaskLocksItselfAtATenthAndAnIdleTickBuildsNothing)
{
    put(s("t"), at(14), at(16));
    // One second before the lock is due, to pin the boundary from below.
    clock.fixed().set(atSec(14, 11, 59));
    openTask(s("t"));
    EXPECT_FALSE(panel->snapshot().locked);
    EXPECT_TRUE(panel->titleField()->isEnabled());
    const int builds = panel->builds();
    // Fires the ticker at the time already shown. Since nothing in the snapshot changes, the count
    // of builds has to stay as it was, even with the forced rebuildNow() in settle().
    tickAt(atSec(14, 11, 59));
    settle(panel);
    EXPECT_EQ(panel->builds(), builds) << "a tick that changes nothing rebuilt the panel";

    tickAt(at(14, 12));
    ASSERT_TRUE(test::waitUntil([&] { return panel->snapshot().locked; })) << "no lock at a tenth";
    EXPECT_EQ(panel->bannerText(), s("Locked while this task runs. Tap Edit on the toolbar to make changes."));
    // The lock of a running task has no button in the banner; the way out is the toolbar, as the
    // text says.
    EXPECT_FALSE(panel->hit(s("banner:redo")));
    EXPECT_FALSE(panel->hit(s("banner:edit")));
    EXPECT_FALSE(panel->titleField()->isEnabled());
    EXPECT_TRUE(panel->readingView());
    EXPECT_FALSE(enabled(s("nav:add")));

    // Plays the toolbar's Edit by writing its provider directly. The panel has to notice the
    // change without a further tick.
    c().read(state::unlockedActiveTaskIdProvider.notifier()).set(s("t"));
    ASSERT_TRUE(test::waitUntil([&] { return !panel->snapshot().locked; })) << "the toolbar's unlock did not lift it";
    EXPECT_TRUE(panel->bannerText().isEmpty());
    EXPECT_FALSE(panel->readingView());
}

// The task ended on day 10 at 9:00 and the clock stands at 9:00 on day 11, exactly a day later,
// which already counts as closed.
TEST_F(Inspector, ClosedTaskOffersDoItAgainWhichOpensACopyStartingNow)
{
    put(s("t"), at(8), at(9));
    clock.fixed().set(at(9, 0, 11));
    // The unlock is set on purpose: the panel must be locked all the same, since a closed task is
    // not opened by it.
    c().read(state::unlockedActiveTaskIdProvider.notifier()).set(s("t"));
    // Selecting the original first makes the later change of selection prove that the copy was
    // opened.
    c().read(state::selectionProvider.notifier()).selectOnly(s("t"));
    openTask(s("t"));
    ASSERT_TRUE(panel->snapshot().locked);
    EXPECT_EQ(panel->bannerText(), s("Closed — a day past its end with nothing done."));
    ASSERT_TRUE(panel->tap(s("banner:redo")));
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 2; }));
    const QStringList selected = c().read(state::selectionProvider).ids;
    ASSERT_EQ(selected.size(), 1);
    EXPECT_NE(selected.first(), s("t"));
    // The copy starts at the clock's present time, not at the original's 8:00 on day 10.
    EXPECT_EQ(row(selected.first())->start, at(9, 0, 11));
    EXPECT_EQ(undoLabel(), s("Duplicate block"));
}

// Goes from completed to unlocked to reading. The banner then still speaks of completion, so the
// completed state wins over the plain reading text.
TEST_F(Inspector, ACompletedTaskInReadingModeShowsItDoneAndDoItAgainButNoEdit)
{
    auto t = block(s("t"), at(7), at(8));
    t.state = s("completed");
    t.historyJson = completedHistory(at(8));
    put(t);
    openTask(s("t"));
    // The lock has to be lifted first, because nav:read is a control of the unlocked panel and is
    // gone once reading has begun.
    c().read(state::unlockedActiveTaskIdProvider.notifier()).set(s("t"));
    settle(panel);
    EXPECT_FALSE(panel->snapshot().locked);
    ASSERT_TRUE(panel->tap(s("nav:read")));
    EXPECT_TRUE(panel->snapshot().locked);
    EXPECT_EQ(panel->bannerText(), s("Completed. Tap Edit on the toolbar to make changes."));
    EXPECT_TRUE(panel->hit(s("banner:redo")));
    EXPECT_FALSE(panel->hit(s("banner:edit")));
    EXPECT_FALSE(panel->hit(s("nav:read")));
}

// The counterpart of the completed case: with the task still open, the reading banner has its own
// Edit, and a tap on it lifts the lock with no toolbar involved.
TEST_F(Inspector, ReadingModeOfAnOpenTaskIsLeftByEdit)
{
    put(s("t"), at(14), at(16));
    openTask(s("t"));
    ASSERT_TRUE(panel->tap(s("nav:read")));
    EXPECT_EQ(panel->bannerText(), s("Reading. Nothing here can be changed by accident."));
    ASSERT_TRUE(panel->tap(s("banner:edit")));
    EXPECT_FALSE(panel->snapshot().locked);
}

TEST_F(Inspector, DeletingAPageWithTwoNestedPagesAsksAndKeepsOnKeep)
{
    put(s("t"), at(14), at(16));
    const int p2 = wait(repo->addPage(s("t")));
    // Builds a chain, page 2 over page 3 over page 4, so that deleting page 2 has to reach a
    // grandchild as well.
    const int p3 = wait(repo->addPage(s("t"), p2));
    wait(repo->addPage(s("t"), p3));
    openTask(s("t"));
    panel->showPage(p2);
    ASSERT_EQ(panel->snapshot().page, 2);
    ASSERT_TRUE(panel->tap(s("nav:delete")));
    ASSERT_TRUE(test::waitUntil([&] { return panel->deleteQuestion() != nullptr; }));
    auto* question = panel->deleteQuestion();
    // The text counts the two pages below the deleted one, while the button counts that page too
    // and says three.
    EXPECT_EQ(question->findChild<QLabel*>(s("text"))->text(),
              s("It has 2 pages nested under it, and they go too. One undo brings the whole branch back."));
    EXPECT_EQ(question->noButton()->text(), s("Keep"));
    EXPECT_EQ(question->yesButton()->text(), s("Delete 3 pages"));
    question->noButton()->click();
    // Keep should cause no write, so there is no change to wait for. Events are run for a while
    // before the pages are counted.
    test::drainEvents(50);
    EXPECT_EQ(pagesOf(s("t")).size(), 3);

    ASSERT_TRUE(panel->tap(s("nav:delete")));
    ASSERT_TRUE(test::waitUntil([&] { return panel->deleteQuestion() != nullptr; }));
    panel->deleteQuestion()->yesButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return pagesOf(s("t")).isEmpty(); }));
    // The shown page went with its branch, so the panel has to fall back to page 1.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return panel->snapshot().page == 1;
    }));
}

// Follows one page through a change of number. It is made as page 3 under page 2, moved to the top
// level, and becomes page 2 once the old page 2 is deleted.
TEST_F(Inspector, AddingAPageShowsItAndAPageRenumberedElsewhereIsFollowed)
{
    put(s("t"), at(14), at(16));
    RecordedSection notes(InspectorSection::description);
    openTask(s("t"));
    ASSERT_TRUE(panel->tap(s("nav:add")));
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return panel->snapshot().page == 2;
    }));
    ASSERT_TRUE(panel->tap(s("nav:add"))); // under page 2
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return panel->snapshot().page == 3;
    }));
    // The id is what identifies the page from here on; its number is about to change.
    const QString shownId = panel->snapshot().pageId;
    EXPECT_EQ(pagesOf(s("t")).at(1).parentId, pagesOf(s("t")).at(0).id);
    // Page 2 moves out from under it, and an older page goes first elsewhere.
    wait(repo->movePage(s("t"), 3, std::nullopt));
    // Page 4 is there to become page 3 after the deletion, which leaves a neighbour that a
    // misdirected write could hit.
    const int p4 = wait(repo->addPage(s("t")));
    ASSERT_EQ(p4, 4);
    wait(repo->deletePage(s("t"), 2));
    // Two pages remain beyond the first: the shown one, spared because it had been moved out of
    // the deleted branch, and the one added last.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return panel->snapshot().pages.size() == 2;
    }));
    EXPECT_EQ(panel->snapshot().pageId, shownId);
    EXPECT_EQ(panel->snapshot().page, 2);
    // A write from the page's editors lands on its number now.
    ASSERT_TRUE(notes.seen.writes);
    SectionContext& seen = notes.seen;
    ASSERT_TRUE(seen.writes);
    // The key is built from the page's id, not its number, so it stays the same through the
    // renumbering.
    EXPECT_EQ(seen.key, s("desc-t-") + shownId);
    // The write has to find the page's present number, 2. Using the 3 it was made with would
    // change the neighbour instead.
    seen.writes->description(s("kept on its page"), std::nullopt);
    ASSERT_TRUE(waitRow(s("t"), [&](const data::TaskBlock& r) {
        const auto pages = models::TaskBlockX::additionalPages(r);
        return pages.size() == 2 && pages.at(0).description == s("kept on its page");
    }));
    EXPECT_EQ(pagesOf(s("t")).at(0).id, shownId);
    // Once the page is gone its writes go nowhere.
    const auto goneWrites = seen.writes;
    wait(repo->deletePage(s("t"), 2));
    ASSERT_TRUE(test::waitUntil([&] { return pagesOf(s("t")).size() == 1; }));
    settle(panel);
    // The neighbour now has number 2, the last number of the deleted page. The text must be
    // dropped and not land there.
    goneWrites->description(s("lost"), std::nullopt);
    test::drainEvents(100);
    EXPECT_NE(pagesOf(s("t")).at(0).description, s("lost"));
}

// The task runs from 7:00 to 8:00, so at 7:30 it is well past the tenth at 7:06 and locked.
TEST_F(Inspector, LockedTheOutlineStillSwitchesPagesButNothingElseMoves)
{
    auto t = block(s("t"), at(7), at(8));
    put(t);
    wait(repo->addPage(s("t")));
    wait(repo->addPage(s("t")));
    clock.fixed().set(at(7, 30));
    openTask(s("t"));
    ASSERT_TRUE(panel->snapshot().locked);
    EXPECT_FALSE(enabled(s("nav:next")));
    EXPECT_FALSE(enabled(s("nav:add")));
    EXPECT_TRUE(enabled(s("nav:outline")));
    // Moving between pages writes nothing to the task, so it stays possible under the lock. The
    // two added pages are numbers 2 and 3.
    panel->showPage(3);
    EXPECT_EQ(panel->snapshot().page, 3);
    EXPECT_FALSE(enabled(s("crumb:1")));
    EXPECT_FALSE(enabled(s("nav:delete")));
}

// Tests both sides of the limit: 599 px still gives the column, 600 px the row.
TEST_F(Inspector, TheHeaderIsAColumnBelow600Px)
{
    put(s("t"), at(14), at(16));
    openTask(s("t"), 599);
    EXPECT_TRUE(panel->headerIsColumn());
    // A copy of the geometry, since the resize moves the same field.
    const QRectF title599 = panel->titleField()->geometry();
    panel->resize(600, 700);
    test::drainEvents(10);
    EXPECT_FALSE(panel->headerIsColumn());
    // In the row the title stands higher than it did in the column, and the navigation is to the
    // right of the tags.
    EXPECT_LT(panel->titleField()->geometry().top(), title599.top());
    EXPECT_GT(panel->hit(s("nav:prev"))->rect.left(), panel->hit(s("tags"))->rect.right());
}

TEST_F(Inspector, TagsIconScaleAndFocusAreOneWriteEach)
{
    put(s("t"), at(14), at(16));
    openTask(s("t"));
    ASSERT_TRUE(panel->tap(s("tags")));
    ASSERT_TRUE(panel->tagField());
    EXPECT_EQ(panel->tagField()->placeholderText(), s("tag, another"));
    // Four entries give three tags: the blank one is dropped, spaces and the underscore become
    // single dashes, capitals become small and the exclamation mark goes. The stored list is
    // sorted, so q3-plan comes first.
    panel->tagField()->setText(s("Read  Later, reading_list,  ,Q3 Plan!"));
    QTest::keyClick(panel->tagField(), Qt::Key_Return);
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        return models::TaskBlockX::tags(r) == QStringList{s("q3-plan"), s("read-later"), s("reading-list")};
    }));
    EXPECT_EQ(undoLabel(), s("Set tags"));

    ASSERT_TRUE(panel->tap(s("icon")));
    IconDialog* dialog = nullptr;
    // Assigns inside the condition on purpose: the dialog appears after the tap, and the loop
    // keeps the pointer once it is found.
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = host->findChild<IconDialog*>()) != nullptr; }));
    // The task has no icon yet, so there is nothing to clear.
    EXPECT_FALSE(dialog->clearButton());
    dialog->field()->setText(s("🙂🙂🙂🙂")); // refused: the field keeps its text
    EXPECT_EQ(dialog->field()->text(), QString());
    // The leading space is not part of the stored icon, which is AB.
    dialog->field()->setText(s(" AB"));
    dialog->setButton()->click();
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) { return r.icon == s("AB"); }));
    settle(panel);
    EXPECT_EQ(panel->hit(s("icon"))->tooltip, s("Change icon"));

    ASSERT_TRUE(panel->tap(s("scale:plus")));
    // One step up from 1.0 adds 0.15, and the reset goes back to exactly 1.0.
    EXPECT_DOUBLE_EQ(c().read(state::contentScaleProvider), 1.15);
    ASSERT_TRUE(panel->tap(s("scale:reset")));
    EXPECT_DOUBLE_EQ(c().read(state::contentScaleProvider), 1.0);

    ASSERT_TRUE(panel->tap(s("focus")));
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) { return r.highFocus; }));
}

// Covers the two ways a title leaves the field, by itself while the panel is open and during its
// destruction, with an undo between them.
TEST_F(Inspector, TheTitleSavesOnCloseAndAnUnfocusedFieldTakesAnUndo)
{
    put(s("t"), at(14), at(16));
    c().read(state::selectionProvider.notifier()).selectOnly(s("t"));
    openTask(s("t"));
    TitleField* field = panel->titleField();
    ASSERT_TRUE(field);
    field->setText(s("Renamed"));
    emit field->textEdited(field->text());
    // No flush() here: the save has to come of its own accord after the edit.
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) { return r.title == s("Renamed"); }));
    EXPECT_EQ(undoLabel(), s("Rename block"));
    wait(c().read(state::undoManagerProvider.notifier()).undo());
    // The undo changes the stored row, and a rebuild then has to replace the text the field still
    // holds from the edit.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return panel->titleField()->text() == s("Task t");
    })) << "the field kept " << panel->titleField()->text().toStdString();

    // Typed and closed at once: the title is saved on the way out.
    field->setText(s("Last words"));
    emit field->textEdited(field->text());
    // Deleted before any event has run, so the pending title can be saved only by the destruction
    // itself.
    delete panel;
    panel = nullptr;
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) { return r.title == s("Last words"); }));
}

// The task is completed at 10:00 and sealed with a delay of 30, so the code is asked for from
// 10:30 on.
TEST_F(Inspector, ASealedTaskAsksForItsCodeOncePerRun)
{
    auto t = block(s("t"), at(9), at(10));
    t.state = s("completed");
    t.historyJson = completedHistory(at(10));
    put(t);
    const QStringList& keys = EmojiCodePad::keys();
    // The code is made of keys 1, 2 and 3 of the pad, in that order.
    wait(repo->setSeal(s("t"), keys.at(1) + keys.at(2) + keys.at(3), 30));
    // One second before the seal takes hold, the content is still shown.
    clock.fixed().set(atSec(10, 29, 59));
    openTask(s("t"));
    EXPECT_EQ(panel->snapshot().kind, Kind::open);
    tickAt(at(10, 30));
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return panel->snapshot().kind == Kind::sealed;
    }));
    EmojiCodePad* pad = panel->codePad();
    ASSERT_TRUE(pad);
    pad->tapKey(1);
    pad->tapKey(2);
    EXPECT_FALSE(pad->canSubmit());
    // Makes 1, 2, 0: long enough to submit, but wrong in the last place.
    pad->tapKey(0);
    pad->submit();
    EXPECT_EQ(panel->sealError(), s("That's not the code"));
    // A refused code stays in the pad. That is why one backspace and key 3 are enough to turn it
    // into the right one.
    EXPECT_EQ(pad->entered().size(), 3);
    pad->backspace();
    pad->tapKey(3);
    pad->submit();
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return panel->snapshot().kind == Kind::open;
    }));
    EXPECT_TRUE(c().read(state::unsealedForSessionProvider).contains(s("t")));
    // The new panel has no memory of the old one. It opens without asking because the task's id is
    // in the provider's set for this session.
    delete panel;
    openTask(s("t"));
    EXPECT_EQ(panel->snapshot().kind, Kind::open) << "asked twice in one run";
}

// Two panels share one toolbar channel, and the one opened last holds it. Closing the other must
// leave the entry alone, so a panel may clear it only while it is the owner.
TEST_F(Inspector, TheLayoutChannelOfTheLastPanelSurvivesTheFirstOnesClose)
{
    put(s("a"), at(14), at(16));
    put(s("b"), at(14), at(16));
    auto* a = open(s("a"));
    test::drainEvents(20);
    auto* b = open(s("b"));
    test::drainEvents(20);
    auto held = c().read(state::pageLayoutToolbarProvider);
    ASSERT_TRUE(held);
    // Kept as the mark of the second panel, to tell its entry from one that was published again by
    // somebody else.
    const auto bOwner = held->owner;
    delete a;
    test::drainEvents(20);
    held = c().read(state::pageLayoutToolbarProvider);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->owner, bOwner);
    // The layout popover's change hides the checklist on the page.
    models::PageLayout next = held->layout.toggle(models::PageSection::checklist);
    // Calls what the popover would call. The row that changes is b's, which shows that the channel
    // leads to the panel still open.
    held->onChanged(next);
    ASSERT_TRUE(waitRow(s("b"), [](const data::TaskBlock& r) {
        return !models::TaskBlockX::pageLayoutFor(r, 1).shows(models::PageSection::checklist);
    }));
    EXPECT_EQ(undoLabel(), s("Page layout"));
    // With its owner gone the channel has to be empty, or the toolbar would keep a callback into a
    // deleted panel.
    delete b;
    test::drainEvents(20);
    EXPECT_FALSE(c().read(state::pageLayoutToolbarProvider));
}

// Takes the two steps apart: first the block leaves the stored list, then the page is told about
// it. Hiding the checklist is the second step's work and makes an undo step of its own.
TEST_F(Inspector, RemovingThePlacedChecklistHidesItOnThatPage)
{
    put(s("t"), at(14), at(16));
    models::PageBlock placed;
    placed.id = s("b1");
    placed.kind = models::PageBlockKind::pageChecklist;
    wait(repo->setPageBlocks(s("t"), 1, {placed}));
    RecordedSection blocks(InspectorSection::pageBlocks);
    openTask(s("t"));
    // Shares ownership of the writes, so they stay usable if the view is replaced when the list
    // becomes empty.
    const std::shared_ptr<const PageWrites> writes = blocks.seen.writes;
    ASSERT_TRUE(writes);
    EXPECT_TRUE(panel->sectionColumn()->keys().contains(s("page-blocks-t-")));
    wait(repo->setPageBlocks(s("t"), 1, {}));
    settle(panel);
    writes->placementRemoved(models::PageBlockKind::pageChecklist);
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        return !models::TaskBlockX::pageLayoutFor(r, 1).shows(models::PageSection::checklist);
    }));
    EXPECT_EQ(undoLabel(), s("Page layout"));
}

// Ticking is the one change reading allows here: at 7:30 the task is locked, yet a tap on the row
// is stored.
TEST_F(Inspector, ReadingViewTicksThePagesOwnChecklistWhileLocked)
{
    put(s("t"), at(7), at(8));
    const int p2 = wait(repo->addPage(s("t")));
    models::ChecklistItem item;
    item.id = s("i1");
    item.text = s("Step");
    wait(repo->setPageChecklist(s("t"), p2, {item}));
    clock.fixed().set(at(7, 30));
    openTask(s("t"));
    panel->showPage(p2);
    ASSERT_TRUE(panel->readingView());
    ASSERT_EQ(panel->readingView()->content().rows.size(), 1);
    panel->readingView()->tapRow(0);
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        return models::TaskBlockX::additionalPages(r).at(0).checklist().at(0).done;
    }));
    // The first page has no checklist before or after, so the tick went to the shown page and not
    // to the task itself.
    EXPECT_TRUE(models::TaskBlockX::checklist(*row(s("t"))).isEmpty());
}

// Title and description consist of spaces, which must count as no content, so that reading has
// nothing to show.
TEST_F(Inspector, ABlankTaskPageReadsNothingOnThisPage)
{
    auto t = block(s("t"), at(7), at(8));
    t.title = s("   ");
    t.description = s("     ");
    put(t);
    clock.fixed().set(at(7, 30));
    openTask(s("t"));
    ASSERT_TRUE(panel->readingView());
    EXPECT_TRUE(panel->readingView()->content().isEmpty());
}

TEST_F(Inspector, DamagedPagesAreLeftAloneAndAVanishedTaskLeavesAnEmptyBox)
{
    auto t = block(s("t"), at(14), at(16));
    // Valid JSON of the wrong shape: an object where a list of pages is expected.
    t.additionalPagesJson = s("{\"not\":\"a list\"}");
    t.pageBlocksJson = s("{\"b\":[],\"h\":[\"comments\",\"nonsense\",7]}");
    put(t);
    // Has to exist before the panel opens, since the complaint is written while the row is first
    // read.
    test::DebugLines lines;
    openTask(s("t"));
    ASSERT_EQ(panel->snapshot().kind, Kind::open);
    EXPECT_FALSE(panel->snapshot().pagesReadable);
    // Adding a page would write the list anew and destroy the text that could not be read, so the
    // action is off.
    EXPECT_FALSE(enabled(s("nav:add")));
    EXPECT_FALSE(panel->hit(s("nav:outline")));
    // Fatal on purpose, because first() on an empty list below is not allowed.
    ASSERT_FALSE(lines.all.isEmpty());
    EXPECT_TRUE(lines.all.first().startsWith(s("Tavrin: could not read the pages of t")));
    // Unknown sections are passed over; the known one still hides.
    EXPECT_FALSE(panel->snapshot().layout.shows(models::PageSection::comments));
    EXPECT_TRUE(panel->snapshot().layout.shows(models::PageSection::checklist));
    // Opening the panel must not repair or clear the damaged text; it stays as it was put.
    EXPECT_EQ(row(s("t"))->additionalPagesJson, t.additionalPagesJson);

    wait(repo->deleteBlock(s("t")));
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return panel->snapshot().kind == Kind::empty;
    }));
}

// The colon, the slash and the question mark of the title each become a dash. The second dash at
// the end belongs to what follows the title in the proposed name, so only the beginning is
// compared.
TEST_F(Inspector, ExportSavesUnderTheFileSafeTitleAndNamesWhatTheFontLacks)
{
    auto t = block(s("t"), at(14), at(16));
    t.title = s("Q3: plan / review?");
    // Nine different characters that the export font lacks. The message ends with 3 more, which
    // leaves six to be named before that.
    t.description = s("あいうえおかきくけ");
    put(t);
    openTask(s("t"));
    test::InstalledDialogs dialogs;
    const QString path = home.appSupport() + s("/out.pdf");
    dialogs.fake->answer = path;
    const auto saved = wait(exportTaskAsPdf(panel, appRepo(), *row(s("t"))));
    ASSERT_EQ(saved, path);
    ASSERT_EQ(dialogs.fake->saves.size(), 1);
    EXPECT_EQ(dialogs.fake->saves.first().title, s("Export page as PDF"));
    EXPECT_TRUE(dialogs.fake->saves.first().proposedName.startsWith(s("Q3- plan - review--")))
        << dialogs.fake->saves.first().proposedName.toStdString();
    EXPECT_TRUE(QFileInfo(path).size() > 0);
    SnackBar* bar = shownSnackBar(panel);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->text().endsWith(s(" and 3 more, so that text is blank in the file. Export as Markdown to keep it.")))
        << bar->text().toStdString();
    // Without an answer the fake acts as a dismissed dialog, and the export then returns no path.
    dialogs.fake->answer.reset();
    EXPECT_FALSE(wait(exportTaskAsPdf(panel, appRepo(), *row(s("t")))));
}

TEST_F(Inspector, SiblingsOfAGroupAreChipsAndATapOpensThatSibling)
{
    auto a = block(s("a"), at(9), at(10));
    a.groupId = s("g");
    auto b = block(s("b"), at(11), at(12));
    b.groupId = s("g");
    put(a);
    put(b);
    openTask(s("a"));
    // Both tasks of the group are counted, the shown one included.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return panel->snapshot().siblings.size() == 2;
    }));
    // The chip of the shown task has no action, while the tap on the other one replaces the
    // selection.
    EXPECT_FALSE(enabled(s("sibling:a")));
    ASSERT_TRUE(panel->tap(s("sibling:b")));
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{s("b")});
}

// Reads pixels from a picture of the panel, so it checks what is painted and not merely which
// colour was chosen.
TEST_F(Inspector, TheBannerAndTheOtherSiblingsAreOutlinedInTheDividerColour)
{
    auto a = block(s("a"), at(7), at(8));
    a.groupId = s("g");
    a.state = s("completed");
    a.historyJson = completedHistory(at(8));
    auto b = block(s("b"), at(11), at(12));
    b.groupId = s("g");
    put(a);
    put(b);
    openTask(s("a"));
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        // The lock is waited for as well, because the banner with its actions is there only when
        // the panel is locked.
        return panel->snapshot().siblings.size() == 2 && panel->snapshot().locked;
    }));
    const theme::TavrixColors& colors = panel->snapshot().colors;
    // If the two border colours were the same, the pixel checks below could not tell them apart.
    ASSERT_NE(colors.border, colors.borderSoft);
    const QImage image = panel->grab().toImage();
    // The banner's left edge, level with its actions.
    const InspectorPanel::Hit* redo = panel->hit(s("banner:redo"));
    ASSERT_TRUE(redo);
    // Taken level with the button's centre, away from the banner's corners.
    EXPECT_EQ(image.pixel(12, int(redo->rect.center().y())), colors.borderSoft);
    // The top edge of the other sibling's chip, midway along it.
    const InspectorPanel::Hit* other = panel->hit(s("sibling:b"));
    ASSERT_TRUE(other);
    EXPECT_EQ(image.pixel(int(other->rect.center().x()), int(other->rect.top())), colors.borderSoft);
}

// At 14:40 both reasons for a lock hold: the task is past its tenth at 14:12 and was completed at
// 14:30. The completed state has to win, which brings the redo action a running task lacks.
TEST_F(Inspector, ACompletedTaskIsLockedAsDoneNotAsRunning)
{
    auto t = block(s("t"), at(14), at(16));
    t.state = s("completed");
    t.historyJson = completedHistory(at(14, 30));
    put(t);
    clock.fixed().set(at(14, 40));
    openTask(s("t"));
    ASSERT_TRUE(panel->snapshot().locked);
    EXPECT_EQ(panel->bannerText(), s("Completed. Tap Edit on the toolbar to make changes."));
    EXPECT_TRUE(panel->hit(s("banner:redo")));
    EXPECT_FALSE(panel->hit(s("banner:edit")));
}

// A stand-in section 60 px high, registered for the life of the object.
class SizedView : public SectionView {
    Q_OBJECT
public:
    using SectionView::SectionView;
    void setContext(const SectionContext&) override {}
    // The height is what the drop of a wrapped line is worked out from: 60 px and a gap of 8 make
    // 68. The widths checked below differ from this 100, so the column sets them.
    QSize sizeHint() const override { return {100, 60}; }
};

struct SizedSection {
    // Setting a maker returns the one it replaces, which is kept for the destructor.
    explicit SizedSection(InspectorSection section)
        : section(section),
          previous(setSectionMaker(section, [](const SectionContext&, QWidget* parent) -> SectionView* {
              return new SizedView(parent);
          }))
    {
    }
    // Puts the earlier maker back instead of clearing it, so nested registrations unwind in
    // reverse order.
    ~SizedSection() { setSectionMaker(section, previous); }
    InspectorSection section;
    SectionMaker previous;
};

TEST_F(Inspector, VoiceFilesAndTimeLogShareOneRowThatWraps)
{
    using IS = InspectorSection;
    // All four get the same 60 px view, so every offset comes from the column's own rules. The
    // history stands for the section that follows the row.
    SizedSection voice(IS::voice), files(IS::attachments), log(IS::timeLog), history(IS::history);
    put(s("t"), at(14), at(16));
    const QString v = s("voice-t"), f = s("attachments-t"), l = s("time-log-t"), h = s("history-t");
    struct Case {
        int width;
        // Left edges from the first one's, and tops from the voice note's.
        int filesX, filesDy, logX, logDy;
    } cases[] = {
        {1000, 308, 0, 596, 0},
        // 300 + 8 + 280 is more than the room: each wraps under the other.
        {560, 0, 68, 0, 136},
        {880, 308, 0, 0, 68},
    };
    // In one line the files start at 300 + 8 = 308 and the log at 308 + 280 + 8 = 596, ending at
    // 876. At a panel width of 880 the log wraps all the same, as the column is narrower than the
    // panel. Each further line is 68 lower, giving 136 for the third.
    for (const Case& c : cases) {
        openTask(s("t"), c.width);
        SectionColumn* column = panel->sectionColumn();
        ASSERT_TRUE(column);
        ASSERT_TRUE(test::waitUntil([&] {
            settle(panel);
            return column->view(v) && column->view(f) && column->view(l) && column->width() > 0;
        }));
        const QRect rv = column->view(v)->geometry(), rf = column->view(f)->geometry(),
                    rl = column->view(l)->geometry(), rh = column->view(h)->geometry();
        EXPECT_EQ(rv.width(), 300) << c.width;
        EXPECT_EQ(rf.width(), 280) << c.width;
        EXPECT_EQ(rl.width(), 280) << c.width;
        EXPECT_EQ(rf.left() - rv.left(), c.filesX) << c.width;
        EXPECT_EQ(rf.top() - rv.top(), c.filesDy) << c.width;
        EXPECT_EQ(rl.left() - rv.left(), c.logX) << c.width;
        EXPECT_EQ(rl.top() - rv.top(), c.logDy) << c.width;
        // The section after the row starts under its lowest line.
        EXPECT_EQ(rh.top(), std::max({rv.bottom(), rf.bottom(), rl.bottom()}) + 1 + 12) << c.width;
        // Each width gets a panel of its own, so no layout is carried over from the case before.
        delete panel;
        panel = nullptr;
    }
}

} // namespace
} // namespace tavrin::widgets::inspector

#include "inspector_panel_test.moc"
