/*
 * Turns the task vocabularies and the records kept in a task's JSON columns into stored text and
 * back, and does the list and interval work on them. Strict columns pass through strictArray and
 * then an element reader, where the first bad element throws FormatError and rejects the whole
 * column; comments instead skip what they cannot read. Writing goes the other way, from a record's
 * toJson through encodeAll. The name tables serve both directions, so a stored name and its lookup
 * cannot drift apart. Interval questions start from workedSpans, which hands workedTime and
 * uncoveredBy sorted spans that neither overlap nor touch.
 */
#include "models/tasks/task_records.h"

#include "models/tasks/task_name_table.h"
#include "platform/base/errors.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tavrin::models {

using json::Json;

namespace {

// In these tables a name's position is the numeric value of its enumerator, so the order must
// follow the enum's declaration. The names are stored data: after a rename, rows already written
// would no longer match and would read as the fallback value. A new enumerator needs the count
// raised as well, or its name comes out empty.
const detail::NameTable<BlockState, 6> kBlockStates{
    "BlockState", {"upcoming", "active", "completed", "missed", "partial", "cancelled"}};
const detail::NameTable<TaskPriority, 5> kPriorities{"TaskPriority", {"none", "low", "medium", "high", "anyhow"}};
const detail::NameTable<TaskEffort, 4> kEfforts{"TaskEffort", {"none", "low", "medium", "high"}};
const detail::NameTable<HistoryEventType, 13> kEventTypes{
    "HistoryEventType",
    {"created", "moved", "resized", "split", "duplicated", "completed", "missed", "ratingSet", "colorChanged",
     "titleChanged", "reopened", "cancelled", "resurfaced"}};
const detail::NameTable<ClearAttachmentsPolicy, 3> kClearPolicies{
    "ClearAttachmentsPolicy", {"never", "after24h", "weekly"}};
const detail::NameTable<TaskFlexHeroKind, 3> kFlexHeroKinds{"TaskFlexHeroKind", {"rating", "duration", "done"}};

// ---- strict member reading ----

[[noreturn]] void fail(const char* record, const QString& problem)
{
    // The message reads "record: problem". Because fail never returns, requiredText and
    // requiredTime can end in a call to it without a return value.
    throw FormatError(QString::fromLatin1(record) + QStringLiteral(": ") + problem);
}

QString quoted(std::string_view key)
{
    return QLatin1Char('"') + QString::fromUtf8(key.data(), qsizetype(key.size())) + QLatin1Char('"');
}

// The member's value, or nothing when it is missing or null.
const Json* given(const Json& obj, std::string_view key)
{
    const Json* v = json::member(obj, key);
    return v && !v->is_null() ? v : nullptr;
}

// Absence and null are excused, a wrong kind is not: a number under the key throws instead of
// passing for a missing text.
std::optional<QString> optionalText(const Json& obj, std::string_view key, const char* record)
{
    const Json* v = given(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail(record, quoted(key) + QStringLiteral(" is not a text"));
    return json::toQString(*v);
}

// Only a missing or null member fails here; an empty text is accepted.
QString requiredText(const Json& obj, std::string_view key, const char* record)
{
    if (auto text = optionalText(obj, key, record))
        return *text;
    fail(record, quoted(key) + QStringLiteral(" is missing"));
}

std::optional<bool> optionalBool(const Json& obj, std::string_view key, const char* record)
{
    const Json* v = given(obj, key);
    if (!v)
        return std::nullopt;
    // No conversion is tried, so 0, 1 or "true" is refused.
    if (!v->is_boolean())
        fail(record, quoted(key) + QStringLiteral(" is not a boolean"));
    return v->get<bool>();
}

// A missing time and an unreadable one raise different messages; the second quotes the text found.
DateTime requiredTime(const Json& obj, std::string_view key, const char* record)
{
    const QString text = requiredText(obj, key, record);
    if (auto time = DateTime::tryParse(text))
        return *time;
    fail(record, quoted(key) + QStringLiteral(" is not a readable date-time: \"") + text + QLatin1Char('"'));
}

// Lenient: a missing, unreadable or wrong-kind value is no time.
std::optional<DateTime> lenientTime(const Json& obj, std::string_view key)
{
    const std::optional<QString> text = json::stringAt(obj, key);
    return text ? DateTime::tryParse(*text) : std::nullopt;
}

void requireObject(const Json& value, const char* record)
{
    if (!value.is_object())
        fail(record, QStringLiteral("not a JSON object"));
}

Json timeJson(const DateTime& time) { return json::fromQString(time.toIso8601()); }

// The column text read as a JSON array; FormatError otherwise.
Json strictArray(const QString& text, const char* column)
{
    Json value;
    try {
        value = json::parse(text);
    } catch (const FormatError& e) {
        // Raised again so that the message names the column the bad text came from.
        fail(column, e.message());
    }
    if (!value.is_array())
        fail(column, QStringLiteral("not a JSON array"));
    return value;
}

// T needs a static fromJson that throws on a bad element. The exception leaves the loop at once,
// so a caller never receives a shortened list that it might write back over the full one.
template <typename T>
QList<T> decodeStrict(const QString& text, const char* column)
{
    const Json array = strictArray(text, column);
    QList<T> out;
    out.reserve(qsizetype(array.size()));
    for (const Json& element : array)
        out.append(T::fromJson(element));
    return out;
}

template <typename T>
QString encodeAll(const QList<T>& records)
{
    // Starting from an explicit array makes an empty list come out as "[]"; a default Json value
    // would be written as null.
    Json array = Json::array();
    for (const T& record : records)
        array.push_back(record.toJson());
    return json::writeQ(array);
}

} // namespace

// ---- vocabularies ----

QString toName(BlockState value) { return kBlockStates.name(value); }
QString toName(TaskPriority value) { return kPriorities.name(value); }
QString toName(TaskEffort value) { return kEfforts.name(value); }
QString toName(HistoryEventType value) { return kEventTypes.name(value); }
QString toName(ClearAttachmentsPolicy value) { return kClearPolicies.name(value); }
QString toName(TaskFlexHeroKind value) { return kFlexHeroKinds.name(value); }

QString toDebugText(BlockState value) { return kBlockStates.debugText(value); }
QString toDebugText(TaskPriority value) { return kPriorities.debugText(value); }
QString toDebugText(TaskEffort value) { return kEfforts.debugText(value); }
QString toDebugText(HistoryEventType value) { return kEventTypes.debugText(value); }
QString toDebugText(ClearAttachmentsPolicy value) { return kClearPolicies.debugText(value); }
QString toDebugText(TaskFlexHeroKind value) { return kFlexHeroKinds.debugText(value); }

namespace BlockStateX {

// The lookup is exact, so an unknown name or one in another case, such as "Active", reads as
// upcoming.
BlockState fromName(const QString& name) { return kBlockStates.find(name).value_or(BlockState::upcoming); }

BlockState fromName(const std::optional<QString>& name)
{
    return name ? fromName(*name) : BlockState::upcoming;
}

QString label(BlockState state)
{
    // There is no default branch, which lets the compiler warn when an enumerator without a label
    // is added. The empty text after the switch is for values outside the enum.
    switch (state) {
    case BlockState::upcoming: return QStringLiteral("Upcoming");
    case BlockState::active: return QStringLiteral("Active");
    case BlockState::completed: return QStringLiteral("Completed");
    case BlockState::missed: return QStringLiteral("Missed");
    case BlockState::partial: return QStringLiteral("Partial");
    case BlockState::cancelled: return QStringLiteral("Cancelled");
    }
    return QString();
}

} // namespace BlockStateX

namespace TaskPriorityX {

TaskPriority fromName(const QString& name) { return kPriorities.find(name).value_or(TaskPriority::none); }

TaskPriority fromName(const std::optional<QString>& name) { return name ? fromName(*name) : TaskPriority::none; }

// Unlike fromName, this lets a caller tell an unknown name from a stored "none".
std::optional<TaskPriority> tryFromName(const QString& name) { return kPriorities.find(name); }

QString label(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::none: return QStringLiteral("No priority");
    case TaskPriority::low: return QStringLiteral("Low priority");
    case TaskPriority::medium: return QStringLiteral("Medium priority");
    case TaskPriority::high: return QStringLiteral("High priority");
    case TaskPriority::anyhow: return QStringLiteral("Anyhow — no matter what");
    }
    return QString();
}

// Medium and high scale with the task: 60 minutes give 12 and 30 minutes of grace. The top
// priority gets a fixed 24 hours however short the task is.
Duration graceDuration(TaskPriority priority, Duration length)
{
    switch (priority) {
    case TaskPriority::none:
    case TaskPriority::low: return Duration::zero();
    case TaskPriority::medium: return length * 0.2;
    case TaskPriority::high: return length * 0.5;
    case TaskPriority::anyhow: return Duration::fromHours(24);
    }
    return Duration::zero();
}

} // namespace TaskPriorityX

