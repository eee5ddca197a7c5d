/*
 * Paints the pane for a multiple selection and asks for a name when that selection is saved.
 * rebuild watches the colours and the selected tasks, reduces each task to the values its row
 * shows and sizes the scrolled content; paintPane draws from those cached rows and colours. The
 * rectangle functions serve both painting and tapAt, so what is drawn and what reacts to a press
 * share one geometry. Saving runs as a coroutine that shows SaveSelectionDialog, waits for it to
 * close and reads the answer from a holder both share.
 */
#include "widgets/inspector/multi_select_pane.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/rows_of_ids.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/theme/icon_font.h"
#include "widgets/views/painted_area.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::widgets::inspector {

namespace X = models::TaskBlockX;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kPad = 16;
constexpr double kHeader = 28;
// The note starts at 16 + 28 + 8 = 52, and kNoteHeight has room for two lines of 16.8. The chip is
// placed from these constants, so a third line would run into it.
constexpr double kNoteTop = kPad + kHeader + 8;
constexpr double kNoteHeight = 36;
constexpr double kChipHeight = 32;
constexpr double kLabelHeight = 18;
constexpr double kRowHeight = 34;

QString noteText() { return s("Theme, priority, grouping and delete for all of these are on the toolbar below."); }


} // namespace

SaveSelectionDialog::SaveSelectionDialog(QWidget* parent)
    : DialogFrame(parent), m_field(new QLineEdit(this)), m_save(new QPushButton(s("Save"), this))
{
    setObjectName(s("SaveSelectionDialog"));
    // A popup, not a modal dialog: a press outside reaches it and closes it
    // unanswered, where a modal one would never see that press.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setModal(false);
    setFixedWidth(340);
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    auto* heading = makeHeading(s("Save selection"));
    layout->addWidget(heading);
    layout->addSpacing(10);
    m_field->setPlaceholderText(s("e.g. Semester 1"));
    m_field->setStyleSheet(fieldStyle());
    layout->addWidget(m_field);
    layout->addSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(s("Cancel"), this);
    for (QPushButton* b : {cancel, m_save}) {
        // A focused auto-default button takes Enter itself; with that off, the key goes on to
        // keyPressEvent, which does the pressing.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    cancel->setStyleSheet(views::flatButtonStyle(c.textMuted));
    m_save->setStyleSheet(views::flatButtonStyle(c.accent));
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    // Tab goes as the eye does: the field, "Cancel", then "Save".
    setTabOrder(m_field, cancel);
    setTabOrder(cancel, m_save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The answer must be stored before accept(), because closing the dialog lets
    // promptSaveSelection go on to read it. A blank field stores an empty string, which that
    // caller treats like no answer.
    connect(m_save, &QPushButton::clicked, this, [this] {
        *m_answer = m_field->text().trimmed();
        accept();
    });
    m_field->setFocus();
}

void SaveSelectionDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the button that has the focus; in the field it
        // closes nothing.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        event->accept();
        return;
    }
    DialogFrame::keyPressEvent(event);
}

