/*
 * Builds the task-block section of the toolbar from what is selected. buildBlockActions watches
 * the selection, the selected block's stream, the unlocked id and the clock, reduces the clock to
 * a ClockFacts value, and uses its row to choose one of several builders. Those builders share a
 * Parts bundle and add icons, painted controls and gaps through ToolbarBuild, left to right. Parts
 * lives just for the build, while the tap handlers run later, so the handlers copy ids and guarded
 * pointers out of it. Taps write through the repository or set state providers, and what the bar
 * watches then brings the change back as a rebuild.
 */
#include "widgets/toolbar/toolbar_groups.h"

#include "models/tasks/block_lock.h"
#include "models/tasks/task_block_x.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_theme.h"
#include "widgets/common/above_popover.h"
#include "widgets/common/sheets.h"
#include "widgets/common/top_pane_height.h"
#include "widgets/controls/color_picker_row.h"
#include "widgets/controls/completion_rating_dialog.h"
#include "widgets/controls/date_time_pickers.h"
#include "models/time/formatting.h"
#include "widgets/toolbar/block_faces.h"
#include "widgets/toolbar/block_popovers.h"
#include "widgets/toolbar/scheduling_controls.h"
#include "widgets/toolbar/selection_popovers.h"
#include "models/time/recurrence.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace tavrin::widgets {

using models::BlockRow;
using models::BlockState;
using state::TimelineTool;
namespace X = models::TaskBlockX;

namespace {

// Decodes as UTF-8 because several labels and tooltips here hold dashes and a middle dot outside
// ASCII.
QString s(const char* text) { return QString::fromUtf8(text); }

// Opaque ARGB, alpha in the top byte. It tints the Incomplete button, whose colour does not come
// from the theme as that of Complete does.
constexpr quint32 kAmber = 0xFFF0A93E;

using Scope = QPointer<ProviderScope>;

// Dereferences the scope without a check, so the scope must still exist when this runs. Coroutines
// here test live() again after a suspension before they call it.
std::shared_ptr<state::TaskRepository> repoOf(const Scope& scope)
{
    return scope->container().read(state::taskRepositoryProvider);
}

// Two things can end while a handler or coroutine waits: the scope object, which makes the
// QPointer null, and its container, which can be disposed first. Both are tested, in that order,
// since the container is reached through the scope.
bool live(const Scope& scope) { return scope && !scope->container().isDisposed(); }

// Makes the block the sole selection and, on request, scrolls the timeline to its midpoint: a
// block from 10:00 to 11:00 is centred on 10:30. It does nothing once the scope is gone, so
// coroutines can call it straight after an await.
void selectAndCenter(const Scope& scope, const data::TaskBlock& block, bool center)
{
    if (!live(scope))
        return;
    scope->container().read(state::selectionProvider.notifier()).selectOnly(block.id);
    if (center)
        scope->container()
            .read(state::timelineViewportProvider.notifier())
            .centerOn(block.start + (block.end - block.start) / 2);
}

// Scope and id are taken by value because a coroutine keeps its own copies of value parameters
// across a suspension; a reference to a handler's captures could dangle by the time the repository
// answers. The other coroutines here follow the same rule. The copy becomes the selection, but the
// timeline is not scrolled to it.
Task<void> duplicateAndSelect(Scope scope, QString id, bool anchorToNow)
{
    if (!live(scope))
        co_return;
    const data::TaskBlock copy = co_await repoOf(scope)->duplicateBlock(id, anchorToNow);
    selectAndCenter(scope, copy, false);
}

// Selects and centres the last block of the returned list. An empty list leaves both selection and
// viewport as they were.
Task<void> splitTomorrow(Scope scope, QString id)
{
    if (!live(scope))
        co_return;
    const QList<data::TaskBlock> parts = co_await repoOf(scope)->splitToTomorrow(id);
    if (!parts.isEmpty())
        selectAndCenter(scope, parts.constLast(), true);
}

// Schedules without naming a time, leaving the placement to the repository, then scrolls to the
// middle of the placed block. The selection is not touched. An empty result means there is no
// position to scroll to.
Task<void> putOnTimeline(Scope scope, QString id)
{
    if (!live(scope))
        co_return;
    const std::optional<data::TaskBlock> placed = co_await repoOf(scope)->scheduleBlock(id);
    if (placed && live(scope))
        scope->container()
            .read(state::timelineViewportProvider.notifier())
            .centerOn(placed->start + (placed->end - placed->start) / 2);
}

// Wraps one repository call as a tap handler that checks the scope when tapped, not when built. T
// has to be spelled out by the caller, since it cannot be deduced from a lambda. The what pointer
// is stored as it is and turned into a QString at tap time, so it must outlive the handler; string
// literals do.
template <typename T>
std::function<void()> fire(Scope scope, const char* what, std::function<Task<T>(state::TaskRepository&)> call)
{
    return [scope, what, call = std::move(call)] {
        if (live(scope))
            fireAndLog(s(what), call(*repoOf(scope)));
    };
}

// What the bar takes from the clock: a tick that changes none of it
// rebuilds nothing (the locked row's time repaints on its own).
struct ClockFacts {
    // Which row builder runs. A change here swaps the whole set of controls.
    BlockRow row = BlockRow::none;
    // Read by actionRow, which shows Delete without a task too, whatever this holds.
    bool offersDelete = true;
    // Turns the deadline button to its overdue face. Kept here so that the passing of the deadline
    // alone is enough to rebuild the bar.
    bool pastDue = false;
    int timeWidth = 0; // the locked row's status line

