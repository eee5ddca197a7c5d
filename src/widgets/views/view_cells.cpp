/*
 * Paints the calendar days, column headers, property values, grouping chips and task cards
 * directly with a QPainter, without child widgets. The two cards first copy what they need from a
 * task in of(), so their paint() reads no task data. Text goes through drawLine and drawLines,
 * which cut it to the given width and leave their font and pen set on the painter. Colours and
 * font sizes come from the Look passed in, while paddings, corner radii and dots are fixed pixel
 * values.
 */
#include "widgets/views/view_cells.h"

#include "models/tasks/cell_number.h"
#include "models/tasks/rollups.h"
#include "models/tasks/task_block_x.h"
#include "models/text/block_link.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::views {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

QColor ink(quint32 token) { return theme::color(token); }
} // namespace

QFont Look::font(double px, int weight) const
{
    QFont f;
    // setPixelSize needs a size above zero, hence the floor of 1. Halves round up, so a scaled
    // 19.5 becomes 20.
    f.setPixelSize(std::max(1, int(std::lround(scale.px(px)))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

void drawLine(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              int flags)
{
    // With no text or no width nothing is drawn, and the painter's font and pen stay as they were.
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(color);
    // TextSingleLine turns line breaks into spaces, so a title with several lines stays in its
    // row. Text too wide for the rectangle ends in an ellipsis.
    p.drawText(rect, flags | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, rect.width()));
}

void drawLines(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
               int maxLines, double lineHeight)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const QFontMetricsF fm(font);
    // QTextLayout finds the break points only; the lines are collected as strings and drawn
    // afterwards, so that the last one can be elided and the spacing set by lineHeight.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        // An invalid line means the text has run out before maxLines was reached.
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        // The last permitted line takes all the remaining text, not just what would wrap onto it,
        // so the ellipsis shows that more follows. simplified() folds line breaks and runs of
        // spaces into single spaces. With maxLines 2, the first line wraps normally and the second
        // holds the rest.
        if (lines.size() == maxLines - 1) {
            lines.append(fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, rect.width()));
            consumed = int(text.size());
            break;
        }
        // Trimming drops the space left at the wrap point.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    (void)consumed;
    p.setFont(font);
    p.setPen(color);
    double y = rect.top();
    for (const QString& line : lines) {
        // Each line is centred in a slot of lineHeight, whatever the font's own height. The
        // rectangle's height is not consulted, so the caller must leave room for maxLines slots.
        p.drawText(QRectF(rect.left(), y, rect.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

// Returns an opaque ARGB value, or 0 for no priority, which BoardCard::paint takes as "draw no
// dot".
quint32 priorityColor(models::TaskPriority priority)
{
    switch (priority) {
    case models::TaskPriority::none: return 0;
    case models::TaskPriority::low: return 0xFF4C8BF5;
    case models::TaskPriority::medium: return 0xFFF5A623;
    case models::TaskPriority::high: return 0xFFEF4A6E;
    case models::TaskPriority::anyhow: return 0xFFFF3D00;
    }
    // Reached only by a value outside the enum, which is treated as no priority.
    return 0;
}

QString shownTitle(const data::TaskBlock& task, const QString& fallback)
{
    // A title of spaces alone counts as empty and gives the fallback.
    const QString t = task.title.trimmed();
    return t.isEmpty() ? fallback : t;
}

// ---- DayCell ----

QString DayCell::countText() const
{
    if (!density || density->count <= 0)
        return {};
    // When everything is done the total stands alone: 5 of 5 shows "5", while 3 of 5 shows "3/5".
    if (density->completed == density->count)
        return QString::number(density->count);
    return QString::number(density->completed) + u'/' + QString::number(density->count);
}

// Starts at 0.4 so that a day with low intensity still shows its dot; an intensity of 0.5 gives
// 0.7.
double DayCell::dotOpacity() const { return density ? 0.4 + 0.6 * density->intensity() : 0; }

void DayCell::paint(QPainter& p, const QRectF& rect, const Look& look) const
{
    const auto& c = look.colors;
    // Two pixels off each side leave a gap of 4 between adjoining cells.
    const QRectF box = rect.adjusted(2, 2, -2, -2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (today) {
        p.setBrush(theme::withOpacity(c.accent, 0.14));
        p.setPen(QPen(theme::withOpacity(c.accent, 0.55), 1));
    } else {
        p.setBrush(theme::withOpacity(c.surfaceRaised, 0.40));
        p.setPen(QPen(ink(c.border), 1));
    }
    // The half-pixel inset centres the 1 px outline on whole pixels, which keeps the straight
    // edges sharp.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QRectF inner = box.adjusted(6, 6, -6, -6);
    const QFont dayFont = look.font(12, today ? QFont::ExtraBold : QFont::DemiBold);
    drawLine(p, QRectF(inner.left(), inner.top(), inner.width(), QFontMetricsF(dayFont).height()),
             QString::number(date.day()), dayFont, ink(today ? c.accent : c.text), Qt::AlignLeft | Qt::AlignTop);
    const QString count = countText();
    if (!count.isEmpty()) {
        const QFont f = look.font(10);
        // The row is at least as tall as the 6 px dot, so the centring offset (h - 6) / 2 cannot
        // go negative. A height of 14 puts the dot 4 below the row's top.
        const double h = std::max(6.0, QFontMetricsF(f).height());
        const double y = inner.bottom() - h;
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(c.accentAlt, dotOpacity()));
        p.drawEllipse(QRectF(inner.left(), y + (h - 6) / 2, 6, 6));
        drawLine(p, QRectF(inner.left() + 10, y, inner.width() - 10, h), count, f, ink(c.textMuted));
    }
    p.restore();
}

// ---- HeaderCell ----

void HeaderCell::paint(QPainter& p, const QRectF& rect, const Look& look) const
{
    if (label.isEmpty())
        return;
    QFont f = look.font(11, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QColor color = ink(sorted() ? look.colors.accent : look.colors.textMuted);
    const QString text = label.toUpper();
    const QFontMetricsF fm(f);
    // Room for the arrow and its gap of 2 is taken off before eliding, so a long label gives way
    // and the arrow stays inside the column.
    const double arrow = sorted() ? 2 + look.scale.px(11) : 0;
    const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0.0, rect.width() - arrow));
    drawLine(p, rect, shown, f, color);
    if (sorted()) {
        // The arrow follows the text as shown, after any eliding, rather than sitting at the
        // column's right edge.
        const double x = rect.left() + fm.horizontalAdvance(shown) + 2;
        const double size = look.scale.px(11);
        const double cy = rect.center().y();
        QPainterPath tri;
        // y grows downwards, so ascending has its tip above the centre. With a size of 10 the tip
        // is 3 above, and the base is 2.5 below, from x + 1.5 to x + 8.5.
        if (ascending) {
            tri.moveTo(x + size / 2, cy - size * 0.3);
            tri.lineTo(x + size * 0.85, cy + size * 0.25);
            tri.lineTo(x + size * 0.15, cy + size * 0.25);
        } else {
            tri.moveTo(x + size / 2, cy + size * 0.3);
            tri.lineTo(x + size * 0.85, cy - size * 0.25);
            tri.lineTo(x + size * 0.15, cy - size * 0.25);
        }
        tri.closeSubpath();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(tri, color);
        p.restore();
    }
}

// ---- PropertyCell ----

PropertyCell::Shows PropertyCell::shows() const
{
    // Decides by kind and content together. A relation, checkbox, date or number whose value does
    // not read as such falls back to plain, so the user still sees what was typed.
    const QString v = value.trimmed();
    if (v.isEmpty())
        return Shows::nothing;
    using models::PropertyKind;
    switch (kind) {
    case PropertyKind::select: return Shows::pill;
    case PropertyKind::relation: return models::Relations::linkIn(v) ? Shows::relation : Shows::plain;
    case PropertyKind::checkbox: {
        // Three outcomes: no reading at all shows the raw text, otherwise the box is ticked or
        // left open.
        const std::optional<bool> check = models::asCheck(v);
        if (!check)
            return Shows::plain;
        return *check ? Shows::ticked : Shows::unticked;
    }
    case PropertyKind::date: return DateTime::tryParse(v) ? Shows::date : Shows::plain;
    case PropertyKind::number: return models::CellNumber::read(v) ? Shows::number : Shows::plain;
    case PropertyKind::url: return Shows::url;
    case PropertyKind::text: return Shows::plain;
    }
    return Shows::plain;
}

QString PropertyCell::text() const
{
    // The value is trimmed exactly as in shows(), because the cases below rely on what shows()
    // found in it.
    const QString v = value.trimmed();
    switch (shows()) {
    case Shows::nothing:
    // Both checkbox states are drawn as a box, so they have no text.
    case Shows::ticked:
    case Shows::unticked: return {};
    case Shows::relation: {
        // linkIn() is dereferenced unchecked because shows() returns relation only when the same
        // value holds a link. The date case below relies on tryParse() in the same way.
        const QString title = models::Relations::linkIn(v)->title;
        return title.isEmpty() ? s("untitled") : title;
    }
    case Shows::date: return models::formatDate(*DateTime::tryParse(v));
    default: return v;
    }
}

void PropertyCell::paint(QPainter& p, const QRectF& rect, const Look& look) const
{
    const auto& c = look.colors;
    const Shows what = shows();
    const QString t = text();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (what) {
    case Shows::nothing: break;
    case Shows::pill:
    case Shows::relation: {
        const QFont f = look.font(11);
        const QFontMetricsF fm(f);
        // Six pixels of padding on each side, but never wider than the cell: text of 40 makes a
        // pill of 52, and in a narrower cell the text is elided.
        const double w = std::min(rect.width(), fm.horizontalAdvance(t) + 12);
        const QRectF pill(rect.left(), rect.center().y() - fm.height() / 2 - 1, w, fm.height() + 2);
        if (what == Shows::pill) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(c.accentAlt, 0.14));
        } else {
            p.setPen(QPen(theme::withOpacity(c.textMuted, 0.40), 1));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(pill, 10, 10);
        drawLine(p, pill.adjusted(6, 0, -6, 0), t, f, ink(what == Shows::pill ? c.accentAlt : c.textMuted));
        break;
    }
    case Shows::ticked:
    case Shows::unticked: {
        // The box is 14 square at any text scale, centred on the row. The tick's points are
        // offsets from its edges.
        const QRectF box(rect.left() + 1, rect.center().y() - 7, 14, 14);
        const QColor color = ink(what == Shows::ticked ? c.accent : c.textMuted);
        p.setPen(QPen(color, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        if (what == Shows::ticked) {
            QPainterPath tick;
            tick.moveTo(box.left() + 3.5, box.center().y());
            tick.lineTo(box.left() + 6.5, box.bottom() - 4);
            tick.lineTo(box.right() - 3, box.top() + 4);
            p.drawPath(tick);
        }
        break;
    }
    case Shows::number: {
        QFont f = look.font(12);
        // The monospaced family is tried first and the look's own family is the fallback. Even
        // digit widths and right alignment line up the digits of a column.
        f.setFamilies({s("DejaVu Sans Mono"), f.family()});
        drawLine(p, rect, t, f, ink(c.textMuted), Qt::AlignRight | Qt::AlignVCenter);
        break;
    }
    case Shows::url: {
        QFont f = look.font(12);
        f.setUnderline(true);
        drawLine(p, rect, t, f, ink(c.accentAlt));
        break;
    }
    case Shows::date:
    case Shows::plain: drawLine(p, rect, t, look.font(12), ink(c.textMuted)); break;
    }
    p.restore();
}

// ---- GroupingChip ----

double GroupingChip::width(const Look& look) const
{
    // Must measure with the same weight that paint() uses, as bold text is wider. The 24 is 12 of
    // padding at each end, and selecting a chip can change its width.
    return QFontMetricsF(look.font(12, selected ? QFont::Bold : QFont::Medium)).horizontalAdvance(label) + 24;
}

void GroupingChip::paint(QPainter& p, const QRectF& rect, const Look& look) const
{
    const auto& c = look.colors;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        p.setBrush(theme::withOpacity(c.accent, 0.18));
        p.setPen(QPen(theme::withOpacity(c.accent, 0.50), 1));
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink(c.border), 1));
    }
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height makes the ends full half circles.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    drawLine(p, rect, label, look.font(12, selected ? QFont::Bold : QFont::Medium),
             ink(selected ? c.accent : c.textMuted), Qt::AlignCenter);
    p.restore();
}

// ---- BoardCard ----

BoardCard BoardCard::of(const data::TaskBlock& task, bool selected)
{
    // The text and colours are settled here once, so paint() can run often without parsing the
    // checklist again.
    BoardCard card;
    card.id = task.id;
    card.color = models::TaskBlockX::color(task);
    card.title = shownTitle(task, s("Untitled"));
    card.struck = models::TaskBlockX::blockState(task) == models::BlockState::completed;
    card.dot = priorityColor(models::TaskBlockX::taskPriority(task));
    card.selected = selected;
    card.timeText = task.unscheduled ? s("no time yet") : models::formatTimeRange(task.start, task.end);
    QList<models::ChecklistItem> items;
    try {
        items = models::TaskBlockX::checklist(task);
    } catch (const FormatError&) {
        // A checklist that does not read shows as none.
    }
    if (!items.isEmpty()) {
        // The next step is the first item not done, in list order. With one of three items done,
        // the card shows that item's text and "1/3"; with all done there is no next step but the
        // count still reads "3/3".
        const auto open = std::find_if(items.begin(), items.end(), [](const auto& i) { return !i.done; });
        if (open != items.end())
            card.nextStep = s("→ ") + open->text;
        const auto done = std::count_if(items.begin(), items.end(), [](const auto& i) { return i.done; });
        card.countText = QString::number(done) + u'/' + QString::number(items.size());
    }
    return card;
}

void BoardCard::paint(QPainter& p, const QRectF& rect, const Look& look) const
{
    const auto& c = look.colors;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, 10, 10);
    p.fillPath(shape, ink(c.surfaceRaised));
    // Clipping to the rounded shape makes the colour stripe follow the left corners. It is
    // switched off again before the border, whose outer edge would otherwise be trimmed.
    p.setClipPath(shape);
    p.fillRect(QRectF(rect.left(), rect.top(), 3.5, rect.height()), ink(color));
    p.setClipping(false);
    const double bw = selected ? 1.6 : 1.0;
    p.setPen(QPen(ink(selected ? c.accent : c.borderSoft), bw));
    p.setBrush(Qt::NoBrush);
    // The border is inset by half its width, so the thicker selected one, inset 0.8, still lies
    // within the card.
    p.drawRoundedRect(rect.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 10, 10);

    const QRectF inner = rect.adjusted(12, 9, -10, -8);
    const QFont titleFont = look.font(13, QFont::DemiBold);
    // Line height follows the text scale: a scaled size of 13 gives 16.25.
    const double lineH = look.scale.px(13) * 1.25;
    QFont f = titleFont;
    f.setStrikeOut(struck);
    // The title gives up 12 at the right, 6 for the dot and 6 for the gap before it.
    const double dotSpace = dot ? 12 : 0;
    drawLines(p, QRectF(inner.left(), inner.top(), inner.width() - dotSpace, lineH * 2), title, f,
              ink(struck ? c.textMuted : c.text), 2, lineH);
    if (dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink(dot));
        // Centred on the title's first line, also when the title wraps onto a second.
        p.drawEllipse(QRectF(inner.right() - 6, inner.top() + lineH / 2 - 3, 6, 6));
    }
    const QFont small = look.font(11);
    const double smallH = QFontMetricsF(small).height();
    // The step is placed below two title lines even when the title fills one, so it sits at the
    // same height on every card of the same scale.
    if (!nextStep.isEmpty())
        drawLine(p, QRectF(inner.left(), inner.top() + lineH * 2 + 2, inner.width(), smallH), nextStep, small,
                 ink(c.textMuted));
    QFont figures = look.font(10);
    figures.setFamilies({s("DejaVu Sans Mono"), figures.family()});
    const double fh = QFontMetricsF(figures).height();
    // This row is measured up from the card's bottom, so it does not move with the text above it.
    const QRectF bottom(inner.left(), inner.bottom() - fh, inner.width(), fh);
    drawLine(p, bottom, countText, figures, ink(c.textMuted), Qt::AlignRight | Qt::AlignVCenter);
    // The count keeps its full width plus a gap of 8, and the time range is elided in what
    // remains. Without a count the time has the whole row.
    const double countW = countText.isEmpty() ? 0 : QFontMetricsF(figures).horizontalAdvance(countText) + 8;
    drawLine(p, bottom.adjusted(0, 0, -countW, 0), timeText, figures, ink(c.textMuted));
    p.restore();
}