MultiSelectToolbar::MultiSelectToolbar(QStringList ids, QWidget* parent)
    : ConsumerWidget(parent), m_ids(std::move(ids)), m_area(new views::PaintedArea(this))
{
    setObjectName(s("MultiSelectToolbar"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->paintContent = [this](QPainter& p, const QRectF& visible) { paintPane(p, visible); };
    m_area->tapAt = [this](QPointF at) {
        if (closeRect().contains(at))
            tapClose();
        else if (chipRect().contains(at))
            tapSave();
    };
}

// Counts the ids handed to the constructor, not m_rows: with three ids and one deleted task it
// reads "3 selected" above two rows.
QString MultiSelectToolbar::headerText() const { return QString::number(m_ids.size()) + s(" selected"); }

QRectF MultiSelectToolbar::closeRect() const
{
    return {m_area->viewport()->width() - kPad - 24, kPad + 2, 24, 24};
}

QRectF MultiSelectToolbar::chipRect() const
{
    // 14 before the icon, 14 for it, 6 after it, then the text and 14 more. paintPane draws the
    // text at 34, the sum of the first three, in the same px(13) font, so change them together.
    const double w = 14 + 14 + 6 + QFontMetricsF(px(13)).horizontalAdvance(s("Save selection")) + 14;
    return {kPad, kNoteTop + kNoteHeight + 10, w, kChipHeight};
}

// The chip ends at 98 + 32 = 130, so the rows begin at 130 + 18 + 18 + 6 = 172.
double MultiSelectToolbar::rowsTop() const { return chipRect().bottom() + 18 + kLabelHeight + 6; }

void MultiSelectToolbar::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    const QList<data::TaskBlock> tasks = watch(state::rowsOfIdsProvider(m_ids)).valueOr({});
    // A shared buffer proves the list unchanged without comparing tasks, and m_tasks keeps that
    // buffer alive so it cannot be reused for other data. The m_builds test lets the first run
    // through, when two empty lists may already count as shared.
    if (m_builds > 0 && tasks.isSharedWith(m_tasks) && colors == m_colors)
        return;
    m_colors = colors;
    m_tasks = tasks;
    QList<Row> rows;
    rows.reserve(tasks.size());
    for (const data::TaskBlock& t : tasks) {
        if (t.deleted)
            continue;
        rows.append({t.id, X::color(t), t.title.isEmpty() ? s("Untitled") : t.title,
                     models::formatTimeRange(t.start, t.end, s(" – ")), t.groupId.has_value()});
    }
    // A write to a field that no row shows gives a new list but equal rows. The colours may still
    // have changed, so the pane is repainted, while its content size can stay.
    if (rows == m_rows && m_builds > 0) {
        m_area->refresh();
        return;
    }
    m_rows = std::move(rows);
    ++m_builds;
    m_area->setContentSize(QSize(m_area->viewport()->width(), int(std::ceil(rowsTop() + m_rows.size() * kRowHeight + kPad))));
    m_area->refresh();
}

void MultiSelectToolbar::resizeEvent(QResizeEvent*)
{
    // Set first, because the viewport width read below follows from it. Three rows need a height
    // of 172 + 3 * 34 + 16 = 290.
    m_area->setGeometry(rect());
    m_area->setContentSize(QSize(m_area->viewport()->width(), int(std::ceil(rowsTop() + m_rows.size() * kRowHeight + kPad))));
}

void MultiSelectToolbar::tapClose()
{
    container().read(state::selectionProvider.notifier()).clear();
}

void MultiSelectToolbar::tapSave()
{
    // While a dialog is open further taps do nothing. m_dialog turns null once the closed dialog
    // is deleted, and the chip works again.
    if (!m_dialog)
        fireAndLog(s("saving a selection"), promptSaveSelection());
}

Task<void> MultiSelectToolbar::promptSaveSelection()
{
    QPointer<MultiSelectToolbar> self(this);
    auto repo = container().read(state::taskRepositoryProvider);
    // Copied into the coroutine, as the toolbar may be destroyed while the dialog is open; nothing
    // after the wait may touch a member. The ids saved are those held at the tap.
    const QStringList ids = m_ids;
    auto* dialog = new SaveSelectionDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    // The dialog is deleted on closing, so the holder is taken beforehand; shared ownership keeps
    // the answer readable after the wait.
    const auto answer = dialog->answerHolder();
    dialog->show();
    co_await views::DialogAnswer(dialog);
    if (!*answer || answer->value().isEmpty())
        co_return;
    co_await repo->saveSelection(answer->value(), ids);
}

void MultiSelectToolbar::paintPane(QPainter& p, const QRectF& visible) const
{
    const auto& c = m_colors;
    const double w = m_area->viewport()->width();
    p.fillRect(visible, theme::color(c.surface));
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(px(18, QFont::Bold));
    p.setPen(theme::color(c.text));
    p.drawText(QRectF(kPad, kPad, w - 2 * kPad - 30, kHeader), Qt::AlignLeft | Qt::AlignVCenter, headerText());
    const QRectF close = closeRect();
    paintGlyph(p, close.adjusted(3, 3, -3, -3), Glyph::close, theme::color(c.textFaint));
    // The note, wrapped at a line height of 1.4.
    {
        // Laid out by hand so that lines can step by 12 * 1.4 = 16.8. The minimum of 1.0 keeps the
        // line width positive in a pane narrower than its padding.
        QTextLayout layout(noteText(), px(12));
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1.0, w - 2 * kPad));
            line.setPosition(QPointF(0, y));
            y += 12 * 1.4;
        }
        layout.endLayout();
        p.setPen(theme::color(c.textFaint));
        layout.draw(&p, QPointF(kPad, kNoteTop));
    }
    const QRectF chip = chipRect();
    p.setPen(QPen(theme::color(c.border), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    paintGlyph(p, QRectF(chip.left() + 14, chip.center().y() - 7, 14, 14), Glyph::bookmarkAdd, theme::color(c.textMuted));
    p.setFont(px(13));
    p.setPen(theme::color(c.textMuted));
    p.drawText(QRectF(chip.left() + 34, chip.top(), chip.width() - 34, chip.height()), Qt::AlignLeft | Qt::AlignVCenter,
               s("Save selection"));
    QFont label = px(10, QFont::DemiBold);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(label);
    p.setPen(theme::color(c.textFaint));
    p.drawText(QRectF(kPad, chip.bottom() + 18, w - 2 * kPad, kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter,
               s("IN THIS SELECTION"));
    const double top = rowsTop();
    // Limits drawing to rows near the visible part. With rows from 172 and a view of 200 to 300,
    // first is 0 and last is 128 / 34 = 3. Without rows last is -1 and the loop is skipped.
    const int first = std::max(0, int((visible.top() - top) / kRowHeight));
    const int last = std::min(int(m_rows.size()) - 1, int((visible.bottom() - top) / kRowHeight));
    const QFont titleFont = px(13), timeFont = px(12);
    for (int i = first; i <= last; ++i) {
        const Row& row = m_rows.at(i);
        const QRectF r(kPad, top + i * kRowHeight, w - 2 * kPad, kRowHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(row.color));
        p.drawEllipse(QRectF(r.left(), r.center().y() - 4, 8, 8));
        // Moves left as each item is placed, and the title gets what remains. At width 300, a
        // grouped row with a time 70 wide goes 284, 263, 183, leaving the title 151 from x = 32.
        double right = r.right();
        if (row.grouped) {
            paintGlyph(p, QRectF(right - 13, r.center().y() - 6.5, 13, 13), Glyph::link, theme::color(c.textFaint));
            right -= 13 + 8;
        }
        const double timeW = QFontMetricsF(timeFont).horizontalAdvance(row.time);
        p.setFont(timeFont);
        p.setPen(theme::color(c.textFaint));
        p.drawText(QRectF(right - timeW, r.top(), timeW + 1, r.height()), Qt::AlignRight | Qt::AlignVCenter, row.time);
        right -= timeW + 10;
        const QRectF title(r.left() + 16, r.top(), std::max(0.0, right - r.left() - 16), r.height());
        p.setFont(titleFont);
        p.setPen(theme::color(c.text));
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(row.title, Qt::ElideRight, title.width()));
    }
}

} // namespace tavrin::widgets::inspector
