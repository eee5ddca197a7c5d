#pragma once

#include "data/migration_steps.h"
#include "data/patched_rows.h"
#include "data/sync_entity.h"
#include "data/table_ops.h"
#include "data/tables.h"
#include "platform/base/async.h"
#include "platform/reactive/stream.h"
#include "platform/sql/connection.h"
#include "platform/sql/read_session.h"

#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::data {

// Gives the database file's path; runs on the worker at the first statement.
using Opener = std::function<QString()>;

// The lazy connection of the app: the application-support folder (made with
// its parents when missing) joined with "tavrix.sqlite".
Opener openAppConnection();

// The one object through which the app reaches its SQLite database. Every
// call crosses to the database worker and back; nothing blocks the UI loop.
class AppDatabase : public std::enable_shared_from_this<AppDatabase> {
public:
    static constexpr int schemaVersion = 74;

    // defaultPage is the page the upgrade gives older task rows; without it a
    // file whose rows still lack one fails to open.
    explicit AppDatabase(Opener opener, DefaultPageText defaultPage = {});
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    sql::Connection& connection() { return *m_connection; }
    const std::shared_ptr<sql::Connection>& connectionPtr() const { return m_connection; }

    // One job on the worker; the body gets the synchronous executor. On a
    // reading view, a job of the view's read session.
    template <typename F>
    auto run(F body)
    {
        if (m_session)
            return m_session->run(std::move(body));
        return m_connection->run(std::move(body));
    }

    // The same database for reads that share one committed state: every
    // run() of the view is a job of one read session, beside the worker and
    // other views; transactions, writes and watched queries are as here.
    // The held list of all tasks is the worker's and is not lent to it.
    std::shared_ptr<AppDatabase> readingView();
    // Ends a view's read session; its later jobs run on the worker.
    void endReading();
    // One transaction on the worker: committed when the body returns, rolled
    // back (and the error re-raised) when it throws.
    template <typename F>
    auto transaction(F body) { return m_connection->transaction(std::move(body)); }

    Task<void> close();
    // Closes before it returns; see sql::Connection::closeNow.
    void closeNow();
    bool isClosed() const;

    // ---- generic statements over a table ----
    // Watched rows are decoded into records on the worker, once per query
    // however many listen.
    template <typename Row>
    Task<QList<Row>> select(std::optional<sql::Expr> where = {}, QList<sql::OrderTerm> order = {})
    {
        return run([where = std::move(where), order = std::move(order)](sql::Executor& e) {
            return selectRows<Row>(e, where, order);
        });
    }
    template <typename Row>
    Task<std::optional<Row>> selectOne(sql::Expr where)
    {
        return run([where = std::move(where)](sql::Executor& e) { return selectSingle<Row>(e, where); });
    }
    template <typename Row>
    Stream<QList<Row>> watch(std::optional<sql::Expr> where = {}, QList<sql::OrderTerm> order = {})
    {
        return m_connection->watch(sql::selectAll(tableInfo<Row>(), where, order), {Row::table().name},
                                   [](sql::Executor& e, const sql::Statement& s) { return readRows<Row>(e, s); });
    }
    // The same list, patched after a write that names its rows rather than
    // read again; ordered by plain columns only.
    template <typename Row>
    Stream<SharedRows<Row>> watchPatched(std::optional<sql::Expr> where, QList<PatchOrder> order)
    {
        return watchPatchedChanges<Row>(std::move(where), std::move(order)).map(rowsOfPatched<Row>);
    }
    // The same query's lists, each with what it changed (one query for both).
    // held, when given, is set to the handle on the lists for jobs on the worker.
    // background: see sql::Connection::watch.
    template <typename Row>
    Stream<PatchedList<Row>> watchPatchedChanges(std::optional<sql::Expr> where, QList<PatchOrder> order,
                                                 typename PatchedRows<Row>::Held* held = nullptr,
                                                 bool background = false)
    {
        auto whole = patchedSelect(tableInfo<Row>(), where, order);
        PatchedRows<Row> rows(std::move(where), std::move(order));
        if (held)
            *held = rows.held();
        return m_connection->watch(std::move(whole), {Row::table().name}, std::move(rows), Row::table().name,
                                   background);
    }
    template <typename Row>
    Stream<std::optional<Row>> watchOne(sql::Expr where)
    {
        return m_connection->watch(sql::selectAll(tableInfo<Row>(), where), {Row::table().name},
                                   [](const sql::Rows& rows) { return readSingle<Row>(rows); });
    }
    template <typename Companion>
    Task<qint64> insert(Companion c)
    {
        return run([c = std::move(c)](sql::Executor& e) { return insertRow(e, c); });
    }
    template <typename Companion>
    Task<qint64> upsert(Companion c)
    {
        return run([c = std::move(c)](sql::Executor& e) { return upsertRow(e, c); });
    }
    template <typename Companion>
    Task<qint64> update(Companion c, std::optional<sql::Expr> where)
    {
        return run([c = std::move(c), where = std::move(where)](sql::Executor& e) { return updateRows(e, c, where); });
    }
    template <typename Row>
    Task<qint64> remove(std::optional<sql::Expr> where)
    {
        return run([where = std::move(where)](sql::Executor& e) { return deleteRows<Row>(e, where); });
    }
    Task<sql::Rows> customSelect(QString sql, QList<sql::Value> args = {});
    Stream<sql::Rows> watchCustom(QString sql, QList<sql::Value> args, QSet<QString> readsFrom);
    Task<qint64> customWrite(QString sql, QList<sql::Value> args, QSet<QString> changedTables);

