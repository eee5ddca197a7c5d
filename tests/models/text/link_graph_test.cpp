/*
 * Covers the graph drawn from links between tasks, and the reading of mentions and selections
 * around a caret. buildLinkGraph collects link tokens from the texts of each row, turns them into
 * edges between known ids, ranks and filters the nodes, and places them on rings around the centre
 * of a unit square. The mention tests pass a text and a caret position and expect a value with its
 * start, or nothing. Rows are built by helpers that give them all the same time, so a test about
 * age has to set updatedAt itself.
 */
#include "models/text/link_graph.h"

#include "data/tables.h"
#include "models/pages/block_page.h"
#include "models/pages/page_test_support.h"
#include "models/tasks/tags_properties.h"
#include "models/text/block_link.h"
#include "platform/time/date_time.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::models::test;

namespace tavrin::models {

// Shown in failures as start, query, end, the order of the fields in the braces of the tables. The
// attribute keeps the compiler quiet when a static printer is not called.
[[maybe_unused]] static void PrintTo(const TavMention& m, std::ostream* os)
{
    *os << "TavMention(" << m.start << ", \"" << m.query.toStdString() << "\", " << m.end << ")";
}

[[maybe_unused]] static void PrintTo(const InlineMention& m, std::ostream* os)
{
    *os << m.toString().toStdString() << " at " << m.start;
}

[[maybe_unused]] static void PrintTo(const GraphEdge& e, std::ostream* os)
{
    *os << e.from.toStdString() << "->" << e.to.toStdString();
}

} // namespace tavrin::models

namespace {

const DateTime kBase = DateTime::local(2024, 6, 1, 12);

// A title left out is a null string and is replaced by the id. An empty but non-null one, as q("")
// gives, would be kept.
data::TaskBlock task(const QString& id, const QString& title = {}, const QString& description = {})
{
    data::TaskBlock row;
    row.id = id;
    row.title = title.isNull() ? id : title;
    row.description = description;
    row.colorValue = 0xFF112233;
    row.updatedAt = kBase;
    return row;
}

data::TaskBlock tagged(data::TaskBlock row, const QStringList& tags)
{
    row.tagsJson = TaskTag::encode(tags);
    return row;
}

// Uses the id as the title too, so link("b") is "@[b](b)". The graph goes by the id in the
// parentheses.
QString link(const char* id)
{
    return BlockLink::token(q(id), q(id));
}

QStringList nodeIds(const LinkGraph& graph)
{
    QStringList out;
    for (const GraphNode& node : graph.nodes)
        out.append(node.id);
    return out;
}

QList<GraphEdge> edges(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QList<GraphEdge> out;
    for (const auto& [from, to] : pairs)
        out.append(GraphEdge{q(from), q(to)});
    return out;
}

// The distance from the centre (0.5, 0.5), which tells the rings apart whatever the angle of a
// node.
double radiusOf(const GraphNode& node)
{
    return std::hypot(node.x - 0.5, node.y - 0.5);
}

} // namespace

// ---- tokens as the graph reads them ----

TEST(LinkGraph, FollowsTokensWrittenForAwkwardTitles)
{
    const data::TaskBlock trip = task(q("trip"), q("Trip [June] (final)"));
    ASSERT_EQ(BlockLink::token(trip.title, trip.id), q("@[Trip June final](trip)"));
    // The brackets of the title are left out of the token, since they would break its form, but
    // the id still leads to the row. The second token has an empty title and the same target, so
    // the pair stays a single edge, and the node shows the row's full title.
    const data::TaskBlock notes =
        task(q("notes"), q("Notes"), q("see ") + BlockLink::token(trip.title, trip.id) + q(" and ") +
                                         BlockLink::token(q(""), trip.id));
    const LinkGraph graph = buildLinkGraph({notes, trip});
    EXPECT_EQ(graph.edges, edges({{"notes", "trip"}}));
    ASSERT_TRUE(graph.nodeFor(q("trip")));
    EXPECT_EQ(graph.nodeFor(q("trip"))->title, q("Trip [June] (final)"));
}

// ---- edges and counts ----

