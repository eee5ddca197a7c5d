/*
 * Draws the shared parts of the bar and does the arithmetic of its sideways scroll. A tool icon
 * takes two steps: toolIconLook turns its state and the palette into colours and flags, and
 * paintToolIcon draws those without knowing the state. For the scroll, rowScrollExtent gives the
 * furthest offset, rowWheelOffset keeps a new offset within such a limit, and rowEdges tells which
 * ends hide something, which paintRowFades then darkens. Ring paintings go through keptPainting,
 * whose one store serves all its callers, so each kind of painting needs its own key prefix.
 */
#include "widgets/toolbar/toolbar_parts.h"

#include "theme/app_colors.h"
#include "theme/app_theme.h"

#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using theme::withOpacity;

// ---- the tool icon ----

QImage keptPainting(const QString& key, QSizeF size, qreal dpr, const std::function<void(QPainter&)>& draw)
{
    // Shared by all callers and not locked, so calls must stay on one thread. Only the pixel ratio
    // is added to the key; size, colours and whatever else changes the painting must be in it
    // already, or a wrong image comes back.
    static QHash<QString, QImage> kept;
    const QString full = key + QStringLiteral("@") + QString::number(dpr);
    const auto hit = kept.constFind(full);
    if (hit != kept.cend())
        return *hit;
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is stored and returned; copying an
        // image that is still being painted on would force a deep copy.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    // Emptying the whole store bounds it at 65 images without tracking their use. Images already
    // handed out stay valid, because QImage shares its data by reference count.
    if (kept.size() > 64)
        kept.clear();
    kept.insert(full, image);
    return image;
}

// Disabled comes first and ignores active, pressed, tint and danger. After that active wins over
// tinted, and tinted over plain; a press changes only the border, the glow and the round
// highlight, not the fill.
ToolIconLook toolIconLook(const ToolIconState& s, const theme::TavrixColors& c)
{
    const bool tinted = s.danger || s.tint.has_value();
    // An explicit tint wins over danger, and without either the accent is the palette's highlight.
    const quint32 accent = s.tint ? *s.tint : (s.danger && s.enabled ? c.danger : c.highlight);
    const bool highlighted = s.enabled && (s.active || tinted);
    const bool lit = s.enabled && (s.active || s.pressed);
    ToolIconLook look;
    if (!s.enabled) {
        look.fillFrom = withOpacity(c.surfaceRaised, 0.35);
        look.fillTo = withOpacity(c.surfaceRaised, 0.10);
        look.border = withOpacity(c.border, 0.20);
        look.glyph = withOpacity(c.textFaint, 0.35);
        return look;
    }
    if (s.active) {
        // A tinted icon keeps the weak fill of its resting look when active, so only the border
        // and the glow set it apart; an untinted one gets the stronger fill. The border is not set
        // here because an active icon is also lit and gets it below.
        look.fillFrom = withOpacity(accent, tinted ? 0.16 : 0.40);
        look.fillTo = withOpacity(accent, tinted ? 0.05 : 0.14);
        look.glyph = QColor::fromRgba(accent);
    } else if (highlighted) {
        look.fillFrom = withOpacity(accent, 0.16);
        look.fillTo = withOpacity(accent, 0.05);
        look.border = withOpacity(accent, 0.32);
        look.glyph = QColor::fromRgba(accent);
    } else {
        look.fillFrom = withOpacity(c.surfaceRaised, 0.90);
        look.fillTo = withOpacity(c.surfaceRaised, 0.25);
        look.border = withOpacity(c.border, 0.50);
        look.glyph = QColor::fromRgba(c.textMuted);
    }
    look.pressHighlight = s.pressed;
    if (lit) {
        look.border = withOpacity(c.highlight, s.active ? 0.95 : 0.75);
        look.borderWidth = 1.4;
        look.glow = true;
    }
    return look;
}

