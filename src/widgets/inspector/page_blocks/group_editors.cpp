/*
 * Builds the editors for the two block kinds that contain other blocks, and the cards that hold
 * each child. A container's build() matches child cards to the block by id, then arrange()
 * measures or positions them; for a group, the pure functions in the group namespace work out the
 * rectangles. Edits travel upwards: a child's editor calls its card's onChanged, the container
 * puts the changed child into a copy of its own block, and emitBlock() passes that copy on. New
 * state comes back down through showBlock(), which stores the block and builds again. Dragging a
 * card's header drives the nearest BlockDragHost among its parent widgets.
 */
#include "widgets/inspector/page_blocks/group_editors.h"

#include "widgets/inspector/page_blocks/add_block_bar.h"
#include "widgets/inspector/page_blocks/block_card.h"
#include "widgets/inspector/page_blocks/block_look.h"
#include "widgets/inspector/page_blocks/kind_icons.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::page_blocks {

using models::FrameAlign;
using models::PageBlock;
using models::PageFrame;
using theme::color;
using theme::withOpacity;

namespace group {

// A gap of 12 gives 5 and a gap of 2 gives 2, while zero or a negative gap gives 3, so a slot
// between children keeps some width to drop on.
double slotExtent(double gap) { return gap <= 0 ? 3.0 : std::min(gap, 5.0); }

// A row of n children has n + 1 slots, and what they leave is split evenly. A width of 400 with
// three children and slots of 5 gives (400 - 20) / 3, about 126.7. When the slots alone exceed the
// width the share is 0, not negative.
double rowShare(double width, int children, double slot)
{
    if (children <= 0)
        return 0;
    return std::max(0.0, (width - slot * (children + 1)) / children);
}

namespace {
// Offset of an item across the main direction of a row or column. Start and stretch both fall to
// the default of 0; stretch gets its effect from layout(), which widens or heightens the item
// itself.
double crossStart(FrameAlign align, double room, double size)
{
    switch (align) {
    case FrameAlign::center: return (room - size) / 2;
    case FrameAlign::end: return room - size;
    default: return 0;
    }
}
// An item without a heightFor function counts as 0 high, and a negative answer is raised to 0 so
// that it can't pull later items upwards.
double heightOf(const Item& item, double width) { return item.heightFor ? std::max(0.0, item.heightFor(width)) : 0; }
} // namespace

// Three cases: a column, a row on one line, and a wrapping row. Each walks slot, child, slot and
// so on, ending with a slot, so n items give n + 1 drop slots and an empty list still gives one.
// The children come out in the order of the items, which lets the caller match them by index.
Placed layout(const PageFrame& frame, double width, const QList<Item>& items)
{
    Placed out;
    const double ext = slotExtent(frame.gap);
    const int n = int(items.size());
    width = std::max(0.0, width);
    // Slots take the place of the gap here. With slots of 5 and children 40 and 60 high, the slots
    // sit at 0, 45 and 110, the children at 5 and 50, and the height is 115.
    if (!frame.isRow()) {
        double y = 0;
        for (int i = 0; i <= n; ++i) {
            out.dropSlots.append(QRectF(0, y, width, ext));
            y += ext;
            if (i == n)
                break;
            const Item& item = items.at(i);
            // Stretch ignores the hint and fills the width. Otherwise the hint decides, limited to
            // kCardMax unless the item grows, and never wider than the column.
            const double w = frame.align == FrameAlign::stretch
                                 ? width
                                 : std::min(width, item.grow ? item.hint : std::min(item.hint, kCardMax));
            const double h = heightOf(item, w);
            out.children.append(QRectF(crossStart(frame.align, width, w), y, w, h));
            y += h;
        }
        out.height = y;
        return out;
    }
    if (!frame.wrap) {
        const double share = rowShare(width, n, ext);
        QList<double> widths, heights;
        double rowHeight = 0;
        // Widths and heights are worked out before anything is placed, because the slots and
        // stretched children need the height of the tallest child in the row.
        for (const Item& item : items) {
            // A growing child fills its share; another child may be narrower, held by its hint and
            // by kCardMax.
            const double w = item.grow ? share : std::min({share, kCardMax, item.hint});
            widths.append(w);
            heights.append(heightOf(item, w));
            rowHeight = std::max(rowHeight, heights.last());
        }
        double x = 0;
        for (int i = 0; i <= n; ++i) {
            out.dropSlots.append(QRectF(x, 0, ext, rowHeight));
            x += ext;
            if (i == n)
                break;
            if (frame.align == FrameAlign::stretch)
                out.children.append(QRectF(x, 0, widths.at(i), rowHeight));
            else
                out.children.append(QRectF(x, crossStart(frame.align, rowHeight, heights.at(i)), widths.at(i),
                                           heights.at(i)));
            // Moves on by the full share even when the child is narrower, so the children start at
            // equal steps and the spare room stays to the right of the narrow one.
            x += share;
        }
        out.height = rowHeight;
        return out;
    }
    // A flow of slot, child, slot ... slot, broken into lines, each item
    // centred within its line.
    struct Flow {
        bool slot;
        double w;
        double h;
        double x = 0;
        int line = 0;
    };
    // Slots enter the flow with height 0, since they take the height of whichever line they land
    // on, and that is known only after the breaking below.
    QList<Flow> flow;
    for (int i = 0; i <= n; ++i) {
        flow.append(Flow{true, ext, 0});
        if (i == n)
            break;
        const Item& item = items.at(i);
        const double w = std::min(width, item.grow ? item.hint : std::min(item.hint, kCardMax));
        flow.append(Flow{false, w, heightOf(item, w)});
    }
    // Starts with one line so that last() is valid from the first entry on.
    QList<double> lineHeights{0};
    double x = 0;
    for (Flow& f : flow) {
        // The x > 0 test keeps an entry that is wider than the whole line from leaving an empty
        // line before it. With width 200, slots of 5 and two children of 120, the second child
        // would end at 250, so it starts a new line at 0 and the last slot follows it at 120.
        if (x > 0 && x + f.w > width) {
            x = 0;
            lineHeights.append(0);
        }
        f.x = x;
        f.line = int(lineHeights.size()) - 1;
        if (!f.slot)
            lineHeights.last() = std::max(lineHeights.last(), f.h);
        x += f.w;
    }
    QList<double> tops;
    double y = 0;
    for (double& h : lineHeights) {
        if (h <= 0)
            h = 28; // a line of slots only
        tops.append(y);
        y += h + frame.gap;
    }
    out.height = y - frame.gap;
    for (const Flow& f : std::as_const(flow)) {
        const double top = tops.at(f.line), lh = lineHeights.at(f.line);
        if (f.slot)
            out.dropSlots.append(QRectF(f.x, top, f.w, lh));
        else
            out.children.append(QRectF(f.x, top + (lh - f.h) / 2, f.w, f.h));
    }
    return out;
}

} // namespace group

