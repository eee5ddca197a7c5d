/*
 * Pins down how the additional pages of a task are stored, numbered and arranged. The stored JSON
 * list goes through decodeAdditionalPages into BlockPage records, and the tree functions turn
 * those records into PageNode values by following parent ids. Page numbers join the two halves:
 * the main page is 1 and the additional page at list index i is i + 2, so the first one is 2. The
 * tests share no state, and the random ones use fixed seeds, so a failure repeats on the next run.
 */
#include "models/pages/block_page.h"

#include "data/tables.h"
#include "page_test_support.h"
#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::models::test;

namespace {

// Without a parent argument parentId stays unset, while "" gives a parent id that is set but
// empty. The codec and the tree tests rely on that difference.
BlockPage page(const char* id, std::optional<const char*> parent = std::nullopt, const char* title = "")
{
    BlockPage p;
    p.id = q(id);
    p.title = q(title);
    if (parent)
        p.parentId = q(*parent);
    return p;
}

// Reads just the level it is given and does not go down into children. On buildPageTree that means
// the top pages; on flattenPageTree it means every page in tree order.
QList<int> numbers(const QList<PageNode>& nodes)
{
    QList<int> out;
    for (const PageNode& node : nodes)
        out.append(node.number);
    return out;
}

// Used next to numbers() to pin the shape of a flattened tree: numbers 2, 4, 3 with depths 0, 1, 0
// say that page 4 hangs under page 2.
QList<int> depths(const QList<PageNode>& nodes)
{
    QList<int> out;
    for (const PageNode& node : nodes)
        out.append(node.depth);
    return out;
}

// A layout that encodes to nothing becomes a null string here, so a blocksJson assigned from this
// helper is still set.
QString layoutText(QList<PageBlock> blocks, QList<PageSection> hidden = {})
{
    PageLayout layout;
    layout.blocks = std::move(blocks);
    layout.hidden = std::move(hidden);
    return layout.encode().value_or(QString());
}

} // namespace

// ---- the stored list ---------------------------------------------------------------

TEST(BlockPageCodec, StoredFormsAndDefaults)
{
    // The id, description and checklist are written even at their defaults; an unset title,
    // parent, canvas or block list leaves its key out. The text must come back letter for letter.
    const QString plain = q(R"([{"i":"a","d":"","c":"[]"}])");
    const QList<BlockPage> pages = decodeAdditionalPages(plain);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0], page("a"));
    EXPECT_EQ(encodeAdditionalPages(pages), plain);

    // A missing id is made from the entry's array index: the third entry has index 2 and becomes
    // "p2".
    const QList<BlockPage> third = decodeAdditionalPages(q(R"([{"i":"a"},{"i":"b"},{"t":"T"}])"));
    ASSERT_EQ(third.size(), 3);
    EXPECT_EQ(third[2].id, "p2");
    EXPECT_EQ(third[2].title, "T");
    EXPECT_EQ(third[2].checklistJson, "[]");

    // The parent is set but empty, and must be written as "u":"" so that it does not come back as
    // no parent.
    BlockPage full = page("x", "", "Title");
    full.description = q("notes");
    full.checklistJson = q(R"([{"id":"1","text":"a","done":false}])");
    full.canvasStrokesJson = q(R"({"s":[],"t":[],"i":[]})");
    full.blocksJson = q(R"([{"id":"b","k":"text"}])");
    // Checklist, canvas and blocks travel as strings inside the outer JSON, which is why their
    // quotes are escaped. The comparison also fixes the order of the keys.
    EXPECT_EQ(encodeAdditionalPages({full}),
              q(R"([{"i":"x","t":"Title","u":"","d":"notes","c":"[{\"id\":\"1\",\"text\":\"a\",\"done\":false}]",)"
                R"("k":"{\"s\":[],\"t\":[],\"i\":[]}","p":"[{\"id\":\"b\",\"k\":\"text\"}]"}])"));
    EXPECT_EQ(decodeAdditionalPages(encodeAdditionalPages({full})), QList<BlockPage>({full}));
    // An empty list encodes to no value at all, not to "[]".
    EXPECT_FALSE(encodeAdditionalPages({}));
}