    // This comparison decides whether a tick counts as a change. A field that moved with every
    // tick, such as the time itself, would rebuild the bar on every tick.
    bool operator==(const ClockFacts&) const = default;
};

// Condenses the moment into the facts the bar depends on. Without a task just the row is worked
// out and the other fields keep their defaults. The time width is measured for the locked row
// alone and stays 0 elsewhere, so a longer or shorter time text cannot rebuild rows that do not
// show it.
ClockFacts clockFacts(qsizetype selected, const data::TaskBlock* task, const DateTime& now,
                      const std::optional<QString>& unlocked)
{
    ClockFacts facts;
    facts.row = models::chooseBlockRow(selected, task, now, unlocked);
    if (!task)
        return facts;
    facts.offersDelete = models::actionRowOffersDelete(*task, now);
    facts.pastDue = X::isPastDue(*task, now);
    if (facts.row == BlockRow::locked)
        facts.timeWidth = int(statusLineSize(models::lockedRowTime(*task, now).text).width());
    return facts;
}

// What the row builders pass around. The task pointer refers to a local of buildBlockActions, and
// the struct is a local there too, so a tap handler must not keep either. Capturing the container
// as &c = p.c is different: it binds to the container itself, not to this struct. The id can be
// set while the task is null, when the block's stream has no value yet or holds no block, so
// buttons that need just an id work earlier than those that need the task.
struct Parts {
    ToolbarBuild& build;
    ProviderContainer& c;
    Scope scope;
    const data::TaskBlock* task;
    std::optional<QString> id;
    ClockFacts facts;
};

void gap(Parts& p, int width) { p.build.gap(width); }

// Returns an empty function without a task, which leaves the button with no action. The handler
// keeps a copy of the task as it was at build time and a guarded pointer to the row, since the row
// may be destroyed before the tap. The key must be the one the button was added under, because the
// dialog's anchor is looked up by it.
std::function<void()> ratingTap(Parts& p, const QString& key, bool completed)
{
    if (!p.task)
        return {};
    QPointer<ToolbarRow> row(&p.build.row());
    return [row, scope = p.scope, key, task = *p.task, completed] {
        if (row && live(scope))
            fireAndLog(s("rating a task"),
                       showCompletionRatingDialog(row->anchorFor(key), scope->container(), task, completed));
    };
}

// The two flags express the row's own rules. A true flag still gives no action when there is no
// task, because ratingTap then returns an empty function.
void rating(Parts& p, bool completeEnabled, bool incompleteEnabled)
{
    ToolIcon complete{iconGlyph(Glyph::check), s("Complete"),
                      completeEnabled ? ratingTap(p, s("block:complete"), true) : std::function<void()>()};
    complete.tint = p.build.look().colors.success;
    p.build.icon(s("block:complete"), complete);
    gap(p, 2);
    ToolIcon incomplete{iconGlyph(Glyph::close), s("Incomplete"),
                        incompleteEnabled ? ratingTap(p, s("block:incomplete"), false) : std::function<void()>()};
    incomplete.tint = kAmber;
    p.build.icon(s("block:incomplete"), incomplete);
}

void canvasButtons(Parts& p)
{
    // Capturing p by reference is fine here because open runs during the build. The handler it
    // returns outlives p and therefore copies the id. An id is enough, so the canvas can be opened
    // before the task has loaded.
    auto open = [&p](bool compact) -> std::function<void()> {
        if (!p.id)
            return {};
        return [&c = p.c, id = *p.id, compact] {
            c.read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{id, 1});
            if (compact)
                c.read(topPaneHeightProvider.notifier()).setCompact();
        };
    };
    p.build.icon(s("block:canvas"), {iconGlyph(Glyph::editNote), s("Open canvas"), open(false)});
    p.build.icon(s("block:canvasCompact"),
                 {iconGlyph(Glyph::agenda),
                  s("Watch and take notes — opens the canvas at a compact size, timeline still visible"), open(true)});
    p.build.icon(s("block:hookwork"), homeworkToolButton(p.c, p.id));
}

// Watching the tool rebuilds the button when the tool is changed elsewhere. The highlight follows
// the tool even with nothing selected, while tapping needs an id.
void gapsToggle(Parts& p)
{
    const TimelineTool tool = p.build.watch(state::timelineToolProvider);
    ToolIcon gaps{iconGlyph(Glyph::moreTime), s("Gaps"), {}};
    if (p.id)
        gaps.onTap = [&c = p.c] {
            // The tool is read again at tap time, so the toggle starts from the present state and
            // not from the one drawn. Leaving the gap finder goes to the select tool, not back to
            // whichever tool was in use before it.
            auto& holder = c.read(state::timelineToolProvider.notifier());
            holder.set(holder.state() == TimelineTool::gapFinder ? TimelineTool::select : TimelineTool::gapFinder);
        };
    gaps.active = tool == TimelineTool::gapFinder;
    p.build.icon(s("block:gaps"), gaps);
}

