/*
 * Keeps a working copy of one page's block tree, shows each top-level block as a card with a drop
 * slot below it, and hands changes to the owner. Structural edits run through changed(), which
 * renumbers repeated ids, rebuilds the cards and commits; an edit made inside a card runs through
 * replace(), which commits without a rebuild unless the block's kind changed. Lists from the owner
 * enter through setBlocks(), where the texts kept in m_sent tell echoes of own writes from outside
 * changes. Cards show chart bars resolved from their tables, while the working copy holds the
 * stored ones.
 */
#include "widgets/inspector/page_blocks_section.h"

#include "models/pages/page_layout.h"
#include "models/pages/page_table.h"
#include "platform/reactive/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks/add_block_bar.h"

#include <QEvent>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace tavrin::widgets {

using models::PageBlock;
using models::PageBlockKind;
using namespace page_blocks;

namespace {
constexpr int kSlotExtent = 4;
constexpr qsizetype kMaxSent = 64;

// A nesting edit that pushes blocks below the deepest level the page can
// store is refused: they would be gone after the write.
bool deepensPastStorage(const Blocks& next, const Blocks& now)
{
    // Both conditions must hold, so a page already past the limit can still be edited as long as
    // it gets no deeper. If 7 and 8 levels were both too deep to store, a change from 8 to 7 would
    // pass and one from 7 to 8 would be refused.
    return !storable(next) && treeLevels(next) > treeLevels(now);
}
} // namespace

PageBlocksSection::PageBlocksSection(PageBlocksSectionArgs args, QWidget* parent)
    : ConsumerWidget(parent), m_args(std::move(args)), m_addBar(new AddBlockBar(this))
{
    m_addBar->onHeightChanged = [this] {
        arrange(width(), true);
        updateGeometry();
    };
    m_given = m_args.blocks;
    // The working copy gets new ids where some repeat. A copy that no longer shares its data with
    // the input counts as renumbered, and the input's text is then remembered so that setBlocks()
    // can recognise the same list.
    m_blocks = withUniqueIds(m_args.blocks, m_args.ids);
    if (!m_blocks.isSharedWith(m_args.blocks))
        m_renumberedFrom = encodePageBlocks(m_args.blocks).value_or(QString());
    m_args.blocks.clear();
    m_contents.insertAfter = [this](const QString& afterId, const PageBlock& block) { insertAfter(afterId, block); };
    page_blocks::setTextScale(this, m_scale);
}

void PageBlocksSection::setContentScale(double scale)
{
    // Written as a negation so that NaN fails it too; zero, negative and infinite scales also fall
    // back to 1.0.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1.0;
    if (scale == m_scale)
        return;
    m_scale = scale;
    page_blocks::setTextScale(this, scale);
    // Every text measures anew: the cards and the bar are placed again.
    rebuildNow();
    update();
}

PageBlocksSection::~PageBlocksSection()
{
    m_drag.reset();
    releaseToolbar();
}

// ---- outside updates ----

const QString& PageBlocksSection::blocksText() const
{
    // Encoded on first use and kept until m_blocks changes, so code that assigns m_blocks must
    // also reset or replace m_blocksText; with a stale text setBlocks() would compare against the
    // wrong state.
    if (!m_blocksText)
        m_blocksText = models::encodePageBlocks(m_blocks).value_or(QString());
    return *m_blocksText;
}

