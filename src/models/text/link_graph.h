#pragma once

// The graph that block-link tokens make between tasks, and the caret rules
// by which a text field sees a link, an assistant question or a person
// mention being typed. Tokens themselves are written and read in
// models/text/block_link.h.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models {

// ---- link graph ----

struct GraphNode {
    QString id;
    QString title;     // trimmed, "Untitled" when blank
    int linkCount = 0; // edge ends at this node; 0 for unlinked nodes
    double x = 0.5;    // fractions of the drawing area; (0.5, 0.5) is the centre
    double y = 0.5;
    quint32 color = 0; // ARGB
    QStringList tags;

    bool operator==(const GraphNode&) const = default;
};

// Directed: A to B and B to A are two edges.
struct GraphEdge {
    QString from;
    QString to;

    bool operator==(const GraphEdge&) const = default;
};

struct LinkGraph {
    QList<GraphNode> nodes; // linked nodes first, then unlinked ones
    QList<GraphEdge> edges;

    bool operator==(const LinkGraph&) const = default;

    std::optional<GraphNode> nodeFor(const QString& id) const;
    bool isEmpty() const { return nodes.isEmpty(); }
};

struct LinkGraphOptions {
    // Also place up to 48 tasks without links, most recently updated first.
    bool includeUnlinked = false;
    // Title or tag text; "#" followed by text filters by tag only, "#" alone
    // keeps tagged tasks.
    QString query;
    // What each task links to (linkTargetsOf of its surviving row), by id,
    // when the caller read it already; a task not in it links nowhere.
    const QHash<QString, QStringList>* targets = nullptr;
};

inline constexpr int kMaxUnlinkedNodes = 48;

// Edges come from every task's tokens; the query only decides which tasks
// become nodes. A later task with the same id replaces an earlier one.
LinkGraph buildLinkGraph(const QList<data::TaskBlock>& tasks, const LinkGraphOptions& options = {});
// Whether the task becomes a node under the query (as buildLinkGraph tests it).
bool linkGraphPasses(const data::TaskBlock& task, const QString& query);

// ---- typing at the caret ----

enum class MentionKind { open, hidden, courier };

QString toName(MentionKind kind);

// "@ann rest", "@@ann rest" (hidden) or "@tav@ann rest" (passed on by the
// assistant).
struct InlineMention {
    MentionKind kind = MentionKind::open;
    qsizetype start = 0; // offset of the "@"
    QString handle;
    QString rest; // text after the handle up to the caret

    bool operator==(const InlineMention&) const = default;
    // InlineMention(open, @ann, "rest") with the rest trimmed, for logs.
    QString toString() const;
};

// A task link ("@query" or "[[query") or a question to the assistant
// ("@tav what …") being typed.
struct TavMention {
    qsizetype start = 0; // the "@", or the first "[" of "[["
    QString query;       // from after the opener up to the caret
    qsizetype end = 0;   // a chosen link replaces start..end

    bool operator==(const TavMention&) const = default;
    // The query's first word is "tav" or "tavrin", in any letter case.
    bool isAsking() const;
};

// Nothing when the caret lies outside the text or nothing is being typed.
std::optional<TavMention> tavMentionAt(const QString& text, qsizetype caret);
std::optional<InlineMention> inlineMentionAt(const QString& text, qsizetype caret);

struct SelectedText {
    qsizetype start = 0;
    QString text;

    bool operator==(const SelectedText&) const = default;
};

std::size_t qHash(const SelectedText& selection, std::size_t seed = 0) noexcept;

namespace SelectionAsks {
// The selection when it holds more than 2 characters other than white space
// and fewer than 4001 in all; base and extent may come in either order.
std::optional<SelectedText> pick(const QString& text, qsizetype base, qsizetype extent);
} // namespace SelectionAsks

// The text a writing tool acts on: a task's description (no block) or one
// page block's field.
struct WritingTarget {
    QString taskId;
    int page = 1;
    std::optional<QString> blockId;

    bool operator==(const WritingTarget&) const = default;
    // "WritingTarget(<task id>, page <n>)" or "…, page <n>, block <id>)".
    QString toString() const;
};

std::size_t qHash(const WritingTarget& target, std::size_t seed = 0) noexcept;

} // namespace tavrin::models
