// The popovers of the page block tools: a group's background, a table's
// sort, a question's answer type and a chart's source. Each keeps the
// value chosen in it and does not follow changes made elsewhere.
#include "widgets/toolbar/page_block_tools.h"

#include "theme/app_theme.h"
#include "widgets/controls/color_wheel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kActionHeight = 32;
constexpr double kArrowBox = 26;

QFont lineFont()
{
    return theme::AppTheme::bodyFont(13);
}

void paintLineText(QPainter& p, const QRectF& r, const QString& text, const QColor& ink)
{
    p.setFont(lineFont());
    p.setPen(ink);
    // Measured in the very font it is drawn with; with another font the ellipsis would come too
    // early or too late.
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(lineFont()).elidedText(text, Qt::ElideRight, r.width()));
}

} // namespace

// ---- the background popover ----

FrameFillPopover::FrameFillPopover(models::PageFrame frame, std::function<void(const models::PageFrame&)> onFrame,
                                   std::shared_ptr<state::UndoManager> undo, const theme::TavrixColors& colors,
                                   QWidget* parent)
    : QWidget(parent), m_frame(std::move(frame)), m_onFrame(std::move(onFrame)), m_undo(std::move(undo)),
      m_fill(m_frame.fill), m_colors(colors)
{
    setObjectName(s("FrameFillPopover"));
    // A fill of 0 means no background, which the wheel cannot show, so it starts from the surface
    // colour instead.
    m_wheel = new ColorWheel(m_fill != 0 ? m_fill : colors.surface, [this](quint32 picked) { setFill(picked); }, 168,
                             this);
    const QSize wheel = m_wheel->sizeHint();
    m_wheel->setGeometry((kWidth - wheel.width()) / 2, 0, wheel.width(), wheel.height());
    // The wheel's press opens the undo merge, its release closes it.
    m_wheel->installEventFilter(this);
    // The action row is the last thing in the popover, so its bottom gives the height.
    setFixedSize(kWidth, int(noBackgroundRect().bottom()));
}

QRectF FrameFillPopover::noBackgroundRect() const
{
    // Below the wheel come a gap of 6, the 1 px rule and a gap of 8. paintEvent draws the rule
    // after the same first gap.
    return {0, double(m_wheel->sizeHint().height() + 6 + 1 + 8), double(kWidth), kActionHeight};
}

// Takes picks from the wheel and the 0 of "No background". For 0 the wheel keeps its last colour
// as a starting point for the next pick.
void FrameFillPopover::setFill(quint32 fill)
{
    m_fill = fill;
    if (fill != 0)
        m_wheel->setColor(fill);
    update();
    if (!m_onFrame)
        return;
    // The frame handed on is the one given at construction with only the fill replaced; m_frame
    // itself is not updated.
    models::PageFrame next = m_frame;
    next.fill = fill;
    m_onFrame(next);
}

bool FrameFillPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_wheel) {
        // Dragging on the wheel can report many colours, and the window lets them merge into one
        // undo step. The filter sees the press before the wheel does, so the window is open by the
        // first pick. A second button pressed during the drag does not replace the open window,
        // and without an undo manager none is opened.
        if (event->type() == QEvent::MouseButtonPress && m_undo && !m_merge.isOpen())
            m_merge = m_undo->openMergeWindow();
        else if (event->type() == QEvent::MouseButtonRelease)
            m_merge.close();
    }
    // The wheel must still receive the event, or it could not be dragged.
    return false;
}

void FrameFillPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRectF(0, m_wheel->sizeHint().height() + 6, kWidth, 1), QColor::fromRgba(m_colors.border));
    paintPopoverAction(p, noBackgroundRect(), s("No background"), noBackgroundEnabled(), m_colors);
}

void FrameFillPopover::mousePressEvent(QMouseEvent* event)
{
    // Accepted so that this widget also gets the release, where the action is taken.
    event->accept();
}