void PageBlocksSection::setBlocks(const QList<PageBlock>& blocks)
{
    // Shared data means the very same list, so the encoding is skipped. m_given holds on to that
    // data, which keeps its memory from being reused by another list.
    if (blocks.isSharedWith(m_given))
        return;
    m_given = blocks;
    const QString text = models::encodePageBlocks(blocks).value_or(QString());
    if (text == blocksText()) {
        m_sent.clear();
        return;
    }
    if (m_renumberedFrom && text == *m_renumberedFrom)
        return;
    const qsizetype own = m_sent.indexOf(text);
    // With m_sent holding A, B, C, an incoming B has index 1, which is below 2: A and B are
    // dropped, C stays awaited and the working copy is kept. The newest entry is excluded, so a
    // list equal to it but not to the working copy is taken over.
    if (own >= 0 && own < m_sent.size() - 1) {
        // An older own write coming back while a newer one is on its way:
        // taking it would drop the edits made since.
        m_sent.remove(0, own + 1);
        return;
    }
    m_sent.clear();
    m_blocks = withUniqueIds(blocks, m_args.ids);
    // Exactly one of the two texts is set: with renumbered ids the owner's text no longer
    // describes m_blocks, otherwise it doubles as the cached text and saves an encoding.
    m_renumberedFrom = m_blocks.isSharedWith(blocks) ? std::nullopt : std::optional<QString>(text);
    m_blocksText = m_renumberedFrom ? std::nullopt : std::optional<QString>(text);
    rebuildNow();
}

// ---- operations ----

void PageBlocksSection::changed(Blocks blocks)
{
    // A block handed in with an id the page holds already gets its own.
    m_blocks = withUniqueIds(blocks, m_args.ids);
    m_blocksText.reset();
    rebuildNow();
    commit();
}

void PageBlocksSection::commit()
{
    // This write hands over the renumbered ids, so the owner's old text arriving later counts as a
    // change again.
    m_renumberedFrom.reset();
    // Recorded before onChanged runs, so an echo that arrives during the call is already known. At
    // 65 entries the oldest is dropped, and its echo would no longer be recognised.
    m_sent.append(blocksText());
    if (m_sent.size() > kMaxSent)
        m_sent.remove(0, m_sent.size() - kMaxSent);
    if (m_args.onChanged)
        fireAndLog(QStringLiteral("could not save the page blocks"), m_args.onChanged(m_blocks));
}

void PageBlocksSection::select(const std::optional<QString>& id)
{
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    rebuildNow();
}

void PageBlocksSection::insertAfter(const QString& afterId, const PageBlock& block)
{
    changed(page_blocks::insertAfter(m_blocks, afterId, block));
}

void PageBlocksSection::add(const PageBlock& block)
{
    Blocks next = m_blocks;
    next.append(block);
    changed(std::move(next));
}

void PageBlocksSection::addMany(const QList<PageBlock>& blocks)
{
    Blocks next = m_blocks;
    next.append(blocks);
    changed(std::move(next));
}

void PageBlocksSection::duplicate(const QString& id)
{
    if (auto next = duplicateBlock(m_blocks, id, m_args.ids))
        changed(std::move(*next));
}

void PageBlocksSection::remove(const QString& id)
{
    // Looked up before the deletion, since afterwards the kind can no longer be found. The owner
    // hears of a removed part only after the new list was handed over.
    const std::optional<PageBlock> gone = findBlock(m_blocks, id);
    changed(deleteBlock(m_blocks, id));
    if (gone && models::PageBlockKindX::isPlacement(gone->kind) && m_args.onPartRemoved)
        m_args.onPartRemoved(gone->kind);
}

void PageBlocksSection::move(const QString& id, int delta)
{
    changed(moveBlock(m_blocks, id, delta));
}

void PageBlocksSection::reparent(const QString& id, const std::optional<QString>& afterId,
                                 const std::optional<QString>& intoFrameId)
{
    auto next = reparentBlock(m_blocks, id, afterId, intoFrameId);
    if (!next || deepensPastStorage(*next, m_blocks))
        return;
    // Set before changed(), so the rebuild there already shows the moved block as selected; a
    // refused move returns earlier and leaves the selection alone.
    m_selectedId = id;
    changed(std::move(*next));
}

void PageBlocksSection::wrapInGroup(const QString& id)
{
    Regrouped next = page_blocks::wrapInGroup(m_blocks, id, m_args.ids);
    if (deepensPastStorage(next.blocks, m_blocks))
        return;
    if (next.groupId)
        m_selectedId = next.groupId;
    changed(std::move(next.blocks));
}

void PageBlocksSection::moveIntoGroupAbove(const QString& id)
{
    Regrouped next = page_blocks::moveIntoGroupAbove(m_blocks, id);
    if (deepensPastStorage(next.blocks, m_blocks))
        return;
    if (next.groupId)
        m_selectedId = next.groupId;
    changed(std::move(next.blocks));
}

