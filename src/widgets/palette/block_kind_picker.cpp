/*
 * Offers a searchable list of block kinds and closes with the one picked. m_shown is the shared
 * state: search() refills it from selectable(), the list paints its rows from it, and running a
 * row looks the kind up in it again before pick() closes the sheet. The list and the empty message
 * take turns being visible, depending on whether m_shown has entries. showBlockKindPicker() opens
 * the sheet and awaits its result.
 */
#include "widgets/palette/block_kind_picker.h"

#include "widgets/inspector/page_blocks/kind_icons.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tavrin::widgets::palette {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

} // namespace

QList<models::PageBlockKind> BlockKindPicker::selectable()
{
    QList<models::PageBlockKind> out;
    // Appends in the order all() gives, which is also the order of the rows, both unfiltered and
    // filtered.
    for (const models::PageBlockKind kind : models::PageBlockKindX::all())
        if (!models::PageBlockKindX::isPlacement(kind) && kind != models::PageBlockKind::table)
            out.append(kind);
    return out;
}

QString BlockKindPicker::groupTag(models::PageBlockKind kind)
{
    switch (models::PageBlockKindX::group(kind)) {
    case models::PageBlockGroup::write: return s("WRITE");
    case models::PageBlockGroup::show: return s("SHOW");
    case models::PageBlockGroup::sign: return s("SIGN");
    case models::PageBlockGroup::page: return s("PAGE");
    }
    // Reached for a group outside the four cases; the row is then painted with an empty tag.
    return {};
}

BlockKindPicker::BlockKindPicker(QWidget* context) : PaletteSheet(context), m_shown(selectable())
{
    setObjectName(s("BlockKindPicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // These callbacks use m_list, which is created further down. They read it through this when
    // called, so none may run before the constructor has assigned it.
    m_field = new PaletteField(s("Add a block\u2026"), Glyph(0xe146),
                               {[this](const QString& text) { search(text); }, [this] { m_list->runHighlighted(); },
                                [this] { m_list->move(-1); }, [this] { m_list->move(+1); }},
                               look(), this);
    layout->addWidget(m_field);
    layout->addWidget(makePaletteDivider(look(), this));
    m_list = new PaletteList(
        40,
        [this](QPainter& p, const QRectF& rect, int row, bool highlighted) {
            // search() replaces m_shown before it tells the list the new row count, so a row index
            // can briefly lie past the end.
            if (row >= m_shown.size())
                return;
            const models::PageBlockKind kind = m_shown.at(row);
            const auto& c = look().colors;
            if (highlighted)
                paintRowHighlight(p, rect, look(), 0.14, 0.35);
            const QRectF inner = rect.adjusted(10, 0, -10, 0);
            const QRectF badge(inner.left(), inner.center().y() - 12, 24, 24);
            p.setPen(QPen(theme::color(c.borderSoft), 1));
            p.setBrush(highlighted ? theme::withOpacity(c.accent, 0.18) : theme::color(c.surface));
            p.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            paintGlyph(p, QRectF(badge.center().x() - 7, badge.center().y() - 7, 14, 14),
                       page_blocks::kindGlyph(kind), theme::color(highlighted ? c.accent : c.textMuted));
            // The letter spacing is set before the tag is measured, so the width below includes
            // it.
            const QFont tagFont = [&] {
                QFont f = look().font(10, QFont::DemiBold);
                f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
                return f;
            }();
            const QString tag = groupTag(kind);
            const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag) + 1;
            const QFont labelFont = look().font(13, highlighted ? QFont::DemiBold : QFont::Medium);
            const double labelLeft = badge.right() + 10;
            // The label gets its natural width, capped so that the tag still fits. With inner from
            // 10 to 390, labelLeft is 44; for a 40-wide tag the cap is 390 - 44 - 8 - 40 = 298. A
            // label of 101 puts the tag at 153, right behind it, while a longer one pushes it no
            // further than 350, ending at 390.
            const double labelWidth = std::min(QFontMetricsF(labelFont).horizontalAdvance(
                                                   models::PageBlockKindX::label(kind)) + 1,
                                               inner.right() - labelLeft - 8 - tagWidth);
            views::drawLine(p, QRectF(labelLeft, inner.top(), labelWidth, inner.height()),
                            models::PageBlockKindX::label(kind), labelFont, theme::color(c.text));
            views::drawLine(p, QRectF(labelLeft + labelWidth + 8, inner.top(), tagWidth, inner.height()), tag, tagFont,
                            theme::color(c.textFaint));
        },
        [this](int row) {
            if (row < m_shown.size())
                pick(m_shown.at(row));
        },
        this);
    m_list->setRowCount(int(m_shown.size()));
    layout->addWidget(m_list, 1);
    m_empty = makePaletteMessage(look(), 26, this);
    m_empty->setText(s("Nothing matches that"));
    m_empty->setVisible(false);
    layout->addWidget(m_empty);
    layout->addWidget(
        new PaletteFooter(s("\u2191\u2193 to move \u00b7 Enter to add \u00b7 Esc to cancel"), look(), this));
}

// isVisibleTo(this) asks whether the message would show if the picker did, so it also answers
// before the sheet is on screen.
QString BlockKindPicker::emptyMessage() const { return m_empty->isVisibleTo(this) ? m_empty->text() : QString(); }

void BlockKindPicker::search(const QString& text)
{
    const QString query = text.trimmed().toLower();
    m_shown.clear();
    // Filters the full selection afresh instead of the previous result, so deleting a letter
    // brings kinds back. "  Tab " becomes "tab" and matches anywhere in a label, ignoring case; a
    // blank query keeps every selectable kind.
    for (const models::PageBlockKind kind : selectable())
        if (query.isEmpty() || models::PageBlockKindX::label(kind).toLower().contains(query))
            m_shown.append(kind);
    // Back to the first row before the count changes, so a highlight on row 5 does not outlast a
    // cut to two rows.
    m_list->setHighlight(0);
    m_list->setRowCount(int(m_shown.size()));
    m_list->setVisible(!m_shown.isEmpty());
    m_empty->setVisible(m_shown.isEmpty());
}

void BlockKindPicker::pick(models::PageBlockKind kind) { close(kind); }

Task<std::optional<models::PageBlockKind>> showBlockKindPicker(QWidget* context)
{
    if (!context)
        co_return std::nullopt;
    // Yields the kind given to close() in pick(), or no value if the sheet ends without one. A
    // null context yields none without creating a sheet.
    co_return co_await showPalette<models::PageBlockKind>(context, new BlockKindPicker(context));
}

} // namespace tavrin::widgets::palette
