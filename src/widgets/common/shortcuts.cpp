/*
 * Tests key presses against a fixed table whose rows act on the state reached from the home
 * screen. ShortcutEntry::accepts compares key and modifiers, finds the widget that really receives
 * the keys, and leaves the press to it when it takes text or claims the key. The actions read the
 * board and task selections from the provider container and start repository coroutines without
 * waiting for them. A coroutine that needs the screen after its wait holds it in a QPointer.
 */
#include "widgets/common/shortcuts.h"

#include "models/time/time_scale.h"
#include "platform/base/async.h"
#include "platform/reactive/provider_scope.h"
#include "state/companion/pop_game.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/common/sheets.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVariant>

namespace tavrin::widgets {

namespace {

// Leaves out the keypad modifier, which Qt may add to arrow and digit keys; with it, a keypad
// arrow would not equal a row without modifiers.
constexpr Qt::KeyboardModifiers kMatched = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

QString s(const char* text) { return QString::fromUtf8(text); }

ProviderContainer& containerOf(QWidget* screen) { return ProviderScope::of(screen).container(); }

std::shared_ptr<state::TaskRepository> repoOf(QWidget* screen)
{
    return containerOf(screen).read(state::taskRepositoryProvider);
}

// The selected cards of the board, while the board is on screen.
QStringList boardSelection(ProviderContainer& c)
{
    if (!c.read(state::boardIsOnScreenProvider))
        return {};
    return c.read(state::moodboardControllerProvider).selectedItemIds;
}

// Takes everything by value, because the caller has returned by the time the copy exists. If the
// screen is destroyed meanwhile, the QPointer is null: the task is still duplicated, but nothing
// is selected.
Task<void> duplicateTask(QPointer<QWidget> screen, std::shared_ptr<state::TaskRepository> repo, QString id)
{
    const data::TaskBlock copy = co_await repo->duplicateBlock(id);
    if (screen)
        containerOf(screen).read(state::selectionProvider.notifier()).selectOnly(copy.id);
}

Task<void> duplicateCard(QPointer<QWidget> screen, std::shared_ptr<state::TaskRepository> repo, QString id)
{
    // An empty result leaves the board's selection as it was.
    const std::optional<data::BoardItem> copy = co_await repo->duplicateBoardItem(id);
    if (copy && screen)
        containerOf(screen).read(state::moodboardControllerProvider.notifier()).selectItem(copy->id);
}

Task<void> newNote(QPointer<QWidget> screen, std::shared_ptr<state::TaskRepository> repo)
{
    const data::TaskBlock note = co_await repo->createUnscheduled();
    if (screen)
        containerOf(screen).read(state::selectionProvider.notifier()).selectOnly(note.id);
}

// Owns its list of ids, as deleteSelection clears the selection and returns while this may still
// run. Each card's deletion finishes before the next starts.
Task<void> deleteCards(std::shared_ptr<state::TaskRepository> repo, QStringList ids)
{
    for (const QString& id : ids)
        co_await repo->deleteBoardItem(id);
}

std::function<void(QWidget*)> sheet(Sheet which)
{
    return [which](QWidget* screen) { showSheet(which, screen); };
}

std::function<void(QWidget*)> onViewport(void (state::TimelineViewportNotifier::*step)())
{
    // The notifier is looked up at each key press, so the table holds no pointer into a container.
    return [step](QWidget* screen) { (containerOf(screen).read(state::timelineViewportProvider.notifier()).*step)(); };
}

} // namespace

bool ShortcutEntry::matches(const QKeyEvent& event) const
{
    // Equality, not a subset test: Ctrl+Shift+N does not match the Ctrl+N row, and Shift+Left
    // matches only the five-step row.
    return event.key() == key && (event.modifiers() & kMatched) == modifiers;
}

bool ShortcutEntry::accepts(const QKeyEvent& event, QWidget* focus) const
{
    if (!matches(event))
        return false;
    // Refuses even keys the field has no use for, so Escape in an editable field does not
    // deselect. Rows that are not typing-safe go on to editorClaims, which asks the editor about
    // that one key.
    if (typingSafe && inEditableText(focus))
        return false;
    return !editorClaims(event, focus);
}

QWidget* keyTarget(QWidget* focus)
{
    // A widget in a graphics scene never holds the application's focus: the
    // view does, and hands the keys on to the scene's focused proxy.
    for (int depth = 0; focus && depth < 4; ++depth) {
        // Each round steps into one embedded widget, and the next checks whether that is a
        // graphics view too; at most four levels are entered. A plain widget, or a scene whose
        // focus item is no proxy, ends the loop with the focus found so far, and null stays null.
        const auto* view = qobject_cast<const QGraphicsView*>(focus);
        const QGraphicsScene* scene = view ? view->scene() : nullptr;
        const auto* proxy = scene ? qgraphicsitem_cast<const QGraphicsProxyWidget*>(scene->focusItem()) : nullptr;
        QWidget* embedded = proxy ? proxy->widget() : nullptr;
        if (!embedded)
            break;
        // An embedded widget without a focused child receives the keys itself.
        focus = embedded->focusWidget() ? embedded->focusWidget() : embedded;
    }
    return focus;
}

bool inEditableText(QWidget* widget)
{
    // Climbs from the key target, since the focus may sit on an inner part of an editor. The
    // nearest line, text or spin editor decides: a read-only one gives false even when an ancestor
    // carries the property.
    for (const QWidget* w = keyTarget(widget); w; w = w->parentWidget()) {
        if (const auto* line = qobject_cast<const QLineEdit*>(w))
            return !line->isReadOnly();
        if (const auto* text = qobject_cast<const QTextEdit*>(w))
            return !text->isReadOnly();
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
            return !plain->isReadOnly();
        if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
            return !spin->isReadOnly();
        // A combo box that is not editable does not end the search; its property and its ancestors
        // are still checked.
        if (const auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable())
            return true;
        if (w->property("tavrinEditableText").toBool())
            return true;
        // Tested after the property, so a window carrying the mark itself counts, but its parent
        // window is not reached.
        if (w->isWindow())
            break;
    }
    return false;
}

// A widget that is no text editor but keeps some keys for itself (a game
// board's arrows), marked with the property "tavrinClaimsKeys".
bool claimsKeys(QWidget* widget)
{
    // Stops before the window, unlike inEditableText: the mark has no effect on a top-level
    // widget.
    for (const QWidget* w = keyTarget(widget); w && !w->isWindow(); w = w->parentWidget())
        if (w->property("tavrinClaimsKeys").toBool())
            return true;
    return false;
}

bool editorClaims(const QKeyEvent& event, QWidget* focus)
{
    // Also covers a null focus, as both tests are then false; below this line the key target
    // exists.
    if (!inEditableText(focus) && !claimsKeys(focus))
        return false;
    // Undo and redo in a field are the field's, by every key the app gives
    // them, though the platform's own keys for redo may be other ones.
    const Qt::KeyboardModifiers mods = event.modifiers() & kMatched;
    if ((event.key() == Qt::Key_Z && (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))) ||
        (event.key() == Qt::Key_Y && mods == Qt::ControlModifier))
        return true;
    // Asked the way Qt asks before a shortcut; the event climbs from the
    // editor through its parents until one accepts it.
    QKeyEvent ask(QEvent::ShortcutOverride, event.key(), event.modifiers(), event.nativeScanCode(),
                  event.nativeVirtualKey(), event.nativeModifiers(), event.text(), event.isAutoRepeat(),
                  event.count());
    // A new event starts out accepted, so without this every key would look claimed.
    ask.ignore();
    // Sent to the key target, not the focus, so an editor embedded in a graphics scene is asked
    // directly.
    QCoreApplication::sendEvent(keyTarget(focus), &ask);
    return ask.isAccepted();
}

