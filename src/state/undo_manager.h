#pragma once

// Undo and redo of task rows and board items. Every edit that counts as one
// user action hands one ChangeSet (the rows as they were and as they are) to
// the manager once its transaction has committed; undo writes the
// before-images back, redo the after-images, each all or nothing.

#include "data/tables.h"
#include "platform/async.h"
#include "platform/reactive/stream.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin::data {
class AppDatabase;
}
namespace tavrin::sql {
class Executor;
}

namespace tavrin::state {

// Row images by id in the order they were first put in; an absent image
// means the row does not exist (before a creation, after a removal).
template <typename Row>
class ImageMap {
public:
    using Entry = std::pair<QString, std::optional<Row>>;

    // A second put of the same id replaces its image and keeps its place.
    void put(const QString& id, std::optional<Row> image)
    {
        const auto it = m_index.constFind(id);
        if (it != m_index.cend()) {
            m_entries[*it].second = std::move(image);
            return;
        }
        m_index.insert(id, m_entries.size());
        m_entries.append({id, std::move(image)});
    }
    bool contains(const QString& id) const { return m_index.contains(id); }
    // The image of id (possibly absent), or null when id is not in the map.
    const std::optional<Row>* find(const QString& id) const
    {
        const auto it = m_index.constFind(id);
        return it == m_index.cend() ? nullptr : &m_entries[*it].second;
    }
    const QList<Entry>& entries() const { return m_entries; }
    QStringList ids() const
    {
        QStringList out;
        out.reserve(m_entries.size());
        for (const auto& e : m_entries)
            out.append(e.first);
        return out;
    }
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }

    bool operator==(const ImageMap& other) const { return m_entries == other.m_entries; }

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

// One recorded step.
struct ChangeSet {
    ImageMap<data::TaskBlock> beforeBlocks;
    ImageMap<data::TaskBlock> afterBlocks;
    ImageMap<data::BoardItem> beforeBoardItems;
    ImageMap<data::BoardItem> afterBoardItems;
    QString label;

    bool isEmpty() const
    {
        return beforeBlocks.isEmpty() && afterBlocks.isEmpty() && beforeBoardItems.isEmpty() &&
               afterBoardItems.isEmpty();
    }
    bool operator==(const ChangeSet&) const = default;
};

// What the toolbar, the shortcuts and the palette show of the history.
struct UndoState {
    bool canUndo = false;
    bool canRedo = false;
    std::optional<QString> undoLabel;
    std::optional<QString> redoLabel;

    bool operator==(const UndoState&) const = default;
};

class UndoManager : public std::enable_shared_from_this<UndoManager> {
public:
    static constexpr qsizetype kMaxSteps = 200;

    explicit UndoManager(std::shared_ptr<data::AppDatabase> db);
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Appends a committed step, keeps the newest 200 and empties the redo
    // list. An empty change set is ignored.
    void record(ChangeSet changes);

    // Undo and redo run one at a time, in call order. Each writes its images
    // in one transaction (a savepoint when nested). On failure the entry goes
    // back to its list only when neither list changed meanwhile, else it is
    // dropped; the state is published either way and the error goes on.
    Task<void> undo();
    Task<void> redo();

    // Forgets both lists, as after erasing all data, and publishes the state.
    void clear();

    const UndoState& state() const { return m_state; }
    // Every published state, starting with the next change.
    Stream<UndoState> states() const { return m_states.stream(); }

    qsizetype undoCount() const { return m_undo.size(); }
    qsizetype redoCount() const { return m_redo.size(); }

    // Writes images as recorded, tasks first, then board items: an absent
    // image deletes the row outright (a board item together with its
    // connections, with sync tombstones); a row is written whole. Runs inside
    // the caller's job; use it within a transaction.
    static void applyImages(sql::Executor& e, const ImageMap<data::TaskBlock>& blocks,
                            const ImageMap<data::BoardItem>& boardItems);

private:
    struct _TurnAwaiter;
    struct _TurnRelease;

    Task<void> _step(bool undoing);
    void _refresh();
    void _releaseTurn();

    std::shared_ptr<data::AppDatabase> m_db;
    QList<ChangeSet> m_undo;
    QList<ChangeSet> m_redo;
    // Bumped by every change of either list.
    quint64 m_version = 0;
    UndoState m_state;
    StreamController<UndoState> m_states;
    bool m_turnTaken = false;
    std::deque<std::function<void()>> m_waitingTurns;
};

} // namespace tavrin::state
