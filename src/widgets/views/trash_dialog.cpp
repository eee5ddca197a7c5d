/*
 * Shows two dialogs: a question with two or three answers, and the list of deleted tasks with its
 * restore, delete and empty actions. The list is fed by a repository stream, and each delivery
 * replaces m_rows whole and repaints. Painting and hit testing share m_rows, kButtons and the
 * rectangle helpers, so a button is pressed where it is drawn. Row actions only start repository
 * work and leave m_rows alone. Emptying first waits in a coroutine for the answer to a
 * ConfirmDialog.
 */
#include "widgets/views/trash_dialog.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "state/repository/task_repository.h"
#include "widgets/views/painted_area.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin::widgets::views {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kInset = 18;
constexpr double kHeaderHeight = 32;
// 18 + 32 + 12 puts the top of the list at 62.
constexpr double kBodyTop = kInset + kHeaderHeight + 12;
constexpr double kIconRadius = 15;
// Put it back, then delete for good.
constexpr RowButtons kButtons{TrashDialog::kRowHeight, kIconRadius};

// HexArgb writes #AARRGGBB, so the alpha of both colours reaches the style sheet; a plain name()
// would drop it.
QString buttonStyle(quint32 textColor, quint32 fill)
{
    return s("QPushButton { color: %1; background: %2; border: none; border-radius: 8px; padding: 6px 12px; }")
        .arg(theme::color(textColor).name(QColor::HexArgb), theme::color(fill).name(QColor::HexArgb));
}
} // namespace

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, const QString& yes, QWidget* parent,
                             const QString& no)
    : ConfirmDialog(ConfirmText(title, text, yes, no), parent)
{
}

ConfirmDialog::ConfirmDialog(const ConfirmText& text, QWidget* parent)
    : DialogFrame(parent), m_yes(new QPushButton(text.yes, this)), m_no(new QPushButton(text.no, this)),
      m_danger(text.danger)
{
    setObjectName(s("ConfirmDialog"));
    // A third button needs more room, so a middle answer widens the dialog from 360 to 420.
    setFixedWidth(text.middle.isEmpty() ? 360 : 420);
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    auto* heading = makeHeading(text.title);
    m_text = new QLabel(text.text, this);
    m_text->setObjectName(s("text"));
    // Without this QLabel guesses the format, and wording that looks like markup would be rendered
    // as rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setStyleSheet(s("color: %1;").arg(theme::color(c.textMuted).name()));
    layout->addWidget(heading);
    layout->addSpacing(10);
    layout->addWidget(m_text);
    if (!text.detail.isEmpty()) {
        m_detail = new QLabel(text.detail, this);
        m_detail->setObjectName(s("detail"));
        m_detail->setTextFormat(Qt::PlainText);
        m_detail->setWordWrap(true);
        QFont small = m_detail->font();
        // Two pixels below the main text but never under 9: 13 gives 11, and 10 gives 9.
        // fontInfo() reports the size in real pixels even when the font was set in points, where
        // QFont::pixelSize() would return -1.
        small.setPixelSize(std::max(9, m_text->fontInfo().pixelSize() - 2));
        m_detail->setFont(small);
        m_detail->setStyleSheet(s("color: %1;").arg(theme::color(c.textFaint).name()));
        layout->addSpacing(8);
        layout->addWidget(m_detail);
    }
    layout->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // The order of the addWidget calls is the order on screen: no, the optional middle, then yes.
    buttons->addWidget(m_no);
    m_no->setStyleSheet(buttonStyle(c.textMuted, 0));
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
    if (!text.middle.isEmpty()) {
        m_middle = new QPushButton(text.middle, this);
        m_middle->setStyleSheet(buttonStyle(c.text, 0));
        buttons->addWidget(m_middle);
        // kMiddle is 2, which keeps it apart from QDialog::Rejected (0) and QDialog::Accepted (1).
        connect(m_middle, &QPushButton::clicked, this, [this] { done(kMiddle); });
    }
    buttons->addWidget(m_yes);
    layout->addLayout(buttons);
    m_yes->setStyleSheet(buttonStyle(m_danger ? c.danger : c.accent, 0));
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
}

QString ConfirmDialog::text() const { return m_text->text(); }
// m_detail stays null when the question was built without a detail line.
QString ConfirmDialog::detail() const { return m_detail ? m_detail->text() : QString(); }

