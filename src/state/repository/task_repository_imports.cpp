// Imports into the store: calendar events (matched by uid within their
// source, so a re-import only moves or renames), Markdown pages, CSV tables,
// new collections and web inbox deliveries; and removal in bulk. Every
// import is one transaction with one undo step, so a failure part way
// leaves nothing half imported.

#include "state/repository/row_writes.h"
#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_imports.h"

#include "data/table_ops.h"
#include "models/pages/page_block.h"
#include "models/tasks/collection.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"

#include <algorithm>

namespace tavrin::state {

using data::TaskBlock;
using models::HistoryEventType;
using sql::col;
using sql::val;

namespace {

// An event whose uid is a task's id followed by this mark stands for that task itself.
// "abc@tavrix" names the task "abc".
const QString kOwnUidMark = QStringLiteral("@tavrix");

// The store keeps whole seconds; comparing and writing at that precision
// keeps a re-import of the same event from looking like a move.
DateTime storedTime(const DateTime& t)
{
    return DateTime::fromSecondsSinceEpoch(t.secondsSinceEpoch());
}

// Compares whole seconds, so an event at 09:00:00.400 equals the stored 09:00:00 and does not
// count as moved.
bool sameTime(const DateTime& a, const DateTime& b)
{
    return a.secondsSinceEpoch() == b.secondsSinceEpoch();
}

// The row's properties with one field set (a blank value removes it).
QString withProperty(const QString& propertiesJson, const QString& name, const QString& value)
{
    // Fields are matched by normalized name, so two spellings that normalize alike address the
    // same field.
    const QString normal = models::TaskProperty::normalizeName(name);
    auto properties = models::TaskProperty::decode(propertiesJson);
    if (normal.isEmpty())
        return models::TaskProperty::encode(properties);
    // The old entry goes first and the new one is appended, so a changed field moves to the end of
    // the list and never appears twice.
    properties.removeIf([&](const models::TaskProperty& p) { return p.name == normal; });
    if (!value.trimmed().isEmpty())
        properties.append(models::TaskProperty{normal, value.trimmed()});
    return models::TaskProperty::encode(properties);
}

// Read once per import, so that testing an event's uid against the store is a set lookup and not a
// query for each event.
QSet<QString> liveIds(sql::Executor& e)
{
    QSet<QString> ids;
    for (const auto& r : e.select(QStringLiteral("SELECT \"id\" FROM \"task_blocks\" WHERE \"deleted\" = 0"), {}))
        ids.insert(data::readColumn<QString>(r, QStringLiteral("id"), "task_blocks"));
    return ids;
}

// Ids and colours are made on the UI thread, before the transaction.
struct Fresh {
    // Both lists run in parallel and are indexed by position. A calendar import uses the event's
    // index; a table import keeps position 0 for the collection and r + 1 for row r.
    QStringList ids;
    QList<quint32> colors;
};

} // namespace

// Joins location and description, in that order, with an empty line between them. A missing or
// blank part is dropped together with its separator, so an event with neither gives an empty
// string.
QString TaskRepository::_eventNotes(const models::IcsEvent& event)
{
    QStringList parts;
    if (event.location && !event.location->trimmed().isEmpty())
        parts.append(event.location->trimmed());
    if (event.description && !event.description->trimmed().isEmpty())
        parts.append(event.description->trimmed());
    return parts.join(QStringLiteral("\n\n"));
}

// ---- calendar events ----

Task<models::IcsImportSummary> TaskRepository::importIcs(models::IcsParseResult parsed, QString source)
{
    // Held in the coroutine's frame across the co_await below, because the edit's lambda goes on
    // using this.
    const auto keep = _self();
    models::IcsImportSummary summary;
    summary.problems = parsed.problems;
    // Returning before _edit means that a file without events adds no undo step, while the
    // parser's problems still reach the caller.
    if (parsed.events.isEmpty())
        co_return summary;

    const DateTime importTime = DateTime::now();
    Fresh fresh;
    // Makes an id and a colour for each event, including those that later match a stored task, so
    // that the lists stay aligned with the event index. Those of matched events go unused.
    for (qsizetype i = 0; i < parsed.events.size(); ++i) {
        fresh.ids.append(_newId());
        fresh.colors.append(nextAutoColor());
    }
    const auto events = parsed.events;

    // The lambda owns copies of all it needs, and is mutable because it counts in its own copy of
    // summary, which it then returns as the result of the edit.
    co_return co_await _edit(QStringLiteral("Import ") + source, [this, events, source, importTime, fresh,
                                                                   summary](EditScope& s) mutable {
        sql::Executor& e = s.executor();
        // The read order matters: the second matching pass below walks it backwards to find the
        // latest row of a uid. Creation time with id as tie-break keeps that choice the same from
        // one import to the next.
        const auto mine = data::selectRows<TaskBlock>(
            e, col(u"external_source") == val(source) && _live(),
            {sql::OrderTerm{col(u"created_at"), false}, sql::OrderTerm{col(u"id"), false}});
        const QSet<QString> live = liveIds(e);

        QHash<QString, QList<qsizetype>> byUid; // uid → rows of `mine`, in read order
        for (qsizetype i = 0; i < mine.size(); ++i)
            if (mine.at(i).externalUid)
                byUid[*mine.at(i).externalUid].append(i);

        // Tells whether the event is one of the store's own live tasks returning under its marked
        // uid. Such an event is counted as unchanged and writes nothing. If the task has been
        // deleted, the test fails and the event is imported like any other.
        const auto ownComingBack = [&](const models::IcsEvent& ev) {
            if (!ev.uid.endsWith(kOwnUidMark))
                return false;
            const QString id = ev.uid.left(ev.uid.size() - kOwnUidMark.size());
            return !id.isEmpty() && live.contains(id);
        };
        // Notes are not compared: a changed location or description alone neither counts as a
        // change nor updates the stored task.
        const auto unchangedBy = [](const models::IcsEvent& ev, const TaskBlock& row) {
            return sameTime(ev.start, row.start) && sameTime(ev.end, row.end) && ev.title == row.title;
        };

        // Each task answers one event. Events that share a uid (the
        // instances of a repeating event do) first take the tasks that
        // already match them exactly, so that a re-import of the same file
        // changes nothing; the rest take the latest task read for their uid.
        QList<std::optional<qsizetype>> match(events.size());
        // Positions in mine already given to an event. Both passes consult it, so two events never
        // write to the same row.
        QSet<qsizetype> taken;
        for (qsizetype i = 0; i < events.size(); ++i) {
            const auto& ev = events.at(i);
            if (ownComingBack(ev))
                continue;
            for (const qsizetype candidate : byUid.value(ev.uid)) {
                if (!taken.contains(candidate) && unchangedBy(ev, mine.at(candidate))) {
                    match[i] = candidate;
                    taken.insert(candidate);
                    break;
                }
            }
        }
        // Second pass, after all exact matches are settled. Say Monday 9:00 and Tuesday 9:00 are
        // stored under one uid and the file now has Monday 10:00 and Tuesday 9:00. Tuesday took
        // its own row above, so Monday 10:00 gets the Monday row and one task moves. In a single
        // pass, Monday 10:00 would have taken the Tuesday row.
        for (qsizetype i = 0; i < events.size(); ++i) {
            const auto& ev = events.at(i);
            if (match.at(i) || ownComingBack(ev))
                continue;
            const auto candidates = byUid.value(ev.uid);
            // Backwards, so the last free row read for this uid wins. When none is free the event
            // stays unmatched and becomes a new task.
            for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
                if (!taken.contains(*it)) {
                    match[i] = *it;
                    taken.insert(*it);
                    break;
                }
            }
        }

        // Writing starts once all matches are fixed, so rows added here cannot become candidates
        // for later events of the same file.
        for (qsizetype i = 0; i < events.size(); ++i) {
            const auto& ev = events.at(i);
            if (ownComingBack(ev)) {
                ++summary.unchanged;
                continue;
            }
            const DateTime start = storedTime(ev.start);
            const DateTime end = storedTime(ev.end);

            if (!match.at(i)) {
                TaskBlock row = _newRow(fresh.ids.at(i), ev.title, fresh.colors.at(i), start, end, importTime,
                                        QStringLiteral("Imported from ") + source);
                row.description = _eventNotes(ev);
                row.externalUid = ev.uid;
                row.externalSource = source;
                // No lane means the times fit nowhere. The task is still imported, but unscheduled
                // and filed under the default track.
                const auto lane = _resolveTrackIn(e, start, end, QStringLiteral("default"), std::nullopt);
                row.trackId = lane.value_or(QStringLiteral("default"));
                row.unscheduled = !lane;
                s.insert(row);
                ++summary.added;
                continue;
            }

            const TaskBlock& stored = mine.at(*match.at(i));
            // A completed task keeps the times and title it was finished with, whatever the
            // calendar says now, and counts as unchanged.
            if (models::TaskBlockX::blockState(stored) == models::BlockState::completed) {
                ++summary.unchanged;
                continue;
            }
            const bool timesChanged = !sameTime(start, stored.start) || !sameTime(end, stored.end);
            const bool titleChanged = ev.title != stored.title;
            if (!timesChanged && !titleChanged) {
                ++summary.unchanged;
                continue;
            }
            TaskBlock updated = stored;
            updated.start = start;
            updated.end = end;
            // The planned length follows the event: one now running from 9:00 to 10:30 plans 5400
            // seconds.
            updated.originalPlannedSeconds = (end - start).inSeconds();
            updated.title = ev.title;
            // One history entry per update. An event both moved and renamed is recorded as a move,
            // though the new title is stored too.
            updated = timesChanged
                          ? _withHistory(updated, HistoryEventType::moved, QStringLiteral("Moved by ") + source, importTime)
                          : _withHistory(updated, HistoryEventType::titleChanged,
                                         QStringLiteral("Renamed by ") + source, importTime);
            // A rename alone keeps its lane, and a task that was already unscheduled takes the new
            // times but is not put back on a lane.
            if (timesChanged && !stored.unscheduled) {
                const LaneChoice choice = _lanesForIn(e, {LaneMove{stored, updated}});
                // A task for which no lane is found at its new time becomes unscheduled and keeps
                // its old track id.
                const std::optional<QString> lane = choice.value(stored.id);
                if (lane)
                    updated.trackId = *lane;
                else
                    updated.unscheduled = true;
            }
            s.write(updated, stored);
            ++summary.updated;
        }
        return summary;
    });
}

