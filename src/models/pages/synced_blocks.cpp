/*
 * Lets a synced block show the content of another block, its source, found by id. sourcesOf lists
 * a task's possible sources with their page, index gathers them over all tasks that are not
 * sealed, and resolve or resolveTask then swaps synced blocks for copies of their sources. The
 * index spreads its entries over hash parts and keeps an order for each, so that homes can list
 * them in sequence. candidates and preview serve the choice of a source.
 */
#include "models/pages/synced_blocks.h"

#include "data/tables.h"
#include "models/pages/block_page.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "platform/time/date_time.h"

#include <algorithm>
#include <vector>

namespace tavrin::models {

namespace {

constexpr qsizetype kPreviewLength = 90;

// Looks at the block itself and at every depth below it.
bool holdsSynced(const PageBlock& block)
{
    if (block.kind == PageBlockKind::synced)
        return true;
    return std::any_of(block.children.begin(), block.children.end(), holdsSynced);
}

bool pageHoldsSynced(const PageLayout& layout)
{
    return std::any_of(layout.blocks.begin(), layout.blocks.end(), holdsSynced);
}

QList<PageBlock> resolveAll(const QList<PageBlock>& blocks, const SyncedBlockIndex& index)
{
    QList<PageBlock> out;
    out.reserve(blocks.size());
    for (const PageBlock& block : blocks)
        out.append(SyncedBlocks::resolve(block, index));
    return out;
}

// Descends even when the block itself is refused, so a frame holding a synced block is no source
// while its plain children still are.
void enterSources(const PageBlock& block, const PageBlockHome& where, QList<PageBlockHome>& out)
{
    if (SyncedBlocks::maySource(block)) {
        PageBlockHome home = where;
        home.block = block;
        out.append(std::move(home));
    }
    for (const PageBlock& child : block.children)
        enterSources(child, where, out);
}

QString shownTitle(const QString& title)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Untitled task") : trimmed;
}

// Every run of white space as one space.
QString collapseSpace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            if (!inSpace)
                out.append(u' ');
            inSpace = true;
        } else {
            out.append(c);
            inSpace = false;
        }
    }
    return out;
}

} // namespace

// The first page is not numbered: "Plan" stands for page 1, "Plan · page 2" for the next.
QString PageBlockHome::where() const
{
    if (page <= 1)
        return taskTitle;
    return taskTitle + QStringLiteral(" · page ") + QString::number(page);
}

// Storing, finding and removing must all use this same mapping, or an entry would be looked for in
// the wrong part.
qsizetype SyncedBlockIndex::partOf(const QString& blockId)
{
    return qsizetype(qHash(blockId, 0) % size_t(kParts));
}

SyncedBlockIndex::Part& SyncedBlockIndex::partFor(const QString& blockId)
{
    if (m_parts.isEmpty())
        m_parts.resize(kParts);
    return m_parts[partOf(blockId)];
}

void SyncedBlockIndex::insert(const QString& blockId, PageBlockHome home)
{
    // Entering a known id again replaces its home but keeps its first order, so it does not move
    // to the end of homes.
    Part& part = partFor(blockId);
    if (const auto it = part.find(blockId); it != part.end()) {
        *it = std::make_shared<const Entry>(Entry{std::move(home), (*it)->order});
        return;
    }
    part.insert(blockId, std::make_shared<const Entry>(Entry{std::move(home), Order{m_entered++, 0}}));
    ++m_size;
}

// Returns whether anything changed. An equal order and home leave the index untouched, without
// detaching a part.
bool SyncedBlockIndex::set(const QString& blockId, PageBlockHome home, Order order)
{
    if (!m_parts.isEmpty()) {
        const Part& part = m_parts.at(partOf(blockId));
        if (const auto it = part.constFind(blockId); it != part.constEnd()) {
            if ((*it)->order == order && (*it)->home == home)
                return false;
            // Offsets the increment below, so replacing an entry leaves the size as it was.
            --m_size;
        }
    }
    partFor(blockId).insert(blockId, std::make_shared<const Entry>(Entry{std::move(home), order}));
    ++m_size;
    return true;
}