    // ---- task blocks ----
    Task<std::optional<TaskBlock>> getBlock(QString id);
    Stream<std::optional<TaskBlock>> watchBlock(const QString& id);
    Task<QList<TaskBlock>> getAllBlocks();
    // One stream for every caller.
    Stream<SharedRows<TaskBlock>> watchAll();
    // The lists of watchAll, each with what it changed against the one before.
    Stream<PatchedList<TaskBlock>> watchAllChanges();
    // The last of those lists for a job on the worker, while it is listened
    // to and no task row was written since it was read.
    using HeldTasks = PatchedRows<TaskBlock>::Held;
    HeldTasks heldAllTasks();
    // While held, the list of all tasks is not read: what the window shows
    // first (its lanes' rows) is read before it. Released once those are on
    // screen; releasing again does nothing.
    void holdWholeReads();
    void releaseWholeReads();
    // How many more lists watchAllChanges delivers before its latest holds
    // every write announced so far; -1 while nothing listens to it.
    int allTasksRunsBehind();
    Stream<QList<TaskBlock>> watchBlocksInRange(const DateTime& start, const DateTime& end);
    Task<QList<TaskBlock>> getDeletedBlocks();
    Stream<SharedRows<TaskBlock>> watchDeletedBlocks();
    Stream<QList<TaskBlock>> watchUnscheduled();
    Task<QList<TaskBlock>> getSegmentsOf(QString rootTaskId);
    Task<QList<TaskBlock>> getRecurrenceInstances(QString recurrenceId);
    Task<QList<TaskBlock>> getStreakGroupInstances(QString streakGroupId);
    Task<QList<TaskBlock>> getBlocksFromSource(QString source);
    Stream<QList<QString>> watchImportedSources();
    Task<void> upsertBlock(TaskBlocksCompanion block);
    Task<qint64> hardDeleteBlock(QString id);

    // ---- the settings row ----
    Task<std::optional<AppStat>> getAppStats();
    Stream<std::optional<AppStat>> watchAppStats();
    Task<qint64> upsertAppStats(AppStatsCompanion stats);

    // ---- lanes ----
    Stream<QList<Track>> watchTracks();
    Task<QList<Track>> getAllTracks();
    Task<void> upsertTrack(TracksCompanion track);
    Task<qint64> updateTrackFields(QString id, TracksCompanion fields);
    Task<void> deleteTrackRow(QString id);
    Task<qint64> countBlocksInTrack(QString id);

    // ---- markers, pins, saved selections ----
    Task<QList<Marker>> getAllMarkers();
    Stream<QList<Marker>> watchAllMarkers();
    Task<QList<Marker>> getMarkersInRange(DateTime from, DateTime to);
    Stream<QList<Marker>> watchMarkersInRange(const DateTime& from, const DateTime& to);
    Task<void> upsertMarker(MarkersCompanion marker);
    Task<qint64> updateMarkerFields(QString id, MarkersCompanion fields);
    Task<void> deleteMarker(QString id);
    Stream<QList<Pin>> watchPins();
    Task<QList<Pin>> getAllPins();
    Task<void> upsertPin(PinsCompanion pin);
    Task<qint64> updatePinFields(QString id, PinsCompanion fields);
    Task<void> deletePinRow(QString id);
    Stream<QList<SavedSelection>> watchSavedSelections();
    Task<QList<SavedSelection>> getSavedSelections();
    Task<void> upsertSavedSelection(SavedSelectionsCompanion selection);
    Task<void> deleteSavedSelection(QString id);