// ---- GalleryCard ----

GalleryCard GalleryCard::of(const data::TaskBlock& task, bool selected)
{
    GalleryCard card;
    card.id = task.id;
    card.color = models::TaskBlockX::color(task);
    card.icon = task.icon.value_or(QString()).trimmed();
    card.untitled = task.title.trimmed().isEmpty();
    card.title = shownTitle(task, s("Untitled"));
    card.stateText = models::BlockStateX::label(models::TaskBlockX::blockState(task));
    card.selected = selected;
    return card;
}

void GalleryCard::paint(QPainter& p, const QRectF& rect, const Look& look) const
{
    const auto& c = look.colors;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, 8, 8);
    p.fillPath(shape, ink(c.surface));
    // The band: only its top corners rounded.
    QPainterPath band;
    // The band is inset by 1 to leave room for the thin border and is 46 high at any text scale.
    const QRectF b(rect.left() + 1, rect.top() + 1, rect.width() - 2, 46);
    band.addRoundedRect(b, 7, 7);
    QPainterPath lower;
    // Joining a plain rectangle that starts 8 down squares off the lower corners. Starting below
    // the corner radius of 7 leaves the upper ones round.
    lower.addRect(QRectF(b.left(), b.top() + 8, b.width(), b.height() - 8));
    p.fillPath(band.united(lower), theme::withOpacity(color, 0.85));
    if (!icon.isEmpty())
        drawLine(p, b, icon, look.font(22), ink(c.text), Qt::AlignCenter);
    // Drawn after the band, so the 2 px selected border covers the band's edge.
    const double bw = selected ? 2.0 : 1.0;
    p.setPen(QPen(ink(selected ? c.accent : c.borderSoft), bw));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 8, 8);

    // Leaves 8 under the band and 8 above the card's bottom. For a card 120 high, the band ends at
    // 47 and the text area runs from 55 to 112.
    const QRectF inner(rect.left() + 10, b.bottom() + 8, rect.width() - 20, rect.bottom() - b.bottom() - 16);
    const double lineH = look.scale.px(13) * 1.25;
    drawLines(p, QRectF(inner.left(), inner.top(), inner.width(), lineH * 2), title,
              look.font(13, QFont::DemiBold), ink(untitled ? c.textMuted : c.text), 2, lineH);
    QFont f = look.font(10);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    const double h = QFontMetricsF(f).height();
    // The state is anchored to the bottom of the text area, so it stays put whether the title
    // takes one line or two.
    drawLine(p, QRectF(inner.left(), inner.bottom() - h, inner.width(), h), stateText, f, ink(c.textMuted));
    p.restore();
}

} // namespace tavrin::widgets::views
