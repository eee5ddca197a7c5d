/*
 * Drives a page block section through its own edit methods, through the callbacks it publishes for
 * the toolbar and through a header dragged with the mouse. The results are read from commits, the
 * lists it hands to its owner with the newest last, from blocks(), what it holds now, and from
 * published(), the current toolbar state. Most tests start from samplePage(), which has the shape
 * "A G[B K] D[E F]": G and D are groups, B is a table and K is the chart that reads it. shape()
 * writes the ids in order with children in brackets, so whole trees compare as short strings.
 */
#include "widgets/inspector/section_fixture.h"

#include "models/pages/page_layout.h"
#include "platform/text/json.h"

#include <QTest>

namespace tavrin::widgets {
namespace {

using namespace test;
using page_blocks::BlockCard;
using page_blocks::DropSlot;

class PageBlocks : public SectionTest {};

// The second argument of reparent() is the block to land behind, the third the group to go into. A
// refused move has to leave both the page and the list of commits untouched.
TEST_F(PageBlocks, RefusedReparentsCommitNothing)
{
    make(samplePage());
    section->reparent("G", std::nullopt, QStringLiteral("K")); // into its own nested block
    section->reparent("A", QStringLiteral("A"), std::nullopt);   // after itself
    section->reparent("G", std::nullopt, QStringLiteral("G"));   // into itself
    // An id that is not on the page is passed over without a commit.
    section->reparent("nope", QStringLiteral("A"), std::nullopt);
    // A group that is not on the page: the block would leave the page.
    section->reparent("A", std::nullopt, QStringLiteral("gone"));
    EXPECT_TRUE(commits.isEmpty());
    EXPECT_EQ(shape(section->blocks()), "A G[B K] D[E F]");
}

TEST_F(PageBlocks, TheTreeEditsRebuildThePathAndMoveTheSelection)
{
    make(samplePage());
    // B leaves its group and lands behind D at the top level; G keeps K, and the moved block
    // becomes the selected one.
    section->reparent("B", QStringLiteral("D"), std::nullopt);
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(shape(commits.last()), "A G[K] D[E F] B");
    EXPECT_EQ(section->selectedId(), "B");

    make(samplePage());
    commits.clear();
    // The group right above D is G, so D goes in as its last child with its own children still
    // inside. The selection goes to the group, not to the moved block.
    section->moveIntoGroupAbove("D");
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(shape(commits.last()), "A G[B K D[E F]]");
    EXPECT_EQ(section->selectedId(), "G");

    make(samplePage());
    commits.clear();
    // A new group takes A's place on the page with A as its only child, and the group is selected.
    section->wrapInGroup("A");
    ASSERT_EQ(commits.size(), 1);
    const PageBlock group = commits.last().first();
    EXPECT_EQ(group.kind, PageBlockKind::frame);
    // The new id is made up on the spot, so it is put into the expected text. The exact match also
    // shows that fields left at their defaults are not written.
    EXPECT_EQ(json::writeQ(group.toJson()),
              QStringLiteral("{\"id\":\"") + group.id + QStringLiteral("\",\"k\":\"frame\",\"ch\":[{\"id\":\"A\",\"k\":\"text\"}]}"));
    EXPECT_EQ(section->selectedId(), group.id);
    EXPECT_EQ(shape(commits.last()), group.id + "[A] G[B K] D[E F]");
}

// The first four moves push against an end of their own list: A and D at the top level, B and K
// inside G. They change nothing, and none of them leaves its group, yet there are four commits.
TEST_F(PageBlocks, MovesStayWithinTheSiblingsAndCommitEvenWhenNothingMoved)
{
    make(samplePage());
    section->move("A", -1);
    section->move("D", +1);
    section->move("B", -1);
    section->move("K", +1);
    ASSERT_EQ(commits.size(), 4);
    EXPECT_EQ(shape(commits.last()), "A G[B K] D[E F]");
    // K now has B above it, so the two change places inside G.
    section->move("K", -1);
    EXPECT_EQ(shape(commits.last()), "A G[K B] D[E F]");
    section->move("A", +1);
    EXPECT_EQ(shape(commits.last()), "G[K B] A D[E F]");
}

// The copy has to be independent of the original: its chart must read the copied table and not the
// one in G.
TEST_F(PageBlocks, ADuplicatedGroupReadsItsOwnTableAndTheSelectionStays)
{
    make(samplePage());
    section->select(QStringLiteral("G"));
    section->duplicate("G");
    ASSERT_EQ(commits.size(), 1);
    const Blocks list = commits.last();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[1].id, "G");
    // The copy stands right behind the original, at index 2.
    const PageBlock copy = list[2];
    EXPECT_NE(copy.id, "G");
    ASSERT_EQ(copy.children.size(), 2);
    EXPECT_NE(copy.children[0].id, "B");
    // The chart's source follows its table to the new id, while the original chart below still
    // reads B.
    EXPECT_EQ(copy.children[1].sourceId, copy.children[0].id);
    EXPECT_EQ(list[1].children[1].sourceId, "B");
    EXPECT_EQ(section->selectedId(), "G");
    section->duplicate("nope");
    EXPECT_EQ(commits.size(), 1);
}

TEST_F(PageBlocks, DeletingAPagePartReportsItAfterTheCommit)
{
    make(samplePage());
    section->remove("F");
    // The owner hears of the removed part after the commit, so the page it was given by then no
    // longer holds that part.
    EXPECT_EQ(log, QStringList({"commit", "removed pageAttachments"}));
    EXPECT_EQ(shape(commits.last()), "A G[B K] D[E]");
    section->remove("G");
    EXPECT_EQ(shape(commits.last()), "A D[E]");
    // G holds a table and a chart and no page part, so removing it adds one "commit" and no
    // "removed" line: 2 and 1 make 3.
    EXPECT_EQ(log.size(), 3);
}

TEST_F(PageBlocks, InsertAfterFindsOnlyTopLevelBlocks)
{
    make(samplePage());
    section->insertAfter("A", blk("X", PageBlockKind::text));
    EXPECT_EQ(shape(commits.last()), "A X G[B K] D[E F]");
    // E stands inside D and is not found at the top level, so Y goes to the end of the page,
    // neither into D nor lost.
    section->insertAfter("E", blk("Y", PageBlockKind::text));
    EXPECT_EQ(shape(commits.last()), "A X G[B K] D[E F] Y");
}

// What a chart shows and what it has stored are two things. Its bars on the page come from the
// table, and saving another field must not write them over the stored ones.
TEST_F(PageBlocks, AnEditedChartKeepsItsStoredBarsWhileShowingTheTables)
{
    Blocks page = samplePage();
    page[1].children[0].cells = {{"Item", "Cost"}, {"Tea", "4"}};
    page[1].children[1].bars = {models::PageBlockBar{"old", 1}};
    page.append(blk("C", PageBlockKind::chart));
    // A chart at the top level may read a table that lies inside a group.
    page.last().sourceId = QStringLiteral("B");
    page.last().bars = {models::PageBlockBar{"stored", 2}};
    make(page);
    EXPECT_EQ(section->pageContents().blocks.last().bars, (QList<models::PageBlockBar>{{"Tea", 4}}));
    // Taken from the page as shown, so its bars are already the table's: Tea, 4. replace() has to
    // bring back "stored", 2 before it commits.
    PageBlock edited = section->pageContents().blocks.last();
    edited.title = QStringLiteral("Costs");
    section->replace(edited);
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(commits.last().last().title, "Costs");
    EXPECT_EQ(commits.last().last().bars, (QList<models::PageBlockBar>{{"stored", 2}}));
}

TEST_F(PageBlocks, TheToolbarFollowsTheSelectedBlock)
{
    make(samplePage());
    EXPECT_FALSE(published());
    section->select(QStringLiteral("K"));
    auto k = published();
    // K is the last of G's two children, so it can move up but not down. Moves are counted among
    // its siblings.
    ASSERT_TRUE(k);
    EXPECT_EQ(k->owner, section->toolbarOwner());
    EXPECT_EQ(k->kind, PageBlockKind::chart);
    EXPECT_TRUE(k->canMoveUp);
    EXPECT_FALSE(k->canMoveDown);
    // grow is optional in two ways: false here means that it can be switched on, while for the
    // group D below it has no value at all and there is no callback either.
    EXPECT_EQ(k->grow, std::optional<bool>(false));
    // B, the block above K, is a table and not a group, so there is nothing to move into.
    EXPECT_FALSE(k->onMoveIntoGroupAbove);
    ASSERT_TRUE(k->tables);
    // The tables come as pairs of id and label, and B, which has no title, gets a name to show.
    EXPECT_EQ(*k->tables, (QList<std::pair<QString, QString>>{{"B", "Untitled table"}}));
    EXPECT_EQ(k->chartSourceId, "B");
    EXPECT_FALSE(k->columns);

    section->select(QStringLiteral("D"));
    auto d = published();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->grow);
    EXPECT_FALSE(d->onToggleGrow);
    // D has the group G right above it, so the action is offered.
    ASSERT_TRUE(d->onMoveIntoGroupAbove);
    EXPECT_TRUE(d->canMoveUp);
    EXPECT_FALSE(d->canMoveDown);
    d->onMoveIntoGroupAbove();
    EXPECT_EQ(shape(commits.last()), "A G[B K D[E F]]");
    // Asked for again because d holds the state from before the move. It is now G that is
    // selected, and G is a frame as well.
    EXPECT_EQ(published()->kind, PageBlockKind::frame);

