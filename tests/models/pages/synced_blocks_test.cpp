/*
 * Checks synced blocks, which show the content of a source block kept in some task's pages.
 * SyncedBlocks::index reads a whole list of tasks into an index from block id to home, and
 * resolve, resolveTask and candidates work from that index. SyncedIndexBuilder keeps the same
 * index up to date from one list to the next, so its tests compare it with a whole reading after
 * each change. Time is an input throughout, because a sealed task stops being a source once its
 * seal takes hold.
 */
#include "models/pages/synced_blocks.h"
#include "models/pages/synced_index_builder.h"

#include "data/tables.h"
#include "models/tasks/row_list_support.h"
#include "models/tasks/task_records.h"
#include "page_test_support.h"
#include "platform/time/date_time.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::models::test;
using data::TaskBlock;

namespace {

// A fixed clock, so that no seal test depends on when it runs.
const DateTime kNow = DateTime::local(2024, 6, 1, 12);

// Each entry of extra becomes an additional page, the first with id "p0" and page number 2.
// Without extras the encoder gives no value, so additionalPagesJson stays unset.
data::TaskBlock task(const char* id, const char* title, QList<PageBlock> main, QList<QList<PageBlock>> extra = {})
{
    data::TaskBlock row;
    row.id = q(id);
    row.title = q(title);
    row.pageBlocksJson = encodePageBlocks(main);
    QList<BlockPage> pages;
    for (qsizetype i = 0; i < extra.size(); ++i) {
        BlockPage p;
        p.id = QStringLiteral("p%1").arg(i);
        p.blocksJson = encodePageBlocks(extra[i]);
        pages.append(p);
    }
    row.additionalPagesJson = encodeAdditionalPages(pages);
    return row;
}

// The source is named by its block id alone, with no task, so the index has to find which task
// holds it.
PageBlock synced(const char* id, const char* source)
{
    PageBlock b = block(id, PageBlockKind::synced);
    b.sourceId = q(source);
    return b;
}

// Fills the body; the third argument of block() would set the title instead.
PageBlock text(const char* id, const char* body)
{
    PageBlock b = block(id, PageBlockKind::text);
    b.body = q(body);
    return b;
}

// Keeps the order of homes(), so comparing these lists checks the order as well as the members.
QStringList idsOf(const SyncedBlockIndex& index)
{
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
    // Only "a", "b" and the table on the second page can be sources here. The title and contents
    // blocks are kinds that cannot, and the frame is ruled out by the synced block inside it,
    // though its other child "b" still counts.
    const data::TaskBlock plan = task(
        "t1", "  Plan ",
        {block("title", PageBlockKind::pageTitle), text("a", "first"),
         withChildren(block("frame", PageBlockKind::frame), {synced("s", "table"), text("b", "in frame")}),
         block("toc", PageBlockKind::tableOfContents)},
        {{table}});

    // Completed a day before kNow, so the seal holds at kNow and "secret" is left out, yet it does
    // not hold two days earlier.
    data::TaskBlock sealed = task("t2", "Sealed", {text("secret", "hidden")});
    sealed.sealCodeHash = q("digest");
    sealed.state = q("completed");
    sealed.historyJson = encodeHistory({HistoryEvent{kNow.addDays(-1), HistoryEventType::completed, QString()}});

    // With an unreadable history the time of completion is unknown. The task is then treated as
    // sealed, and its blocks stay out of the index.
    data::TaskBlock brokenHistory = sealed;
    brokenHistory.id = q("t4");
    brokenHistory.historyJson = q("not json");
    brokenHistory.pageBlocksJson = encodePageBlocks({text("unknown", "x")});

    // Holds a second block with id "a". The last holder supplies the home, but the id keeps the
    // place of its first holder, which is why "a" still comes first in the order below.
    const data::TaskBlock later = task("t3", " \t ", {text("a", "later wins")});

    const SyncedBlockIndex index = SyncedBlocks::index(QList<TaskBlock>{plan, sealed, brokenHistory, later}, kNow);
    EXPECT_EQ(idsOf(index), QStringList({q("a"), q("b"), q("table")}));
    const PageBlockHome* a = index.find(q("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->taskId, "t3");
    // A title of white space only is replaced by this text; "  Plan " above is merely trimmed.
    EXPECT_EQ(a->taskTitle, "Untitled task");
    EXPECT_EQ(a->block.body, "later wins");
    EXPECT_EQ(a->where(), "Untitled task");
    const PageBlockHome* t = index.find(q("table"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->taskTitle, "Plan");
    EXPECT_EQ(t->page, 2);
    EXPECT_EQ(t->block, table);
    // where() adds the page only for a block off the main page.
    EXPECT_EQ(t->where(), "Plan · page 2");

    // Before the seal takes hold the task's blocks are sources.
    EXPECT_TRUE(SyncedBlocks::index(QList<TaskBlock>{sealed}, kNow.addDays(-2)).contains(q("secret")));

    // Unreadable additional pages leave the main page indexed.
    data::TaskBlock broken = plan;
    broken.additionalPagesJson = q("[oops");
    // The table stood on the page that can no longer be read, so it is the one source that is
    // lost.
    EXPECT_EQ(idsOf(SyncedBlocks::index(QList<TaskBlock>{broken}, kNow)), QStringList({q("a"), q("b")}));
}

TEST(SyncedBlocksIndex, WhoMaySource)
{
    EXPECT_TRUE(SyncedBlocks::maySource(text("a", "x")));
    EXPECT_TRUE(SyncedBlocks::maySource(block("d", PageBlockKind::divider)));
    EXPECT_FALSE(SyncedBlocks::maySource(block("p", PageBlockKind::pageCanvas)));
    EXPECT_FALSE(SyncedBlocks::maySource(block("c", PageBlockKind::tableOfContents)));
    EXPECT_FALSE(SyncedBlocks::maySource(synced("s", "x")));
    // The synced block sits two levels down, so the check has to search the whole subtree. Since
    // no source contains a synced block, one replacement is enough and a source cannot lead back
    // to itself.
    EXPECT_FALSE(SyncedBlocks::maySource(withChildren(
        block("f", PageBlockKind::frame),
        {withChildren(block("g", PageBlockKind::toggle), {synced("s", "x")})})));
}

TEST(SyncedBlocksResolve, SourcesReplaceSyncedBlocks)
{
    PageBlock table = block("table", PageBlockKind::table, "Costs");
    table.cells = {{q("a"), q("b")}, {q("c"), q("d")}};
    table.totals = true;
    const SyncedBlockIndex index = SyncedBlocks::index(QList<TaskBlock>{task("t", "T", {table})}, kNow);

    // The mirror keeps its own id and hidden flag and takes everything else from the source,
    // children included. Its own child "own" therefore does not appear in the result.
    PageBlock mirror = synced("m", "table");
    mirror.hidden = true;
    mirror.children = {text("own", "kept away")};
    const PageBlock resolved = SyncedBlocks::resolve(mirror, index);
    PageBlock expected = table;
    expected.id = q("m");
    expected.hidden = true;
    EXPECT_EQ(resolved, expected);

    // When the source is gone the synced block comes back unchanged, still naming its sourceId.
    const PageBlock orphan = synced("o", "deleted");
    EXPECT_EQ(SyncedBlocks::resolve(orphan, index), orphan);

    // resolve also goes into the children of ordinary blocks, and handles each one separately.
    const PageBlock frame = withChildren(block("f", PageBlockKind::frame), {mirror, orphan});
    const PageBlock frameResolved = SyncedBlocks::resolve(frame, index);
    EXPECT_EQ(frameResolved.children[0].kind, PageBlockKind::table);
    EXPECT_EQ(frameResolved.children[1], orphan);
}

TEST(SyncedBlocksResolve, WholeTasks)
{
    const data::TaskBlock source = task("src", "Source", {text("a", "shared text")});
    // The hidden section makes the layout encode as an object with "b" and "h" instead of a plain
    // array. Resolving must keep both the form and the hidden list.
    PageLayout mainLayout;
    mainLayout.blocks = {withChildren(block("f", PageBlockKind::frame), {synced("s1", "a")})};
    mainLayout.hidden = {PageSection::board};
    data::TaskBlock reader = task("r", "Reader", {}, {{text("plain", "x")}, {synced("s2", "a")}});
    reader.pageBlocksJson = mainLayout.encode();
    const SyncedBlockIndex index = SyncedBlocks::index(QList<TaskBlock>{source, reader}, kNow);

    const data::TaskBlock resolved = SyncedBlocks::resolveTask(reader, index);
    // The block shows the source's kind and body under the id "s1", inside its frame.
    EXPECT_EQ(resolved.pageBlocksJson,
              q(R"({"b":[{"id":"f","k":"frame","ch":[{"id":"s1","k":"text","b":"shared text"}]}],"h":["board"]})"));
    EXPECT_EQ(resolved.additionalPagesJson,
              q(R"([{"i":"p0","d":"","c":"[]","p":"[{\"id\":\"plain\",\"k\":\"text\",\"b\":\"x\"}]"},)"
                R"({"i":"p1","d":"","c":"[]","p":"[{\"id\":\"s2\",\"k\":\"text\",\"b\":\"shared text\"}]"}])"));
    EXPECT_EQ(resolved.title, reader.title);

    // No synced block anywhere: the row as it was, texts untouched.
    data::TaskBlock untouched = source;
    // The unknown key "zz" would be lost if the text were decoded and written again, so equality
    // proves that the stored text was left alone.
    untouched.pageBlocksJson = q(R"([{"id":"a","k":"text","b":"shared text","zz":1}])");
    EXPECT_EQ(SyncedBlocks::resolveTask(untouched, index), untouched);

    // Additional pages that cannot be read stay as stored.
    data::TaskBlock damaged = reader;
    damaged.additionalPagesJson = q("[{broken");
    // The main page and the additional pages are handled apart: the damaged list is passed through
    // while the main page is still resolved.
    const data::TaskBlock partly = SyncedBlocks::resolveTask(damaged, index);
    EXPECT_EQ(partly.additionalPagesJson, damaged.additionalPagesJson);
    EXPECT_EQ(partly.pageBlocksJson, resolved.pageBlocksJson);
}

TEST(SyncedBlocksPicker, Previews)
{
    // A block without content is shown by its label alone, with no colon.
    EXPECT_EQ(SyncedBlocks::preview(block("t", PageBlockKind::table)), "Table");
    PageBlock note = block("n", PageBlockKind::text, "  Title ");
    note.body = q("line one\n\n  line\ttwo ");
    note.links = {q(" "), q("https://x")};
    // Title, body, links and checks are joined in that order. Runs of white space, line breaks
    // included, shrink to one space, and the blank link and the blank check leave no empty part
    // behind.
    note.checks = {{q(" buy  milk "), true}, {q(""), false}};
    EXPECT_EQ(SyncedBlocks::preview(note), q("Text: Title — line one line two — https://x — buy milk"));

    // The limit of 90 units applies to the content after the label. Ninety are kept whole, and 91
    // become 89 and an ellipsis.
    PageBlock exact = block("e", PageBlockKind::chart, QString(90, u'x').toUtf8().constData());
    EXPECT_EQ(SyncedBlocks::preview(exact), q("Bar chart: ") + QString(90, u'x'));
    exact.title = QString(91, u'x');
    EXPECT_EQ(SyncedBlocks::preview(exact), q("Bar chart: ") + QString(89, u'x') + q("…"));
    // A cut after 89 units would fall inside the first emoji, so the text ends at 88 before the
    // ellipsis.
    exact.title = QString(88, u'x') + q("😀😀");
    EXPECT_EQ(SyncedBlocks::preview(exact), q("Bar chart: ") + QString(88, u'x') + q("…"));
}

// Candidates leave out the block that is asking, synced blocks and the text block with no content.
TEST(SyncedBlocksPicker, Candidates)
{
    PageBlock chart = block("chart", PageBlockKind::chart, "Sales");
    chart.bars = {{q("q1"), 3}};
    const SyncedBlockIndex index = SyncedBlocks::index(
        QList<TaskBlock>{task("t1", "beta", {text("b1", "Groceries"), block("empty", PageBlockKind::text), synced("me", "b1")},
              {{text("b2", "On page two")}}),
         task("t2", "Alpha", {chart, text("b3", "notes")})},
        kNow);

    const auto ids = [](const QList<PageBlockHome>& homes) {
        QStringList out;
        for (const PageBlockHome& home : homes)
            out.append(home.block.id);
        return out;
    };
    // A blank query lists every candidate. Alpha's blocks come before beta's although its task is
    // second in the list, and within a task they follow page order.
    EXPECT_EQ(ids(SyncedBlocks::candidates(index, q("me"), q("  "))),
              QStringList({q("chart"), q("b3"), q("b1"), q("b2")}));
    EXPECT_EQ(ids(SyncedBlocks::candidates(index, q("b1"), QString())), QStringList({q("chart"), q("b3"), q("b2")}));
    // The query is trimmed and matched without regard to case. It may match the block's content as
    // here, the task's title as in "alp", or the label of the kind as in "bar chart".
    EXPECT_EQ(ids(SyncedBlocks::candidates(index, q("me"), q(" GROC "))), QStringList({q("b1")}));
    EXPECT_EQ(ids(SyncedBlocks::candidates(index, q("me"), q("alp"))), QStringList({q("chart"), q("b3")}));
    EXPECT_EQ(ids(SyncedBlocks::candidates(index, q("me"), q("bar chart"))), QStringList({q("chart")}));
    EXPECT_TRUE(SyncedBlocks::candidates(index, q("me"), q("zzz")).isEmpty());
}

// The index kept from list to list must always be the one a whole reading
// of the list gives, whatever changed and however the list was made.

namespace {

// Completed at `done`, sealed `delayMinutes` later.
void seal(TaskBlock& row, const DateTime& done, qint64 delayMinutes)
{
    row.sealCodeHash = q("digest");
    row.sealDelayMinutes = delayMinutes;
    row.state = q("completed");
    // The delay runs from the completion event in the history, so that event's time decides when
    // the seal takes hold.
    row.historyJson = encodeHistory({HistoryEvent{done, HistoryEventType::completed, QString()}});
}

// A plain copy of a QString shares its buffer with the original. Building from the characters and
// the size forces a new buffer, which shared() below can tell apart.
QString fresh(const QString& s)
{
    return QString(s.constData(), s.size());
}
std::optional<QString> fresh(const std::optional<QString>& s)
{
    return s ? std::optional<QString>(fresh(*s)) : std::nullopt;
}

// The row as a new read of the table gives it: equal, with texts of its own.
TaskBlock reread(TaskBlock row)
{
    // These are the same text fields that shared() compares. A field added to one list has to be
    // added to the other, or a row read again would pass for the old one.
    row.id = fresh(row.id);
    row.title = fresh(row.title);
    row.pageBlocksJson = fresh(row.pageBlocksJson);
    row.additionalPagesJson = fresh(row.additionalPagesJson);
    row.state = fresh(row.state);
    row.historyJson = fresh(row.historyJson);
    row.sealCodeHash = fresh(row.sealCodeHash);
    return row;
}

// A changed row, read again, in its place.
void edit(QList<TaskBlock>& rows, const char* id, const std::function<void(TaskBlock&)>& change)
{
    // The row is read again before the change, so even the fields it does not touch have new
    // buffers, as after a real read.
    TaskBlock row = reread(rows[rowAt(rows, id)]);
    change(row);
    rows[rowAt(rows, id)] = row;
}

void moveBefore(QList<TaskBlock>& rows, const char* id, const char* before)
{
    // A null before moves the row to the end. The moved row is passed through reread, as an edited
    // one is.
    moveRowBefore(rows, id, before, reread);
}

// One change to the rows, the clock or both. Steps build on each other, so their order matters.
// With same set, update must report no change; without it the step makes no claim either way.
struct Step {
    const char* name;
    std::function<void(QList<TaskBlock>&, DateTime&)> change;
    bool same = false;  // the index stays as it was
};

// Tells whether two rows hold the very same text buffers, not merely equal texts. Equal text in a
// new buffer counts as read again, which is how a row is picked out for the delta. Fields that are
// not compared here, such as the description, do not count.
bool shared(const TaskBlock& a, const TaskBlock& b)
{
    const auto same = [](const auto& x, const auto& y) {
        // Some fields are plain strings and others optional. The branch must be chosen at compile
        // time, because a QString has no has_value().
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, QString>)
            return x.constData() == y.constData();
        else
            return x.has_value() == y.has_value() && (!x || x->constData() == y->constData());
    };
    return same(a.id, b.id) && same(a.title, b.title) && same(a.pageBlocksJson, b.pageBlocksJson) &&
           same(a.additionalPagesJson, b.additionalPagesJson) && same(a.state, b.state) &&
           same(a.historyJson, b.historyJson) && same(a.sealCodeHash, b.sealCodeHash) &&
           a.sealDelayMinutes == b.sealDelayMinutes;
}

} // namespace

TEST(SyncedIndexBuilder, EqualsTheWholeIndexAfterEveryKindOfChange)
{
    // The id "dup" is held by four tasks, twice in the first, so nearly every step can change
    // which holder wins. The last three rows bring in a coming seal, an unreadable history and a
    // broken page list.
    QList<TaskBlock> rows{
        task("t1", "Plan", {text("dup", "plan's"), withChildren(block("frame", PageBlockKind::frame), {text("x", "in")})},
             {{text("p2", "page two"), text("dup", "plan's page two")}}),
        task("t2", " ", {text("a", "alpha"), text("dup", "second")}),
        task("t3", "Later", {text("dup", "third"), text("b", "beta")}),
        task("t4", "Sealed soon", {text("dup", "sealed"), text("s1", "secret")}),
        task("t5", "Unreadable history", {text("h", "hidden")}),
        task("t6", "Broken pages", {text("m", "main only")}),
    };
    seal(rows[3], kNow - Duration::fromMinutes(30), 60);  // holds from kNow + 30 min
    rows[4].sealCodeHash = q("digest");
    rows[4].state = q("completed");
    rows[4].historyJson = q("not json");
    rows[5].additionalPagesJson = q("[oops");

    const std::vector<Step> steps = {
        {"first list", [](QList<TaskBlock>&, DateTime&) {}},
        {"the same list again", [](QList<TaskBlock>&, DateTime&) {}, true},
        {"a change the index does not read",
         [](QList<TaskBlock>& r, DateTime&) { edit(r, "t2", [](TaskBlock& t) { t.description = q("new"); }); }, true},
        {"a page edited",
         [](QList<TaskBlock>& r, DateTime&) {
             // Drops "b", changes "dup" and adds "n", so one edit covers a removal, a change and
             // an addition.
             edit(r, "t3", [](TaskBlock& t) { t.pageBlocksJson = encodePageBlocks({text("dup", "3"), text("n", "new")}); });
         }},
        {"an additional page edited",
         [](QList<TaskBlock>& r, DateTime&) {
             // The page "p0" loses "p2", gains "p3" and holds "dup" with a new body, while the
             // main page stays the same.
             edit(r, "t1", [](TaskBlock& t) {
                 BlockPage p;
                 p.id = q("p0");
                 p.blocksJson = encodePageBlocks({text("dup", "moved down"), text("p3", "x")});
                 t.additionalPagesJson = encodeAdditionalPages({p});
             });
         }},
        {"two holders of an id swap", [](QList<TaskBlock>& r, DateTime&) { moveBefore(r, "t3", "t2"); }},
        {"and swap back", [](QList<TaskBlock>& r, DateTime&) { moveBefore(r, "t3", "t4"); }},
        {"moved to the end", [](QList<TaskBlock>& r, DateTime&) { moveBefore(r, "t1", nullptr); }},
        {"retitled", [](QList<TaskBlock>& r, DateTime&) { edit(r, "t2", [](TaskBlock& t) { t.title = q("Named"); }); }},
        {"a seal takes hold", [](QList<TaskBlock>&, DateTime& now) { now = kNow + Duration::fromHours(1); }},
        {"time passes with no seal due", [](QList<TaskBlock>&, DateTime& now) { now = kNow + Duration::fromHours(2); },
         true},
        {"the clock goes back before the seal", [](QList<TaskBlock>&, DateTime& now) { now = kNow; }},
        {"completed with a seal already due",
         [](QList<TaskBlock>& r, DateTime& now) { edit(r, "t2", [&](TaskBlock& t) { seal(t, now, 0); }); }},
        {"reopened", [](QList<TaskBlock>& r, DateTime&) { edit(r, "t2", [](TaskBlock& t) { t.state = q("upcoming"); }); }},
        {"trashed (it leaves the list)", [](QList<TaskBlock>& r, DateTime&) { r.removeAt(rowAt(r, "t3")); }},
        {"restored",
         [](QList<TaskBlock>& r, DateTime&) {
             // The task returns to its old place before t4 with other content, not at the end of
             // the list.
             r.insert(rowAt(r, "t4"), reread(task("t3", "Later", {text("dup", "back"), text("b", "beta")})));
         }},
        {"deleted", [](QList<TaskBlock>& r, DateTime&) { r.removeAt(rowAt(r, "t2")); }},
        {"a new task first",
         [](QList<TaskBlock>& r, DateTime&) { r.prepend(task("t0", "First", {text("dup", "zero"), text("z", "z")})); }},
        {"the whole list read again",
         [](QList<TaskBlock>& r, DateTime&) {
             // All rows are equal to the old ones but have new buffers, so each is named in the
             // delta though the index must come out with the same value.
             for (TaskBlock& t : r)
                 t = reread(t);
         }},
        {"the whole list read again after a move",
         [](QList<TaskBlock>& r, DateTime&) {
             // The move and the new buffers come together, so buffers cannot show which row moved
             // where.
             r.move(0, r.size() - 1);
             for (TaskBlock& t : r)
                 t = reread(t);
         }},
        {"unchanged rows in another order", [](QList<TaskBlock>& r, DateTime&) { r.swapItemsAt(0, r.size() - 1); }},
        {"an id twice", [](QList<TaskBlock>& r, DateTime&) { r.append(reread(r[rowAt(r, "t4")])); }},
        {"and once again", [](QList<TaskBlock>& r, DateTime&) { r.removeLast(); }},
        {"empty", [](QList<TaskBlock>& r, DateTime&) { r.clear(); }},
        {"filled again",
         [](QList<TaskBlock>& r, DateTime&) { r = {task("t9", "Nine", {text("dup", "nine"), text("a", "a")})}; }},
    };

    // One builder compares every row, the other is told the rows that changed.
    SyncedIndexBuilder builder;
    // Both builders see the same lists in the same order, since each one's next result depends on
    // what it was given before.
    SyncedIndexBuilder told;
    // Three steps move only this clock. No row is named for them, so a builder has to notice by
    // the time alone that a seal has begun or ceased to hold.
    DateTime now = kNow;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Kept to show below that an update reporting no change really left the homes as they
        // were.
        const SyncedBlockIndex before = builder.index();
        // Copying the list leaves the texts shared. Rows the step does not touch keep their
        // buffers, and shared() recognises them.
        const QList<TaskBlock> was = rows;
        step.change(rows, now);
        // Left holds places in the old list and read holds places in the new one.
        const NamedRows named = namedBetween(was, rows, shared);
        const bool changed = builder.update(data::SharedRows<TaskBlock>(rows), now);
        const bool toldChanged = told.update(data::SharedRows<TaskBlock>(rows), now, {named.left, named.read});
        // A reading from scratch is the standard; the builders are never checked against each
        // other's index.
        const SyncedBlockIndex whole = SyncedBlocks::index(rows, now);
        for (const SyncedIndexBuilder* b : {&builder, &told}) {
            SCOPED_TRACE(b == &told ? "told what changed" : "comparing every row");
            EXPECT_EQ(b->index().homes(), whole.homes());
            EXPECT_EQ(b->index().size(), whole.size());
            // homes() and find() are separate ways into the index, so each home is also looked up
            // by its id.
            for (const PageBlockHome& home : whole.homes()) {
                const PageBlockHome* held = b->index().find(home.block.id);
                ASSERT_TRUE(held) << home.block.id.toStdString();
                EXPECT_EQ(*held, home);
            }
        }
        // Being told the changed rows may save work but must not alter the answer.
        EXPECT_EQ(toldChanged, changed);
        if (step.same)
            EXPECT_FALSE(changed);
        if (!changed)
            EXPECT_EQ(builder.index().homes(), before.homes());
    }
}

// A delta that does not fit the list given last is not trusted: its counts
// differ, its places are out of order or range, or a row it keeps is not the
// one in that place.
TEST(SyncedIndexBuilder, ADeltaThatDoesNotFitIsNotTrusted)
{
    QList<TaskBlock> rows{task("t1", "A", {text("dup", "a")}), task("t2", "B", {text("dup", "b"), text("x", "x")}),
                          task("t3", "C", {text("y", "y")})};
    SyncedIndexBuilder builder;
    // The deltas below are relative to this list.
    builder.update(data::SharedRows<TaskBlock>(rows), kNow);
    const std::vector<qsizetype> none;
    const std::vector<qsizetype> first{0};
    const std::vector<qsizetype> second{1};
    const std::vector<qsizetype> last{2};
    const std::vector<qsizetype> outside{9};
    const std::vector<qsizetype> twice{1, 1};
    // The change is made to the rows first, then passed on with a delta that does not describe it.
    struct Case {
        const char* name;
        std::function<void(QList<TaskBlock>&)> change;
        SyncedIndexBuilder::Delta delta;
    };
    // For the moved row a fitting delta would name place 1 of the old list and the last place of
    // the new one. The counts do agree, so only comparing the kept rows shows the mismatch.
    const std::vector<Case> cases = {
        {"a row added, none named", [](QList<TaskBlock>& r) { r.append(task("t4", "D", {text("dup", "d")})); },
         {none, none}},
        {"a row moved, the wrong one named",
         [](QList<TaskBlock>& r) { r.append(reread(r.takeAt(1))); }, {first, last}},
        {"a place past the end", [](QList<TaskBlock>& r) { r[1] = reread(r[1]); }, {outside, outside}},
        {"a place twice",
         [](QList<TaskBlock>& r) { r[1] = reread(task("t2", "B", {text("z", "z")})); }, {twice, second}},
    };
    // Rows and builder carry over from case to case. A wrong delta must therefore leave the
    // builder in step with the true list, or the next case would start from a bad state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(rows);
        builder.update(data::SharedRows<TaskBlock>(rows), kNow, c.delta);
        // Only the resulting index is checked; the value update returns is left open here.
        EXPECT_EQ(builder.index().homes(), SyncedBlocks::index(rows, kNow).homes());
    }
}

// Rows put again and again at one place use up the room between places.
TEST(SyncedIndexBuilder, ManyRowsPutAtOnePlace)
{
    QList<TaskBlock> rows{task("first", "A", {text("dup", "a")}), task("last", "Z", {text("dup", "z")})};
    SyncedIndexBuilder builder;
    builder.update(data::SharedRows<TaskBlock>(rows), kNow);
    for (int i = 0; i < 150; ++i) {
        const QByteArray id = QByteArray("t") + QByteArray::number(i);
        const QByteArray own = QByteArray("own") + QByteArray::number(i);
        // Every row holds "dup" and one id of its own, so each insertion adds an entry and also
        // puts a new holder among those of "dup".
        rows.insert(1, task(id.constData(), id.constData(), {text("dup", id.constData()), text(own.constData(), "x")}));
        // Every third round moves "last": to the end for even i, before "first" for odd i. After i
        // = 3 it heads the list, so the next rows go in between it and "first", and the winner of
        // "dup" changes too.
        if (i % 3 == 0)
            moveBefore(rows, "last", i % 2 ? "first" : nullptr);
        // No delta is given, so the builder has to find the inserted and moved rows by itself.
        builder.update(data::SharedRows<TaskBlock>(rows), kNow);
        ASSERT_EQ(builder.index().homes(), SyncedBlocks::index(rows, kNow).homes()) << i;
    }
}

// A value handed out stays as it was while later changes are made.
TEST(SyncedIndexBuilder, HandedOutIndexKeepsItsValue)
{
    QList<TaskBlock> rows;
    for (int i = 0; i < 200; ++i) {
        const QByteArray id = QByteArray("t") + QByteArray::number(i);
        // Each task has a single block that carries the task's own id, so removing a block or a
        // task takes exactly one known id out of the index.
        rows.append(task(id.constData(), "T", {text(id.constData(), "x")}));
    }
    SyncedIndexBuilder builder;
    builder.update(data::SharedRows<TaskBlock>(rows), kNow);
    // Taken before the changes below. The expected value is read from the rows at the same point,
    // independently of the builder.
    const SyncedBlockIndex held = builder.index();
    const SyncedBlockIndex expected = SyncedBlocks::index(rows, kNow);
    // Replaces the only block of t7, while the next line removes t9 altogether; the builder takes
    // in both with one update.
    edit(rows, "t7", [](TaskBlock& t) { t.pageBlocksJson = encodePageBlocks({text("other", "y")}); });
    rows.removeAt(rowAt(rows, "t9"));
    EXPECT_TRUE(builder.update(data::SharedRows<TaskBlock>(rows), kNow));
    EXPECT_EQ(held.homes(), expected.homes());
    // The builder has moved on while the held copy still finds the old block, so the two no longer
    // affect each other.
    EXPECT_FALSE(builder.index().contains(q("t7")));
    EXPECT_TRUE(held.contains(q("t7")));
}
