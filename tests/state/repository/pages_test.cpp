/*
 * Checks the repository's page operations by writing task rows directly with put, calling an
 * operation, waiting for it, then reading the stored row back. Pages are addressed by index: 1 is
 * the task row itself, and 2 onwards are the entries of its additional page list. The tests share
 * the repository, undo stack, learning recorder and fixed clock of the fixture, so many also check
 * the undo label or step count, the saved text versions and what reached learning. Time stands
 * still unless a test advances it, which makes the version spacing exact.
 */
#include "repository_fixture.h"

#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "models/pages/synced_blocks.h"
#include "models/tasks/task_block_x.h"
#include "platform/time/clock.h"
#include "state/repository/task_repository_pages.h"

#include <ostream>

// Lets GoogleTest print a QString as quoted text when an expectation fails. It is found by
// argument-dependent lookup, so it must stay in the global namespace, where QString lives, and not
// move into the unnamed one below.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using models::BlockPage;
using models::PageBlock;
using models::PageBlockKind;
using models::PageLayout;
using models::PageSection;

namespace {

// Decodes as UTF-8, which matters for the non-ASCII block id used in one of the synced block
// cases.
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// The title follows from the id, so "a" gives "Page a". Leaving the parent out makes a top-level
// page.
BlockPage page(const char* id, std::optional<QString> parent = std::nullopt)
{
    BlockPage p;
    p.id = s(id);
    p.title = s("Page ") + p.id;
    p.parentId = std::move(parent);
    return p;
}

PageBlock pageBlock(const char* id, PageBlockKind kind, const char* title, QList<PageBlock> children = {})
{
    PageBlock b;
    b.id = s(id);
    b.kind = kind;
    b.title = s(title);
    b.children = std::move(children);
    return b;
}

// The helpers read through the fixture's row and repo on each call and cache nothing, so an
// expectation sees what is stored at that moment.
class PagesTest : public RepoTest {
protected:
    // A task row (a part of root when given) with these additional pages.
    data::TaskBlock withPages(const char* id, const QList<BlockPage>& pages, const char* root = nullptr, int hour = 9)
    {
        // The hour sets the start, and the end is one hour later. Parts of one task are given
        // different hours so that their times don't overlap.
        auto b = block(s(id), at(hour), at(hour + 1));
        if (root)
            b.rootTaskId = s(root);
        b.additionalPagesJson = models::encodeAdditionalPages(pages);
        put(b);
        // The returned copy equals what was written, so tests keep it and compare whole rows with
        // it after an undo or a refused edit.
        return b;
    }

    // Dereferences the row without a check, so the id must already be stored.
    QList<BlockPage> pagesOf(const char* id) { return models::TaskBlockX::additionalPages(*row(s(id))); }

    // Writes each page as its id, followed by "<" and the parent id if it has one: page b under a
    // reads "b<a", a top-level page just "b". List order is kept, so one comparison covers ids,
    // order and nesting.
    QStringList idsOf(const char* id)
    {
        QStringList out;
        for (const BlockPage& p : pagesOf(id))
            out.append(p.id + (p.parentId ? s("<") + *p.parentId : QString()));
        return out;
    }

    // The list comes back newest first, which the tests rely on when they read index 0 or first().
    QList<data::ContentVersion> versions(const char* id, int pageIndex = 1)
    {
        return wait(repo->versionsFor(s(id), pageIndex));
    }