namespace {
// Used for both measuring and placing, so that heightForWidth() and place() agree on the same
// card.
constexpr int kPadLeft = 5, kPadTop = 3, kPadRight = 5, kPadBottom = 4, kHeaderGap = 2;

// The search starts at the parent and the nearest host wins, so a header nested several groups
// deep still finds one. Null means that no ancestor takes drags.
BlockDragHost* dragHostAbove(const QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* host = dynamic_cast<BlockDragHost*>(p))
            return host;
    return nullptr;
}

// Editors whose height depends on their width are asked for it; for the others the larger of size
// hint and minimum height is used, so a fixed minimum is respected.
int editorHeight(const QWidget* editor, int width)
{
    if (editor->hasHeightForWidth())
        return editor->heightForWidth(width);
    return std::max(editor->sizeHint().height(), editor->minimumHeight());
}
} // namespace

// ---- child header ----

FrameChildHeader::FrameChildHeader(FrameChild* card) : QWidget(card), m_card(card)
{
    setCursor(Qt::OpenHandCursor);
    setAccessibleDescription(
        QStringLiteral("Tap to select and arrange. Drag to move it, into or out of this group."));
}

QString FrameChildHeader::accessibleLabel(const PageBlock& block)
{
    return models::PageBlockKindX::label(block.kind)
           + (block.hidden ? QStringLiteral(" block, hidden from the PDF") : QStringLiteral(" block"));
}