bool SyncedBlockIndex::remove(const QString& blockId)
{
    // Checked first through the read-only path, so removing an unknown id neither creates parts
    // nor detaches a shared one.
    if (!find(blockId))
        return false;
    partFor(blockId).remove(blockId);
    --m_size;
    return true;
}

// The pointer leads into the stored entry and is valid only while an index still holds that entry;
// replacing or removing it can end its life.
const PageBlockHome* SyncedBlockIndex::find(const QString& blockId) const
{
    if (m_parts.isEmpty())
        return nullptr;
    // at(): a shared part must not be copied to be read.
    const Part& part = m_parts.at(partOf(blockId));
    const auto it = part.constFind(blockId);
    return it == part.constEnd() ? nullptr : &(*it)->home;
}

QList<PageBlockHome> SyncedBlockIndex::homes() const
{
    // Sorts pointers and copies each home once afterwards, in the final order. Entries that were
    // set with equal orders have no fixed sequence among themselves.
    std::vector<const Entry*> all;
    all.reserve(size_t(m_size));
    for (const Part& part : m_parts)
        for (const auto& e : part)
            all.push_back(e.get());
    std::sort(all.begin(), all.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
    QList<PageBlockHome> out;
    out.reserve(m_size);
    for (const Entry* e : all)
        out.append(e->home);
    return out;
}

namespace SyncedBlocks {

namespace {

template <typename Tasks>
SyncedBlockIndex indexOf(const Tasks& tasks, const DateTime& now)
{
    SyncedBlockIndex out;
    for (const data::TaskBlock& task : tasks) {
        try {
            if (TaskBlockX::isSealedAt(task, now))
                continue;
        } catch (const Error&) {
            // A history we cannot read may hide a seal: keep the content out.
            continue;
        }
        for (PageBlockHome& home : sourcesOf(task)) {
            // The id is copied first because home is moved from in the same call; a reference to
            // home.block.id would then name an emptied string.
            const QString id = home.block.id;
            out.insert(id, std::move(home));
        }
    }
    return out;
}

} // namespace

SyncedBlockIndex index(const QList<data::TaskBlock>& tasks, const DateTime& now)
{
    return indexOf(tasks, now);
}

SyncedBlockIndex index(const data::SharedRows<data::TaskBlock>& tasks, const DateTime& now)
{
    return indexOf(tasks, now);
}

QList<PageBlockHome> sourcesOf(const data::TaskBlock& task)
{
    QList<PageBlockHome> out;
    // The main layout is page 1, so the additional page at index 0 becomes page 2.
    PageBlockHome where{task.id, shownTitle(task.title), 1, {}};
    for (const PageBlock& block : PageLayout::decode(task.pageBlocksJson).blocks)
        enterSources(block, where, out);

    QList<BlockPage> pages;
    try {
        pages = decodeAdditionalPages(task.additionalPagesJson);
    } catch (const FormatError&) {
        // Unreadable additional pages cost only their own sources; those of the main page are
        // kept.
        pages.clear();
    }
    for (qsizetype i = 0; i < pages.size(); ++i) {
        where.page = static_cast<int>(i) + 2;
        for (const PageBlock& block : PageLayout::decode(pages[i].blocksJson).blocks)
            enterSources(block, where, out);
    }
    return out;
}

// Refusing any block that holds a synced one keeps sources from leading to further sources, so
// resolve needs no repeated lookup and cannot run in a circle on blocks from sourcesOf.
bool maySource(const PageBlock& block)
{
    if (PageBlockKindX::isPlacement(block.kind) || block.kind == PageBlockKind::tableOfContents)
        return false;
    return !holdsSynced(block);
}

PageBlock resolve(const PageBlock& block, const SyncedBlockIndex& index)
{
    if (block.kind == PageBlockKind::synced) {
        const PageBlockHome* home = index.find(block.sourceId);
        // Without a known source the synced block comes back unchanged.
        if (!home)
            return block;
        PageBlock out = home->block;
        // The copy takes the synced block's own id and hidden state, so it keeps its place on the
        // page. Its descendants keep the ids they have in the source.
        out.id = block.id;
        out.hidden = block.hidden;
        return out;
    }
    if (block.children.isEmpty())
        return block;
    PageBlock copy = block;
    copy.children = resolveAll(block.children, index);
    return copy;
}

// Text is encoded again only where a page holds a synced block; a task without any comes back as
// given. Additional pages that cannot be read keep their stored text, while the main page is still
// resolved.
data::TaskBlock resolveTask(const data::TaskBlock& task, const SyncedBlockIndex& index)
{
    data::TaskBlock copy = task;
    bool changed = false;

    PageLayout main = PageLayout::decode(task.pageBlocksJson);
    if (pageHoldsSynced(main)) {
        main.blocks = resolveAll(main.blocks, index);
        copy.pageBlocksJson = main.encode();
        changed = true;
    }

    QList<BlockPage> pages;
    bool readable = true;
    try {
        pages = decodeAdditionalPages(task.additionalPagesJson);
    } catch (const FormatError&) {
        readable = false;
    }
    bool pagesChanged = false;
    if (readable) {
        for (BlockPage& page : pages) {
            PageLayout layout = PageLayout::decode(page.blocksJson);
            if (!pageHoldsSynced(layout))
                continue;
            layout.blocks = resolveAll(layout.blocks, index);
            page.blocksJson = layout.encode();
            pagesChanged = true;
        }
    }
    if (pagesChanged) {
        copy.additionalPagesJson = encodeAdditionalPages(pages);
        changed = true;
    }
    return changed ? copy : task;
}

// Joins the non-blank title, body, links and check texts after the kind's label. Table cells, bars
// and children are not included.
QString preview(const PageBlock& block)
{
    QStringList parts;
    const auto add = [&parts](const QString& text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    };
    add(block.title);
    add(block.body);
    for (const QString& link : block.links)
        add(link);
    for (const PageBlockCheck& check : block.checks)
        add(check.text);

    const QString label = PageBlockKindX::label(block.kind);
    const QString text = collapseSpace(parts.join(QStringLiteral(" — ")));
    if (text.isEmpty())
        return label;
    if (text.size() <= kPreviewLength)
        return label + QStringLiteral(": ") + text;
    // The limit covers the text and its ellipsis but not the label, so at most 89 units are kept.
    // If the 89th is the first half of a surrogate pair, it is dropped too, to avoid cutting a
    // character in two.
    qsizetype cut = kPreviewLength - 1;
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return label + QStringLiteral(": ") + text.left(cut) + QChar(0x2026);
}

QList<PageBlockHome> candidates(const SyncedBlockIndex& index, const QString& blockId, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    // Each title is lowered once, not at every comparison of the sort.
    struct Keyed {
        QString title;
        const PageBlockHome* home;
    };
    // Keyed entries point into this list, so it must stay unchanged until the result is filled.
    const QList<PageBlockHome> homes = index.homes();
    std::vector<Keyed> kept;
    kept.reserve(std::size_t(homes.size()));
    for (const PageBlockHome& home : homes) {
        // A block cannot be offered as its own source, and an empty one would have nothing to
        // show.
        if (home.block.id == blockId || home.block.isEmpty())
            continue;
        QString title = home.taskTitle.toLower();
        // The preview begins with the kind's label, so a query can match the kind as well as the
        // content. It is built only when the title does not match.
        if (!needle.isEmpty() && !title.contains(needle) && !preview(home.block).toLower().contains(needle))
            continue;
        kept.push_back(Keyed{std::move(title), &home});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
        const int byTitle = QString::compare(a.title, b.title);
        if (byTitle != 0)
            return byTitle < 0;
        // Within a title, lower pages come first; sources on the same page keep their index order
        // through the stable sort.
        return a.home->page < b.home->page;
    });
    QList<PageBlockHome> out;
    out.reserve(qsizetype(kept.size()));
    for (const Keyed& k : kept)
        out.append(*k.home);
    return out;
}

} // namespace SyncedBlocks

} // namespace tavrin::models