    // Delete clears the selection first, so the bar is released.
    published()->onDelete();
    EXPECT_FALSE(section->selectedId());
    EXPECT_EQ(shape(commits.last()), "A");
    EXPECT_FALSE(published());
}

TEST_F(PageBlocks, TableColumnsAndSorting)
{
    PageBlock t = blk("T", PageBlockKind::table);
    // Headers are trimmed, and a blank one is named by its place counted from 1: index 1 becomes
    // "Column 2" and index 3 "Column 4".
    t.cells = {{" Item ", "", "Cost", "  "}, {"a", "b", "c", "d"}};
    PageBlock s = blk("S", PageBlockKind::table);
    // The amounts are chosen so that text and number order differ: as text "$1,200" comes before
    // "30", as numbers 30 comes before 1200.
    s.cells = {{"N", "Score"}, {"b", "$1,200"}, {"a", ""}, {"c", "30"}};
    make({t, s});
    section->select(QStringLiteral("T"));
    auto c = published();
    ASSERT_TRUE(c && c->columns);
    EXPECT_EQ(*c->columns, QStringList({"Item", "Column 2", "Cost", "Column 4"}));
    EXPECT_EQ(c->totals, std::optional<bool>(false));

    section->select(QStringLiteral("S"));
    // Reads the first cells of the last block's rows and skips the header row.
    auto firstColumn = [](const Blocks& list) {
        QStringList names;
        for (const QStringList& row : list.last().cells.mid(1))
            names.append(row.first());
        return names;
    };
    published()->onSortByColumn(1, true);
    // Upwards gives 30, then 1200, then the row without a score.
    EXPECT_EQ(firstColumn(commits.last()), QStringList({"c", "b", "a"}));
    published()->onSortByColumn(1, false);
    // Downwards turns the two numbers round, but the empty score still comes last and not first.
    EXPECT_EQ(firstColumn(commits.last()), QStringList({"b", "c", "a"}));
    EXPECT_EQ(commits.last().last().cells.first(), QStringList({"N", "Score"}));
}

