// Sub-tasks one level deep, collections whose rows are those sub-tasks, and
// the files tasks refer to (attachments, voice notes, file blocks).

#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_edit.h"
#include "state/repository/subtask_watch.h"

#include "data/indexes.h"
#include "data/table_ops.h"
#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "models/tasks/collection.h"
#include "models/tasks/computed_columns.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "platform/base/off_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tavrin::state {

using data::TaskBlock;
using models::HistoryEventType;
using models::StoredFile;
using models::StoredFileKind;
using sql::col;
using sql::val;

namespace {

// Every sub-task made by addSubtask gets this length, whatever is left of the parent: one that
// starts 10 minutes before the parent's end runs 20 minutes past it.
const Duration kSubtaskLength = Duration::fromMinutes(30);

// Trashed children do not count, so a task whose sub-tasks are all deleted is treated as having
// none and may itself be filed under a parent.
sql::Expr childrenOf(const QString& parentId)
{
    // "+": the children's own index serves it, not the flag's (which an
    // order by start would otherwise pick, reading every live row).
    return col(u"parent_id") == val(parentId) && sql::raw(QStringLiteral("+\"deleted\" = 0"));
}

sql::OrderTerm oldestFirst()
{
    return sql::OrderTerm{col(u"created_at"), false};
}

// A new task and its link to a parent, as the separate steps they are,
// written in one transaction.
struct LinkedCreation {
    // Set as soon as the new row is written. It stays empty when the parent or collection is
    // refused, and then nothing at all was written.
    std::optional<TaskBlock> created;
    // The row after the link, and what the caller gets back. It can be empty while created is set,
    // when the link was refused after the row had been written.
    std::optional<TaskBlock> linked;
    ChangeSet createStep;
    ChangeSet linkStep;
    // Filled only by addRow, when the new row could not be linked and was marked deleted again.
    ChangeSet trashStep;
};

// Shared by the collection edits, so that each change of the encoded collection also stamps
// updatedAt. The time comes from the caller, which lets an edit use one moment throughout.
TaskBlock withCollection(const TaskBlock& row, const QString& encoded, const DateTime& now)
{
    TaskBlock out = row;
    out.collectionJson = encoded;
    out.updatedAt = now;
    return out;
}

// An empty path, a missing file and a folder all give no size, which keeps them apart from an
// existing file of 0 bytes. A symbolic link is followed to its target.
std::optional<qint64> sizeOnDisk(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return info.size();
}

} // namespace

// ---- parent links ----

std::optional<TaskBlock> TaskRepository::_setParentIn(EditScope& scope, const QString& childId,
                                                      const QString& parentId) const
{
    if (childId == parentId)
        return std::nullopt;
    const auto child = scope.block(childId);
    const auto parent = scope.block(parentId);
    // A parent that has a parent of its own is refused. Together with the check on the child's own
    // sub-tasks below, this keeps the tree one level deep from both ends.
    if (!child || !parent || parent->parentId)
        return std::nullopt;
    // A task with sub-tasks of its own stays at the top.
    if (!data::selectRows<TaskBlock>(scope.executor(), childrenOf(childId)).isEmpty())
        return std::nullopt;
    // The history entry names the parent by its title as it is now. A title of only blanks would
    // leave the sentence without an object, hence the fallback.
    const QString title = parent->title.trimmed();
    const QString detail = QStringLiteral("Filed under ") + (title.isEmpty() ? QStringLiteral("a task") : title);
    return _mutateIn(scope, childId, [parentId, detail](const TaskBlock& row) {
        TaskBlock out = row;
        out.parentId = parentId;
        return _withHistory(out, HistoryEventType::moved, detail);
    });
}

// Without a parentId the link is removed, and no history entry is added for that. With one,
// _setParentIn decides inside the edit, and an empty result means that the link was refused.
Task<std::optional<TaskBlock>> TaskRepository::setParent(QString childId, std::optional<QString> parentId)
{
    // The handle stays in the coroutine frame until the end, because the lambdas capture a bare
    // this and run after the coroutine may have been suspended.
    const auto keep = _self();
    if (!parentId) {
        co_return co_await _mutate(
            std::move(childId),
            [](const TaskBlock& row) {
                TaskBlock out = row;
                out.parentId = std::nullopt;
                out.updatedAt = DateTime::now();
                return out;
            },
            QStringLiteral("Remove from parent"));
    }
    // Answers the self-link before an edit is opened. _setParentIn repeats the test because
    // addSubtask and addRow call it directly.
    if (*parentId == childId)
        co_return std::nullopt;
    const QString parent = *parentId;
    co_return co_await _edit(QStringLiteral("Set parent"),
                             [this, childId, parent](EditScope& s) { return _setParentIn(s, childId, parent); });
}

