/*
 * Changes the moodboard's view state by copying the current state, altering some fields and
 * passing the copy to publish, so one call shows watchers one finished state. Selecting cards
 * clears the selected connection and the other way round, and the editor closes once its card is
 * no longer selected. The providers below hold which board is open and stream its cards and the
 * connections; openBoard and closeBoard write them from outside the controller.
 */
#include "state/workspace/moodboard_state.h"

#include "state/repository/task_repository_provider.h"

namespace tavrin::state {

using models::BoardViewport;
using models::CanvasPoint;

MoodboardState MoodboardController::build(Ref&)
{
    return {};
}

MoodboardState MoodboardController::publish(MoodboardState next)
{
    // The state is read back after it is set, so callers get what the notifier now holds; next has
    // been moved from by then.
    setState(std::move(next));
    return state();
}

MoodboardState MoodboardController::selectItem(const QString& id)
{
    MoodboardState s = state();
    s.selectedItemIds = {id};
    s.selectedConnectionId.reset();
    // Selecting the card already being edited leaves its editor open; selecting another one closes
    // it.
    if (s.editingId != id)
        s.editingId.reset();
    return publish(std::move(s));
}

MoodboardState MoodboardController::selectItems(const QStringList& ids)
{
    MoodboardState s = state();
    s.selectedItemIds.clear();
    // Duplicates are dropped and the first place counts: b, a, b gives b, a.
    for (const QString& id : ids)
        if (!s.selectedItemIds.contains(id))
            s.selectedItemIds.append(id);
    s.selectedConnectionId.reset();
    s.editingId.reset();
    return publish(std::move(s));
}

void MoodboardController::toggleItemSelection(const QString& id)
{
    MoodboardState s = state();
    // removeOne is false when the card was not selected, so the card then joins at the end, which
    // keeps the list in selection order.
    if (!s.selectedItemIds.removeOne(id))
        s.selectedItemIds.append(id);
    s.selectedConnectionId.reset();
    // Adding a second card leaves the edited one in edit mode; taking the edited card out of the
    // selection ends it.
    if (s.editingId && !s.selectedItemIds.contains(*s.editingId))
        s.editingId.reset();
    publish(std::move(s));
}

MoodboardState MoodboardController::selectConnection(const std::optional<QString>& id)
{
    MoodboardState s = state();
    s.selectedItemIds.clear();
    s.selectedConnectionId = id;
    s.editingId.reset();
    return publish(std::move(s));
}

MoodboardState MoodboardController::clearSelection()
{
    MoodboardState s = state();
    s.selectedItemIds.clear();
    s.selectedConnectionId.reset();
    s.editingId.reset();
    return publish(std::move(s));
}

MoodboardState MoodboardController::beginEditing(const QString& id)
{
    MoodboardState s = state();
    s.selectedItemIds = {id};
    s.editingId = id;
    return publish(std::move(s));
}

MoodboardState MoodboardController::endEditing()
{
    MoodboardState s = state();
    s.editingId.reset();
    return publish(std::move(s));
}

MoodboardState MoodboardController::toggleConnecting()
{
    MoodboardState s = state();
    s.connecting = !s.connecting;
    // Cleared when the mode goes on as well as off, so a half-drawn connection never carries over
    // into the next use.
    s.connectFrom.reset();
    s.cursor.reset();
    return publish(std::move(s));
}

MoodboardState MoodboardController::setConnectFrom(const std::optional<QString>& id)
{
    MoodboardState s = state();
    s.connectFrom = id;
    return publish(std::move(s));
}

MoodboardState MoodboardController::setCursor(const std::optional<CanvasPoint>& point)
{
    MoodboardState s = state();
    s.cursor = point;
    return publish(std::move(s));
}

void MoodboardController::setViewSize(models::BoardSize size)
{
    if (size == state().viewSize)
        return;
    MoodboardState s = state();
    s.viewSize = size;
    publish(std::move(s));
}

void MoodboardController::fitTo(const std::optional<models::BoardRect>& rect, double maxScale)
{
    MoodboardState s = state();
    // The fit uses the size last given to setViewSize, so that call has to come first for the
    // result to match the view.
    s.viewport = rect ? BoardViewport::fit(*rect, s.viewSize, maxScale) : BoardViewport();
    publish(std::move(s));
}

MoodboardState MoodboardController::zoomAt(CanvasPoint screen, double factor)
{
    MoodboardState s = state();
    s.viewport = s.viewport.zoomAt(screen, factor);
    return publish(std::move(s));
}

void MoodboardController::zoomFromCentre(double factor)
{
    const models::BoardSize view = state().viewSize;
    // An 800 by 600 view zooms about the screen point (400, 300).
    zoomAt({view.width / 2, view.height / 2}, factor);
}

MoodboardState MoodboardController::panBy(CanvasPoint delta)
{
    MoodboardState s = state();
    s.viewport = s.viewport.panBy(delta);
    return publish(std::move(s));
}

MoodboardState MoodboardController::reset()
{
    // Starts from a default state, so the view size is dropped too and must be set again before
    // fitTo or dropPoint depends on it.
    MoodboardState s;
    s.viewport = state().viewport;
    return publish(std::move(s));
}

CanvasPoint MoodboardController::dropPoint() const
{
    const models::BoardSize view = state().viewSize;
    return state().viewport.screenToBoard({view.width / 2, view.height / 2});
}

const StateProvider<bool> moodboardOpenProvider(false, QStringLiteral("moodboardOpen"));
const StateProvider<std::optional<QString>> openBoardBlockProvider(std::optional<QString>(),
                                                                   QStringLiteral("openBoardBlock"));
const NotifierProvider<MoodboardController> moodboardControllerProvider(QStringLiteral("moodboardController"));

const StreamProvider<QList<data::BoardItem>> boardItemsProvider(
    [](Ref& ref) {
        // Watched, not read, so opening another board switches the stream to that board's cards.
        const std::optional<QString> board = ref.watch(openBoardBlockProvider);
        return ref.watch(taskRepositoryProvider)->watchBoardItems(board);
    },
    QStringLiteral("boardItems"));

const StreamProvider<QList<data::BoardConnection>> boardConnectionsProvider(
    [](Ref& ref) { return ref.watch(taskRepositoryProvider)->watchBoardConnections(); },
    QStringLiteral("boardConnections"));

void openBoard(ProviderContainer& container, const std::optional<QString>& blockId)
{
    // The board is set before the pane is marked open, so whoever reacts to the flag already finds
    // the right board.
    container.read(openBoardBlockProvider.notifier()).set(blockId);
    container.read(moodboardOpenProvider.notifier()).set(true);
}

void closeBoard(ProviderContainer& container)
{
    // The flag falls before the board is cleared, so the pane is not still marked open when the
    // cards switch to the free moodboard. Values already at rest are not written again.
    if (container.read(moodboardOpenProvider))
        container.read(moodboardOpenProvider.notifier()).set(false);
    if (container.read(openBoardBlockProvider))
        container.read(openBoardBlockProvider.notifier()).set(std::nullopt);
    container.read(moodboardControllerProvider.notifier()).reset();
}

} // namespace tavrin::state
