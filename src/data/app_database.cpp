#include "data/app_database.h"

#include "data/held_rows.h"
#include "data/indexes.h"
#include "data/live_blocks.h"
#include "data/text_index_behind.h"
#include "data/migrations.h"
#include "data/own_rows.h"
#include "platform/sql/read_session.h"
#include "platform/time/clock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>

namespace tavrin::data {

using sql::col;
using sql::Executor;
using sql::OrderTerm;
using sql::val;

namespace {

sql::Value boolValue(bool b)
{
    return qint64(b ? 1 : 0);
}

sql::Value timeValue(const DateTime& t)
{
    return t.secondsSinceEpoch();
}

const sql::Expr notDeleted()
{
    return col(u"deleted") == val(boolValue(false));
}

OrderTerm asc(QStringView column)
{
    return OrderTerm{col(column), false};
}

OrderTerm desc(QStringView column)
{
    return OrderTerm{col(column), true};
}

// Deletes by id and logs the deletion, as one transaction so that a record
// never goes without its tombstone.
template <typename Row>
Task<void> deleteWithTombstone(AppDatabase& db, QString id, SyncEntity entity)
{
    co_await db.transaction([id, entity](Executor& e) {
        deleteRows<Row>(e, byId(id));
        q::recordTombstone(e, entity, id);
    });
}

} // namespace

void throwIfInvalid(const QString& companionText, const QList<IntegrityReport>& reports)
{
    if (reports.isEmpty())
        return;
    QString text = QStringLiteral("Invalid data: ") + companionText;
    for (const auto& r : reports)
        text += QStringLiteral("\n") + r.field + QStringLiteral(": ") + r.problem;
    throw InvalidDataError(text);
}

Opener openAppConnection()
{
    return [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (folder.isEmpty())
            throw BadState(QStringLiteral("no application-support folder"));
        QDir dir(folder);
        if (!dir.exists()) {
            if (!QDir().mkpath(folder))
                throw BadState(QStringLiteral("cannot create the folder ") + folder);
            // Only the user may look into the app's data.
            ::chmod(QFile::encodeName(folder).constData(), 0700);
        }
        const QString path = dir.filePath(QStringLiteral("tavrix.sqlite"));
        if (!QFile::exists(path)) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.close();
        }
        ::chmod(QFile::encodeName(path).constData(), 0600);
        return path;
    };
}

