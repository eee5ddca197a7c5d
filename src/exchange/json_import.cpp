/*
 * Imports tasks from a JSON array in two stages. The text is first converted off the UI thread
 * into one Entry per array element, where an unusable element becomes an empty Entry. One database
 * transaction then stores the entries, each in a nested transaction of its own, so a bad entry is
 * counted as skipped and the rest go through. A task already stored keeps its lane, while a new
 * one is given the first free lane. The rows before and after are collected on the way and
 * recorded as a single undo step once the transaction is done.
 */
#include "exchange/json_import.h"

#include "data/app_database.h"
#include "data/table_ops.h"
#include "models/pages/block_page.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_records.h"
#include "platform/base/errors.h"
#include "platform/base/off_thread.h"
#include "platform/time/clock.h"
#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::exchange {

using data::TaskBlock;
using json::Json;

namespace {

// Used when an entry has no colour or one that does not read.
constexpr quint32 kDefaultColor = 0xFF8B5CF6;

// Lane placement as the repository does it.
struct Lanes : state::TaskRepository {
    using TaskRepository::_laneBusy;
    using TaskRepository::_occupantsIn;
};

// Ends the conversion of the whole entry, so the readers below use it for values that must not be
// silently replaced by a default.
[[noreturn]] void wrongKind(const char* key)
{
    throw FormatError(QStringLiteral("\"%1\" holds a value of the wrong kind").arg(QLatin1String(key)));
}

// A missing key and an explicit null mean the same to the readers below.
bool absent(const Json* v) { return !v || v->is_null(); }

std::optional<QString> textAt(const Json& obj, const char* key)
{
    const Json* v = json::member(obj, key);
    if (absent(v))
        return std::nullopt;
    if (!v->is_string())
        wrongKind(key);
    return json::toQString(*v);
}

// A JSON number truncated to an integer; one beyond the 64-bit range fails.
std::optional<qint64> wholeAt(const Json& obj, const char* key)
{
    const Json* v = json::member(obj, key);
    if (absent(v))
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_unsigned()) {
        if (v->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            wrongKind(key);
        return qint64(v->get<quint64>());
    }
    if (!v->is_number())
        wrongKind(key);
    // The fraction is dropped towards zero: 90.7 gives 90 and -1.5 gives -1, while 1e300 fails the
    // range check. Converting an out-of-range double to an integer is undefined, so the check has
    // to come first.
    const double d = std::trunc(v->get<double>());
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        wrongKind(key);
    return qint64(d);
}

std::optional<double> realAt(const Json& obj, const char* key)
{
    const Json* v = json::member(obj, key);
    if (absent(v))
        return std::nullopt;
    if (!v->is_number())
        wrongKind(key);
    return v->get<double>();
}

// The array under key; nothing when absent. Strict arrays fail on other kinds.
const Json* arrayAt(const Json& obj, const char* key, bool strict)
{
    const Json* v = json::member(obj, key);
    if (absent(v))
        return nullptr;
    if (!v->is_array()) {
        if (strict)
            wrongKind(key);
        return nullptr;
    }
    return v;
}

// Text that is not a time gives none, but a value of another kind, such as a number, fails the
// entry through textAt.
std::optional<DateTime> timeAt(const Json& obj, const char* key)
{
    const auto t = textAt(obj, key);
    return t ? DateTime::tryParse(*t) : std::nullopt;
}

// Does not throw: 1, "true" and a missing key all count as false.
bool exactlyTrue(const Json& obj, const char* key)
{
    const Json* v = json::member(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

// Item ids come from the position in the source list, so importing the same entry again gives the
// same ids. Elements that are not objects are passed over but still use up a number: for task t1
// with a bad second element the ids are t1-c0 and t1-c2.
QString checklistOf(const Json& entry, const QString& id)
{
    QList<models::ChecklistItem> items;
    if (const Json* list = arrayAt(entry, "checklist", false)) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& e = (*list)[i];
            if (!e.is_object())
                continue;
            models::ChecklistItem item;
            item.id = id + QStringLiteral("-c") + QString::number(i);
            item.text = textAt(e, "text").value_or(QString());
            item.done = exactlyTrue(e, "done");
            items.append(std::move(item));
        }
    }
    return models::encodeChecklist(items);
}

// Comments with a blank text are dropped, and one without a readable time is dated now. Both
// fields are read before the blank test, so a wrong kind in either fails the entry even when the
// comment would have been dropped.
QString commentsOf(const Json& entry, const QString& id, const DateTime& now)
{
    QList<models::TaskComment> comments;
    if (const Json* list = arrayAt(entry, "comments", false)) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& e = (*list)[i];
            if (!e.is_object())
                continue;
            const QString body = textAt(e, "text").value_or(QString());
            const auto at = timeAt(e, "at");
            if (body.trimmed().isEmpty())
                continue;
            comments.append(models::TaskComment{id + QStringLiteral("-cm") + QString::number(i), body,
                                                at.value_or(now), std::nullopt});
        }
    }
    return models::encodeComments(comments);
}

