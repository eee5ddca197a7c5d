// The synced block over a real store: the picker's rows and previews, an
// edit through the synced view stored on the source's own page, a deleted
// source shown as such, and "Unsync" giving an independent copy.
#include "widgets/app_scope_fixture.h"

#include "models/pages/page_layout.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks/ghost_button.h"
#include "widgets/inspector/page_blocks/signature_editors.h"
#include "widgets/inspector/page_blocks/synced_editor.h"
#include "widgets/inspector/page_blocks_section.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace tavrin::widgets::page_blocks {
namespace {

using models::PageBlock;
using models::PageBlockKind;

// Builds a block with the fields most tests need. Other fields, such as body, sourceId and hidden,
// keep their defaults and are set by the caller afterwards.
PageBlock blk(const QString& id, PageBlockKind kind, const QString& title = {}, QList<PageBlock> children = {})
{
    PageBlock b;
    b.id = id;
    b.kind = kind;
    b.title = title;
    b.children = std::move(children);
    return b;
}

TEST(SyncedChoices, ThePickerListsTheBlocksThatMaySourceWithTheirPreviews)
{
    // The stray spaces and line breaks are there on purpose: the preview below must trim the title
    // to "Packing" and fold the body's white space into "socks and boots".
    PageBlock heading = blk("H", PageBlockKind::heading, QStringLiteral("  Packing  "));
    heading.body = QStringLiteral("socks\n\n  and   boots");
    PageBlock synced = blk("Y", PageBlockKind::synced);
    synced.sourceId = QStringLiteral("H");
    // A frame and the signature inside it both count as sources, so a nested block can be synced
    // without its group.
    PageBlock holder = blk("G", PageBlockKind::frame, {}, {blk("I", PageBlockKind::signature, QStringLiteral("in"))});
    data::TaskBlock t;
    t.id = QStringLiteral("t");
    t.title = QStringLiteral("Trip");
    // Five of these blocks must stay out of the list: Y, which is synced itself, E, a heading with
    // no text, P, a page part, C, a contents list even though it has a title, and W, a frame whose
    // one child is a synced block. The lambda copies Y under the id Y2 so that no id occurs twice
    // on the page.
    t.pageBlocksJson = models::encodePageBlocks(
        {heading, synced, holder, blk("E", PageBlockKind::heading), blk("P", PageBlockKind::pageNotes),
         blk("C", PageBlockKind::tableOfContents, QStringLiteral("x")),
         blk("W", PageBlockKind::frame, {}, {[&] { PageBlock s = synced; s.id = QStringLiteral("Y2"); return s; }()})});
    // The index is built straight from the task list, so these checks need neither a store nor an
    // event loop.
    const models::SyncedBlockIndex index = models::SyncedBlocks::index(QList<data::TaskBlock>{t}, DateTime());
    QStringList ids;
    // The second argument is the block that is choosing, the third the search text; an empty
    // search leaves nothing out.
    for (const SyncedChoice& c : syncedChoices(index, QStringLiteral("Y"), QString()))
        ids.append(c.id());
    // Sorted, so that the comparison is about which blocks are listed and not about their order.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("I")}));
    // The search text is trimmed and its case ignored, so " PACK " finds "Packing" and nothing
    // else.
    const QList<SyncedChoice> packing = syncedChoices(index, QStringLiteral("Y"), QStringLiteral(" PACK "));
    ASSERT_EQ(packing.size(), 1);
    EXPECT_EQ(packing.first().preview(), QStringLiteral("Title & text: Packing \u2014 socks and boots"));
    EXPECT_EQ(packing.first().where(), QStringLiteral("Trip"));
    // None of the three blocks has "trip" in its own text. They are all found through the title of
    // the task they stand on.
    EXPECT_EQ(syncedChoices(index, QStringLiteral("Y"), QStringLiteral("trip")).size(), 3) << "the task's title matches";
    // The same word found H while Y was choosing. With H choosing, its one match is H itself,
    // which is left out.
    EXPECT_TRUE(syncedChoices(index, QStringLiteral("H"), QStringLiteral("pack")).isEmpty()) << "never itself";
}

TEST(SyncedChoices, UnsyncKeepsTheRootsIdAndGivesTheRestFreshOnes)
{
    // The chart reads the table B beside it. The copy has to keep that pair together under new
    // ids.
    PageBlock chart = blk("K", PageBlockKind::chart);
    chart.sourceId = QStringLiteral("B");
    const PageBlock source = blk("G", PageBlockKind::frame, QStringLiteral("g"), {blk("B", PageBlockKind::table), chart});
    PageBlock synced = blk("Y", PageBlockKind::synced);
    // Set on the synced block and not on the source, so the check on the copy shows that hidden
    // comes from the block being replaced, while kind, title and children come from the source.
    synced.hidden = true;
    int n = 0;
    // The id maker counts up from n1. The table, the first child, gets n1, which shows that the
    // root used none of the fresh ids.
    const PageBlock copy = unsyncedCopy(synced, source, [&n] { return QStringLiteral("n%1").arg(++n); });
    EXPECT_EQ(copy.id, QStringLiteral("Y"));
    EXPECT_TRUE(copy.hidden);
    EXPECT_EQ(copy.kind, PageBlockKind::frame);
    EXPECT_EQ(copy.title, QStringLiteral("g"));
    ASSERT_EQ(copy.children.size(), 2);
    EXPECT_EQ(copy.children[0].id, QStringLiteral("n1"));
    // Had the chart kept "B", it would still be reading the original table on the source's page.
    EXPECT_EQ(copy.children[1].sourceId, QStringLiteral("n1")) << "the chart follows its table";
}

// Runs synced editors against the store of the app scope. putTask writes a page, open shows an
// editor for the block Y, and seen gathers the blocks that editor reports, oldest first. An empty
// seen therefore means that Y was never changed.
class SyncedEditor : public test::AppScopeTest {
protected:
    // Puts the dark colours in place of what appColorsProvider would otherwise give.
    std::vector<Override> moreOverrides() override
    {
        return {theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())};
    }
    // The blocks go in as the task's page JSON, so the synced index has to decode them just as it
    // would a real page.
    void putTask(const QString& id, const QString& title, const QList<PageBlock>& blocks)
    {
        data::TaskBlock t = block(id, at(9), at(10));
        t.title = title;
        t.pageBlocksJson = models::encodePageBlocks(blocks);
        put(t);
    }
    // A missing row and a row without page JSON both read as an empty list, so a caller has to
    // check isEmpty() before it takes first().
    QList<PageBlock> storedOf(const QString& id)
    {
        const auto r = row(id);
        return r && r->pageBlocksJson ? models::decodePageBlocks(*r->pageBlocksJson) : QList<PageBlock>();
    }
    // Every editor opened here stands for the block Y and reports to the same seen list, also when
    // a test opens two. The explicit show() matters for the second one: a child added to a parent
    // that is already visible stays hidden until it is shown.
    SyncedBlockEditor* open(const QString& sourceId)
    {
        PageBlock y = blk("Y", PageBlockKind::synced);
        y.sourceId = sourceId;
        auto* e = new SyncedBlockEditor(y, [this](const PageBlock& b) { seen.append(b); }, host);
        e->setGeometry(0, 0, 480, 300);
        host->show();
        e->show();
        return e;
    }
    QList<PageBlock> seen;
};

