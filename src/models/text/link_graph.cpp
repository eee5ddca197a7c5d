/*
 * Builds a laid-out graph of the links between tasks, and reads the text before a caret to tell
 * what is being typed there. The graph is made in stages: repeated ids collapse to one row, edges
 * and link counts are gathered, the query picks the nodes, and these are ranked, capped and placed
 * on one or two rings. The caret readers scan backwards from the caret and share the small word
 * helpers at the top. These functions keep no state between calls, so a result depends only on the
 * arguments.
 */
#include "models/text/link_graph.h"

#include "data/tables.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/text/link_targets.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tavrin::models {

namespace {

// One task as the graph sees it: the surviving row of its id.
struct GraphTask {
    // Borrowed from the caller's task, so a GraphTask must not outlive it.
    const data::TaskBlock* row = nullptr;
    QStringList tags;
};

// Expects the query already trimmed and lower-cased, and tagFilter without its "#"; only the title
// and tags are lowered here. Tests are by substring: " #Work " arrives as tagFilter "work" and
// also keeps a task tagged "homework".
bool matchesFilter(const GraphTask& task, const QString& query, bool tagOnly, const QString& tagFilter)
{
    if (query.isEmpty())
        return true;
    const auto anyTagContains = [&](const QString& needle) {
        return std::any_of(task.tags.cbegin(), task.tags.cend(),
                           [&](const QString& tag) { return tag.toLower().contains(needle); });
    };
    if (tagOnly)
        return tagFilter.isEmpty() ? !task.tags.isEmpty() : anyTagContains(tagFilter);
    return task.row->title.toLower().contains(query) || anyTagContains(query);
}

// Leaves x and y at the centre; placeOnRing sets them once the node's place in the list is known.
GraphNode nodeOf(const GraphTask& task, int linkCount)
{
    GraphNode node;
    node.id = task.row->id;
    node.title = task.row->title.trimmed();
    if (node.title.isEmpty())
        node.title = QStringLiteral("Untitled");
    node.linkCount = linkCount;
    node.color = TaskBlockX::color(*task.row);
    node.tags = task.tags;
    return node;
}

// Node i of count on a circle around the centre, the first at the top, going
// clockwise on a screen whose y grows downwards.
void placeOnRing(QList<GraphNode>& nodes, qsizetype from, qsizetype count, double radius)
{
    for (qsizetype i = 0; i < count; ++i) {
        // The quarter turn taken off puts node 0 at the top: sin(-90°) is -1, so y is 0.5 -
        // radius. With four nodes, node 1 has angle 0 and sits at the right. A count of 0 never
        // enters the loop, so there is no division by zero.
        const double angle =
            static_cast<double>(i) / static_cast<double>(count) * 2 * std::numbers::pi - std::numbers::pi / 2;
        GraphNode& node = nodes[from + i];
        node.x = 0.5 + radius * std::cos(angle);
        node.y = 0.5 + radius * std::sin(angle);
    }
}

bool isAssistantName(const QString& word)
{
    const QString lower = word.toLower();
    return lower == u"tav" || lower == u"tavrin";
}

// Keeps an "@" inside a word from starting a mention: in "ann@home" it follows "n", so the answer
// is false, while "(@ann" gives true.
bool opensAWord(const QString& text, qsizetype at)
{
    if (at == 0)
        return true;
    const QChar before = text.at(at - 1);
    if (before.isSpace())
        return true;
    switch (before.unicode()) {
    case u'(':
    case u'[':
    case u'{':
    case u'"':
    case u'\'':
    case u'\u2018': // ‘
    case u'\u201C': // “
        return true;
    default:
        return false;
    }
}

// Gives -1 when there is no white space, which the callers read as "the text is a single word".
qsizetype firstSpace(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isSpace())
            return i;
    }
    return -1;
}

bool caretOutside(const QString& text, qsizetype caret)
{
    // A caret equal to the size is inside: it stands after the last character.
    return caret < 0 || caret > text.size();
}

} // namespace

// ---- link graph ----

std::optional<GraphNode> LinkGraph::nodeFor(const QString& id) const
{
    for (const GraphNode& node : nodes) {
        if (node.id == id)
            return node;
    }
    return std::nullopt;
}

bool linkGraphPasses(const data::TaskBlock& task, const QString& query)
{
    // The query must be prepared just as in buildLinkGraph, or the two would disagree. Only the
    // query is tested here; links, includeUnlinked and the cap on unlinked nodes play no part.
    const QString q = query.trimmed().toLower();
    const bool tagOnly = q.startsWith(u'#');
    return matchesFilter(GraphTask{&task, TaskBlockX::tags(task)}, q, tagOnly, tagOnly ? q.mid(1).trimmed() : QString());
}

