/*
 * Pins down how a page layout, meaning its blocks plus the sections it hides, is stored as text,
 * changed and queried. Stored text goes through PageLayout::decode and encode and is compared with
 * one canonical form; generated layouts make the same trip the other way round. Further tests
 * toggle sections, look for blocks that place a section, copy a block tree, and put stored bars
 * back into linked charts. The template tests build pages from counted ids so that the whole JSON
 * can be compared literally.
 */
#include "models/pages/page_layout.h"
#include "models/pages/page_templates.h"

#include "page_test_support.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::models::test;

namespace {

// Decodes and encodes again, so the result is the canonical form of the stored text, or no value
// when decoding leaves neither blocks nor hidden sections.
std::optional<QString> rewritten(const char* text)
{
    return PageLayout::decode(q(text)).encode();
}

// Sets the fields directly and skips the codec, so a test on sections does not depend on decoding.
PageLayout layoutOf(QList<PageBlock> blocks, QList<PageSection> hidden = {})
{
    PageLayout layout;
    layout.blocks = std::move(blocks);
    layout.hidden = std::move(hidden);
    return layout;
}

} // namespace

TEST(PageLayoutCodec, StoredFormsAreWrittenBackCanonically)
{
    // Two stored shapes are read: a bare array of blocks, and an object with blocks under "b" and
    // hidden sections under "h". The object is written only when something is hidden, so an empty
    // "h" falls back to the array. With a hidden section "b" is written even when empty. A block
    // without an id is dropped, and one without a kind becomes a heading. Entries in "h" that are
    // not exact section names, such as 3, "nope" or "Canvas", are dropped too.
    const struct {
        const char* stored;
        const char* written; // nullptr: no text
    } cases[] = {
        {"", nullptr},
        {"[]", nullptr},
        {"{}", nullptr},
        {"not json", nullptr},
        {"[{", nullptr},
        {"5", nullptr},
        {R"("text")", nullptr},
        {R"({"b":"x","h":"y"})", nullptr},
        {R"([{"id":"a"},{"t":"no id"}])", R"([{"id":"a","k":"heading"}])"},
        {R"({"b":[{"id":"a"}],"h":[]})", R"([{"id":"a","k":"heading"}])"},
        // Hidden sections in section order, whatever order they were stored in.
        {R"({"b":[{"id":"a"}],"h":["voice","title","voice"]})", R"({"b":[{"id":"a","k":"heading"}],"h":["title","voice"]})"},
        {R"({"h":["canvas",3,"nope","Canvas"]})", R"({"b":[],"h":["canvas"]})"},
        {R"({"h":["utilities"],"b":[{"id":"z","k":"divider"}]})", R"({"b":[{"id":"z","k":"divider"}],"h":["utilities"]})"},
    };
    for (const auto& c : cases) {
        // Both sides are optionals, so "no text" is a result of its own and differs from an empty
        // string.
        const std::optional<QString> expected = c.written ? std::optional(q(c.written)) : std::nullopt;
        EXPECT_EQ(rewritten(c.stored), expected) << c.stored;
    }
    EXPECT_EQ(PageLayout::decode(std::nullopt), PageLayout{});
    EXPECT_FALSE(PageLayout{}.encode());
}

TEST(PageLayoutCodec, GeneratedLayoutsRoundTrip)
{
    // The seeds are fixed, so a failing round comes back on the next run with the same layout.
    BlockGenerator generator(7);
    SeededRandom random(99);
    for (int round = 0; round < 100; ++round) {
        PageLayout layout;
        layout.blocks = generator.blocks(int(random.nextInt(5)));
        // Walking the sections in their declared order matters: decoding returns hidden sections
        // in section order, and the list comparison below is sensitive to order.
        for (PageSection section : PageSectionX::all()) {
            if (random.nextInt(3) == 0)
                layout.hidden.append(section);
        }
        const std::optional<QString> text = layout.encode();
        EXPECT_EQ(text.has_value(), !layout.blocks.isEmpty() || !layout.hidden.isEmpty());
        const PageLayout back = PageLayout::decode(text);
        // Stops at the first mismatch and prints the encoded text, since later rounds would add
        // little.
        ASSERT_EQ(back, layout) << text.value_or(QString()).toStdString();
        EXPECT_EQ(back.encode(), text);
        // With nothing hidden the text must be the bare array, even though the object form would
        // decode to the same layout.
        if (layout.hidden.isEmpty() && text)
            EXPECT_TRUE(text->startsWith(u'['));
    }
}