// ---- pages, tables and collections ----

Task<TaskBlock> TaskRepository::importPage(models::ImportedPage page)
{
    // The id, time and colour are fixed here, before the edit, and reused by _afterCreate once the
    // edit has succeeded. If the edit throws, _afterCreate is not reached.
    const auto keep = _self();
    const QString id = _newId();
    const DateTime now = DateTime::now();
    const quint32 color = nextAutoColor();
    TaskBlock row = co_await _edit(QStringLiteral("Create block"), [this, page, id, now, color](EditScope& s) {
        NewBlock options;
        options.title = page.title;
        // The half hour from now merely fills the required start and end, since the page is marked
        // unscheduled on the next line.
        TaskBlock out = _createBlockIn(s, now, now + Duration::fromMinutes(30), options, id, now, color);
        out.unscheduled = true;
        out.pageBlocksJson = models::encodePageBlocks(page.blocks);
        if (!page.tags.isEmpty())
            out.tagsJson = models::TaskTag::encode(page.tags);
        s.write(out);
        return out;
    });
    _afterCreate(row, now);
    co_return row;
}

// Creates an ordinary block and then writes it again as an unscheduled collection without fields.
// It must run inside the caller's edit, so that both writes share one undo step.
TaskBlock TaskRepository::_createCollectionIn(EditScope& s, const QString& title, const QString& id,
                                              const DateTime& now, quint32 color) const
{
    NewBlock options;
    options.title = title;
    TaskBlock row = _createBlockIn(s, now, now + Duration::fromHours(1), options, id, now, color);
    row.unscheduled = true;
    // An encoded collection, even an empty one, is what lets _addCollectionRowIn accept this block
    // as a place for rows.
    row.collectionJson = models::Collection{}.encode();
    row.updatedAt = now;
    s.write(row);
    return row;
}

