/*
 * Shows the stored selections as a live list and lets a tap open one, store the current layout
 * with it or delete it. Each list from the repository rebuilds the rows and starts a count for
 * those with a rule; the answers come later, are kept by selection id and are looked up while
 * painting. Storing and deleting leave the rows alone, which change only with the next list. The
 * coroutines hold a guarded pointer and test it after waiting, since the dialog can be gone by
 * then.
 */
#include "widgets/views/saved_selections_dialog.h"

#include "platform/base/errors.h"
#include "platform/text/json.h"
#include "state/repository/task_repository.h"
#include "state/workspace/workspace_state.h"
#include "widgets/views/painted_area.h"
#include "widgets/views/smart_view_dialog.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

namespace tavrin::widgets::views {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kInset = 18;
constexpr double kHeaderHeight = 32;
// 18 + 32 + 12 = 62, the y at which both the list and the text for an empty list begin.
constexpr double kBodyTop = kInset + kHeaderHeight + 12;
constexpr double kIconRadius = 14;
// The camera, then the delete button.
constexpr RowButtons kButtons{SavedSelectionsDialog::kRowHeight, kIconRadius};
} // namespace

SelectionRow SelectionRow::of(const data::SavedSelection& selection)
{
    SelectionRow row;
    row.selection = selection;
    row.rule = models::FilterRule::decode(selection.ruleJson);
    // Without the catch, one unreadable layout would throw out of the list handler and leave the
    // rows after it unbuilt.
    try {
        row.lens = models::ViewLens::decode(selection.lensJson);
    } catch (const FormatError&) {
        row.lens.reset();
    }
    return row;
}

// Text that is not a JSON array gives 0, and entries of other types are passed over: ["a", 3, "b"]
// gives 2.
int SelectionRow::listedCount(const QString& text)
{
    const auto value = json::tryParse(text);
    if (!value || !value->is_array())
        return 0;
    int n = 0;
    for (const auto& entry : *value)
        n += entry.is_string() ? 1 : 0;
    return n;
}

// A row with a rule shows the rule's description alone until its count arrives. A row without one
// takes its number from the stored ids and ignores count, so three ids with a layout described as
// "Board" read "3 blocks · Board". A layout with an empty description adds no separator.
QString SelectionRow::subtitle(std::optional<int> count) const
{
    QString out;
    if (rule) {
        out = rule->describe();
        if (count)
            out += s(" · ") + QString::number(*count) + s(" now");
    } else {
        out = QString::number(listedCount(selection.blockIdsJson)) + s(" blocks");
    }
    if (lens) {
        const QString described = models::ViewLens::describe(*lens);
        if (!described.isEmpty())
            out += s(" · ") + described;
    }
    return out;
}

QString SelectionRow::cameraTooltip() const
{
    return lens ? s("Update the layout this opens with") : s("Also remember how this is laid out now");
}

SavedSelectionsDialog::SavedSelectionsDialog(QWidget* parent) : DialogFrame(parent), m_list(new PaintedArea(this))
{
    setObjectName(s("SavedSelectionsDialog"));
    setFixedSize(400, 440);
    // The list gets 400 - 36 = 364 px by 440 - 62 - 18 = 360 px, room for six rows of 58 px and
    // the start of a seventh.
    m_list->setGeometry(int(kInset), int(kBodyTop), int(400 - 2 * kInset), int(440 - kBodyTop - kInset));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->hide();
    m_list->paintContent = [this](QPainter& p, const QRectF& visible) { paintRows(p, visible); };
    m_list->tapAt = [this](QPointF at) {
        // Hits are tested with the same kButtons and viewport width that paintRows draws with, so
        // a button is tapped where it is seen; change both together.
        const RowButtons::Hit hit = kButtons.hit(at, m_rows.size(), m_list->viewport()->width());
        if (hit.part == RowButtons::outer)
            tapDelete(hit.row);
        else if (hit.part == RowButtons::inner)
            tapCamera(hit.row);
        else if (hit.part == RowButtons::body)
            openRow(hit.row);
    };
    m_list->tooltipAt = [this](QPointF at) {
        const RowButtons::Hit hit = kButtons.hit(at, m_rows.size(), m_list->viewport()->width());
        return hit.part == RowButtons::inner ? m_rows.at(hit.row).cameraTooltip() : QString();
    };
    QPointer<SavedSelectionsDialog> self(this);
    m_sub = repository()->watchSavedSelections().listen([self](const QList<data::SavedSelection>& list) {
        if (!self)
            return;
        self->m_loaded = true;
        // m_counts is not cleared along with the rows, so a selection that stays keeps showing its
        // last count until the new one arrives.
        self->m_rows.clear();
        for (const data::SavedSelection& selection : list) {
            SelectionRow row = SelectionRow::of(selection);
            // Counted again each time the rows are built.
            if (row.rule)
                fireAndLog(s("counting a smart view"), self->count(selection));
            self->m_rows.append(std::move(row));
        }
        // With no rows the list is hidden, which uncovers the text that paintEvent draws on the
        // dialog itself.
        self->m_list->setVisible(!self->m_rows.isEmpty());
        self->m_list->setContentSize(
            QSize(self->m_list->viewport()->width(), int(self->m_rows.size() * kRowHeight)));
        // setContentSize returns early when the size is unchanged, as after a rename, so the new
        // rows need their own repaint.
        self->m_list->refresh();
        // The text for an empty list belongs to the dialog, not to the list area, and has to
        // appear or go as well.
        self->update();
    });
}