    // Moves the fixed clock forward. Steps add up within a test: later(4) then later(2) puts it
    // six minutes on.
    void later(int minutes) { clock.fixed().advance(Duration::fromMinutes(minutes)); }
};

// ---- the page list ----

TEST_F(PagesTest, NewPagesTakeTheFirstFreeNumberedId)
{
    // With no additional pages yet, the new page gets index 2, since index 1 is the row itself,
    // and its id number starts at 0.
    withPages("t", {});
    EXPECT_EQ(wait(repo->addPage(s("t"))), 2);
    EXPECT_EQ(idsOf("t"), QStringList{s("p0")});
    EXPECT_EQ(undo->state().undoLabel, s("Add page"));
    const BlockPage added = pagesOf("t").first();
    EXPECT_EQ(added.title, QString());
    EXPECT_EQ(added.checklistJson, s("[]"));
    EXPECT_EQ(added.blocksJson, std::nullopt);

    // The gap at p1 is not filled. The list holds two pages, p2 is taken, and the new page becomes
    // p3. It is third in the list, so its index is 4.
    withPages("u", {page("p0"), page("p2")});
    EXPECT_EQ(wait(repo->addPage(s("u"))), 4);
    EXPECT_EQ(idsOf("u"), (QStringList{s("p0"), s("p2"), s("p3")}));

    // For a missing task the call answers 1, the main page, and must leave no undo step behind.
    const int steps = undo->undoCount();
    EXPECT_EQ(wait(repo->addPage(s("missing"))), 1);
    EXPECT_EQ(undo->undoCount(), steps);
}

TEST_F(PagesTest, ANewPageNestsOnlyUnderAnAdditionalPage)
{
    withPages("t", {page("a")});
    // The cases run in order on the same task, and each adds a page, which is why the expected
    // numbers climb from p1 to p4. Index 1 is the main page and 9 lies past the end, so both give
    // a top-level page just as no index does; 2 is page a and does nest.
    const struct {
        std::optional<int> under;
        const char* expected;
    } cases[] = {{1, "p1"}, {9, "p2"}, {std::nullopt, "p3"}, {2, "p4<a"}};
    for (const auto& c : cases) {
        wait(repo->addPage(s("t"), c.under));
        EXPECT_EQ(idsOf("t").last(), s(c.expected)) << c.under.value_or(-1);
    }
}

TEST_F(PagesTest, DeletingAPageTakesItsSubPagesAlong)
{
    withPages("t", {page("a"), page("b", s("a")), page("c", s("a")), page("d")});
    // The count includes the page itself: index 2 is a with b and c below it, giving 3, while d at
    // index 5 has nothing below and gives 1.
    EXPECT_EQ(wait(repo->pagesUnder(s("t"), 2)), 3);
    EXPECT_EQ(wait(repo->pagesUnder(s("t"), 5)), 1);
    // The main page, an index below it and one past the last page (5) all count as nothing to
    // delete.
    for (int index : {1, 0, 6})
        EXPECT_EQ(wait(repo->pagesUnder(s("t"), index)), 0) << index;
    EXPECT_EQ(wait(repo->pagesUnder(s("missing"), 2)), 0);

    const auto before = row(s("t"));
    wait(repo->deletePage(s("t"), 2));
    EXPECT_EQ(idsOf("t"), QStringList{s("d")});
    EXPECT_EQ(row(s("t"))->updatedAt, before->updatedAt);
    EXPECT_EQ(undo->state().undoLabel, s("Delete page"));

    // Indexes shift after a delete. With a, b and c gone, d has moved from index 5 to index 2.
    wait(repo->deletePage(s("t"), 2));
    EXPECT_EQ(row(s("t"))->additionalPagesJson, std::nullopt); // the last page leaves null, not []

    // One undo for each of the two deletes. Comparing the whole row shows that parents and order
    // come back too, not just the ids.
    wait(undo->undo());
    wait(undo->undo());
    EXPECT_EQ(row(s("t")), before);
}

TEST_F(PagesTest, DeletingOutsideThePagesDoesNothing)
{
    withPages("t", {page("a")});
    // Index 1 is the main page, which can't be deleted, 0 is below the range, and 3 is one past
    // the only additional page.
    for (int index : {1, 0, 3})
        wait(repo->deletePage(s("t"), index));
    wait(repo->deletePage(s("missing"), 2));
    EXPECT_EQ(idsOf("t"), QStringList{s("a")});
    // This also relies on put writing rows without recording an undo step.
    EXPECT_FALSE(undo->state().canUndo);
}

TEST_F(PagesTest, MovingChangesOnlyTheParentAndNeverIntoItsOwnSubtree)
{
    withPages("t", {page("a"), page("b", s("a")), page("c", s("b")), page("d")});
    // These three moves are refused: a under itself, a under its own descendant, and the main page
    // under another page. A move into its own subtree would cut the pages off from the top level
    // in a cycle.
    wait(repo->movePage(s("t"), 2, 2));
    wait(repo->movePage(s("t"), 2, 4)); // c lies below a
    wait(repo->movePage(s("t"), 1, 5));
    EXPECT_FALSE(undo->state().canUndo);
    EXPECT_EQ(idsOf("t"), (QStringList{s("a"), s("b<a"), s("c<b"), s("d")}));

    // Moves leave the list order alone, so the indexes stay valid from one call to the next: 4 is
    // c, 3 is b and 5 is d throughout. Naming the main page as parent, as done for b, means top
    // level.
    wait(repo->movePage(s("t"), 4, std::nullopt));
    wait(repo->movePage(s("t"), 3, 1));
    wait(repo->movePage(s("t"), 5, 2));
    EXPECT_EQ(idsOf("t"), (QStringList{s("a"), s("b"), s("c"), s("d<a")}));
    EXPECT_EQ(undo->state().undoLabel, s("Move page"));
}

TEST_F(PagesTest, AnEditOfOnePartGivesEveryPartItsPageListAsOneStep)
{
    // Three parts of one task start with different page lists, so the checks can tell whose list
    // ends up everywhere.
    const auto first = withPages("t", {page("old")}, nullptr, 9);
    const auto second = withPages("t2", {page("x0"), page("x1")}, "t", 11);
    const auto third = withPages("t3", {}, "t", 13);

    // Index 3 is read against the list of t2, the part being edited, so it means x1. That whole
    // list then replaces the others: "old" disappears from t, and t3 gains two pages.
    wait(repo->setPageDescription(s("t2"), 3, s("Hello")));
    for (const char* id : {"t", "t2", "t3"}) {
        const QList<BlockPage> pages = pagesOf(id);
        // Stops here on a wrong size, because the lines below index into the list.
        ASSERT_EQ(pages.size(), 2) << id;
        EXPECT_EQ(pages[0].id, s("x0"));
        EXPECT_EQ(pages[1].description, s("Hello"));
    }
    EXPECT_EQ(row(s("t3"))->updatedAt, third.updatedAt);
    EXPECT_EQ(undo->state().undoLabel, s("Edit page"));

    // A single undo has to bring back all three rows, each with its own earlier list.
    wait(undo->undo());
    EXPECT_EQ(row(s("t")), first);
    EXPECT_EQ(row(s("t2")), second);
    EXPECT_EQ(row(s("t3")), third);
}

// ---- layouts, checklists, canvas ----

TEST_F(PagesTest, MainPageLayoutEditsKeepEachPartsOtherHalf)
{
    auto first = block(s("t"), at(9), at(10));
    // One encoded layout carries both the blocks and the hidden sections. An edit of one half
    // therefore has to decode the layout and write the other half back.
    first.pageBlocksJson = PageLayout{{pageBlock("h1", PageBlockKind::heading, "Old")}, {PageSection::comments}}.encode();
    put(first);
    auto second = block(s("t2"), at(11), at(12));
    second.rootTaskId = s("t");
    second.pageBlocksJson = PageLayout{{}, {PageSection::voice}}.encode();
    put(second);

    // Without this step, an updatedAt stamped from the clock when the row was put could satisfy
    // the check against now below.
    later(1);
    const QList<PageBlock> blocks{pageBlock("n", PageBlockKind::text, "New")};
    wait(repo->setPageBlocks(s("t"), 1, blocks));
    // The blocks go to both parts, but each keeps its own hidden sections: comments for t, voice
    // for t2.
    EXPECT_EQ(PageLayout::decode(row(s("t"))->pageBlocksJson), (PageLayout{blocks, {PageSection::comments}}));
    EXPECT_EQ(PageLayout::decode(row(s("t2"))->pageBlocksJson), (PageLayout{blocks, {PageSection::voice}}));
    EXPECT_EQ(row(s("t2"))->updatedAt, DateTime::now());
    EXPECT_EQ(undo->state().undoLabel, s("Edit page blocks"));

    // Index 0 is taken as the main page, and the repeated section is stored once. Here the hidden
    // half is replaced in the other part as well, while the blocks set before survive.
    wait(repo->setHiddenSections(s("t"), 0, {PageSection::board, PageSection::board}));
    EXPECT_EQ(PageLayout::decode(row(s("t2"))->pageBlocksJson), (PageLayout{blocks, {PageSection::board}}));
    EXPECT_EQ(undo->state().undoLabel, s("Page layout"));
}

TEST_F(PagesTest, AdditionalPageLayoutsEncodeToNullWhenEmpty)
{
    BlockPage p = page("a");
    p.blocksJson = PageLayout{{}, {PageSection::canvas}}.encode();
    withPages("t", {p, page("b")});

    // Page a had one hidden section and no blocks. Clearing the section leaves an empty layout,
    // which is stored as null and not as an encoded empty one.
    wait(repo->setHiddenSections(s("t"), 2, {}));
    EXPECT_EQ(pagesOf("t")[0].blocksJson, std::nullopt);
    EXPECT_EQ(undo->state().undoLabel, s("Edit page"));

    const QList<PageBlock> blocks{pageBlock("x", PageBlockKind::heading, "Plan")};
    wait(repo->setPageBlocks(s("t"), 3, blocks));
    // Index 3 is page b, which had no layout before, so setting blocks must also work from null.
    EXPECT_EQ(models::TaskBlockX::pageBlocksFor(*row(s("t")), 3), blocks);
}

TEST_F(PagesTest, ChecklistAndCanvasGoToTheRowOrToThePage)
{
    BlockPage p = page("a");
    p.canvasStrokesJson = s("{\"s\":[]}");
    auto task = withPages("t", {p});
    const QList<models::ChecklistItem> items{{s("c1"), s("Milk"), true, {}, std::nullopt, std::nullopt}};

    later(1);
    // Page 2 keeps its checklist inside the additional pages JSON, so the row's own checklist
    // column must stay as it was. The same call with index 1 writes that column instead.
    wait(repo->setPageChecklist(s("t"), 2, items));
    EXPECT_EQ(pagesOf("t")[0].checklist(), items);
    EXPECT_EQ(row(s("t"))->checklistJson, task.checklistJson);

    wait(repo->setPageChecklist(s("t"), 1, items));
    EXPECT_EQ(models::TaskBlockX::checklist(*row(s("t"))), items);
    EXPECT_EQ(row(s("t"))->updatedAt, DateTime::now());
    EXPECT_EQ(undo->state().undoLabel, s("Edit checklist"));

    // Clearing strokes is tried on both storage places, and both must end up null.
    wait(repo->setPageCanvasStrokes(s("t"), 2, std::nullopt));
    EXPECT_EQ(pagesOf("t")[0].canvasStrokesJson, std::nullopt);
    wait(repo->setPageCanvasStrokes(s("t"), 1, s("{\"k\":1}")));
    EXPECT_EQ(row(s("t"))->canvasStrokesJson, s("{\"k\":1}"));
    wait(repo->setPageCanvasStrokes(s("t"), 1, std::nullopt));
    EXPECT_EQ(row(s("t"))->canvasStrokesJson, std::nullopt);
    EXPECT_EQ(undo->state().undoLabel, s("Edit canvas"));

    // The setters that work on the row itself answer with an empty optional when the task does not
    // exist.
    EXPECT_EQ(wait(repo->setChecklist(s("missing"), items)), std::nullopt);
    EXPECT_EQ(wait(repo->setCanvasStrokes(s("missing"), std::nullopt)), std::nullopt);
}

// ---- notes and versions ----

TEST_F(PagesTest, AnEditSavesTheTextItReplacesAtMostEveryFiveMinutes)
{
    auto task = block(s("t"), at(9), at(10));
    task.description = s("Old");
    put(task);

    // Writing the same text again replaces nothing, so no version is saved.
    wait(repo->setPageDescription(s("t"), 1, s("Old")));
    EXPECT_TRUE(versions("t").isEmpty());

    // The version holds the text being replaced, "Old", while the row and learning get "New".
    wait(repo->setPageDescription(s("t"), 1, s("New")));
    ASSERT_EQ(versions("t").size(), 1);
    EXPECT_EQ(versions("t")[0].description, s("Old"));
    EXPECT_EQ(row(s("t"))->description, s("New"));
    EXPECT_EQ(undo->state().undoLabel, s("Edit description"));
    EXPECT_TRUE(learning->texts.contains(s("desc:t=New")));

    // Four minutes after the last version the spacing still holds, so "New" is overwritten without
    // being kept.
    later(4);
    wait(repo->setPageDescription(s("t"), 1, s("Newer")));
    EXPECT_EQ(versions("t").size(), 1);

    later(2); // five minutes have passed since the version, an index below 1 is page 1
    wait(repo->setPageDescription(s("t"), 0, s("Newest")));
    const auto kept = versions("t");
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].description, s("Newer"));
    EXPECT_EQ(kept[0].pageIndex, 1);
    // Reading versions treats an index below 1 as page 1, just as writing does.
    EXPECT_EQ(versions("t", 0), kept);
}