// Keeps its own copy of the block, which is both what is painted and what beginBlockDrag() later
// receives.
void FrameChildHeader::setState(const PageBlock& block, bool selected, const theme::TavrixColors& colors)
{
    m_block = block;
    m_selected = selected;
    m_colors = colors;
    setAccessibleName(accessibleLabel(block));
    update();
}

void FrameChildHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_dragging)
        p.setOpacity(0.35);
    const double h = height();
    const QColor ink = color(m_selected ? m_colors.accent : m_colors.textFaint);
    paintGlyph(p, QRectF(0, (h - 11) / 2, 11, 11), kindGlyph(m_block.kind), ink);
    double x = 11 + 4;
    const QFont labelFont = blockFont(this, 8.5, 700, 0.5);
    const QFontMetricsF lm(labelFont);
    // The glyph and its margin take 15, so a header 100 wide leaves 85 for the label. x then
    // advances by the width of the shortened text, which puts the hidden mark right after what is
    // really drawn.
    const QString shown =
        lm.elidedText(models::PageBlockKindX::label(m_block.kind).toUpper(), Qt::ElideRight, std::max(0.0, width() - x));
    p.setFont(labelFont);
    p.setPen(ink);
    p.drawText(QRectF(x, 0, std::max(0.0, width() - x), h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               shown);
    x += lm.horizontalAdvance(shown);
    if (m_block.hidden) {
        x += 5;
        p.setFont(blockFont(this, 7.5, 700, 0.4));
        p.setPen(withOpacity(m_colors.accentAlt, 0.8));
        p.drawText(QRectF(x, 0, std::max(0.0, width() - x), h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QStringLiteral("NOT IN PDF"));
    }
}

// Remembering the press point arms both outcomes: a release inside the header is a tap, and enough
// movement first turns it into a drag. Other buttons leave it unset, so the move and release
// handlers ignore them.
void FrameChildHeader::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_pressAt = e->position().toPoint();
}

void FrameChildHeader::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_pressAt)
        return;
    if (!m_dragging) {
        // Movement shorter than the platform's drag distance still counts as part of a tap.
        if ((e->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        BlockDragHost* host = dragHostAbove(this);
        if (!host)
            return;
        // Set once per press, so later moves skip this part and beginBlockDrag() is called a
        // single time. Without a host the code has already returned, and the press can still end
        // as a tap.
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
        update();
        m_card->select();
        host->beginBlockDrag(m_block, e->globalPosition().toPoint(), *m_pressAt);
    }
    // Also reached by the move that starts the drag, so the host gets a position at once.
    if (BlockDragHost* host = dragHostAbove(this))
        host->moveBlockDrag(e->globalPosition().toPoint());
}

void FrameChildHeader::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_pressAt)
        return;
    m_pressAt.reset();
    if (m_dragging) {
        // Ending the drag can move the block elsewhere and remove this card with its header. The
        // guarded pointer tells whether the members may still be touched afterwards.
        QPointer<FrameChildHeader> self(this);
        if (BlockDragHost* host = dragHostAbove(this))
            host->endBlockDrag(e->globalPosition().toPoint());
        if (self) {
            m_dragging = false;
            setCursor(Qt::OpenHandCursor);
            update();
        }
        return;
    }
    if (rect().contains(e->position().toPoint()))
        m_card->select();
}

// ---- child card ----

FrameChild::FrameChild(QWidget* parent) : QWidget(parent), m_header(new FrameChildHeader(this)) {}

// Without tree controls nothing counts as selected, and select() does nothing.
bool FrameChild::selected() const { return m_args.controls && m_args.controls->selectedId == m_args.block.id; }

void FrameChild::select()
{
    if (m_args.controls && m_args.controls->select)
        m_args.controls->select(m_args.block.id);
}

