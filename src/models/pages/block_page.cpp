/*
 * Reads and writes the stored list of a task's additional pages and arranges those pages as a
 * tree. The list itself is flat: pages refer to a parent by id, and placePages turns these links
 * into positions, depths and a display order, with nothing cached between calls. Public functions
 * speak in page numbers, the code inside in list positions, so 2 is added or taken off where they
 * meet. Tree nodes are copies built bottom-up from that forest. The row accessors at the end
 * decode the list from the row when they need it, and decoding errors pass through to the caller.
 */
#include "models/pages/block_page.h"

#include "data/tables.h"
#include "platform/base/errors.h"

#include <QHash>
#include <QRegularExpression>

#include <vector>

namespace tavrin::models {

namespace {

using json::Json;

constexpr qsizetype kHeadlineLength = 40;

std::optional<QString> textAt(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return json::toQString(*it);
}

// More than 40 units become 39 (never half a surrogate pair), trailing
// white space dropped, and "…".
QString clip(const QString& text)
{
    if (text.size() <= kHeadlineLength)
        return text;
    // One unit is left for the ellipsis, so cut starts at 39. If the unit at index 38 is the first
    // half of a pair, its other half would be lost, so cut drops to 38.
    qsizetype cut = kHeadlineLength - 1;
    if (text[cut - 1].isHighSurrogate())
        --cut;
    QString out = text.left(cut);
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    out.append(QChar(0x2026));
    return out;
}

// Walks the blocks for the first one of these five kinds with a title that is not blank; a blank
// heading is passed over and the search goes on.
std::optional<QString> firstHeading(const std::optional<QString>& blocksJson)
{
    if (!blocksJson || blocksJson->isEmpty())
        return std::nullopt;
    const PageLayout layout = PageLayout::decode(blocksJson);
    for (const PageBlock& block : layout.allBlocks()) {
        switch (block.kind) {
        case PageBlockKind::pageTitle:
        case PageBlockKind::heading:
        case PageBlockKind::subtitle:
        case PageBlockKind::callout:
        case PageBlockKind::toggle: {
            const QString title = block.title.trimmed();
            if (!title.isEmpty())
                return clip(title);
            break;
        }
        default:
            break;
        }
    }
    return std::nullopt;
}

std::optional<QString> firstLine(const QString& description)
{
    // Strips heading marks, so "## Plan" gives "Plan", while a line of nothing but "#" signs ends
    // up empty and the next line is tried. Static, so the pattern is set up once.
    static const QRegularExpression leadingHashes(QStringLiteral("^#+\\s*"));
    for (const QString& line : description.split(u'\n')) {
        QString text = line;
        text.remove(leadingHashes);
        text = text.trimmed();
        if (!text.isEmpty())
            return clip(text);
    }
    return std::nullopt;
}

// Where every page stands: pages by position, each with its placed parent
// (-1 at the top) and its children in stored order.
struct PageForest {
    // Positions here index the page list; a page is in top exactly when its parent is -1.
    std::vector<int> parent;
    std::vector<std::vector<int>> children;
    std::vector<int> top;
    std::vector<int> depth;
    // Each page once, a parent before its children; buildNodes relies on that when it walks the
    // list backwards.
    std::vector<int> preorder;
};

// Resolves ids to positions, decides which pages hang on a chain that ends well, then fills
// children and pre-order. The cost grows with the number of pages, not with its square, however
// deep they nest.
PageForest placePages(const QList<BlockPage>& pages)
{
    const int n = static_cast<int>(pages.size());
    PageForest forest;
    forest.parent.assign(static_cast<std::size_t>(n), -1);
    forest.children.resize(static_cast<std::size_t>(n));
    forest.depth.assign(static_cast<std::size_t>(n), 0);

    // A later page with the same id is never found by id.
    QHash<QString, int> byId;
    for (int i = 0; i < n; ++i) {
        if (!byId.contains(pages[i].id))
            byId.insert(pages[i].id, i);
    }
    std::vector<int> parentPos(static_cast<std::size_t>(n), -1);
    // A parent id that names no page gives -1, the same as having no parent id; the two are told
    // apart later through parentId.
    for (int i = 0; i < n; ++i) {
        if (const auto& pid = pages[i].parentId)
            parentPos[static_cast<std::size_t>(i)] = byId.value(*pid, -1);
    }

    // Whether following parents ends at a page without one. Every page on a
    // walked chain shares its outcome, so each page is walked once; a page
    // met again on the same walk closes a cycle.
    enum : char { unknown, onChain, reaches, fails };
    std::vector<char> state(static_cast<std::size_t>(n), unknown);
    std::vector<int> chain;
    for (int i = 0; i < n; ++i) {
        chain.clear();
        int cur = i;
        char outcome = fails;
        for (;;) {
            const char s = state[static_cast<std::size_t>(cur)];
            if (s == reaches || s == fails) {
                outcome = s;
                break;
            }
            if (s == onChain) {
                outcome = fails;
                break;
            }
            state[static_cast<std::size_t>(cur)] = onChain;
            chain.push_back(cur);
            if (!pages[cur].parentId) {
                outcome = reaches;
                break;
            }
            const int p = parentPos[static_cast<std::size_t>(cur)];
            if (p < 0 || p == cur) {
                outcome = fails;
                break;
            }
            cur = p;
        }
        // The outcome goes to the whole chain. If C names a parent that is not there and D names
        // C, both fail and both stand at the top, D not below C.
        for (int c : chain)
            state[static_cast<std::size_t>(c)] = outcome;
    }

    for (int i = 0; i < n; ++i) {
        const int p = parentPos[static_cast<std::size_t>(i)];
        // Only a page whose chain reaches a true top page is hung, which keeps cycles out of
        // children; the loops over the forest would not end otherwise.
        const bool hangs = pages[i].parentId && p >= 0 && p != i && state[static_cast<std::size_t>(i)] == reaches;
        if (hangs) {
            forest.parent[static_cast<std::size_t>(i)] = p;
            forest.children[static_cast<std::size_t>(p)].push_back(i);
        } else {
            forest.top.push_back(i);
        }
    }

    // Pre-order without recursion: the tree may be as deep as the list is long.
    forest.preorder.reserve(static_cast<std::size_t>(n));
    // Pushed in reverse so that the first page is popped first. With pages 0 and 2 at the top and
    // 1 below 0, the stack goes [2, 0], then [2, 1], then [2], giving 0, 1, 2.
    std::vector<int> stack(forest.top.rbegin(), forest.top.rend());
    while (!stack.empty()) {
        const int pos = stack.back();
        stack.pop_back();
        forest.preorder.push_back(pos);
        const int p = forest.parent[static_cast<std::size_t>(pos)];
        // The parent was popped earlier, so its depth is already final.
        forest.depth[static_cast<std::size_t>(pos)] = p < 0 ? 0 : forest.depth[static_cast<std::size_t>(p)] + 1;
        const auto& kids = forest.children[static_cast<std::size_t>(pos)];
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return forest;
}

// Every page's node with its whole subtree, by position; children are built
// before their parents (reverse pre-order), so no recursion is needed.
std::vector<PageNode> buildNodes(const QList<BlockPage>& pages, const PageForest& forest)
{
    std::vector<PageNode> nodes(static_cast<std::size_t>(pages.size()));
    for (auto it = forest.preorder.rbegin(); it != forest.preorder.rend(); ++it) {
        const int pos = *it;
        PageNode& node = nodes[static_cast<std::size_t>(pos)];
        node.number = pos + 2;
        node.page = pages[pos];
        node.depth = forest.depth[static_cast<std::size_t>(pos)];
        // Copies each finished child, so a node must not be changed after its parent was built;
        // the parent would keep the old copy.
        for (int child : forest.children[static_cast<std::size_t>(pos)])
            node.children.append(nodes[static_cast<std::size_t>(child)]);
    }
    return nodes;
}

// The positions above pos, top first.
std::vector<int> ancestorPositions(const PageForest& forest, int pos)
{
    std::vector<int> out;
    // Ends because placePages never lets a cycle into parent.
    for (int p = forest.parent[static_cast<std::size_t>(pos)]; p >= 0; p = forest.parent[static_cast<std::size_t>(p)])
        out.push_back(p);
    return {out.rbegin(), out.rend()};
}

// With three additional pages the numbers 2, 3 and 4 are held; 1 is the main page and has no
// position in the list.
bool holdsPage(const QList<BlockPage>& pages, int number)
{
    return number >= 2 && number - 2 < pages.size();
}

} // namespace

// ---- the page record -------------------------------------------------------------

Json BlockPage::toJson() const
{
    // Empty id and title are left out, while the notes and the checklist are written even when
    // empty. An optional member is written whenever it is set, so an empty text stays distinct
    // from none.
    Json out = Json::object();
    if (!id.isEmpty())
        out["i"] = json::fromQString(id);
    if (!title.isEmpty())
        out["t"] = json::fromQString(title);
    if (parentId)
        out["u"] = json::fromQString(*parentId);
    out["d"] = json::fromQString(description);
    out["c"] = json::fromQString(checklistJson);
    if (canvasStrokesJson)
        out["k"] = json::fromQString(*canvasStrokesJson);
    if (blocksJson)
        out["p"] = json::fromQString(*blocksJson);
    return out;
}

BlockPage BlockPage::fromJson(const Json& value, int position)
{
    if (!value.is_object())
        throw FormatError(QStringLiteral("a stored page is not a JSON object"));
    BlockPage page;
    // An empty id is never written, so it reads like a missing one: the page
    // keeps the same id from its first read on.
    const auto id = textAt(value, "i");
    page.id = id && !id->isEmpty() ? *id : QStringLiteral("p") + QString::number(position);
    page.title = textAt(value, "t").value_or(QString());
    page.parentId = textAt(value, "u");
    page.description = textAt(value, "d").value_or(QString());
    page.checklistJson = textAt(value, "c").value_or(QStringLiteral("[]"));
    page.canvasStrokesJson = textAt(value, "k");
    page.blocksJson = textAt(value, "p");
    return page;
}

BlockPage BlockPage::copyWith(const Changes& changes) const
{
    // Starts from a full copy, so id and title, which Changes does not offer, carry over.
    BlockPage copy = *this;
    if (changes.clearParent)
        copy.parentId.reset();
    else if (changes.parentId)
        copy.parentId = changes.parentId;
    if (changes.description)
        copy.description = *changes.description;
    if (changes.checklistJson)
        copy.checklistJson = *changes.checklistJson;
    if (changes.clearCanvas)
        copy.canvasStrokesJson.reset();
    else if (changes.canvasStrokesJson)
        copy.canvasStrokesJson = changes.canvasStrokesJson;
    if (changes.clearBlocks)
        copy.blocksJson.reset();
    else if (changes.blocksJson)
        copy.blocksJson = changes.blocksJson;
    return copy;
}

QList<ChecklistItem> BlockPage::checklist() const
{
    return decodeChecklist(checklistJson);
}

QString BlockPage::headline(int number) const
{
    // The title is only trimmed, not cut; number matters only when title, headings and notes all
    // give nothing.
    const QString trimmedTitle = title.trimmed();
    if (!trimmedTitle.isEmpty())
        return trimmedTitle;
    if (auto heading = firstHeading(blocksJson))
        return *heading;
    if (auto line = firstLine(description))
        return *line;
    return QStringLiteral("Page ") + QString::number(number);
}

// ---- the stored list -------------------------------------------------------------

QList<BlockPage> decodeAdditionalPages(const std::optional<QString>& text)
{
    QList<BlockPage> pages;
    if (!text || text->isEmpty())
        return pages;
    const Json value = json::parse(*text);
    if (!value.is_array())
        throw FormatError(QStringLiteral("the additional pages are not a JSON array"));
    int position = 0;
    for (const Json& entry : value) {
        if (entry.is_object())
            pages.append(BlockPage::fromJson(entry, position));
        // Counts dropped entries too, so default ids follow the place in the stored array: in
        // [page, 5, page] the last one gets "p2" if it has no id, though its page number is 3.
        ++position;
    }
    return pages;
}

std::optional<QString> encodeAdditionalPages(const QList<BlockPage>& pages)
{
    if (pages.isEmpty())
        return std::nullopt;
    Json out = Json::array();
    for (const BlockPage& page : pages)
        out.push_back(page.toJson());
    return json::writeQ(out);
}

// ---- the page tree ---------------------------------------------------------------

QList<PageNode> buildPageTree(const QList<BlockPage>& pages)
{
    const PageForest forest = placePages(pages);
    const std::vector<PageNode> nodes = buildNodes(pages, forest);
    QList<PageNode> out;
    out.reserve(static_cast<qsizetype>(forest.top.size()));
    for (int pos : forest.top)
        out.append(nodes[static_cast<std::size_t>(pos)]);
    return out;
}

QList<int> pageSubtree(const QList<BlockPage>& pages, int number)
{
    QList<int> out;
    if (!holdsPage(pages, number))
        return out;
    const PageForest forest = placePages(pages);
    // The same stack walk as in placePages, started at one page: with 3 and 4 below page 2, and 5
    // below 3, asking for 2 gives 2, 3, 5, 4.
    std::vector<int> stack{number - 2};
    while (!stack.empty()) {
        const int pos = stack.back();
        stack.pop_back();
        out.append(pos + 2);
        const auto& kids = forest.children[static_cast<std::size_t>(pos)];
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return out;
}

QList<PageNode> pageAncestors(const QList<BlockPage>& pages, int number)
{
    QList<PageNode> out;
    if (!holdsPage(pages, number))
        return out;
    const PageForest forest = placePages(pages);
    const std::vector<int> above = ancestorPositions(forest, number - 2);
    // A top-level page returns here, before the cost of building all nodes.
    if (above.empty())
        return out;
    const std::vector<PageNode> nodes = buildNodes(pages, forest);
    for (int pos : above)
        out.append(nodes[static_cast<std::size_t>(pos)]);
    return out;
}

std::optional<int> pageIndentTarget(const QList<BlockPage>& pages, int number)
{
    if (!holdsPage(pages, number))
        return std::nullopt;
    const PageForest forest = placePages(pages);
    const int pos = number - 2;
    const int parent = forest.parent[static_cast<std::size_t>(pos)];
    // Top-level pages are siblings of each other, so the second one can be indented below the
    // first. The first in a list has no target.
    const std::vector<int>& siblings = parent < 0 ? forest.top : forest.children[static_cast<std::size_t>(parent)];
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] == pos)
            return i == 0 ? std::nullopt : std::optional<int>(siblings[i - 1] + 2);
    }
    return std::nullopt;
}

