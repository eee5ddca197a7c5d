#pragma once

// The one store through which the app reads and changes its data. Every edit
// that reads a row and writes it back, or writes more than one row, runs as
// one transaction on the database worker: the reads that decide it, lane
// placement included, and its writes commit together or not at all. Its undo
// step is recorded after the commit, and effects outside the database
// (companion, sounds, points) follow it on the UI thread.
//
// The class is defined over several files by topic: task_repository.cpp (the
// edit path, creation, trash, streams), task_repository_placement.cpp (lanes),
// task_repository_moves.cpp, task_repository_splits.cpp, and so on.

#include "data/app_database.h"
#include "data/tables.h"
#include "models/task_records.h"
#include "platform/async.h"
#include "platform/date_time.h"
#include "platform/random.h"
#include "platform/reactive/stream.h"
#include "state/companion_hooks.h"
#include "state/undo_manager.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrin::models {
struct EnergyPlan;
}

namespace tavrin::state {

// The result of an edit body that gives nothing back.
struct Nothing {
    bool operator==(const Nothing&) const = default;
};

// The named arguments of TaskRepository::createBlock.
struct NewBlock {
    QString title;
    std::optional<quint32> color; // none: an automatic colour
    QString trackId = QStringLiteral("default");
    bool unscheduled = false;
};

// Where a range fits: possibly later than asked, possibly on another lane.
struct Placement {
    DateTime start;
    DateTime end;
    QString trackId;

    bool operator==(const Placement&) const = default;
};

// What lane placement needs of a block.
struct LaneOccupant {
    QString id;
    QString trackId;
    DateTime start;
    DateTime end;
    bool unscheduled = false;

    static LaneOccupant of(const data::TaskBlock& block);
    bool operator==(const LaneOccupant&) const = default;
};

// A block as stored and the same block at its new place.
struct LaneMove {
    data::TaskBlock from;
    data::TaskBlock to;
};

// Block id → the lane it goes to; none for a tray block or when no lane is free.
using LaneChoice = QHash<QString, std::optional<QString>>;

// One edit while its transaction runs on the database worker: reads and
// writes go through it so that it can collect the undo images. Never keep it
// beyond the edit's body.
class EditScope {
public:
    EditScope(sql::Executor& e, QString label);

    sql::Executor& executor() const { return m_e; }

    // The row by id, trashed rows too, as stored now.
    std::optional<data::TaskBlock> block(const QString& id);
    // Writes the whole row (insert, or update of every column by id). The
    // first write of an id keeps its before-image: the row as this edit first
    // read it, else as stored at that moment.
    void write(const data::TaskBlock& row);
    // The same, when the caller holds the stored row (read in this edit).
    void write(const data::TaskBlock& row, const std::optional<data::TaskBlock>& stored);
    // A row with a fresh id: its before-image is absent.
    void insert(const data::TaskBlock& row);
    // Board items, whole-row insert or update, and outright removal.
    void writeBoardItem(const data::BoardItem& item);
    void removeBoardItem(const QString& id);

    const QString& label() const { return m_changes.label; }
    void setLabel(QString label) { m_changes.label = std::move(label); }
    // Leaves this edit out of the undo history (it still commits as one).
    void skipUndo() { m_skipUndo = true; }

    ChangeSet takeChangeSet();

private:
    sql::Executor& m_e;
    ChangeSet m_changes;
    QHash<QString, std::optional<data::TaskBlock>> m_firstRead;
    bool m_skipUndo = false;
};

class TaskRepository : public std::enable_shared_from_this<TaskRepository> {
public:
    // A pure change of one row. Edits run on the database worker inside the
    // edit's transaction: they must not touch UI objects.
    using Edit = std::function<data::TaskBlock(const data::TaskBlock&)>;

