/*
 * Builds the inspector's live lists for one task id: its sub-tasks, its board's cards and the
 * connections between those cards. The first two pass on a repository stream as it is; the third
 * starts from the connections of all boards and filters each list against the cards of this one.
 */
#include "state/workspace/inspector_streams.h"

#include "data/app_database.h"
#include "state/repository/subtask_watch.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/stream_steps.h"

#include <QSet>

namespace tavrin::state {

using data::BoardConnection;
using data::BoardItem;
using data::TaskBlock;

namespace {

// The connections whose two ends are both cards of the board.
Task<QList<BoardConnection>> connectionsWithin(std::shared_ptr<TaskRepository> repo, QString board,
                                               QList<BoardConnection> all)
{
    // Repository, id and list are taken by value, so they outlive this wait. The cards are read
    // once per list of connections, not watched.
    const QList<BoardItem> items = co_await repo->database()->getBoardItems(board);
    QSet<QString> ids;
    for (const BoardItem& item : items)
        ids.insert(item.id);
    // With cards a and b, a link from a to b stays and one from a to x goes; a board without cards
    // keeps none.
    all.removeIf([&](const BoardConnection& c) { return !ids.contains(c.fromItemId) || !ids.contains(c.toItemId); });
    co_return all;
}

} // namespace

const StreamProviderFamily<QList<TaskBlock>, QString> subtasksProvider =
    StreamProviderFamily<QList<TaskBlock>, QString>(
        [](Ref& ref, const QString& id) { return watchSubtasksOf(*ref.watch(taskRepositoryProvider), id); },
        QStringLiteral("subtasks"))
        .autoDispose();

const StreamProviderFamily<QList<BoardItem>, QString> boardItemsForBlockProvider =
    StreamProviderFamily<QList<BoardItem>, QString>(
        [](Ref& ref, const QString& id) { return ref.watch(taskRepositoryProvider)->watchBoardItems(id); },
        QStringLiteral("boardItemsForBlock"))
        .autoDispose();

const StreamProviderFamily<QList<BoardConnection>, QString> boardConnectionsForBlockProvider =
    StreamProviderFamily<QList<BoardConnection>, QString>(
        [](Ref& ref, const QString& id) {
            auto repo = ref.watch(taskRepositoryProvider);
            return eachInOrder<QList<BoardConnection>, QList<BoardConnection>>(
                repo->watchBoardConnections(),
                [repo, id](QList<BoardConnection> all) { return connectionsWithin(repo, id, std::move(all)); });
        },
        QStringLiteral("boardConnectionsForBlock"))
        .autoDispose();

} // namespace tavrin::state
