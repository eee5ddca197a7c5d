/*
 * Turns a page's title, text and checklist into a flat list of what is shown, and paints that on a
 * scrolling area. setContent stores the values, measure works out the vertical positions, and
 * painting and hit-testing both use them, so a change of content or width must measure first. A
 * tapped row builds a new checklist and hands it to the toggle callback; the shown content changes
 * only when setContent is called again.
 */
#include "widgets/inspector/reading_view.h"

#include "widgets/inspector/inspector_fonts.h"
#include "widgets/theme/icon_font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::inspector {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kPad = 16;
constexpr double kTitleRow = 30;
constexpr double kRowHeight = 30;
constexpr double kIndent = 26;

// Wrapped lines of plain text at 1.5 line height; the height they take.
double layText(const QString& text, double width, const std::function<void(QTextLayout&, double y)>& draw)
{
    const QFont font = px(13);
    // This gives 19.5 px per line whatever the font's own line height. Measuring and painting both
    // go through this function, so they wrap alike.
    const double line = 13 * 1.5;
    double y = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        double top = 0;
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(std::max(1.0, width));
            l.setPosition(QPointF(0, top + (line - l.height()) / 2));
            top += line;
        }
        layout.endLayout();
        if (draw)
            draw(layout, y);
        // split keeps empty parts, and each still takes one line, so blank lines in the text keep
        // their height.
        y += std::max(top, line);
    }
    return y;
}

} // namespace

ReadingContent readingContent(const QString& icon, const QString& title, bool taskPage,
                              const models::PageLayout& layout, const QString& text,
                              const QList<models::ChecklistItem>& checklist)
{
    using models::PageSection;
    ReadingContent out;
    const QString shownTitle = title.trimmed();
    out.titleRow = taskPage && layout.shows(PageSection::title) && (!icon.isEmpty() || !shownTitle.isEmpty());
    if (out.titleRow) {
        out.icon = icon;
        out.title = shownTitle;
    }
    if (layout.shows(PageSection::description))
        out.text = text.trimmed();
    if (layout.shows(PageSection::checklist)) {
        // Children follow their parent whatever their place in the list: A, B, then a child of A
        // gives A, the child, B. There are two levels only; a child of a child gets no row.
        for (const models::ChecklistItem& top : checklist) {
            if (top.parentId)
                continue;
            out.rows.append({top, false});
            for (const models::ChecklistItem& child : checklist) {
                if (child.parentId && *child.parentId == top.id)
                    out.rows.append({child, true});
            }
        }
    }
    return out;
}

QList<models::ChecklistItem> toggledChecklist(const QList<models::ChecklistItem>& items, const QString& itemId)
{
    QList<models::ChecklistItem> out = items;
    for (models::ChecklistItem& item : out) {
        // Only the first match is flipped; an unknown id returns the list unchanged.
        if (item.id == itemId) {
            item.done = !item.done;
            break;
        }
    }
    return out;
}