// Unlike a comment, an event without a readable timestamp is dropped, not dated now. One without a
// type is taken as created.
QString historyOf(const Json& entry)
{
    QList<models::HistoryEvent> events;
    if (const Json* list = arrayAt(entry, "history", false)) {
        for (const Json& e : *list) {
            if (!e.is_object())
                continue;
            const auto at = timeAt(e, "timestamp");
            const QString detail = textAt(e, "detail").value_or(QString());
            if (!at)
                continue;
            const auto type = json::stringAt(e, "type");
            events.append(models::HistoryEvent{
                *at, type ? models::HistoryEventTypeX::fromName(*type) : models::HistoryEventType::created, detail});
        }
    }
    return models::encodeHistory(events);
}

// Stricter than the tags: a single element that is not text fails the entry, so no path is lost
// unnoticed.
QString attachmentsOf(const Json& entry)
{
    QStringList paths;
    if (const Json* list = arrayAt(entry, "attachments", true)) {
        for (const Json& e : *list) {
            if (!e.is_string())
                wrongKind("attachments");
            paths.append(json::toQString(e));
        }
    }
    return models::encodeAttachments(paths);
}

// The value must be an array when present, but elements in it that are not text are passed over.
QString tagsOf(const Json& entry)
{
    QStringList tags;
    if (const Json* list = arrayAt(entry, "tags", true))
        for (const Json& e : *list)
            if (e.is_string())
                tags.append(json::toQString(e));
    return models::TaskTag::encode(tags);
}

// Elements that are not objects, or that fromJson gives nothing for, are passed over.
QString propertiesOf(const Json& entry)
{
    QList<models::TaskProperty> properties;
    if (const Json* list = arrayAt(entry, "properties", true))
        for (const Json& e : *list)
            if (e.is_object())
                if (auto p = models::TaskProperty::fromJson(e))
                    properties.append(std::move(*p));
    return models::TaskProperty::encode(properties);
}

// What one entry brings: a row, or nothing when it is skipped.
struct Entry {
    // None for an element that cannot be imported; the Entry itself stays in the list so that
    // apply can count it as skipped.
    std::optional<TaskBlock> block;
    bool lostMedia = false;
};

// Text that does not parse, or whose top level is not an array, gives an empty list, which apply
// reports as nothing to import. Otherwise the result has one Entry per element, in file order.
QList<Entry> convert(const QString& text)
{
    QList<Entry> out;
    const auto doc = json::tryParse(text);
    if (!doc || !doc->is_array())
        return out;
    out.reserve(qsizetype(doc->size()));
    for (const Json& element : *doc) {
        Entry entry;
        if (element.is_object()) {
            try {
                // An Error costs this one element; the loop goes on with the next.
                entry.block = JsonImport::_toBlock(element, Clock::current().now());
            } catch (const Error&) {
                entry.block.reset();
            }
            if (entry.block)
                entry.lostMedia = exactlyTrue(element, "hasVoiceNote") || exactlyTrue(element, "hasCanvas");
        }
        out.append(std::move(entry));
    }
    return out;
}

// Carries the counts and the row changes out of the transaction together, so that the undo step
// can be recorded after it has finished.
struct Written {
    ImportOutcome outcome;
    state::ChangeSet changes;
};

} // namespace

// Zero counts are left out: 3 added, 0 updated and 1 skipped reads "3 added, 1 skipped". A file
// whose entries were all skipped still gets its count, not the text for an empty file.
QString ImportOutcome::describe() const
{
    if (added + updated == 0 && skipped == 0)
        return QStringLiteral("Nothing to import — the file held no tasks.");
    QStringList parts;
    if (added > 0)
        parts.append(QString::number(added) + QStringLiteral(" added"));
    if (updated > 0)
        parts.append(QString::number(updated) + QStringLiteral(" updated"));
    if (skipped > 0)
        parts.append(QString::number(skipped) + QStringLiteral(" skipped"));
    QString out = parts.join(QStringLiteral(", "));
    if (lostMedia >= 1)
        out += QStringLiteral(". ") + QString::number(lostMedia) +
               QStringLiteral(" had a voice note or drawing that a JSON export can't carry.");
    return out;
}