TEST(PageLayoutSections, ToggleAndPresets)
{
    const PageLayout plain = layoutOf({block("a", PageBlockKind::text)});
    // toggle returns a new layout and leaves its source alone, which is why plain can serve as the
    // reference in the checks below.
    const PageLayout hidden = plain.toggle(PageSection::canvas);
    EXPECT_FALSE(hidden.shows(PageSection::canvas));
    EXPECT_TRUE(hidden.shows(PageSection::title));
    EXPECT_EQ(hidden.blocks, plain.blocks);
    EXPECT_EQ(hidden.toggle(PageSection::canvas), plain);

    // A hidden section toggled twice moves to the end of the hidden set.
    const PageLayout two = plain.toggle(PageSection::canvas).toggle(PageSection::board);
    // The hidden list goes from canvas, board to board, and then to board, canvas. In memory it
    // keeps toggle order; encoding is what sorts it.
    EXPECT_EQ(two.toggle(PageSection::canvas).toggle(PageSection::canvas).hidden,
              QList<PageSection>({PageSection::board, PageSection::canvas}));

    EXPECT_TRUE(plain.focused().isFocused());
    EXPECT_EQ(plain.focused().blocks, plain.blocks);
    EXPECT_EQ(plain.focused().full(), plain);
    // A focused layout hides every section, so showing a single one again is enough to end the
    // focus.
    EXPECT_FALSE(plain.focused().toggle(PageSection::utilities).isFocused());
    // Spells out all section names in stored order. Renaming or reordering a section changes this
    // text, and with it what existing pages hold.
    EXPECT_EQ(plain.focused().encode(),
              q(R"({"b":[{"id":"a","k":"text"}],"h":["title","properties","description","checklist","subtasks",)"
                R"("comments","canvas","board","voice","attachments","utilities"]})"));
}

TEST(PageLayoutSections, PlacedSections)
{
    // The checklist sits two frames deep, so the search has to go through nested children. The
    // second title block must not list its section twice, and the text block places nothing.
    const PageLayout layout = layoutOf(
        {block("t", PageBlockKind::pageTitle),
         withChildren(block("f", PageBlockKind::frame),
                      {withChildren(block("g", PageBlockKind::frame), {block("c", PageBlockKind::pageChecklist)})}),
         block("x", PageBlockKind::text), block("t2", PageBlockKind::pageTitle), block("v", PageBlockKind::pageVoice)});
    EXPECT_EQ(layout.placedSections(),
              QList<PageSection>({PageSection::title, PageSection::checklist, PageSection::voice}));
    EXPECT_TRUE(layout.isPlaced(PageSection::checklist));
    // No block kind places these four sections, so they cannot be placed whatever the page holds.
    for (PageSection never : {PageSection::properties, PageSection::subtasks, PageSection::comments,
                              PageSection::utilities})
        EXPECT_FALSE(layout.isPlaced(never));

    QList<PageSection> placedByKinds;
    // Goes through all kinds, so a new kind that places a section fails here until it is added to
    // the expected list.
    for (PageBlockKind kind : PageBlockKindX::all()) {
        if (auto section = PageSectionX::placedBy(kind)) {
            EXPECT_TRUE(PageBlockKindX::isPlacement(kind));
            placedByKinds.append(*section);
        }
    }
    EXPECT_EQ(placedByKinds, QList<PageSection>({PageSection::title, PageSection::description, PageSection::checklist,
                                                 PageSection::canvas, PageSection::board, PageSection::voice,
                                                 PageSection::attachments}));

    // allBlocks goes depth first with a parent before its children: frame f is followed by g and c
    // before the next top-level block x.
    QStringList order;
    for (const PageBlock& b : layout.allBlocks())
        order.append(b.id);
    EXPECT_EQ(order.join(u','), "t,f,g,c,x,t2,v");
}

TEST(PageBlockTreeEdits, DuplicateFollowsSourcesInsideTheCopy)
{
    // The frame holds a table, a chart and a synced block that read this table, and a chart whose
    // source lies outside the frame.
    PageBlock table = block("table", PageBlockKind::table);
    table.cells = {{q("a"), q("b")}, {q("x"), q("1")}};
    PageBlock inner = block("chart", PageBlockKind::chart);
    inner.sourceId = q("table");
    inner.bars = {{q("x"), 1}};
    PageBlock outer = block("chart2", PageBlockKind::chartLine);
    outer.sourceId = q("outside");
    PageBlock synced = block("sync", PageBlockKind::synced);
    synced.sourceId = q("table");
    const PageBlock frame = withChildren(block("frame", PageBlockKind::frame), {table, inner, outer, synced});

    // Ids are handed out parent first, then children in order: the frame gets n1, the table n2,
    // the first chart n3. Sources that named "table" must now name n2, or the copy would still
    // follow the original table. "outside" was not copied and stays as it is.
    const PageBlock copy = duplicateBlockTree(frame, countingIds("n"));
    EXPECT_EQ(copy.id, "n1");
    EXPECT_EQ(copy.children[0].id, "n2");
    EXPECT_EQ(copy.children[0].cells, table.cells);
    EXPECT_EQ(copy.children[1].id, "n3");
    EXPECT_EQ(copy.children[1].sourceId, "n2");
    EXPECT_EQ(copy.children[1].bars, inner.bars);
    EXPECT_EQ(copy.children[2].sourceId, "outside");
    EXPECT_EQ(copy.children[3].sourceId, "n2");

    // Apart from ids and sources, the copy is the original.
    PageBlock back = copy;
    back.id = frame.id;
    // Resetting one level of children is enough because none of them has children of its own.
    for (qsizetype i = 0; i < back.children.size(); ++i) {
        back.children[i].id = frame.children[i].id;
        back.children[i].sourceId = frame.children[i].sourceId;
    }
    EXPECT_EQ(back, frame);
}

