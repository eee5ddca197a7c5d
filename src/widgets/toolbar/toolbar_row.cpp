/*
 * Keeps a list of controls, lays them out left to right and turns mouse, wheel and tooltip events
 * into calls on them. setControls replaces the list, drops widgets and anchors that have lost
 * their control, then runs layoutRow, which fills m_left; rectAt combines that with the scroll
 * offset, and painting, hit tests and child placement all go through it. A press is remembered by
 * key and zone, becomes a drag or is checked again on release, and only then runs the tap. The
 * offset changes in setOffset and layoutRow, which both move the children and refresh the edge
 * fades afterwards.
 */
#include "widgets/toolbar/toolbar_row.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

// Sideways travel in pixels that turns a press into a drag. The test is strict, so a move of
// exactly 6 still counts as a tap.
constexpr double kDragSlop = 6;

// A child of its own because Qt paints children over their parent: fades drawn in the row's
// paintEvent would lie under an embedded text field.
class RowFades : public QWidget {
    Q_OBJECT

public:
    explicit RowFades(ToolbarRow* row) : QWidget(row), m_row(row)
    {
        // The fades cover the whole row, so without this they would take each press and wheel turn
        // meant for the controls.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The edges are read at paint time, so after a change the row only has to ask for a
        // repaint.
        paintRowFades(p, QRectF(rect()), m_row->edges());
    }

private:
    ToolbarRow* m_row;
};

} // namespace

// ---- controls ----

int ToolbarControl::zoneAt(QPointF, const ToolbarLook&) const
{
    // By default a control has no zone, so a gap or divider is never tappable and shows no
    // tooltip.
    return -1;
}

QString ToolbarControl::tooltip(int) const
{
    return {};
}

std::function<void()> ToolbarControl::tap(int) const
{
    return {};
}

QSize ToolIconControl::size(const ToolbarLook& look) const
{
    return {look.metrics->toolButtonSize, look.metrics->toolButtonSize};
}

int ToolIconControl::zoneAt(QPointF, const ToolbarLook&) const
{
    return m_icon.interactive ? 0 : -1;
}

QString ToolIconControl::tooltip(int zone) const
{
    if (zone != 0)
        return {};
    return m_icon.tooltipNow ? m_icon.tooltipNow() : m_icon.tooltip;
}

std::function<void()> ToolIconControl::tap(int zone) const
{
    // An icon without onTap gives an empty function, which the row tests before it records a press
    // or shows the hand cursor.
    return zone == 0 ? m_icon.onTap : std::function<void()>();
}

void ToolIconControl::paint(QPainter& p, const QRectF& rect, const ToolbarLook& look, int pressedZone) const
{
    ToolIconState state;
    // The look follows the callback alone: an icon with no onTap is painted as disabled.
    state.enabled = bool(m_icon.onTap);
    state.active = m_icon.active;
    state.danger = m_icon.danger;
    state.tint = m_icon.tint;
    state.pressed = pressedZone == 0;
    paintToolIcon(p, rect, m_icon.glyph, look.metrics->toolIconSize, toolIconLook(state, look.colors), look.colors);
}

QSize DividerControl::size(const ToolbarLook&) const
{
    return {kDividerSlot, 16};
}

void DividerControl::paint(QPainter& p, const QRectF& rect, const ToolbarLook& look, int) const
{
    paintToolbarDivider(p, rect, look.colors);
}

QSize GlyphMarkControl::size(const ToolbarLook&) const
{
    return {m_size, m_size};
}

void GlyphMarkControl::paint(QPainter& p, const QRectF& rect, const ToolbarLook&, int) const
{
    // With no glyph nothing is painted, but the control still takes its width in the row.
    if (m_glyph)
        m_glyph(p, rect, QColor::fromRgba(m_color));
}

// ---- the row ----

ToolbarRow::ToolbarRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ToolbarRow"));
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    m_fades = new RowFades(this);
}