// Follows one edit all the way: from the name field in the source's editor to the stored row, from
// there to the synced index, and at last into the copy that unsync() makes.
TEST_F(SyncedEditor, AnEditThroughTheSyncedViewIsStoredOnTheSourcesPage)
{
    putTask(QStringLiteral("src"), QStringLiteral("Plan"), {blk("S1", PageBlockKind::signature, QStringLiteral("Ann"))});
    SyncedBlockEditor* e = open(QStringLiteral("S1"));
    // The index arrives later than the editor is built, and the source's editor can be asked for
    // once the source is found.
    ASSERT_TRUE(test::waitUntil([&] { return e->state() == SyncedBlockEditor::State::found; }));
    EXPECT_EQ(e->header(), QStringLiteral("Synced from Plan"));
    auto* line = dynamic_cast<SignatureLine*>(e->sourceEditor());
    ASSERT_TRUE(line);
    line->nameField()->editor()->setFocus();
    // Selecting the old name makes the typing replace it. Otherwise "Bob" would be mixed into
    // "Ann".
    line->nameField()->editor()->selectAll();
    QTest::keyClicks(line->nameField()->editor(), QStringLiteral("Bob"));
    // Hands the typed text on now instead of leaving it pending in the field.
    line->nameField()->flushPending();
    // The write is asynchronous, so the row is read again on each try until the old "Ann" has
    // given way.
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<PageBlock> stored = storedOf(QStringLiteral("src"));
        return !stored.isEmpty() && stored.first().title == QStringLiteral("Bob");
    }));
    EXPECT_TRUE(seen.isEmpty()) << "the synced block itself is not changed";

    // The index hears of the write: Unsync copies the source as it is now.
    ASSERT_TRUE(test::waitUntil([&] {
        // Looked up afresh on each try, since the result is null when the index does not know the
        // block and the index changes with the write.
        const models::PageBlockHome* home = c().read(state::syncedIndexProvider).find(QStringLiteral("S1"));
        return home && home->block.title == QStringLiteral("Bob");
    }));
    // The provider has the new title by now. The drained events let the editor take it in before
    // it makes its copy.
    test::drainEvents(5);
    // The report comes before unsync() returns, so seen is checked without waiting. It is one
    // block with Y's id and the source's kind and title.
    e->unsync();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.last().id, QStringLiteral("Y"));
    EXPECT_EQ(seen.last().kind, PageBlockKind::signature);
    EXPECT_EQ(seen.last().title, QStringLiteral("Bob"));
}