Task<QList<TaskBlock>> TaskRepository::subtasksOf(QString parentId) const
{
    return m_db->select<TaskBlock>(childrenOf(parentId), {_byStart()});
}

// The same filter as subtasksOf, so a sub-task leaves the watched list when it is trashed or moved
// to another parent.
Stream<QList<TaskBlock>> watchSubtasksOf(const TaskRepository& repo, const QString& parentId)
{
    return repo.database()->watch<TaskBlock>(childrenOf(parentId), {sql::OrderTerm{col(u"start"), false}});
}

// Creates the row and links it in one transaction, so no reader finds the new task without its
// parent. For undo they remain two steps, the creation and the link.
Task<std::optional<TaskBlock>> TaskRepository::addSubtask(QString parentId, QString title)
{
    const auto keep = _self();
    // Held until the coroutine ends. Undo and redo wait meanwhile, so none can run between the
    // commit and the recording of its steps.
    const auto pending = m_undo->beginEdit();
    // Chosen before the transaction because the creation and the link both need it: the link finds
    // the new row by this id.
    const QString id = _newId();
    const DateTime now = DateTime::now();
    const quint32 color = nextAutoColor();
    LinkedCreation outcome =
        co_await m_db->transaction([this, parentId, title, id, now, color](sql::Executor& e) {
            LinkedCreation o;
            const auto parent = data::q::getBlock(e, parentId);
            // Returning the untouched outcome writes nothing and leaves both steps empty. The test
            // comes before the creation, so a missing or nested parent never leaves an unlinked
            // task behind.
            if (!parent || parent->parentId)
                return o;
            // After the last sub-task, or from the parent's start again once
            // the parent's end is reached.
            const auto subtasks = data::selectRows<TaskBlock>(e, childrenOf(parentId));
            DateTime start = parent->start;
            // The query asks for no order, so the latest end is found by comparing all of them.
            // For a parent from 9:00 to 11:00 with sub-tasks ending at 10:15 and 9:30, the new one
            // starts at 10:15.
            if (!subtasks.isEmpty()) {
                start = subtasks.front().end;
                for (const auto& sub : subtasks)
                    start = std::max(start, sub.end);
            }
            // An end equal to the parent's counts as reached: after a sub-task ending at 11:00
            // under a parent of 9:00 to 11:00, the next one starts at 9:00 again.
            if (!start.isBefore(parent->end))
                start = parent->start;
            const DateTime end = start + kSubtaskLength;
            // When no track is found for this time, the sub-task still takes the parent's track
            // but is created as unscheduled instead of being refused.
            const auto lane = _resolveTrackIn(e, start, end, parent->trackId, std::nullopt);

            NewBlock options;
            options.title = title;
            options.trackId = lane.value_or(parent->trackId);
            options.unscheduled = !lane;
            // Each scope collects its own change set while both write through the same executor.
            // That is how one transaction yields two separately labelled undo steps.
            EditScope create(e, QStringLiteral("Create block"));
            o.created = _createBlockIn(create, start, end, options, id, now, color);
            EditScope link(e, QStringLiteral("Set parent"));
            // Must follow the creation, since it reads the new row by id. The parent was checked
            // above in this same transaction, and a fresh id has no sub-tasks that could stand in
            // the way.
            o.linked = _setParentIn(link, id, parentId);
            o.createStep = create.takeChangeSet();
            o.linkStep = link.takeChangeSet();
            return o;
        });
    // Reached only when the transaction succeeded, so a failed one leaves no step to undo. The
    // creation is recorded before the link, in the order of the writes.
    _record(std::move(outcome.createStep));
    _record(std::move(outcome.linkStep));
    if (outcome.created)
        _afterCreate(*outcome.created, now);
    co_return outcome.linked;
}

