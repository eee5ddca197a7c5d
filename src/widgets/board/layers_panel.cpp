/*
 * Lists the board's items in rows, the topmost drawn one first, and turns clicks on a row into a
 * selection or a change of stacking order. The panel watches the item stream and on each rebuild
 * hands the list its rows; the list keeps a title for each row and sets its own size. A click goes
 * back to the panel through three callbacks bound in the panel's constructor. Painting, hit tests
 * and tooltips share one source for the button positions, so they agree.
 */
#include "widgets/board/layers_panel.h"

#include "models/board/board_item.h"
#include "platform/base/async.h"
#include "platform/files/attachment_store.h"
#include "state/repository/task_repository_moodboard.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/moodboard_state.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/theme/icon_font.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace tavrin::widgets::board {

using models::BoardItemKind;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

Glyph kindGlyph(BoardItemKind kind)
{
    switch (kind) {
    case BoardItemKind::image: return Glyph(0xe3f4);
    case BoardItemKind::link: return Glyph(0xe157);
    case BoardItemKind::note: return Glyph(0xf1fc);
    case BoardItemKind::task: return Glyph(0xe2e6);
    case BoardItemKind::file: return Glyph(0xe226);
    case BoardItemKind::section: return Glyph(0xe3c6);
    case BoardItemKind::comment: return Glyph(0xe0ca);
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a glyph; a value
    // outside the listed kinds ends here with the note's glyph.
    return Glyph(0xf1fc);
}
constexpr Glyph kFrontGlyph = Glyph(0xe25a);
constexpr Glyph kBackGlyph = Glyph(0xe258);

constexpr double kHeaderHeight = 20; // the header line and its 6 px
constexpr double kButton = 20;       // 14 px glyph, 3 px margin

QString firstLine(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0).trimmed(); }

QFont titleFont() { return theme::AppTheme::bodyFont(12); }

} // namespace

QList<data::BoardItem> layerOrder(const QList<data::BoardItem>& items)
{
    // The canvas sorts with the same function before painting, so list and board agree. A drawing
    // order of a, b, c becomes rows c, b, a.
    QList<data::BoardItem> out = models::stackedForDrawing(items);
    std::reverse(out.begin(), out.end());
    return out;
}

QString layerTitle(const data::BoardItem& item)
{
    const QString label = item.label.trimmed();
    if (!label.isEmpty())
        return label;
    // Trimming comes before firstLine, so leading blank lines do not yield an empty title:
    // "\n\nMilk\nEggs" gives "Milk".
    const QString content = item.content.trimmed();
    switch (models::BoardItemX::itemKind(item)) {
    case BoardItemKind::comment: return content.isEmpty() ? s("Empty comment") : firstLine(content);
    case BoardItemKind::section: return s("Section");
    case BoardItemKind::task: return s("Task");
    case BoardItemKind::note: return content.isEmpty() ? s("Empty note") : firstLine(content);
    case BoardItemKind::link: return item.content;
    case BoardItemKind::file:
    case BoardItemKind::image: return AttachmentStore::displayName(item.content);
    }
    return content;
}

// Three items give 180 and seven give 340; from eight on the cap of 360 holds. The minimum is
// taken in qsizetype, so a huge count cannot overflow the int.
int layersPopoverHeight(qsizetype count) { return int(std::min<qsizetype>(40 * count + 60, 360)); }

// ---- the rows ----

LayerList::LayerList(QWidget* parent) : QWidget(parent)
{
    setObjectName(s("LayerList"));
    setMouseTracking(true);
}

void LayerList::setRows(QList<data::BoardItem> rows, const theme::TavrixColors& colors)
{
    m_rows = std::move(rows);
    m_colors = colors;
    // m_titles[i] belongs to m_rows[i], so the two lists have to be replaced together. Titles are
    // worked out here once rather than on each paint.
    m_titles.clear();
    m_titles.reserve(m_rows.size());
    for (const data::BoardItem& item : m_rows)
        m_titles.append(layerTitle(item));
    // The scroll area is not set to resize its widget, so the list has to take its full height
    // itself: 50 rows make 1500 px.
    setFixedSize(kLayersPanelWidth, int(m_rows.size()) * kLayerRowHeight);
    update();
}

