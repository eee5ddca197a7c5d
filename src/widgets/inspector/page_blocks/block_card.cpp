/*
 * Draws a page block as a card and carries its drag and drop. Arguments enter through
 * BlockCard::setArgs, which makes or refreshes the editor, then restyles and places it; restyle
 * also pushes the block, selection and hover state down to the header. The header turns a left
 * press into a tap, which calls onSelect, or a drag, which it reports to the nearest BlockDragHost
 * among its parents. Drop slots hand a dropped id to their callback together with their own
 * position, and the chip paints a block's kind as a small label. Colours and sizes that change
 * with state go through targets set in the restyle methods and are read back while painting.
 */
#include "widgets/inspector/page_blocks/block_card.h"

#include "widgets/inspector/page_blocks/kind_icons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

namespace tavrin::widgets::page_blocks {

using theme::color;
using theme::withOpacity;

using models::PageBlock;
using models::PageBlockKindX::label;

namespace {
constexpr auto kHint = "TAP TO ARRANGE \u00B7 DRAG TO MOVE";
constexpr auto kNotInPdf = "NOT IN PDF";
} // namespace

// ---- header ----

namespace {
// The header as assistive tools see it: a button that tells whether its
// block is the selected one.
class AccessibleHeader : public QAccessibleWidget {
public:
    explicit AccessibleHeader(CardHeader* header) : QAccessibleWidget(header, QAccessible::Button) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        // Read from the header at each query, so no second copy of the selection has to be kept in
        // step.
        s.selected = static_cast<const CardHeader*>(widget())->selected();
        return s;
    }
};

QAccessibleInterface* accessibleHeaderFactory(const QString&, QObject* object)
{
    // Qt offers this factory objects of other classes too; null leaves those to the other
    // factories.
    if (auto* header = dynamic_cast<CardHeader*>(object))
        return new AccessibleHeader(header);
    return nullptr;
}
} // namespace