// Goes through the enum and back, so the stored text is a name that toName gives and not whatever
// the file held. A value that is not text is passed on as none, and fromName picks the state.
QString JsonImport::_parseState(const Json& value)
{
    return models::toName(models::BlockStateX::fromName(
        value.is_string() ? std::optional<QString>(json::toQString(value)) : std::nullopt));
}

// Takes up to eight hex digits with or without a leading #: "#FF8B5CF6" gives 0xFF8B5CF6. Anything
// else gives none, and the caller then uses the default colour.
std::optional<quint32> JsonImport::_parseColor(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    QString digits = json::toQString(value);
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    // A colour is 32 bits: more digits do not read as one.
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    // Checked by hand because toUInt also takes forms such as a 0x prefix. Characters beyond ASCII
    // are mapped to 0, which is no hex digit and keeps the argument within what isxdigit accepts.
    for (const QChar c : digits)
        if (!std::isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0))
            return std::nullopt;
    bool ok = false;
    const quint32 color = digits.toUInt(&ok, 16);
    return ok ? std::optional<quint32>(color) : std::nullopt;
}

// Gives none unless the entry has a non-empty id and readable start and end times with the start
// before the end. Most other fields fall back to a default when absent, but a wrong kind in many
// of them throws, so callers must expect both outcomes.
std::optional<TaskBlock> JsonImport::_toBlock(const Json& entry, const DateTime& now)
{
    const auto id = json::stringAt(entry, "id");
    if (!id || id->isEmpty())
        return std::nullopt;
    const auto startText = json::stringAt(entry, "start");
    const auto endText = json::stringAt(entry, "end");
    const auto start = startText ? DateTime::tryParse(*startText) : std::nullopt;
    const auto end = endText ? DateTime::tryParse(*endText) : std::nullopt;
    if (!start || !end || !(*start < *end))
        return std::nullopt;

    TaskBlock b;
    b.id = *id;
    b.title = textAt(entry, "title").value_or(QString());
    b.description = textAt(entry, "description").value_or(QString());
    b.start = *start;
    b.end = *end;
    // Without a planned length the scheduled one is used: 09:00 to 10:30 gives 5400 seconds.
    b.originalPlannedSeconds = wholeAt(entry, "originalPlannedSeconds").value_or((*end - *start).inSeconds());
    const Json* state = json::member(entry, "state");
    b.state = _parseState(state ? *state : Json(nullptr));
    // Values outside the range are pulled to its nearest end, so 1.4 is stored as 1.0.
    b.completionRatio = std::clamp(realAt(entry, "completion").value_or(0.0), 0.0, 1.0);
    b.rating = wholeAt(entry, "rating");
    const Json* color = json::member(entry, "color");
    b.colorValue = qint64(_parseColor(color ? *color : Json(nullptr)).value_or(kDefaultColor));
    b.checklistJson = checklistOf(entry, b.id);
    b.commentsJson = commentsOf(entry, b.id, now);
    b.attachmentsJson = attachmentsOf(entry);
    b.additionalPagesJson = textAt(entry, "pages");
    // A pages text that does not read would stop every later export of it.
    if (b.additionalPagesJson)
        models::decodeAdditionalPages(b.additionalPagesJson);
    b.pageBlocksJson = textAt(entry, "pageBlocks");
    // A task that names no root is its own root.
    b.rootTaskId = textAt(entry, "rootTaskId").value_or(b.id);
    b.recurrenceId = textAt(entry, "recurrenceId");
    b.groupId = textAt(entry, "groupId");
    b.highFocus = exactlyTrue(entry, "highFocus");
    b.excludeFromLearning = exactlyTrue(entry, "excludeFromLearning");
    b.tagsJson = tagsOf(entry);
    b.propertiesJson = propertiesOf(entry);
    b.priority = models::toName(models::TaskPriorityX::fromName(textAt(entry, "priority")));
    b.dueAt = timeAt(entry, "dueAt");
    b.historyJson = historyOf(entry);
    b.createdAt = timeAt(entry, "createdAt").value_or(now);
    b.updatedAt = timeAt(entry, "updatedAt").value_or(now);
    // From here on the values are fixed and not read from the entry. The track and the unscheduled
    // flag are provisional: apply replaces them with the stored row's, or _placeNew chooses them.
    b.completedSegmentsJson = QStringLiteral("[]");
    b.streakCount = 0;
    b.deleted = false;
    b.trackId = QStringLiteral("default");
    b.unscheduled = false;
    b.neverExpires = false;
    return b;
}