std::optional<int> pageOutdentTarget(const QList<BlockPage>& pages, int number)
{
    if (!holdsPage(pages, number))
        return std::nullopt;
    const PageForest forest = placePages(pages);
    const std::vector<int> above = ancestorPositions(forest, number - 2);
    if (above.empty())
        return std::nullopt;
    if (above.size() == 1)
        return 1;
    // above runs from the top down, so its last entry is the parent and the one before it the
    // grandparent. For [0, 3] that is position 0, page 2.
    return above[above.size() - 2] + 2;
}

QList<PageNode> flattenPageTree(const QList<BlockPage>& pages)
{
    const PageForest forest = placePages(pages);
    const std::vector<PageNode> nodes = buildNodes(pages, forest);
    QList<PageNode> out;
    out.reserve(static_cast<qsizetype>(forest.preorder.size()));
    for (int pos : forest.preorder)
        out.append(nodes[static_cast<std::size_t>(pos)]);
    return out;
}

} // namespace tavrin::models

namespace tavrin::models::TaskBlockX {

QList<BlockPage> additionalPages(const data::TaskBlock& block)
{
    return decodeAdditionalPages(block.additionalPagesJson);
}

int pageCount(const data::TaskBlock& block)
{
    // One more for the main page, so a row without additional pages counts 1.
    return static_cast<int>(additionalPages(block).size()) + 1;
}

PageLayout pageLayoutFor(const data::TaskBlock& block, int number)
{
    // Answered before the additional pages are decoded, so a damaged list does not keep the main
    // page from loading.
    if (number < 2)
        return PageLayout::decode(block.pageBlocksJson);
    const QList<BlockPage> pages = additionalPages(block);
    if (number - 2 >= pages.size())
        return {};
    return PageLayout::decode(pages[number - 2].blocksJson);
}

QList<PageBlock> pageBlocksFor(const data::TaskBlock& block, int number)
{
    return pageLayoutFor(block, number).blocks;
}

} // namespace tavrin::models::TaskBlockX