void FrameChild::setArgs(FrameChildArgs args, const theme::TavrixColors& colors)
{
    // Must be worked out before m_args is replaced, since it compares the old kind with the new
    // one.
    const bool kindChanged = m_made && args.block.kind != m_args.block.kind;
    m_args = std::move(args);
    m_colors = colors;
    if (kindChanged) {
        discard(m_editor);
        m_editor = nullptr;
        m_made = false;
    }
    // m_made is kept apart from m_editor because a kind may yield no editor; the null result is
    // then remembered and not asked for again on each update. The editor receives its callback,
    // part builder, task id and page when it is made; later updates pass on just the block and the
    // controls.
    if (!m_made) {
        m_made = true;
        m_editor = editorForBlock(m_args.block, m_args.onChanged, m_args.partBuilder, m_args.controls, m_args.taskId,
                                  m_args.page, this);
        if (m_editor)
            m_editor->show();
    } else if (auto* editor = dynamic_cast<BlockEditor*>(m_editor.data())) {
        editor->showBlock(m_args.block, m_args.controls);
    }
    m_header->setState(m_args.block, selected(), colors);
    if (m_args.block.hidden) {
        // An effect already in place is kept, so repeated updates of a hidden block don't create
        // new ones. Setting a null effect below makes Qt delete the old one.
        if (!qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) {
            auto* effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(0.5);
            setGraphicsEffect(effect);
        }
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
    place();
    updateGeometry();
    update();
}

// A painted editor reports the width of its content, another widget its size hint. An editor 200
// wide needs 210 with the side padding, one of 80 is raised to 120, and a card without an editor
// asks for 130.
double FrameChild::hintWidth() const
{
    double content = 120;
    if (const auto* painted = dynamic_cast<const PaintedEditor*>(m_editor.data()))
        content = painted->contentWidth();
    else if (m_editor)
        content = m_editor->sizeHint().width();
    return std::max(120.0, content + kPadLeft + kPadRight);
}

// Padding and header make 21. An editor 40 high adds the gap of 2 and its own height, giving 63,
// while one with no height adds neither.
int FrameChild::heightForWidth(int width) const
{
    int h = kPadTop + FrameChildHeader::kHeight + kPadBottom;
    if (m_editor) {
        const int eh = editorHeight(m_editor, std::max(0, width - kPadLeft - kPadRight));
        if (eh > 0)
            h += kHeaderGap + eh;
    }
    return h;
}

void FrameChild::place()
{
    const int inner = std::max(0, width() - kPadLeft - kPadRight);
    m_header->setGeometry(kPadLeft, kPadTop, inner, FrameChildHeader::kHeight);
    if (m_editor)
        m_editor->setGeometry(kPadLeft, kPadTop + FrameChildHeader::kHeight + kHeaderGap, inner,
                              std::max(0, editorHeight(m_editor, inner)));
}

void FrameChild::resizeEvent(QResizeEvent*) { place(); }

bool FrameChild::event(QEvent* e)
{
    // The card has no QLayout, so Qt sends it this event when a child's size hint changes. It
    // places its contents again and calls updateGeometry() to carry the change up to its own
    // parent.
    if (e->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(e);
}

void FrameChild::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = selected();
    const double w = on ? 1.4 : 1.0;
    p.setPen(QPen(color(on ? m_colors.accent : m_colors.borderSoft), w));
    p.setBrush(Qt::NoBrush);
    // The outline is drawn centred on its path, so insetting by half the pen width keeps all of it
    // within the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 8, 8);
}

// ---- containers ----

ContainerEditor::ContainerEditor(const PageBlock& block, BlockChanged onChanged, PartBuilder partBuilder,
                                 std::optional<BlockTreeControls> controls, QString taskId, int page, QWidget* parent)
    : PaintedEditor(block, std::move(onChanged), parent), m_partBuilder(std::move(partBuilder)),
      m_controls(std::move(controls)), m_taskId(std::move(taskId)), m_page(page), m_addBar(new AddBlockBar(this))
{
    // build() is left to the subclass constructors: a virtual call from here would not reach their
    // overrides, and childGrow() and addLabel() have no body at this level.
    m_addBar->onHeightChanged = [this] { relayout(); };
}

ContainerEditor::~ContainerEditor() { settleFields(); }

void ContainerEditor::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>& controls)
{
    m_block = block;
    m_controls = controls;
    build();
}