namespace shortcut_actions {

// Shifts the selected cards by dx and dy in board coordinates: Shift+Up passes dy = -5, taking a
// card from y = 120 to 115. Selected ids that are no longer among the items are skipped, and all
// new positions go to the repository in one call.
void nudgeBoardSelection(QWidget* screen, double dx, double dy)
{
    ProviderContainer& c = containerOf(screen);
    const QStringList selected = boardSelection(c);
    if (selected.isEmpty())
        return;
    const auto items = c.read(state::boardItemsProvider);
    // While the items have not loaded there are no positions to add to, so the key does nothing.
    if (!items.hasValue())
        return;
    QHash<QString, models::CanvasPoint> moved;
    for (const data::BoardItem& item : items.value())
        if (selected.contains(item.id))
            moved.insert(item.id, {item.x + dx, item.y + dy});
    if (!moved.isEmpty())
        fireAndLog(s("nudging cards"), repoOf(screen)->moveBoardItems(moved, s("Nudge card")));
}

// The step means different things: for cards it is a distance along x, for tasks a multiple of the
// snap unit at the present zoom. With a unit of 15 minutes, Shift+Left (-5) moves tasks 75 minutes
// earlier, while cards move 5 to the left.
void nudgeSelection(QWidget* screen, int steps)
{
    ProviderContainer& c = containerOf(screen);
    if (!boardSelection(c).isEmpty()) {
        nudgeBoardSelection(screen, steps, 0);
        return;
    }
    const state::SelectionState selection = c.read(state::selectionProvider);
    if (!selection.hasSelection())
        return;
    const Duration unit = models::snapUnitForZoom(c.read(state::timelineViewportProvider).pixelsPerSecond);
    fireAndLog(s("nudging tasks"), repoOf(screen)->moveMany(selection.ids, unit * steps));
}

// Selected cards win, and the task selection is then left untouched. The ids are copied out first,
// so clearing the selection right after the start takes nothing from the running deletion.
void deleteSelection(QWidget* screen)
{
    ProviderContainer& c = containerOf(screen);
    const QStringList cards = boardSelection(c);
    if (!cards.isEmpty()) {
        fireAndLog(s("deleting cards"), deleteCards(repoOf(screen), cards));
        c.read(state::moodboardControllerProvider.notifier()).clearSelection();
        return;
    }
    const state::SelectionState selection = c.read(state::selectionProvider);
    if (!selection.hasSelection())
        return;
    fireAndLog(s("deleting tasks"), repoOf(screen)->deleteBlocks(selection.ids));
    c.read(state::selectionProvider.notifier()).clear();
}

void duplicateSelection(QWidget* screen)
{
    ProviderContainer& c = containerOf(screen);
    const QStringList cards = boardSelection(c);
    if (cards.size() == 1) {
        fireAndLog(s("duplicating a card"), duplicateCard(screen, repoOf(screen), cards.first()));
        return;
    }
    // Has an id only when a single task is selected; there is no bulk duplicate.
    if (const auto id = c.read(state::selectionProvider).soleId())
        fireAndLog(s("duplicating a task"), duplicateTask(screen, repoOf(screen), *id));
}

void newUnscheduledNote(QWidget* screen)
{
    fireAndLog(s("adding a note"), newNote(screen, repoOf(screen)));
}

// Clears the task selection and the selected hero tile, then closes the board, the active game and
// the game hub, whether or not they are open.
void deselectEverything(QWidget* screen)
{
    ProviderContainer& c = containerOf(screen);
    c.read(state::selectionProvider.notifier()).clear();
    // The timeline's selected ping joins here with the timeline.
    c.read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
    state::closeBoard(c);
    // Unlike the hub's close, a running Zedoz Oraz run is not paused.
    if (c.read(state::activeGameProvider) == state::GameKind::pop)
        fireAndLog(s("recording the bubble game's score"), c.read(state::popGameProvider.notifier()).finish());
    // Comes after the check above, which reads this value to tell whether a score needs recording.
    c.read(state::activeGameProvider.notifier()).set(std::nullopt);
    c.read(state::gameHubOpenProvider.notifier()).set(false);
}

} // namespace shortcut_actions

