/*
 * Builds the labels, buttons and chip rows that several sheets share, painting the buttons and
 * chips by hand from the colours and fonts of a Look. The chip row derives each position from the
 * measured label widths and the scroll offset, and uses the same rectangles for painting and for
 * clicks. The plain-text labels carry their ink in their own palette, and the padded one restores
 * its margins after style changes.
 */
#include "widgets/palette/sheet_pieces.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace tavrin::widgets::palette {

namespace {

constexpr double kChipGap = 6;
QFont chipFont(const views::Look& look) { return look.font(11); }

} // namespace

QLabel* makePlainLabel(const QFont& font, quint32 ink, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, theme::color(ink));
    label->setPalette(pal);
    return label;
}

PaddedLabel::PaddedLabel(QMargins padding, QWidget* parent) : QLabel(parent), m_padding(padding)
{
    setContentsMargins(m_padding);
}

// The base class goes first, because the margins are lost while it handles the polish or style
// change. Comparing first avoids setting margins that are still in place.
bool PaddedLabel::event(QEvent* event)
{
    const bool done = QLabel::event(event);
    if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) && contentsMargins() != m_padding)
        setContentsMargins(m_padding);
    return done;
}

// Comes back without text, which the caller sets. Long messages wrap inside the padding.
QLabel* makeSheetNote(const views::Look& look, double px, quint32 ink, QMargins padding, QWidget* parent)
{
    auto* label = new PaddedLabel(padding, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(look.font(px));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, theme::color(ink));
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// ---- buttons ----

SheetButton::SheetButton(const QString& label, Kind kind, const views::Look& look, QWidget* parent,
                         std::optional<Glyph> glyph)
    : QAbstractButton(parent), m_kind(kind), m_look(look), m_glyph(glyph)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab but not focused by a click, so a text field keeps the keyboard when the
    // button is clicked.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SheetButton::sizeHint() const
{
    const QFontMetrics metrics(m_look.font(13, QFont::DemiBold));
    // An 18 px glyph and an 8 px gap, the same sum as in paintEvent. A label 60 wide with a glyph
    // asks for 26 + 60 + 32 = 118.
    const int glyph = m_glyph ? 18 + 8 : 0;
    return {glyph + metrics.horizontalAdvance(text()) + 32, metrics.height() + 28};
}

void SheetButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SheetButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SheetButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_look.colors;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isEnabled();
    quint32 ink = c.textMuted;
    if (m_kind == Kind::filled) {
        p.setPen(Qt::NoPen);
        // Filled buttons show their state by opacity: 1.0 at rest, 0.9 under the pointer, 0.3 when
        // disabled. Text buttons get a background only while hovered and enabled.
        p.setBrush(theme::withOpacity(c.accent, on ? (m_hover ? 0.9 : 1.0) : 0.3));
        p.drawRoundedRect(box, 10, 10);
        ink = c.background;
    } else if (m_hover && on) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(c.text, 0.06));
        p.drawRoundedRect(box, 10, 10);
    }
    const QFont font = m_look.font(13, QFont::DemiBold);
    const QFontMetrics metrics(font);
    const double glyph = m_glyph ? 18 + 8 : 0;
    const double width = glyph + metrics.horizontalAdvance(text());
    // Glyph and label are centred as one block. In a button 200 wide with a 74 px label and a
    // glyph, the block is 100 wide, so the glyph starts at 50 and the label at 76.
    double x = (this->width() - width) / 2;
    const QColor color = on ? theme::color(ink) : theme::withOpacity(ink, 0.5);
    if (m_glyph) {
        paintGlyph(p, QRectF(x, (height() - 18) / 2.0, 18, 18), *m_glyph, color);
        x += glyph;
    }
    views::drawLine(p, QRectF(x, 0, this->width() - x, height()), text(), font, color);
}

// ---- chips ----

ChipRow::ChipRow(const views::Look& look, QWidget* parent) : QWidget(parent), m_look(look)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ChipRow::setChips(QList<Chip> chips)
{
    m_chips = std::move(chips);
    // New chips may be narrower than the old ones, so the offset is pulled back into range: at
    // offset 80, content of 250 in a row of 200 leaves 50.
    m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, contentWidth() - width()));
    updateGeometry();
    update();
}

double ChipRow::chipWidth(int index) const
{
    return QFontMetricsF(chipFont(m_look)).horizontalAdvance(m_chips[index].label) + 16;
}

double ChipRow::contentWidth() const
{
    double x = 0;
    // The gap comes before each chip but the first, so three chips have two gaps.
    for (int i = 0; i < m_chips.size(); ++i)
        x += chipWidth(i) + (i ? kChipGap : 0);
    return x;
}

// The index must be valid; it is not checked. Unscrolled, with a first chip 50 wide, the second
// starts at 50 + 6 = 56.
QRectF ChipRow::chipRect(int index) const
{
    double x = -m_scroll;
    for (int i = 0; i < index; ++i)
        x += chipWidth(i) + kChipGap;
    return {x, 0, chipWidth(index), double(height())};
}

QSize ChipRow::sizeHint() const
{
    const QFontMetrics metrics(chipFont(m_look));
    return {int(contentWidth()), metrics.height() + 8 + 2};
}

void ChipRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_look.colors;
    for (int i = 0; i < m_chips.size(); ++i) {
        // Half a pixel inward keeps the 1 px border inside the chip's box.
        const QRectF box = chipRect(i).adjusted(0.5, 0.5, -0.5, -0.5);
        if (!box.intersects(rect()))
            continue;
        const bool on = m_chips[i].on;
        p.setPen(QPen(on ? theme::withOpacity(c.accent, 0.5) : theme::color(c.border), 1));
        p.setBrush(on ? theme::withOpacity(c.accent, 0.16) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 6, 6);
        views::drawLine(p, box, m_chips[i].label, chipFont(m_look), theme::color(on ? c.accent : c.textMuted),
                        Qt::AlignCenter);
    }
}

// The chip under the release decides, and a release in a gap does nothing. The loop ends after the
// tap because the list may have been replaced by it.
void ChipRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_chips.size(); ++i) {
        if (chipRect(i).contains(event->position())) {
            // A copy: the tap may set new chips.
            const std::function<void()> tap = m_chips[i].tap;
            if (tap)
                tap();
            return;
        }
    }
}

void ChipRow::wheelEvent(QWheelEvent* event)
{
    const double spare = contentWidth() - width();
    if (spare <= 0) {
        // With nothing to scroll, the event is left for the parent.
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    // Sideways movement wins; a plain wheel scrolls by its vertical turn. A usual notch of 120
    // moves the row 60 px.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    m_scroll = std::clamp(m_scroll - step / 2.0, 0.0, spare);
    update();
}

} // namespace tavrin::widgets::palette