TrashDialog::TrashDialog(QWidget* parent) : DialogFrame(parent), m_list(new PaintedArea(this))
{
    setObjectName(s("TrashDialog"));
    setFixedSize(440, 460);
    // The list sits at (18, 62) and is 404 wide and 380 high, which leaves the inset of 18 at the
    // sides and the bottom.
    m_list->setGeometry(int(kInset), int(kBodyTop), int(440 - 2 * kInset), int(460 - kBodyTop - kInset));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->hide();
    m_list->paintContent = [this](QPainter& p, const QRectF& visible) { paintRows(p, visible); };
    m_list->tapAt = [this](QPointF at) {
        // The same viewport width goes into hit() here and center() in paintRows; if they
        // differed, taps would miss the icons.
        const RowButtons::Hit hit = kButtons.hit(at, m_rows.size(), m_list->viewport()->width());
        if (hit.part == RowButtons::outer)
            tapDiscard(hit.row);
        else if (hit.part == RowButtons::inner)
            tapRestore(hit.row);
    };
    m_list->tooltipAt = [this](QPointF at) {
        const RowButtons::Hit hit = kButtons.hit(at, m_rows.size(), m_list->viewport()->width());
        if (hit.part == RowButtons::outer)
            return s("Delete permanently");
        if (hit.part == RowButtons::inner)
            return s("Put it back");
        return QString();
    };
    // The listener holds a guarded pointer rather than this, so a delivery that comes after the
    // dialog is destroyed is dropped.
    QPointer<TrashDialog> self(this);
    m_sub = repository()->watchDeletedBlocks().listen([self](const data::SharedRows<data::TaskBlock>& rows) {
        if (!self)
            return;
        self->m_rows = rows;
        // Hiding the list when there are no rows uncovers the message that paintEvent draws in the
        // same place.
        self->m_list->setVisible(!rows.isEmpty());
        // Three rows make the content 156 high. The width equals the viewport's, so there is
        // nothing to scroll sideways.
        self->m_list->setContentSize(QSize(self->m_list->viewport()->width(), int(rows.size() * kRowHeight)));
        self->m_list->refresh();
        // The "Empty" label and the empty message belong to the dialog's own painting, which
        // refreshing the list does not cover.
        self->update();
    });
}

QString TrashDialog::emptyText(qsizetype n)
{
    // Only n == 1 takes the singular: "1 task", but "0 tasks" and "3 tasks".
    return s("This permanently removes ") + QString::number(n) + s(" task") + (n == 1 ? QString() : s("s")) +
           s(". Unlike deleting, this one cannot be undone.");
}

QString TrashDialog::titleOf(const data::TaskBlock& task) { return shownTitle(task, s("Untitled task")); }

QString TrashDialog::subtitleOf(const data::TaskBlock& task)
{
    return models::formatDateYear(task.start) + s(" · ") +
           models::BlockStateX::label(models::TaskBlockX::blockState(task)).toLower();
}

QPointF TrashDialog::restoreCenter(int row) const
{
    // Centres come in content coordinates, so the scroll offset is taken off and the list's
    // position added. A centre at content y 130, scrolled by 52, lands at 130 - 52 + 62 = 140.
    return kButtons.center(row, RowButtons::inner, m_list->viewport()->width()) - QPointF(m_list->offset()) +
           QPointF(m_list->geometry().topLeft());
}

QPointF TrashDialog::discardCenter(int row) const
{
    return kButtons.center(row, RowButtons::outer, m_list->viewport()->width()) - QPointF(m_list->offset()) +
           QPointF(m_list->geometry().topLeft());
}

// At a width of 440 this spans x from 390 to 422.
QRectF TrashDialog::closeRect() const { return QRectF(width() - kInset - 32, kInset, 32, 32); }

QRectF TrashDialog::emptyRect() const
{
    // Measured with the font paintEvent uses, so the clickable area grows with the text scale. The
    // right edge stays 4 left of the close square and the label extends leftwards.
    const double w = QFontMetricsF(m_look.font(12)).horizontalAdvance(s("Empty")) + 16;
    return QRectF(closeRect().left() - 4 - w, kInset + 4, w, 24);
}

void TrashDialog::tapRestore(int row)
{
    // The row is an index into the rows as they are now; one that no longer exists is ignored.
    if (row < 0 || row >= m_rows.size())
        return;
    // The row stays on screen until the stream delivers a list without it.
    fireAndLog(s("putting a task back"), repository()->restoreBlock(m_rows.at(row).id));
}

void TrashDialog::tapDiscard(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    fireAndLog(s("deleting a task for good"), repository()->purgeTrashedBlock(m_rows.at(row).id));
}

void TrashDialog::tapEmpty()
{
    // m_confirm is set while a question exists, so a second tap cannot open another one.
    if (m_rows.isEmpty() || m_confirm)
        return;
    fireAndLog(s("emptying the trash"), confirmEmpty(m_rows.size()));
}

