/*
 * Paints the faces of the toolbar's task controls and measures the ones that size themselves to
 * their text. The icon faces go through paintToolIcon and differ in the look they hand it, chosen
 * by whether a task and a value are present. The state chip and the status line each pair a size
 * function with a painter; both halves must keep the same font, glyph size and gaps, or the text
 * no longer fits its rectangle. LockedTimeLine joins a stored task, the watched colours and the
 * clock into one such status line.
 */
#include "widgets/toolbar/block_faces.h"

#include "models/tasks/block_lock.h"
#include "state/workspace/timeline_viewport.h"
#include "theme/app_colors.h"

#include "widgets/timeline/timeline_painters.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tavrin::widgets {

using models::TaskPriority;
using theme::withOpacity;

namespace {

constexpr double kGlyphSize = 16;

// Indexed by the numeric value of the priority, so the rows must stay in the order of the
// enumerators. Colours are 0xAARRGGBB.
const PriorityLook kLooks[] = {
    {Glyph::flagOutline, 0xFF6C6880, "No priority"},
    {Glyph::expandMore, 0xFF4C8BF5, "Low priority"},
    {Glyph::remove, 0xFFF5A623, "Medium priority"},
    {Glyph::doubleUp, 0xFFEF4A6E, "High priority"},
    {Glyph::flame, 0xFFFF3D00, "Anyhow — no matter what"},
};

QFont chipFont()
{
    QFont f;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

void paintBox(QPainter& p, const QRectF& box, Glyph glyph, bool enabled, const theme::TavrixColors& colors,
              std::optional<QColor> glyphColor = std::nullopt)
{
    ToolIconLook look = toolIconLook({.enabled = enabled}, colors);
    if (glyphColor)
        look.glyph = *glyphColor;
    paintToolIcon(p, box, iconGlyph(glyph), kGlyphSize, look, colors);
}

} // namespace

const PriorityLook& priorityLook(TaskPriority priority)
{
    // The clamp keeps a number outside the table from reading past it: 7 gives the last row, -1
    // the first.
    return kLooks[std::clamp(int(priority), 0, 4)];
}

void paintTintedFace(QPainter& p, const QRectF& box, Glyph glyph, quint32 tint, const theme::TavrixColors& colors)
{
    ToolIconLook look;
    look.fillFrom = withOpacity(tint, 0.40);
    look.fillTo = withOpacity(tint, 0.14);
    look.border = withOpacity(tint, 0.55);
    // fromRgba keeps the alpha byte of the tint; QColor's plain constructor from a number would
    // drop it.
    look.glyph = QColor::fromRgba(tint);
    paintToolIcon(p, box, iconGlyph(glyph), kGlyphSize, look, colors);
}

void paintPriorityFace(QPainter& p, const QRectF& box, std::optional<TaskPriority> priority,
                       const theme::TavrixColors& colors)
{
    // No task and no priority share the outlined flag; only the enabled state of the look tells
    // them apart.
    if (!priority)
        return paintBox(p, box, Glyph::flagOutline, false, colors);
    if (*priority == TaskPriority::none)
        return paintBox(p, box, Glyph::flagOutline, true, colors);
    const PriorityLook& look = priorityLook(*priority);
    paintTintedFace(p, box, look.glyph, look.color, colors);
}

void paintThemeFace(QPainter& p, const QRectF& box, std::optional<quint32> color, const theme::TavrixColors& colors)
{
    // The frame is painted with an empty glyph, as the disc drawn below takes the glyph's place.
    paintToolIcon(p, box, {}, kGlyphSize, toolIconLook({.enabled = bool(color)}, colors), colors);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color ? QColor::fromRgba(*color) : withOpacity(colors.textFaint, 0.25));
    const QPointF c = box.center();
    // These are radii: 16 / 2 = 8 each way gives a disc 16 across, as wide as a glyph.
    p.drawEllipse(c, kGlyphSize / 2, kGlyphSize / 2);
    p.restore();
}

QSizeF stateChipSize(const QString& label)
{
    const double text = QFontMetricsF(chipFont()).horizontalAdvance(label);
    // Left padding, glyph, gap, text, right padding. A text 40.3 wide gives 73.3, rounded up to
    // 74, so turning the size into whole pixels later can't clip the label.
    return {std::ceil(8 + 13 + 4 + text + 8), 26};
}

void paintStateChip(QPainter& p, const QRectF& rect, Glyph glyph, const QString& label, bool pressed,
                    const theme::TavrixColors& colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(colors.accent, 0.5), 1));
    p.setBrush(withOpacity(colors.accent, pressed ? 0.26 : 0.16));
    // Half a pixel inwards, so the 1-pixel border is centred inside the rectangle and isn't cut at
    // its edges.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const QRectF glyphBox(rect.left() + 8, rect.center().y() - 6.5, 13, 13);
    paintGlyph(p, glyphBox, glyph, QColor::fromRgba(colors.accent));
    p.setFont(chipFont());
    p.setPen(QColor::fromRgba(colors.accent));
    p.drawText(QRectF(glyphBox.right() + 4, rect.top(), rect.right() - glyphBox.right() - 4, rect.height()),
               Qt::AlignVCenter | Qt::AlignLeft, label);
    p.restore();
}

QFont statusFont()
{
    return tabularFont(12, QFont::DemiBold);
}

QSizeF statusLineSize(const QString& text)
{
    // Glyph, gap and text with no padding, since the line has no frame: a text 50.2 wide gives
    // 70.2, rounded up to 71.
    return {std::ceil(14 + 6 + QFontMetricsF(statusFont()).horizontalAdvance(text)), 26};
}

void paintStatusLine(QPainter& p, const QRectF& rect, Glyph glyph, const QString& text, QColor ink,
                     const theme::TavrixColors& colors)
{
    p.save();
    const QRectF glyphBox(rect.left(), rect.center().y() - 7, 14, 14);
    paintGlyph(p, glyphBox, glyph, QColor::fromRgba(colors.textFaint));
    p.setFont(statusFont());
    p.setPen(ink);
    p.drawText(QRectF(glyphBox.right() + 6, rect.top(), rect.right() - glyphBox.right() - 6, rect.height()),
               Qt::AlignVCenter | Qt::AlignLeft, text);
    p.restore();
}

LockedTimeLine::LockedTimeLine(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("LockedTimeLine"));
    // Clicks pass through to whatever lies beneath the line.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void LockedTimeLine::setTask(const data::TaskBlock& task)
{
    // An equal task needs no repaint. For a new one update() only schedules it, so shownText()
    // keeps the old text until the paint has run.
    if (m_task == task)
        return;
    m_task = task;
    update();
}

void LockedTimeLine::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    update();
}

void LockedTimeLine::paintEvent(QPaintEvent*)
{
    ++m_paints;
    // Without a task the paint is still counted, but nothing is drawn and m_shown stays as it was.
    if (!m_task)
        return;
    // Until the clock provider has a value, the current time is used in its place.
    const AsyncValue<DateTime> clock = watch(state::clockProvider);
    const models::LockedRowTime time = models::lockedRowTime(*m_task, clock.hasValue() ? clock.value() : DateTime::now());
    m_shown = time.text;
    QPainter p(this);
    paintStatusLine(p, QRectF(rect()), Glyph::lock, time.text,
                    QColor::fromRgba(time.overdue ? kOverdueInk : m_colors.textMuted), m_colors);
}

} // namespace tavrin::widgets