namespace TaskEffortX {

TaskEffort parse(const QString& name) { return kEfforts.find(name).value_or(TaskEffort::none); }

TaskEffort parse(const std::optional<QString>& name) { return name ? parse(*name) : TaskEffort::none; }

} // namespace TaskEffortX

namespace HistoryEventTypeX {

HistoryEventType fromName(const QString& name)
{
    // An event with an unknown type name is kept as a created event rather than refused, so it
    // would be written as "created" if the list were encoded again.
    return kEventTypes.find(name).value_or(HistoryEventType::created);
}

} // namespace HistoryEventTypeX

namespace ClearAttachmentsPolicyX {

ClearAttachmentsPolicy fromName(const QString& name)
{
    return kClearPolicies.find(name).value_or(ClearAttachmentsPolicy::never);
}

ClearAttachmentsPolicy fromName(const std::optional<QString>& name)
{
    return name ? fromName(*name) : ClearAttachmentsPolicy::never;
}

} // namespace ClearAttachmentsPolicyX

// ---- checklist ----

ChecklistItem ChecklistItem::copyWith(const Changes& changes) const
{
    // An empty optional in the changes means "leave as it is", so removing a parent or target
    // needs its own flag. The flag wins when a new value is given too. The id and text are carried
    // over unchanged.
    ChecklistItem out = *this;
    if (changes.done)
        out.done = *changes.done;
    if (changes.effort)
        out.effort = *changes.effort;
    if (changes.clearParent)
        out.parentId.reset();
    else if (changes.parentId)
        out.parentId = changes.parentId;
    if (changes.clearTarget)
        out.targetAt.reset();
    else if (changes.targetAt)
        out.targetAt = changes.targetAt;
    return out;
}