    // colorSeed fixes the automatic colours (tests); none draws a seed.
    TaskRepository(std::shared_ptr<data::AppDatabase> db, std::shared_ptr<UndoManager> undo,
                   CompanionHooks companion = {}, std::shared_ptr<UuidSource> ids = UuidSource::system(),
                   std::optional<std::uint64_t> colorSeed = std::nullopt);
    virtual ~TaskRepository();
    TaskRepository(const TaskRepository&) = delete;
    TaskRepository& operator=(const TaskRepository&) = delete;

    const std::shared_ptr<data::AppDatabase>& database() const { return m_db; }
    const std::shared_ptr<UndoManager>& undoManager() const { return m_undo; }

    // ---- creation and the trash ----
    // An end not after the start gives 15 minutes; a scheduled block is
    // placed on a free lane, possibly later. "Create block".
    Task<data::TaskBlock> createBlock(DateTime start, DateTime end, NewBlock options = {});
    // A tray capture from now for one hour; one "Create block" step whose
    // after-image is the tray row.
    Task<data::TaskBlock> createUnscheduled(QString title = {});
    // InvalidArgument "No block with id …" for a missing source. "Duplicate block".
    Task<data::TaskBlock> duplicateBlock(QString id, bool anchorToNow = false);
    quint32 nextAutoColor();
    Task<void> deleteBlock(QString id);
    Task<void> restoreBlock(QString id);
    // Removes trashed rows for good; not undoable.
    Task<void> emptyTrash();

    // ---- reads ----
    Stream<QList<data::TaskBlock>> watchAll() const;
    Stream<std::optional<data::TaskBlock>> watchBlock(const QString& id) const;
    Stream<QList<data::TaskBlock>> watchUnscheduled() const;
    Stream<QList<data::TaskBlock>> watchRange(const DateTime& from, const DateTime& to) const;
    Stream<QList<data::TaskBlock>> watchDeletedBlocks() const;
    Stream<QSet<QString>> watchBlocksWithBoards() const;
    Task<QList<data::TaskBlock>> getSegments(QString rootTaskId) const;

    // ---- lanes ----
    // The first free lane over [start, end) in lane order, or none. May
    // create a lane when the space has none.
    Task<std::optional<QString>> resolveTrackForRange(DateTime start, DateTime end, QString preferredTrackId,
                                                      std::optional<QString> excludeBlockId = std::nullopt);
    // Always a place: as asked, or the earliest later fit on any lane.
    Task<Placement> placeRange(DateTime start, DateTime end, QString preferredTrackId,
                               std::optional<QString> excludeBlockId = std::nullopt);
    Task<data::Track> addTrack(QString name);
    Task<data::Track> addNextTrack();
    Task<void> renameTrack(QString id, QString name);
    Task<bool> deleteTrackIfEmpty(QString id);
    Task<data::Track> ensureClanLane(QString cospaceId);
    Stream<QList<data::Track>> watchTracks() const;

    // ---- moves and resizes ----
    // The moved block; the stored one for a zero delta; none when no lane is
    // free or the id is missing. A habit's later instances follow as a second
    // step "Move habit".
    Task<std::optional<data::TaskBlock>> moveBlock(QString id, Duration delta);
    // All or nothing: false when any moved block would collide.
    Task<bool> moveMany(QStringList ids, Duration delta);
    Task<bool> rippleMove(QString id, Duration delta);
    static QSet<QString> rippleFollowers(const data::TaskBlock& block, const QList<data::TaskBlock>& blocks);
    // InvalidArgument unless the end lies after the start.
    Task<std::optional<data::TaskBlock>> relocateBlock(QString id, DateTime start, DateTime end, QString trackId);
    Task<std::optional<data::TaskBlock>> resizeBlock(QString id, std::optional<DateTime> newStart = std::nullopt,
                                                     std::optional<DateTime> newEnd = std::nullopt);
    // InvalidArgument for a duration that is not positive.
    Task<std::optional<data::TaskBlock>> scheduleBlock(QString id, std::optional<DateTime> start = std::nullopt,
                                                       std::optional<Duration> duration = std::nullopt);
    Task<std::optional<data::TaskBlock>> unscheduleBlock(QString id);
    Task<void> applyEnergyPlan(models::EnergyPlan plan);