Task<std::optional<TaskRepository::SubtaskProgress>> TaskRepository::subtaskProgress(QString parentId) const
{
    return m_db->run([parentId](sql::Executor& e) -> std::optional<SubtaskProgress> {
        const auto subtasks = data::selectRows<TaskBlock>(e, childrenOf(parentId));
        // No sub-tasks is an empty result rather than 0 of 0, so a caller can tell a plain task
        // from one whose sub-tasks are all still open.
        if (subtasks.isEmpty())
            return std::nullopt;
        SubtaskProgress progress;
        progress.total = subtasks.size();
        // Only completed ones count as done, while missed and cancelled ones stay in the total: of
        // four sub-tasks with one completed and one cancelled, the progress is 1 of 4.
        progress.done = std::count_if(subtasks.cbegin(), subtasks.cend(), [](const TaskBlock& row) {
            return models::TaskBlockX::blockState(row) == models::BlockState::completed;
        });
        return progress;
    });
}

// The share of the planned time that was worked, over all live parts together. Parts planned for
// 3600 and 1800 seconds with 2700 and 0 worked give 2700 / 5400 = 0.5, and extra time on one part
// makes up for another.
Task<double> TaskRepository::rootTaskProgress(QString rootTaskId) const
{
    return m_db->run([rootTaskId](sql::Executor& e) {
        const auto parts = data::selectRows<TaskBlock>(
            e, col(u"root_task_id") == val(rootTaskId) && sql::raw(QStringLiteral("+\"deleted\" = 0")), {_byStart()});
        qint64 planned = 0;
        qint64 worked = 0;
        for (const auto& part : parts) {
            planned += part.originalPlannedSeconds;
            worked += models::TaskBlockX::actualDuration(part).inSeconds();
        }
        // Covers a root without parts as well as parts without a plan, either of which would
        // otherwise divide by zero.
        if (planned <= 0)
            return 0.0;
        // The casts keep the division from being cut to a whole number. Work beyond the plan is
        // held at 1.0.
        return std::clamp(double(worked) / double(planned), 0.0, 1.0);
    });
}

// ---- collections ----

Task<std::optional<TaskBlock>> TaskRepository::addRow(QString collectionId, QString title)
{
    const auto keep = _self();
    const auto pending = m_undo->beginEdit();
    const QString id = _newId();
    const DateTime now = DateTime::now();
    const quint32 color = nextAutoColor();
    LinkedCreation outcome =
        co_await m_db->transaction([this, collectionId, title, id, now, color](sql::Executor& e) {
            LinkedCreation o;
            const auto collection = data::q::getBlock(e, collectionId);
            // The target must decode as a collection, otherwise nothing is written. Whether it may
            // have children is not asked here; _setParentIn decides that after the row exists.
            if (!collection || !models::TaskBlockX::collection(*collection))
                return o;
            // A tray capture, as createUnscheduled makes it.
            NewBlock options;
            options.title = title;
            EditScope create(e, QStringLiteral("Create block"));
            // The hour from now only fills the required start and end, as the row is marked
            // unscheduled right after.
            TaskBlock placed = _createBlockIn(create, now, now + Duration::fromHours(1), options, id, now, color);
            placed.unscheduled = true;
            placed.updatedAt = now;
            // Written through the same scope as the creation, so that both writes belong to the
            // one "Create block" step.
            create.write(placed);
            o.created = placed;

            EditScope link(e, QStringLiteral("Set parent"));
            o.linked = _setParentIn(link, id, collectionId);
            // Happens when the collection is itself a sub-task, for example. The new row is then
            // marked deleted in the same transaction, so it does not stay behind as a stray task.
            if (!o.linked) {
                EditScope trash(e, QStringLiteral("Delete block"));
                _mutateIn(trash, id, [now](const TaskBlock& row) {
                    TaskBlock out = row;
                    out.deleted = true;
                    out.updatedAt = now;
                    return out;
                });
                o.trashStep = trash.takeChangeSet();
            }
            o.createStep = create.takeChangeSet();
            o.linkStep = link.takeChangeSet();
            return o;
        });
    // Recorded in the order of the writes: creation, link, trash. The last is empty when the link
    // succeeded.
    _record(std::move(outcome.createStep));
    _record(std::move(outcome.linkStep));
    _record(std::move(outcome.trashStep));
    if (outcome.created)
        _afterCreate(*outcome.created, now);
    co_return outcome.linked;
}

// The same children that subtasksOf finds, but by creation time, so that rescheduling a row does
// not move it within the collection.
Task<QList<TaskBlock>> TaskRepository::rowsOf(QString collectionId) const
{
    return m_db->select<TaskBlock>(childrenOf(collectionId), {oldestFirst()});
}