TEST_F(PagesTest, OnlyTheTwentyNewestVersionsOfAPageRemain)
{
    withPages("t", {page("a")});
    // Six minutes between edits exceeds the five minute spacing, so the spacing suppresses no
    // version and the limit alone decides what remains.
    for (int i = 0; i <= 21; ++i) {
        later(6);
        wait(repo->setPageDescription(s("t"), 2, s("v") + QString::number(i)));
    }
    // The first edit replaced empty text, so 21 edits saved a version.
    const auto kept = versions("t", 2);
    // Edit i replaces v(i-1), so the 22 edits saved v0 to v20. Keeping twenty of those 21 drops v0
    // and leaves v20 down to v1.
    ASSERT_EQ(kept.size(), 20);
    EXPECT_EQ(kept.first().description, s("v20"));
    EXPECT_EQ(kept.last().description, s("v1"));
    // Versions belong to a page index, so edits of page 2 add none to the main page.
    EXPECT_TRUE(versions("t", 1).isEmpty());
}

TEST_F(PagesTest, NotesOfAMissingPageChangeNothing)
{
    const auto task = withPages("t", {page("a")});
    // The task has pages 1 and 2, so index 5 has no target: the row, the versions and the undo
    // stack must all stay untouched.
    wait(repo->setPageDescription(s("t"), 5, s("Lost")));
    EXPECT_EQ(row(s("t")), task);
    EXPECT_TRUE(versions("t", 5).isEmpty());
    EXPECT_FALSE(undo->state().canUndo);

    // Text made only of spaces counts as blank and is not worth a version, even when a snapshot is
    // asked for directly.
    wait(repo->snapshotContent(s("t"), s("   "), 1));
    EXPECT_TRUE(versions("t").isEmpty());
}