    // ---- splits, cuts and groups ----
    // [shortened block, continuation]; InvalidArgument for a missing block or
    // a time not strictly inside it.
    Task<QList<data::TaskBlock>> splitBlock(QString id, DateTime at);
    Task<QList<data::TaskBlock>> cutBlock(QString id, DateTime cutStart, DateTime cutEnd);
    Task<QList<data::TaskBlock>> splitToTomorrow(QString id, std::optional<DateTime> at = std::nullopt);
    // The new group id, also when no id named a block.
    Task<QString> groupBlocks(QStringList ids);
    Task<void> ungroup(QString groupId);
    Task<std::optional<data::TaskBlock>> joinGroup(QString id, QString groupId);
    Task<std::optional<QString>> sharedGroupId(QStringList ids) const;

    // ---- task fields and states ----
    // (end of task fields and states)

    // ---- points, rewards and quotes ----
    // (end of points, rewards and quotes)

    // ---- settings and atmosphere ----
    // (end of settings and atmosphere)

    // ---- pages and versions ----
    // (end of pages and versions)

    // ---- sweeps, recurrence and streaks ----
    // (end of sweeps, recurrence and streaks)

    // ---- focus, review, markers, notifications, insights and recap ----
    // (end of focus, review, markers, notifications, insights and recap)

    // ---- snippets, recipes, selections, notes, pins, sub-tasks, collections, files, templates, moodboard ----
    // (end of snippets ... moodboard)

    // ---- imports, search and links ----
    // (end of imports, search and links)

protected:
    // ---- the edit path ----

    // Runs body(EditScope&) as one transaction and records the images it
    // collected as one undo step once committed (nothing when it wrote
    // nothing). A body that throws leaves no change and no step. Bodies run
    // on the worker; they return their result (Nothing for none).
    template <typename Body>
    auto _edit(QString label, Body body) -> Task<std::invoke_result_t<Body&, EditScope&>>
    {
        using R = std::invoke_result_t<Body&, EditScope&>;
        static_assert(!std::is_void_v<R>, "an edit body returns its result (Nothing for none)");
        const auto keep = _self();
        auto outcome = co_await m_db->transaction(
            [label = std::move(label), body = std::move(body)](sql::Executor& e) mutable {
                EditScope scope(e, label);
                R result = body(scope);
                return std::pair<R, ChangeSet>(std::move(result), scope.takeChangeSet());
            });
        _record(std::move(outcome.second));
        co_return std::move(outcome.first);
    }

    // One row: read by id (trashed too), edit, write whole, one step. None,
    // and nothing written, for a missing id.
    Task<std::optional<data::TaskBlock>> _mutate(QString id, Edit edit, QString label);
    // The row and every other live part of the same task, each edited on its
    // own row, as one step.
    Task<std::optional<data::TaskBlock>> _mutateSynced(QString id, Edit edit, QString label);
    // Their cores, for edits that do more in the same transaction.
    std::optional<data::TaskBlock> _mutateIn(EditScope& scope, const QString& id, const Edit& edit) const;
    std::optional<data::TaskBlock> _mutateSyncedIn(EditScope& scope, const QString& id, const Edit& edit) const;

    // A copy with the event appended to the history and updatedAt set to the
    // same time (now unless given).
    static data::TaskBlock _withHistory(const data::TaskBlock& row, models::HistoryEventType type,
                                        const QString& detail);
    static data::TaskBlock _withHistory(const data::TaskBlock& row, models::HistoryEventType type,
                                        const QString& detail, const DateTime& at);

    void _record(ChangeSet changes);
    // Keeps the repository alive across an edit's awaits when it is shared.
    std::shared_ptr<TaskRepository> _self();
    QString _newId() const { return m_ids->v4(); }