TEST_F(SyncedEditor, ADeletedSourceSaysSoAndOffersAnother)
{
    putTask(QStringLiteral("src"), QStringLiteral("Plan"), {blk("S1", PageBlockKind::signature, QStringLiteral("Ann"))});
    SyncedBlockEditor* e = open(QStringLiteral("S1"));
    ASSERT_TRUE(test::waitUntil([&] { return e->state() == SyncedBlockEditor::State::found; }));
    auto repo = c().read(state::taskRepositoryProvider);
    // Empties the page but keeps the task, so the state has to change because the block is gone
    // and not because its task is.
    test::await(repo->setPageBlocks(QStringLiteral("src"), 1, {}));
    ASSERT_TRUE(test::waitUntil([&] { return e->state() == SyncedBlockEditor::State::missing; }));
    // Just the start of the sentence is compared; what follows the comma is left open here.
    EXPECT_TRUE(e->missingText().startsWith(QStringLiteral("The original of this synced block was deleted, ")));
    ASSERT_TRUE(e->chooseButton());
    EXPECT_EQ(e->chooseButton()->label(), QStringLiteral("Choose another"));
    EXPECT_FALSE(e->sourceEditor());

    // A source id of nothing but spaces counts as no source at all: the state is noSource and not
    // missing, and the button asks for a first choice instead of another one.
    SyncedBlockEditor* fresh = open(QStringLiteral("   "));
    // Gives a late index the chance to change the state before it is checked.
    test::drainEvents(5);
    EXPECT_EQ(fresh->state(), SyncedBlockEditor::State::noSource);
    EXPECT_EQ(fresh->chooseButton()->label(), QStringLiteral("Choose a block to sync"));
}

// Takes the picker through a full list, a search that finds nothing, a search by task title, a
// choice and a cancel, and watches what reaches the synced block.
TEST_F(SyncedEditor, ThePickerFiltersPerKeystrokeAndAnswersTheChosenId)
{
    putTask(QStringLiteral("a"), QStringLiteral("Alpha"), {blk("A1", PageBlockKind::signature, QStringLiteral("one"))});
    putTask(QStringLiteral("b"), QStringLiteral("Beta"), {blk("B1", PageBlockKind::signature, QStringLiteral("two"))});
    SyncedBlockEditor* e = open(QString());
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::syncedIndexProvider).size() >= 2; }));
    // choose() opens the picker before it first suspends, so picker() can be used on the next line
    // while the choice itself is still open.
    QCoro::Task<void> choosing = e->choose();
    ASSERT_TRUE(e->picker());
    SyncedPicker* picker = e->picker();
    // Both conditions are needed: the count alone could belong to an earlier search, and an idle
    // picker may not have listed anything yet.
    ASSERT_TRUE(test::waitUntil([&] { return !picker->busy() && picker->list()->choices().size() == 2; }));
    EXPECT_EQ(picker->list()->choices().first().where(), QStringLiteral("Alpha"));
    QTest::keyClicks(picker->searchField(), QStringLiteral("zzz"));
    ASSERT_TRUE(test::waitUntil([&] { return !picker->busy() && picker->list()->choices().isEmpty(); }));
    EXPECT_EQ(picker->emptyText(), QStringLiteral("Nothing matches that."));
    // Replaces "zzz" in one step. "beta" can match only the task's title here, as the block's own
    // text is "two".
    picker->searchField()->setText(QStringLiteral("beta"));
    ASSERT_TRUE(test::waitUntil([&] { return !picker->busy() && picker->list()->choices().size() == 1; }));
    // Choosing changes where Y points and leaves its id alone: the reported block is Y with the
    // sourceId B1.
    picker->choose(picker->list()->choices().first().id());
    ASSERT_TRUE(test::waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.last().sourceId, QStringLiteral("B1"));
    EXPECT_EQ(seen.last().id, QStringLiteral("Y"));

    // Cancel changes nothing.
    QCoro::Task<void> again = e->choose();
    ASSERT_TRUE(e->picker());
    e->picker()->cancelButton()->click();
    // Leaves time for a report that should not come. The single entry in seen is still the one
    // from the first choice.
    test::drainEvents(10);
    EXPECT_EQ(seen.size(), 1);
}

