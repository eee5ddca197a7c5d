/*
 * Shows a task's sub-tasks as painted rows under a header, with a real text field at the end for
 * adding one. pull() fills m_subtasks, and layOut() stacks header, rows and field by moving y
 * downwards. Ticking, removing and adding only start repository calls and leave m_subtasks alone;
 * the list changes when pull() reads the watched query again. A task that has a parent shows none
 * of this.
 */
#include "widgets/inspector/subtasks_section.h"

#include "models/tasks/task_block_x.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/inspector_streams.h"
#include "state/workspace/workspace_state.h"
#include "widgets/inspector/inspector_fonts.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace tavrin::widgets::inspector {

namespace X = models::TaskBlockX;
using data::TaskBlock;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Done is read from the block state worked out by TaskBlockX, so the count, the tick and the tap
// action all follow one rule.
bool isDone(const TaskBlock& task) { return X::blockState(task) == models::BlockState::completed; }

} // namespace

QString subtaskCount(const QList<TaskBlock>& subtasks)
{
    // Gives the header an empty count instead of "0/0".
    if (subtasks.isEmpty())
        return {};
    const auto done = std::count_if(subtasks.begin(), subtasks.end(), isDone);
    return QString::number(done) + s("/") + QString::number(subtasks.size());
}

SubtasksSection::SubtasksSection(const SectionContext& context, QWidget* parent) : PaintedSection(context, parent)
{
    setObjectName(s("SubtasksSection"));
    // Created once and only moved by layOut(), so text being typed survives a new layout.
    m_add = new QLineEdit(this);
    m_add->setObjectName(s("SubtaskAdd"));
    m_add->setPlaceholderText(s("Add sub-task"));
    m_add->setFrame(false);
    connect(m_add, &QLineEdit::returnPressed, this, [this] { add(); });
}

void SubtasksSection::pull()
{
    // Cleared first, so a query that is loading or has failed shows no rows. A task with a parent
    // returns before the watch and does not subscribe to the query.
    m_subtasks.clear();
    if (context().task.parentId)
        return;
    const AsyncValue<QList<TaskBlock>> rows = watch(state::subtasksProvider(context().task.id));
    if (rows.hasValue())
        m_subtasks = rows.value();
}

void SubtasksSection::add()
{
    const QString text = m_add->text().trimmed();
    // A name of blanks only is ignored, and the field keeps what was typed.
    if (text.isEmpty())
        return;
    if (ProviderContainer* c = container())
        fireAndLog(s("adding a sub-task"), c->read(state::taskRepositoryProvider)->addSubtask(context().task.id, text));
    m_add->clear();
}

double SubtasksSection::layOut(double w)
{
    // A sub-task has no sub-tasks of its own.
    if (context().task.parentId) {
        // The field is a widget and not part of the painting, so it has to be hidden explicitly.
        m_add->hide();
        return 0;
    }
    const theme::TavrixColors& c = colors();
    const double scale = context().contentScale;
    QPointer<SubtasksSection> self(this);
    // Shared by the row actions: it checks that the section and its container still exist, then
    // hands the repository to the given call and logs under the given name. The call runs before
    // this returns, so callers may pass lambdas that capture by reference.
    const auto repoCall = [self](const char* what, auto call) {
        if (!self)
            return;
        if (ProviderContainer* box = self->container())
            fireAndLog(s(what), call(*box->read(state::taskRepositoryProvider)));
    };
    double y = 0;
    // Header.
    y += layOutHeader(w, s("SUB-TASKS"), subtaskCount(m_subtasks), s("Hide sub-tasks"), models::PageSection::subtasks);
    // Rows.
    const QFont titleFont = px(13 * scale);
    for (const TaskBlock& task : m_subtasks) {
        const QString id = task.id;
        const bool done = isDone(task);
        // At a width of 300 the tick box spans x 2 to 18, the colour bar 26 to 29, the title 37 to
        // 270 and the remove button 274 to 300.
        const QRectF row(0, y, w, 30);
        const QRectF box(2, row.center().y() - 8, 16, 16);
        const QRectF bar(box.right() + 8, row.center().y() - 6, 3, 12);
        const QRectF remove(w - 26, row.top() + 2, 26, 26);
        const QRectF title(bar.right() + 8, row.top(), remove.left() - bar.right() - 12, row.height());
        const QString shown = task.title.trimmed().isEmpty() ? s("Untitled") : task.title.trimmed();
        paintWith([box, bar, title, remove, shown, titleFont, done, color = X::color(task), c](QPainter& p) {
            paintTickBox(p, box, done, c, 4.5, 1.4);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(color));
            p.drawRoundedRect(bar, 1.5, 1.5);
            // A copy, because the captured font is const. The title is shortened with this same
            // font, so the measured text matches the drawn text.
            QFont f = titleFont;
            f.setStrikeOut(done);
            p.setFont(f);
            p.setPen(theme::color(done ? c.textFaint : c.text));
            p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, elided(shown, f, title.width()));
            paintGlyphAt(p, remove.center(), 14, Glyph::close, theme::withOpacity(c.textFaint, 0.7));
        }, row);
        // The id in the name keeps each row's hit area distinct, and the 16 px box is widened to
        // 24 px for tapping. The captured state decides the action, so a tap reverses what the row
        // was drawn with.
        addHit(s("tick:") + id, box.adjusted(-4, -4, 4, 4), QString(), [repoCall, id, done] {
            repoCall(done ? "reopening a sub-task" : "completing a sub-task",
                     [&](state::TaskRepository& r) { return done ? r.reopen(id) : r.complete(id); });
        });
        // A tap on the title makes the sub-task the only selected task.
        addHit(s("open:") + id, title, QString(), [self, id] {
            if (self && self->container())
                self->container()->read(state::selectionProvider.notifier()).selectOnly(id);
        });
        // Removing only clears the parent; the task itself is not deleted.
        addHit(s("remove:") + id, remove, s("Remove from this task \u2014 keeps the task itself"), [repoCall, id] {
            repoCall("removing a sub-task", [&](state::TaskRepository& r) { return r.setParent(id, std::nullopt); });
        });
        y += 30;
    }
    // Add row.
    const QRectF addRow(0, y, w, 32);
    paintWith([addRow, c](QPainter& p) {
        paintGlyphAt(p, QPointF(addRow.left() + 10, addRow.center().y()), 16, Glyph::add, theme::color(c.textFaint));
    });
    // Set on each layout so that the field takes the current text colour.
    m_add->setStyleSheet(s("QLineEdit { background: transparent; border: none; color: %1; font-size: 13px; }")
                             .arg(theme::color(c.text).name()));
    // The widget needs whole pixels, and toAlignedRect() rounds outwards so nothing is cut off.
    m_add->setGeometry(QRectF(26, y + 2, w - 26, 28).toAlignedRect());
    // Undoes the hiding done above for a task that had a parent at an earlier layout.
    m_add->show();
    return y + 34;
}

} // namespace tavrin::widgets::inspector
