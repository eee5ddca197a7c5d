/*
 * Creates, changes, trashes and restores tasks, and passes reads on to the database. An edit body
 * works on an EditScope: it reads rows through block or blocks and stores them through write or
 * insert, while the scope collects each row's image before the edit and after it. takeChangeSet
 * hands those images over as one step. The scope also remembers the rows it has seen and, by the
 * executor's change mark, knows when they may be stale. Settings writes and permanent deletion use
 * plain transactions and collect no images.
 */
#include "state/repository/row_writes.h"
#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_settings.h"

#include "data/table_ops.h"
#include "models/habits/lessons.h"
#include "models/pages/page_block.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/debug_log.h"
#include "platform/base/errors.h"

#include <QRandomGenerator>

#include <exception>
#include <iterator>

namespace tavrin::state {

using data::TaskBlock;
using models::HistoryEventType;
using sql::col;
using sql::val;

namespace {

constexpr quint32 kAutoColors[] = {
    0xFF8B5CF6, 0xFF2DD4C7, 0xFF4C8BF5, 0xFF34D399, 0xFFF5A623, 0xFFEF4A6E, 0xFF6366F1, 0xFFEC4899,
};

QString noBlock(const QString& id)
{
    return QStringLiteral("No block with id ") + id;
}

} // namespace

// ---- EditScope ----

LaneOccupant LaneOccupant::of(const TaskBlock& block)
{
    return LaneOccupant{block.id, block.trackId, block.start, block.end, block.unscheduled};
}

EditScope::EditScope(sql::Executor& e, QString label, data::AppDatabase::HeldTasks held)
    : m_e(e), m_held(std::move(held))
{
    m_changes.label = std::move(label);
}

// The outer optional tells whether the row is known, the inner one whether it exists: a known
// absence is an empty inner value, not an unknown.
std::optional<std::optional<TaskBlock>> EditScope::_known(const QString& id) const
{
    const auto it = m_known.constFind(id);
    if (it == m_known.cend())
        return std::nullopt;
    const quint64 mark = m_e.changeMark();
    // A row noted at mark 5 still holds at mark 7 when this edit's own writes led from 5 to 7,
    // because a write of the row itself would have renewed its entry. If the run starts afresh at
    // 9, the entry from mark 5 falls outside it and is no longer used.
    if (it->mark == mark || (m_ownRun && mark == m_ownTo && m_ownFrom <= it->mark && it->mark <= m_ownTo))
        return it->row;
    return std::nullopt;
}

void EditScope::_noteWrite(quint64 before, quint64 after)
{
    // A change by anything else (a set statement, a rollback) starts the
    // run afresh: rows known before it may have changed.
    if (!m_ownRun || before != m_ownTo) {
        m_ownFrom = before;
        m_ownRun = true;
    }
    // Writes from 4 to 5 and from 5 to 6 thus form one run from 4 to 6; a next write that begins
    // at 8 would start a new one.
    m_ownTo = after;
}

std::optional<TaskBlock> EditScope::block(const QString& id)
{
    // Edits often read the row again before they change it, or read several
    // rows and then write each: what this edit read or wrote still holds
    // while only its own writes of other rows came since.
    if (auto known = _known(id))
        return std::move(*known);
    // Taken before the read, so that a change arriving in between leaves the entry stale instead
    // of passing it off as current.
    const quint64 mark = m_e.changeMark();
    std::optional<TaskBlock> row = m_held.rowOfId(m_e, id);
    // The held tasks may not give the row, so only the query's answer settles that it is absent.
    if (!row)
        row = data::q::getBlock(m_e, id);
    _noteRead(id, row, mark);
    return row;
}

QList<TaskBlock> EditScope::blocks(const sql::Expr& where, const QList<sql::OrderTerm>& order)
{
    // The query runs even when its rows are known already, as only the store can tell which rows
    // match. The rows it returns are noted, so a later block or write of them can do without
    // another read.
    const quint64 mark = m_e.changeMark();
    QList<TaskBlock> rows = data::selectRows<TaskBlock>(m_e, where, order);
    for (const TaskBlock& row : rows)
        _noteRead(row.id, row, mark);
    return rows;
}

void EditScope::_noteRead(const QString& id, const std::optional<TaskBlock>& row, quint64 mark)
{
    // The newest image always replaces the known one, while m_firstRead keeps the earliest. The
    // first serves for comparing columns, the second as the image from before the edit, so they
    // must not be merged.
    m_known.insert(id, Known{row, mark});
    if (!m_changes.beforeBlocks.contains(id) && !m_firstRead.contains(id))
        m_firstRead.insert(id, row);
}

void EditScope::write(const TaskBlock& row)
{
    // Without an image from the caller, a row this edit has neither read nor written is fetched
    // first; otherwise its before-image would wrongly say that there was no row.
    if (!m_changes.beforeBlocks.contains(row.id) && !m_firstRead.contains(row.id))
        m_firstRead.insert(row.id, data::q::getBlock(m_e, row.id));
    // For a row that was inserted earlier in this edit the lookup gives none. That does no harm,
    // since the before-image is set by then and the argument is not used again.
    write(row, m_firstRead.value(row.id));
}

void EditScope::write(const TaskBlock& row, const std::optional<TaskBlock>& stored)
{
    // The before-image is set once, at the first write of a row. An image this edit read itself
    // wins over the caller's, which may already contain changes.
    if (!m_changes.beforeBlocks.contains(row.id)) {
        const auto first = m_firstRead.constFind(row.id);
        m_changes.beforeBlocks.put(row.id, first != m_firstRead.cend() ? *first : stored);
    }
    // Only the columns that differ from the row as it is stored now, when
    // this edit knows it (a caller's image may be older); otherwise the
    // whole row, as it stands.
    const quint64 before = m_e.changeMark();
    // Has to be asked before the write, which moves the change mark.
    const std::optional<std::optional<TaskBlock>> current = _known(row.id);
    writeRowOver(m_e, row, current ? *current : std::nullopt);
    // Each write replaces the after-image, so several writes of one row end up as one change from
    // the first state to the last.
    m_changes.afterBlocks.put(row.id, row);
    const quint64 after = m_e.changeMark();
    _noteWrite(before, after);
    // Noted with the mark after the write, so the row counts as current at once and a second write
    // can be limited to its changed columns.
    m_known.insert(row.id, Known{row, after});
}

void EditScope::insert(const TaskBlock& row)
{
    // The before-image becomes "no row", unless this edit has read the id earlier. The id should
    // therefore be a new one.
    write(row, std::nullopt);
}

void EditScope::patched(ColumnPatch patch)
{
    // A patch that picked no rows is dropped, so it adds nothing to the step.
    if (!patch.isEmpty())
        m_changes.blockPatches.append(std::move(patch));
}

void EditScope::writeBoardItem(const data::BoardItem& item)
{
    // Queried at the first change only; a second write in the same edit must not take the first
    // one's result for the original state.
    if (!m_changes.beforeBoardItems.contains(item.id))
        m_changes.beforeBoardItems.put(item.id, data::selectSingle<data::BoardItem>(m_e, data::byId(item.id)));
    data::upsertRow(m_e, item.toCompanion());
    m_changes.afterBoardItems.put(item.id, item);
}

void EditScope::removeBoardItem(const QString& id)
{
    if (!m_changes.beforeBoardItems.contains(id))
        m_changes.beforeBoardItems.put(id, data::selectSingle<data::BoardItem>(m_e, data::byId(id)));
    data::q::deleteBoardItem(m_e, id);
    // An empty after-image stands for the removal. An item written and then removed in one edit
    // keeps its original before-image and ends with none.
    m_changes.afterBoardItems.put(id, std::nullopt);
}

ChangeSet EditScope::takeChangeSet()
{
    if (m_skipUndo)
        return ChangeSet{};
    // Moves the collected images out, so it is to be called once, after the last write.
    return std::move(m_changes);
}

// ---- the repository ----

TaskRepository::TaskRepository(std::shared_ptr<data::AppDatabase> db, std::shared_ptr<UndoManager> undo,
                               CompanionHooks companion, std::shared_ptr<UuidSource> ids,
                               std::optional<std::uint64_t> colorSeed)
    : m_db(std::move(db)), m_undo(std::move(undo)), m_companion(std::move(companion)), m_ids(std::move(ids)),
      m_random(colorSeed ? *colorSeed : QRandomGenerator::global()->generate64()), m_cache(std::make_unique<Cache>())
{
    if (!m_db || !m_undo || !m_ids)
        throw InvalidArgument(QStringLiteral("The task repository needs a database, an undo manager and an id source"));
    // Missing hooks are replaced by default objects, so the code that uses them needs no null
    // check.
    if (!m_companion.learning)
        m_companion.learning = std::make_shared<CompanionLearning>();
    if (!m_companion.tutor)
        m_companion.tutor = std::make_shared<CompanionTutor>();
}

TaskRepository::~TaskRepository() = default;

std::shared_ptr<TaskRepository> TaskRepository::readingSnapshot()
{
    // The new repository works on the database's reading view but shares the undo manager, the
    // hooks and the id source with this one. What the constructor does not take is copied over
    // below, so a new member of that kind needs a line here too.
    auto reading = std::make_shared<TaskRepository>(m_db->readingView(), m_undo, m_companion, m_ids,
                                                    QRandomGenerator::global()->generate64());
    reading->m_notifications = m_notifications;
    reading->m_completionSound = m_completionSound;
    reading->m_cache->companionSettings = m_cache->companionSettings;
    return reading;
}

void TaskRepository::endReading()
{
    m_db->endReading();
}

std::shared_ptr<TaskRepository> TaskRepository::_self()
{
    // Gives null when no shared pointer owns the repository; the coroutines then have nothing that
    // keeps it alive.
    return weak_from_this().lock();
}

void TaskRepository::_record(ChangeSet changes)
{
    m_undo->record(std::move(changes));
}

// ---- the settings row ----

void TaskRepository::_writeSettingsIn(sql::Executor& e, const SettingsChange& change)
{
    data::AppStatsCompanion c = change(data::q::getAppStats(e));
    // Set after the change has run, so whatever id it returns, the upsert reaches the one settings
    // row. The change may be handed no row and must cope with that.
    c.id = QStringLiteral("singleton");
    data::upsertRow(e, c);
}

Task<void> TaskRepository::_writeSettings(SettingsChange change)
{
    // Held in the coroutine's frame, so the repository outlives the suspension even if its last
    // outside owner lets go. The other coroutines here do the same.
    const auto keep = _self();
    co_await m_db->transaction([change = std::move(change)](sql::Executor& e) {
        _writeSettingsIn(e, change);
        return Nothing{};
    });
}

sql::Expr TaskRepository::_live()
{
    return col(u"deleted") == val(qint64(0));
}

sql::OrderTerm TaskRepository::_byStart()
{
    return sql::OrderTerm{col(u"start"), false};
}

sql::Expr TaskRepository::_liveListed(const QStringList& ids)
{
    json::Json list = json::Json::array();
    for (const QString& id : ids)
        list.push_back(json::fromQString(id));
    // "+" keeps the flag off its index: the rows come by id.
    return sql::raw(QStringLiteral("\"id\" IN (SELECT \"value\" FROM json_each(?)) AND +\"deleted\" = 0"),
                    {json::writeQ(list)});
}

QList<sql::OrderTerm> TaskRepository::_byStartThenRow()
{
    // Equal starts would otherwise come in an unspecified order; the rowid settles it.
    return {_byStart(), sql::OrderTerm{sql::raw(QStringLiteral("rowid")), false}};
}

// ---- the edit path ----

TaskBlock TaskRepository::_withHistory(const TaskBlock& row, HistoryEventType type, const QString& detail)
{
    return _withHistory(row, type, detail, DateTime::now());
}

TaskBlock TaskRepository::_withHistory(const TaskBlock& row, HistoryEventType type, const QString& detail,
                                       const DateTime& at)
{
    TaskBlock out = row;
    // The event and updatedAt share one time, so the last entry and the row's stamp agree.
    out.historyJson = models::appendHistory(row.historyJson, models::HistoryEvent{at, type, detail});
    out.updatedAt = at;
    return out;
}

std::optional<TaskBlock> TaskRepository::_mutateIn(EditScope& scope, const QString& id, const Edit& edit) const
{
    const auto row = scope.block(id);
    if (!row)
        return std::nullopt;
    TaskBlock changed = edit(*row);
    // The write goes by the id in the row, so an edit that changed it would store its result over
    // another task or as a new one.
    if (changed.id != id)
        throw InvalidArgument(QStringLiteral("An edit must keep the row's id"));
    scope.write(changed, row);
    return changed;
}

std::optional<TaskBlock> TaskRepository::_mutateSyncedIn(EditScope& scope, const QString& id, const Edit& edit) const
{
    // The parts are looked up by the root the task has after its own edit.
    const auto changed = _mutateIn(scope, id, edit);
    if (!changed)
        return std::nullopt;
    // Mostly a task has no other part: then nothing more is read.
    const auto parts = scope.blocks(col(u"root_task_id") == val(changed->rootTaskId) &&
                                        sql::raw(QStringLiteral("+\"deleted\" = 0")) && col(u"id") != val(id),
                                    {_byStart()});
    for (const auto& part : parts) {
        // The edit runs on each part's own image, so it has to set or shift fields of the row it
        // is given and not carry over values from the first task.
        TaskBlock edited = edit(part);
        if (edited.id != part.id)
            throw InvalidArgument(QStringLiteral("An edit must keep the row's id"));
        scope.write(edited, part);
    }
    return changed;
}

Task<std::optional<TaskBlock>> TaskRepository::_mutate(QString id, Edit edit, QString label)
{
    const auto keep = _self();
    co_return co_await _edit(std::move(label), [this, id, edit = std::move(edit)](EditScope& s) {
        return _mutateIn(s, id, edit);
    });
}

Task<std::optional<TaskBlock>> TaskRepository::_mutateSynced(QString id, Edit edit, QString label)
{
    const auto keep = _self();
    co_return co_await _edit(std::move(label), [this, id, edit = std::move(edit)](EditScope& s) {
        return _mutateSyncedIn(s, id, edit);
    });
}

// ---- creation ----

quint32 TaskRepository::nextAutoColor()
{
    // The bound comes from the table itself, so colours can be added or removed there alone.
    return kAutoColors[m_random.nextInt(std::size(kAutoColors))];
}

TaskBlock TaskRepository::_newRow(const QString& id, const QString& title, quint32 color, const DateTime& start,
                                  const DateTime& end, const DateTime& now, const QString& createdDetail)
{
    TaskBlock row;
    row.id = id;
    row.title = title;
    row.description = QString();
    // An empty list is stored as "[]", the very text listInUse compares with, so an empty string
    // would count as a list in use.
    row.checklistJson = QStringLiteral("[]");
    row.completedSegmentsJson = QStringLiteral("[]");
    row.attachmentsJson = QStringLiteral("[]");
    row.tagsJson = QStringLiteral("[]");
    row.propertiesJson = QStringLiteral("[]");
    row.commentsJson = QStringLiteral("[]");
    row.colorValue = qint64(color);
    row.start = start;
    row.end = end;
    // A block from 10:00 to 10:45 gets 2700. The range passed in is the one after placement, so
    // the plan matches what is stored.
    row.originalPlannedSeconds = (end - start).inSeconds();
    row.state = models::toName(models::BlockState::upcoming);
    row.completionRatio = 0;
    row.highFocus = false;
    row.deleted = false;
    row.unscheduled = false;
    row.neverExpires = false;
    row.excludeFromLearning = false;
    // A new task is its own root, so an edit synced over the root finds no other part.
    row.rootTaskId = id;
    row.streakCount = 0;
    row.historyJson = models::encodeHistory({models::HistoryEvent{now, HistoryEventType::created, createdDetail}});
    row.createdAt = now;
    row.updatedAt = now;
    row.trackId = QStringLiteral("default");
    row.priority = models::toName(models::TaskPriority::none);
    return row;
}

TaskBlock TaskRepository::_createBlockIn(EditScope& scope, DateTime start, DateTime end, const NewBlock& options,
                                         const QString& id, const DateTime& now, quint32 color) const
{
    // An empty or reversed range is given a quarter of an hour: 10:00 to 10:00 becomes 10:00 to
    // 10:15. This comes before placement, which then works with a positive length.
    if (!end.isAfter(start))
        end = start + Duration::fromMinutes(15);
    QString trackId = options.trackId;
    // A task for the tray takes no place in a lane and keeps the given times and track.
    if (!options.unscheduled) {
        const Placement placed = _placeRangeIn(scope.executor(), start, end, options.trackId, std::nullopt);
        start = placed.start;
        end = placed.end;
        trackId = placed.trackId;
    }

    TaskBlock row = _newRow(id, options.title, color, start, end, now, QStringLiteral("Created"));
    // Replaces the default track that _newRow set.
    row.trackId = trackId;
    row.pageBlocksJson = models::encodePageBlocks(models::defaultPageBlocks([ids = m_ids] { return ids->v4(); }));
    row.unscheduled = options.unscheduled;
    scope.insert(row);
    return row;
}

void TaskRepository::_afterCreate(const TaskBlock& row, const DateTime& now)
{
    // The block is stored already; a companion failure must not undo that.
    try {
        m_companion.learning->countCreatedTask();
        m_companion.learning->sawText(row.title, QStringLiteral("title:") + row.id);
        // A title that names a lesson goes to the tutor as that lesson; any other is reported with
        // its length and start.
        if (const auto lesson = models::lessonNameIn(row.title))
            m_companion.tutor->watch(*lesson, now);
        else
            m_companion.tutor->saw(row.end - row.start, now, row.start, row.title);
    } catch (...) {
        debugLine(QStringLiteral("companion on a new task"), std::current_exception());
    }
}

Task<TaskBlock> TaskRepository::createBlock(DateTime start, DateTime end, NewBlock options)
{
    const auto keep = _self();
    const QString id = _newId();
    // One time serves for the stored row, its first history entry and the companion.
    const DateTime now = DateTime::now();
    const quint32 color = options.color ? *options.color : nextAutoColor();
    TaskBlock row = co_await _edit(QStringLiteral("Create block"), [this, start, end, options, id, now, color](EditScope& s) {
        return _createBlockIn(s, start, end, options, id, now, color);
    });
    // Reached only when the edit has succeeded, since a failed one throws out of the co_await; a
    // block that was not stored is never counted.
    _afterCreate(row, now);
    co_return row;
}

Task<TaskBlock> TaskRepository::createUnscheduled(QString title)
{
    const auto keep = _self();
    const QString id = _newId();
    const DateTime now = DateTime::now();
    const quint32 color = nextAutoColor();
    NewBlock options;
    options.title = title;
    // Both writes are one step, so the step's after-image is the tray row:
    // a redo puts the capture back in the tray, not on the timeline.
    TaskBlock row = co_await _edit(QStringLiteral("Create block"), [this, options, id, now, color](EditScope& s) {
        // The options leave unscheduled false, so the capture goes through placement with an hour
        // from now and keeps the resulting times and track in the tray.
        TaskBlock placed = _createBlockIn(s, now, now + Duration::fromHours(1), options, id, now, color);
        placed.unscheduled = true;
        placed.updatedAt = now;
        // The scope knows the row from the insert and updatedAt is unchanged, so this update
        // carries the unscheduled column alone.
        s.write(placed);
        return placed;
    });
    _afterCreate(row, now);
    co_return row;
}

Task<TaskBlock> TaskRepository::duplicateBlock(QString id, bool anchorToNow)
{
    const auto keep = _self();
    const QString newId = _newId();
    const DateTime now = DateTime::now();
    co_return co_await _edit(QStringLiteral("Duplicate block"), [this, id, newId, now, anchorToNow](EditScope& s) {
        const auto source = s.block(id);
        if (!source)
            throw InvalidArgument(noBlock(id));
        const Duration length = source->end - source->start;
        // Without the anchor the copy follows its source: 9:00 to 9:30 asks for 9:30 to 10:00,
        // which placement may still move.
        const DateTime start = anchorToNow ? now : source->end;
        const QString group = source->streakGroupId.value_or(source->id);
        const Placement placed = _placeRangeIn(s.executor(), start, start + length, source->trackId, std::nullopt);

        // The first duplication makes the source a member of the group named after its own id.
        // Later ones find the group set and leave the source unwritten.
        if (!source->streakGroupId) {
            TaskBlock grouped = *source;
            grouped.streakGroupId = source->id;
            s.write(grouped, source);
        }

        auto checklist = models::TaskBlockX::checklist(*source);
        // The items are kept but unticked, as the copy is work still to be done.
        for (auto& item : checklist)
            item.done = false;

        // The fields are copied one by one, so a new column does not reach the duplicates until it
        // is named here.
        TaskBlock copy;
        copy.id = newId;
        // Its own root keeps the copy apart from the source's parts; what links the two is the
        // streak group.
        copy.rootTaskId = newId;
        copy.title = source->title;
        copy.description = source->description;
        copy.checklistJson = models::encodeChecklist(checklist);
        copy.colorValue = source->colorValue;
        copy.icon = source->icon;
        copy.priority = source->priority;
        copy.highFocus = source->highFocus;
        copy.excludeFromLearning = source->excludeFromLearning;
        copy.tagsJson = source->tagsJson;
        copy.propertiesJson = source->propertiesJson;
        copy.commentsJson = source->commentsJson;
        copy.attachmentsJson = source->attachmentsJson;
        copy.canvasStrokesJson = source->canvasStrokesJson;
        copy.pageBlocksJson = source->pageBlocksJson;
        copy.additionalPagesJson = source->additionalPagesJson;
        copy.start = placed.start;
        copy.end = placed.end;
        copy.trackId = placed.trackId;
        // Taken from the source's length, not from the placed range.
        copy.originalPlannedSeconds = length.inSeconds();
        copy.completedSegmentsJson = QStringLiteral("[]");
        copy.state = models::toName(models::BlockState::upcoming);
        copy.completionRatio = 0;
        copy.streakCount = 0;
        copy.unscheduled = false;
        copy.neverExpires = false;
        copy.deleted = false;
        copy.streakGroupId = group;
        copy.createdAt = now;
        copy.updatedAt = now;
        copy.historyJson = models::encodeHistory({models::HistoryEvent{
            now, HistoryEventType::duplicated,
            QStringLiteral("Duplicated from \"") + source->title + QStringLiteral("\"")}});
        s.insert(copy);
        return copy;
    });
}

// ---- the trash ----

Task<void> TaskRepository::deleteBlock(QString id)
{
    const auto keep = _self();
    co_await _mutate(
        std::move(id),
        [](const TaskBlock& row) {
            // The row stays in the table with only its flag and stamp changed, which is what lets
            // restoreBlock bring it back whole.
            TaskBlock out = row;
            out.deleted = true;
            out.updatedAt = DateTime::now();
            return out;
        },
        QStringLiteral("Delete block"));
}

Task<void> TaskRepository::restoreBlock(QString id)
{
    const auto keep = _self();
    co_await _edit(QStringLiteral("Restore block"), [id](EditScope& s) {
        const auto row = s.block(id);
        // A missing task or one that is not in the trash is left alone, so a repeated restore
        // writes nothing and does not touch updatedAt.
        if (row && row->deleted) {
            TaskBlock out = *row;
            out.deleted = false;
            out.updatedAt = DateTime::now();
            s.write(out, row);
        }
        return Nothing{};
    });
}

Task<void> TaskRepository::emptyTrash()
{
    const auto keep = _self();
    // Runs outside an edit scope, so no images are kept and the deletion cannot be undone from
    // here. All rows go in one transaction.
    co_await m_db->transaction([](sql::Executor& e) {
        const auto trashed = data::selectRows<TaskBlock>(e, col(u"deleted") == val(qint64(1)),
                                                         {sql::OrderTerm{col(u"updated_at"), true}});
        for (const auto& row : trashed)
            data::deleteRows<TaskBlock>(e, data::byId(row.id));
    });
}

// ---- reads ----

Stream<data::SharedRows<TaskBlock>> TaskRepository::watchAll() const
{
    // The watch calls go straight to the database, so on a repository from readingSnapshot they
    // use its reading view.
    return m_db->watchAll();
}

Stream<std::optional<TaskBlock>> TaskRepository::watchBlock(const QString& id) const
{
    return m_db->watchBlock(id);
}

Stream<QList<TaskBlock>> TaskRepository::watchUnscheduled() const
{
    return m_db->watchUnscheduled();
}

Stream<QList<TaskBlock>> TaskRepository::watchRange(const DateTime& from, const DateTime& to) const
{
    return m_db->watchBlocksInRange(from, to);
}

Task<void> TaskRepository::purgeTrashedBlock(QString id)
{
    const auto keep = _self();
    co_await m_db->transaction([id](sql::Executor& e) {
        // Read inside the transaction, so a task that was restored in the meantime is seen as live
        // and kept.
        const auto row = data::q::getBlock(e, id);
        if (row && row->deleted)
            data::deleteRows<TaskBlock>(e, data::byId(id));
        return Nothing{};
    });
}

Stream<data::SharedRows<TaskBlock>> TaskRepository::watchDeletedBlocks() const
{
    return m_db->watchDeletedBlocks();
}

Stream<QSet<QString>> TaskRepository::watchBlocksWithBoards() const
{
    return m_db->watchBlocksWithBoards();
}

Task<QList<TaskBlock>> TaskRepository::getSegments(QString rootTaskId) const
{
    return m_db->getSegmentsOf(std::move(rootTaskId));
}

} // namespace tavrin::state