TEST(BlockPageCodec, DamagedEntriesAndLists)
{
    // A wrong-kind key takes its default; an entry that is not an object is
    // dropped and the others are kept, positions counted in the array.
    const QList<BlockPage> pages =
        decodeAdditionalPages(q(R"([5,{"i":7,"t":3,"u":1,"d":null,"c":false,"k":{},"p":[]},"x",{"i":"b","u":"p1"},null])"));
    // Of five entries the two objects survive. The first stands at index 1 behind the number 5, so
    // its default id is "p1", not "p0", and the second page's parent "p1" therefore still points
    // to it.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0], page("p1"));
    EXPECT_EQ(pages[1], page("b", "p1"));

    // An empty id is not written, so it reads as a missing one; the page
    // keeps that id through every later write.
    for (const char* text : {R"([{"i":""},{"i":"b","u":""}])",
                             R"([{"i":"p1","t":"Notes","k":"page"},{"i":""},{"i":"p2","t":"Child","p":null,"d":[]}])"}) {
        // In the second text the empty id stands at index 1 while another page is already called
        // "p1". The test asks that ids are filled in and stay stable through a write and a read,
        // not that they are unique.
        const QList<BlockPage> read = decodeAdditionalPages(q(text));
        for (const BlockPage& p : read)
            EXPECT_FALSE(p.id.isEmpty()) << text;
        EXPECT_EQ(decodeAdditionalPages(encodeAdditionalPages(read)), read) << text;
    }
    EXPECT_EQ(decodeAdditionalPages(q(R"([{"i":""}])"))[0].id, "p0");

    // A damaged list is never taken for an empty one.
    for (const char* bad : {"not json", "[", "{}", "5", R"("pages")", "null"})
        EXPECT_THROW(decodeAdditionalPages(q(bad)), FormatError) << bad;
    // No value, a null string and "[]" all mean that there are no additional pages, and none of
    // them throws.
    EXPECT_TRUE(decodeAdditionalPages(std::nullopt).isEmpty());
    EXPECT_TRUE(decodeAdditionalPages(QString()).isEmpty());
    EXPECT_TRUE(decodeAdditionalPages(q("[]")).isEmpty());
    // Called directly, fromJson refuses a value that is not an object; dropping such an entry is
    // the list decoder's doing.
    EXPECT_THROW(BlockPage::fromJson(json::Json::array(), 0), FormatError);
}

TEST(BlockPageCodec, GeneratedPagesRoundTrip)
{
    // Separate seeds drive the shape of the list and the contents of its fields.
    SeededRandom random(5);
    BlockGenerator generator(6);
    for (int round = 0; round < 50; ++round) {
        QList<BlockPage> pages;
        // At least one page is generated, because an empty list encodes to no value and would fail
        // the ASSERT_TRUE below.
        for (int i = 0, n = 1 + int(random.nextInt(5)); i < n; ++i) {
            BlockPage p;
            // Ids may repeat within a list; the codec has to keep both pages.
            p.id = QStringLiteral("p%1").arg(random.nextInt(100));
            p.title = generator.text();
            if (random.nextBool())
                p.parentId = generator.text();
            p.description = generator.text();
            p.checklistJson = random.nextBool() ? q("[]") : generator.text();
            if (random.nextBool())
                p.canvasStrokesJson = generator.text();
            if (random.nextBool())
                p.blocksJson = layoutText(generator.blocks(2));
            pages.append(p);
        }
        const std::optional<QString> text = encodeAdditionalPages(pages);
        ASSERT_TRUE(text);
        EXPECT_EQ(decodeAdditionalPages(text), pages);
        // Comparing the text as well as the records shows that writing is stable: a list that is
        // read and saved unchanged gives the same string.
        EXPECT_EQ(encodeAdditionalPages(decodeAdditionalPages(text)), text);
    }
}

TEST(BlockPageRecord, CopyWithAndChecklist)
{
    BlockPage p = page("a", "parent");
    p.canvasStrokesJson = q("{}");
    p.blocksJson = q("[]");
    // A clear flag wins over a new value passed in the same call.
    EXPECT_EQ(p.copyWith({.parentId = q("other"), .clearParent = true}).parentId, std::nullopt);
    EXPECT_EQ(p.copyWith({.parentId = q("other")}).parentId, q("other"));
    EXPECT_EQ(p.copyWith({}), p);
    // Only the fields named in the call change. Canvas and blocks are cleared, and the parent
    // checked below is carried over.
    const BlockPage cleared = p.copyWith({.canvasStrokesJson = q("x"), .clearCanvas = true, .clearBlocks = true});
    EXPECT_EQ(cleared.canvasStrokesJson, std::nullopt);
    EXPECT_EQ(cleared.blocksJson, std::nullopt);
    EXPECT_EQ(cleared.parentId, q("parent"));
    EXPECT_EQ(p.copyWith({.description = q("d")}).description, "d");

    // checklist() parses the stored text when it is called, so damaged text can sit in the record
    // and throws only on that call.
    EXPECT_TRUE(p.checklist().isEmpty());
    p.checklistJson = q(R"([{"id":"1","text":"Milk","done":true}])");
    ASSERT_EQ(p.checklist().size(), 1);
    EXPECT_EQ(p.checklist()[0].text, "Milk");
    p.checklistJson = q("oops");
    EXPECT_THROW(p.checklist(), FormatError);
}