void themeButton(Parts& p)
{
    const QSizeF box(p.build.look().metrics->toolButtonSize, p.build.look().metrics->toolButtonSize);
    std::optional<quint32> color;
    if (p.task)
        color = X::color(*p.task);
    std::function<void()> tap;
    if (p.task) {
        QPointer<ToolbarRow> row(&p.build.row());
        tap = [row, scope = p.scope, id = p.task->id, current = *color] {
            if (!row || !live(scope))
                return;
            // The callback may run long after the tap, so it holds the id and the scope and checks
            // the scope again, without relying on the toolbar row still being there.
            auto* popover = new ThemeColorPopover(s("Theme"), current, [scope, id](quint32 picked) {
                if (live(scope))
                    fireAndLog(s("changing a task's colour"), repoOf(scope)->setColor(id, picked));
            });
            // The anchor is looked up by key at tap time, so the string must match the key given
            // to the control below.
            fireAndLog(s("showing the theme popover"), showAbovePopover(row->anchorFor(s("block:theme")), popover,
                                                                        ThemeColorPopover::kExpectedHeight));
        };
    }
    p.build.add(std::make_shared<PaintedControl>(
        s("block:theme"), box,
        [color](QPainter& painter, const QRectF& r, const ToolbarLook& look, bool) {
            paintThemeFace(painter, r, color, look.colors);
        },
        s("Theme"), tap));
}

// Follows the pattern of themeButton: without a task the face is painted from an empty value and
// there is no tap. The tooltip is the label of the current priority, falling back to that of none
// when there is no task.
void priorityButton(Parts& p)
{
    const QSizeF box(p.build.look().metrics->toolButtonSize, p.build.look().metrics->toolButtonSize);
    std::optional<models::TaskPriority> priority;
    if (p.task)
        priority = X::taskPriority(*p.task);
    std::function<void()> tap;
    if (p.task) {
        QPointer<ToolbarRow> row(&p.build.row());
        tap = [row, scope = p.scope, id = p.task->id] {
            if (!row)
                return;
            openPriorityMenu(row->anchorFor(s("block:priority")), [scope, id](models::TaskPriority each) {
                if (live(scope))
                    fireAndLog(s("setting a priority"), repoOf(scope)->setPriority(id, each));
            });
        };
    }
    p.build.add(std::make_shared<PaintedControl>(
        s("block:priority"), box,
        [priority](QPainter& painter, const QRectF& r, const ToolbarLook& look, bool) {
            paintPriorityFace(painter, r, priority, look.colors);
        },
        s(priorityLook(priority.value_or(models::TaskPriority::none)).label), tap));
}

void tomorrowButton(Parts& p)
{
    std::function<void()> tap;
    if (p.task) {
        const BlockState state = X::blockState(*p.task);
        // Needs a block with real length that is active or upcoming. A block whose end equals its
        // start, or one already completed, gets the icon without an action.
        if (p.task->end > p.task->start && (state == BlockState::active || state == BlockState::upcoming))
            tap = [scope = p.scope, id = p.task->id] { fireAndLog(s("moving the rest to tomorrow"), splitTomorrow(scope, id)); };
    }
    p.build.icon(s("block:tomorrow"), {iconGlyph(Glyph::bedtime), s("Tomorrow"), tap});
}

// The chip is as wide as its label needs, and the face is told when it is pressed. The tooltip is
// empty because the label is already on the chip.
void stateChip(Parts& p, const QString& key, Glyph glyph, const QString& label, std::function<void()> tap)
{
    p.build.add(std::make_shared<PaintedControl>(
        key, stateChipSize(label),
        [glyph, label](QPainter& painter, const QRectF& r, const ToolbarLook& look, bool pressed) {
            paintStateChip(painter, r, glyph, label, pressed, look.colors);
        },
        QString(), std::move(tap)));
}

// A line of text without a tap handler. When no ink is given, the faint text colour is taken from
// the look at paint time, so it follows the look passed to the painter.
void statusLine(Parts& p, const QString& key, Glyph glyph, const QString& text, std::optional<quint32> ink = {})
{
    p.build.add(std::make_shared<PaintedControl>(
        key, statusLineSize(text), [glyph, text, ink](QPainter& painter, const QRectF& r, const ToolbarLook& look, bool) {
            paintStatusLine(painter, r, glyph, text, QColor::fromRgba(ink.value_or(look.colors.textFaint)), look.colors);
        }));
}



// ---- the deadline ----