namespace {

// A centred shadow of 5 px blur and 0.4 px spread, drawn as rings of the
// blurred falloff outside the box. The rings go through a clip, which costs
// more than the rest of the bar: each size and colour is drawn once and kept.
constexpr int kGlowMargin = 10;

QImage glowImage(QSizeF box, quint32 highlight, qreal dpr)
{
    const QString key = QStringLiteral("glow/%1x%2/%3").arg(box.width()).arg(box.height()).arg(highlight);
    const QSizeF outer(box.width() + 2 * kGlowMargin, box.height() + 2 * kGlowMargin);
    return keptPainting(key, outer, dpr, [&](QPainter& p) {
        // The falloff is the tail of a Gaussian with a sigma of about 3.39 px, moved out by the
        // spread.
        constexpr double kSigma = 5 * 0.57735 + 0.5;
        constexpr double kSpread = 0.4;
        const QRectF inner(kGlowMargin, kGlowMargin, box.width(), box.height());
        QPainterPath around;
        around.addRect(QRectF(QPointF(0, 0), outer));
        QPainterPath inside;
        inside.addRoundedRect(inner, kToolIconRadius, kToolIconRadius);
        // Leaves the inside of the box empty: the icon's fills are translucent, and a glow beneath
        // them would show through.
        p.setClipPath(around.subtracted(inside));
        p.setBrush(Qt::NoBrush);
        // Ten rings of 1 px, at 0.5 to 9.5 px from the box, fill the margin side by side without
        // overlapping. The strength falls from about 0.49 at the first to about 0.004 at the last,
        // which gives alphas of about 0.11 and 0.001.
        for (double d = 0.5; d < kGlowMargin; d += 1) {
            const double strength = 0.5 * std::erfc((d - kSpread) / (kSigma * std::sqrt(2.0)));
            p.setPen(QPen(withOpacity(highlight, 0.22 * strength), 1));
            p.drawRoundedRect(inner.adjusted(-d, -d, d, d), kToolIconRadius + d, kToolIconRadius + d);
        }
    });
}

// A circle around the box's centre, left out of the box so the box keeps
// its look's fill.
void paintPressHighlight(QPainter& p, const QRectF& box, quint32 highlight)
{
    QPainterPath round;
    round.addEllipse(box.center(), kPressHighlightRadius, kPressHighlightRadius);
    QPainterPath inside;
    inside.addRoundedRect(box, kToolIconRadius, kToolIconRadius);
    p.fillPath(round.subtracted(inside), withOpacity(highlight, 0.16));
}

// Steps back by the margin so that the clear middle of the image lands exactly on the box.
void paintGlow(QPainter& p, const QRectF& box, quint32 highlight)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.drawImage(box.topLeft() - QPointF(kGlowMargin, kGlowMargin), glowImage(box.size(), highlight, dpr));
}

} // namespace

// The highlight and the glow lie outside the box and go first, so the fill and the border cover
// their soft inner edges.
void paintToolIcon(QPainter& p, const QRectF& box, const IconGlyph& glyph, double glyphSize, const ToolIconLook& look,
                   const theme::TavrixColors& colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (look.pressHighlight)
        paintPressHighlight(p, box, colors.highlight);
    if (look.glow)
        paintGlow(p, box, colors.highlight);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, look.fillFrom);
    fill.setColorAt(1, look.fillTo);
    // Half the pen's width, so the stroke stays within the box; the radius shrinks by the same
    // amount to keep the corners parallel. A lit border of 1.4 px is inset by 0.7 px and has a
    // radius of 5.3.
    const double inset = look.borderWidth / 2;
    const QRectF edge = box.adjusted(inset, inset, -inset, -inset);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, kToolIconRadius, kToolIconRadius);
    // Without clearing the brush, the border's rectangle would lay the translucent gradient down a
    // second time.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(look.border, look.borderWidth));
    p.drawRoundedRect(edge, kToolIconRadius - inset, kToolIconRadius - inset);
    if (glyph) {
        const QRectF glyphBox(box.center().x() - glyphSize / 2, box.center().y() - glyphSize / 2, glyphSize, glyphSize);
        glyph(p, glyphBox, look.glyph);
    }
    p.restore();
}

// ---- the bar ----

void paintToolbarDivider(QPainter& p, const QRectF& slot, const theme::TavrixColors& colors)
{
    // Whole pixels keep the line sharp while the row is scrolled: a slot starting at 100.5 puts it
    // at 106.
    const double x = std::floor(slot.left()) + 6;
    const double y = std::floor(slot.center().y() - 8);
    p.fillRect(QRectF(x, y, 1, 16), QColor::fromRgba(colors.borderSoft));
}