TEST(LinkGraph, OneEdgePerOrderedPair)
{
    PageBlock checklist = block("c", PageBlockKind::checklist);
    checklist.checks = {{link("b"), false}};
    // Of all these tokens only one edge is left: the repeats of "b", here and in the checklist,
    // fall together, and a link to the row itself or to an id without a row is dropped.
    data::TaskBlock a = task(q("a"), q("A"), link("b") + link("b") + q(" ") + link("b") + link("a") + link("ghost"));
    a.pageBlocksJson = encodePageBlocks({checklist});
    const data::TaskBlock b = task(q("b"), q("B"), link("a"));

    const LinkGraph graph = buildLinkGraph({a, b});
    EXPECT_EQ(graph.edges, edges({{"a", "b"}, {"b", "a"}}));
    ASSERT_EQ(graph.nodes.size(), 2);
    // An edge counts at both of its ends, so a->b and b->a give each node 2.
    EXPECT_EQ(graph.nodes[0].linkCount, 2);
    EXPECT_EQ(graph.nodes[1].linkCount, 2);
    EXPECT_EQ(nodeIds(graph), (QStringList{q("a"), q("b")})); // tie broken by id
}

TEST(LinkGraph, ReadsEveryLinkableText)
{
    // Links in the description, a nested block of the main page, a block of
    // an additional page and that page's notes.
    PageBlock inner = block("inner", PageBlockKind::text);
    inner.body = link("b");
    PageBlock extra = block("x", PageBlockKind::table);
    extra.cells = {{q("head")}, {link("c")}};
    BlockPage page;
    page.id = q("p0");
    page.blocksJson = encodePageBlocks({extra});
    page.description = link("d");

    data::TaskBlock a = task(q("a"), q("A"), link("e"));
    a.pageBlocksJson = encodePageBlocks({withChildren(block("f", PageBlockKind::frame), {inner})});
    a.additionalPagesJson = encodeAdditionalPages({page});

    const LinkGraph graph =
        buildLinkGraph({a, task(q("b")), task(q("c")), task(q("d")), task(q("e"))});
    // The order of the edges is the order of reading: the description, the main page, the blocks
    // of the additional page, then that page's description. The frame is searched through to its
    // children.
    EXPECT_EQ(graph.edges, edges({{"a", "e"}, {"a", "b"}, {"a", "c"}, {"a", "d"}}));
    EXPECT_EQ(graph.nodes.first().id, q("a"));
    EXPECT_EQ(graph.nodes.first().linkCount, 4);
    EXPECT_EQ(nodeIds(graph).mid(1), (QStringList{q("b"), q("c"), q("d"), q("e")}));
}

TEST(LinkGraph, ReadsATokenThatAPageWroteThroughAnEscape)
{
    // Only texts that may hold a token are decoded: one whose "@" reached
    // the stored text as an escape still counts, on the main page and on an
    // additional one.
    PageBlock note = block("n", PageBlockKind::text);
    note.body = link("b");
    QString escaped = encodePageBlocks({note}).value();
    // Without a plain "@[" in the encoded text the replacement below would do nothing, and the
    // test would pass without trying an escape.
    ASSERT_TRUE(escaped.contains(q("@[")));
    escaped.replace(q("@["), q("\\u0040["));
    BlockPage page;
    page.id = q("p0");
    note.body = link("c");
    page.blocksJson = encodePageBlocks({note});
    QString pages = encodeAdditionalPages({page}).value();
    pages.replace(q("@["), q("\\u0040["));

    data::TaskBlock a = task(q("a"));
    a.pageBlocksJson = escaped;
    data::TaskBlock d = task(q("d"));
    d.additionalPagesJson = pages;
    const LinkGraph graph = buildLinkGraph({a, task(q("b")), task(q("c")), d});
    EXPECT_EQ(graph.edges, edges({{"a", "b"}, {"d", "c"}}));
}

TEST(LinkGraph, NodesRankByCountThenId)
{
    const LinkGraph graph = buildLinkGraph({
        task(q("z"), q("Z"), link("hub")),
        task(q("y"), q("Y"), link("hub")),
        task(q("hub"), q("Hub"), link("x")),
        task(q("x")),
    });
    // "hub" has two links in and one out, so it comes first with 3. The others have 1 each and
    // follow by id, not in the order of the rows. The edges below do keep the row order.
    EXPECT_EQ(nodeIds(graph), (QStringList{q("hub"), q("x"), q("y"), q("z")}));
    EXPECT_EQ(graph.nodes[0].linkCount, 3);
    EXPECT_EQ(graph.edges, edges({{"z", "hub"}, {"y", "hub"}, {"hub", "x"}}));
}