void ToolbarRow::setControls(ToolbarControls controls, ToolbarLook look)
{
    m_controls = std::move(controls);
    m_look = std::move(look);
    QSet<QString> keys;
    QSet<QWidget*> shown;
    for (const auto& control : std::as_const(m_controls)) {
        keys.insert(control->key());
        if (QWidget* w = control->widget())
            shown.insert(w);
    }
    // Kept widgets are matched by pointer, not by key: one lives on only if a control in the new
    // list returns it. A widget passed to keepWidget must therefore be in the next list, or it is
    // deleted here. Entries whose widget has already gone are null, and deleting null does
    // nothing.
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (!it.value() || !shown.contains(it.value())) {
            delete it.value().data();
            it = m_kept.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_anchors.begin(); it != m_anchors.end();) {
        if (!keys.contains(it.key())) {
            delete it.value().data();
            it = m_anchors.erase(it);
        } else {
            ++it;
        }
    }
    // Only the press is dropped. m_dragFrom stays, so a drag can go on across a rebuild.
    if (m_pressKey && !keys.contains(*m_pressKey))
        m_pressKey.reset();
    layoutRow();
}

QWidget* ToolbarRow::keptWidget(const QString& key) const
{
    return m_kept.value(key);
}

// Reparenting gives the row ownership and hides the widget until placeChildren shows it again.
void ToolbarRow::keepWidget(const QString& key, QWidget* widget)
{
    widget->setParent(this);
    m_kept.insert(key, widget);
}

std::optional<QRectF> ToolbarRow::rectOf(const QString& key) const
{
    for (int i = 0; i < m_controls.size(); ++i)
        if (m_controls[i]->key() == key)
            return rectAt(i);
    return std::nullopt;
}

const ToolbarControl* ToolbarRow::control(const QString& key) const
{
    for (const auto& control : m_controls)
        if (control->key() == key)
            return control.get();
    return nullptr;
}

double ToolbarRow::extent() const
{
    return rowScrollExtent(m_contentWidth, width());
}

void ToolbarRow::setOffset(double offset)
{
    // std::clamp needs an upper bound that is not below the lower one, so extent() must not be
    // negative.
    const double clamped = std::clamp(offset, 0.0, extent());
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    placeChildren();
    updateEdges();
    update();
}

std::optional<QString> ToolbarRow::pressedKey() const
{
    return m_pressKey;
}

QWidget* ToolbarRow::anchorFor(const QString& key)
{
    // The entry is null for a new key and also when the anchor was destroyed elsewhere; both cases
    // make a new one.
    QPointer<QWidget>& anchor = m_anchors[key];
    if (!anchor) {
        anchor = new QWidget(this);
        anchor->setObjectName(QStringLiteral("anchor:") + key);
        anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
        anchor->setAttribute(Qt::WA_NoSystemBackground);
        anchor->setFocusPolicy(Qt::NoFocus);
    }
    // For a key not in the row the anchor keeps the geometry it has, and the next setControls
    // deletes it unless the key is in the new list.
    if (const auto r = rectOf(key))
        anchor->setGeometry(r->toAlignedRect());
    anchor->show();
    // Put at the bottom of the stack so that it does not cover an embedded widget.
    anchor->lower();
    return anchor;
}

QRectF ToolbarRow::rectAt(int index) const
{
    const QSize size = m_controls[index]->size(m_look);
    // Rounded down to a whole pixel: a control 25 high in a row 40 high gets top 7, not 7.5.
    const double top = std::floor((height() - size.height()) / 2.0);
    return {m_left[index] - m_offset, top, double(size.width()), double(size.height())};
}

void ToolbarRow::layoutRow()
{
    m_left.clear();
    double x = kRowPadding;
    for (const auto& control : std::as_const(m_controls)) {
        m_left.append(x);
        x += control->size(m_look).width();
    }
    // x started at the padding, which is taken off again: widths 32 and 9 give a content width of
    // 41.
    m_contentWidth = x - kRowPadding;
    // A shorter list or a wider row can leave the old offset past the end: offset 80 with an
    // extent of 50 becomes 50.
    m_offset = std::clamp(m_offset, 0.0, extent());
    placeChildren();
    updateEdges();
    update();
}

void ToolbarRow::placeChildren()
{
    for (int i = 0; i < m_controls.size(); ++i) {
        if (QWidget* w = m_controls[i]->widget()) {
            if (w->parent() != this)
                w->setParent(this);
            w->setGeometry(rectAt(i).toAlignedRect());
            w->show();
        }
    }
    for (auto it = m_anchors.cbegin(); it != m_anchors.cend(); ++it)
        if (it.value())
            if (const auto r = rectOf(it.key()))
                it.value()->setGeometry(r->toAlignedRect());
    m_fades->setGeometry(rect());
    // A widget adopted above is stacked on top of its siblings, so the fades are raised last.
    m_fades->raise();
}

void ToolbarRow::updateEdges()
{
    const RowEdges edges = rowEdges(m_offset, 0, extent());
    if (edges == m_edges)
        return;
    m_edges = edges;
    m_fades->update();
}