AppDatabase::AppDatabase(Opener opener, DefaultPageText defaultPage)
{
    sql::Connection::Options options;
    options.opener = std::move(opener);
    options.setup = [defaultPage = std::move(defaultPage)](Executor& e) {
        // A write-ahead log with normal syncing: a commit no longer waits on
        // the disk, yet the file stays consistent after a crash (only the
        // last commits can be lost on a power cut).
        e.select(QStringLiteral("PRAGMA journal_mode = WAL"));
        e.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        // A 16 MiB page cache and no memory map: every list is read whole
        // once and then patched, so a map would only keep the pages of a
        // first read resident (a hundred megabytes at years of tasks), while
        // an edit's few pages come from the cache or the system's file cache.
        // Temporary sorts, indexes and statement journals as SQLite keeps
        // them by default: in memory until they outgrow a small bound. Kept
        // in memory whatever their size, an edit of thousands of rows run in
        // a savepoint (beside other writes in one commit) made each of its
        // statements walk the whole statement journal of the edit so far at
        // its end: quadratic, over a minute for a retention sweep of 15,000
        // tasks, while every other write waited. After a checkpoint the log
        // is cut back to 24 MiB, above what a stream of small writes fills
        // (twice the bound below): cut back to less, the first commit after
        // each restart of the log truncated it and the commits after it grew
        // it anew, so every sync of the log carried a change of its size, a
        // stall of milliseconds in the writer once a cycle. One large import
        // still leaves no larger log behind.
        e.exec(QStringLiteral("PRAGMA cache_size = -16384;"
                              "PRAGMA mmap_size = 0;"
                              "PRAGMA journal_size_limit = 25165824"));
        openSchema(e, defaultPage);
        ensureIndexes(e);
        e.setReadHook(textIndexMarker(), &bringTextIndexUpToDate);
    };
    // Large reads are split over read-only connections, one a core
    // (eight at most), each with a small cache and, as the worker, no memory
    // map: a map of each connection's own would keep every page a far zoom
    // or a search touched resident, one copy a connection, long after.
    options.readConnections = std::min(QThread::idealThreadCount(), 8);
    options.readerSetup = [](Executor& e) {
        e.exec(QStringLiteral("PRAGMA cache_size = -8192;"
                              "PRAGMA mmap_size = 0;"
                              "PRAGMA temp_store = MEMORY"));
    };
    // Reads that share one state (a tool's, say) run on connections of their
    // own beside the worker. The text index is read there only once it holds
    // every write (taking rows in is the worker's), unless the reader adds
    // what it is behind on.
    options.readSessions = std::clamp(2 * QThread::idealThreadCount(), 4, 16);
    options.readSessionSetup = [](Executor& e) {
        e.exec(QStringLiteral("PRAGMA cache_size = -8192;"
                              "PRAGMA mmap_size = 0;"
                              "PRAGMA temp_store = MEMORY"));
        e.setReadHook(textIndexMarker(), [](Executor& r) {
            if (!TextIndexAsItIs::active() && !textIndexIsCurrent(r))
                throw sql::NeedsWorker();
        });
    };
    // A share of one commit, cut short when a job comes (the worker runs a
    // late one for a few milliseconds first). Far behind, it may take more.
    options.idleWork = [](Executor& e, const std::function<bool()>& jobWaiting) {
        return bringTextIndexForward(e, textIndexShareRows(e), jobWaiting);
    };
    // Checkpoints wait for a quiet moment, so an edit never copies the pages
    // of earlier ones back into a large file (at 100,000 tasks that cost
    // more than the edit itself); writes that never pause still checkpoint
    // every 2,000 pages. Under such writes the copy beside the worker is
    // never whole (a commit lands during each), so the commit that finds the
    // log grown past twice the bound copies the rest, and the next one starts
    // the log afresh: a sync in each, once a cycle. A create writes about ten
    // pages, so a bound of 1,000 put those syncs in about one create in a
    // hundred. A quiet moment copies the log back only once it holds 256
    // pages: one after each edit synced the file twice an edit.
    options.walBoundFrames = 2000;
    options.idleCheckpointFrames = 256;
    m_connection = sql::Connection::create(std::move(options));
}

AppDatabase::AppDatabase(const std::shared_ptr<AppDatabase>& base, std::shared_ptr<sql::ReadSession> session)
    : m_connection(base->m_connection), m_session(std::move(session)), m_base(base)
{
}

AppDatabase::~AppDatabase() = default;

std::shared_ptr<AppDatabase> AppDatabase::readingView()
{
    const std::shared_ptr<AppDatabase> base = m_base.lock() ? m_base.lock() : shared_from_this();
    return std::shared_ptr<AppDatabase>(new AppDatabase(base, base->m_connection->beginReading()));
}

void AppDatabase::endReading()
{
    if (m_session)
        m_session->end();
}

Task<void> AppDatabase::close()
{
    co_await m_connection->close();
}

void AppDatabase::closeNow()
{
    m_connection->closeNow();
}

bool AppDatabase::isClosed() const
{
    return m_connection->isClosed();
}

Task<sql::Rows> AppDatabase::customSelect(QString sqlText, QList<sql::Value> args)
{
    return run([sqlText = std::move(sqlText), args = std::move(args)](Executor& e) { return e.select(sqlText, args); });
}

Stream<sql::Rows> AppDatabase::watchCustom(QString sqlText, QList<sql::Value> args, QSet<QString> readsFrom)
{
    return m_connection->watch(sql::Statement{std::move(sqlText), std::move(args)}, std::move(readsFrom));
}