// Answers nothing, with nothing written, when the id has no block, the block is no collection, or
// the collection is itself a sub-task. Otherwise it returns the row as linked to its parent, which
// callers may change further and write again.
std::optional<TaskBlock> TaskRepository::_addCollectionRowIn(EditScope& s, const QString& collectionId,
                                                             const QString& title, const QString& id,
                                                             const DateTime& now, quint32 color) const
{
    const auto collection = s.block(collectionId);
    if (!collection || !models::TaskBlockX::collection(*collection))
        return std::nullopt;
    // Nesting is one level deep: a collection that is itself a sub-task
    // takes no rows. Refused before anything is written, so that no row is
    // left behind in the trash.
    if (collection->parentId)
        return std::nullopt;
    NewBlock options;
    options.title = title;
    TaskBlock row = _createBlockIn(s, now, now + Duration::fromHours(1), options, id, now, color);
    row.unscheduled = true;
    row.updatedAt = now;
    // Written before linking, because _setParentIn is given just the two ids and not this copy.
    s.write(row);
    const auto linked = _setParentIn(s, id, collectionId);
    // The row is already written at this point, so returning nothing would leave it loose outside
    // its collection. Throwing makes the whole edit fail instead.
    if (!linked)
        throw BadState(QStringLiteral("A new row could not be filed under its collection"));
    return linked;
}