void paintToolbarFill(QPainter& p, const QRectF& rect, const theme::TavrixColors& colors)
{
    p.fillRect(rect, withOpacity(colors.surface, 0.75));
}

// ---- the scrolling row ----

double rowScrollExtent(double content, double viewport)
{
    // The padding counts at both ends: 500 px of controls in a viewport of 400 px scroll by 500 +
    // 16 - 400 = 116 px, and a row that fits scrolls by 0.
    return std::max(0.0, content + 2 * kRowPadding - viewport);
}

RowEdges rowEdges(double offset, double min, double max)
{
    // With a range of 0 to 116 the start counts as hidden above 2 and the end below 114. When
    // nothing scrolls, 0 is not below -2, so neither flag is set.
    return {offset > min + 2, offset < max - 2};
}

double rowWheelOffset(double offset, double max, QPointF delta)
{
    const double step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    // From offset 10, a delta of (3, -5) gives 5. The upper bound is raised to at least 0 because
    // std::clamp is undefined when its bounds are reversed.
    return std::clamp(offset + step, 0.0, std::max(0.0, max));
}

void paintRowFades(QPainter& p, const QRectF& row, const RowEdges& edges)
{
    const QColor dark(0, 0, 0, qRound(255 * 0.3));
    const QColor clear(0, 0, 0, 0);
    if (edges.startHidden) {
        QLinearGradient g(row.left(), 0, row.left() + kRowFadeWidth, 0);
        g.setColorAt(0, dark);
        g.setColorAt(1, clear);
        p.fillRect(QRectF(row.left(), row.top(), kRowFadeWidth, row.height()), g);
    }
    if (edges.endHidden) {
        QLinearGradient g(row.right() - kRowFadeWidth, 0, row.right(), 0);
        g.setColorAt(0, clear);
        g.setColorAt(1, dark);
        p.fillRect(QRectF(row.right() - kRowFadeWidth, row.top(), kRowFadeWidth, row.height()), g);
    }
}

// ---- the popover action ----

namespace {
QFont actionFont()
{
    QFont font = theme::AppTheme::bodyFont(12);
    font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

void paintPopoverAction(QPainter& p, const QRectF& rect, const QString& label, bool enabled,
                        const theme::TavrixColors& colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(colors.border), 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel centres the 1 px pen on the pixels at the edge, so the outline is sharp and
    // not cut off.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    p.setFont(actionFont());
    p.setPen(enabled ? QColor::fromRgba(colors.textMuted) : withOpacity(colors.textFaint, 0.5));
    p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, label);
    p.restore();
}

PopoverAction::PopoverAction(QString label, std::function<void()> onTap, QWidget* parent)
    : ConsumerWidget(parent), m_label(std::move(label)), m_onTap(std::move(onTap))
{
    // A click leaves the keyboard focus where it was, for example in a text field.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

QSize PopoverAction::sizeHint() const
{
    // Measured with the font the painter uses. The size policy makes the height binding, while the
    // width may grow to fill the popover.
    const QFontMetrics fm(actionFont());
    return {fm.horizontalAdvance(m_label) + 24, fm.height() + 14};
}

void PopoverAction::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    // The colours are used only in paintEvent, so a change of palette needs a repaint but no new
    // layout.
    update();
}

void PopoverAction::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPopoverAction(p, QRectF(rect()), m_label, isActionEnabled(), m_colors);
}

void PopoverAction::mousePressEvent(QMouseEvent* event)
{
    // QWidget's own handler ignores a press, which would pass it on to the parent.
    event->accept();
}

void PopoverAction::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the button cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // The tap may close the popover and destroy this widget along with m_onTap, so a copy is
        // run and no member is touched afterwards.
        const auto tap = m_onTap;
        tap();
    }
}

// Rich text would fold runs of spaces and line breaks; the pre style keeps them. Escaping turns "a
// < b" into text with an entity, which is shown as typed again.
QString plainToolTip(const QString& text)
{
    // Forced rich text with the text escaped shows every character as typed.
    return QStringLiteral("<qt style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace tavrin::widgets