LinkGraph buildLinkGraph(const QList<data::TaskBlock>& tasks, const LinkGraphOptions& options)
{
    // The surviving row of each id, in the order the ids first appear.
    QHash<QString, qsizetype> slotOf;
    // slotOf holds indexes into this list, not pointers, because appending may move the elements.
    QList<GraphTask> unique;
    for (const data::TaskBlock& row : tasks) {
        const auto found = slotOf.constFind(row.id);
        if (found != slotOf.cend()) {
            // The later row takes over the slot of the earlier one, so rows A, B, A' come out as
            // A', B.
            unique[*found].row = &row;
        } else {
            slotOf.insert(row.id, unique.size());
            unique.append(GraphTask{&row, {}});
        }
    }
    // Tags are read only after the duplicates are settled, so they come from the surviving row.
    for (GraphTask& task : unique)
        task.tags = TaskBlockX::tags(*task.row);

    const QString query = options.query.trimmed().toLower();
    const bool tagOnly = query.startsWith(u'#');
    const QString tagFilter = tagOnly ? query.mid(1).trimmed() : QString();

    // Edges and counts are gathered before the filter, so a node's linkCount includes links to
    // tasks that the query hides.
    QList<GraphEdge> allEdges;
    QHash<QString, int> counts;
    for (const GraphTask& task : unique) {
        const QString& from = task.row->id;
        // Each target once, in the order of first mention.
        const QStringList targets =
            options.targets ? options.targets->value(from) : linkTargetsOf(*task.row);
        for (const QString& to : targets) {
            // Links to the task itself and to ids absent from the list are dropped before
            // counting, so a task with only such links counts as unlinked.
            if (to == from || !slotOf.contains(to))
                continue;
            allEdges.append(GraphEdge{from, to});
            // An edge counts at both ends: with A to B and B to A, each task has a count of 2.
            ++counts[from];
            ++counts[to];
        }
    }

    struct Ranked {
        // Points into unique, which must not grow or shrink from here on.
        const GraphTask* task;
        int count;
    };
    QList<Ranked> linked;
    QList<const GraphTask*> unlinked;
    for (const GraphTask& task : unique) {
        if (!matchesFilter(task, query, tagOnly, tagFilter))
            continue;
        const int count = counts.value(task.row->id, 0);
        if (count > 0)
            linked.append(Ranked{&task, count});
        else if (options.includeUnlinked)
            unlinked.append(&task);
    }
    // Ids are unique by now, so breaking ties by id gives one fixed order and the layout does not
    // change between runs.
    std::sort(linked.begin(), linked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.task->row->id < b.task->row->id;
    });
    // Stable, so tasks updated at the same moment keep the order in which their ids first
    // appeared.
    std::stable_sort(unlinked.begin(), unlinked.end(), [](const GraphTask* a, const GraphTask* b) {
        return a->row->updatedAt > b->row->updatedAt;
    });
    // Cut after sorting, so the least recently updated tasks are the ones left out.
    if (unlinked.size() > kMaxUnlinkedNodes)
        unlinked.resize(kMaxUnlinkedNodes);

    LinkGraph graph;
    if (linked.isEmpty() && unlinked.isEmpty())
        return graph;

    QSet<QString> nodeIds;
    for (const Ranked& entry : linked) {
        graph.nodes.append(nodeOf(*entry.task, entry.count));
        nodeIds.insert(entry.task->row->id);
    }
    for (const GraphTask* task : unlinked) {
        graph.nodes.append(nodeOf(*task, 0));
        nodeIds.insert(task->row->id);
    }
    // An edge is drawn only when both of its ends became nodes, so linkCount can be larger than
    // the number of edges shown at a node.
    for (const GraphEdge& edge : allEdges) {
        if (nodeIds.contains(edge.from) && nodeIds.contains(edge.to))
            graph.edges.append(edge);
    }

    const qsizetype n = linked.size();
    const qsizetype m = unlinked.size();
    // A single linked node, whose partners the filter hid, sits in the centre. Linked nodes shrink
    // from 0.35 to 0.25 when an outer ring of unlinked ones at 0.42 surrounds them. No radius
    // reaches 0.5, so the centres of the nodes stay inside the drawing area.
    const double linkedRadius = n == 1 ? 0.0 : (m == 0 ? 0.35 : 0.25);
    const double unlinkedRadius = n > 0 ? 0.42 : (m >= 2 ? 0.34 : 0.0);
    placeOnRing(graph.nodes, 0, n, linkedRadius);
    // Starts at n because the unlinked nodes were appended after the linked ones.
    placeOnRing(graph.nodes, n, m, unlinkedRadius);
    return graph;
}

// ---- typing at the caret ----

QString toName(MentionKind kind)
{
    switch (kind) {
    case MentionKind::open:
        return QStringLiteral("open");
    case MentionKind::hidden:
        return QStringLiteral("hidden");
    case MentionKind::courier:
        return QStringLiteral("courier");
    }
    return QStringLiteral("open");
}

QString InlineMention::toString() const
{
    return QStringLiteral("InlineMention(") + toName(kind) + QStringLiteral(", @") + handle + QStringLiteral(", \"") +
           rest.trimmed() + QStringLiteral("\")");
}

bool TavMention::isAsking() const
{
    // Compares the whole first word, so "tav what" asks but "tavern" does not.
    const qsizetype space = firstSpace(query);
    return isAssistantName(space < 0 ? query : query.left(space));
}