// Every number below 2 stands for the main page, numbers from 2 select an additional page, and a
// number past the end gives an empty layout instead of an error.
TEST(BlockPageRecord, TaskRowPageNumbers)
{
    data::TaskBlock row;
    row.pageBlocksJson = layoutText({block("main", PageBlockKind::text)});
    EXPECT_EQ(TaskBlockX::pageCount(row), 1);
    EXPECT_TRUE(TaskBlockX::pageBlocksFor(row, 2).isEmpty());

    BlockPage extra = page("p0");
    extra.blocksJson = layoutText({block("extra", PageBlockKind::text)}, {PageSection::canvas});
    row.additionalPagesJson = encodeAdditionalPages({extra, page("p1")});
    // One main page plus two additional ones.
    EXPECT_EQ(TaskBlockX::pageCount(row), 3);
    EXPECT_EQ(TaskBlockX::pageBlocksFor(row, 0).first().id, "main");
    EXPECT_EQ(TaskBlockX::pageBlocksFor(row, -4).first().id, "main");
    EXPECT_EQ(TaskBlockX::pageBlocksFor(row, 1).first().id, "main");
    EXPECT_EQ(TaskBlockX::pageBlocksFor(row, 2).first().id, "extra");
    EXPECT_FALSE(TaskBlockX::pageLayoutFor(row, 2).shows(PageSection::canvas));
    // Page 3 exists but has no stored blocks, and page 4 does not exist; a caller gets the same
    // default layout for both.
    EXPECT_EQ(TaskBlockX::pageLayoutFor(row, 3), PageLayout{});
    EXPECT_EQ(TaskBlockX::pageLayoutFor(row, 4), PageLayout{});
    EXPECT_EQ(TaskBlockX::additionalPages(row).size(), 2);

    // Counting pages needs the damaged list and throws, while reading page 1 uses only
    // pageBlocksJson and goes on working.
    row.additionalPagesJson = q("{broken");
    EXPECT_THROW(TaskBlockX::pageCount(row), FormatError);
    EXPECT_EQ(TaskBlockX::pageBlocksFor(row, 1).first().id, "main");
}

// ---- the tree --------------------------------------------------------------------

TEST(PageTree, ChainsAndSubtrees)
{
    // A, B and C get the numbers 2, 3 and 4 from their places in the list, whatever their depth in
    // the tree.
    const QList<BlockPage> pages = {page("A"), page("B", "A"), page("C", "B")};
    const QList<PageNode> tree = buildPageTree(pages);
    ASSERT_EQ(tree.size(), 1);
    EXPECT_EQ(tree[0].number, 2);
    EXPECT_EQ(tree[0].page, pages[0]);
    ASSERT_EQ(tree[0].children.size(), 1);
    EXPECT_EQ(tree[0].children[0].number, 3);
    EXPECT_EQ(tree[0].children[0].depth, 1);
    EXPECT_EQ(tree[0].children[0].children[0].number, 4);
    EXPECT_EQ(tree[0].children[0].children[0].depth, 2);

    // A subtree begins with the page itself. The main page is not part of the tree, so number 1
    // gives an empty list, as does an unknown number.
    EXPECT_EQ(pageSubtree(pages, 3), QList<int>({3, 4}));
    EXPECT_EQ(pageSubtree(pages, 2), QList<int>({2, 3, 4}));
    EXPECT_TRUE(pageSubtree(pages, 1).isEmpty());
    EXPECT_TRUE(pageSubtree(pages, 9).isEmpty());
    EXPECT_TRUE(buildPageTree({}).isEmpty());
}