void CardHeader::installAccessibleHeader()
{
    // The initialiser of a function static runs once, on the first call, so each header's
    // constructor can call this freely.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleHeaderFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

CardHeader::CardHeader(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
    installAccessibleHeader();
    setAccessibleDescription(
        QStringLiteral("Tap to select and arrange. Drag to move, or use the arrange controls once selected."));
}

QString CardHeader::accessibleLabel(const PageBlock& block)
{
    return label(block.kind) + (block.hidden ? QStringLiteral(" block, hidden from the PDF") : QStringLiteral(" block"));
}

int CardHeader::lineHeight() const
{
    // The label grows with the text scale; the line never gets shorter.
    return std::max(kHeight, int(std::ceil(QFontMetricsF(blockFont(this, 10, 700, 0.5)).height())));
}

void CardHeader::setState(const PageBlock& block, bool selected, bool hovered, const theme::TavrixColors& colors)
{
    m_block = block;
    // Assistive tools hear of a selection only when it flips, not on each hover or colour update.
    // m_selected must be set before the event goes out, because a tool may answer it by asking for
    // the state, which reads selected().
    if (selected != m_selected) {
        m_selected = selected;
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    m_hovered = hovered;
    m_colors = colors;
    setAccessibleName(accessibleLabel(block));
    // The hint shows on hover and goes once the card is selected. The target scales the hint's
    // opacity in paintEvent.
    m_hint.setTarget(hovered && !selected ? 1.0 : 0.0);
    update();
}

void CardHeader::setDragging(bool dragging)
{
    m_dragging = dragging;
    setCursor(dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    update();
}

void CardHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_dragging)
        p.setOpacity(0.35);
    const double h = height();
    // x is the left edge of the next item and moves right as parts are painted. With the drag
    // handle the kind glyph starts at 14 and the label at 31; without it they start at 0 and 17.
    double x = 0;
    if (m_hovered || m_selected) {
        const QColor handle =
            m_selected ? withOpacity(m_colors.accent, 0.85) : withOpacity(m_colors.textFaint, 0.7);
        paintGlyph(p, QRectF(x, (h - 12) / 2, 12, 12), kDragIndicator, handle);
        x += 12 + 2;
    }
    const QColor ink = m_selected ? color(m_colors.accent)
                                  : withOpacity(m_colors.textFaint, m_hovered ? 0.95 : 0.72);
    paintGlyph(p, QRectF(x, (h - 12) / 2, 12, 12), kindGlyph(m_block.kind), ink);
    x += 12 + 5;

    const QFont labelFont = blockFont(this, 10, 700, 0.5);
    const QFontMetricsF lm(labelFont);
    const QString text = label(m_block.kind).toUpper();
    // Never negative, so a header too narrow for the glyphs gives the label no width instead of an
    // inverted rectangle.
    const double room = std::max(0.0, width() - x);
    const QString shown = lm.elidedText(text, Qt::ElideRight, room);
    const double labelWidth = std::min(room, lm.horizontalAdvance(shown));
    p.setFont(labelFont);
    p.setPen(ink);
    // The extra pixel keeps rounding from cutting the last letter.
    p.drawText(QRectF(x, 0, labelWidth + 1, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    x += labelWidth;

    const QFont smallFont = blockFont(this, 8.5, 700, 0.5);
    if (m_block.hidden) {
        x += 6;
        p.setFont(smallFont);
        p.setPen(withOpacity(m_colors.accentAlt, 0.8));
        const QString notIn = QString::fromUtf8(kNotInPdf);
        p.drawText(QRectF(x, 0, std::max(0.0, width() - x), h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   notIn);
        x += QFontMetricsF(smallFont).horizontalAdvance(notIn);
    }
    const double hint = m_hint.toDouble();
    // The hint takes what is left after an 8 pixel gap. It is right aligned and clipped to that
    // space, so in a narrow header it loses its start instead of running over the label.
    if (hint > 0 && x + 8 < width()) {
        const QRectF rest(x + 8, 0, width() - x - 8, h);
        p.save();
        p.setClipRect(rest);
        // Multiplied rather than set, to keep the dimming of a drag: at 0.35 with the hint half
        // shown the text gets 0.175.
        p.setOpacity(p.opacity() * hint);
        p.setFont(smallFont);
        p.setPen(withOpacity(m_colors.textFaint, 0.7));
        p.drawText(rest, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromUtf8(kHint));
        p.restore();
    }
}

BlockDragHost* CardHeader::dragHost() const
{
    // The closest ancestor that is a host wins. It is looked up on each use, so the header holds
    // no pointer that could go stale when it is moved to another parent.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* host = dynamic_cast<BlockDragHost*>(w))
            return host;
    return nullptr;
}

void CardHeader::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_pressAt = e->position().toPoint();
}

void CardHeader::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_pressAt)
        return;
    if (!m_dragging) {
        // Small jitters stay a tap. With a start distance of 10, a move of 6 right and 3 down adds
        // up to 9 and does not start a drag.
        if ((e->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        BlockDragHost* host = dragHost();
        // Without a host no drag starts and the press stays live, so a release inside the header
        // still selects.
        if (!host)
            return;
        setDragging(true);
        if (onSelect)
            onSelect();
        // The host gets the pointer in global coordinates but the press point in the header's own,
        // which tells it where the block was grabbed.
        host->beginBlockDrag(m_block, e->globalPosition().toPoint(), *m_pressAt);
    }
    // Also reached by the move that starts the drag, so the host gets a position right after the
    // begin call.
    if (BlockDragHost* host = dragHost())
        host->moveBlockDrag(e->globalPosition().toPoint());
}

void CardHeader::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_pressAt)
        return;
    // Cleared before any callback runs, so the press is already over if one of them leads back
    // here.
    m_pressAt.reset();
    if (m_dragging) {
        // The header may go with a rebuild the drop causes.
        QPointer<CardHeader> self(this);
        BlockDragHost* host = dragHost();
        if (host)
            host->endBlockDrag(e->globalPosition().toPoint());
        if (self)
            setDragging(false);
        // The drag selected the block when it began; ending it over the header must not count as a
        // tap as well.
        return;
    }
    // Letting go outside the header cancels the tap.
    if (rect().contains(e->position().toPoint()) && onSelect)
        onSelect();
}

// ---- card ----

namespace {
// A view without a size of its own (a plain widget given a fixed height)
// still takes its minimum.
int editorHeight(const QWidget* editor, int width)
{
    if (editor->hasHeightForWidth())
        return editor->heightForWidth(width);
    // A plain widget without a layout hints a height of -1, so a minimum of 120 gives 120.
    return std::max(editor->sizeHint().height(), editor->minimumHeight());
}
} // namespace

BlockCard::BlockCard(QWidget* parent) : QWidget(parent), m_header(new CardHeader(this))
{
    setAttribute(Qt::WA_Hover);
}

void BlockCard::setArgs(CardArgs args, const theme::TavrixColors& colors)
{
    // Has to be worked out before m_args is overwritten on the next line, since it compares the
    // old kind with the new one.
    const bool kindChanged = m_editorMade && args.block.kind != m_args.block.kind;
    m_args = std::move(args);
    m_colors = colors;
    m_header->onSelect = m_args.onSelect;
    if (kindChanged && m_editor) {
        // An editor is built for one kind, so a change of kind needs a new one. For the same kind
        // the widget is kept, and with it the keyboard focus.
        delete m_editor;
        m_editorMade = false;
    }
    if (!m_editorMade) {
        // Records that the editor was asked for, not that there is one: editorForBlock may answer
        // null, hence the checks on m_editor below.
        m_editorMade = true;
        m_editor = editorForBlock(m_args.block, m_args.onChanged, m_args.partBuilder, m_args.controls, m_args.taskId,
                                  m_args.page, this);
        // A child made after its parent is already visible stays hidden until it is shown.
        if (m_editor)
            m_editor->show();
    } else if (auto* editor = dynamic_cast<BlockEditor*>(m_editor.data())) {
        editor->showBlock(m_args.block, m_args.controls);
    }
    if (m_editor) {
        if (m_args.block.hidden) {
            // An effect from an earlier call is reused. The editor owns the effect once it is set.
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_editor->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(m_editor);
                m_editor->setGraphicsEffect(effect);
            }
            effect->setOpacity(0.45);
        } else if (m_editor->graphicsEffect()) {
            // Setting null makes the widget delete its effect, so a block shown again paints at
            // full strength.
            m_editor->setGraphicsEffect(nullptr);
        }
    }
    restyle();
    place();
}