TEST(PageBlockTreeEdits, RestoreLinkedBars)
{
    PageBlock stored = block("c", PageBlockKind::chart);
    stored.sourceId = q("t");
    stored.bars = {{q("stored"), 1}};
    // Stands for the same chart as displayed: its bars have been replaced by those of the table,
    // and the user has edited the title.
    PageBlock shown = stored;
    shown.bars = {{q("from table"), 9}};
    shown.title = q("edited");
    PageBlock fresh = block("new", PageBlockKind::chart);
    fresh.sourceId = q("t");
    fresh.bars = {{q("mine"), 2}};

    const QList<PageBlock> previous = {withChildren(block("f", PageBlockKind::frame), {stored})};
    const QList<PageBlock> updated = {withChildren(block("f", PageBlockKind::frame), {shown}), fresh};
    // Bars taken from the table must not overwrite the stored ones, while real edits such as the
    // title are kept. The chart "new" has no counterpart in the previous list, so its own bars
    // stay.
    const QList<PageBlock> restored = restoreLinkedBars(updated, previous);
    EXPECT_EQ(restored[0].children[0].bars, stored.bars);
    EXPECT_EQ(restored[0].children[0].title, "edited");
    EXPECT_EQ(restored[1], fresh);

    // Without linked charts before, the updated list comes back as it is.
    const QList<PageBlock> none = restoreLinkedBars(updated, {block("x", PageBlockKind::chart)});
    // Checks for shared list data and not mere equality, so even an equal but rebuilt list fails.
    EXPECT_TRUE(none.isSharedWith(updated));
}

TEST(PageTemplates, ThreeTemplatesWithFreshIds)
{
    const QList<PageTemplate>& templates = pageTemplates();
    // An assertion that ends the test, because the lines below index up to 2.
    ASSERT_EQ(templates.size(), 3);
    EXPECT_EQ(templates[0].name, "Weekly planner");
    EXPECT_EQ(templates[0].description, "A day-by-day grid, this week's goals, and a follow-up list");
    EXPECT_EQ(templates[1].name, "Project brief");
    EXPECT_EQ(templates[2].name, "Meeting notes");
    EXPECT_EQ(templates[2].description, "Agenda, decisions, and action items");

    // Each countingIds() call starts a new counter, so every template begins at b1. Fields left
    // empty are not written, as the text block b4 of the meeting notes shows with only an id and a
    // kind.
    EXPECT_EQ(encodePageBlocks(templates[0].build(countingIds())),
              q(R"([{"id":"b1","k":"heading","t":"This week"},{"id":"b2","k":"bullets","l":["","",""]},)"
                R"({"id":"b3","k":"table","g":[["Mon","Tue","Wed","Thu","Fri","Sat","Sun"],["","","","","","",""]]},)"
                R"({"id":"b4","k":"checklist","c":[{"t":""}]}])"));
    EXPECT_EQ(encodePageBlocks(templates[1].build(countingIds())),
              q(R"([{"id":"b1","k":"heading","t":"Overview"},{"id":"b2","k":"bullets","l":[""]},)"
                R"({"id":"b3","k":"table","g":[["Item","Owner","Status"],["","",""]]},)"
                R"({"id":"b4","k":"checklist","c":[{"t":""}]}])"));
    EXPECT_EQ(encodePageBlocks(templates[2].build(countingIds())),
              q(R"([{"id":"b1","k":"heading","t":"Agenda"},{"id":"b2","k":"bullets","l":[""]},)"
                R"({"id":"b3","k":"heading","t":"Decisions"},{"id":"b4","k":"text"},)"
                R"({"id":"b5","k":"checklist","c":[{"t":""}]}])"));
    // One source used for two builds: the first takes b1 to b4, so the second starts at b5. A
    // template that kept its ids would repeat b1.
    const IdSource ids = countingIds();
    templates[0].build(ids);
    EXPECT_EQ(templates[0].build(ids).first().id, "b5");
}