Task<void> pickDueDate(Scope scope, QPointer<QWidget> anchor, QString id, std::optional<DateTime> due)
{
    const DateTime now = DateTime::now();
    // The picker opens on the present deadline, or on today when there is none. Its range runs
    // from 1 January of last year to 1 January ten years ahead: in 2030 that is 2029-01-01 to
    // 2040-01-01.
    const QDate initial = due ? QDate(due->year(), due->month(), due->day()) : QDate(now.year(), now.month(), now.day());
    const std::optional<QDate> day = co_await DateTimePickers::current()->pickDate(
        anchor, {s("What's the real deadline?"), initial, QDate(now.year() - 1, 1, 1), QDate(now.year() + 10, 1, 1)});
    // No day means the picker was dismissed, and the stored deadline stays as it is. The scope is
    // checked again because the picker may have been open for a long time.
    if (!day || !live(scope))
        co_return;
    // The deadline is the last second of the chosen local day, so the day itself still counts in
    // full: picking 14 March stores 14 March 23:59:59.
    co_await repoOf(scope)->setDueDate(id, DateTime::local(day->year(), day->month(), day->day(), 23, 59, 59));
}

// Shows the deadline and opens a menu to change it. The overdue state comes from the clock facts
// and not from a fresh look at the time, so face and tooltip agree with the value that triggered
// the rebuild.
void dueDateButton(Parts& p)
{
    const QSizeF box(p.build.look().metrics->toolButtonSize, p.build.look().metrics->toolButtonSize);
    const std::optional<DateTime> due = p.task ? p.task->dueAt : std::nullopt;
    const bool overdue = p.task && p.facts.pastDue;
    QString tooltip = s("Set a deadline");
    if (due)
        tooltip = s("Due ") + models::formatDate(*due) + (overdue ? s(" · overdue") : QString());
    std::function<void()> tap;
    if (p.task) {
        QPointer<ToolbarRow> row(&p.build.row());
        tap = [row, scope = p.scope, id = p.task->id, due] {
            if (!row)
                return;
            QPointer<QWidget> anchor = row->anchorFor(s("block:due"));
            auto* menu = new QMenu(anchor);
            // The menu is created anew for each tap and deletes itself on closing. The actions'
            // handlers therefore copy what they need, and pickDueDate gets the button as its
            // anchor, not the menu.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->setStyleSheet(s("QMenu::item { min-height: 48px; padding: 0 14px; }"));
            QObject::connect(menu->addAction(due ? s("Change deadline") : s("Set a deadline")), &QAction::triggered,
                             menu, [scope, anchor, id, due] {
                                 fireAndLog(s("setting a deadline"), pickDueDate(scope, anchor, id, due));
                             });
            // Clearing is offered when there is a deadline to clear, and is written as an empty
            // date.
            if (due)
                QObject::connect(menu->addAction(s("Clear deadline")), &QAction::triggered, menu, [scope, id] {
                    if (live(scope))
                        fireAndLog(s("clearing a deadline"), repoOf(scope)->setDueDate(id, std::nullopt));
                });
            menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
        };
    }
    const bool hasTask = p.task != nullptr;
    p.build.add(std::make_shared<PaintedControl>(
        s("block:due"), box,
        [due, overdue, hasTask](QPainter& painter, const QRectF& r, const ToolbarLook& look, bool) {
            // With a deadline the face is tinted, in the danger colour once overdue and the accent
            // colour before. Without one it is the plain icon, drawn as disabled when there is no
            // task.
            if (due)
                paintTintedFace(painter, r, overdue ? Glyph::eventBusy : Glyph::event,
                                overdue ? look.colors.danger : look.colors.accent, look.colors);
            else
                paintToolIcon(painter, r, iconGlyph(Glyph::event), 16, toolIconLook({.enabled = hasTask}, look.colors),
                              look.colors);
        },
        tooltip, tap));
}

// The theme, priority and due date buttons, as the action and tray rows show them.
void themePriorityAndDue(Parts& p)
{
    themeButton(p);
    gap(p, 2);
    priorityButton(p);
    gap(p, 2);
    dueDateButton(p);
}

// ---- repetition ----

// One stepper write; the pending value lets the next tap step from it.
Task<void> writeStep(Scope scope, QString key, qint64 value, std::function<Task<void>(state::TaskRepository&)> call)
{
    // The value is registered before the write is awaited, so a tap that arrives during the write
    // already counts from it.
    PendingSteps::shared().begin(key, value);
    try {
        if (live(scope))
            co_await call(*repoOf(scope));
    } catch (...) {
        // The failed value is reported under the same key so that later taps need not build on a
        // write that did not happen. Rethrowing keeps the failure visible to whoever runs the
        // task.
        PendingSteps::shared().fail(key, value);
        throw;
    }
}

// Draws the text between minus and plus in a fixed width, so the buttons do not shift as the value
// changes; text that is too wide is elided. Having no task overrides both the on and the muted
// colour.
void stepperLabel(Parts& p, const QString& key, int width, const QString& text, bool on, quint32 onColor)
{
    const bool hasTask = p.task != nullptr;
    p.build.add(std::make_shared<PaintedControl>(
        key, QSizeF(width, p.build.look().metrics->toolButtonSize),
        [text, on, onColor, hasTask](QPainter& painter, const QRectF& r, const ToolbarLook& look, bool) {
            QFont font = theme::AppTheme::bodyFont(11);
            font.setWeight(on ? QFont::Bold : QFont::Medium);
            painter.setFont(font);
            QColor ink = QColor::fromRgba(on ? onColor : look.colors.textMuted);
            if (!hasTask)
                ink = theme::withOpacity(look.colors.textFaint, 0.35);
            painter.setPen(ink);
            painter.drawText(r, Qt::AlignCenter,
                             QFontMetricsF(font).elidedText(text, Qt::ElideRight, r.width()));
        }));
}