TEST_F(PagesTest, TheRowsDescriptionSetterSavesNoVersionAndSkipsExcludedLearning)
{
    auto task = block(s("t"), at(9), at(10));
    task.description = s("Before");
    task.excludeFromLearning = true;
    put(task);
    // Unlike setPageDescription, this setter returns the edited row and keeps no version of
    // "Before". The exclusion flag set above also keeps the new text from learning.
    const auto edited = wait(repo->setDescription(s("t"), s("Private words")));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->description, s("Private words"));
    EXPECT_EQ(row(s("t")), edited);
    EXPECT_TRUE(versions("t").isEmpty());
    EXPECT_TRUE(learning->texts.isEmpty());
    EXPECT_EQ(wait(repo->setDescription(s("missing"), s("x"))), std::nullopt);
}

TEST_F(PagesTest, RestoringAVersionIsATextEditThatSavesTheCurrentText)
{
    auto task = block(s("t"), at(9), at(10));
    task.description = s("First");
    put(task);
    wait(repo->setPageDescription(s("t"), 1, s("Second")));
    // Read after the edit, so it holds the replaced text "First".
    const data::ContentVersion old = versions("t").first();

    later(6);
    // Restoring goes the way of an ordinary edit: "Second" is saved as a version before "First"
    // returns, and the undo label is that of a description edit.
    wait(repo->restoreVersion(s("t"), old));
    EXPECT_EQ(row(s("t"))->description, s("First"));
    const auto kept = versions("t");
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].description, s("Second"));
    EXPECT_EQ(undo->state().undoLabel, s("Edit description"));

    wait(undo->undo());
    EXPECT_EQ(row(s("t"))->description, s("Second"));

    // Restoring into a missing task must not leave an empty step on the undo stack.
    const int steps = undo->undoCount();
    wait(repo->restoreVersion(s("missing"), old));
    EXPECT_EQ(undo->undoCount(), steps);
}

