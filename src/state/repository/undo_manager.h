#pragma once

// Undo and redo of task rows and board items. Every edit that counts as one
// user action hands one ChangeSet (the rows as they were and as they are) to
// the manager once its transaction has committed; undo writes the
// before-images back, redo the after-images, each all or nothing. Only the
// columns a step changed are written back, over the row as it stands, so
// later writes that recorded no step survive.

#include "data/tables.h"
#include "platform/base/async.h"
#include "platform/sql/value.h"
#include "platform/reactive/stream.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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

// Task rows changed in the same few columns, as those columns' stored values
// before and after, row after row: what an edit of many rows keeps instead
// of whole images. A row that is gone by the time it is written back is
// left out.
struct ColumnPatch {
    QStringList columns;       // stored names
    QStringList ids;           // one per row
    QList<qint64> rowids;      // one per row
    QList<sql::Value> before;  // columns.size() per row
    QList<sql::Value> after;

    qsizetype size() const { return ids.size(); }
    bool isEmpty() const { return ids.isEmpty(); }
    void reserve(qsizetype rows)
    {
        ids.reserve(rows);
        rowids.reserve(rows);
        before.reserve(rows * columns.size());
        after.reserve(rows * columns.size());
    }
    bool operator==(const ColumnPatch&) const = default;
};

// One recorded step.
struct ChangeSet {
    ImageMap<data::TaskBlock> beforeBlocks;
    ImageMap<data::TaskBlock> afterBlocks;
    ImageMap<data::BoardItem> beforeBoardItems;
    ImageMap<data::BoardItem> afterBoardItems;
    // Written after the task images, and put back before them.
    QList<ColumnPatch> blockPatches;
    QString label;

    bool isEmpty() const
    {
        return beforeBlocks.isEmpty() && afterBlocks.isEmpty() && beforeBoardItems.isEmpty() &&
               afterBoardItems.isEmpty() &&
               std::all_of(blockPatches.cbegin(), blockPatches.cend(), [](const ColumnPatch& p) { return p.isEmpty(); });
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
    // Estimated size of the images both lists hold; the oldest steps go first,
    // but the newest step is always kept.
    static constexpr qsizetype kMaxBytes = qsizetype(64) << 20;

    // Held by an edit from the moment it is issued until its step is recorded
    // or it ended without one. Undo and redo wait for the edits issued before
    // them, so that they never revert the step before an edit in flight.
    class PendingEdit {
    public:
        PendingEdit() = default;
        PendingEdit(PendingEdit&& other) noexcept;
        PendingEdit& operator=(PendingEdit&& other) noexcept;
        ~PendingEdit();

    private:
        friend class UndoManager;
        PendingEdit(std::shared_ptr<UndoManager> manager, quint64 ticket);
        void _release();

        std::shared_ptr<UndoManager> m_manager;
        quint64 m_ticket = 0;
    };

    explicit UndoManager(std::shared_ptr<data::AppDatabase> db);
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Appends a committed step, keeps the newest 200 (and no more than
    // kMaxBytes of images) and empties the redo list. An empty change set is
    // ignored.
    void record(ChangeSet changes);

    // While open, a step with the label and the rows of the step recorded
    // just before it in the same window folds into that step: its
    // before-images stay, the new after-images replace its own (a colour
    // dragged over a wheel is one step). Steps of edits issued before the
    // window closed still fold when they land after it.
    class MergeWindow {
    public:
        MergeWindow() = default;
        MergeWindow(MergeWindow&& other) noexcept;
        MergeWindow& operator=(MergeWindow&& other) noexcept;
        ~MergeWindow();
        void close();
        bool isOpen() const { return bool(m_manager); }

    private:
        friend class UndoManager;
        explicit MergeWindow(std::shared_ptr<UndoManager> manager) : m_manager(std::move(manager)) {}
        std::shared_ptr<UndoManager> m_manager;
    };
    [[nodiscard]] MergeWindow openMergeWindow();

    // Called when an edit is issued, before its first wait (an edit that
    // reads before it writes takes it at its call); keep the result until its
    // step is recorded.
    [[nodiscard]] PendingEdit beginEdit();

    // Undo and redo run one at a time, in call order, each once the edits
    // issued before it have recorded their steps. Each writes its images in
    // one transaction. On failure the entry goes back to its list only when
    // neither list changed meanwhile, else it is dropped; the state is
    // published either way and the error goes on.
    Task<void> undo();
    Task<void> redo();

    // Forgets both lists, as after erasing all data, and publishes the state.
    void clear();

    const UndoState& state() const { return m_state; }
    // Every published state, starting with the next change.
    Stream<UndoState> states() const { return m_states.stream(); }

    qsizetype undoCount() const { return m_undo.size(); }
    qsizetype redoCount() const { return m_redo.size(); }
    // The estimated size of the images both lists hold.
    qsizetype heldBytes() const;

    // The estimated memory of a step's images.
    static qsizetype estimatedBytes(const ChangeSet& changes);

    // Writes one side of a step over the rows as they stand now, tasks first,
    // then board items: an absent image deletes the row outright (a board
    // item together with its connections, with sync tombstones); a row that
    // the step created or removed, or that is gone now, is written whole;
    // otherwise only the columns that differ between the two sides are
    // written. Column patches write their side's values of each row still
    // there, by one statement stepped row by row: after the task images
    // when redoing, before them when undoing. Runs inside the caller's job;
    // use it within a transaction.
    static void applyStep(sql::Executor& e, const ChangeSet& step, bool undoing);

private:
    struct _TurnAwaiter;
    struct _TurnRelease;
    struct _EditsAwaiter;
    struct _Step {
        ChangeSet changes;
        qsizetype bytes = 0;
    };

    Task<void> _step(bool undoing);
    void _refresh();
    void _releaseTurn();
    void _settle(quint64 ticket);
    bool _editsPendingBefore(quint64 mark) const;
    bool _merging() const;
    void _closeMergeWindow();

    std::shared_ptr<data::AppDatabase> m_db;
    QList<_Step> m_undo;
    QList<_Step> m_redo;
    // Bumped by every change of either list.
    quint64 m_version = 0;
    UndoState m_state;
    StreamController<UndoState> m_states;
    bool m_turnTaken = false;
    std::deque<std::function<void()>> m_waitingTurns;
    // Edits issued and not yet settled, by ticket; tickets only grow.
    std::set<quint64> m_pendingEdits;
    quint64 m_nextTicket = 1;
    // Open merge windows; after the last closes, the edits issued before
    // the mark may still fold.
    int m_mergeWindows = 0;
    quint64 m_mergeMark = 0;
    // The newest step was recorded in the current window.
    bool m_lastFoldable = false;
    // The undo or redo that holds the turn and waits for edits before mark.
    std::optional<std::pair<quint64, std::function<void()>>> m_editsWaiter;
};

} // namespace tavrin::state