// A minus, a label and a plus over one integer column running 0..max.
void stepper(Parts& p, const char* name, qint64 stored, qint64 max, const QString& label, int labelWidth,
             quint32 onColor, const char* lessTip, const char* moreTip,
             std::function<Task<void>(state::TaskRepository&, QString id, int value)> write)
{
    const QString key = s(name);
    // Hands over the value just read from the task, so that pending steps can be reconciled with
    // it before new handlers are made.
    if (p.task)
        PendingSteps::shared().settle(p.task->id + QLatin1Char('/') + key, stored);
    // Runs during the build, so it may refer to p; the handler it returns copies the id, the
    // stored value and the limits.
    auto tapTo = [&p, key, stored, max, write](int direction) -> std::function<void()> {
        if (!p.task)
            return {};
        return [scope = p.scope, id = p.task->id, key, stored, max, direction, write] {
            const QString pendingKey = id + QLatin1Char('/') + key;
            // The base is looked up at tap time. With 1 stored, a second quick tap on minus
            // arrives at -1 and is dropped below. The upper limit applies to plus alone, so a
            // stored value above max, say 10 with a max of 7, can still be stepped down to 9.
            const qint64 value = PendingSteps::shared().base(pendingKey, stored) + direction;
            // Quick taps step from the pending write, past what the face
            // allowed when it was built.
            if (value < 0 || (direction > 0 && value > max))
                return;
            fireAndLog(s("stepping ") + key, writeStep(scope, pendingKey, value, [write, id, value](auto& repo) {
                           return write(repo, id, int(value));
                       }));
        };
    };
    // Minus loses its action at 0 and plus at max, judged by the stored value. The range check
    // inside the handler covers taps made before the next rebuild.
    p.build.icon(key + s(":less"), {iconGlyph(Glyph::remove), s(lessTip), stored > 0 ? tapTo(-1) : std::function<void()>()});
    stepperLabel(p, key + s(":label"), labelWidth, label, stored > 0, onColor);
    p.build.icon(key + s(":more"), {iconGlyph(Glyph::add), s(moreTip), stored < max ? tapTo(1) : std::function<void()>()});
}