const QList<ShortcutEntry>& kShortcuts()
{
    using namespace shortcut_actions;
    using M = Qt::KeyboardModifiers;
    const M none;
    const M ctrl = Qt::ControlModifier;
    const M shift = Qt::ShiftModifier;
    const M ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Captures nothing and finds the container from the screen at each press, so it can live in
    // the static table.
    auto undo = [](QWidget* screen) {
        fireAndLog(s("undoing"), containerOf(screen).read(state::undoManagerProvider.notifier()).undo());
    };
    auto redo = [](QWidget* screen) {
        fireAndLog(s("redoing"), containerOf(screen).read(state::undoManagerProvider.notifier()).redo());
    };
    auto nudge = [](int steps) { return [steps](QWidget* screen) { nudgeSelection(screen, steps); }; };
    auto nudgeBoard = [](int dy) { return [dy](QWidget* screen) { nudgeBoardSelection(screen, 0, dy); }; };
    // Built on the first call and kept, so the returned reference stays valid. Rows without Ctrl
    // are typing-safe, because their keys type, delete or move the caret in a field. The shown key
    // text is separate from the matched key, so change both together.
    static const QList<ShortcutEntry> table{
        {Qt::Key_N, ctrl, false, s("Ctrl+N"), s("New task, typed in plain language"), s("Creating"), sheet(Sheet::quickCapture)},
        {Qt::Key_F, ctrl, false, s("Ctrl+F"), s("Start a focus session"), s("Creating"), sheet(Sheet::focusTemplates)},
        {Qt::Key_P, ctrl, false, s("Ctrl+P"), s("Plan today"), s("Creating"), sheet(Sheet::dayPlan)},
        {Qt::Key_D, ctrl, false, s("Ctrl+D"), s("Duplicate the selected task"), s("Creating"), duplicateSelection},
        {Qt::Key_Z, ctrl, false, s("Ctrl+Z"), s("Undo"), s("Editing"), undo},
        {Qt::Key_Z, ctrlShift, false, s("Ctrl+Shift+Z"), s("Redo"), s("Editing"), redo},
        {Qt::Key_Y, ctrl, false, s("Ctrl+Y"), s("Redo (the other one)"), s("Editing"), redo},
        {Qt::Key_Delete, none, true, s("Delete"), s("Delete what's selected"), s("Editing"), deleteSelection},
        {Qt::Key_Backspace, none, true, s("Backspace"), s("Delete what's selected"), s("Editing"), deleteSelection},
        {Qt::Key_Left, none, true, s("←"), s("Nudge one grid step earlier"), s("Moving"), nudge(-1)},
        {Qt::Key_Right, none, true, s("→"), s("Nudge one grid step later"), s("Moving"), nudge(+1)},
        {Qt::Key_Left, shift, true, s("Shift+←"), s("Nudge five steps earlier"), s("Moving"), nudge(-5)},
        {Qt::Key_Right, shift, true, s("Shift+→"), s("Nudge five steps later"), s("Moving"), nudge(+5)},
        {Qt::Key_Up, none, true, s("↑"), s("Nudge a card up (board)"), s("Moving"), nudgeBoard(-1)},
        {Qt::Key_Down, none, true, s("↓"), s("Nudge a card down (board)"), s("Moving"), nudgeBoard(+1)},
        {Qt::Key_Up, shift, true, s("Shift+↑"), s("Nudge a card up five (board)"), s("Moving"), nudgeBoard(-5)},
        {Qt::Key_Down, shift, true, s("Shift+↓"), s("Nudge a card down five (board)"), s("Moving"), nudgeBoard(+5)},
        {Qt::Key_K, ctrl, false, s("Ctrl+K"), s("Search and commands"), s("Getting around"), sheet(Sheet::commandPalette)},
        {Qt::Key_G, ctrl, false, s("Ctrl+G"), s("Knowledge graph"), s("Getting around"), sheet(Sheet::linkGraph)},
        {Qt::Key_N, ctrlShift, false, s("Ctrl+Shift+N"), s("New unscheduled note"), s("Creating"), newUnscheduledNote},
        {Qt::Key_T, none, true, s("T"), s("Back to today"), s("Getting around"),
         onViewport(&state::TimelineViewportNotifier::jumpToToday)},
        {Qt::Key_Equal, ctrl, false, s("Ctrl+="), s("Zoom in"), s("Getting around"),
         onViewport(&state::TimelineViewportNotifier::zoomInStep)},
        {Qt::Key_Minus, ctrl, false, s("Ctrl+\u2212"), s("Zoom out"), s("Getting around"),
         onViewport(&state::TimelineViewportNotifier::zoomOutStep)},
        {Qt::Key_Escape, none, true, s("Esc"), s("Deselect everything"), s("Getting around"), deselectEverything},
    };
    return table;
}

// Groups come in order of first appearance, so moving rows can reorder the list. The Ctrl+Shift+N
// row sits among later ones, yet its group is already listed and stays first.
QStringList shortcutGroups()
{
    QStringList groups;
    for (const ShortcutEntry& e : kShortcuts())
        if (!groups.contains(e.group))
            groups.append(e.group);
    return groups;
}

} // namespace tavrin::widgets