TEST_F(PagesTest, PuttingBackKeepsTheReplacedTextHoweverRecentTheLastVersion)
{
    auto task = block(s("t"), at(9), at(10));
    task.description = s("First");
    put(task);
    wait(repo->setPageDescription(s("t"), 1, s("Second")));
    later(1);
    // Within the spacing: this edit keeps no version of "Second".
    wait(repo->setPageDescription(s("t"), 1, s("Third")));
    ASSERT_EQ(versions("t").size(), 1);
    const data::ContentVersion first = versions("t").first();

    later(1);
    // Only two minutes have passed since the version of "First", so an ordinary edit would keep
    // nothing. A restore ignores the spacing, otherwise "Third" would be lost; "Second" was never
    // saved, so the list is "Third", "First".
    wait(repo->restoreVersion(s("t"), first));
    EXPECT_EQ(row(s("t"))->description, s("First"));
    auto kept = versions("t");
    ASSERT_EQ(kept.size(), 2) << "the text put back over is kept";
    EXPECT_EQ(kept[0].description, s("Third"));

    // Text that is already the newest version, or blank, adds none.
    auto blank = *row(s("t"));
    blank.description = s("  ");
    // put bypasses the repository's edits, so blanking the text here adds no version of its own.
    put(blank);
    wait(repo->restoreVersion(s("t"), kept[0]));
    EXPECT_EQ(row(s("t"))->description, s("Third"));
    EXPECT_EQ(versions("t").size(), 2);
    later(1);
    wait(repo->restoreVersion(s("t"), kept[0]));
    EXPECT_EQ(versions("t").size(), 2) << "\"Third\" is the newest version already";
}