// Works on a copy and replaces the first direct child with that id. When none matches, as when the
// child has been removed meanwhile, nothing is reported.
void ContainerEditor::childChanged(const PageBlock& child)
{
    PageBlock next = m_block;
    for (PageBlock& c : next.children)
        if (c.id == child.id) {
            c = child;
            emitBlock(next);
            return;
        }
}

void ContainerEditor::addChild(const PageBlock& child)
{
    PageBlock next = m_block;
    next.children.append(child);
    emitBlock(next);
}

// Follows m_order because the hash has no order of its own. The list is empty while the children
// are not shown.
QList<FrameChild*> ContainerEditor::childCards() const
{
    QList<FrameChild*> out;
    for (const QString& id : m_order)
        out.append(m_cards.value(id));
    return out;
}

// Cards are moved from m_cards to a new hash by id, so a child that stays or changes place keeps
// its card and editor. Whatever is left in m_cards belongs to children that are gone and is
// discarded; with the children hidden, that is all of them.
void ContainerEditor::build()
{
    QHash<QString, FrameChild*> cards;
    m_order.clear();
    if (childrenShown()) {
        QPointer<ContainerEditor> self(this);
        for (const PageBlock& child : std::as_const(m_block.children)) {
            if (cards.contains(child.id))
                continue; // a repeated id: the page list renumbers it
            FrameChild* card = m_cards.take(child.id);
            if (!card) {
                card = new FrameChild(this);
                card->show();
            }
            FrameChildArgs args;
            args.block = child;
            args.grow = childGrow(child);
            // The guarded pointer turns a call that arrives after the container is deleted into a
            // no-op.
            args.onChanged = [self](const PageBlock& b) {
                if (self)
                    self->childChanged(b);
            };
            args.partBuilder = m_partBuilder;
            args.controls = m_controls;
            args.taskId = m_taskId;
            args.page = m_page;
            card->setArgs(std::move(args), colors());
            cards.insert(child.id, card);
            m_order.append(child.id);
        }
    }
    for (FrameChild* gone : std::as_const(m_cards))
        discard(gone);
    m_cards = std::move(cards);

    AddBlockBarArgs bar;
    QPointer<ContainerEditor> self(this);
    bar.onAdd = [self](const PageBlock& b) {
        if (self)
            self->addChild(b);
    };
    bar.placedKinds = m_controls ? m_controls->placedKinds : KindSet{};
    bar.label = addLabel();
    m_addBar->setArgs(std::move(bar), colors());
    m_addBar->setVisible(childrenShown());
}

// ---- group ----

FrameEditor::FrameEditor(const PageBlock& block, BlockChanged onChanged, PartBuilder partBuilder,
                         std::optional<BlockTreeControls> controls, QString taskId, int page, QWidget* parent)
    : ContainerEditor(block, std::move(onChanged), std::move(partBuilder), std::move(controls), std::move(taskId), page,
                      parent)
{
    build();
}

