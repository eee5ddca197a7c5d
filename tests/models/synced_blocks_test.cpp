/*
 * Builds task rows in memory, indexes their page blocks with SyncedBlocks::index, and checks what
 * the index is used for: finding sources, putting source content in place of synced blocks, and
 * listing candidates for a picker. The helpers encode blocks into the JSON a row stores, so
 * indexing has to decode it again. The index also takes a time, because a sealed task stops being
 * a source at some point in its history. Resolving and picking work from an index built
 * beforehand.
 */
#include "models/synced_blocks.h"

#include "data/tables.h"
#include "models/task_records.h"
#include "page_test_support.h"
#include "platform/date_time.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::models::test;

namespace {

// Fixed, as the seal cases place their events and queries in whole days before it.
const DateTime kNow = DateTime::local(2024, 6, 1, 12);

// The blocks in main become the main page, and each list in extra becomes one additional page.
data::TaskBlock task(const char* id, const char* title, QList<PageBlock> main, QList<QList<PageBlock>> extra = {})
{
    data::TaskBlock row;
    row.id = q(id);
    row.title = q(title);
    row.pageBlocksJson = encodePageBlocks(main);
    QList<BlockPage> pages;
    for (qsizetype i = 0; i < extra.size(); ++i) {
        BlockPage p;
        // Ids follow the position, "p0" for the first additional page. The JSON expected in the
        // WholeTasks test spells them out.
        p.id = QStringLiteral("p%1").arg(i);
        p.blocksJson = encodePageBlocks(extra[i]);
        pages.append(p);
    }
    row.additionalPagesJson = encodeAdditionalPages(pages);
    return row;
}

PageBlock synced(const char* id, const char* source)
{
    PageBlock b = block(id, PageBlockKind::synced);
    // The reference is a block id alone, with no task id, so sources are looked up across all
    // indexed tasks.
    b.sourceId = q(source);
    return b;
}

PageBlock text(const char* id, const char* body)
{
    PageBlock b = block(id, PageBlockKind::text);
    b.body = q(body);
    return b;
}

QStringList idsOf(const SyncedBlockIndex& index)
{
    // Keeps the order of homes(), so comparisons check the order as well as the content.
    QStringList out;
    for (const PageBlockHome& home : index.homes())
        out.append(home.block.id);
    return out;
}

} // namespace