ReadingView::ReadingView(QWidget* parent) : PaintedArea(parent)
{
    setObjectName(s("TaskReadingView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paintContent = [this](QPainter& p, const QRectF& visible) { paintPage(p, visible); };
    tapAt = [this](QPointF at) {
        for (int i = 0; i < m_content.rows.size(); ++i) {
            // The whole row takes the tap, not just the box. contains includes the edges, so a
            // point on the line between two rows goes to the upper one.
            if (rowRect(i).contains(at)) {
                tapRow(i);
                return;
            }
        }
    };
}

void ReadingView::setContent(ReadingContent content, QList<models::ChecklistItem> checklist, Toggle toggle,
                             const theme::TavrixColors& colors)
{
    // Stored before the early return: tapRow needs the newest checklist and callback even when
    // nothing shown has changed.
    m_checklist = std::move(checklist);
    m_toggle = std::move(toggle);
    if (content == m_content && colors == m_colors)
        return;
    m_content = std::move(content);
    m_colors = colors;
    measure();
    refresh();
}

QRectF ReadingView::rowRect(int i) const
{
    const bool nested = m_content.rows.value(i).nested;
    // With a 300 px viewport a nested row starts at 42 and is 242 wide. value(i) above gives an
    // unnested row for an index out of range.
    const double left = kPad + (nested ? kIndent : 0);
    return {left, m_rowsTop + i * kRowHeight, std::max(0.0, viewport()->width() - left - kPad), kRowHeight};
}

void ReadingView::tapRow(int i)
{
    if (i < 0 || i >= m_content.rows.size() || !m_toggle)
        return;
    // Built from the full checklist, not the shown rows, as the callback receives the whole list.
    m_toggle(toggledChecklist(m_checklist, m_content.rows.at(i).item.id));
}

void ReadingView::resizeEvent(QResizeEvent* event)
{
    PaintedArea::resizeEvent(event);
    measure();
}

void ReadingView::measure()
{
    const double width = viewport()->width() - 2 * kPad;
    double y = kPad;
    if (m_content.titleRow)
        y += kTitleRow;
    // Gaps are added only between parts that are both there. With a title, one line of text and
    // two rows, the text starts at 16 + 30 + 14 = 60, the rows at 60 + 19.5 + 20 = 99.5, and the
    // total is 99.5 + 60 + 16 = 175.5, rounded up to 176.
    m_textTop = y + (m_content.titleRow && !m_content.text.isEmpty() ? 14 : 0);
    m_textHeight = m_content.text.isEmpty() ? 0 : layText(m_content.text, width, {});
    y = m_textTop + m_textHeight;
    const bool above = m_content.titleRow || !m_content.text.isEmpty();
    m_rowsTop = y + (!m_content.rows.isEmpty() && above ? 20 : 0);
    y = m_rowsTop + m_content.rows.size() * kRowHeight + kPad;
    // An empty page takes the viewport's size, so there is nothing to scroll.
    setContentSize(QSize(viewport()->width(), int(std::ceil(m_content.isEmpty() ? viewport()->height() : y))));
}

void ReadingView::paintPage(QPainter& p, const QRectF&) const
{
    const auto& c = m_colors;
    const double width = viewport()->width() - 2 * kPad;
    if (m_content.isEmpty()) {
        p.setFont(px(13));
        p.setPen(theme::color(c.textFaint));
        p.drawText(QRectF(0, 0, viewport()->width(), std::max(60, viewport()->height())), Qt::AlignCenter,
                   s("Nothing on this page."));
        return;
    }
    if (m_content.titleRow) {
        double x = kPad;
        const QRectF row(kPad, kPad, width, kTitleRow);
        if (!m_content.icon.isEmpty()) {
            p.setFont(px(20));
            p.setPen(theme::color(c.text));
            const double w = QFontMetricsF(p.font()).horizontalAdvance(m_content.icon);
            p.drawText(QRectF(x, row.top(), w + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, m_content.icon);
            x += w + 8;
        }
        if (!m_content.title.isEmpty()) {
            p.setFont(px(20, QFont::Bold));
            p.setPen(theme::color(c.text));
            const QString shown =
                QFontMetricsF(p.font()).elidedText(m_content.title, Qt::ElideRight, std::max(0.0, row.right() - x));
            p.drawText(QRectF(x, row.top(), row.right() - x, row.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
    }
    if (!m_content.text.isEmpty()) {
        p.setPen(theme::color(c.textMuted));
        // Uses the same width as measure, so the lines fill just the height reserved for them.
        layText(m_content.text, width, [&](QTextLayout& layout, double y) {
            layout.draw(&p, QPointF(kPad, m_textTop + y));
        });
    }
    for (int i = 0; i < m_content.rows.size(); ++i) {
        const QRectF r = rowRect(i);
        const models::ChecklistItem& item = m_content.rows.at(i).item;
        const QRectF box(r.left(), r.center().y() - 9, 18, 18);
        p.setRenderHint(QPainter::Antialiasing);
        if (item.done) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::color(c.accent));
            p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
            paintGlyph(p, box.adjusted(2, 2, -2, -2), Glyph::check, theme::color(c.background));
        } else {
            p.setPen(QPen(theme::color(c.textFaint), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 3, 3);
        }
        QFont f = px(13);
        // The font is made anew for each row, so the strike-out does not carry over to the next.
        f.setStrikeOut(item.done);
        p.setFont(f);
        p.setPen(theme::color(item.done ? c.textFaint : c.text));
        const QRectF text(box.right() + 10, r.top(), r.right() - box.right() - 10, r.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(item.text, Qt::ElideRight, std::max(0.0, text.width())));
    }
}

} // namespace tavrin::widgets::inspector