Task<qint64> AppDatabase::customWrite(QString sqlText, QList<sql::Value> args, QSet<QString> changedTables)
{
    return run([sqlText = std::move(sqlText), args = std::move(args), changedTables = std::move(changedTables)](Executor& e) {
        return e.execute(sqlText, args, changedTables, sql::WriteKind::Custom);
    });
}

// ---- synchronous cores ----

std::optional<TaskBlock> q::getBlock(Executor& e, const QString& id)
{
    return selectSingle<TaskBlock>(e, byId(id));
}

QList<TaskBlock> q::getAllBlocks(Executor& e)
{
    return selectRows<TaskBlock>(e, notDeleted(), {asc(u"start")});
}

void q::forEachLiveBlock(Executor& e, const std::function<void(const TaskBlock&)>& each)
{
    e.forEachRow(sql::selectAll(tableInfo<TaskBlock>(), notDeleted(), {asc(u"start")}),
                 [&each](const sql::Row& r) { each(TaskBlock::read(r)); });
}

QList<Track> q::getAllTracks(Executor& e)
{
    // Placement reads the few lanes on nearly every edit, and they are seldom
    // written: the last read holds while neither this connection nor another
    // wrote the file's lanes since.
    struct Kept {
        quint64 serial = 0;
        quint64 mark = 0;
        qint64 version = -1;
        QList<Track> tracks;
    };
    thread_local Kept kept;
    const quint64 mark = e.changeMark(Track::table().name);
    const qint64 version = fileVersion(e);
    if (version >= 0 && kept.version == version && kept.serial == e.serial() && kept.mark == mark)
        return kept.tracks;
    QList<Track> tracks = selectRows<Track>(e, std::nullopt, {asc(u"position")});
    kept = Kept{e.serial(), mark, version, tracks};
    return tracks;
}

std::optional<AppStat> q::getAppStats(Executor& e)
{
    return selectSingle<AppStat>(e, byId(QStringLiteral("singleton")));
}

void q::recordTombstone(Executor& e, SyncEntity entity, const QString& rowId)
{
    SyncTombstonesCompanion c;
    c.entity = SyncEntityX::tableName(entity);
    c.rowId = rowId;
    c.deletedAt = DateTime::now();
    upsertRow(e, c);
}

void q::ensureDefaultLane(Executor& e)
{
    if (selectSingle<Track>(e, byId(QStringLiteral("default"))))
        return;
    insertRow(e, tracksInsert(QStringLiteral("default"), QStringLiteral("Lane 1"), 0, DateTime::now()));
}

void q::wipeAllData(Executor& e)
{
    static const char* const tables[] = {
        "task_blocks", "markers", "saved_selections", "tracks",  "app_stats",         "pins",    "board_items",
        "board_connections", "habit_stacks", "daily_notes", "content_versions", "checklist_snippets", "recipes",
        "sync_tombstones",
    };
    for (const char* t : tables) {
        const QString name = QString::fromLatin1(t);
        sql::TableInfo info;
        info.name = name;
        e.execute(sql::remove(info, std::nullopt), {name}, sql::WriteKind::Custom);
    }
    clearTextIndex(e);
    insertRow(e, tracksInsert(QStringLiteral("default"), QStringLiteral("Lane 1"), 0, DateTime::now()));
}

// ---- task blocks ----

Task<std::optional<TaskBlock>> AppDatabase::getBlock(QString id)
{
    return run([id](Executor& e) { return q::getBlock(e, id); });
}

Stream<std::optional<TaskBlock>> AppDatabase::watchBlock(const QString& id)
{
    return watchOne<TaskBlock>(byId(id));
}

Task<QList<TaskBlock>> AppDatabase::getAllBlocks()
{
    return run([](Executor& e) { return q::getAllBlocks(e); });
}

Stream<SharedRows<TaskBlock>> AppDatabase::watchAll()
{
    if (auto base = m_base.lock())
        return base->watchAll();
    if (!m_all)
        m_all = watchAllChanges().map(rowsOfPatched<TaskBlock>);
    return *m_all;
}