Task<TaskBlock> TaskRepository::createCollection(QString title)
{
    const auto keep = _self();
    const QString id = _newId();
    const DateTime now = DateTime::now();
    const quint32 color = nextAutoColor();
    TaskBlock row = co_await _edit(QStringLiteral("Create block"), [this, title, id, now, color](EditScope& s) {
        _createCollectionIn(s, title, id, now, color);
        // Reads the block back, so the caller gets it as the edit holds it. It was created just
        // above, so the lookup has a value.
        return *s.block(id);
    });
    _afterCreate(row, now);
    co_return row;
}

// Turns a table into a collection: the first column gives the rows' titles, the others become
// fields of the collection and properties of its rows.
Task<std::optional<TaskBlock>> TaskRepository::importTable(models::ImportedTable table)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    Fresh fresh;
    // Runs one past the last row, because the collection needs an id and a colour too. Three rows
    // take four of each: 0 for the collection, 1 to 3 for the rows.
    for (qsizetype i = 0; i <= table.rows.size(); ++i) {
        fresh.ids.append(_newId());
        fresh.colors.append(nextAutoColor());
    }
    const QString name = table.title.trimmed();
    const QString label = name.isEmpty() ? QStringLiteral("Import table") : QStringLiteral("Import ") + name;

    // Carries two things out of the edit: the collection to return, and the created blocks that
    // still need _afterCreate.
    struct Outcome {
        std::optional<TaskBlock> collection;
        QList<TaskBlock> created;
    };
    Outcome outcome = co_await _edit(label, [this, table, now, fresh](EditScope& s) {
        Outcome out;
        const QString collectionId = fresh.ids.first();
        TaskBlock collection = _createCollectionIn(s, table.title, collectionId, now, fresh.colors.first());
        out.created.append(collection);

        auto definition = models::TaskBlockX::collection(collection).value_or(models::Collection{});
        // Starts at 1 because column 0 holds the titles. Headings that normalize to nothing are
        // skipped, and those that normalize alike make one field.
        for (qsizetype c = 1; c < table.columns.size(); ++c) {
            const QString field = models::TaskProperty::normalizeName(table.columns.at(c));
            if (!field.isEmpty() && !definition.fields.contains(field))
                definition.fields.append(field);
        }
        collection.collectionJson = definition.encode();
        s.write(collection);

        for (qsizetype r = 0; r < table.rows.size(); ++r) {
            const auto& cells = table.rows.at(r);
            // Cells are looked up by column heading, not by position. A table without columns
            // gives rows with empty titles.
            const QString title = table.columns.isEmpty() ? QString() : cells.value(table.columns.first());
            auto row = _addCollectionRowIn(s, collectionId, title, fresh.ids.at(r + 1), now, fresh.colors.at(r + 1));
            if (!row)
                continue;
            for (qsizetype c = 1; c < table.columns.size(); ++c) {
                const QString& column = table.columns.at(c);
                // A blank cell leaves no property on the row, since withProperty stores no blank
                // values.
                row->propertiesJson = withProperty(row->propertiesJson, column, cells.value(column));
            }
            s.write(*row);
            out.created.append(*row);
        }
        // Read again after the rows are filed, so the result reflects the collection at the end of
        // the edit.
        out.collection = s.block(collectionId);
        return out;
    });
    for (const TaskBlock& row : outcome.created)
        _afterCreate(row, now);
    co_return outcome.collection;
}