TEST(PageTree, BrokenParentsStandAtTheTop)
{
    // A page hangs under its parent only if the chain of parents ends at a page without one. With
    // a missing parent x, A goes to the top, and so does B although its parent A exists. In the
    // cycle case C stands at the top too, because its chain runs into the loop of A and B.
    const struct {
        const char* name;
        QList<BlockPage> pages;
        QList<int> top;
    } cases[] = {
        {"missing parent", {page("A", "x"), page("B", "A")}, {2, 3}},
        {"cycle", {page("A", "B"), page("B", "A"), page("C", "A")}, {2, 3, 4}},
        {"self", {page("A", "A"), page("B", "A")}, {2, 3}},
        {"empty parent id", {page("A", ""), page("B")}, {2, 3}},
        {"child before parent", {page("C", "B"), page("B"), page("D", "C")}, {3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbers(buildPageTree(c.pages)), c.top) << c.name;

    // With two pages of id "a", children hang under the first.
    const QList<PageNode> twins = buildPageTree({page("a"), page("a"), page("C", "a")});
    EXPECT_EQ(numbers(twins), QList<int>({2, 3}));
    EXPECT_EQ(numbers(twins[0].children), QList<int>({4}));

    // Stored order is C, B, D with numbers 2, 3, 4, but the chain is B, then C, then D. Flattening
    // puts a parent before its children, hence 3, 2, 4.
    const QList<PageNode> reversed = flattenPageTree({page("C", "B"), page("B"), page("D", "C")});
    EXPECT_EQ(numbers(reversed), QList<int>({3, 2, 4}));
    EXPECT_EQ(depths(reversed), QList<int>({0, 1, 2}));
}

TEST(PageTree, RepeatedIdsAndCyclesNeverLoopAndPlaceEveryPageOnce)
{
    SeededRandom random(42);
    const char* ids[] = {"a", "b", "c", "d"};
    for (int round = 0; round < 500; ++round) {
        QList<BlockPage> pages;
        for (int i = 0, n = 1 + int(random.nextInt(8)); i < n; ++i) {
            // Four ids shared by up to eight pages make repeated ids, self references and cycles
            // frequent.
            BlockPage p = page(ids[random.nextInt(4)]);
            if (random.nextInt(4) != 0)
                p.parentId = q(ids[random.nextInt(4)]);
            pages.append(p);
        }
        const QList<PageNode> flat = flattenPageTree(pages);
        ASSERT_EQ(flat.size(), pages.size());
        // Equal list sizes alone would miss one page placed twice and another lost; the set of
        // distinct numbers rules that out.
        QSet<int> seen;
        for (const PageNode& node : flat) {
            seen.insert(node.number);
            for (const PageNode& child : node.children) {
                EXPECT_EQ(child.depth, node.depth + 1);
                // Ancestors run from the top page down, so the last one must be the direct parent.
                EXPECT_EQ(pageAncestors(pages, child.number).last().number, node.number);
            }
        }
        EXPECT_EQ(seen.size(), pages.size());
        // The subtrees of the top pages must divide the list: their sizes add up to the page count
        // without overlap.
        int total = 0;
        for (const PageNode& top : buildPageTree(pages))
            total += int(pageSubtree(pages, top.number).size());
        EXPECT_EQ(total, pages.size());
    }
}

TEST(PageTree, DeepChainsNeedNoRecursionToBuild)
{
    QList<BlockPage> pages;
    // Each page is the child of the one before it, giving numbers 2 to 3001. The temporary byte
    // arrays live until the append expression ends, so the pointers stay valid while page() runs.
    for (int i = 0; i < 3000; ++i)
        pages.append(i == 0 ? page("p0") : page(QStringLiteral("p%1").arg(i).toUtf8().constData(),
                                                 QStringLiteral("p%1").arg(i - 1).toUtf8().constData()));
    const QList<int> below = pageSubtree(pages, 2);
    EXPECT_EQ(below.size(), 3000);
    EXPECT_EQ(below.last(), 3001);
    // The ancestors of 3001 are pages 2 to 3000, which makes 2999. Its parent is 3000 and its
    // grandparent 2999, the outdent target.
    EXPECT_EQ(pageAncestors(pages, 3001).size(), 2999);
    EXPECT_EQ(pageOutdentTarget(pages, 3001), 2999);
}

TEST(PageTree, NavigationTargets)
{
    const QList<BlockPage> chain = {page("A"), page("B", "A"), page("C", "B")};
    EXPECT_EQ(numbers(pageAncestors(chain, 4)), QList<int>({2, 3}));
    // Outdenting names the new parent, which is the present grandparent. Page 3 has a top page as
    // its parent, so it moves to the top and the answer is 1; a page already at the top has no
    // target.
    EXPECT_EQ(pageOutdentTarget(chain, 4), 2);
    EXPECT_EQ(pageOutdentTarget(chain, 3), 1);
    EXPECT_EQ(pageOutdentTarget(chain, 2), std::nullopt);
    // Indenting moves a page under the sibling before it. B is the only child of A, so there is
    // none.
    EXPECT_EQ(pageIndentTarget(chain, 3), std::nullopt);
    EXPECT_TRUE(pageAncestors(chain, 1).isEmpty());
    EXPECT_TRUE(pageAncestors(chain, 9).isEmpty());
    EXPECT_EQ(pageOutdentTarget(chain, 9), std::nullopt);

    const QList<BlockPage> siblings = {page("A"), page("B")};
    EXPECT_EQ(pageIndentTarget(siblings, 3), 2);
    EXPECT_EQ(pageIndentTarget(siblings, 2), std::nullopt);
    EXPECT_EQ(pageIndentTarget(siblings, 1), std::nullopt);

    // C and D are both children of A, so D, page 5, goes under C, page 4. B lies between them and
    // A in the list but is no sibling.
    const QList<BlockPage> mixed = {page("A"), page("B"), page("C", "A"), page("D", "A")};
    EXPECT_EQ(pageIndentTarget(mixed, 5), 4);
    const QList<PageNode> flat = flattenPageTree({page("A"), page("B"), page("C", "A")});
    EXPECT_EQ(numbers(flat), QList<int>({2, 4, 3}));
    EXPECT_EQ(depths(flat), QList<int>({0, 1, 0}));
}

// A headline comes from the title, then from a heading or callout block, then from the
// description, and last from the page number.
TEST(PageTree, Headlines)
{
    const QString long41 = QString(41, u'x');
    // A block headline of 41 units is cut to 39 and an ellipsis, 40 in all. A title of the same
    // length is not cut.
    const QString cut39 = QString(39, u'x') + QChar(0x2026);

    BlockPage titled = page("a", std::nullopt, "  Plan  ");
    EXPECT_EQ(titled.headline(2), "Plan");
    titled.title = long41;
    EXPECT_EQ(titled.headline(2), long41);

    // A title of blanks counts as none. The search passes over the plain text block and goes into
    // the toggle's children to find the heading.
    BlockPage headed = page("a", std::nullopt, "   ");
    headed.blocksJson = layoutText({block("x", PageBlockKind::text, "body text"),
                                    withChildren(block("t", PageBlockKind::toggle),
                                                 {block("h", PageBlockKind::heading, "  Plan ")})},
                                   {PageSection::canvas});
    headed.description = q("ignored");
    EXPECT_EQ(headed.headline(2), "Plan");
    headed.blocksJson = layoutText({block("h", PageBlockKind::callout, long41.toUtf8().constData())});
    EXPECT_EQ(headed.headline(2), cut39);
    // The cut never splits a surrogate pair, and drops the spaces before it.
    headed.blocksJson = layoutText({block("h", PageBlockKind::heading, (QString(38, u'a') + q("😀bbb")).toUtf8().constData())});
    // The emoji takes units 39 and 40, so a cut after 39 would leave half of it; the cut falls
    // back to 38.
    EXPECT_EQ(headed.headline(2), QString(38, u'a') + QChar(0x2026));
    headed.blocksJson = layoutText({block("h", PageBlockKind::heading, (QString(35, u'a') + QString(10, u' ') + q("b")).toUtf8().constData())});
    // The first 39 units are 35 letters and four spaces, and those spaces go before the ellipsis
    // is added.
    EXPECT_EQ(headed.headline(2), QString(35, u'a') + QChar(0x2026));

    BlockPage noted = page("a");
    // Blocks that cannot be read do not throw here; the headline falls through to the description.
    noted.blocksJson = q("not json");
    noted.description = q("\n  \n## Notes for Monday\nmore");
    EXPECT_EQ(noted.headline(2), "Notes for Monday");
    // A line with nothing left after its # marks is skipped, and the marks are removed even when
    // no space follows them.
    noted.description = q("###\n#tag line");
    EXPECT_EQ(noted.headline(2), "tag line");

    EXPECT_EQ(page("a").headline(6), "Page 6");
}