Stream<PatchedList<TaskBlock>> AppDatabase::watchAllChanges()
{
    if (auto base = m_base.lock())
        return base->watchAllChanges();
    // Kept, so that the list stream and this one stay one query.
    if (!m_allChanges)
        m_allChanges = watchPatchedChanges<TaskBlock>(notDeleted(), {{QStringLiteral("start")}}, &m_heldAll, true);
    return *m_allChanges;
}

void AppDatabase::holdWholeReads()
{
    if (auto base = m_base.lock())
        return base->holdWholeReads();
    m_connection->holdBackgroundRuns();
}

void AppDatabase::releaseWholeReads()
{
    if (auto base = m_base.lock())
        return base->releaseWholeReads();
    m_connection->releaseBackgroundRuns();
}

AppDatabase::HeldTasks AppDatabase::heldAllTasks()
{
    // Touched on the worker only: a read connection's jobs read the table.
    if (m_session)
        return {};
    watchAllChanges();  // the one query whose lists it follows, listened to or not
    return m_heldAll;
}

int AppDatabase::allTasksRunsBehind()
{
    if (auto base = m_base.lock())
        return base->allTasksRunsBehind();
    return m_connection->watchRunsBehind<PatchedRows<TaskBlock>>(
        patchedSelect(tableInfo<TaskBlock>(), notDeleted(), {{QStringLiteral("start")}}));
}

Stream<QList<TaskBlock>> AppDatabase::watchBlocksInRange(const DateTime& start, const DateTime& end)
{
    // No overlapping block starts earlier than the longest block's length
    // before the range: the index then reads the range alone.
    const auto where = notDeleted() && col(u"unscheduled") == val(boolValue(false)) &&
                       col(u"start") <= val(timeValue(end)) && col(u"end") >= val(timeValue(start)) &&
                       col(u"start") >= sql::raw(QStringLiteral("? - ") + longestBlockSql(), {timeValue(start)});
    // Whether a row overlaps the range is its own times' affair (the longest
    // block only bounds where the index starts looking): a write elsewhere
    // on the timeline leaves the range's rows as they were, unread.
    auto whole = patchedSelect(tableInfo<TaskBlock>(), where, {{QStringLiteral("start")}});
    return m_connection->watch(std::move(whole), {TaskBlock::table().name}, OwnRows<TaskBlock>(where, QStringLiteral("start")),
                               TaskBlock::table().name);
}

Task<QList<TaskBlock>> AppDatabase::getDeletedBlocks()
{
    return select<TaskBlock>(col(u"deleted") == val(boolValue(true)), {desc(u"updated_at")});
}

Stream<SharedRows<TaskBlock>> AppDatabase::watchDeletedBlocks()
{
    return watchPatched<TaskBlock>(col(u"deleted") == val(boolValue(true)), {{QStringLiteral("updated_at"), true}});
}

Stream<QList<TaskBlock>> AppDatabase::watchUnscheduled()
{
    return watch<TaskBlock>(notDeleted() && col(u"unscheduled") == val(boolValue(true)), {asc(u"created_at")});
}

Task<QList<TaskBlock>> AppDatabase::getSegmentsOf(QString rootTaskId)
{
    // "+": the parts' own index serves it, not the flag's.
    return select<TaskBlock>(col(u"root_task_id") == val(rootTaskId) && sql::raw(QStringLiteral("+\"deleted\" = 0")),
                             {asc(u"start")});
}

Task<QList<TaskBlock>> AppDatabase::getRecurrenceInstances(QString recurrenceId)
{
    return select<TaskBlock>(col(u"recurrence_id") == val(recurrenceId) && notDeleted(), {asc(u"start")});
}

Task<QList<TaskBlock>> AppDatabase::getStreakGroupInstances(QString streakGroupId)
{
    return select<TaskBlock>(col(u"streak_group_id") == val(streakGroupId) && notDeleted(), {asc(u"start")});
}

Task<QList<TaskBlock>> AppDatabase::getBlocksFromSource(QString source)
{
    return select<TaskBlock>(notDeleted() && col(u"external_source") == val(source));
}