// ---- the web inbox ----

namespace {

// The settings change that adds ids to the adopted list.
data::AppStatsCompanion adoptedWith(const std::optional<data::AppStat>& stored, const QStringList& ids)
{
    // Sets just the adopted list, built from the ids already stored plus the new ones. Without a
    // settings row it starts from what decodeAdopted gives for no value.
    data::AppStatsCompanion c;
    c.inboxAdoptedJson = std::optional<QString>(models::InboxDeliveries::encodeAdopted(
        models::InboxDeliveries::decodeAdopted(stored ? stored->inboxAdoptedJson : std::nullopt), ids));
    return c;
}

} // namespace

Task<std::optional<TaskBlock>> TaskRepository::adoptDelivery(models::InboxDelivery delivery)
{
    const auto keep = _self();
    const QString id = _newId();
    const DateTime now = DateTime::now();
    const quint32 color = nextAutoColor();

    // Picks the task by the delivery's kind. A form aimed at an existing collection becomes a row
    // there, any other form a task of its own, and an API task a block with its own times. Another
    // kind makes nothing.
    const auto make = [this, delivery, id, now, color](EditScope& s) {
        std::optional<TaskBlock> out;
        if (const auto* form = delivery.formResponse()) {
            std::optional<TaskBlock> target;
            if (!form->target.isEmpty())
                target = s.block(form->target);
            // If the target is gone or is no longer a collection, the answers are not lost:
            // control falls through to a task that lists them in its description.
            if (target && models::TaskBlockX::collection(*target)) {
                out = _addCollectionRowIn(s, form->target, form->title, id, now, color);
                // The target is a collection that takes no rows, being a sub-task. Nothing is
                // made, so the delivery's id is not recorded as adopted either.
                if (!out)
                    return out;
                for (const auto& answer : form->properties())
                    out->propertiesJson = withProperty(out->propertiesJson, answer.question, answer.answer);
                s.write(*out);
                return s.block(id);
            }
            NewBlock options;
            options.title = form->title;
            TaskBlock row = _createBlockIn(s, now, now + Duration::fromHours(1), options, id, now, color);
            row.unscheduled = true;
            QStringList lines{QStringLiteral("From the form \"") + form->formTitle + QStringLiteral("\":")};
            for (const auto& answer : form->values)
                lines.append(answer.question + QStringLiteral(": ") + answer.answer);
            row.description = lines.join(u'\n');
            row.updatedAt = now;
            s.write(row);
            return s.block(id);
        }
        if (const auto* api = delivery.apiTask()) {
            NewBlock options;
            options.title = api->title;
            options.unscheduled = !api->start;
            const DateTime start = api->start ? *api->start : now;
            // Without a length, a task with a start gets 30 minutes and one without gets 60. The
            // clamp keeps it between a minute and a day: 0 becomes 1, and 2000 becomes 1440.
            const int minutes = std::clamp(api->minutes.value_or(api->start ? 30 : 60), 1, 1440);
            TaskBlock row = _createBlockIn(s, start, start + Duration::fromMinutes(minutes), options, id, now, color);
            if (!api->notes.isEmpty())
                row.description = api->notes;
            if (!api->tags.isEmpty())
                row.tagsJson = models::TaskTag::encode(api->tags);
            s.write(row);
            return s.block(id);
        }
        return out;
    };
    std::optional<TaskBlock> made = co_await _edit(QStringLiteral("Create block"), [make, delivery](EditScope& s) {
        std::optional<TaskBlock> row = make(s);
        // The delivery's id is stored with its task, so that a pull cut short
        // after this point never makes the task a second time.
        if (row)
            _writeSettingsIn(s.executor(), [&delivery](const std::optional<data::AppStat>& stored) {
                // Runs on the edit's own executor, so the task and the record of its delivery are
                // stored together or not at all.
                return adoptedWith(stored, {delivery.id});
            });
        return row;
    });
    if (made)
        _afterCreate(*made, now);
    co_return made;
}