void FrameFillPopover::mouseReleaseEvent(QMouseEvent* event)
{
    // The same condition that paintEvent passes on, so the action responds only when it is drawn
    // enabled.
    if (noBackgroundEnabled() && noBackgroundRect().contains(event->position()))
        setFill(0);
}

// ---- list popovers ----

ToolListPopover::ToolListPopover(int width, QString heading, const theme::TavrixColors& colors, QWidget* parent)
    : QWidget(parent), m_heading(std::move(heading)), m_colors(colors)
{
    // Only the width is settled here; each subclass fixes its height once it knows its number of
    // lines.
    setFixedWidth(width);
}

void ToolListPopover::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

// Lines are stacked without gaps below the heading. An index one past the last is allowed and
// gives the lower edge of the list, which ChartSourcePopover uses.
QRectF ToolListPopover::lineRect(int index) const
{
    return {0, double(kHeading + index * kLine), double(width()), double(kLine)};
}

void ToolListPopover::paintHeading(QPainter& p) const
{
    QFont font = theme::AppTheme::bodyFont(10);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(font);
    p.setPen(QColor::fromRgba(m_colors.textMuted));
    // Stops 6 px short of the first line, which keeps the heading apart from the list.
    p.drawText(QRectF(0, 0, width(), kHeading - 6), Qt::AlignVCenter | Qt::AlignLeft, m_heading);
}

TableSortPopover::TableSortPopover(QStringList columns, std::function<void(int, bool)> onSort,
                                   const theme::TavrixColors& colors, QWidget* parent)
    : ToolListPopover(230, s("SORT BY"), colors, parent), m_columns(std::move(columns)), m_onSort(std::move(onSort))
{
    setObjectName(s("TableSortPopover"));
    setFixedHeight(kHeading + int(m_columns.size()) * kLine);
}

// Descending sits at the right edge, ascending one box and 4 px to its left. At a width of 230
// descending spans 204 to 230 and ascending 174 to 200. Painting and hit test both use it.
QRectF TableSortPopover::arrowRect(int column, bool ascending) const
{
    const QRectF line = lineRect(column);
    const double right = line.right() - (ascending ? kArrowBox + 4 : 0);
    return {right - kArrowBox, line.center().y() - kArrowBox / 2, kArrowBox, kArrowBox};
}

void TableSortPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHeading(p);
    for (int i = 0; i < m_columns.size(); ++i) {
        const QRectF line = lineRect(i);
        const QRectF up = arrowRect(i, true);
        // The name ends 8 px before the ascending arrow, at 166 for a width of 230, and longer
        // names are elided.
        paintLineText(p, QRectF(line.left(), line.top(), up.left() - 8 - line.left(), line.height()), m_columns[i],
                      QColor::fromRgba(m_colors.text));
        for (const bool ascending : {true, false}) {
            ToolIconState state;
            // Without a callback both arrows are drawn disabled, and the release handler ignores
            // them too.
            state.enabled = bool(m_onSort);
            const QRectF box = arrowRect(i, ascending);
            paintToolIcon(p, box, iconGlyph(Glyph(ascending ? 0xe5d8 : 0xe5db)), box.height() * 0.6,
                          toolIconLook(state, m_colors), m_colors);
        }
    }
}

void TableSortPopover::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_onSort)
        return;
    // Only the arrows sort; a release on a column's name does nothing. The callback gets the
    // column's index in the list given at construction.
    for (int i = 0; i < m_columns.size(); ++i)
        for (const bool ascending : {true, false})
            if (arrowRect(i, ascending).contains(event->position())) {
                m_onSort(i, ascending);
                return;
            }
}

QuestionTypePopover::QuestionTypePopover(models::QuestionType chosen, std::function<void(models::QuestionType)> onType,
                                         const theme::TavrixColors& colors, QWidget* parent)
    : ToolListPopover(190, s("ANSWERED WITH"), colors, parent), m_chosen(chosen), m_onType(std::move(onType))
{
    setObjectName(s("QuestionTypePopover"));
    // One line each for the QuestionType values 0 to 6. The painting and the hit test count to the
    // same 7, so the three must change together.
    setFixedHeight(kHeading + 7 * kLine);
}

void QuestionTypePopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHeading(p);
    for (int i = 0; i < 7; ++i) {
        // The highlight goes by the type in the look, while a tap stores the line's number as the
        // type. The tapped line lights up only as long as entry i describes type i.
        const QuestionTypeLook& look = questionTypeLook(models::QuestionType(i));
        const QRectF line = lineRect(i);
        const QColor ink = QColor::fromRgba(look.type == m_chosen ? m_colors.accent : m_colors.text);
        paintGlyph(p, QRectF(line.left(), line.center().y() - 8, 16, 16), Glyph(look.glyph), ink);
        // The glyph takes 16 px and the gap after it 10, hence text from 26; the chart list uses
        // the same indent.
        paintLineText(p, line.adjusted(26, 0, 0, 0), s(look.label), ink);
    }
}

void QuestionTypePopover::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < 7; ++i)
        if (lineRect(i).contains(event->position())) {
            // Stored before the callback runs. Tapping the line already chosen reports it again.
            m_chosen = models::QuestionType(i);
            update();
            if (m_onType)
                m_onType(m_chosen);
            return;
        }
}

ChartSourcePopover::ChartSourcePopover(QList<std::pair<QString, QString>> tables, QString chosen,
                                       std::function<void(const QString&)> onSource,
                                       const theme::TavrixColors& colors, QWidget* parent)
    : ToolListPopover(220, s("NUMBERS FROM"), colors, parent), m_tables(std::move(tables)),
      m_chosen(std::move(chosen)), m_onSource(std::move(onSource))
{
    setObjectName(s("ChartSourcePopover"));
    // Counted to the end of the action below the tables, so an empty list still has room for it.
    setFixedHeight(int(ownNumbersRect().bottom()));
}

QRectF ChartSourcePopover::ownNumbersRect() const
{
    // The 8 px above the action hold the rule: paintEvent draws it 5 px above, leaving 3 px over
    // it and 4 px under it.
    return {0, lineRect(int(m_tables.size())).top() + 8, double(width()), kActionHeight};
}

// An empty id stands for the chart's own numbers; any other is the first half of a table's pair.
void ChartSourcePopover::choose(const QString& id)
{
    m_chosen = id;
    update();
    if (m_onSource)
        m_onSource(id);
}

void ChartSourcePopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHeading(p);
    for (int i = 0; i < m_tables.size(); ++i) {
        const QRectF line = lineRect(i);
        // If the chosen id is not in the list, no line is marked, yet the action below stays
        // enabled, so the source can still be dropped.
        const bool on = m_tables[i].first == m_chosen;
        const QColor ink = QColor::fromRgba(on ? m_colors.accent : m_colors.textMuted);
        paintGlyph(p, QRectF(line.left(), line.center().y() - 8, 16, 16), Glyph(on ? 0xe837 : 0xe836), ink);
        paintLineText(p, line.adjusted(26, 0, 0, 0), m_tables[i].second, QColor::fromRgba(m_colors.text));
    }
    const QRectF own = ownNumbersRect();
    p.fillRect(QRectF(0, own.top() - 5, width(), 1), QColor::fromRgba(m_colors.border));
    paintPopoverAction(p, own, s("Its own numbers"), !m_chosen.isEmpty(), m_colors);
}

void ChartSourcePopover::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_tables.size(); ++i)
        if (lineRect(i).contains(event->position())) {
            choose(m_tables[i].first);
            return;
        }
    // Enabled only while a table is chosen. Choosing the empty id then disables it until another
    // table is picked.
    if (!m_chosen.isEmpty() && ownNumbersRect().contains(event->position()))
        choose(QString());
}

} // namespace tavrin::widgets