Stream<QList<QString>> AppDatabase::watchImportedSources()
{
    const auto stmt = sql::selectDistinct(TaskBlock::table().info(), {QStringLiteral("external_source")},
                                          sql::raw(QStringLiteral("+\"deleted\" = 0")) &&
                                              sql::isNotNull(col(u"external_source")));
    return m_connection->watch(stmt, {QStringLiteral("task_blocks")}, [](const sql::Rows& rows) {
        QList<QString> out;
        for (const auto& r : rows)
            if (auto v = readColumn<std::optional<QString>>(r, QStringLiteral("external_source"), "task_blocks"))
                out.append(*v);
        return out;
    });
}

Task<void> AppDatabase::upsertBlock(TaskBlocksCompanion block)
{
    co_await upsert(std::move(block));
}

Task<qint64> AppDatabase::hardDeleteBlock(QString id)
{
    return remove<TaskBlock>(byId(id));
}

// ---- the settings row ----

Task<std::optional<AppStat>> AppDatabase::getAppStats()
{
    return run([](Executor& e) { return q::getAppStats(e); });
}

Stream<std::optional<AppStat>> AppDatabase::watchAppStats()
{
    return watchOne<AppStat>(byId(QStringLiteral("singleton")));
}

Task<qint64> AppDatabase::upsertAppStats(AppStatsCompanion stats)
{
    return upsert(std::move(stats));
}

// ---- lanes ----

Stream<QList<Track>> AppDatabase::watchTracks()
{
    return watch<Track>(std::nullopt, {asc(u"position")});
}

Task<QList<Track>> AppDatabase::getAllTracks()
{
    return run([](Executor& e) { return q::getAllTracks(e); });
}

Task<void> AppDatabase::upsertTrack(TracksCompanion track)
{
    co_await upsert(std::move(track));
}

Task<qint64> AppDatabase::updateTrackFields(QString id, TracksCompanion fields)
{
    return update(std::move(fields), byId(id));
}

Task<void> AppDatabase::deleteTrackRow(QString id)
{
    return deleteWithTombstone<Track>(*this, std::move(id), SyncEntity::tracks);
}

Task<qint64> AppDatabase::countBlocksInTrack(QString id)
{
    return run([id](Executor& e) {
        const auto rows = e.select(QStringLiteral("SELECT COUNT(*) AS \"c\" FROM \"task_blocks\" WHERE \"track_id\" = ? AND \"deleted\" = 0"),
                                   {id});
        return rows.isEmpty() ? qint64(0) : SqlCodec<qint64>::from(rows.front().at(0));
    });
}

// ---- markers, pins, saved selections ----

Task<QList<Marker>> AppDatabase::getAllMarkers()
{
    return select<Marker>(std::nullopt, {asc(u"time")});
}

Stream<QList<Marker>> AppDatabase::watchAllMarkers()
{
    return watch<Marker>(std::nullopt, {asc(u"time")});
}

Task<QList<Marker>> AppDatabase::getMarkersInRange(DateTime from, DateTime to)
{
    return select<Marker>(col(u"time") >= val(timeValue(from)) && col(u"time") <= val(timeValue(to)), {asc(u"time")});
}

Stream<QList<Marker>> AppDatabase::watchMarkersInRange(const DateTime& from, const DateTime& to)
{
    return watch<Marker>(col(u"time") >= val(timeValue(from)) && col(u"time") <= val(timeValue(to)), {asc(u"time")});
}

Task<void> AppDatabase::upsertMarker(MarkersCompanion marker)
{
    co_await upsert(std::move(marker));
}

Task<qint64> AppDatabase::updateMarkerFields(QString id, MarkersCompanion fields)
{
    return update(std::move(fields), byId(id));
}

Task<void> AppDatabase::deleteMarker(QString id)
{
    return deleteWithTombstone<Marker>(*this, std::move(id), SyncEntity::markers);
}

Stream<QList<Pin>> AppDatabase::watchPins()
{
    return watch<Pin>(std::nullopt, {asc(u"position")});
}