TEST(LinkGraph, LaterRowOfAnIdReplacesTheEarlier)
{
    const LinkGraph graph = buildLinkGraph({
        task(q("a"), q("Old"), link("b")),
        task(q("b")),
        task(q("a"), q("New"), link("c")),
        task(q("c")),
    });
    // The link of the replaced row goes with it. Nothing else touches "b", so it is no longer a
    // node.
    EXPECT_EQ(graph.edges, edges({{"a", "c"}}));
    EXPECT_EQ(graph.nodeFor(q("a"))->title, q("New"));
    EXPECT_FALSE(graph.nodeFor(q("b")));
}

TEST(LinkGraph, NodeCarriesTitleColourAndTags)
{
    data::TaskBlock a = tagged(task(q("a"), q("  \t"), link("b")), {q("Work"), q("home")});
    a.colorValue = 0xFFABCDEF;
    const LinkGraph graph = buildLinkGraph({a, task(q("b"), q("  Bee  "))});
    const GraphNode nodeA = *graph.nodeFor(q("a"));
    // A title is trimmed, and one of nothing but white space becomes "Untitled". The tags come out
    // in lower case and sorted, so "Work", "home" turns into "home", "work".
    EXPECT_EQ(nodeA.title, q("Untitled"));
    EXPECT_EQ(nodeA.color, 0xFFABCDEFu);
    EXPECT_EQ(nodeA.tags, (QStringList{q("home"), q("work")}));
    EXPECT_EQ(graph.nodeFor(q("b"))->title, q("Bee"));
    EXPECT_FALSE(graph.nodeFor(q("nobody")));
}

TEST(LinkGraph, NoLinksGivesTheEmptyGraph)
{
    // A link from a row to itself does not make it linked. The last call shows that asking for
    // unlinked nodes adds nothing when there are no rows.
    const LinkGraph graph = buildLinkGraph({task(q("a")), task(q("b"), q("B"), link("b"))});
    EXPECT_TRUE(graph.isEmpty());
    EXPECT_TRUE(graph.edges.isEmpty());
    EXPECT_TRUE(buildLinkGraph({}).isEmpty());
    EXPECT_TRUE(buildLinkGraph({}, {.includeUnlinked = true}).isEmpty());
}

// ---- query ----