// B lies inside G, so these edits have to be carried up through the group into the committed page.
// published() is asked for anew each time, since every change gives a new state.
TEST_F(PageBlocks, TheFieldSettersChangeTheBlockAtAnyDepth)
{
    make(samplePage());
    section->select(QStringLiteral("B"));
    published()->onToggleHidden();
    EXPECT_TRUE(commits.last()[1].children[0].hidden);
    published()->onToggleGrow();
    EXPECT_TRUE(commits.last()[1].children[0].grow);
    published()->onToggleTotals();
    EXPECT_TRUE(commits.last()[1].children[0].totals);
    EXPECT_TRUE(published()->hidden);
}

TEST_F(PageBlocks, ASecondSectionKeepsItsOwnToolbarWhenTheFirstGoes)
{
    make(samplePage());
    PageBlocksSection* first = section;
    section->select(QStringLiteral("A"));
    ASSERT_TRUE(published());
    // The first section lives on beside the new one; section now points to the second.
    make(samplePage());
    section->select(QStringLiteral("E"));
    ASSERT_EQ(published()->owner, section->toolbarOwner());
    // The first section may clear the toolbar only while it owns it. The owner is the second one
    // by now, so its state has to survive.
    delete first;
    auto still = published();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->owner, section->toolbarOwner());
    delete section;
    EXPECT_FALSE(published());
}

