/*
 * Runs a section widget in two stages: a layout pass fills one list of paint steps and one of hit
 * rects, and the event handlers then work from those lists. A refresh calls pull in a build pass
 * and then lays out; a resize or a change of hover only lays out again. Both lists are emptied
 * before layOut runs, so it must add its steps and hits anew. The submitting text field and the
 * drawing helpers at the end stand apart from that cycle.
 */
#include "widgets/inspector/painted_section.h"

#include "theme/app_colors.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/toolbar/toolbar_parts.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::inspector {

double PaintedSection::layOutHeader(double width, const QString& label, const QString& count, const QString& hideTip,
                                    models::PageSection section)
{
    const theme::TavrixColors& c = colors();
    const QRectF header(0, 0, width, 26);
    // The steps run later, in paintEvent, so they capture the rect, texts and colours by value.
    paintWith([header, label, count, c](QPainter& p) {
        QFont f = px(10.5, QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        p.setFont(f);
        p.setPen(theme::color(c.textMuted));
        p.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, label);
        if (!count.isEmpty()) {
            p.setPen(theme::color(c.textFaint));
            p.drawText(header.adjusted(QFontMetricsF(f).horizontalAdvance(label) + 8, 0, 0, 0),
                       Qt::AlignLeft | Qt::AlignVCenter, count);
        }
    });
    const QRectF close(width - 26, 0, 26, 26);
    paintWith([close, c](QPainter& p) { paintGlyphAt(p, close.center(), 14, Glyph::close, theme::color(c.textFaint)); });
    QPointer<PaintedSection> self(this);
    // The context is read when the tap happens, not captured here, so a context that arrived after
    // the layout supplies the write.
    addHit(QStringLiteral("hide"), close, hideTip, [self, section] {
        if (self && self->context().writes && self->context().writes->hideSection)
            self->context().writes->hideSection(section);
    });
    return 30;
}

PaintedSection::PaintedSection(const SectionContext& context, QWidget* parent)
    : SectionView(parent), m_context(context), m_ref(this)
{
    setMouseTracking(true);
    m_ref.setOnChange([this](WidgetRef::Phase) { requestRefresh(); });
    m_tipTimer = new QTimer(this);
    m_tipTimer->setSingleShot(true);
    m_tipTimer->setInterval(kTipDelayMs);
    connect(m_tipTimer, &QTimer::timeout, this, [this] { showTip(); });
    // Must be deferred: layOut is pure virtual and the subclass does not exist yet while this
    // constructor runs.
    requestRefresh();
}

namespace {

// Everything of a context a section draws from; the writes and the placed
// section maker are only called, so new ones alone change nothing shown.
bool showsAlike(const SectionContext& a, const SectionContext& b)
{
    // A field that a section draws from has to be compared here, or a change to it alone will not
    // redraw the section.
    return a.task == b.task && a.page == b.page && a.pageId == b.pageId && a.taskPage == b.taskPage &&
           a.layout == b.layout && a.pageText == b.pageText && a.checklist == b.checklist && a.canvas == b.canvas &&
           a.key == b.key && a.placed == b.placed && a.contentScale == b.contentScale;
}

} // namespace

void PaintedSection::setContext(const SectionContext& context)
{
    // Compared before the exchange overwrites m_context. The new context is stored even when it
    // looks alike, because taps call the writes it carries.
    const bool alike = showsAlike(m_context, context);
    const SectionContext previous = std::exchange(m_context, context);
    // The panel hands every section a new context on each of its changes.
    if (alike)
        return;
    contextChanged(previous);
    if (redrawsFor(previous))
        refreshNow();
}

ProviderContainer* PaintedSection::container()
{
    ProviderContainer& c = m_ref.container();
    return c.isDisposed() ? nullptr : &c;
}

QString PaintedSection::tooltipOf(const QString& key) const
{
    const Hit* h = hit(key);
    return h ? h->tooltip : QString();
}

void PaintedSection::requestRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // refreshNow may run before this timer fires and clear the flag, which makes the timer do
    // nothing. With this as the receiver, the call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshQueued)
            refreshNow();
    });
}

void PaintedSection::refreshNow()
{
    // Cleared before pull, so a change reported while pull runs can queue another refresh.
    m_refreshQueued = false;
    // Without a live container the layout still runs, on the values and colours read last.
    if (container()) {
        WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
        m_colors = m_ref.watch(theme::appColorsProvider);
        pull();
    }
    relayout();
}

void PaintedSection::relayout()
{
    const int before = m_height;
    layOutAt(width() > 0 ? width() : 300);
    if (m_height != before)
        updateGeometry();
    update();
}

void PaintedSection::layOutAt(double w)
{
    m_hits.clear();
    m_paint.clear();
    m_laidWidth = w;
    m_height = int(std::ceil(layOut(w)));
}

int PaintedSection::heightForWidth(int width) const
{
    // The height is cached for one width only. Another width reruns the whole layout, which also
    // replaces the paint steps and hits, hence the cast.
    if (width != m_laidWidth)
        const_cast<PaintedSection*>(this)->layOutAt(width);
    return m_height;
}