bool PageBlocksSection::canMoveIntoGroupAbove(const QString& id) const
{
    return page_blocks::canMoveIntoGroupAbove(m_blocks, id);
}

void PageBlocksSection::replace(const PageBlock& block)
{
    Blocks next = m_blocks;
    bool kindChanged = false;
    // Only the top level is searched, so an edit of a nested block has to arrive as its whole
    // top-level ancestor.
    for (PageBlock& b : next)
        if (b.id == block.id) {
            kindChanged = b.kind != block.kind;
            b = block;
            break;
        }
    // The card's editor shows its change already: no rebuild, only the
    // working copy and the write. A block of another kind (a synced block
    // made independent) needs its own editor, once the event is over.
    m_blocks = models::restoreLinkedBars(next, m_blocks);
    // The cached text must go before commit(), which would otherwise record the state before the
    // edit as the one sent.
    m_blocksText.reset();
    if (kindChanged)
        requestRebuild();
    else
        showToReaders(block);
    commit();
}

void PageBlocksSection::showToReaders(const PageBlock& edited)
{
    // What the edit changed for the rest of the page: a chart that reads a
    // table in it gets its new bars, and the editors that read the page
    // (contents) hear of it. The edited card keeps its editor and focus.
    const Blocks shown = models::resolveChartSources(m_blocks);
    if (shown == m_contents.blocks)
        return;
    m_contents.blocks = shown;
    bool editedLater = false;
    for (const PageBlock& b : shown) {
        if (b.id == edited.id)
            editedLater = b != edited;
        else
            showOnCard(b);
    }
    // A chart inside the edited block reads a table the edit changed: its
    // card is shown the block once the editor's own event is over.
    if (editedLater)
        QTimer::singleShot(0, this, [this, id = edited.id] {
            // The block is looked up again because further edits may have replaced it before the
            // timer fires. The section is the timer's context object, so the call is dropped if
            // the section is destroyed first.
            const Blocks now = m_contents.blocks;
            for (const PageBlock& b : now)
                if (b.id == id)
                    showOnCard(b);
        });
    arrange(width(), true);
    updateGeometry();
    for (BlockEditor* editor : findChildren<BlockEditor*>())
        editor->pageContentsChanged();
}

void PageBlocksSection::showOnCard(const PageBlock& block)
{
    BlockCard* card = m_cards.value(block.id);
    if (!card || card->args().block == block)
        return;
    CardArgs args = card->args();
    args.block = block;
    card->setArgs(std::move(args), m_colors);
}

void PageBlocksSection::setField(const QString& id, const std::function<void(PageBlock&)>& change)
{
    // The change is applied to a copy while the new tree is built, and nested blocks are reached
    // as well, which replace() does not do. The callback has run by the time setField() returns,
    // so callers may capture their arguments by reference.
    changed(replaceNode(m_blocks, id, [&](const PageBlock& b) {
        PageBlock copy = b;
        change(copy);
        return copy;
    }));
}

// ---- the tool bar ----