// Replaces the whole stored collection with the one given. To change a part of it, addField and
// addComputedColumn read the current one inside their edit, so they do not overwrite a change made
// in between.
Task<std::optional<TaskBlock>> TaskRepository::setCollection(QString id, models::Collection collection)
{
    const auto keep = _self();
    const QString encoded = collection.encode();
    co_return co_await _mutate(
        std::move(id), [encoded](const TaskBlock& row) { return withCollection(row, encoded, DateTime::now()); },
        QStringLiteral("Collection"));
}

Task<std::optional<TaskBlock>> TaskRepository::addField(QString id, QString name)
{
    const auto keep = _self();
    const QString field = models::TaskProperty::normalizeName(name);
    if (field.isEmpty())
        co_return std::nullopt;
    const DateTime now = DateTime::now();
    co_return co_await _edit(QStringLiteral("Collection"),
                             [this, id, field, now](EditScope& s) -> std::optional<TaskBlock> {
                                 const auto task = s.block(id);
                                 if (!task)
                                     return std::nullopt;
                                 auto collection = models::TaskBlockX::collection(*task);
                                 if (!collection)
                                     return std::nullopt;
                                 // Stored names are normalized for the comparison too, as they may
                                 // have been saved in another form. A field that exists already
                                 // returns the task as it is, without a write.
                                 for (const auto& existing : collection->fields)
                                     if (models::TaskProperty::normalizeName(existing) == field)
                                         return task;
                                 collection->fields.append(field);
                                 const QString encoded = collection->encode();
                                 return _mutateIn(s, id, [&encoded, now](const TaskBlock& row) {
                                     return withCollection(row, encoded, now);
                                 });
                             });
}

Task<std::optional<TaskBlock>> TaskRepository::addComputedColumn(QString id, QString name, QString formula)
{
    const auto keep = _self();
    const QString column = models::TaskProperty::normalizeName(name);
    if (column.isEmpty())
        co_return std::nullopt;
    const DateTime now = DateTime::now();
    co_return co_await _edit(
        QStringLiteral("Collection"), [this, id, column, formula, now](EditScope& s) -> std::optional<TaskBlock> {
            const auto task = s.block(id);
            if (!task)
                return std::nullopt;
            auto collection = models::TaskBlockX::collection(*task);
            if (!collection || collection->computed.size() >= models::Collection::kMaxComputed)
                return std::nullopt;
            // A formula may refer to the declared fields and also to any property that a live row
            // carries, even if it was never declared as a field.
            QStringList known = collection->fields;
            for (const auto& row : data::selectRows<TaskBlock>(s.executor(), childrenOf(id), {oldestFirst()}))
                for (const auto& property : models::TaskBlockX::properties(row))
                    known.append(property.name);
            if (!models::ComputedColumns::valid(formula, known))
                return std::nullopt;
            // Defining a column under an existing name replaces it, and the new definition goes to
            // the end of the list. The formula was validated first, so an invalid one leaves the
            // old column in place.
            collection->computed.removeIf([&column](const models::ComputedColumn& c) { return c.name == column; });
            collection->computed.append(models::ComputedColumn{column, formula.trimmed()});
            const QString encoded = collection->encode();
            return _mutateIn(s, id, [&encoded, now](const TaskBlock& row) { return withCollection(row, encoded, now); });
        });
}

// ---- files ----

Task<std::optional<TaskBlock>> TaskRepository::setAttachments(QString id, QStringList paths)
{
    const auto keep = _self();
    const QString encoded = models::encodeAttachments(paths);
    co_return co_await _mutateSynced(
        std::move(id),
        [encoded](const TaskBlock& row) {
            TaskBlock out = row;
            out.attachmentsJson = encoded;
            out.updatedAt = DateTime::now();
            return out;
        },
        QStringLiteral("Update attachments"));
}

// The change is applied to the list as stored at the time of the edit, so attachments added
// meanwhile are kept, whereas setAttachments replaces them. It runs inside the edit and should
// therefore be quick.
Task<std::optional<TaskBlock>> TaskRepository::editAttachments(QString id, AttachmentsChange change)
{
    const auto keep = _self();
    co_return co_await _edit(QStringLiteral("Update attachments"),
                             [this, id, change = std::move(change)](EditScope& s) -> std::optional<TaskBlock> {
                                 const auto task = s.block(id);
                                 if (!task)
                                     return std::nullopt;
                                 const QString encoded =
                                     models::encodeAttachments(change(models::TaskBlockX::attachments(*task)));
                                 const DateTime now = DateTime::now();
                                 return _mutateSyncedIn(s, id, [&encoded, now](const TaskBlock& row) {
                                     TaskBlock out = row;
                                     out.attachmentsJson = encoded;
                                     out.updatedAt = now;
                                     return out;
                                 });
                             });
}