// Uses the same padding, line height and gap as place(); change the two together or the editor
// will not fit the height the card asked for. An editor without height adds no gap either.
int BlockCard::heightForWidth(int width) const
{
    int h = kPadY * 2 + m_header->lineHeight();
    if (m_editor) {
        const int inner = std::max(0, width - kPadX * 2);
        const int eh = editorHeight(m_editor, inner);
        if (eh > 0)
            h += kGap + eh;
    }
    return h;
}

void BlockCard::place()
{
    const int inner = std::max(0, width() - kPadX * 2);
    const int line = m_header->lineHeight();
    m_header->setGeometry(kPadX, kPadY, inner, line);
    if (m_editor) {
        const int eh = editorHeight(m_editor, inner);
        m_editor->setGeometry(kPadX, kPadY + line + kGap, inner, std::max(0, eh));
    }
}

void BlockCard::resizeEvent(QResizeEvent*)
{
    place();
}

bool BlockCard::event(QEvent* e)
{
    // The editor asked for another height: the list places the cards again.
    if (e->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(e);
}

void BlockCard::restyle()
{
    // Hidden beats lit for the fill, so a hidden card stays at 0.25 even when hovered or selected.
    // For the border, selection beats hover.
    const bool lit = m_args.selected || m_hovered;
    const double fill = m_args.block.hidden ? 0.25 : lit ? 0.68 : 0.48;
    m_fill.setTarget(withOpacity(m_colors.surfaceRaised, fill));
    m_border.setTarget(m_args.selected ? color(m_colors.accent)
                       : m_hovered     ? color(m_colors.border)
                                       : color(m_colors.borderSoft));
    m_borderWidth.setTarget(m_args.selected ? 1.5 : 1.0);
    m_header->setState(m_args.block, m_args.selected, m_hovered, m_colors);
    update();
}

void BlockCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = m_borderWidth.toDouble();
    // A stroke is centred on its path, so the box moves in by half the pen width to keep the
    // border inside the widget: 0.75 at a width of 1.5.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setPen(QPen(m_border.toColor(), w));
    p.setBrush(m_fill.toColor());
    p.drawRoundedRect(box, 8, 8);
}

void BlockCard::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    restyle();
}

void BlockCard::leaveEvent(QEvent*)
{
    m_hovered = false;
    restyle();
}

// ---- drop slot ----

