/*
 * Keeps two lists of recorded steps and moves a step from one to the other once its row images are
 * written. undo() and redo() share _step(), which waits for a turn, takes the newest entry, awaits
 * the transaction and files the entry on the opposite list. record() and clear() take no turn, so
 * they can run while a step waits; m_version lets the step notice that. Each change ends in
 * _refresh(), which publishes the state.
 */
#include "state/undo_manager.h"

#include "data/app_database.h"
#include "data/table_ops.h"
#include "platform/errors.h"

#include <QTimer>

#include <coroutine>

namespace tavrin::state {

using data::BoardItem;
using data::TaskBlock;


// Waits until no other undo or redo runs.
struct UndoManager::_TurnAwaiter {
    UndoManager* manager;
    bool await_ready() const
    {
        // Returning false makes the caller queue itself in await_suspend(); a free turn is taken
        // here without suspending.
        if (manager->m_turnTaken)
            return false;
        manager->m_turnTaken = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> h) { manager->m_waitingTurns.push_back([h] { h.resume(); }); }
    void await_resume() const {}
};

struct UndoManager::_TurnRelease {
    UndoManager* manager;
    ~_TurnRelease() { manager->_releaseTurn(); }
};

UndoManager::UndoManager(std::shared_ptr<data::AppDatabase> db) : m_db(std::move(db))
{
    if (!m_db)
        throw InvalidArgument(QStringLiteral("The undo manager needs a database"));
}

UndoManager::~UndoManager() = default;

void UndoManager::record(ChangeSet changes)
{
    if (changes.isEmpty())
        return;
    m_undo.append(std::move(changes));
    while (m_undo.size() > kMaxSteps)
        m_undo.removeFirst();
    m_redo.clear();
    ++m_version;
    _refresh();
}

void UndoManager::clear()
{
    m_undo.clear();
    m_redo.clear();
    ++m_version;
    _refresh();
}

Task<void> UndoManager::undo()
{
    return _step(true);
}

Task<void> UndoManager::redo()
{
    return _step(false);
}

Task<void> UndoManager::_step(bool undoing)
{
    // Holds a shared manager until the step ends. Declared before release, it is destroyed after
    // it, so _releaseTurn() still finds a living manager.
    const auto keep = weak_from_this().lock();
    co_await _TurnAwaiter{this};
    _TurnRelease release{this};

    auto& from = undoing ? m_undo : m_redo;
    auto& to = undoing ? m_redo : m_undo;
    if (from.isEmpty())
        co_return;
    ChangeSet entry = from.takeLast();
    // With m_version at 4 this step remembers 5; a record() during the transaction makes it 6, and
    // a failed entry is then dropped.
    const quint64 version = ++m_version;
    // Copied, since entry must stay whole to be filed on either list afterwards.
    auto blocks = undoing ? entry.beforeBlocks : entry.afterBlocks;
    auto items = undoing ? entry.beforeBoardItems : entry.afterBoardItems;
    try {
        co_await m_db->transaction([blocks = std::move(blocks), items = std::move(items)](sql::Executor& e) {
            applyImages(e, blocks, items);
        });
    } catch (...) {
        // Put it back only where nothing else moved meanwhile; a stale step
        // could otherwise overwrite newer edits.
        if (m_version == version) {
            from.append(std::move(entry));
            ++m_version;
        }
        _refresh();
        throw;
    }
    to.append(std::move(entry));
    ++m_version;
    _refresh();
}

void UndoManager::applyImages(sql::Executor& e, const ImageMap<TaskBlock>& blocks, const ImageMap<BoardItem>& boardItems)
{
    // Undoing a creation finds an absent before-image and deletes the row; redoing it finds the
    // after-image and writes the row again.
    e.transaction([&](sql::Executor& tx) {
        for (const auto& [id, image] : blocks.entries()) {
            if (image)
                data::upsertRow(tx, image->toCompanion());
            else
                data::deleteRows<TaskBlock>(tx, data::byId(id));
        }
        for (const auto& [id, image] : boardItems.entries()) {
            if (image)
                data::upsertRow(tx, image->toCompanion());
            else
                data::q::deleteBoardItem(tx, id);
        }
    });
}

void UndoManager::_refresh()
{
    UndoState next;
    next.canUndo = !m_undo.isEmpty();
    next.canRedo = !m_redo.isEmpty();
    if (next.canUndo)
        next.undoLabel = m_undo.last().label;
    if (next.canRedo)
        next.redoLabel = m_redo.last().label;
    m_state = next;
    m_states.add(m_state);
}

void UndoManager::_releaseTurn()
{
    if (m_waitingTurns.empty()) {
        // Cleared only when nobody waits. On a handover the flag stays set, so a newcomer cannot
        // slip in before the timer resumes the waiter.
        m_turnTaken = false;
        return;
    }
    // The turn passes straight to the next waiter, on a fresh stack.
    auto next = std::move(m_waitingTurns.front());
    m_waitingTurns.pop_front();
    QTimer::singleShot(0, std::move(next));
}

} // namespace tavrin::state