ChecklistItem ChecklistItem::fromJson(const Json& value)
{
    static constexpr const char* kRecord = "checklist item";
    requireObject(value, kRecord);
    ChecklistItem item;
    // The id is the one member an item cannot do without. An unknown effort name falls back to
    // none, but an effort that is not a text throws, while a bad targetAt is simply dropped.
    item.id = requiredText(value, "id", kRecord);
    item.text = optionalText(value, "text", kRecord).value_or(QString());
    item.done = optionalBool(value, "done", kRecord).value_or(false);
    item.effort = TaskEffortX::parse(optionalText(value, "effort", kRecord));
    item.parentId = optionalText(value, "parentId", kRecord);
    item.targetAt = lenientTime(value, "targetAt");
    return item;
}

Json ChecklistItem::toJson() const
{
    Json out = Json::object();
    out["id"] = json::fromQString(id);
    out["text"] = json::fromQString(text);
    out["done"] = done;
    // Members at their default are left out, which matches fromJson: a missing effort reads back
    // as none, a missing parent or target as absent.
    if (effort != TaskEffort::none)
        out["effort"] = json::fromQString(toName(effort));
    if (parentId)
        out["parentId"] = json::fromQString(*parentId);
    if (targetAt)
        out["targetAt"] = timeJson(*targetAt);
    return out;
}

// Puts each top-level item directly before its children and limits the nesting to one level. Both
// groups keep their relative order, and no item is lost.
QList<ChecklistItem> ChecklistItem::normalize(const QList<ChecklistItem>& items)
{
    // The sets are filled from the whole list first, so a child may stand before its parent in the
    // input.
    QSet<QString> ids;
    QSet<QString> tops;
    for (const ChecklistItem& item : items) {
        ids.insert(item.id);
        if (!item.parentId)
            tops.insert(item.id);
    }

    QList<ChecklistItem> roots;
    QHash<QString, QList<ChecklistItem>> children;
    for (ChecklistItem item : items) {
        // An item whose parent is unknown or is itself a child moves to the top level. With A on
        // top, B under A and C under B, B stays and C becomes a root. The set of tops is not
        // extended by such moves, so an item under C becomes a root too. Two items naming each
        // other as parent are both freed the same way.
        if (item.parentId && (!ids.contains(*item.parentId) || !tops.contains(*item.parentId)))
            item.parentId.reset();
        if (item.parentId)
            children[*item.parentId].append(item);
        else
            roots.append(item);
    }

    QList<ChecklistItem> out;
    out.reserve(items.size());
    for (const ChecklistItem& root : roots) {
        out.append(root);
        // take() so that two top-level items sharing an id do not both get
        // the children, which would duplicate them.
        out.append(children.take(root.id));
    }
    return out;
}

QList<ChecklistItem> ChecklistItem::childrenOf(const QList<ChecklistItem>& items, const QString& parentId)
{
    QList<ChecklistItem> out;
    for (const ChecklistItem& item : items) {
        // An item without a parent never equals a text, so top-level items stay out even when
        // parentId is empty.
        if (item.parentId == parentId)
            out.append(item);
    }
    return out;
}