// A section's own writes come back to it through setBlocks(). One that comes back late must not
// put an older state over a newer edit.
TEST_F(PageBlocks, OwnWritesComingBackNeverUndoNewerEdits)
{
    make(samplePage());
    section->select(QStringLiteral("A"));
    // The first write has the shape G A D at the top level, the second G D A.
    section->move("A", +1); // write 1
    const Blocks first = commits.last();
    section->move("A", +1); // write 2
    const Blocks second = commits.last();
    BlockCard* a = section->card("A");

    // The first write comes back while the second is on its way.
    section->setBlocks(Blocks(first));
    EXPECT_EQ(shape(section->blocks()), "G[B K] D[E F] A");
    section->setBlocks(Blocks(second));
    EXPECT_EQ(shape(section->blocks()), "G[B K] D[E F] A");
    // The same card object is still there, so a returning write does not cost the user focus or
    // caret.
    EXPECT_EQ(section->card("A"), a);
    EXPECT_EQ(section->selectedId(), "A");

    // Someone else's change is taken; an undo to the first state too.
    Blocks outside = second;
    outside.removeFirst();
    section->setBlocks(outside);
    EXPECT_EQ(shape(section->blocks()), "D[E F] A");
    // The same list was passed over above while its write was still awaited. Both writes have come
    // back since, so now it counts as a real change.
    section->setBlocks(Blocks(first));
    EXPECT_EQ(shape(section->blocks()), "G[B K] A D[E F]");
    EXPECT_EQ(section->selectedId(), "A");
    // Taking blocks from outside makes no commit: the two are still those of the moves.
    EXPECT_EQ(commits.size(), 2);
}

TEST_F(PageBlocks, AnOutsideChangeRemovingTheSelectedBlockReleasesTheToolbar)
{
    make(samplePage());
    section->select(QStringLiteral("A"));
    ASSERT_TRUE(published());
    Blocks page = samplePage();
    page.removeFirst();
    section->setBlocks(page);
    EXPECT_FALSE(published());
    // Cards are counted at the top level, so G and D make two whatever they hold.
    EXPECT_EQ(section->cardsInOrder().size(), 2);
}