// Leaves out archived lanes and those with a cospaceId. The order matters to _placeNew, which
// tries the lanes from the front and falls back to the first; the stable sort keeps lanes of equal
// position in query order.
QList<data::Track> JsonImport::_openLanes(sql::Executor& e)
{
    QList<data::Track> lanes;
    for (auto& t : data::q::getAllTracks(e))
        if (!t.cospaceId && !t.archivedAt)
            lanes.append(std::move(t));
    std::stable_sort(lanes.begin(), lanes.end(),
                     [](const data::Track& a, const data::Track& b) { return a.position < b.position; });
    return lanes;
}

// Reads the lanes on each call; a loop over many blocks should read them once and use the overload
// below.
TaskBlock JsonImport::_placeNew(sql::Executor& e, TaskBlock block)
{
    return _placeNew(e, std::move(block), _openLanes(e));
}

// Takes the first lane that is not busy during the block. With two free lanes and three new tasks
// from 09:00 to 10:00, the first two get a lane each and the third is marked unscheduled on the
// first lane. Without open lanes the block is returned unchanged.
TaskBlock JsonImport::_placeNew(sql::Executor& e, TaskBlock block, const QList<data::Track>& lanes)
{
    if (lanes.isEmpty())
        return block;
    // Queried for each block, since entries stored earlier in the same import may have taken a
    // lane by now.
    const auto occupants = Lanes::_occupantsIn(e, block.start, block.end);
    for (const auto& lane : lanes) {
        if (!Lanes::_laneBusy(occupants, lane.id, block.start, block.end, {block.id})) {
            block.trackId = lane.id;
            return block;
        }
    }
    block.unscheduled = true;
    block.trackId = lanes.first().id;
    return block;
}

Task<ImportOutcome> JsonImport::apply(QString text, std::shared_ptr<data::AppDatabase> db,
                                      std::shared_ptr<state::UndoManager> undo)
{
    // Held until the coroutine ends, so it spans the conversion, the transaction and the recording
    // of the undo step.
    auto pending = undo->beginEdit();
    // Parsing and converting a large file stays off the UI thread.
    QList<Entry> entries = co_await offThread([text = std::move(text)] { return convert(text); });
    // Nothing to store, so neither a transaction nor an undo step is made.
    if (entries.isEmpty())
        co_return ImportOutcome{};

    Written written = co_await db->transaction([entries = std::move(entries)](sql::Executor& e) {
        Written w;
        // The import writes task rows only, so the lanes stay as they are.
        const QList<data::Track> lanes = _openLanes(e);
        for (const auto& entry : entries) {
            if (!entry.block) {
                ++w.outcome.skipped;
                continue;
            }
            try {
                // Nested, so a failure undoes this row alone. The changes and counts are updated
                // after the upsert, so a row that could not be written is not counted as added or
                // updated.
                e.transaction([&](sql::Executor& s) {
                    const auto existing = data::q::getBlock(s, entry.block->id);
                    TaskBlock row = *entry.block;
                    if (existing) {
                        // The place on the board stays as the user has it; the other fields come
                        // from the file.
                        row.trackId = existing->trackId;
                        row.unscheduled = existing->unscheduled;
                    } else {
                        row = _placeNew(s, std::move(row), lanes);
                    }
                    data::upsertRow(s, row.toCompanion());
                    // An id may occur twice in one file. The state before the first write is the
                    // one to go back to, so it is not overwritten, while the after row is. For a
                    // new id the before row is none, and the second occurrence counts as updated.
                    if (!w.changes.beforeBlocks.contains(row.id))
                        w.changes.beforeBlocks.put(row.id, existing);
                    w.changes.afterBlocks.put(row.id, row);
                    ++(existing ? w.outcome.updated : w.outcome.added);
                    if (entry.lostMedia)
                        ++w.outcome.lostMedia;
                });
            } catch (const std::exception&) {
                ++w.outcome.skipped;
            }
        }
        return w;
    });
    // Reached once the transaction has completed, so undo does not record rows that were rolled
    // back. An import that stored nothing leaves no undo step.
    if (!written.changes.afterBlocks.isEmpty()) {
        written.changes.label = QStringLiteral("Import JSON");
        undo->record(std::move(written.changes));
    }
    co_return written.outcome;
}

} // namespace tavrin::exchange