    // The new row of createBlock, written in the scope; id, now and colour
    // are made on the UI thread.
    data::TaskBlock _createBlockIn(EditScope& scope, DateTime start, DateTime end, const NewBlock& options,
                                   const QString& id, const DateTime& now, quint32 color) const;
    // What the companion hears of a new block, after the commit.
    void _afterCreate(const data::TaskBlock& row, const DateTime& now);

    // Non-deleted rows, and the start order.
    static sql::Expr _live();
    static sql::OrderTerm _byStart();

    // ---- lane placement ----
    static QList<data::Track> _laneOrder(const QList<data::Track>& tracks, const QString& preferredTrackId);
    static bool _laneBusy(const QList<LaneOccupant>& blocks, const QString& trackId, const DateTime& start,
                          const DateTime& end, const QSet<QString>& ignoring = {});
    // "Lane " and one more than the highest number among names of that form.
    static QString _nextTrackNameFrom(const QList<data::Track>& tracks);
    Task<QString> _nextTrackName();
    Task<LaneChoice> _lanesFor(QList<LaneMove> pairs);

    // Scheduled, non-deleted blocks by start; with bounds only those that end
    // after `endsAfter`, start before `startsBefore` and start at or after
    // `startsFrom`.
    static QList<LaneOccupant> _occupantsIn(sql::Executor& e, std::optional<DateTime> endsAfter = std::nullopt,
                                            std::optional<DateTime> startsBefore = std::nullopt,
                                            std::optional<DateTime> startsFrom = std::nullopt);
    std::optional<QString> _resolveTrackIn(sql::Executor& e, const DateTime& start, const DateTime& end,
                                           const QString& preferredTrackId,
                                           const std::optional<QString>& excludeBlockId) const;
    Placement _placeRangeIn(sql::Executor& e, const DateTime& start, const DateTime& end,
                            const QString& preferredTrackId, const std::optional<QString>& excludeBlockId) const;
    LaneChoice _lanesForIn(sql::Executor& e, const QList<LaneMove>& pairs) const;
    data::Track _addTrackIn(sql::Executor& e, const QString& name) const;

    // ---- moves ----
    Task<void> _moveHabitForward(data::TaskBlock before, DateTime newStart);

    // ---- splits ----
    static DateTime _defaultCutPoint(const data::TaskBlock& block, const DateTime& now);
    data::TaskBlock _continuationOf(const data::TaskBlock& source, const DateTime& start, const DateTime& end,
                                    const QString& trackId, const DateTime& now,
                                    const std::optional<QString>& detail = std::nullopt) const;

    // ---- the settings row ----
    // Stored row (none when missing) → the columns to write; id is set here.
    using SettingsChange = std::function<data::AppStatsCompanion(const std::optional<data::AppStat>&)>;
    // One read-modify-write of the singleton row as one transaction, so that
    // two updates of one column never overwrite each other. No undo step.
    Task<void> _writeSettings(SettingsChange change);
    // The same inside a running transaction.
    static void _writeSettingsIn(sql::Executor& e, const SettingsChange& change);

    // ---- task fields and states (internals) ----
    // (end of task fields and states internals)

    // ---- points, rewards and quotes (internals) ----
    // (end of points, rewards and quotes internals)

    // ---- settings and atmosphere (internals) ----
    // (end of settings and atmosphere internals)

    // ---- pages and versions (internals) ----
    // (end of pages and versions internals)

    // ---- sweeps, recurrence and streaks (internals) ----
    // (end of sweeps, recurrence and streaks internals)

    // ---- focus, review, markers, notifications, insights and recap (internals) ----
    // (end of focus ... recap internals)

    // ---- snippets ... moodboard (internals) ----
    // (end of snippets ... moodboard internals)

    // ---- imports, search and links (internals) ----
    // (end of imports, search and links internals)

    std::shared_ptr<data::AppDatabase> m_db;
    std::shared_ptr<UndoManager> m_undo;
    CompanionHooks m_companion;
    std::shared_ptr<UuidSource> m_ids;
    SeededRandom m_random;
};

} // namespace tavrin::state