DropSlot::DropSlot(QWidget* parent) : QWidget(parent)
{
    // Shown under the pointer only through the drag's own hit test.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropSlot::setArgs(SlotArgs args, const theme::TavrixColors& colors)
{
    m_args = std::move(args);
    m_colors = colors;
    restyle();
    // The size hint depends on the label, axis and extent just replaced.
    updateGeometry();
}

void DropSlot::setHovered(bool hovered)
{
    // Repeated calls with the same state, as a moving pointer may cause, do no work.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    restyle();
}

void DropSlot::drop(const QString& draggedId) const
{
    if (m_args.onDrop)
        m_args.onDrop(draggedId, m_args.afterId, m_args.groupId);
}

int DropSlot::heightForWidth(int) const
{
    return sizeHint().height();
}

// A labelled slot is a text row with 18 pixels above and below. Otherwise the extent is the slot's
// size along the axis, rounded up: 7.5 gives a height of 8 when vertical, or a width of 8 when
// horizontal.
QSize DropSlot::sizeHint() const
{
    if (!m_args.label.isEmpty()) {
        const QFontMetricsF fm(blockFont(this, 12, 500));
        return QSize(200, int(std::ceil(18 * 2 + fm.height())));
    }
    if (m_args.axis == Qt::Vertical)
        return QSize(200, int(std::ceil(m_args.extent)));
    return QSize(int(std::ceil(m_args.extent)), 28);
}

// m_thick has two meanings: for a labelled slot it is the alpha of the fill, from 0 to 0.08, and
// without a label the thickness of the bar in pixels, from 0 to 3. m_bar likewise colours either
// the outline or the bar. paintEvent branches on the same label test and must stay in step.
void DropSlot::restyle()
{
    if (!m_args.label.isEmpty()) {
        m_bar.setTarget(m_hovered ? withOpacity(m_colors.accent, 0.6) : color(m_colors.borderSoft));
        m_thick.setTarget(m_hovered ? 0.08 : 0.0);
    } else {
        m_bar.setTarget(m_hovered ? color(m_colors.accent) : QColor(Qt::transparent));
        m_thick.setTarget(m_hovered ? 3.0 : 0.0);
    }
    update();
}

void DropSlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_args.label.isEmpty()) {
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = color(m_colors.accent);
        fill.setAlphaF(float(m_thick.toDouble()));
        p.setPen(QPen(m_bar.toColor(), 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
        p.setFont(blockFont(this, 12, 500));
        p.setPen(color(m_colors.textFaint));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_args.label);
        return;
    }
    const double t = m_thick.toDouble();
    if (t <= 0)
        return;
    // The bar lies across the axis, centred in the slot: at full thickness in a vertical slot 10
    // pixels high it starts at 3.5.
    const QRectF bar = m_args.axis == Qt::Vertical ? QRectF(0, (height() - t) / 2, width(), t)
                                                   : QRectF((width() - t) / 2, 0, t, height());
    p.setPen(Qt::NoPen);
    p.setBrush(m_bar.toColor());
    // The radius stays within half the thickness, so a bar still growing keeps round ends; at 3
    // pixels it is 1.5.
    p.drawRoundedRect(bar, std::min(2.0, t / 2), std::min(2.0, t / 2));
}

// ---- drag chip ----

DragChip::DragChip(const PageBlock& block, const theme::TavrixColors& colors, QWidget* parent)
    : QWidget(parent), m_kind(block.kind), m_colors(colors)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The margin around the box holds just the shadow, so no background may be filled in there.
    setAttribute(Qt::WA_NoSystemBackground);
    resize(sizeHint());
}

QSize DragChip::sizeHint() const
{
    const QFontMetricsF fm(blockFont(this, 12, 600));
    const double inner = 13 + 6 + fm.horizontalAdvance(label(m_kind)) + 1;
    // The cap of 260 covers the box without its shadow. A label 80 wide gives 13 + 6 + 80 + 1 =
    // 100, and 124 with padding; longer labels are elided when painted.
    const double w = std::min(260.0, 12 * 2 + inner);
    return QSize(int(std::ceil(w)) + kShadow * 2, int(std::ceil(8 * 2 + std::max(13.0, fm.height()))) + kShadow * 2);
}

void DragChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // A soft shadow: a few widening rings of falling strength.
    p.setPen(Qt::NoPen);
    // Each ring has the same faint alpha, but they overlap, so the shadow is darkest near the box.
    // The 3 pixel shift down makes it fall below the chip.
    for (int i = kShadow; i > 0; i -= 2) {
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), 8 + i, 8 + i);
    }
    p.setPen(QPen(color(m_colors.accent), 1.4));
    // Opaque body painted after the rings, covering the part of the shadow that lies under it.
    p.setBrush(color(m_colors.surfaceRaised));
    p.drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), 8, 8);
    const QRectF icon(box.left() + 12, box.center().y() - 6.5, 13, 13);
    paintGlyph(p, icon, kindGlyph(m_kind), color(m_colors.accent));
    const QFont f = blockFont(this, 12, 600);
    p.setFont(f);
    p.setPen(color(m_colors.text));
    const QRectF text(icon.right() + 6, box.top(), std::max(0.0, box.right() - 12 - icon.right() - 6), box.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(label(m_kind), Qt::ElideRight, text.width()));
}

} // namespace tavrin::widgets::page_blocks