TEST(LinkGraph, QueryPicksNodes)
{
    // The four links give "p" a count of 3, "h" and "w" 2 each, and "s" 1. That fixes the order p,
    // h, w, s, which the filtered results keep.
    const QList<data::TaskBlock> tasks = {
        tagged(task(q("w"), q("Report"), link("h") + link("p")), {q("work")}),
        task(q("h"), q("Homework"), link("p")),
        task(q("p"), q("Plain")),
        tagged(task(q("s"), q("Shopping"), link("p")), {q("errands")}),
    };
    struct Case {
        const char* query;
        QStringList ids;
    };
    // After "#" only tags are searched, so "#home" finds nothing although a title starts that way,
    // and "#" alone takes the rows with some tag. Without it titles and tags both count: "wo"
    // finds "Homework" by title and "w" by its tag "work". Case and outer spaces do not matter.
    const Case cases[] = {
        {"", {q("p"), q("h"), q("w"), q("s")}},
        {"#", {q("w"), q("s")}},
        {"  # ", {q("w"), q("s")}},
        {"#wo", {q("w")}},
        {"# ERR", {q("s")}},
        {"wo", {q("h"), q("w")}},
        {"  HOME ", {q("h")}},
        {"#home", {}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(nodeIds(buildLinkGraph(tasks, {.query = q(c.query)})), c.ids);
    }
}

TEST(LinkGraph, FilterKeepsCountsButDropsEdgesToHiddenNodes)
{
    const QList<data::TaskBlock> tasks = {
        task(q("a"), q("Alpha"), link("b") + link("c")),
        task(q("b"), q("Beta"), link("c")),
        task(q("c"), q("Gamma")),
    };
    const LinkGraph graph = buildLinkGraph(tasks, {.query = q("a")}); // Alpha, Beta, Gamma all hold "a"
    EXPECT_EQ(graph.edges.size(), 3);

    const LinkGraph some = buildLinkGraph(tasks, {.query = q("al")});
    EXPECT_EQ(nodeIds(some), QStringList{q("a")});
    // The count is taken before the filter, so "Alpha" still reports two links although neither
    // target is shown. An edge needs both of its ends among the visible nodes.
    EXPECT_EQ(some.nodes[0].linkCount, 2);
    EXPECT_TRUE(some.edges.isEmpty());

    const LinkGraph beta = buildLinkGraph(tasks, {.query = q("ta")});
    EXPECT_EQ(nodeIds(beta), QStringList{q("b")});
}

// ---- placement ----

TEST(LinkGraphPlacement, LinkedNodesOnARing)
{
    const LinkGraph graph = buildLinkGraph({
        task(q("a"), q("A"), link("b")),
        task(q("b"), q("B"), link("c")),
        task(q("c"), q("C"), link("a")),
        task(q("lonely")),
    });
    ASSERT_EQ(graph.nodes.size(), 3);
    // Node i of n sits at the angle 2 * pi * i / n - pi / 2, so the first is at the top: 0.5 -
    // 0.35 = 0.15. The second is at 120 - 90 = 30 degrees, about (0.803, 0.675), and lies low
    // because y grows downwards.
    EXPECT_NEAR(graph.nodes[0].x, 0.5, 1e-12);
    EXPECT_NEAR(graph.nodes[0].y, 0.15, 1e-12);
    // Clockwise on a screen: the second node lies to the lower right.
    const double angle = 2.0 / 3 * std::numbers::pi - std::numbers::pi / 2;
    EXPECT_NEAR(graph.nodes[1].x, 0.5 + 0.35 * std::cos(angle), 1e-12);
    EXPECT_NEAR(graph.nodes[1].y, 0.5 + 0.35 * std::sin(angle), 1e-12);
    EXPECT_GT(graph.nodes[1].x, 0.5);
    EXPECT_GT(graph.nodes[1].y, 0.5);
    EXPECT_LT(graph.nodes[2].x, 0.5);
}

TEST(LinkGraphPlacement, SingleLinkedNodeSitsAtTheCentre)
{
    // "Alpha" still counts as linked though its partner is filtered out. A ring of one would put
    // it at the top, so a single node goes to the centre instead.
    const LinkGraph graph =
        buildLinkGraph({task(q("a"), q("Alpha"), link("b")), task(q("b"), q("Beta"))}, {.query = q("alpha")});
    ASSERT_EQ(graph.nodes.size(), 1);
    EXPECT_DOUBLE_EQ(graph.nodes[0].x, 0.5);
    EXPECT_DOUBLE_EQ(graph.nodes[0].y, 0.5);
}

TEST(LinkGraphPlacement, UnlinkedRingNewestFirstAndCapped)
{
    QList<data::TaskBlock> tasks;
    for (int i = 0; i < 60; ++i) {
        // Padded to two digits, "t00" to "t59", so that ids sort like numbers and mid(1) below
        // gives back the row's index.
        data::TaskBlock row = task(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')));
        // Even rows get 0 to 58 minutes and odd rows 99 down to 41. Even and odd values cannot
        // meet, so the times are all different until the tie is made on purpose below.
        row.updatedAt = kBase.add(Duration::fromMinutes(i % 2 == 0 ? i : 100 - i));
        tasks.append(row);
    }
    tasks[52].updatedAt = tasks[50].updatedAt; // a tie keeps the given order

    EXPECT_TRUE(buildLinkGraph(tasks).isEmpty());

    const LinkGraph graph = buildLinkGraph(tasks, {.includeUnlinked = true});
    ASSERT_EQ(graph.nodes.size(), kMaxUnlinkedNodes);
    EXPECT_TRUE(graph.edges.isEmpty());
    for (qsizetype i = 1; i < graph.nodes.size(); ++i) {
        const DateTime prev = tasks[graph.nodes[i - 1].id.mid(1).toInt()].updatedAt;
        const DateTime here = tasks[graph.nodes[i].id.mid(1).toInt()].updatedAt;
        EXPECT_GE(prev, here);
    }
    EXPECT_EQ(graph.nodes[0].id, q("t01")); // updated 99 minutes on
    // Both are at 50 minutes and no other row is, so they must be neighbours, in the order in
    // which they were given.
    EXPECT_EQ(nodeIds(graph).indexOf(q("t52")), nodeIds(graph).indexOf(q("t50")) + 1);
    // The twelve oldest are the even rows from 0 to 22 minutes, and this is the newest of them,
    // the first to fall past the limit.
    EXPECT_FALSE(graph.nodeFor(q("t22"))); // among the twelve oldest
    for (const GraphNode& node : graph.nodes) {
        EXPECT_EQ(node.linkCount, 0);
        // Without linked nodes the unlinked ring has the radius 0.34, and its first node is at the
        // top, at 0.5 - 0.34 = 0.16.
        EXPECT_NEAR(radiusOf(node), 0.34, 1e-12);
    }
    EXPECT_NEAR(graph.nodes[0].y, 0.16, 1e-12);
}

TEST(LinkGraphPlacement, RadiiWhenBothRingsShow)
{
    const QList<data::TaskBlock> tasks = {
        task(q("a"), q("A"), link("b")),
        task(q("b")),
        task(q("c")),
        task(q("d")),
    };
    const LinkGraph both = buildLinkGraph(tasks, {.includeUnlinked = true});
    EXPECT_EQ(nodeIds(both), (QStringList{q("a"), q("b"), q("c"), q("d")}));
    // With both rings the linked nodes move in to 0.25, from 0.35 when alone, and the unlinked
    // ones move out to 0.42, from 0.34.
    EXPECT_NEAR(radiusOf(both.nodes[0]), 0.25, 1e-12);
    EXPECT_NEAR(radiusOf(both.nodes[1]), 0.25, 1e-12);
    EXPECT_NEAR(radiusOf(both.nodes[2]), 0.42, 1e-12);
    EXPECT_NEAR(radiusOf(both.nodes[3]), 0.42, 1e-12);

    // One linked node at the centre, one unlinked still on the outer ring.
    const LinkGraph one = buildLinkGraph(tasks, {.includeUnlinked = true, .query = q("#x")});
    EXPECT_TRUE(one.isEmpty());
    // "al" keeps "Alpha", whose partner "Beta" is hidden, and "Alps", which has no links. The
    // first counts as linked and takes the centre, and the second stays on the outer ring, because
    // the rule for a single node applies only when nothing else is shown.
    const LinkGraph pair = buildLinkGraph({task(q("a"), q("Alpha"), link("b")), task(q("b"), q("Beta")),
                                           task(q("c"), q("Alps"))},
                                          {.includeUnlinked = true, .query = q("al")});
    ASSERT_EQ(nodeIds(pair), (QStringList{q("a"), q("c")}));
    EXPECT_NEAR(radiusOf(pair.nodes[0]), 0.0, 1e-12);
    EXPECT_NEAR(radiusOf(pair.nodes[1]), 0.42, 1e-12);

    // A single unlinked node alone sits at the centre.
    const LinkGraph lone = buildLinkGraph({task(q("solo"))}, {.includeUnlinked = true});
    ASSERT_EQ(lone.nodes.size(), 1);
    EXPECT_DOUBLE_EQ(lone.nodes[0].x, 0.5);
    EXPECT_DOUBLE_EQ(lone.nodes[0].y, 0.5);
}

// ---- link or assistant mention ----

TEST(TavMentionAt, RecognisesWhatIsTyped)
{
    struct Case {
        const char* text;
        // Since -1 is taken as a marker, the rows that try a negative caret use -2, which is
        // passed on as it is.
        qsizetype caret; // -1: the end of the text
        std::optional<TavMention> expected;
    };
    const auto m = [](qsizetype start, const char* query, qsizetype end) {
        return std::optional<TavMention>(TavMention{start, q(query), end});
    };
    // The query is the text from the marker to the caret, and the end lies after a closing "]]"
    // when one follows: in "see [[meet]] now" the caret is at 10 and the end at 12. A single "]"
    // is not included. After "@" a space ends the mention unless the first word is "tav" or
    // "tavrin", and the "@" must not follow a letter.
    const Case cases[] = {
        {"[[meet", -1, m(0, "meet", 6)},
        {"[[meet Ann", -1, m(0, "meet Ann", 10)},
        {"see [[meet]] now", 10, m(4, "meet", 12)},
        {"see [[meet] now", 10, m(4, "meet", 10)},
        {"[[", -1, m(0, "", 2)},
        {"[[[x", -1, m(1, "x", 4)},
        {"[[me]et", -1, std::nullopt},
        {"[[me\nnow", -1, std::nullopt},
        {"[a[meet", -1, std::nullopt},
        {"@ann", -1, m(0, "ann", 4)},
        {"(@ann", -1, m(1, "ann", 5)},
        {"say \u201C@ann", -1, m(5, "ann", 9)},
        {"@", -1, m(0, "", 1)},
        {"@ann bob", 4, m(0, "ann", 4)},
        {"a@b", -1, std::nullopt},
        {"@tav what is due today", -1, m(0, "tav what is due today", 22)},
        {"hi @Tavrin plan my day", -1, m(3, "Tavrin plan my day", 22)},
        {"@tavi what", -1, std::nullopt},
        {"@ann and bob", -1, std::nullopt},
        {"@ann\nbob", -1, std::nullopt},
        {"x @y [[a]] @tav go", -1, m(11, "tav go", 18)},
        {"@ann", 5, std::nullopt},
        {"@ann", -2, std::nullopt},
        // A link already made is no mention, right after it or inside it.
        {"see @[Oslo](2f68a4e6)", -1, std::nullopt},
        {"see @[Oslo](2f68a4e6)", 8, std::nullopt},
        {"see @[Oslo](2f68a4e6) then @Ber", -1, m(27, "Ber", 31)},
    };
    for (const Case& c : cases) {
        const QString text = q(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tavMentionAt(text, c.caret == -1 ? text.size() : c.caret), c.expected);
    }
}

TEST(TavMentionAt, AskingLooksAtTheFirstWord)
{
    // Only the query is read, so the start and end here need not fit it. The first word must match
    // as a whole, in any case: a tab ends it, a leading space leaves it empty, and "tavrina" is a
    // different word. The extra parentheses keep the commas in the braces from splitting the
    // macro's arguments.
    EXPECT_TRUE((TavMention{0, q("TAV"), 4}.isAsking()));
    EXPECT_TRUE((TavMention{0, q("tavrin\tnow"), 4}.isAsking()));
    EXPECT_FALSE((TavMention{0, q(" tav"), 4}.isAsking()));
    EXPECT_FALSE((TavMention{0, q("tavrina"), 4}.isAsking()));
    // A "[[" link that reads like a question is still a link.
    EXPECT_TRUE(tavMentionAt(q("[[tav plans"), 11)->isAsking());
}

// ---- person mention ----

TEST(InlineMentionAt, RecognisesPeople)
{
    struct Case {
        const char* text;
        qsizetype caret; // -1: the end of the text
        std::optional<InlineMention> expected;
    };
    const auto m = [](MentionKind kind, qsizetype start, const char* handle, const char* rest) {
        return std::optional<InlineMention>(InlineMention{kind, start, q(handle), q(rest)});
    };
    using enum MentionKind;
    // One "@" is open, "@@" is hidden, and the assistant's name between two "@" is courier. The
    // first mention on the caret's line wins, so a later "@bob" is part of the rest, while an "@"
    // inside a word is passed over. One space after the handle is dropped and a second stays in
    // the rest. The start counts from the beginning of the text, not of the line: 11 for "@bob"
    // after the break.
    const Case cases[] = {
        {"@ann", -1, m(open, 0, "ann", "")},
        {"hello @@sam see you", -1, m(hidden, 6, "sam", "see you")},
        {"@tav@sam hi", -1, m(courier, 0, "sam", "hi")},
        {"@TAVRIN@sam", -1, m(courier, 0, "sam", "")},
        {"@ann then later @bob", -1, m(open, 0, "ann", "then later @bob")},
        {"@ann  two", -1, m(open, 0, "ann", " two")},
        {"x@y then @ann", -1, m(open, 9, "ann", "")},
        {"first @ann\n@bob hi", -1, m(open, 11, "bob", "hi")},
        {"@", -1, m(open, 0, "", "")},
        {"@@", -1, m(hidden, 0, "", "")},
        {"@tav", -1, std::nullopt},
        {"@Tavrin what now", -1, std::nullopt},
        {"@a@b@c", -1, std::nullopt},
        {"@ann@sam", -1, std::nullopt},
        {"@@@sam", -1, std::nullopt},
        {"a@b", -1, std::nullopt},
        {"@@sam", 1, std::nullopt},
        {"no mention\n", -1, std::nullopt},
        {"@ann", 9, std::nullopt},
        {"@ann", -2, std::nullopt},
    };
    for (const Case& c : cases) {
        const QString text = q(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(inlineMentionAt(text, c.caret == -1 ? text.size() : c.caret), c.expected);
    }
}

TEST(InlineMentionAt, TextForm)
{
    // The caret is at the end, behind two spaces that do not appear in the printed rest. The
    // handle is printed with one "@" for each kind, and the kind is given by its name.
    EXPECT_EQ(inlineMentionAt(q("hello @@sam see you  "), 21)->toString(),
              q("InlineMention(hidden, @sam, \"see you\")"));
    EXPECT_EQ((InlineMention{MentionKind::courier, 0, q("sam"), q("")}.toString()),
              q("InlineMention(courier, @sam, \"\")"));
}

// ---- selection ----

TEST(SelectionAsks, PicksSelectionsWorthAsking)
{
    const QString text = q("one two three");
    // The two positions may come in either order. The result starts at the smaller one and keeps
    // its trailing space.
    EXPECT_EQ(SelectionAsks::pick(text, 8, 4), (SelectedText{4, q("two ")}));
    EXPECT_EQ(SelectionAsks::pick(text, 4, 7), (SelectedText{4, q("two")}));
    EXPECT_FALSE(SelectionAsks::pick(text, 4, 6)); // two letters
    // Six characters are selected, but only two of them are not spaces, so the length of the
    // selection alone is not enough.
    EXPECT_FALSE(SelectionAsks::pick(q("a  b  "), 0, 6));
    EXPECT_FALSE(SelectionAsks::pick(text, 5, 5));
    EXPECT_FALSE(SelectionAsks::pick(text, -1, 4));
    // The text has 13 characters. A position past its end refuses the selection instead of being
    // cut back to fit.
    EXPECT_FALSE(SelectionAsks::pick(text, 4, 14));

    const QString longText(4001, u'x');
    EXPECT_FALSE(SelectionAsks::pick(longText, 0, 4001));
    // Positions 1 to 4001 are exactly 4000 characters, the longest selection accepted. The line
    // above has one more and is refused.
    EXPECT_EQ(SelectionAsks::pick(longText, 4001, 1)->text.size(), 4000);
}

TEST(SelectionAsks, EqualityAndHash)
{
    // The duplicate disappears only if equality and hash agree. The same text at another start
    // remains a separate selection.
    QSet<SelectedText> set{{1, q("abc")}, {1, q("abc")}, {2, q("abc")}};
    EXPECT_EQ(set.size(), 2);
}

// ---- writing target ----

TEST(WritingTarget, TextFormEqualityAndHash)
{
    const WritingTarget description{q("t1"), 1, std::nullopt};
    const WritingTarget field{q("t1"), 2, q("b9")};
    EXPECT_EQ(description.toString(), q("WritingTarget(t1, page 1)"));
    EXPECT_EQ(field.toString(), q("WritingTarget(t1, page 2, block b9)"));
    // A target without a block and one whose block id is empty are different, so the optional must
    // not be flattened to an empty string.
    EXPECT_NE(description, (WritingTarget{q("t1"), 1, q("")}));
    // Four values go in and the repeated field target falls out. The last one differs from the
    // description target only in having an empty block id, and it stays.
    QSet<WritingTarget> set{description, field, {q("t1"), 2, q("b9")}, {q("t1"), 1, q("")}};
    EXPECT_EQ(set.size(), 3);
}