void FrameEditor::build()
{
    ContainerEditor::build();
    const PageFrame& frame = m_block.frame;
    const bool empty = m_block.children.isEmpty();
    // The empty group's labelled slot, only with the tree controls.
    if (empty && m_controls) {
        if (!m_emptySlot) {
            m_emptySlot = new DropSlot(this);
            m_emptySlot->show();
        }
        SlotArgs args;
        args.groupId = m_block.id;
        args.onDrop = m_controls->reparent;
        args.axis = Qt::Vertical;
        args.extent = 4;
        args.label = QStringLiteral("Empty group \u2014 drop a block here, or add one below");
        m_emptySlot->setArgs(std::move(args), colors());
    } else if (m_emptySlot) {
        discard(m_emptySlot);
        m_emptySlot = nullptr;
    }
    // Three children need four slots. Existing slots are reused, and the count is trimmed or
    // filled up at the end of the list.
    const int wanted = empty || !m_controls ? 0 : int(m_block.children.size()) + 1;
    while (m_slots.size() > wanted)
        discard(m_slots.takeLast());
    while (m_slots.size() < wanted) {
        auto* slot = new DropSlot(this);
        slot->show();
        m_slots.append(slot);
    }
    const Qt::Orientation axis = frame.isRow() ? Qt::Horizontal : Qt::Vertical;
    for (int i = 0; i < m_slots.size(); ++i) {
        SlotArgs args;
        // The first slot gets no afterId, which marks the place before the first child; slot i
        // names child i - 1. The loop runs only with controls set, since without them no slots are
        // wanted.
        if (i > 0)
            args.afterId = m_block.children.at(i - 1).id;
        args.groupId = m_block.id;
        args.onDrop = m_controls->reparent;
        args.axis = axis;
        args.extent = group::slotExtent(frame.gap);
        m_slots[i]->setArgs(std::move(args), colors());
    }
    relayout();
}

// With apply false this only measures; with apply true the same steps also set the geometry, so
// the reported height and the placement can't drift apart. With padding 8, children 115 high and
// an add bar of 24, y goes from 10 to 128 and the result is 160.
int FrameEditor::arrange(int width, bool apply) const
{
    const PageFrame& frame = m_block.frame;
    const double pad = frame.padding;
    const double inner = std::max(0.0, width - 2 * pad);
    double y = 2 + pad;
    if (m_block.children.isEmpty()) {
        y += 6;
        double h;
        if (m_emptySlot) {
            h = m_emptySlot->heightForWidth(int(inner));
            if (apply)
                m_emptySlot->setGeometry(QRectF(pad, y, inner, h).toRect());
            if (apply)
                m_emptyBox = QRectF();
        } else {
            h = 18 * 2 + QFontMetricsF(blockFont(this, 12, 400)).height();
            if (apply)
                m_emptyBox = QRectF(pad, y, inner, h);
        }
        y += h + 6;
    } else {
        if (apply)
            m_emptyBox = QRectF();
        QList<group::Item> items;
        const QList<FrameChild*> cards = childCards();
        for (FrameChild* card : cards) {
            group::Item item;
            item.hint = card->hintWidth();
            item.grow = card->args().grow;
            // heightForWidth() takes whole pixels, so a share of 126.7 is measured at 126, never
            // at more than the layout granted.
            item.heightFor = [card](double w) { return double(card->heightForWidth(int(std::floor(w)))); };
            items.append(item);
        }
        const group::Placed placed = group::layout(frame, inner, items);
        if (apply) {
            for (qsizetype i = 0; i < cards.size(); ++i)
                cards[i]->setGeometry(placed.children.at(i).translated(pad, y).toRect());
            // Bounded by both lists, because the layout reports slots even when there are no tree
            // controls and m_slots is empty.
            for (qsizetype i = 0; i < m_slots.size() && i < placed.dropSlots.size(); ++i)
                m_slots[i]->setGeometry(placed.dropSlots.at(i).translated(pad, y).toRect());
        }
        y += placed.height + 3;
    }
    const int bh = m_addBar->heightForWidth(int(inner));
    if (apply)
        m_addBar->setGeometry(QRectF(pad, y, inner, bh).toRect());
    y += bh + pad;
    if (apply) {
        // An undecorated frame leaves the box null, which paintEvent() takes as nothing to draw.
        m_box = frame.isDecorated() ? QRectF(0, 2, width, y - 2) : QRectF();
        // Decorated corners clip what lies inside them.
        auto* self = const_cast<FrameEditor*>(this);
        // A widget mask also clips child widgets, which painting alone could not do. It depends on
        // the box, so it is set again on each placement and removed once the frame loses its
        // decoration or radius.
        if (frame.isDecorated() && frame.radius > 0) {
            QPainterPath path;
            path.addRoundedRect(m_box, frame.radius, frame.radius);
            self->setMask(QRegion(path.toFillPolygon().toPolygon()));
        } else if (!mask().isEmpty()) {
            self->clearMask();
        }
    }
    return int(std::ceil(y));
}

void FrameEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PageFrame& frame = m_block.frame;
    if (!m_box.isEmpty()) {
        QPainterPath shape;
        const double r = std::max(0.0, frame.radius);
        // The half-pixel inset puts the one-pixel border on pixel centres, inside the box.
        shape.addRoundedRect(m_box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        if (frame.hasFill())
            p.fillPath(shape, color(frame.fill));
        if (frame.hasBorder()) {
            p.setPen(QPen(color(frame.border), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
        }
    }
    if (!m_emptyBox.isEmpty()) {
        p.setPen(QPen(color(colors().borderSoft), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(m_emptyBox.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setFont(blockFont(this, 12, 400));
        p.setPen(color(colors().textFaint));
        p.drawText(m_emptyBox, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Empty group"));
    }
}

// ---- toggle ----

ToggleEditor::ToggleEditor(const PageBlock& block, BlockChanged onChanged, PartBuilder partBuilder,
                           std::optional<BlockTreeControls> controls, QString taskId, int page, QWidget* parent)
    : ContainerEditor(block, std::move(onChanged), std::move(partBuilder), std::move(controls), std::move(taskId), page,
                      parent),
      m_expander(new TapGlyph(22, 14, [this] { flip(); }, this)), m_title(new BlockField({}, this))
{
    m_title->setObjectName(QStringLiteral("toggleTitle"));
    // Comes after the expander and the title field exist, as build() uses both.
    build();
}

// Called here as well as in the base destructor: by the time that one runs, the ToggleEditor part
// is gone, and the title's callback captures a ToggleEditor.
ToggleEditor::~ToggleEditor() { settleFields(); }

// Only reports the new value; the arrow and the cards follow from expanded in build().
void ToggleEditor::flip()
{
    PageBlock next = m_block;
    next.expanded = !next.expanded;
    emitBlock(next);
}

void ToggleEditor::build()
{
    ContainerEditor::build();
    m_expander->setLook(m_block.expanded ? kArrowDropDown : kArrowRight, color(colors().textMuted),
                        m_block.expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    BlockFieldParams params;
    params.text = m_block.title;
    params.hint = QStringLiteral("Toggle title");
    params.style = fieldStyle(13, colors().text, QFont::DemiBold);
    params.onChanged = [this](const QString& text) {
        // Copies m_block when the text changes, not when the callback is made, so the title is set
        // on the block as it stands at that moment.
        PageBlock next = m_block;
        next.title = text;
        emitBlock(next);
    };
    m_title->setParams(std::move(params));
    relayout();
}

// Measures or places, as in the group editor. The taller of expander and title sets the row and
// the other is centred: a title 30 high beside an expander of 22 puts the expander at 4.
int ToggleEditor::arrange(int width, bool apply) const
{
    const QSize e = m_expander->sizeHint();
    const int fieldWidth = std::max(0, width - e.width() - 4);
    const int fh = m_title->heightForWidth(fieldWidth);
    const int row = std::max(e.height(), fh);
    if (apply) {
        m_expander->setGeometry(0, (row - e.height()) / 2, e.width(), e.height());
        m_title->setGeometry(e.width() + 4, (row - fh) / 2, fieldWidth, fh);
    }
    // A collapsed toggle is just its title row; build() has already dropped the cards and hidden
    // the add bar.
    if (!m_block.expanded)
        return row;
    int y = row + 4;
    const int x = 26;
    const int inner = std::max(0, width - x);
    // Children take the full indented width whatever their hint, each followed by a space of 4.
    // With a row of 30 and children of 50 and 70, they start at 34 and 88 and the add bar at 162.
    for (FrameChild* card : childCards()) {
        const int h = card->heightForWidth(inner);
        if (apply)
            card->setGeometry(x, y, inner, h);
        y += h + 4;
    }
    const int bh = m_addBar->heightForWidth(inner);
    if (apply)
        m_addBar->setGeometry(x, y, inner, bh);
    return y + bh;
}

} // namespace tavrin::widgets::page_blocks