QString encodeChecklist(const QList<ChecklistItem>& items) { return encodeAll(items); }

QList<ChecklistItem> decodeChecklist(const QString& text) { return decodeStrict<ChecklistItem>(text, "checklist"); }

// ---- history ----

HistoryEvent HistoryEvent::fromJson(const Json& value)
{
    static constexpr const char* kRecord = "history event";
    requireObject(value, kRecord);
    HistoryEvent event;
    event.timestamp = requiredTime(value, "timestamp", kRecord);
    // A missing type, or one that is not a text, leaves the record's initial type in place;
    // neither throws, unlike a bad timestamp or detail.
    if (const auto type = json::stringAt(value, "type"))
        event.type = HistoryEventTypeX::fromName(*type);
    event.detail = optionalText(value, "detail", kRecord).value_or(QString());
    return event;
}

Json HistoryEvent::toJson() const
{
    Json out = Json::object();
    out["timestamp"] = timeJson(timestamp);
    out["type"] = json::fromQString(toName(type));
    out["detail"] = json::fromQString(detail);
    return out;
}

QString encodeHistory(const QList<HistoryEvent>& events) { return encodeAll(events); }

QList<HistoryEvent> decodeHistory(const QString& text) { return decodeStrict<HistoryEvent>(text, "history"); }

// Adds one event, by splicing text where possible. When the column looks like an array, the stored
// entries are copied as they stand instead of being decoded and encoded, so their exact text
// survives, including type names this code does not know.
QString appendHistory(const QString& text, const HistoryEvent& event)
{
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    qsizetype first = 0, last = text.size() - 1;
    while (first <= last && isSpace(text.at(first)))
        ++first;
    while (last >= first && isSpace(text.at(last)))
        --last;
    // Blank text leaves last below first, and a lone bracket leaves them equal. These and anything
    // else without both brackets take the strict decoder, which either reads the text or throws.
    if (last <= first || text.at(first) != u'[' || text.at(last) != u']') {
        auto events = decodeHistory(text);
        events.append(event);
        return encodeHistory(events);
    }
    const QString entry = json::writeQ(event.toJson());
    qsizetype inner = first + 1;
    while (inner < last && isSpace(text.at(inner)))
        ++inner;
    // An array holding nothing but white space gets no comma; one before the first entry would be
    // invalid JSON.
    if (inner == last)
        return QLatin1Char('[') + entry + QLatin1Char(']');
    // One copy of a list that may be long.
    QString out;
    // last is the index of the closing bracket, so it also counts the characters kept in front of
    // it; the 2 is for the comma and the new bracket. Appending Y to [X] keeps "[X" (last is 2)
    // and gives [X,Y].
    out.reserve(last + entry.size() + 2);
    out.append(QStringView(text).left(last));
    out.append(QLatin1Char(','));
    out.append(entry);
    out.append(QLatin1Char(']'));
    return out;
}

// ---- worked segments ----

CompletedSegment CompletedSegment::fromJson(const Json& value)
{
    static constexpr const char* kRecord = "worked segment";
    requireObject(value, kRecord);
    CompletedSegment segment;
    // Only readability is checked here. A segment that ends at or before its start decodes
    // normally and is left out later by workedSpans.
    segment.start = requiredTime(value, "start", kRecord);
    segment.end = requiredTime(value, "end", kRecord);
    return segment;
}

Json CompletedSegment::toJson() const
{
    Json out = Json::object();
    out["start"] = timeJson(start);
    out["end"] = timeJson(end);
    return out;
}

QString encodeCompletedSegments(const QList<CompletedSegment>& segments) { return encodeAll(segments); }

QList<CompletedSegment> decodeCompletedSegments(const QString& text)
{
    return decodeStrict<CompletedSegment>(text, "worked segments");
}

// Merges segments into ordered, separate spans. The list is taken by value because it is filtered
// and sorted in place.
QList<CompletedSegment> workedSpans(QList<CompletedSegment> segments)
{
    // Empty and reversed segments go first; a reversed one would otherwise subtract from the total
    // in workedTime.
    segments.removeIf([](const CompletedSegment& s) { return !s.start.isBefore(s.end); });
    std::sort(segments.begin(), segments.end(),
              [](const CompletedSegment& a, const CompletedSegment& b) { return a.start.isBefore(b.start); });
    QList<CompletedSegment> out;
    for (const CompletedSegment& s : segments) {
        // Sorting by start means only the last span can meet the next segment. Equal end and start
        // also join: 9:00-10:00, 9:30-11:00 and 11:00-12:00 become 9:00-12:00.
        if (!out.isEmpty() && !out.last().end.isBefore(s.start)) {
            // A segment lying inside the last span must not shorten it: 10:00-11:00 after
            // 9:00-12:00 changes nothing.
            if (s.end.isAfter(out.last().end))
                out.last().end = s.end;
        } else {
            out.append(s);
        }
    }
    return out;
}