// Passing no path removes the voice note from the task.
Task<std::optional<TaskBlock>> TaskRepository::setVoiceNote(QString id, std::optional<QString> path)
{
    const auto keep = _self();
    co_return co_await _mutateSynced(
        std::move(id),
        [path](const TaskBlock& row) {
            TaskBlock out = row;
            out.voiceNotePath = path;
            out.updatedAt = DateTime::now();
            return out;
        },
        QStringLiteral("Update voice note"));
}

// A coarse filter that spares storedFiles from decoding every task. A row that passes may still
// hold no files, and _filesOf then returns an empty list for it.
sql::Expr TaskRepository::_mayHoldFiles()
{
    return sql::raw(data::mayHoldFilesSql());
}

QList<StoredFile> TaskRepository::_filesOf(const TaskBlock& row)
{
    StoredFile base;
    base.taskId = row.id;
    const QString title = row.title.trimmed();
    base.taskTitle = title.isEmpty() ? QStringLiteral("Untitled task") : title;
    base.trackId = row.trackId;
    base.time = row.start;

    QList<StoredFile> out;
    // Attachments and the task's own voice note carry no page number or block id. detachFile
    // relies on that to tell them from files that sit in page blocks.
    for (const auto& path : models::TaskBlockX::attachments(row)) {
        StoredFile f = base;
        f.path = path;
        f.kind = StoredFileKind::attachment;
        out.append(f);
    }
    if (row.voiceNotePath) {
        StoredFile f = base;
        f.path = *row.voiceNotePath;
        f.kind = StoredFileKind::voiceNote;
        out.append(f);
    }
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(row);
    // Page 1 is stored on the row itself and later pages in the additional list, hence the offset
    // of 2. With two additional pages the loop runs from 1 to 3, and page 3 reads pages[1].
    for (int number = 1; number <= pages.size() + 1; ++number) {
        const auto layout = models::PageLayout::decode(number == 1 ? row.pageBlocksJson : pages[number - 2].blocksJson);
        for (const auto& top : layout.blocks) {
            for (const auto& block : top.descendants()) {
                const bool voice = block.kind == models::PageBlockKind::voiceClip;
                if (!voice && block.kind != models::PageBlockKind::file)
                    continue;
                // The path is the block's first link. A block without one is skipped, which
                // includes a block that detachFile has emptied.
                if (block.links.isEmpty() || block.links.front().trimmed().isEmpty())
                    continue;
                StoredFile f = base;
                f.path = block.links.front();
                f.kind = voice ? StoredFileKind::voiceNote : StoredFileKind::attachment;
                f.pageNumber = number;
                f.pageBlockId = block.id;
                out.append(f);
            }
        }
    }
    return out;
}

// Reads the rows, then asks the disk for sizes, then sorts. The database work is finished before
// the disk is touched, so slow storage does not hold up other queries.
Task<QList<StoredFile>> TaskRepository::storedFiles()
{
    const auto keep = _self();
    QList<StoredFile> files = co_await m_db->run([](sql::Executor& e) {
        QList<StoredFile> out;
        for (const auto& row : data::selectRows<TaskBlock>(e, _mayHoldFiles() && sql::raw(QStringLiteral("+\"deleted\" = 0")),
                                                               _byStartThenRow()))
            out += _filesOf(row);
        return out;
    });
    // Asking the disk may be slow; it happens off the UI thread.
    files = co_await offThread([files] {
        QList<StoredFile> out = files;
        for (auto& f : out)
            f.sizeBytes = sizeOnDisk(f.path);
        return out;
    });
    // Newest task first. The sort has to be stable so that files with the same time, such as all
    // those of one task, keep the order in which they were read.
    std::stable_sort(files.begin(), files.end(),
                     [](const StoredFile& a, const StoredFile& b) { return a.time.isAfter(b.time); });
    co_return files;
}

