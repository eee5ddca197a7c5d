/*
 * Turns a page's stored text into a layout of block trees plus a list of hidden sections, and
 * back, and answers which sections are shown or placed by a block. Decoding tolerates bad input by
 * dropping what it can't read, and encoding picks the shortest form that still holds the state.
 * The layout methods that change something work on a copy and return it, so the original stays as
 * it was. The free functions at the end rewrite block trees by first collecting a map keyed by
 * block id in one walk, then rebuilding the tree from it in a second.
 */
#include "models/pages/page_layout.h"

#include <QHash>

#include <array>

namespace tavrin::models {

namespace {

using json::Json;

// Indexed by the numeric value of PageSection, so the order must match the enumeration. These
// names are also what "h" stores, so changing one makes pages already saved with it lose that
// hidden section on reading.
constexpr std::array<const char*, PageSectionX::kCount> kSectionNames = {
    "title",  "properties", "description", "checklist",   "subtasks",  "comments",
    "canvas", "board",      "voice",       "attachments", "utilities",
};

QList<PageBlock> blocksFrom(const Json& array)
{
    QList<PageBlock> out;
    out.reserve(static_cast<qsizetype>(array.size()));
    for (const Json& entry : array) {
        // Depth 0 marks these as top-level blocks, from which the nesting limit counts. An entry
        // that gives no block is skipped and the rest still load.
        if (auto block = PageBlock::fromJson(entry, 0))
            out.append(std::move(*block));
    }
    return out;
}

Json blocksJson(const QList<PageBlock>& blocks)
{
    Json out = Json::array();
    for (const PageBlock& block : blocks)
        out.push_back(block.toJson());
    return out;
}

void appendAll(const PageBlock& block, QList<PageBlock>& out)
{
    out.append(block);
    for (const PageBlock& child : block.children)
        appendAll(child, out);
}

// The visitor is taken by reference so that one object collects over the whole walk; it has to be
// a named variable, not a temporary.
template <typename F>
void visitTree(const PageBlock& block, F& visit)
{
    visit(block);
    for (const PageBlock& child : block.children)
        visitTree(child, visit);
}

void mapIds(const PageBlock& block, const IdSource& nextId, QHash<QString, QString>& ids)
{
    ids.insert(block.id, nextId());
    for (const PageBlock& child : block.children)
        mapIds(child, nextId, ids);
}

// Ids missing from the map stay as they are. A sourceId is changed only when it names a block
// inside the copied tree: with t1 mapped to n1, a chart reading t1 now reads n1, while one reading
// a table elsewhere keeps its source.
PageBlock rebuild(const PageBlock& block, const QHash<QString, QString>& ids)
{
    PageBlock copy = block;
    copy.id = ids.value(block.id, block.id);
    if (const auto it = ids.constFind(block.sourceId); !block.sourceId.isEmpty() && it != ids.constEnd())
        copy.sourceId = *it;
    for (PageBlock& child : copy.children)
        child = rebuild(child, ids);
    return copy;
}

PageBlock withStoredBars(const PageBlock& block, const QHash<QString, QList<PageBlockBar>>& stored)
{
    PageBlock copy = block;
    if (block.isLinked()) {
        if (const auto it = stored.constFind(block.id); it != stored.constEnd())
            copy.bars = *it;
    }
    for (PageBlock& child : copy.children)
        child = withStoredBars(child, stored);
    return copy;
}

} // namespace

QString toName(PageSection section)
{
    const auto i = static_cast<std::size_t>(section);
    return i < kSectionNames.size() ? QString::fromLatin1(kSectionNames[i]) : QString();
}

const QList<PageSection>& PageSectionX::all()
{
    static const QList<PageSection> sections = [] {
        QList<PageSection> out;
        for (int i = 0; i < kCount; ++i)
            out.append(static_cast<PageSection>(i));
        return out;
    }();
    return sections;
}

std::optional<PageSection> PageSectionX::fromName(QStringView name)
{
    for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
        if (name == QLatin1StringView(kSectionNames[i]))
            return static_cast<PageSection>(i);
    }
    return std::nullopt;
}

std::optional<PageSection> PageSectionX::placedBy(PageBlockKind kind)
{
    switch (kind) {
    case PageBlockKind::pageTitle: return PageSection::title;
    case PageBlockKind::pageNotes: return PageSection::description;
    case PageBlockKind::pageChecklist: return PageSection::checklist;
    case PageBlockKind::pageCanvas: return PageSection::canvas;
    case PageBlockKind::pageBoard: return PageSection::board;
    case PageBlockKind::pageVoice: return PageSection::voice;
    case PageBlockKind::pageAttachments: return PageSection::attachments;
    default: return std::nullopt;
    }
}

// ---- stored form ---------------------------------------------------------------