// ---- synced blocks ----

TEST_F(PagesTest, ABlockIsWrittenBackIntoWhicheverPageHoldsIt)
{
    BlockPage p = page("a");
    // The block sits inside a toggle on an additional page, so finding it takes a search through
    // pages and through nested children.
    p.blocksJson = PageLayout{{pageBlock("wrap", PageBlockKind::toggle, "Wrap",
                                        {pageBlock("src", PageBlockKind::text, "Before")})},
                              {PageSection::voice}}
                       .encode();
    withPages("home", {p});

    // The caller gives just the block, with no task or page; its id alone has to lead to the home.
    wait(repo->updatePageBlockAnywhere(pageBlock("src", PageBlockKind::text, "After")));
    const PageLayout layout = models::TaskBlockX::pageLayoutFor(*row(s("home")), 2);
    ASSERT_EQ(layout.blocks.size(), 1);
    // value(0) yields a default block if the child is missing, so the check fails on the title
    // instead of reading out of range.
    EXPECT_EQ(layout.blocks[0].children.value(0).title, s("After"));
    EXPECT_EQ(layout.hidden, QList<PageSection>{PageSection::voice});
    EXPECT_EQ(undo->state().undoLabel, s("Edit page"));

    const int steps = undo->undoCount();
    wait(repo->updatePageBlockAnywhere(pageBlock("nowhere", PageBlockKind::text, "X")));
    EXPECT_EQ(undo->undoCount(), steps);
}

TEST_F(PagesTest, SealedAndTrashedHomesAreLeftAlone)
{
    // Both rounds write the same task id, so the second put replaces the sealed row with an
    // unsealed, trashed one.
    for (bool sealed : {true, false}) {
        SCOPED_TRACE(sealed);
        auto task = block(s("home"), at(6), at(7));
        task.pageBlocksJson = PageLayout{{pageBlock("src", PageBlockKind::text, "Kept")}, {}}.encode();
        if (sealed) {
            task.sealCodeHash = s("hash");
            task.state = s("completed");
            task.historyJson = models::encodeHistory(
                {models::HistoryEvent{at(7), models::HistoryEventType::completed, s("Completed")}});
        } else {
            task.deleted = true;
        }
        put(task);
        wait(repo->updatePageBlockAnywhere(pageBlock("src", PageBlockKind::text, "Changed")));
        EXPECT_EQ(row(s("home")), task);
    }
}