QSize LayerList::sizeHint() const { return {kLayersPanelWidth, int(m_rows.size()) * kLayerRowHeight}; }

QPointF LayerList::centreOf(int row, Part part) const
{
    // With a width of 260 the right edge is 256, so the back button is centred at x 246 and the
    // front button at 226. Row 2 has its centre at y 75.
    const double y = row * kLayerRowHeight + kLayerRowHeight / 2.0;
    const double right = kLayersPanelWidth - 4;
    switch (part) {
    case Part::back: return {right - kButton / 2, y};
    case Part::front: return {right - kButton * 1.5, y};
    default: return {kLayersPanelWidth / 2.0, y};
    }
}

LayerList::Hit LayerList::hitAt(QPointF at) const
{
    // Row 2 covers y from 60 up to 90. A point outside the rows or the width gives the default
    // Hit, with row -1 and part none.
    const int row = int(std::floor(at.y() / kLayerRowHeight));
    if (at.y() < 0 || row >= m_rows.size() || at.x() < 0 || at.x() >= kLayersPanelWidth)
        return {};
    // Buttons are tested before the row they lie on. They are 20 px high in a 30 px row, so the 5
    // px above and below them still count as the row. At x 236 the two touch, and front wins
    // because it is tested first.
    for (const Part part : {Part::front, Part::back}) {
        const QPointF c = centreOf(row, part);
        if (std::abs(at.x() - c.x()) <= kButton / 2 && std::abs(at.y() - c.y()) <= kButton / 2)
            return {row, part};
    }
    return {row, Part::row};
}

void LayerList::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = titleFont();
    p.setFont(font);
    const QFontMetricsF metrics(font);
    // Just the rows that meet the exposed area are painted, whatever the length of the list: an
    // area from y 600 to 899 gives rows 20 to 29.
    const int first = std::max(0, event->rect().top() / kLayerRowHeight);
    const int last = std::min(int(m_rows.size()) - 1, event->rect().bottom() / kLayerRowHeight);
    for (int i = first; i <= last; ++i) {
        const QRectF row(0, i * kLayerRowHeight, kLayersPanelWidth, kLayerRowHeight);
        if (m_pressed.row == i && m_pressed.part == Part::row) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(m_colors.text, 0.08));
            p.drawRoundedRect(row, 6, 6);
        }
        // 4 px and 5 px inside: the glyph, 8 px, the title, the two buttons.
        const QRectF inner = row.adjusted(4, 5, -4, -5);
        paintGlyph(p, QRectF(inner.left(), inner.center().y() - 7.5, 15, 15),
                   kindGlyph(models::BoardItemX::itemKind(m_rows[i])), theme::color(m_colors.textMuted));
        // The title starts at x 27, after the 15 px glyph and its gap, and is 252 - 23 - 40 - 4 =
        // 185 px wide. It ends at 212, 4 px short of the front button.
        const QRectF text(inner.left() + 23, inner.top(), inner.width() - 23 - 2 * kButton - 4, inner.height());
        p.setPen(theme::color(m_colors.text));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   metrics.elidedText(m_titles[i], Qt::ElideRight, text.width()));
        for (const auto& [part, glyph] : {std::pair{Part::front, kFrontGlyph}, std::pair{Part::back, kBackGlyph}}) {
            const QPointF c = centreOf(i, part);
            paintGlyph(p, QRectF(c.x() - 7, c.y() - 7, 14, 14), glyph, theme::color(m_colors.textFaint));
        }
    }
}

void LayerList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = hitAt(event->position());
    update();
}