// Empty means not counted yet, which differs from a count of 0.
std::optional<int> SavedSelectionsDialog::countOf(const QString& id) const
{
    const auto found = m_counts.constFind(id);
    return found == m_counts.constEnd() ? std::nullopt : std::optional<int>(*found);
}

// The selection is taken by value because the rows and the list it came from can be replaced while
// the count is awaited.
Task<void> SavedSelectionsDialog::count(data::SavedSelection selection)
{
    QPointer<SavedSelectionsDialog> self(this);
    auto repo = repository();
    // Counts of one row can finish out of order: only a newer one is shown.
    const quint64 generation = m_countOrder.ask(selection.id);
    const int n = co_await repo->countSelection(selection);
    // The pointer is tested first, since m_countOrder belongs to the dialog. If a count asked
    // second finishes first, the late answer of the first is dropped here.
    if (!self || !self->m_countOrder.take(selection.id, generation))
        co_return;
    self->m_counts.insert(selection.id, n);
    self->m_list->refresh();
}

void SavedSelectionsDialog::openRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Selection and layout are passed by value, so a list arriving during the wait cannot change
    // what is being opened.
    fireAndLog(s("opening a saved selection"), openResolved(m_rows.at(row).selection, m_rows.at(row).lens));
}

Task<void> SavedSelectionsDialog::openResolved(data::SavedSelection selection, std::optional<models::ViewLens> lens)
{
    QPointer<SavedSelectionsDialog> self(this);
    auto repo = repository();
    ProviderContainer* c = &container();
    const QList<data::TaskBlock> tasks = co_await repo->resolveSelection(selection);
    // A dialog closed while the tasks were being looked up applies nothing: neither layout nor
    // selection changes after the user has left.
    if (!self || !self->isVisible())
        co_return;
    state::applyViewLens(*c, lens);
    // The ids come from the tasks just resolved, not from the stored id list, so a smart view
    // selects what its rule finds now.
    QStringList ids;
    for (const data::TaskBlock& task : tasks)
        ids.append(task.id);
    c->read(state::selectionProvider.notifier()).selectMany(ids);
    self->accept();
}

// Captures the layout as it is at the tap. The subtitle and the camera's colour follow once the
// repository sends the list again.
void SavedSelectionsDialog::tapCamera(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    fireAndLog(s("storing a layout"),
               repository()->setSelectionLens(m_rows.at(row).selection, state::captureViewLens(container())));
}

void SavedSelectionsDialog::tapDelete(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    fireAndLog(s("deleting a saved selection"), repository()->deleteSavedSelection(m_rows.at(row).selection.id));
}