TEST_F(PageBlocks, CardsAreKeptByIdAcrossReorders)
{
    make(samplePage());
    const QList<BlockCard*> before = section->cardsInOrder();
    section->move("A", +1);
    const QList<BlockCard*> after = section->cardsInOrder();
    ASSERT_EQ(after.size(), 3);
    // The pointers are compared and not the ids: G and A have changed places and are still the
    // same widgets, so nothing in them was built again.
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(after[1], before[0]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_LT(after[0]->geometry().top(), after[1]->geometry().top());
    // QRect::bottom() is the last row inside the card, so the slot that starts right under it
    // begins one pixel further down.
    EXPECT_EQ(section->slotAfter("A")->geometry().top(), after[1]->geometry().bottom() + 1);
}

// A header dragged over the cards lands only on a drop slot: the slots are
// found among the section's widgets by their own type, and a card's body
// under the pointer is no place to drop.
TEST_F(PageBlocks, ADraggedHeaderLandsOnlyOnADropSlot)
{
    Blocks page = samplePage();
    page[0].body = QStringLiteral("first");
    make(page);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    const QList<DropSlot*> found = section->findChildren<DropSlot*>();
    ASSERT_FALSE(found.isEmpty());
    for (QObject* each : found)
        EXPECT_TRUE(dynamic_cast<DropSlot*>(each)) << each->metaObject()->className();

    // The header gets the mouse events from the press to the release, as it would when it holds
    // the mouse, so the target is given in its own coordinates even far outside it. The first
    // move, half way, begins the drag and the second reaches the target.
    auto drag = [&](const QString& id, QWidget* onto) {
        QWidget* header = section->card(id)->header();
        const QPoint grip(header->width() / 3, header->height() / 2);
        const QPoint to = header->mapFromGlobal(onto->mapToGlobal(onto->rect().center()));
        QTest::mousePress(header, Qt::LeftButton, {}, grip);
        QTest::mouseMove(header, (grip + to) / 2);
        QTest::mouseMove(header, to);
        EXPECT_TRUE(section->dragging());
        QTest::mouseRelease(header, Qt::LeftButton, {}, to);
        EXPECT_FALSE(section->dragging());
    };
    // The middle of a card's body and the middle of a header are both on a card and not on a slot,
    // so these two drags end without a commit.
    drag("D", section->card("A")->editor());
    drag("D", section->card("G")->header());
    EXPECT_TRUE(commits.isEmpty()) << shape(commits.value(0)).toStdString();
    EXPECT_EQ(shape(section->blocks()), "A G[B K] D[E F]");
    // A drag that comes to nothing must not leave a slot marked.
    for (DropSlot* slot : section->findChildren<DropSlot*>())
        EXPECT_FALSE(slot->hovered());

    // The same gesture onto a slot does count: D with its children lands behind A in one commit
    // and becomes the selected block.
    drag("D", section->slotAfter("A"));
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(shape(commits.last()), "A D[E F] G[B K]");
    EXPECT_EQ(section->selectedId(), "D");
}

TEST_F(PageBlocks, APagePartShowsWhatTheOwnerBuildsAndNothingWithoutIt)
{
    widgets::PageBlocksSectionArgs args;
    args.blocks = {blk("N", PageBlockKind::pageNotes), blk("V", PageBlockKind::pageVoice), blk("T", PageBlockKind::text)};
    // Gives a widget for the notes and null for the voice part, which the section has to accept.
    args.partBuilder = [](PageBlockKind kind) -> QWidget* {
        if (kind != PageBlockKind::pageNotes)
            return nullptr;
        auto* w = new QWidget;
        w->setFixedHeight(40);
        return w;
    };
    section = new widgets::PageBlocksSection(std::move(args), host);
    section->resize(480, 600);
    section->rebuildNow();
    EXPECT_TRUE(section->card("N")->editor());
    EXPECT_EQ(section->card("N")->editor()->height(), 40);
    // A part the owner does not build still has its card, only with no editor in it.
    EXPECT_FALSE(section->card("V")->editor());
    EXPECT_TRUE(section->card("T")->editor()) << "a text block has its own editor";
    // More than the widget's 40 pixels, since a card with an editor also has some space around it.
    EXPECT_GT(section->card("N")->height(), section->card("V")->height() + 40);
}

} // namespace
} // namespace tavrin::widgets