QSize PaintedSection::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

void PaintedSection::addHit(const QString& key, const QRectF& rect, QString tooltip, std::function<void()> onTap)
{
    m_hits.add({key, rect, std::move(tooltip), std::move(onTap)});
}

void PaintedSection::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(event->rect());
    for (const Step& step : m_paint) {
        // Null bounds mean the step is always drawn, as with the header's steps.
        if (!step.bounds.isNull() && !step.bounds.intersects(area))
            continue;
        p.save();
        step.draw(p);
        p.restore();
    }
}

void PaintedSection::resizeEvent(QResizeEvent*)
{
    // A change of height alone, such as the one updateGeometry can lead to, needs no new layout.
    if (width() != m_laidWidth)
        relayout();
}

void PaintedSection::mousePressEvent(QMouseEvent* event)
{
    m_hits.press(event);
}

void PaintedSection::mouseReleaseEvent(QMouseEvent* event)
{
    m_hits.release(event);
}

void PaintedSection::mouseMoveEvent(QMouseEvent* event)
{
    const Hit* under = m_hits.at(event->position());
    // The key is copied because relayout below empties the hits, after which the pointer from at()
    // no longer holds; that is also why hit(over) is looked up again at the end.
    const QString over = under ? under->key : QString();
    m_hoverPos = event->position();
    if (over != m_hover) {
        m_hover = over;
        QToolTip::hideText();
        const Hit* now = hit(over);
        // start() on a running timer begins the wait again, so moving from one control to the next
        // takes the full delay.
        if (now && !now->tooltip.isEmpty())
            m_tipTimer->start();
        else
            m_tipTimer->stop();
        relayout();
    }
    const Hit* h = hit(over);
    setCursor(h && h->onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PaintedSection::showTip()
{
    // A refresh during the delay may have moved or removed the control, so it is looked up again
    // by key and its rect tested.
    const Hit* h = hit(m_hover);
    if (!h || h->tooltip.isEmpty() || !m_hoverPos || !h->rect.contains(*m_hoverPos))
        return;
    QToolTip::showText(mapToGlobal(m_hoverPos->toPoint()), plainToolTip(h->tooltip), this, h->rect.toAlignedRect());
}

void PaintedSection::leaveEvent(QEvent*)
{
    m_tipTimer->stop();
    m_hoverPos.reset();
    if (!m_hover.isEmpty()) {
        m_hover.clear();
        relayout();
    }
}

bool PaintedSection::event(QEvent* event)
{
    // Tooltips come after their own delay (showTip), not the platform's.
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return SectionView::event(event);
}

// ---- the submitting field ----

SubmitTextEdit::SubmitTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
}

void SubmitTextEdit::setLineRange(int least, int most)
{
    m_least = least;
    m_most = most;
}

int SubmitTextEdit::wantedHeight() const
{
    const double line = QFontMetricsF(font()).lineSpacing();
    int lines = 0;
    // Counts wrapped lines, not just paragraphs; a block with no lines laid out yet counts as one.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    // A most of 0 or less lifts the upper limit: with a range of 1 to 4, six lines give 4; with 1
    // to 0 they give 6. Least must not exceed a positive most, as std::clamp requires.
    lines = std::clamp(lines, m_least, m_most > 0 ? m_most : std::max(m_least, lines));
    const QMargins m = contentsMargins();
    return int(std::ceil(lines * line + 2 * document()->documentMargin() + m.top() + m.bottom()));
}

void SubmitTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The key is consumed even when no onSubmit is set, so plain Enter adds no line.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        if (onSubmit)
            onSubmit();
        event->accept();
        return;
    }
    if (enter) {
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SubmitTextEdit::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (onFocusOut)
        onFocusOut();
}

// ---- drawing helpers ----

QColor checkInk(quint32 accent)
{
    return QColor::fromRgba(theme::relativeLuminance(accent) > 0.5 ? 0xFF141312 : 0xFFFAF8F5);
}

void paintTickBox(QPainter& p, const QRectF& box, bool done, const theme::TavrixColors& c, double radius, double border)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double half = border / 2;
    if (done) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(c.accent));
        p.drawRoundedRect(box, radius, radius);
        const double g = box.width() - 4;
        paintGlyph(p, QRectF(box.center().x() - g / 2, box.center().y() - g / 2, g, g), Glyph::check, checkInk(c.accent));
    } else {
        p.setPen(QPen(theme::color(c.textFaint), border));
        p.setBrush(Qt::NoBrush);
        // Moved in by half the border, 0.7 px at the default 1.4, so the stroke stays within the
        // box.
        p.drawRoundedRect(box.adjusted(half, half, -half, -half), radius, radius);
    }
    p.restore();
}

void paintGlyphAt(QPainter& p, const QPointF& centre, double size, Glyph glyph, const QColor& color)
{
    paintGlyph(p, QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size), glyph, color);
}

double textWidthOf(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

QString elided(const QString& text, const QFont& font, double width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace tavrin::widgets::inspector