// The first control whose rect holds the point wins. QRectF counts its edges as inside, so where
// rects 10 to 42 and 42 to 74 meet, x = 42 belongs to the left one. A hit can have an index and
// still zone -1, so callers check both.
ToolbarRow::Hit ToolbarRow::hitAt(QPointF point) const
{
    for (int i = 0; i < m_controls.size(); ++i) {
        const QRectF r = rectAt(i);
        if (r.contains(point))
            return {i, m_controls[i]->zoneAt(point - r.topLeft(), m_look)};
    }
    return {};
}

void ToolbarRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setClipRect(rect());
    for (int i = 0; i < m_controls.size(); ++i) {
        const QRectF r = rectAt(i);
        // The 12 px margin keeps a control that is just out of view painted, so anything it draws
        // slightly outside its rect still shows.
        if (r.right() < -12 || r.left() > width() + 12)
            continue;
        const bool pressed = m_pressKey && *m_pressKey == m_controls[i]->key();
        m_controls[i]->paint(p, r, m_look, pressed ? m_pressZone : -1);
    }
}

void ToolbarRow::resizeEvent(QResizeEvent*)
{
    // The lefts do not depend on the row's size, but the offset limit, the fades and the vertical
    // centring do.
    layoutRow();
}

void ToolbarRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Set even when nothing tappable is hit, so a drag can start on a gap or a disabled icon.
    m_dragFrom = event->position();
    m_dragOffset = m_offset;
    m_dragging = false;
    const Hit hit = hitAt(event->position());
    if (hit.index >= 0 && hit.zone >= 0 && m_controls[hit.index]->tap(hit.zone)) {
        m_pressKey = m_controls[hit.index]->key();
        m_pressZone = hit.zone;
        update();
    }
}

void ToolbarRow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        // Measured from the press, not from the last move, so the content follows the pointer:
        // pressed at x 100 with offset 30, a move to x 80 gives offset 50.
        const double dx = event->position().x() - m_dragFrom->x();
        // A row that fits never starts a drag, so there the press survives any movement.
        if (!m_dragging && std::abs(dx) > kDragSlop && extent() > 0) {
            m_dragging = true;
            m_pressKey.reset();
            update();
        }
        if (m_dragging)
            setOffset(m_dragOffset - dx);
        return;
    }
    const Hit hit = hitAt(event->position());
    const bool tappable = hit.index >= 0 && hit.zone >= 0 && m_controls[hit.index]->tap(hit.zone);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ToolbarRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<QString> key = m_pressKey;
    const int zone = m_pressZone;
    // The press is cleared before the tap runs, so a rebuild caused by the tap finds none pending.
    m_pressKey.reset();
    m_dragFrom.reset();
    const bool dragged = m_dragging;
    m_dragging = false;
    update();
    if (!key || dragged)
        return;
    // Looked up afresh because the row may have been rebuilt since the press; the tap that runs is
    // the current control's.
    const Hit hit = hitAt(event->position());
    if (hit.index < 0 || m_controls[hit.index]->key() != *key || hit.zone != zone)
        return;
    // A copy: the tap may rebuild the row.
    const std::shared_ptr<const ToolbarControl> control = m_controls[hit.index];
    if (const std::function<void()> tap = control->tap(zone))
        tap();
}

void ToolbarRow::leaveEvent(QEvent*)
{
    unsetCursor();
}

void ToolbarRow::wheelEvent(QWheelEvent* event)
{
    // A wheel notch (120) moves 100 px; a positive delta scrolls forward.
    const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) * (-100.0 / 120.0)
                                                       : -QPointF(event->pixelDelta());
    if (extent() <= 0) {
        // Left to the parent, which may scroll instead. A row that can scroll accepts the event
        // even at its ends.
        event->ignore();
        return;
    }
    event->accept();
    setOffset(rowWheelOffset(m_offset, extent(), delta));
}

bool ToolbarRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        const QString text = hit.index >= 0 && hit.zone >= 0 ? m_controls[hit.index]->tooltip(hit.zone) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            // An ignored tooltip event is offered to the parent widget next.
            event->ignore();
        } else {
            // The rect makes Qt hide the tip once the pointer leaves this control.
            QToolTip::showText(help->globalPos(), plainToolTip(text), this, rectAt(hit.index).toAlignedRect());
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace tavrin::widgets

#include "toolbar_row.moc"
