/*
 * Gives block editors their colours, their cached height and their way of handing on edits, and
 * adds a round tap target and small field helpers. The first show reads the watched values and
 * calls restyle(); later changes to them are gathered and read again on the next turn of the event
 * loop. Heights come from arrange(), which both measures and places, and are remembered per width
 * until content or a child's size changes.
 */
#include "widgets/inspector/page_blocks/painted_editor.h"

#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks/block_field.h"

#include <QEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace tavrin::widgets::page_blocks {

PaintedEditor::PaintedEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : BlockEditor(parent), m_block(block), m_onChanged(std::move(onChanged))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A watched value changed: read again on the next turn, once.
    m_ref.setOnChange([this](WidgetRef::Phase) {
        // The first change sets the flag and queues a read; further changes before that read
        // return here. The queued call is tied to this object, so Qt drops it if the editor is
        // destroyed first.
        if (std::exchange(m_readQueued, true))
            return;
        QMetaObject::invokeMethod(this, [this] {
            m_readQueued = false;
            readWatched();
        }, Qt::QueuedConnection);
    });
}

void PaintedEditor::readWatched()
{
    if (m_closing)
        return;
    {
        // The inner block ends the pass before restyle() runs, so only the reads happen inside it.
        WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
        m_colors = m_ref.watch(theme::appColorsProvider);
        readMore(m_ref);
    }
    m_read = true;
    restyle();
    update();
}

void PaintedEditor::showEvent(QShowEvent* e)
{
    BlockEditor::showEvent(e);
    // The scope is known only once the editor sits in its card.
    if (!m_read)
        readWatched();
}

int PaintedEditor::heightForWidth(int width) const
{
    if (const auto it = m_heights.constFind(width); it != m_heights.constEnd())
        return *it;
    // Nine widths are held at most; a miss after that empties the cache and starts again.
    if (m_heights.size() > 8)
        m_heights.clear();
    const int h = arrange(width, false);
    m_heights.insert(width, h);
    return h;
}

void PaintedEditor::relayout()
{
    // Cleared first, because updateGeometry() leads the parent to ask for the height again and an
    // old entry would answer with the former content's height.
    m_heights.clear();
    arrange(width(), true);
    updateGeometry();
    update();
}

// The cache is kept here, since a new width does not make heights stored for other widths wrong.
void PaintedEditor::resizeEvent(QResizeEvent*) { arrange(width(), true); }

bool PaintedEditor::event(QEvent* e)
{
    // A child asked for another height: place the children again, and pass
    // the request on to the card.
    if (e->type() == QEvent::LayoutRequest) {
        m_heights.clear();
        arrange(width(), true);
        updateGeometry();
    }
    return BlockEditor::event(e);
}

TapGlyph::TapGlyph(double glyphSize, double touchRadius, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_size(glyphSize), m_radius(touchRadius), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void TapGlyph::setLook(Glyph glyph, const QColor& ink, const QString& tooltip)
{
    m_glyph = glyph;
    m_ink = ink;
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    update();
}

QSize TapGlyph::sizeHint() const
{
    // The larger of glyph and touch circle, rounded up. A glyph of 13 with a radius of 12 gives a
    // side of 24.
    const int side = int(std::ceil(std::max(m_size, 2 * m_radius)));
    return {side, side};
}

void TapGlyph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    if (m_disc.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_disc);
        p.drawEllipse(c, m_size / 2 + 3, m_size / 2 + 3);
    }
    paintGlyph(p, QRectF(c.x() - m_size / 2, c.y() - m_size / 2, m_size, m_size), m_glyph, m_ink);
}

void TapGlyph::mouseReleaseEvent(QMouseEvent* e)
{
    // Measured from the centre, so the corners of the square do not act: with a side of 24 they
    // are about 17 away, beyond the radius of 12.
    const QPointF d = e->position() - QRectF(rect()).center();
    if (e->button() == Qt::LeftButton && std::hypot(d.x(), d.y()) <= m_radius)
        tap();
}

void PaintedEditor::emitBlock(const models::PageBlock& block)
{
    // Kept before showHeld(), which by default restyles from m_block. While closing, the view is
    // left alone and the block only goes to the owner.
    m_block = block;
    if (!closing())
        showHeld();
    if (m_onChanged)
        m_onChanged(block);
}

void PaintedEditor::settleFields()
{
    // Set before flushing, because flushed text comes back through the fields' callbacks, and
    // those check closing() to avoid rebuilding the view.
    m_closing = true;
    for (BlockField* field : findChildren<BlockField*>())
        field->flushPending();
}

void discard(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

void retireField(BlockField* field)
{
    if (!field)
        return;
    BlockFieldParams params = field->params();
    // The callback is removed before the field is discarded, so text still pending has no one to
    // report to.
    params.onChanged = {};
    field->setParams(std::move(params));
    discard(field);
}

BlockTextStyle fieldStyle(double size, quint32 ink, QFont::Weight weight)
{
    BlockTextStyle style;
    style.size = size;
    style.weight = weight;
    style.color = theme::color(ink);
    return style;
}

} // namespace tavrin::widgets::page_blocks