// Takes the reference out of the task; the file on disk is not deleted here. The kind and the page
// fields decide which of three places is edited: the voice note, the attachment list or a page
// block.
Task<void> TaskRepository::detachFile(StoredFile file)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    // Each path clears only what the task still refers to, so a listing
    // that went stale never drops a newer file.
    if (!file.pageNumber || !file.pageBlockId) {
        if (file.kind == StoredFileKind::voiceNote) {
            co_await _edit(QStringLiteral("Update voice note"), [this, file, now](EditScope& s) {
                const auto task = s.block(file.taskId);
                // A task without a voice note compares unequal as well, so this also covers a note
                // that has already been removed.
                if (!task || task->voiceNotePath != file.path)
                    return Nothing{};
                _mutateSyncedIn(s, file.taskId, [now](const TaskBlock& row) {
                    TaskBlock out = row;
                    out.voiceNotePath = std::nullopt;
                    out.updatedAt = now;
                    return out;
                });
                return Nothing{};
            });
            co_return;
        }
        co_await _edit(QStringLiteral("Update attachments"), [this, file, now](EditScope& s) {
            const auto task = s.block(file.taskId);
            if (!task)
                return Nothing{};
            QStringList paths = models::TaskBlockX::attachments(*task);
            // Removes one occurrence, so a path that is attached twice stays attached once.
            const auto at = paths.indexOf(file.path);
            if (at < 0)
                return Nothing{};
            paths.removeAt(at);
            const QString encoded = models::encodeAttachments(paths);
            _mutateSyncedIn(s, file.taskId, [&encoded, now](const TaskBlock& row) {
                TaskBlock out = row;
                out.attachmentsJson = encoded;
                out.updatedAt = now;
                return out;
            });
            return Nothing{};
        });
        co_return;
    }

    const int page = std::max(1, *file.pageNumber);
    const QString label = QStringLiteral("Edit page blocks");
    co_await _edit(label, [this, file, page, label](EditScope& s) {
        const auto task = s.block(file.taskId);
        // The page may have been removed since the listing was made, in which case there is
        // nothing left to detach.
        if (!task || page > models::TaskBlockX::pageCount(*task))
            return Nothing{};
        QList<models::PageBlock> blocks = models::TaskBlockX::pageBlocksFor(*task, page);
        // Stays false when the block is gone or now links to another file. Without it, a stale
        // request would still write the page.
        bool found = false;
        for (auto& top : blocks) {
            top = top.replaceDescendant(*file.pageBlockId, [&](const models::PageBlock& block) {
                if (block.links.isEmpty() || block.links.front() != file.path)
                    return block;
                found = true;
                models::PageBlock out = block;
                // The block itself stays on the page with its id, just without links.
                out.links.clear();
                return out;
            });
        }
        if (!found)
            return Nothing{};
        // The blocks are replaced, while the hidden part is carried over from the current layout
        // and would be lost otherwise.
        _mutatePageLayoutIn(s, file.taskId, page, label, [&blocks](const models::PageLayout& layout) {
            return models::PageLayout{blocks, layout.hidden};
        });
        return Nothing{};
    });
}

Task<TaskRepository::StorageUsage> TaskRepository::voiceStorageUsage() const
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty())
        co_return StorageUsage{};
    const QString folder = QDir(support).filePath(QStringLiteral("voice"));
    co_return co_await offThread([folder] {
        namespace fs = std::filesystem;
        StorageUsage usage;
        const fs::path dir(QFile::encodeName(folder).toStdString());
        std::error_code ec;
        // A folder that does not exist yet is no error and counts as zero files and zero bytes.
        if (!fs::is_directory(dir, ec))
            return usage;
        // Looks at the folder's direct entries and does not descend into subfolders. The
        // error_code forms do not throw; a failure to open or advance ends the loop with ec set.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            // An entry whose type cannot be read is skipped like a folder. The next successful
            // increment clears ec, so the walk goes on.
            if (!it->is_regular_file(ec) || ec)
                continue;
            const auto size = it->file_size(ec);
            // Leaves ec set, so the check after the loop throws instead of returning a total that
            // lacks some files.
            if (ec)
                break;
            usage.bytes += qint64(size);
            usage.files += 1;
        }
        if (ec)
            throw BadState(QStringLiteral("Cannot read the voice folder: ") + QString::fromLocal8Bit(ec.message().c_str()));
        return usage;
    });
}

} // namespace tavrin::state