// Nothing read the synced index before the picker opened: the list shows
// the blocks once the index comes, with no search typed.
TEST_F(SyncedEditor, ThePickerOpenedBeforeTheIndexListsTheBlocksOnceItComes)
{
    putTask(QStringLiteral("a"), QStringLiteral("Alpha"), {blk("A1", PageBlockKind::signature, QStringLiteral("one"))});
    putTask(QStringLiteral("b"), QStringLiteral("Beta"), {blk("B1", PageBlockKind::signature, QStringLiteral("two"))});
    SyncedBlockEditor* e = open(QString());
    QCoro::Task<void> choosing = e->choose();
    SyncedPicker* picker = e->picker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(test::waitUntil([&] { return !picker->busy() && picker->list()->choices().size() == 2; }))
        << "listed " << picker->list()->choices().size() << ", shows \"" << picker->emptyText().toStdString() << "\"";
    // The text for an empty list has to go once there are rows, or it would be shown along with
    // them.
    EXPECT_TRUE(picker->emptyText().isEmpty());
    EXPECT_TRUE(picker->searchField()->text().isEmpty());

    // A block written while the picker is open joins the list.
    putTask(QStringLiteral("c"), QStringLiteral("Gamma"), {blk("C1", PageBlockKind::signature, QStringLiteral("three"))});
    // The list follows the index while the picker is open, with no key pressed: two rows become
    // three.
    EXPECT_TRUE(test::waitUntil([&] { return !picker->busy() && picker->list()->choices().size() == 3; }));
    picker->cancelButton()->click();
    test::drainEvents(10);
    EXPECT_TRUE(seen.isEmpty());
}

// The same unsync as above, but inside a page section, where the report has to turn into a commit
// of the page and then into another editor on the card.
TEST_F(SyncedEditor, UnsyncOnAPageGivesTheCardTheSourcesEditor)
{
    putTask(QStringLiteral("src"), QStringLiteral("Plan"), {blk("S1", PageBlockKind::signature, QStringLiteral("Ann"))});
    PageBlock y = blk("Y", PageBlockKind::synced);
    y.sourceId = QStringLiteral("S1");
    QList<QList<PageBlock>> commits;
    PageBlocksSectionArgs args;
    args.blocks = {y};
    args.onChanged = [&commits](QList<PageBlock> list) -> Task<void> {
        commits.append(list);
        co_return;
    };
    args.taskId = QStringLiteral("dst");
    auto* section = new PageBlocksSection(std::move(args), host);
    section->setGeometry(0, 0, 480, 600);
    host->show();
    // Builds the cards at once, so card() can be asked for Y without running the event loop first.
    section->rebuildNow();
    auto* editor = dynamic_cast<SyncedBlockEditor*>(section->card(QStringLiteral("Y"))->editor());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(test::waitUntil([&] { return editor->state() == SyncedBlockEditor::State::found; }));
    editor->unsync();
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(commits.last().first().kind, PageBlockKind::signature);
    EXPECT_EQ(commits.last().first().id, QStringLiteral("Y"));
    // The id stays Y while the kind changes, so keeping the card by its id is not enough: its
    // editor has to be replaced. The card is looked up on each try because that may happen a
    // little later.
    EXPECT_TRUE(test::waitUntil(
        [&] { return dynamic_cast<SignatureLine*>(section->card(QStringLiteral("Y"))->editor()) != nullptr; }));
}

} // namespace
} // namespace tavrin::widgets::page_blocks