// Looks for "[[" first and for "@" only if that fails, so in "[[a @b" the query is "a @b".
std::optional<TavMention> tavMentionAt(const QString& text, qsizetype caret)
{
    if (caretOutside(text, caret))
        return std::nullopt;

    // "[[" opens a link that may hold spaces; a "]" or a new line closes the
    // search.
    for (qsizetype i = caret - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u']')
            break;
        if (c == u'[' && i > 0 && text.at(i - 1) == u'[') {
            // A "]]" right after the caret is replaced along with the link: for "[[ab]]" with the
            // caret at 4, start is 0, the query is "ab" and end is 6.
            const bool closed = QStringView(text).mid(caret, 2) == u"]]";
            return TavMention{i - 1, text.mid(i + 1, caret - i - 1), closed ? caret + 2 : caret};
        }
    }

    for (qsizetype i = caret - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u'\n')
            return std::nullopt;
        if (c != u'@')
            continue;
        // The "@" nearest the caret decides alone; if it does not open a word, the search does not
        // go on to an earlier one.
        if (!opensAWord(text, i))
            return std::nullopt;
        TavMention mention{i, text.mid(i + 1, caret - i - 1), caret};
        // "@[" starts a link token ("@[title](id)"), a link already made:
        // offering it again would link the token's own text.
        if (mention.query.startsWith(u'['))
            return std::nullopt;
        // White space ends a link query but not a question: "@ann hi" gives nothing, "@tav hi"
        // gives a mention.
        if (firstSpace(mention.query) < 0 || mention.isAsking())
            return mention;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<InlineMention> inlineMentionAt(const QString& text, qsizetype caret)
{
    if (caretOutside(text, caret))
        return std::nullopt;

    // The word-opening "@" nearest the start of the caret's line.
    qsizetype start = -1;
    // No break on a hit, so the leftmost "@" wins, unlike in tavMentionAt: "@ann ask @bob" has the
    // handle "ann" and the rest "ask @bob".
    for (qsizetype i = caret - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u'\n')
            break;
        if (c == u'@' && opensAWord(text, i))
            start = i;
    }
    if (start < 0)
        return std::nullopt;

    InlineMention mention;
    mention.start = start;
    const bool hidden = start + 1 < text.size() && text.at(start + 1) == u'@';
    mention.kind = hidden ? MentionKind::hidden : MentionKind::open;
    const qsizetype handleStart = start + (hidden ? 2 : 1);
    // The caret stands between the two "@" of a hidden mention, so no handle has begun.
    if (caret < handleStart)
        return std::nullopt;
    const QString typed = text.mid(handleStart, caret - handleStart);
    // Only a third "@" in a row can get here, as the second was already taken as the hidden mark.
    if (typed.startsWith(u'@'))
        return std::nullopt;

    const qsizetype space = firstSpace(typed);
    mention.handle = space < 0 ? typed : typed.left(space);
    mention.rest = space < 0 ? QString() : typed.mid(space + 1);

    // "@tav@ann hi" splits into "tav" and "ann" and becomes a courier mention of "ann". "@bob@ann"
    // and "@tav@ann@x" give nothing.
    if (mention.kind == MentionKind::open && mention.handle.contains(u'@')) {
        const QStringList parts = mention.handle.split(u'@');
        if (parts.size() != 2 || !isAssistantName(parts.first()))
            return std::nullopt;
        mention.kind = MentionKind::courier;
        mention.handle = parts.last();
    }
    // That word belongs to the assistant.
    if (mention.kind == MentionKind::open && isAssistantName(mention.handle))
        return std::nullopt;
    return mention;
}

std::size_t qHash(const SelectedText& selection, std::size_t seed) noexcept
{
    return qHashMulti(seed, selection.start, selection.text);
}

namespace SelectionAsks {

std::optional<SelectedText> pick(const QString& text, qsizetype base, qsizetype extent)
{
    if (base == extent)
        return std::nullopt;
    const qsizetype start = std::min(base, extent);
    const qsizetype end = std::max(base, extent);
    // Checked before the cut, because QString::mid would quietly shorten a range that runs past
    // the end.
    if (start < 0 || end > text.size())
        return std::nullopt;
    const QString selected = text.mid(start, end - start);
    if (selected.size() >= 4001)
        return std::nullopt;
    // Counts UTF-16 units that are not white space: "a b" has 2 and is refused, "a bc" has 3 and
    // passes.
    const auto visible = std::count_if(selected.cbegin(), selected.cend(), [](QChar c) { return !c.isSpace(); });
    if (visible <= 2)
        return std::nullopt;
    return SelectedText{start, selected};
}

} // namespace SelectionAsks

QString WritingTarget::toString() const
{
    QString out = QStringLiteral("WritingTarget(") + taskId + QStringLiteral(", page ") + QString::number(page);
    if (blockId)
        out += QStringLiteral(", block ") + *blockId;
    return out + QLatin1Char(')');
}

std::size_t qHash(const WritingTarget& target, std::size_t seed) noexcept
{
    // Whether a block is set is hashed on its own, since a missing block id and an empty one
    // compare unequal.
    return qHashMulti(seed, target.taskId, target.page, target.blockId.has_value(), target.blockId.value_or(QString()));
}

} // namespace tavrin::models