// The rule's label after the weekday icon, tapping as the icon does.
void weekdayRuleLabel(Parts& p, const QString& label, const QString& tooltip, std::function<void()> tap)
{
    QFont font = theme::AppTheme::bodyFont(11);
    font.setWeight(QFont::Bold);
    constexpr double kGap = 4;
    // The width is the text's advance rounded up plus the gap that the painter leaves on the left:
    // 37.2 gives 38 + 4 = 42. Measuring and painting use the same font, otherwise the label could
    // be cut off.
    const double width = std::ceil(QFontMetricsF(font).horizontalAdvance(label)) + kGap;
    p.build.add(std::make_shared<PaintedControl>(
        s("block:weekdays:label"), QSizeF(width, p.build.look().metrics->toolButtonSize),
        [label, font](QPainter& painter, const QRectF& r, const ToolbarLook& look, bool) {
            painter.setFont(font);
            painter.setPen(QColor::fromRgba(look.colors.accent));
            painter.drawText(r.adjusted(kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
        },
        tooltip, std::move(tap)));
}

// Builds the interval stepper, the weekday picker and, when an interval is set, the weekly target.
// A missing interval or target reads as 0. The minus tip says "more often" because a smaller
// number of days between repeats means more repeats: going from 3 to 2 repeats sooner.
void repetition(Parts& p)
{
    const qint64 days = p.task ? p.task->recurrenceIntervalDays.value_or(0) : 0;
    stepper(p, "block:repeat", days, kMaxRepeatDays, repeatLabel(days), 48, p.build.look().colors.accent,
            "Repeat more often", "Repeat less often",
            [](state::TaskRepository& repo, QString id, int value) { return repo.setRepeatEvery(id, value); });
    // Stays empty without a task, and also when the stored recurrence text does not parse as a
    // weekday set; the icon is then inactive and the popover opens with no days chosen.
    const std::optional<models::WeekdaySetRule> rule =
        p.task ? models::WeekdaySetRule::parse(p.task->recurrenceRule) : std::nullopt;
    ToolIcon weekdays{iconGlyph(Glyph::dateRange),
                      rule ? s("Repeats on ") + rule->label() : s("Repeat on chosen days"), {}};
    weekdays.active = rule.has_value();
    if (p.task) {
        QPointer<ToolbarRow> row(&p.build.row());
        weekdays.onTap = [row, scope = p.scope, id = p.task->id, rule] {
            if (!row)
                return;
            auto* popover = new WeekdaySetPopover(
                rule ? rule->selected : QList<int>(), rule.has_value(), [scope, id](const QList<int>& days) {
                    if (!live(scope))
                        return;
                    // Choosing no days leaves this empty, which is passed on to remove the weekday
                    // rule instead of storing a rule with no days.
                    std::optional<models::WeekdaySetRule> next;
                    if (!days.isEmpty())
                        next = models::WeekdaySetRule::of(days);
                    fireAndLog(s("setting the repeat days"), repoOf(scope)->setWeekdaySetRecurrence(id, next));
                });
            fireAndLog(s("showing the weekday popover"),
                       showAbovePopover(row->anchorFor(s("block:weekdays")), popover,
                                        WeekdaySetPopover::kExpectedHeight));
        };
    }
    p.build.icon(s("block:weekdays"), weekdays);
    if (rule)
        weekdayRuleLabel(p, rule->label(), weekdays.tooltip, weekdays.onTap);
    // The weekly target depends on the stored interval, so it appears or goes after the interval's
    // write has come back through the task, not at the moment of the tap.
    if (p.task && days > 0) {
        const qint64 target = p.task->weeklyTarget.value_or(0);
        stepper(p, "block:weekly", target, kMaxWeeklyTarget, weeklyTargetLabel(target), 52,
                p.build.look().colors.accentAlt, "Fewer times a week", "More times a week",
                [](state::TaskRepository& repo, QString id, int value) { return repo.setWeeklyTarget(id, value); });
    }
}

void neverExpires(Parts& p)
{
    const bool on = p.task && p.task->neverExpires;
    ToolIcon icon{iconGlyph(on ? Glyph::allInclusive : Glyph::hourglass),
                  on ? s("A landmark — never goes overdue. Tap to give it a deadline again")
                     : s("Never let this go overdue"),
                  {}};
    // The new value is fixed at build time as the opposite of what is shown. Two quick taps before
    // a rebuild write the same value twice and do not switch it back.
    if (p.task)
        icon.onTap = fire<std::optional<data::TaskBlock>>(
            p.scope, "switching never expires", [id = p.task->id, on](auto& repo) { return repo.setNeverExpires(id, !on); });
    icon.active = on;
    p.build.icon(s("block:neverExpires"), icon);
}

// ---- the rows ----

// ---- the page layout, the seal and spaced review ----

void pageLayoutButton(Parts& p)
{
    // The watch comes before the early return, so the button can appear later when a controller
    // becomes available. The trailing gap is added here, not by the callers, so that no empty
    // space is left when the button is absent.
    const std::optional<state::PageLayoutController> controller = p.build.watch(state::pageLayoutToolbarProvider);
    if (!controller)
        return;
    const int hidden = int(controller->layout.hidden.size());
    ToolIcon icon{iconGlyph(hidden > 0 ? kLayoutFilledGlyph : kLayoutOutlinedGlyph), state::pageLayoutTooltip(hidden),
                  {}};
    icon.active = hidden > 0;
    QPointer<ToolbarRow> row(&p.build.row());
    icon.onTap = [row, controller = *controller] {
        if (row)
            fireAndLog(s("showing the page layout popover"),
                       showAbovePopover(row->anchorFor(s("block:layout")), new PageLayoutPopover(controller),
                                        PageLayoutPopover::kExpectedHeight));
    };
    p.build.icon(s("block:layout"), icon);
    gap(p, 2);
}

// Shown on completed tasks only.
void sealButton(Parts& p)
{
    if (!p.task || X::blockState(*p.task) != BlockState::completed)
        return;
    // The presence of a hash is what marks the task as sealed; it chooses the icon, the tooltip
    // and the highlight.
    const bool sealed = p.task->sealCodeHash.has_value();
    ToolIcon icon{iconGlyph(sealed ? Glyph::lock : Glyph::lockOpen),
                  sealed ? s("Seal — an emoji code hides this task once its grace period passes")
                         : s("Set a seal — hide this task behind an emoji code once it's done"),
                  {}};
    icon.active = sealed;
    QPointer<ToolbarRow> row(&p.build.row());
    icon.onTap = [row, task = *p.task] {
        if (row)
            fireAndLog(s("showing the seal popover"), showAbovePopover(row->anchorFor(s("block:seal")),
                                                                       new SealPopover(task),
                                                                       SealPopover::kExpectedHeight));
    };
    p.build.icon(s("block:seal"), icon);
    gap(p, 2);
}

// Needs a task, which lockedRow provides. The tap has two meanings: while spacing is off it turns
// it on, and once on it opens the review. If no review opener is registered at build time, the
// active icon has no tap.
void adaptiveReviewButton(Parts& p)
{
    const bool on = p.task->adaptiveIntervalDays.has_value();
    ToolIcon icon{iconGlyph(on ? kReviewOnGlyph : kReviewOffGlyph),
                  on ? s("Review — grade how it went, and space the next one out")
                     : s("Space this out — come back to it further apart each time it goes well"),
                  {}};
    icon.active = on;
    if (!on) {
        icon.onTap = fire<std::optional<data::TaskBlock>>(
            p.scope, "turning on spaced review", [id = p.task->id](auto& repo) { return repo.enableAdaptiveSpacing(id); });
    } else if (hasAdaptiveReviewOpener()) {
        QPointer<ToolbarRow> row(&p.build.row());
        icon.onTap = [row, task = *p.task] {
            if (row)
                showAdaptiveReviewOf(row, task);
        };
    }
    p.build.icon(s("block:review"), icon);
}

// ---- picking a time for a tray task ----

Task<void> pickWhen(Scope scope, QPointer<QWidget> anchor, QString id)
{
    const DateTime now = DateTime::now();
    // Holding the pointer keeps one picker object alive across both questions, even if the current
    // one is replaced in between.
    const std::shared_ptr<DateTimePickers> pickers = DateTimePickers::current();
    const std::optional<QDate> day = co_await pickers->pickDate(
        anchor, {s("When should this happen?"), QDate(now.year(), now.month(), now.day()),
                 QDate(now.year() - 5, 1, 1), QDate(now.year() + 10, 1, 1)});
    // The anchor is tested here because the time picker still needs it; after that question the
    // scope alone matters. Dismissing either picker leaves the task unscheduled.
    if (!day || !anchor || !live(scope))
        co_return;
    // The time starts at the full hour: at 14:37 it offers 14:00.
    const std::optional<QTime> time = co_await pickers->pickTime(anchor, {s("What time?"), QTime(now.hour(), 0)});
    if (!time || !live(scope))
        co_return;
    const std::optional<data::TaskBlock> placed = co_await repoOf(scope)->scheduleBlock(
        id, DateTime::local(day->year(), day->month(), day->day(), time->hour(), time->minute()));
    if (placed && live(scope))
        scope->container()
            .read(state::timelineViewportProvider.notifier())
            .centerOn(placed->start + (placed->end - placed->start) / 2);
}

// ---- the rows ----

void actionRow(Parts& p)
{
    const std::optional<BlockState> state = p.task ? std::optional(X::blockState(*p.task)) : std::nullopt;
    std::function<void()> duplicate;
    if (p.id)
        duplicate = [scope = p.scope, id = *p.id] { fireAndLog(s("duplicating a task"), duplicateAndSelect(scope, id, false)); };
    p.build.icon(s("block:duplicate"), {iconGlyph(Glyph::contentCopy), s("Duplicate"), duplicate});
    gap(p, 2);
    pageLayoutButton(p);
    canvasButtons(p);
    gap(p, 2);
    gapsToggle(p);
    gap(p, 2);
    themePriorityAndDue(p);
    gap(p, 2);
    repetition(p);
    gap(p, 4);
    neverExpires(p);
    gap(p, 2);
    tomorrowButton(p);
    gap(p, 2);
    std::function<void()> unschedule;
    if (p.id && state == BlockState::upcoming)
        unschedule = fire<std::optional<data::TaskBlock>>(p.scope, "unscheduling a task",
                                                          [id = *p.id](auto& repo) { return repo.unscheduleBlock(id); });
    p.build.icon(s("block:unschedule"), {iconGlyph(Glyph::inbox), s("Unschedule"), unschedule});
    gap(p, 2);
    // Complete is open to any state except completed, so a block whose time has passed can still
    // be completed. Incomplete needs an upcoming or active one.
    rating(p, state && *state != BlockState::completed,
           state == BlockState::upcoming || state == BlockState::active);
    gap(p, 2);
    std::function<void()> reopen;
    if (p.id && state && *state != BlockState::upcoming)
        reopen = fire<std::optional<data::TaskBlock>>(p.scope, "reopening a task",
                                                      [id = *p.id](auto& repo) { return repo.reopen(id); });
    p.build.icon(s("block:reopen"), {iconGlyph(Glyph::replay), s("Reopen"), reopen});
    if (!p.task || p.facts.offersDelete) {
        gap(p, 2);
        ToolIcon remove{iconGlyph(Glyph::deleteBin), s("Delete"), [&c = p.c, scope = p.scope] {
                            // The selection is read at tap time, and the ids are copied before it
                            // is cleared, so clearing cannot empty the list handed to the
                            // repository.
                            const QStringList ids = c.read(state::selectionProvider).ids;
                            if (ids.isEmpty())
                                return;
                            fireAndLog(s("deleting tasks"), repoOf(scope)->deleteBlocks(ids));
                            c.read(state::selectionProvider.notifier()).clear();
                        }};
        remove.danger = true;
        p.build.icon(s("block:delete"), remove);
    }
}

// Needs a task; the pointer is dereferenced without a check.
void lockedRow(Parts& p)
{
    // The time line is kept by the row across rebuilds under this key and created when none is
    // found. It is given the current task on each build, and its width comes from the clock facts,
    // so the bar is rebuilt when the text needs a different width.
    auto* line = dynamic_cast<LockedTimeLine*>(p.build.row().keptWidget(s("block:status")));
    if (!line) {
        line = new LockedTimeLine;
        p.build.row().keepWidget(s("block:status"), line);
    }
    line->setTask(*p.task);
    p.build.add(std::make_shared<WidgetControl>(s("block:status"), line,
                                                QSize(p.facts.timeWidth, p.build.look().metrics->toolButtonSize)));
    gap(p, 10);
    // Marks this task as unlocked. buildBlockActions watches that id and passes it to the row
    // choice, so the tap leads to a new choice of row.
    stateChip(p, s("block:edit"), Glyph::edit, s("Edit"), [&c = p.c, id = p.task->id] {
        c.read(state::unlockedActiveTaskIdProvider.notifier()).set(id);
    });
    gap(p, 10);
    pageLayoutButton(p);
    canvasButtons(p);
    gap(p, 4);
    sealButton(p);
    adaptiveReviewButton(p);
    gap(p, 2);
    repetition(p);
    gap(p, 2);
    tomorrowButton(p);
    gap(p, 2);
    rating(p, true, true);
}

// For a task without a place on the timeline. It offers two ways to schedule: the chip lets the
// repository choose the position, the calendar icon asks for a day and a time first. The task must
// be present.
void trayRow(Parts& p)
{
    statusLine(p, s("block:status"), Glyph::inbox, s("Not scheduled yet"));
    gap(p, 10);
    stateChip(p, s("block:schedule"), Glyph::scheduleSend, s("Put on the timeline"),
              [scope = p.scope, id = p.task->id] { fireAndLog(s("scheduling a task"), putOnTimeline(scope, id)); });
    gap(p, 4);
    QPointer<ToolbarRow> row(&p.build.row());
    p.build.icon(s("block:pickWhen"), {iconGlyph(Glyph::calendarEdit), s("Schedule"), [row, scope = p.scope, id = p.task->id] {
                                           if (row)
                                               fireAndLog(s("scheduling a task"),
                                                          pickWhen(scope, row->anchorFor(s("block:pickWhen")), id));
                                       }});
    gap(p, 2);
    gapsToggle(p);
    gap(p, 6);
    themePriorityAndDue(p);
    gap(p, 2);
    pageLayoutButton(p);
    canvasButtons(p);
    gap(p, 2);
    // Deletes the task the row was built for, by its captured id, unlike the action row, which
    // deletes whatever is selected at the tap.
    ToolIcon remove{iconGlyph(Glyph::deleteBin), s("Delete"), [&c = p.c, scope = p.scope, id = p.task->id] {
                        fireAndLog(s("deleting a task"), repoOf(scope)->deleteBlock(id));
                        c.read(state::selectionProvider.notifier()).clear();
                    }};
    remove.danger = true;
    p.build.icon(s("block:delete"), remove);
}

// Offers no edits to the task itself, just a copy anchored to now, which becomes the new
// selection, and the page layout button when there is one.
void closedRow(Parts& p)
{
    statusLine(p, s("block:status"), Glyph::lockClock, s("Closed — a day past its end"));
    gap(p, 10);
    stateChip(p, s("block:duplicateNow"), Glyph::contentCopy, s("Duplicate to now"), [scope = p.scope, id = p.task->id] {
        fireAndLog(s("duplicating a task to now"), duplicateAndSelect(scope, id, true));
    });
    gap(p, 6);
    pageLayoutButton(p);
}

} // namespace

// Entry point, run for each build of the bar. The values read through watch are what cause the
// next build, so a value read in another way would not refresh the bar.
void buildBlockActions(ToolbarBuild& build)
{
    ProviderContainer& c = build.container();
    const state::SelectionState selection = build.watch(state::selectionProvider);
    std::optional<data::TaskBlock> task;
    if (const auto id = selection.soleId()) {
        const AsyncValue<std::optional<data::TaskBlock>> row = build.watch(state::blockStreamProvider(*id));
        // Two levels can be empty: the stream may have no value yet, or its value may hold no
        // block. In both cases the task stays empty while the id remains known.
        if (row.hasValue())
            task = row.value();
    }
    const std::optional<QString> unlocked = build.watch(state::unlockedActiveTaskIdProvider);
    const qsizetype selected = selection.ids.size();
    // The selector is run again on later ticks, after this function has returned, so it captures
    // the task by value and points into its own copy. Until the clock has delivered a value, the
    // system time stands in for it.
    const ClockFacts facts = build.watch(state::clockProvider.select(
        [selected, task, unlocked](const AsyncValue<DateTime>& clock) {
            return clockFacts(selected, task ? &*task : nullptr, clock.hasValue() ? clock.value() : DateTime::now(),
                              unlocked);
        }));
    // The task pointer refers to the local optional above, which must stay unchanged while the
    // rows are built.
    Parts parts{build, c, QPointer<ProviderScope>(&ProviderScope::of(&build.row())), task ? &*task : nullptr,
                selection.soleId(), facts};
    switch (facts.row) {
    case BlockRow::actions:
        actionRow(parts);
        break;
    case BlockRow::locked:
        lockedRow(parts);
        break;
    case BlockRow::tray:
        trayRow(parts);
        break;
    case BlockRow::closed:
        closedRow(parts);
        break;
    case BlockRow::multi:
        buildMultiBlockActions(build, selection.ids);
        break;
    // Returns before the gap and the recipes button, so the bar gets nothing from here; the other
    // rows all end with both.
    case BlockRow::none:
        return;
    }
    gap(parts, 2);
    addRecipesButton(build);
}

} // namespace tavrin::widgets