Task<QList<Pin>> AppDatabase::getAllPins()
{
    return select<Pin>(std::nullopt, {asc(u"position")});
}

Task<void> AppDatabase::upsertPin(PinsCompanion pin)
{
    co_await upsert(std::move(pin));
}

Task<qint64> AppDatabase::updatePinFields(QString id, PinsCompanion fields)
{
    return update(std::move(fields), byId(id));
}

Task<void> AppDatabase::deletePinRow(QString id)
{
    return deleteWithTombstone<Pin>(*this, std::move(id), SyncEntity::pins);
}

Stream<QList<SavedSelection>> AppDatabase::watchSavedSelections()
{
    return watch<SavedSelection>();
}

Task<QList<SavedSelection>> AppDatabase::getSavedSelections()
{
    return select<SavedSelection>();
}

Task<void> AppDatabase::upsertSavedSelection(SavedSelectionsCompanion selection)
{
    co_await upsert(std::move(selection));
}

Task<void> AppDatabase::deleteSavedSelection(QString id)
{
    return deleteWithTombstone<SavedSelection>(*this, std::move(id), SyncEntity::savedSelections);
}

// ---- board items and connections ----

namespace {
sql::Expr boardFilter(const std::optional<QString>& blockId)
{
    return blockId ? col(u"block_id") == val(*blockId) : sql::isNull(col(u"block_id"));
}
} // namespace

Task<std::optional<BoardItem>> AppDatabase::getBoardItem(QString id)
{
    return selectOne<BoardItem>(byId(id));
}

Task<QList<BoardItem>> AppDatabase::getBoardItems(std::optional<QString> blockId, bool allBoards)
{
    if (allBoards)
        return select<BoardItem>(std::nullopt, {asc(u"z")});
    return select<BoardItem>(boardFilter(blockId), {asc(u"z")});
}

Stream<QList<BoardItem>> AppDatabase::watchBoardItems(const std::optional<QString>& blockId)
{
    return watch<BoardItem>(boardFilter(blockId), {asc(u"z")});
}

Task<void> AppDatabase::upsertBoardItem(BoardItemsCompanion item)
{
    co_await upsert(std::move(item));
}

Task<qint64> AppDatabase::updateBoardItemFields(QString id, BoardItemsCompanion fields)
{
    return update(std::move(fields), byId(id));
}

void q::deleteBoardItem(Executor& e, const QString& id)
{
    const auto touching = col(u"from_item_id") == val(id) || col(u"to_item_id") == val(id);
    const auto connections = selectRows<BoardConnection>(e, touching);
    deleteRows<BoardConnection>(e, touching);
    deleteRows<BoardItem>(e, byId(id));
    for (const auto& c : connections)
        q::recordTombstone(e, SyncEntity::boardConnections, c.id);
    q::recordTombstone(e, SyncEntity::boardItems, id);
}

Task<void> AppDatabase::deleteBoardItem(QString id)
{
    co_await transaction([id](Executor& e) { q::deleteBoardItem(e, id); });
}

Stream<QSet<QString>> AppDatabase::watchBlocksWithBoards()
{
    const auto stmt = sql::selectDistinct(BoardItem::table().info(), {QStringLiteral("block_id")}, std::nullopt);
    return m_connection->watch(stmt, {QStringLiteral("board_items")}, [](const sql::Rows& rows) {
        QSet<QString> out;
        for (const auto& r : rows)
            if (auto v = readColumn<std::optional<QString>>(r, QStringLiteral("block_id"), "board_items"))
                out.insert(*v);
        return out;
    });
}

Task<QList<BoardConnection>> AppDatabase::getBoardConnections()
{
    return select<BoardConnection>();
}

Stream<QList<BoardConnection>> AppDatabase::watchBoardConnections()
{
    return watch<BoardConnection>();
}

Task<void> AppDatabase::upsertBoardConnection(BoardConnectionsCompanion connection)
{
    co_await upsert(std::move(connection));
}