// Suspends until the question is answered. The dialog may be destroyed meanwhile, so self is
// checked before going on, and repo is fetched before the wait. The count n only words the
// question and does not follow later changes to the list.
Task<void> TrashDialog::confirmEmpty(qsizetype n)
{
    QPointer<TrashDialog> self(this);
    auto repo = repository();
    auto* confirm = new ConfirmDialog(s("Empty the trash?"), emptyText(n), s("Delete permanently"), this);
    // Deleting the question on close also clears the QPointer m_confirm, which lets tapEmpty() ask
    // again.
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    m_confirm = confirm;
    confirm->open();
    const int answer = co_await DialogAnswer(confirm);
    // A refusal, a dismissal or the loss of this dialog all end here with the trash untouched.
    if (!self || answer != QDialog::Accepted)
        co_return;
    co_await repo->emptyTrash();
}

void TrashDialog::paintRows(QPainter& p, const QRectF& visible) const
{
    const auto& c = m_look.colors;
    const double w = m_list->viewport()->width();
    // Only rows touching the visible strip are painted: from 100 to 300 that is rows 1 to 5. With
    // no rows last is -1 and the loop does not run.
    const int first = std::max(0, int(visible.top() / kRowHeight));
    const int last = std::min(int(m_rows.size()) - 1, int(visible.bottom() / kRowHeight));
    for (int i = first; i <= last; ++i) {
        const data::TaskBlock& task = m_rows.at(i);
        const double top = i * kRowHeight;
        // The line separates a row from the one above, so the first row has none.
        if (i > 0)
            p.fillRect(QRectF(0, top, w, 1), theme::color(c.borderSoft));
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(models::TaskBlockX::color(task)));
        const double textTop = top + 8;
        p.drawEllipse(QRectF(0, textTop + 6, 8, 8));
        // Takes off two buttons of diameter 30, the 24 where the text starts, and gaps of 10 and
        // 8. A width of 404 leaves 302 for text.
        const double textW = w - 4 * kIconRadius - 10 - 24 - 8;
        drawLine(p, QRectF(24, textTop, textW, 19), titleOf(task), m_look.font(13), theme::color(c.text));
        drawLine(p, QRectF(24, textTop + 20, textW, 16), subtitleOf(task), m_look.font(11), theme::color(c.textFaint));
        paintIcon(p, LineIcon::restore, kButtons.center(i, RowButtons::inner, w), 16, theme::color(c.accentAlt));
        paintIcon(p, LineIcon::deleteForever, kButtons.center(i, RowButtons::outer, w), 16, theme::color(c.textFaint));
    }
}

void TrashDialog::paintEvent(QPaintEvent* event)
{
    DialogFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_look.colors;
    paintIcon(p, LineIcon::trash, QPointF(kInset + 8, kInset + kHeaderHeight / 2), 16, theme::color(c.textMuted));
    drawLine(p, QRectF(kInset + 24, kInset, 200, kHeaderHeight), s("Trash"), m_look.font(15, QFont::Bold),
             theme::color(c.text));
    if (hasEmptyButton())
        drawLine(p, emptyRect(), s("Empty"), m_look.font(12), theme::color(c.danger), Qt::AlignCenter);
    paintIcon(p, LineIcon::close, closeRect().center(), 18, theme::color(c.textFaint));
    if (m_rows.isEmpty()) {
        // Covers the area of the hidden list, narrowed by 20 more on each side so the wrapped
        // message keeps clear of the edges.
        const QRectF body(kInset + 20, kBodyTop, width() - 2 * kInset - 40, height() - kBodyTop - kInset);
        p.setFont(m_look.font(13));
        p.setPen(theme::color(c.textFaint));
        p.drawText(body, Qt::AlignCenter | Qt::TextWordWrap,
                   s("Nothing deleted.\n\nAnything you remove from the timeline waits here rather than disappearing."));
    }
}

void TrashDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The close target is a circle of radius 16, so the corners of closeRect() do not count.
    if (QLineF(event->position(), closeRect().center()).length() <= 16)
        reject();
    else if (hasEmptyButton() && emptyRect().contains(event->position()))
        tapEmpty();
}

TrashDialog* openTrashDialog(QWidget* context)
{
    auto* dialog = new TrashDialog(context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once with the dialog showing. The returned pointer must not be used after
    // the dialog closes, unless it is held in a QPointer.
    dialog->open();
    return dialog;
}

} // namespace tavrin::widgets::views