// Summing the merged spans counts an overlap once: 9:00-10:00 and 9:30-11:00 give 2 hours, not
// 2.5.
Duration workedTime(const QList<CompletedSegment>& segments)
{
    Duration total;
    for (const CompletedSegment& s : workedSpans(segments))
        total += s.end - s.start;
    return total;
}

// Returns the gaps between start and end that no segment covers, in time order. The cursor "from"
// marks how far the window is settled. For 9:00-17:00 with work at 8:00-10:00, 12:00-13:00 and
// 16:00-18:00, the gaps are 10:00-12:00 and 13:00-16:00. A window that is empty or reversed gives
// none.
QList<CompletedSegment> uncoveredBy(const QList<CompletedSegment>& segments, const DateTime& start, const DateTime& end)
{
    QList<CompletedSegment> out;
    DateTime from = start;
    for (const CompletedSegment& s : workedSpans(segments)) {
        if (!from.isBefore(end))
            break;
        if (!s.end.isAfter(from))
            continue;
        // The gap is cut at the window's end, because a segment may start after it: 18:00-19:00
        // against a window ending at 17:00 must not stretch the gap to 18:00.
        if (s.start.isAfter(from))
            out.append(CompletedSegment{from, std::min(s.start, end)});
        if (s.end.isAfter(from))
            from = s.end;
    }
    // What remains after the last segment; with no segments this is the whole window.
    if (from.isBefore(end))
        out.append(CompletedSegment{from, end});
    return out;
}

// ---- comments ----

std::optional<TaskComment> TaskComment::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> id = json::stringAt(value, "id");
    if (!id || id->isEmpty())
        return std::nullopt;
    const std::optional<QString> text = json::stringAt(value, "text");
    // Trimming serves the test only; the comment keeps its text with the surrounding spaces.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    // Without a readable time the comment is dropped, whereas an unreadable "edited" costs only
    // that mark.
    const std::optional<DateTime> at = lenientTime(value, "at");
    if (!at)
        return std::nullopt;
    return TaskComment{*id, *text, *at, lenientTime(value, "edited")};
}

Json TaskComment::toJson() const
{
    Json out = Json::object();
    out["id"] = json::fromQString(id);
    out["text"] = json::fromQString(text);
    out["at"] = timeJson(at);
    if (edited)
        out["edited"] = timeJson(*edited);
    return out;
}

QString encodeComments(const QList<TaskComment>& comments) { return encodeAll(comments); }

QList<TaskComment> decodeComments(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    const std::optional<Json> value = json::tryParse(text);
    if (!value || !value->is_array())
        return {};
    QList<TaskComment> out;
    for (const Json& element : *value) {
        // An element that fails is passed over and the rest are still read, in their stored order.
        if (auto comment = TaskComment::fromJson(element))
            out.append(std::move(*comment));
    }
    return out;
}

// ---- attachments ----

QString encodeAttachments(const QStringList& paths)
{
    // Paths are written as given, with order and repeats kept.
    Json array = Json::array();
    for (const QString& path : paths)
        array.push_back(json::fromQString(path));
    return json::writeQ(array);
}

QStringList decodeAttachments(const QString& text)
{
    const Json array = strictArray(text, "attachments");
    QStringList out;
    out.reserve(qsizetype(array.size()));
    for (const Json& element : array) {
        // A null entry is refused as well; one bad entry rejects the whole list.
        if (!element.is_string())
            fail("attachments", QStringLiteral("an entry is not a text"));
        out.append(json::toQString(element));
    }
    return out;
}

// ---- targets ----

QString ChecklistTarget::toString() const
{
    return QStringLiteral("ChecklistTarget(") + taskId + QStringLiteral(", page ") + QString::number(page) +
           QLatin1Char(')');
}

std::size_t qHash(const ChecklistTarget& target, std::size_t seed) noexcept
{
    // Both fields enter the hash, so targets on different pages of one task are spread apart in a
    // hash container.
    return qHashMulti(seed, target.taskId, target.page);
}

} // namespace tavrin::models
