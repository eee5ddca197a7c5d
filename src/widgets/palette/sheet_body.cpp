/*
 * Lays out, paints and handles presses for a sheet body, and wraps such a body in a scroll of
 * capped height. One layout pass runs the sheet's callback, which fills the list of draw steps and
 * the list of hit rects; paintEvent replays the first and the mouse handlers use the second. The
 * lists hold for the width kept in m_laidWidth, so a new width needs a new pass, while relayout is
 * the call after the sheet's data changed. Actions made by once share the running marks kept with
 * the hits.
 */
#include "widgets/palette/sheet_body.h"

#include "widgets/palette/sheet_pieces.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QScrollBar>

#include <cmath>
#include <exception>
#include <utility>

namespace tavrin::widgets::palette {

SheetBody::SheetBody(const views::Look& look, LayOut layOut, QWidget* parent)
    : QWidget(parent), m_look(look), m_layOut(std::move(layOut))
{
    // Move events must come without a button held, or the cursor would not follow the controls.
    setMouseTracking(true);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SheetBody::addHit(const QString& key, const QRectF& rect, std::function<void()> onTap)
{
    m_hits.add({key, rect, {}, std::move(onTap)});
}

// The callback only appends, so the old steps, hits and kept drawing go first; otherwise a second
// pass would draw and hit everything twice. A body without a callback has height 0.
double SheetBody::layOutAt(double width)
{
    m_drawn.forget();
    m_steps.clear();
    m_hits.clear();
    m_laidWidth = width;
    return m_layOut ? m_layOut(*this, width) : 0;
}

void SheetBody::relayout()
{
    // Before the widget has a width, the panel's full width stands in. Heights round up, so 120.2
    // becomes 121 and the last row is not cut.
    const double width = this->width() > 0 ? this->width() : kPanelMaxWidth;
    const int height = int(std::ceil(layOutAt(width)));
    if (height != m_height) {
        m_height = height;
        updateGeometry();
        // Inside a scroll, the scroll asks for the new height: the panel
        // grows with its body.
        QWidget* viewport = parentWidget();
        // QScrollArea puts its widget inside the viewport, so the scroll is the grandparent of the
        // body.
        if (auto* scroll = qobject_cast<SheetScroll*>(viewport ? viewport->parentWidget() : nullptr)) {
            if (m_height != scroll->widget()->height())
                scroll->widget()->resize(scroll->viewport()->width(), m_height);
            scroll->updateGeometry();
        }
    }
    update();
}

// At the laid width the kept height answers at once. For another width the callback runs for real,
// and the hits, steps and laid width are put back afterwards; m_height stays untouched. The kept
// drawing is dropped, so the next paint replays the restored steps.
int SheetBody::heightForWidth(int width) const
{
    if (width == int(m_laidWidth))
        return m_height;
    // Measured on a copy of the lists: a size question changes nothing shown.
    auto* self = const_cast<SheetBody*>(this);
    const auto hits = m_hits;
    auto steps = std::move(self->m_steps);
    const double laid = m_laidWidth;
    const int height = int(std::ceil(self->layOutAt(width)));
    self->m_hits = hits;
    self->m_steps = std::move(steps);
    self->m_laidWidth = laid;
    return height;
}

QSize SheetBody::sizeHint() const { return {kPanelMaxWidth, heightForWidth(kPanelMaxWidth)}; }

// A change of height alone needs no new pass, which also stops the resize made in relayout from
// starting another one.
void SheetBody::resizeEvent(QResizeEvent*)
{
    if (width() != int(m_laidWidth))
        relayout();
}

void SheetBody::redraw()
{
    m_drawn.forget();
    update();
}

void SheetBody::paintEvent(QPaintEvent* event)
{
    if (width() != int(m_laidWidth))
        layOutAt(width());
    m_drawn.paint(*this, event->region(), [this](QPainter& p, const QRect&) {
        p.setRenderHint(QPainter::Antialiasing);
        for (const auto& step : m_steps) {
            // Saved and restored round each step, so a pen, clip or transform set by one does not
            // reach the next.
            p.save();
            step(p);
            p.restore();
        }
    });
}

void SheetBody::mousePressEvent(QMouseEvent* event)
{
    m_hits.press(event);
}

void SheetBody::mouseReleaseEvent(QMouseEvent* event)
{
    m_hits.release(event);
}

void SheetBody::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(m_hits.activeAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

std::function<void()> SheetBody::once(const QString& key, QString what, std::function<Task<void>()> call)
{
    QPointer<SheetBody> self(this);
    // The action may outlive the body, hence the guarded pointer. The mark is set before the call
    // starts, so a second press already finds it running.
    return [self, key, what = std::move(what), call = std::move(call)] {
        if (!self || self->running(key))
            return;
        self->m_hits.setRunning(key, true);
        fireAndLog(what, runOnce(self, key, call));
    };
}

// Static with arguments by value: the coroutine keeps its own key and call even when the body is
// deleted during the wait. A failure is held until the mark is cleared, as otherwise the control
// would stay blocked, and then passed on.
Task<void> SheetBody::runOnce(QPointer<SheetBody> self, QString key, std::function<Task<void>()> call)
{
    std::exception_ptr failed;
    try {
        co_await call();
    } catch (...) {
        failed = std::current_exception();
    }
    if (self)
        self->m_hits.setRunning(key, false);
    if (failed)
        std::rethrow_exception(failed);
}

// ---- the scroll around it ----

SheetScroll::SheetScroll(SheetBody* body, int cap, QWidget* parent) : QScrollArea(parent), m_body(body), m_cap(cap)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    QPalette clear = palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setWidget(body);
    // setWidget turns the body's fill on: the panel shows through instead.
    body->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stylePaletteScrollBar(verticalScrollBar(), body->look());
}

QSize SheetScroll::sizeHint() const
{
    // With a cap of 280, a body 150 high asks for 150 and one 400 high asks for 280 and scrolls.
    const int width = viewport()->width() > 0 ? viewport()->width() : kPanelMaxWidth;
    return {kPanelMaxWidth, std::min(m_cap, m_body->heightForWidth(width))};
}

QSize SheetScroll::minimumSizeHint() const { return {0, std::min(m_cap, 40)}; }

// ---- painting helpers ----

void paintGlyphIn(QPainter& p, const QRectF& square, Glyph glyph, const QColor& color)
{
    paintGlyph(p, square, glyph, color);
}

double textWidth(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

// The 20 px are 10 on each side of the centred label: a text 31.4 wide gives 32 + 20 = 52.
double miniButtonWidth(const views::Look& look, const QString& label)
{
    return std::ceil(textWidth(label, look.font(11, QFont::DemiBold))) + 20;
}

// An inactive button ignores both ink and fill: faint label, plain border, nothing behind it.
void paintMiniButton(QPainter& p, const QRectF& rect, const views::Look& look, const QString& label, quint32 ink,
                     bool active, double fill)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const quint32 shown = active ? ink : look.colors.textFaint;
    p.setBrush(active && fill > 0 ? theme::withOpacity(ink, fill) : QColor(Qt::transparent));
    p.setPen(QPen(active ? theme::withOpacity(ink, 0.45) : theme::color(look.colors.border), 1));
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    views::drawLine(p, rect, label, look.font(11, QFont::DemiBold), theme::color(shown), Qt::AlignCenter);
    p.restore();
}

QFont sectionFont(const views::Look& look)
{
    QFont f = look.font(10, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
}

QVBoxLayout* sheetColumn(QWidget* sheet)
{
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QLabel* plainLabel(const QString& text, const QFont& font, quint32 ink, QWidget* parent)
{
    QLabel* label = makePlainLabel(font, ink, parent);
    label->setText(text);
    return label;
}

} // namespace tavrin::widgets::palette