    // ---- board items and connections ----
    Task<std::optional<BoardItem>> getBoardItem(QString id);
    Task<QList<BoardItem>> getBoardItems(std::optional<QString> blockId = std::nullopt, bool allBoards = false);
    Stream<QList<BoardItem>> watchBoardItems(const std::optional<QString>& blockId);
    Task<void> upsertBoardItem(BoardItemsCompanion item);
    Task<qint64> updateBoardItemFields(QString id, BoardItemsCompanion fields);
    Task<void> deleteBoardItem(QString id);
    Stream<QSet<QString>> watchBlocksWithBoards();
    Task<QList<BoardConnection>> getBoardConnections();
    Stream<QList<BoardConnection>> watchBoardConnections();
    Task<void> upsertBoardConnection(BoardConnectionsCompanion connection);
    Task<qint64> updateBoardConnectionFields(QString id, BoardConnectionsCompanion fields);
    Task<void> deleteBoardConnection(QString id);

    // ---- habit stacks, daily notes, content versions ----
    Task<QList<HabitStack>> getAllStacks();
    Task<void> upsertStack(HabitStacksCompanion stack);
    Task<void> deleteStackRow(QString id);
    Task<std::optional<DailyNote>> getDailyNote(DateTime day);
    Stream<std::optional<DailyNote>> watchDailyNote(const DateTime& day);
    Task<QList<DailyNote>> getAllDailyNotes();
    Task<void> upsertDailyNote(DailyNotesCompanion note);
    Task<QList<ContentVersion>> versionsFor(QString blockId, qint64 pageIndex);
    Task<void> insertVersion(ContentVersionsCompanion version);
    Task<void> deleteVersion(QString id);
    Task<void> deleteVersionsFor(QString blockId);

    // ---- checklist snippets and recipes ----
    Stream<QList<ChecklistSnippet>> watchChecklistSnippets();
    Task<void> upsertChecklistSnippet(ChecklistSnippetsCompanion snippet);
    Task<void> deleteChecklistSnippet(QString id);
    Task<std::optional<Recipe>> getRecipe(QString id);
    Stream<QList<Recipe>> watchRecipes();
    Task<void> upsertRecipe(RecipesCompanion recipe);
    Task<void> deleteRecipe(QString id);

    // ---- tombstones and the wipe ----
    Task<void> recordTombstone(SyncEntity entity, QString rowId);
    Task<QList<SyncTombstone>> getTombstones();
    Task<void> wipeAllData();

private:
    AppDatabase(const std::shared_ptr<AppDatabase>& base, std::shared_ptr<sql::ReadSession> session);

    template <typename Row>
    static SharedRows<Row> rowsOfPatched(const PatchedList<Row>& list)
    {
        return list.rows;
    }

    std::shared_ptr<sql::Connection> m_connection;
    std::shared_ptr<sql::ReadSession> m_session;  // a reading view's
    std::weak_ptr<AppDatabase> m_base;            // what a reading view reads
    std::optional<Stream<PatchedList<TaskBlock>>> m_allChanges;
    HeldTasks m_heldAll;
    std::optional<Stream<SharedRows<TaskBlock>>> m_all;
};

// The synchronous cores, for use inside transactions.
namespace q {
std::optional<TaskBlock> getBlock(sql::Executor& e, const QString& id);
QList<TaskBlock> getAllBlocks(sql::Executor& e);
QList<Track> getAllTracks(sql::Executor& e);
std::optional<AppStat> getAppStats(sql::Executor& e);
void recordTombstone(sql::Executor& e, SyncEntity entity, const QString& rowId);
// A card, its connections and their tombstones, inside the caller's job.
void deleteBoardItem(sql::Executor& e, const QString& id);
void ensureDefaultLane(sql::Executor& e);
void wipeAllData(sql::Executor& e);
} // namespace q

} // namespace tavrin::data