void SavedSelectionsDialog::newSmartView()
{
    auto* editor = new SmartViewDialog(this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // QDialog's own open is named explicitly; it shows the editor window-modal and returns at
    // once, so the editor must live on the heap and delete itself on close.
    editor->QDialog::open();
}

QPointF SavedSelectionsDialog::closeCenter() const { return QPointF(width() - kInset - 16, kInset + kHeaderHeight / 2); }

// In a dialog 400 px wide the close icon sits at (366, 34) and this one at (324, 34). Their tap
// circles of radius 16 stay 10 px apart.
QPointF SavedSelectionsDialog::filterCenter() const { return closeCenter() - QPointF(32 + 10, 0); }

void SavedSelectionsDialog::paintRows(QPainter& p, const QRectF& visible) const
{
    const auto& c = m_look.colors;
    const double w = m_list->viewport()->width();
    // Only rows touching the visible part are drawn: from 120 to 300 px these are rows 2 to 5. An
    // empty list makes last -1 and the loop does not run.
    const int first = std::max(0, int(visible.top() / kRowHeight));
    const int last = std::min(int(m_rows.size()) - 1, int(visible.bottom() / kRowHeight));
    for (int i = first; i <= last; ++i) {
        const SelectionRow& row = m_rows.at(i);
        const double top = i * kRowHeight;
        if (i > 0)
            p.fillRect(QRectF(0, top, w, 1), theme::color(c.borderSoft));
        const double cy = top + kRowHeight / 2;
        if (row.rule)
            paintIcon(p, LineIcon::filter, QPointF(8, cy), 16, theme::color(c.accentAlt));
        else
            paintIcon(p, LineIcon::bookmark, QPointF(8, cy), 16, theme::color(c.textFaint));
        // What remains after two buttons of 28 px, their 10 px, the 32 px before the text and a
        // gap of 8: 258 px at a width of 364. A vertical scroll bar that takes room narrows it.
        const double textW = w - 4 * kIconRadius - 10 - 32 - 8;
        drawLine(p, QRectF(32, top + 7, textW, 19), row.selection.name, m_look.font(13), theme::color(c.text));
        // Looked up by id on each paint, so a count that arrives needs only a repaint, not new
        // rows.
        drawLines(p, QRectF(32, top + 27, textW, 30), row.subtitle(countOf(row.selection.id)), m_look.font(11),
                  theme::color(c.textFaint), 2, 14);
        paintIcon(p, LineIcon::camera, kButtons.center(i, RowButtons::inner, w), 15,
                  theme::color(row.lens ? c.accentAlt : c.textFaint));
        paintIcon(p, LineIcon::trash, kButtons.center(i, RowButtons::outer, w), 16, theme::color(c.textFaint));
    }
}

void SavedSelectionsDialog::paintEvent(QPaintEvent* event)
{
    DialogFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_look.colors;
    drawLine(p, QRectF(kInset, kInset, 240, kHeaderHeight), s("Saved selections"), m_look.font(15, QFont::Bold),
             theme::color(c.text));
    paintIcon(p, LineIcon::filter, filterCenter(), 17, theme::color(c.textMuted));
    paintIcon(p, LineIcon::close, closeCenter(), 18, theme::color(c.textFaint));
    if (m_rows.isEmpty()) {
        const QRectF body(kInset + 12, kBodyTop, width() - 2 * kInset - 24, height() - kBodyTop - kInset);
        p.setFont(m_look.font(13));
        p.setPen(theme::color(c.textFaint));
        p.drawText(body, Qt::AlignCenter | Qt::TextWordWrap,
                   s("Nothing saved yet.\n\nSelect blocks on the timeline and use \"Save selection\", or make a "
                     "smart view that finds them for you."));
    }
}

void SavedSelectionsDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The icons are painted, not widgets, so a click counts when it is released within 16 px of a
    // centre.
    if (QLineF(event->position(), closeCenter()).length() <= 16)
        reject();
    else if (QLineF(event->position(), filterCenter()).length() <= 16)
        newSmartView();
}

// Tooltips of the rows come from the list area; here only the filter icon has one, and any other
// point hides what was showing.
bool SavedSelectionsDialog::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (QLineF(help->pos(), filterCenter()).length() <= 16)
            QToolTip::showText(help->globalPos(), s("New smart view — saves the question, not the answer"), this);
        else
            QToolTip::hideText();
        return true;
    }
    return DialogFrame::event(event);
}

// The dialog is deleted once closed, so a caller that keeps the returned pointer needs a guarded
// one.
SavedSelectionsDialog* openSavedSelectionsDialog(QWidget* context)
{
    auto* dialog = new SavedSelectionsDialog(context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace tavrin::widgets::views
