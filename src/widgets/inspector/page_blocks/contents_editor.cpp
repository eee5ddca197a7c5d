/*
 * Draws the page's headings as an indented outline and turns a left click on a line into a call of
 * the select operation. Colours and headings are read in refresh alone, which the constructor,
 * showBlock, showEvent, pageContentsChanged and a theme change lead to. Painting, hit testing and
 * the widget's height take their measures from lineHeight, so they agree on where a line lies. The
 * hovered and pressed lines are kept as indices into m_entries and hold only while that list stays
 * the same.
 */
#include "widgets/inspector/page_blocks/contents_editor.h"

#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks/block_look.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tavrin::widgets::page_blocks {

using theme::color;
using theme::withOpacity;

namespace {
constexpr double kPadY = 3, kPadRight = 4, kBarWidth = 3, kBarGap = 8;
const char* const kHint = "Headings on this page will be listed here.";

QFont entryFont(const QWidget* w, int level) { return level == 0 ? blockFont(w, 13, 600) : blockFont(w, 12, 400); }
} // namespace

TableOfContentsEditor::TableOfContentsEditor(SelectBlock select, QWidget* parent)
    : BlockEditor(parent), m_select(std::move(select))
{
    // Hover needs move events while no button is held.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_ref.setOnChange([this](WidgetRef::Phase) { refresh(); });
    refresh();
}

void TableOfContentsEditor::showBlock(const models::PageBlock&, const std::optional<BlockTreeControls>& controls)
{
    // The editor is made with the select operation alone; a list that now
    // gives none (or another) is followed.
    m_select = controls ? controls->select : SelectBlock();
    refresh();
}

void TableOfContentsEditor::showEvent(QShowEvent* e)
{
    BlockEditor::showEvent(e);
    refresh();
}

void TableOfContentsEditor::refresh()
{
    {
        WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
        m_colors = m_ref.watch(theme::appColorsProvider);
    }
    QList<models::PageHeading> entries = models::pageHeadings(pageContentsOf(this));
    // An unchanged list keeps its hover, press and geometry, and only repaints for new colours. A
    // changed one drops both indices, since they would point at other headings; a click held
    // meanwhile then selects nothing.
    if (entries != m_entries) {
        m_entries = std::move(entries);
        m_hovered = m_pressed = -1;
        updateGeometry();
    }
    update();
}

// The font's height, but at least the accent bar's 13 or 10, rounded up, plus 3 above and below: a
// font height of 15.2 gives 16 + 6 = 22.
double TableOfContentsEditor::lineHeight(int level) const
{
    return std::ceil(std::max(level == 0 ? 13.0 : 10.0, QFontMetricsF(entryFont(this, level)).height())) + 2 * kPadY;
}

// The top is the sum of the heights before the line. At width 240 a level 2 line starts at 24 and
// is 240 - 24 - 4 = 212 wide. An index outside the list gives an empty rectangle.
QRectF TableOfContentsEditor::lineRect(int index) const
{
    double y = 0;
    for (int k = 0; k < index && k < m_entries.size(); ++k)
        y += lineHeight(m_entries[k].level);
    if (index < 0 || index >= m_entries.size())
        return {};
    const double left = kInsetPerLevel * m_entries[index].level;
    return QRectF(left, y, std::max(0.0, width() - left - kPadRight), lineHeight(m_entries[index].level));
}

// The width plays no part, as entries are elided and do not wrap. An empty list still keeps one
// line for the hint.
int TableOfContentsEditor::heightForWidth(int) const
{
    if (m_entries.isEmpty())
        return int(std::ceil(QFontMetricsF(blockFont(this, 12, 400)).height())) + 2 * int(kPadY);
    double h = 0;
    for (const auto& e : m_entries)
        h += lineHeight(e.level);
    return int(std::ceil(h));
}

// The indent left of a line belongs to no entry. On an edge shared by two lines the upper one
// wins, being tested first.
int TableOfContentsEditor::lineAt(QPointF at) const
{
    for (int k = 0; k < m_entries.size(); ++k)
        if (lineRect(k).contains(at))
            return k;
    return -1;
}

void TableOfContentsEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_entries.isEmpty()) {
        p.setFont(blockFont(this, 12, 400));
        p.setPen(color(m_colors.textFaint));
        p.drawText(QRectF(0, kPadY, width(), height() - 2 * kPadY), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromUtf8(kHint));
        return;
    }
    for (int k = 0; k < m_entries.size(); ++k) {
        const models::PageHeading& e = m_entries[k];
        const QRectF line = lineRect(k);
        // Without a select operation lines get no highlight, as a click would do nothing.
        if (m_select && (k == m_hovered || k == m_pressed)) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(m_colors.text, k == m_pressed ? 0.08 : 0.04));
            p.drawRoundedRect(line, 4, 4);
        }
        const bool top = e.level == 0;
        const double barHeight = top ? 13 : 10;
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_colors.accentAlt, top ? 0.8 : 0.4));
        p.drawRoundedRect(QRectF(line.left(), line.center().y() - barHeight / 2, kBarWidth, barHeight), 2, 2);
        const QFont font = entryFont(this, e.level);
        p.setFont(font);
        p.setPen(color(top ? m_colors.text : m_colors.textMuted));
        const QRectF text = line.adjusted(kBarWidth + kBarGap, kPadY, 0, -kPadY);
        const QString shown = QFontMetricsF(font).elidedText(e.text, Qt::ElideRight, text.width());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

void TableOfContentsEditor::mouseMoveEvent(QMouseEvent* e)
{
    const int at = m_select ? lineAt(e->position()) : -1;
    if (at != m_hovered) {
        m_hovered = at;
        setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void TableOfContentsEditor::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_select) {
        e->ignore();
        return;
    }
    m_pressed = lineAt(e->position());
    update();
}

void TableOfContentsEditor::mouseReleaseEvent(QMouseEvent* e)
{
    // Cleared before any return, so no path leaves a line painted as pressed. Only a release on
    // the line that was pressed selects.
    const int pressed = std::exchange(m_pressed, -1);
    update();
    if (e->button() != Qt::LeftButton || pressed < 0 || lineAt(e->position()) != pressed || !m_select)
        return;
    // select may rebuild the list and this editor's entries with it.
    const QString id = m_entries[pressed].id;
    // A copy, because showBlock may replace m_select while the call is still running.
    SelectBlock select = m_select;
    select(id);
}

void TableOfContentsEditor::leaveEvent(QEvent*)
{
    m_hovered = -1;
    update();
}

} // namespace tavrin::widgets::page_blocks