Task<qint64> AppDatabase::updateBoardConnectionFields(QString id, BoardConnectionsCompanion fields)
{
    return update(std::move(fields), byId(id));
}

Task<void> AppDatabase::deleteBoardConnection(QString id)
{
    return deleteWithTombstone<BoardConnection>(*this, std::move(id), SyncEntity::boardConnections);
}

// ---- habit stacks, daily notes, content versions ----

Task<QList<HabitStack>> AppDatabase::getAllStacks()
{
    return select<HabitStack>();
}

Task<void> AppDatabase::upsertStack(HabitStacksCompanion stack)
{
    co_await upsert(std::move(stack));
}

Task<void> AppDatabase::deleteStackRow(QString id)
{
    return deleteWithTombstone<HabitStack>(*this, std::move(id), SyncEntity::habitStacks);
}

namespace {
// A day's key: local midnight at the start of the time's calendar day.
DateTime dayKey(const DateTime& t)
{
    return DateTime::local(t.year(), t.month(), t.day());
}
} // namespace

Task<std::optional<DailyNote>> AppDatabase::getDailyNote(DateTime day)
{
    return selectOne<DailyNote>(col(u"day") == val(timeValue(dayKey(day))));
}

Stream<std::optional<DailyNote>> AppDatabase::watchDailyNote(const DateTime& day)
{
    return watchOne<DailyNote>(col(u"day") == val(timeValue(dayKey(day))));
}

Task<QList<DailyNote>> AppDatabase::getAllDailyNotes()
{
    return select<DailyNote>(std::nullopt, {desc(u"day")});
}

Task<void> AppDatabase::upsertDailyNote(DailyNotesCompanion note)
{
    co_await upsert(std::move(note));
}

Task<QList<ContentVersion>> AppDatabase::versionsFor(QString blockId, qint64 pageIndex)
{
    return select<ContentVersion>(col(u"block_id") == val(blockId) && col(u"page_index") == val(pageIndex),
                                  {desc(u"saved_at")});
}

Task<void> AppDatabase::insertVersion(ContentVersionsCompanion version)
{
    co_await insert(std::move(version));
}

Task<void> AppDatabase::deleteVersion(QString id)
{
    co_await remove<ContentVersion>(byId(id));
}

Task<void> AppDatabase::deleteVersionsFor(QString blockId)
{
    co_await remove<ContentVersion>(col(u"block_id") == val(blockId));
}

// ---- checklist snippets and recipes ----

Stream<QList<ChecklistSnippet>> AppDatabase::watchChecklistSnippets()
{
    return watch<ChecklistSnippet>();
}

Task<void> AppDatabase::upsertChecklistSnippet(ChecklistSnippetsCompanion snippet)
{
    co_await upsert(std::move(snippet));
}

Task<void> AppDatabase::deleteChecklistSnippet(QString id)
{
    return deleteWithTombstone<ChecklistSnippet>(*this, std::move(id), SyncEntity::checklistSnippets);
}

Task<std::optional<Recipe>> AppDatabase::getRecipe(QString id)
{
    return selectOne<Recipe>(byId(id));
}

Stream<QList<Recipe>> AppDatabase::watchRecipes()
{
    return watch<Recipe>(std::nullopt, {asc(u"created_at")});
}

Task<void> AppDatabase::upsertRecipe(RecipesCompanion recipe)
{
    co_await upsert(std::move(recipe));
}

Task<void> AppDatabase::deleteRecipe(QString id)
{
    return deleteWithTombstone<Recipe>(*this, std::move(id), SyncEntity::recipes);
}

// ---- tombstones and the wipe ----

Task<void> AppDatabase::recordTombstone(SyncEntity entity, QString rowId)
{
    co_await run([entity, rowId](Executor& e) { q::recordTombstone(e, entity, rowId); });
}

Task<QList<SyncTombstone>> AppDatabase::getTombstones()
{
    return select<SyncTombstone>();
}

Task<void> AppDatabase::wipeAllData()
{
    co_await transaction([](Executor& e) { q::wipeAllData(e); });
}

} // namespace tavrin::data