// Adds ids to the adopted list without making tasks for them. An empty list returns early and
// writes nothing.
Task<void> TaskRepository::rememberAdopted(QStringList ids)
{
    const auto keep = _self();
    if (ids.isEmpty())
        co_return;
    co_await _writeSettings([ids](const std::optional<data::AppStat>& stored) { return adoptedWith(stored, ids); });
}

Task<QStringList> TaskRepository::inboxAdopted() const
{
    const auto stats = co_await m_db->getAppStats();
    co_return models::InboxDeliveries::decodeAdopted(stats ? stats->inboxAdoptedJson : std::nullopt);
}

// ---- sources and removal in bulk ----

Task<QList<TaskBlock>> TaskRepository::blocksFromSource(QString source) const
{
    return m_db->getBlocksFromSource(std::move(source));
}

namespace {

// Trashes the rows where picks as one step labelled with their number, by
// one statement; how many.
int trashIn(EditScope& s, sql::Expr where, const DateTime& now)
{
    // Deleting sets a flag and the update time; the rows stay in the table.
    const RowsWrite change(std::move(where), {{QStringLiteral("deleted"), qint64(1)},
                                               {QStringLiteral("updated_at"), now.secondsSinceEpoch()}});
    // The read must come before the write. The condition from forgetSource asks for live rows,
    // which no longer match once the flag is set, so reading afterwards would find none to count
    // or to undo.
    ColumnPatch patch = change.read(s.executor());
    change.write(s.executor());
    const int found = int(patch.size());
    // Replaces the label given to _edit, because the number of rows is known only after the read.
    s.setLabel(QStringLiteral("Delete ") + QString::number(found) + QStringLiteral(" blocks"));
    s.patched(std::move(patch));
    return found;
}

} // namespace

// Moves the live tasks imported from this source to the trash and returns how many there were.
// Tasks already deleted are neither counted nor given a new update time.
Task<int> TaskRepository::forgetSource(QString source)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _edit(QStringLiteral("Delete blocks"), [source, now](EditScope& s) {
        return trashIn(s, col(u"external_source") == val(source) && _live(), now);
    });
}

Task<void> TaskRepository::deleteBlocks(QStringList ids)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _edit(QStringLiteral("Delete blocks"), [ids, now](EditScope& s) {
        trashIn(s, idListed(ids), now);
        return Nothing{};
    });
}

} // namespace tavrin::state