TEST(SyncedBlocksIndex, CollectsPossibleSources)
{
    PageBlock table = block("table", PageBlockKind::table);
    table.cells = {{q("a"), q("b")}};
    // The page mixes blocks that may be sources with ones that may not. The frame is out because
    // it holds a synced block, yet the text "b" inside it is still collected.
    const data::TaskBlock plan = task(
        "t1", "  Plan ",
        {block("title", PageBlockKind::pageTitle), text("a", "first"),
         withChildren(block("frame", PageBlockKind::frame), {synced("s", "table"), text("b", "in frame")}),
         block("toc", PageBlockKind::tableOfContents)},
        {{table}});

    // Has a seal code and a completion one day before kNow, so "secret" must not appear in the
    // index.
    data::TaskBlock sealed = task("t2", "Sealed", {text("secret", "hidden")});
    sealed.sealCodeHash = q("digest");
    sealed.state = q("completed");
    sealed.historyJson = encodeHistory({HistoryEvent{kNow.addDays(-1), HistoryEventType::completed, QString()}});

    // With a history that cannot be read, the task is treated as sealed and "unknown" stays out
    // too.
    data::TaskBlock brokenHistory = sealed;
    brokenHistory.id = q("t4");
    brokenHistory.historyJson = q("not json");
    brokenHistory.pageBlocksJson = encodePageBlocks({text("unknown", "x")});

    // Reuses the block id "a" of the first task. The later row supplies the content, while "a"
    // keeps its first place in the order. The blank title reads as "Untitled task".
    const data::TaskBlock later = task("t3", " \t ", {text("a", "later wins")});

    const SyncedBlockIndex index = SyncedBlocks::index({plan, sealed, brokenHistory, later}, kNow);
    EXPECT_EQ(idsOf(index), QStringList({q("a"), q("b"), q("table")}));
    const PageBlockHome* a = index.find(q("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->taskId, "t3");
    EXPECT_EQ(a->taskTitle, "Untitled task");
    EXPECT_EQ(a->block.body, "later wins");
    EXPECT_EQ(a->where(), "Untitled task");
    const PageBlockHome* t = index.find(q("table"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->taskTitle, "Plan");
    // Pages count from 1 with the main page first, so the first additional page is page 2. where()
    // names the page here but leaves it out for "a" on a main page.
    EXPECT_EQ(t->page, 2);
    EXPECT_EQ(t->block, table);
    EXPECT_EQ(t->where(), "Plan · page 2");

    // Before the seal takes hold the task's blocks are sources.
    EXPECT_TRUE(SyncedBlocks::index({sealed}, kNow.addDays(-2)).contains(q("secret")));

    // Unreadable additional pages leave the main page indexed.
    data::TaskBlock broken = plan;
    broken.additionalPagesJson = q("[oops");
    // "table" lives only on the additional page, so it is the one source that drops out.
    EXPECT_EQ(idsOf(SyncedBlocks::index({broken}, kNow)), QStringList({q("a"), q("b")}));
}

TEST(SyncedBlocksIndex, WhoMaySource)
{
    EXPECT_TRUE(SyncedBlocks::maySource(text("a", "x")));
    EXPECT_TRUE(SyncedBlocks::maySource(block("d", PageBlockKind::divider)));
    EXPECT_FALSE(SyncedBlocks::maySource(block("p", PageBlockKind::pageCanvas)));
    EXPECT_FALSE(SyncedBlocks::maySource(block("c", PageBlockKind::tableOfContents)));
    EXPECT_FALSE(SyncedBlocks::maySource(synced("s", "x")));
    // The synced block sits two levels down, so the check has to search all descendants. A source
    // therefore cannot bring a further reference along when it is mirrored.
    EXPECT_FALSE(SyncedBlocks::maySource(withChildren(
        block("f", PageBlockKind::frame),
        {withChildren(block("g", PageBlockKind::toggle), {synced("s", "x")})})));
}

TEST(SyncedBlocksResolve, SourcesReplaceSyncedBlocks)
{
    PageBlock table = block("table", PageBlockKind::table, "Costs");
    table.cells = {{q("a"), q("b")}, {q("c"), q("d")}};
    table.totals = true;
    const SyncedBlockIndex index = SyncedBlocks::index({task("t", "T", {table})}, kNow);

    PageBlock mirror = synced("m", "table");
    mirror.hidden = true;
    mirror.children = {text("own", "kept away")};
    const PageBlock resolved = SyncedBlocks::resolve(mirror, index);
    // The result is the source's content under the mirror's own id and hidden flag. The mirror's
    // own children are dropped.
    PageBlock expected = table;
    expected.id = q("m");
    expected.hidden = true;
    EXPECT_EQ(resolved, expected);

    const PageBlock orphan = synced("o", "deleted");
    // A reference whose source is gone comes back unchanged, so the sourceId is not lost.
    EXPECT_EQ(SyncedBlocks::resolve(orphan, index), orphan);

    const PageBlock frame = withChildren(block("f", PageBlockKind::frame), {mirror, orphan});
    const PageBlock frameResolved = SyncedBlocks::resolve(frame, index);
    EXPECT_EQ(frameResolved.children[0].kind, PageBlockKind::table);
    EXPECT_EQ(frameResolved.children[1], orphan);
}

TEST(SyncedBlocksResolve, WholeTasks)
{
    const data::TaskBlock source = task("src", "Source", {text("a", "shared text")});
    PageLayout mainLayout;
    // The synced block is inside a frame and the layout hides a section, so resolving must descend
    // into children and keep the hidden list.
    mainLayout.blocks = {withChildren(block("f", PageBlockKind::frame), {synced("s1", "a")})};
    mainLayout.hidden = {PageSection::board};
    data::TaskBlock reader = task("r", "Reader", {}, {{text("plain", "x")}, {synced("s2", "a")}});
    reader.pageBlocksJson = mainLayout.encode();
    const SyncedBlockIndex index = SyncedBlocks::index({source, reader}, kNow);

    const data::TaskBlock resolved = SyncedBlocks::resolveTask(reader, index);
    EXPECT_EQ(resolved.pageBlocksJson,
              q(R"({"b":[{"id":"f","k":"frame","ch":[{"id":"s1","k":"text","b":"shared text"}]}],"h":["board"]})"));
    // The blocks of an additional page are stored as a JSON string within JSON, hence the escaped
    // quotes. Page p0 has no synced block and keeps its content.
    EXPECT_EQ(resolved.additionalPagesJson,
              q(R"([{"i":"p0","d":"","c":"[]","p":"[{\"id\":\"plain\",\"k\":\"text\",\"b\":\"x\"}]"},)"
                R"({"i":"p1","d":"","c":"[]","p":"[{\"id\":\"s2\",\"k\":\"text\",\"b\":\"shared text\"}]"}])"));
    EXPECT_EQ(resolved.title, reader.title);

    // No synced block anywhere: the row as it was, texts untouched.
    data::TaskBlock untouched = source;
    // The extra key "zz" must survive, so a row with nothing to resolve has to keep its stored
    // text.
    untouched.pageBlocksJson = q(R"([{"id":"a","k":"text","b":"shared text","zz":1}])");
    EXPECT_EQ(SyncedBlocks::resolveTask(untouched, index), untouched);

    // Additional pages that cannot be read stay as stored.
    data::TaskBlock damaged = reader;
    damaged.additionalPagesJson = q("[{broken");
    const data::TaskBlock partly = SyncedBlocks::resolveTask(damaged, index);
    EXPECT_EQ(partly.additionalPagesJson, damaged.additionalPagesJson);
    // The main page is still resolved when the additional pages fail to parse.
    EXPECT_EQ(partly.pageBlocksJson, resolved.pageBlocksJson);
}

TEST(SyncedBlocksPicker, Previews)
{
    EXPECT_EQ(SyncedBlocks::preview(block("t", PageBlockKind::table)), "Table");
    // The preview joins the kind label, title, body, links and checks in that order. Runs of
    // whitespace, line breaks included, become one space, and the blank link and empty check add
    // nothing.
    PageBlock note = block("n", PageBlockKind::text, "  Title ");
    note.body = q("line one\n\n  line\ttwo ");
    note.links = {q(" "), q("https://x")};
    note.checks = {{q(" buy  milk "), true}, {q(""), false}};
    EXPECT_EQ(SyncedBlocks::preview(note), q("Text: Title — line one line two — https://x — buy milk"));

    // The limit of 90 code units applies to the text after the label. At 91 the text is cut to 89
    // plus the ellipsis, which is 90 again.
    PageBlock exact = block("e", PageBlockKind::chart, QString(90, u'x').toUtf8().constData());
    EXPECT_EQ(SyncedBlocks::preview(exact), q("Bar chart: ") + QString(90, u'x'));
    exact.title = QString(91, u'x');
    EXPECT_EQ(SyncedBlocks::preview(exact), q("Bar chart: ") + QString(89, u'x') + q("…"));
    // Each emoji takes two UTF-16 units, so the text has 92. A cut at 89 would split the first
    // emoji, so it moves back to 88.
    exact.title = QString(88, u'x') + q("😀😀");
    EXPECT_EQ(SyncedBlocks::preview(exact), q("Bar chart: ") + QString(88, u'x') + q("…"));
}

TEST(SyncedBlocksPicker, Candidates)
{
    PageBlock chart = block("chart", PageBlockKind::chart, "Sales");
    chart.bars = {{q("q1"), 3}};
    // The block "empty" has nothing to show and "me" is itself synced, so neither turns up in the
    // lists below.
    const SyncedBlockIndex index = SyncedBlocks::index(
        {task("t1", "beta", {text("b1", "Groceries"), block("empty", PageBlockKind::text), synced("me", "b1")},
              {{text("b2", "On page two")}}),
         task("t2", "Alpha", {chart, text("b3", "notes")})},
        kNow);

    const auto ids = [](const QList<PageBlockHome>& homes) {
        QStringList out;
        for (const PageBlockHome& home : homes)
            out.append(home.block.id);
        return out;
    };
    // A blank query filters nothing. Tasks are ordered by title, "Alpha" before "beta", and blocks
    // within a task by their place on its pages.
    EXPECT_EQ(ids(SyncedBlocks::candidates(index, q("me"), q("  "))),
              QStringList({q("chart"), q("b3"), q("b1"), q("b2")}));
    // A block is not offered as its own source, so "b1" is missing here.
    EXPECT_EQ(ids(SyncedBlocks::candidates(index, q("b1"), QString())), QStringList({q("chart"), q("b3"), q("b2")}));
    EXPECT_EQ(ids(SyncedBlocks::candidates(index, q("me"), q(" GROC "))), QStringList({q("b1")}));
    // The search covers the task title too, so "alp" finds both blocks of "Alpha". The next query
    // matches the kind label of the preview, as the chart's title is "Sales".
    EXPECT_EQ(ids(SyncedBlocks::candidates(index, q("me"), q("alp"))), QStringList({q("chart"), q("b3")}));
    EXPECT_EQ(ids(SyncedBlocks::candidates(index, q("me"), q("bar chart"))), QStringList({q("chart")}));
    EXPECT_TRUE(SyncedBlocks::candidates(index, q("me"), q("zzz")).isEmpty());
}