// The edit reaches the block the index of every live task names, though
// only the tasks whose page texts hold its id are read.
TEST_F(PagesTest, AnEditThroughASyncedBlockReachesTheHomeTheWholeIndexGives)
{
    // The places where a row's stored text can contain the id: as a mere mention, as a real block
    // on the main or second page, or beside or inside a page list that can't be parsed.
    enum class Where { mention, main, secondPage, mainWithBrokenPages, onlyInBrokenPages };
    struct Holder {
        const char* task;
        int hour;
        Where where;
        bool sealed = false;
        bool trashed = false;
    };
    struct Case {
        const char* name;
        const char* blockId;
        std::vector<Holder> holders;  // written in this order
        const char* home;             // the task expected to take the edit
        int page = 1;
    };
    // Among live holders the latest start wins: with starts at 6, 9 and 8 the home is b, whatever
    // the order of writing. The order of writing decides when starts are equal, so the holders of
    // a case must not be reordered.
    const std::vector<Case> cases = {
        {"the later start wins", "blk-later", {{"a", 6, Where::main}, {"b", 9, Where::main}, {"c", 8, Where::main}}, "b"},
        {"written in another order", "blk-order", {{"b", 9, Where::main}, {"a", 6, Where::main}}, "b"},
        {"equal starts: the one written last", "blk-tie", {{"x", 10, Where::main}, {"y", 10, Where::main}}, "y"},
        {"a sealed later holder is skipped", "blk-seal", {{"a", 6, Where::main}, {"b", 9, Where::main, true}}, "a"},
        {"a trashed later holder is skipped", "blk-trash", {{"a", 6, Where::main}, {"b", 9, Where::main, false, true}},
         "a"},
        {"unreadable pages give their main page", "blk-broken",
         {{"a", 6, Where::main}, {"b", 9, Where::mainWithBrokenPages}}, "b"},
        {"nothing is taken from unreadable pages", "blk-only-broken",
         {{"a", 6, Where::main}, {"b", 9, Where::onlyInBrokenPages}}, "a"},
        {"on an additional page", "blk-page", {{"a", 6, Where::main}, {"b", 9, Where::secondPage}}, "b", 2},
        {"mentions of the id hold no block", "blk-mention", {{"a", 6, Where::main}, {"b", 9, Where::mention}}, "a"},
        {"an id the text index cannot look for", "é1", {{"a", 6, Where::main}, {"b", 9, Where::main}}, "b"},
        {"a short id", "k2", {{"b", 9, Where::main}, {"a", 6, Where::main}}, "b"},
        {"no home", "blk-none", {{"a", 6, Where::mention}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = s(c.blockId);
        // Rows of earlier cases stay in the store while later ones run. Prefixing task names with
        // the case's block id keeps them apart, and for the same reason each case needs a block id
        // of its own.
        const auto taskId = [&](const char* name) { return id + s("-") + s(name); };
        PageBlock source = pageBlock(c.blockId, PageBlockKind::text, "Before");
        for (const Holder& h : c.holders) {
            auto task = block(taskId(h.task), at(h.hour), at(h.hour + 1));
            PageBlock mention = pageBlock("note", PageBlockKind::text, "");
            // The id appears in the body of one block and as the source of another, but neither
            // block has it as its own id. A text search finds such a row, yet it must not become
            // the home.
            mention.body = s("see ") + id;
            PageBlock mirror = pageBlock("mirror", PageBlockKind::synced, "");
            mirror.sourceId = id;
            const QString pageOf = PageLayout{{source}, {}}.encode().value_or(QString());
            switch (h.where) {
            case Where::mention:
                task.pageBlocksJson = PageLayout{{mention, mirror}, {}}.encode();
                break;
            case Where::main:
                task.pageBlocksJson = PageLayout{{mention, source}, {}}.encode();
                break;
            case Where::secondPage: {
                BlockPage second = page("p2");
                second.blocksJson = pageOf;
                task.additionalPagesJson = models::encodeAdditionalPages({second});
                break;
            }
            case Where::mainWithBrokenPages:
                task.pageBlocksJson = PageLayout{{source}, {}}.encode();
                // The page list can't be parsed, but the main page still can, so the row stays a
                // valid holder.
                task.additionalPagesJson = s("[oops");
                break;
            case Where::onlyInBrokenPages:
                // The layout text with the id is there, but the JSON around it is never closed. A
                // match in the raw text must not be enough to make this row the home.
                task.additionalPagesJson = s("[{\"blocksJson\": ") + pageOf;
                break;
            }
            if (h.sealed) {
                task.sealCodeHash = s("hash");
                task.state = s("completed");
                task.historyJson = models::encodeHistory(
                    {models::HistoryEvent{at(7), models::HistoryEventType::completed, s("Completed")}});
            }
            task.deleted = h.trashed;
            put(task);
        }

        // Taken after all puts of the case and including the rows of earlier cases, so the loop
        // below also notices an edit that strays into one of those.
        const QList<data::TaskBlock> before = rows();
        // An index built over all rows serves as the reference. It is first checked against the
        // home the case expects, then the repository's narrower lookup has to reach the same task
        // and page.
        const models::SyncedBlockIndex index = models::SyncedBlocks::index(before, Clock::current().now());
        const models::PageBlockHome* whole = index.find(id);
        ASSERT_EQ(whole != nullptr, c.home != nullptr);
        if (whole) {
            ASSERT_EQ(whole->taskId, taskId(c.home));
            ASSERT_EQ(whole->page, c.page);
        }

        PageBlock edited = source;
        edited.title = s("After");
        wait(repo->updatePageBlockAnywhere(edited));
        for (const data::TaskBlock& was : before) {
            const auto now = row(was.id);
            // Every row other than the home must be identical to before. If the case has no home,
            // that means all of them.
            if (!c.home || was.id != taskId(c.home)) {
                EXPECT_EQ(now, was) << was.id.toStdString();
                continue;
            }
            bool reached = false;
            // Looks on the page the case names, so an edit that landed on another page of the
            // right task would still fail.
            for (const PageBlock& b : models::TaskBlockX::pageBlocksFor(*now, c.page))
                reached = reached || (b.id == id && b.title == s("After"));
            EXPECT_TRUE(reached);
        }
    }
}

TEST_F(PagesTest, ExportShowsTheSourcesContentAndWritesNothing)
{
    auto source = block(s("src-task"), at(6), at(7));
    source.pageBlocksJson = PageLayout{{pageBlock("src", PageBlockKind::text, "Live text")}, {}}.encode();
    put(source);
    // The synced block has no title of its own, so any title in the export must have come from the
    // source.
    PageBlock synced = pageBlock("copy", PageBlockKind::synced, "");
    synced.sourceId = s("src");
    auto task = block(s("t"), at(9), at(10));
    task.pageBlocksJson = PageLayout{{synced}, {}}.encode();
    put(task);

    const auto resolved = wait(repo->resolvedForExport(task));
    const auto blocks = models::TaskBlockX::pageBlocksFor(resolved, 1);
    ASSERT_EQ(blocks.size(), 1);
    // The resolved block keeps its own id and takes over the source's content; the id of the
    // source does not leak into the export.
    EXPECT_EQ(blocks[0].id, s("copy"));
    EXPECT_EQ(blocks[0].title, s("Live text"));
    // The content is filled in on the returned copy, and the stored row still holds the empty
    // synced block.
    EXPECT_EQ(row(s("t")), task);
}

TEST_F(PagesTest, TheCompanionHearsNoTextOfAMissingTask)
{
    // Both ways of setting a description are tried, since each passes text to learning by itself
    // for a task that exists. Neither may do so before the row has been found.
    EXPECT_FALSE(wait(repo->setDescription(s("gone"), s("Words here"))));
    wait(repo->setPageDescription(s("gone"), 1, s("Words here")));
    EXPECT_TRUE(learning->texts.isEmpty());
}

} // namespace