std::optional<state::PageBlockToolbarController> PageBlocksSection::toolbarController() const
{
    if (!m_selectedId)
        return std::nullopt;
    const std::optional<Located> at = locateBlock(m_blocks, *m_selectedId);
    if (!at)
        return std::nullopt;
    const PageBlock& block = at->siblings[at->index];
    const QString id = block.id;
    QPointer<PageBlocksSection> self(const_cast<PageBlocksSection*>(this));
    // Every action is bound to the block selected now and does nothing once
    // the section is gone.
    auto bound = [self](std::function<void(PageBlocksSection&)> f) {
        return [self, f = std::move(f)] {
            if (self)
                f(*self);
        };
    };
    state::PageBlockToolbarController c;
    c.owner = m_owner;
    c.kind = block.kind;
    // Positions count among the siblings, not the whole page: of three blocks in a group, index 0
    // can only move down and index 2 only up.
    c.canMoveUp = at->index > 0;
    c.canMoveDown = at->index < at->siblings.size() - 1;
    c.hidden = block.hidden;
    c.onMoveUp = bound([id](PageBlocksSection& s) { s.move(id, -1); });
    c.onMoveDown = bound([id](PageBlocksSection& s) { s.move(id, +1); });
    c.onToggleHidden = bound([id](PageBlocksSection& s) { s.setField(id, [](PageBlock& b) { b.hidden = !b.hidden; }); });
    c.onDelete = bound([id](PageBlocksSection& s) {
        // Cleared first, so the rebuild inside remove() finds no selection and withdraws the tool
        // bar.
        s.m_selectedId.reset();
        s.remove(id);
    });
    c.onDuplicate = bound([id](PageBlocksSection& s) { s.duplicate(id); });
    c.onDeselect = bound([](PageBlocksSection& s) { s.select(std::nullopt); });
    if (block.kind == PageBlockKind::frame) {
        c.frame = block.frame;
        c.onFrame = [self, id](const models::PageFrame& frame) {
            if (self)
                self->setField(id, [&](PageBlock& b) { b.frame = frame; });
        };
    }
    if (at->parentId) {
        c.grow = block.grow;
        c.onToggleGrow = bound([id](PageBlocksSection& s) { s.setField(id, [](PageBlock& b) { b.grow = !b.grow; }); });
    }
    if (block.kind == PageBlockKind::image) {
        c.image = block.image;
        c.onImage = [self, id](const models::PageImage& image) {
            if (self)
                self->setField(id, [&](PageBlock& b) { b.image = image; });
        };
    }
    if (block.kind == PageBlockKind::table) {
        c.totals = block.totals;
        c.onToggleTotals =
            bound([id](PageBlocksSection& s) { s.setField(id, [](PageBlock& b) { b.totals = !b.totals; }); });
        if (!block.normalizedCells().isEmpty())
            c.columns = columnNames(block);
        c.onSortByColumn = [self, id](int column, bool ascending) {
            if (self)
                self->setField(id, [&](PageBlock& b) {
                    // The sort stores the normalized cells, so it replaces the raw ones even where
                    // the row order stays the same.
                    b.cells = models::sortTableRows(b.normalizedCells(), column, ascending);
                });
        };
    }
    if (block.kind == PageBlockKind::question) {
        c.questionType = block.question;
        c.onQuestionType = [self, id](models::QuestionType type) {
            if (self)
                self->setField(id, [&](PageBlock& b) { b.question = type; });
        };
    }
    if (models::PageBlockKindX::isChart(block.kind)) {
        c.tables = tableSources(m_blocks);
        c.chartSourceId = block.sourceId;
        c.onChartSource = [self, id](const QString& source) {
            if (self)
                self->setField(id, [&](PageBlock& b) { b.sourceId = source; });
        };
    }
    if (block.kind == PageBlockKind::spacer) {
        c.spacerHeight = block.space;
        c.onSpacerHeight = [self, id](double space) {
            if (self)
                self->setField(id, [&](PageBlock& b) { b.space = space; });
        };
    }
    c.onWrapInGroup = bound([id](PageBlocksSection& s) { s.wrapInGroup(id); });
    if (canMoveIntoGroupAbove(id))
        c.onMoveIntoGroupAbove = bound([id](PageBlocksSection& s) { s.moveIntoGroupAbove(id); });
    return c;
}

void PageBlocksSection::publishToolbar()
{
    // m_scope is set by the first rebuild; until then there is no channel to publish to.
    if (!m_scope)
        return;
    std::optional<state::PageBlockToolbarController> c = toolbarController();
    if (!c) {
        releaseToolbar();
        return;
    }
    state::publishChannelLater(*m_scope, state::pageBlockToolbarProvider, std::move(*c));
}

void PageBlocksSection::releaseToolbar()
{
    if (m_scope)
        state::withdrawChannelLater(*m_scope, state::pageBlockToolbarProvider, m_owner);
}

// ---- building ----

