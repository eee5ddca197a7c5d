#pragma once

// A task's additional pages: the page record, the codec of the stored list,
// page numbering over a task row, and the page tree.
//
// Page 1 is the task's main page (the row's page blocks); page n, n >= 2, is
// the additional page at position n - 2 of the stored list.

#include "models/pages/page_layout.h"
#include "models/tasks/task_records.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models {

struct BlockPage {
    QString id;
    QString title;
    std::optional<QString> parentId;
    QString description;
    QString checklistJson = QStringLiteral("[]");
    std::optional<QString> canvasStrokesJson;
    std::optional<QString> blocksJson;

    bool operator==(const BlockPage&) const = default;

    json::Json toJson() const;
    // A missing or wrong-kind key takes its default; the id defaults to "p"
    // followed by position. Throws FormatError when value is not an object.
    static BlockPage fromJson(const json::Json& value, int position);

    // Fields given as nothing keep their value; the clear switches are the
    // only way to empty parentId, canvasStrokesJson and blocksJson.
    struct Changes {
        std::optional<QString> parentId;
        std::optional<QString> description;
        std::optional<QString> checklistJson;
        std::optional<QString> canvasStrokesJson;
        std::optional<QString> blocksJson;
        bool clearParent = false; // wins over parentId
        bool clearCanvas = false; // wins over canvasStrokesJson
        bool clearBlocks = false; // wins over blocksJson
    };
    BlockPage copyWith(const Changes& changes) const;

    // The page's own checklist; FormatError for text that is not a checklist.
    QList<ChecklistItem> checklist() const;

    // The text the page is shown under: its title, else its first heading,
    // else the first line of its notes (both cut to 40), else "Page n".
    QString headline(int number) const;
};

struct PageNode {
    int number = 0; // position in the stored list + 2
    BlockPage page;
    int depth = 0;
    QList<PageNode> children;

    bool operator==(const PageNode&) const = default;
};

// No text or the empty text gives no pages. An entry that is not an object
// is dropped; everything else is kept. Throws FormatError for text that is
// not JSON or not an array, so that a damaged list is never mistaken for an
// empty one and written back over the pages.
QList<BlockPage> decodeAdditionalPages(const std::optional<QString>& text);
// Nothing for no pages.
std::optional<QString> encodeAdditionalPages(const QList<BlockPage>& pages);

// The top-level nodes. Every page stands in the tree exactly once: pages
// whose parents name no page, name themselves or form a cycle stand at the
// top.
QList<PageNode> buildPageTree(const QList<BlockPage>& pages);
// The page's number followed by those of every page below it (pre-order);
// empty when no additional page has that number.
QList<int> pageSubtree(const QList<BlockPage>& pages, int number);
// The nodes above the page, top first; empty for the main page or a number
// past the list.
QList<PageNode> pageAncestors(const QList<BlockPage>& pages, int number);
// The previous sibling's number, under which the page would be indented.
std::optional<int> pageIndentTarget(const QList<BlockPage>& pages, int number);
// The grandparent's number, or 1 (the main page, meaning "no parent") for a
// page one level down; nothing for a top-level page.
std::optional<int> pageOutdentTarget(const QList<BlockPage>& pages, int number);
// Every node in display order, each followed by its subtree.
QList<PageNode> flattenPageTree(const QList<BlockPage>& pages);

} // namespace tavrin::models

// Page accessors of a task row.
namespace tavrin::models::TaskBlockX {

// decodeAdditionalPages of the row's additionalPagesJson (may throw FormatError).
QList<BlockPage> additionalPages(const data::TaskBlock& block);
int pageCount(const data::TaskBlock& block);
// Numbers below 2 give the main page; a number past the last page gives the
// empty layout.
PageLayout pageLayoutFor(const data::TaskBlock& block, int number);
QList<PageBlock> pageBlocksFor(const data::TaskBlock& block, int number);

} // namespace tavrin::models::TaskBlockX