void LayerList::mouseReleaseEvent(QMouseEvent* event)
{
    // The press is taken and cleared at once, so the highlight goes even when the release lands
    // elsewhere. A click counts when press and release hit the same part of the same row.
    const Hit pressed = std::exchange(m_pressed, Hit{});
    update();
    const Hit now = hitAt(event->position());
    if (pressed.row < 0 || now.row != pressed.row || now.part != pressed.part)
        return;
    // A copy, because the callback may change the board and with it m_rows while the item is still
    // in use.
    const data::BoardItem item = m_rows[pressed.row];
    const auto& call = pressed.part == Part::front ? onFront : pressed.part == Part::back ? onBack : onSelect;
    if (call)
        call(item);
}

bool LayerList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        // The buttons are painted, not widgets with tips of their own, so the text is picked by a
        // hit test. Elsewhere the tip is hidden, or the last one could stay up over a plain row.
        const QString tip = hit.part == Part::front ? s("Bring to front") : hit.part == Part::back ? s("Send to back") : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

// ---- the panel ----

LayersPanel::LayersPanel(int height, QWidget* parent)
    : ConsumerWidget(parent), m_room(height), m_scroll(new QScrollArea(this)), m_list(new LayerList)
{
    setObjectName(s("LayersPanel"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list is made without a parent; setWidget hands its ownership to the scroll area.
    m_scroll->setWidget(m_list);
    m_scroll->setStyleSheet(s("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_list->onSelect = [this](const data::BoardItem& item) { select(item); };
    m_list->onFront = [this](const data::BoardItem& item) { front(item); };
    m_list->onBack = [this](const data::BoardItem& item) { back(item); };
}

// With a room of 360 the list may take 360 - 28 - 20 = 312 px. Five rows give a height of 20 + 150
// = 170, twenty rows give 332. However small the room, one row still fits.
QSize LayersPanel::sizeHint() const
{
    // The popover's margins come off the room it was given.
    const int listRoom = std::max(kLayerRowHeight, m_room - 28 - int(kHeaderHeight));
    return {kLayersPanelWidth, int(kHeaderHeight) + std::min(m_list->sizeHint().height(), listRoom)};
}

void LayersPanel::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    const AsyncValue<QList<data::BoardItem>> items = watch(state::boardItemsProvider);
    // A stream without a value yet counts as an empty board, so the header reads "0 on this
    // board".
    const QList<data::BoardItem> list = items.hasValue() ? items.value() : QList<data::BoardItem>();
    m_header = QString::number(list.size()) + s(" on this board");
    // The rows go in before sizeHint() is asked, since it reads the list's new height.
    m_list->setRows(layerOrder(list), m_colors);
    const QSize size = sizeHint();
    setFixedSize(size);
    m_scroll->setGeometry(0, int(kHeaderHeight), size.width(), size.height() - int(kHeaderHeight));
    update();
}

void LayersPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont font = theme::AppTheme::bodyFont(11);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    p.setFont(font);
    p.setPen(theme::color(m_colors.textFaint));
    p.drawText(QRectF(0, 0, width(), kHeaderHeight - 6), Qt::AlignLeft | Qt::AlignVCenter, m_header);
}

void LayersPanel::select(const data::BoardItem& item)
{
    container().read(state::moodboardControllerProvider.notifier()).selectItem(item.id);
    // The window is closed if it is a popup; a panel placed in an ordinary window leaves that
    // window open.
    if (QWidget* popover = window(); popover && popover != this && popover->windowFlags().testFlag(Qt::Popup))
        popover->close();
}

void LayersPanel::front(const data::BoardItem& item)
{
    // Nothing is reordered here: the rows move when the item stream delivers the new order and
    // rebuild() runs. The popover stays open meanwhile.
    fireAndLog(s("bringing a card to the front"), container().read(state::taskRepositoryProvider)->bringBoardItemToFront(item.id));
}

void LayersPanel::back(const data::BoardItem& item)
{
    fireAndLog(s("sending a card to the back"), container().read(state::taskRepositoryProvider)->sendBoardItemToBack(item.id));
}

} // namespace tavrin::widgets::board