PageLayout PageLayout::decode(const std::optional<QString>& text)
{
    PageLayout layout;
    // Absent, empty and non-JSON text all give the default layout, whereas decodePageBlocks throws
    // on text that is not JSON.
    if (!text || text->isEmpty())
        return layout;
    const std::optional<Json> value = json::tryParse(*text);
    if (!value)
        return layout;
    if (value->is_array()) {
        layout.blocks = blocksFrom(*value);
    } else if (value->is_object()) {
        if (const auto b = value->find("b"); b != value->end() && b->is_array())
            layout.blocks = blocksFrom(*b);
        if (const auto h = value->find("h"); h != value->end() && h->is_array()) {
            for (const Json& entry : *h) {
                if (!entry.is_string())
                    continue;
                const auto section = PageSectionX::fromName(json::toQString(entry));
                // Unknown names are ignored and repeats dropped, so ["board","x","board"] hides
                // just board.
                if (section && !layout.hidden.contains(*section))
                    layout.hidden.append(*section);
            }
        }
    }
    return layout;
}

std::optional<QString> PageLayout::encode() const
{
    // With nothing hidden the bare block array is enough, and a layout without blocks either needs
    // no text at all. Both forms are read back by decode.
    if (hidden.isEmpty()) {
        if (blocks.isEmpty())
            return std::nullopt;
        return json::writeQ(blocksJson(blocks));
    }
    Json names = Json::array();
    // Walking the enumeration instead of the hidden list makes the output independent of the order
    // in which sections were hidden.
    for (PageSection section : PageSectionX::all()) {
        if (hidden.contains(section))
            names.push_back(toName(section).toStdString());
    }
    Json out = Json::object();
    out["b"] = blocksJson(blocks);
    out["h"] = std::move(names);
    return json::writeQ(out);
}

// ---- queries and presets ---------------------------------------------------------

bool PageLayout::shows(PageSection section) const
{
    return !hidden.contains(section);
}

QList<PageBlock> PageLayout::allBlocks() const
{
    QList<PageBlock> out;
    for (const PageBlock& block : blocks)
        appendAll(block, out);
    return out;
}

PageLayout PageLayout::toggle(PageSection section) const
{
    PageLayout copy = *this;
    // removeAll returns how many entries it took out; zero means the section was visible, so it is
    // now hidden.
    if (copy.hidden.removeAll(section) == 0)
        copy.hidden.append(section);
    return copy;
}

PageLayout PageLayout::full() const
{
    PageLayout copy = *this;
    copy.hidden.clear();
    return copy;
}

PageLayout PageLayout::focused() const
{
    PageLayout copy = *this;
    copy.hidden = PageSectionX::all();
    return copy;
}

bool PageLayout::isFocused() const
{
    int count = 0;
    // Counts distinct sections rather than the list's size, so a repeated entry can't pass for a
    // missing one.
    for (PageSection section : PageSectionX::all())
        count += hidden.contains(section) ? 1 : 0;
    return count == PageSectionX::kCount;
}

QList<PageSection> PageLayout::placedSections() const
{
    QList<PageSection> out;
    // Sections come out in the order their first block is met, parents before children, and blocks
    // nested in frames count too. A block's own hidden flag plays no part.
    auto visit = [&out](const PageBlock& block) {
        const auto section = PageSectionX::placedBy(block.kind);
        if (section && !out.contains(*section))
            out.append(*section);
    };
    for (const PageBlock& block : blocks)
        visitTree(block, visit);
    return out;
}

bool PageLayout::isPlaced(PageSection section) const
{
    return placedSections().contains(section);
}

// ---- tree edits ----------------------------------------------------------------

PageBlock duplicateBlockTree(const PageBlock& block, const IdSource& nextId)
{
    QHash<QString, QString> ids;
    // The whole tree is mapped before anything is rebuilt, because a chart may come before the
    // table it reads.
    mapIds(block, nextId, ids);
    return rebuild(block, ids);
}

QList<PageBlock> restoreLinkedBars(const QList<PageBlock>& updated, const QList<PageBlock>& previous)
{
    QHash<QString, QList<PageBlockBar>> stored;
    auto remember = [&stored](const PageBlock& block) {
        // Only charts with a source are remembered, under their id, so blocks with bars of their
        // own are never overwritten.
        if (PageBlockKindX::isChart(block.kind) && !block.sourceId.isEmpty())
            stored.insert(block.id, block.bars);
    };
    for (const PageBlock& block : previous)
        visitTree(block, remember);
    if (stored.isEmpty())
        return updated;
    QList<PageBlock> out;
    out.reserve(updated.size());
    // A block gets its earlier bars back only if it is still linked and its id was remembered; new
    // or unlinked blocks keep the bars they arrive with.
    for (const PageBlock& block : updated)
        out.append(withStoredBars(block, stored));
    return out;
}

} // namespace tavrin::models