void PageBlocksSection::rebuild()
{
    if (!m_scope)
        m_scope = &ProviderScope::of(this);
    m_colors = watch(theme::appColorsProvider);
    publishToolbar();

    // Charts are resolved for display only; m_blocks keeps the stored bars, so a commit does not
    // pick up the resolved ones.
    const Blocks shown = models::resolveChartSources(m_blocks);
    const KindSet placed = placedKinds(m_blocks);
    QPointer<PageBlocksSection> self(this);
    BlockTreeControls controls;
    controls.selectedId = m_selectedId;
    controls.select = [self](const std::optional<QString>& id) {
        if (self)
            self->select(id);
    };
    controls.placedKinds = placed;
    controls.reparent = [self](const QString& id, const std::optional<QString>& afterId,
                               const std::optional<QString>& intoFrameId) {
        if (self)
            self->reparent(id, afterId, intoFrameId);
    };
    // Editors that read the page's blocks hear of a change once the cards
    // carry the new blocks.
    const bool contentsChanged = !shown.isSharedWith(m_contents.blocks) && shown != m_contents.blocks;
    // contentsChanged compares with the old value, so this assignment must come after it, and
    // before the cards, whose editors can read pageContents().
    m_contents.blocks = shown;

    QHash<QString, BlockCard*> cards;
    QHash<QString, DropSlot*> newSlots;
    m_order.clear();
    for (const PageBlock& block : shown) {
        // Cards are reused by id. Going from blocks a, b to b, c takes b out of m_cards, creates c
        // and leaves a behind for removal. Ids must be unique here: a repeat would create a second
        // card whose entry overwrites the first, leaving that first card visible but no longer
        // tracked.
        BlockCard* card = m_cards.take(block.id);
        if (!card) {
            card = new BlockCard(this);
            card->show();
        }
        CardArgs args;
        args.block = block;
        args.selected = m_selectedId == block.id;
        args.onSelect = [self, id = block.id] {
            if (self)
                self->select(id);
        };
        args.onChanged = [self](const PageBlock& b) {
            if (self)
                self->replace(b);
        };
        args.partBuilder = m_args.partBuilder;
        args.controls = controls;
        args.taskId = m_args.taskId;
        args.page = m_args.page;
        card->setArgs(std::move(args), m_colors);
        cards.insert(block.id, card);

        DropSlot* slot = m_slots.take(block.id);
        if (!slot) {
            slot = new DropSlot(this);
            slot->show();
        }
        SlotArgs slotArgs;
        slotArgs.afterId = block.id;
        slotArgs.onDrop = controls.reparent;
        slotArgs.extent = kSlotExtent;
        slot->setArgs(std::move(slotArgs), m_colors);
        newSlots.insert(block.id, slot);
        m_order.append(block.id);
    }
    // What is left belongs to blocks that went; a dragged header may be on
    // the stack, so they go once the event is over.
    for (BlockCard* card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    for (DropSlot* slot : std::as_const(m_slots)) {
        slot->hide();
        slot->deleteLater();
    }
    // Swapped in before the bar gets its arguments: a height change there calls arrange(), which
    // uses the card and slot of each id in m_order without a null check.
    m_cards = std::move(cards);
    m_slots = std::move(newSlots);

    AddBlockBarArgs bar;
    bar.onAdd = [self](const PageBlock& b) {
        if (self)
            self->add(b);
    };
    bar.onAddMany = [self](const QList<PageBlock>& list) {
        if (self)
            self->addMany(list);
    };
    bar.placedKinds = placed;
    bar.label = QStringLiteral("Add to this page");
    bar.ids = m_args.ids;
    m_addBar->setArgs(std::move(bar), m_colors);

    arrange(width(), true);
    updateGeometry();
    if (contentsChanged)
        for (BlockEditor* editor : findChildren<BlockEditor*>())
            editor->pageContentsChanged();
}

QList<BlockCard*> PageBlocksSection::cardsInOrder() const
{
    QList<BlockCard*> out;
    for (const QString& id : m_order)
        out.append(m_cards.value(id));
    return out;
}

int PageBlocksSection::arrange(int width, bool apply) const
{
    // Measuring and placing share this pass, so they agree on the height. With cards 40 and 60
    // high and a bar 30 high, the cards sit at 0 and 44 and the slots at 40 and 104; the last slot
    // ends at 108, the gap adds 10 - 4 = 6, the bar sits at 114 and the result is 144.
    int y = 0;
    for (const QString& id : m_order) {
        BlockCard* card = m_cards.value(id);
        DropSlot* slot = m_slots.value(id);
        const int h = card->heightForWidth(width);
        if (apply)
            card->setGeometry(0, y, width, h);
        y += h;
        if (apply)
            slot->setGeometry(0, y, width, kSlotExtent);
        y += kSlotExtent;
    }
    // The last slot counts as part of the gap, so the bar starts kBarGap below the last card; on
    // an empty page it starts at 0.
    if (!m_order.isEmpty())
        y += kBarGap - kSlotExtent;
    const int barH = m_addBar->heightForWidth(width);
    if (apply)
        m_addBar->setGeometry(0, y, width, barH);
    return y + barH;
}

int PageBlocksSection::heightForWidth(int width) const
{
    return arrange(width, false);
}

void PageBlocksSection::resizeEvent(QResizeEvent*)
{
    arrange(width(), true);
}

bool PageBlocksSection::event(QEvent* e)
{
    // A card or the bar changed height: the ones under it move, and the
    // owner hears of the new height.
    if (e->type() == QEvent::LayoutRequest) {
        arrange(width(), true);
        updateGeometry();
    }
    return ConsumerWidget::event(e);
}

// ---- dragging ----

void PageBlocksSection::beginBlockDrag(const PageBlock& block, QPoint global, QPoint anchor)
{
    m_drag = Drag{block.id, anchor, nullptr, nullptr};
    // The chip is a child of the window rather than the section, so it can travel beyond the list.
    // Subtracting the anchor keeps the grabbed point under the pointer, and kShadow makes up for
    // the margin around the chip's body.
    QWidget* top = window();
    auto* chip = new DragChip(block, m_colors, top);
    chip->move(top->mapFromGlobal(global - anchor) - QPoint(DragChip::kShadow, DragChip::kShadow));
    chip->show();
    chip->raise();
    m_drag->chip = chip;
    moveBlockDrag(global);
}

DropSlot* PageBlocksSection::slotAt(QPoint global) const
{
    // The search runs on after a hit, so of several slots containing the point the last in
    // findChildren() order is returned; null means the pointer is over none.
    DropSlot* hit = nullptr;
    for (DropSlot* slot : findChildren<DropSlot*>()) {
        if (!slot->isVisibleTo(window()))
            continue;
        // The innermost slot wins: a group's slots lie inside its card.
        if (QRect(slot->mapToGlobal(QPoint(0, 0)), slot->size()).contains(global))
            hit = slot;
    }
    return hit;
}

void PageBlocksSection::moveBlockDrag(QPoint global)
{
    if (!m_drag)
        return;
    if (m_drag->chip) {
        QWidget* top = m_drag->chip->parentWidget();
        m_drag->chip->move(top->mapFromGlobal(global - m_drag->anchor) - QPoint(DragChip::kShadow, DragChip::kShadow));
    }
    DropSlot* over = slotAt(global);
    // The highlight is touched only when the slot under the pointer changes, not on each mouse
    // move.
    if (over == m_drag->over)
        return;
    if (m_drag->over)
        m_drag->over->setHovered(false);
    m_drag->over = over;
    if (over)
        over->setHovered(true);
}

void PageBlocksSection::endBlockDrag(QPoint global)
{
    if (!m_drag)
        return;
    // The release position may differ from the last move, so the slot is worked out once more.
    moveBlockDrag(global);
    // The drag state is taken out before drop(), which can lead through reparent() to a rebuild;
    // by then dragging() is false and the chip is gone. With no slot under the pointer the drag
    // ends without a change.
    Drag drag = std::move(*m_drag);
    m_drag.reset();
    if (drag.chip)
        delete drag.chip.data();
    if (drag.over) {
        drag.over->setHovered(false);
        drag.over->drop(drag.id);
    }
}

} // namespace tavrin::widgets
