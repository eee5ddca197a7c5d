#pragma once

// The records kept in a task row's JSON columns (checklist, history, worked
// segments, comments, attachments), the vocabularies the row stores by name,
// and their codecs.
//
// Reading grades: the checklist, history, segment and attachment readers are
// strict and throw FormatError for anything our writers would not have
// written; the comment reader never throws and keeps every comment it can
// read.

#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace tavrin::models {

// ---- vocabularies ----

enum class BlockState { upcoming, active, completed, missed, partial, cancelled };
enum class TaskPriority { none, low, medium, high, anyhow };
enum class TaskEffort { none, low, medium, high };
enum class HistoryEventType {
    created,
    moved,
    resized,
    split,
    duplicated,
    completed,
    missed,
    ratingSet,
    colorChanged,
    titleChanged,
    reopened,
    cancelled,
    resurfaced,
};
enum class ClearAttachmentsPolicy { never, after24h, weekly };
// The leading figure of a task's share card.
enum class TaskFlexHeroKind { rating, duration, done };

// The stored name of a value ("completed", "ratingSet").
QString toName(BlockState value);
QString toName(TaskPriority value);
QString toName(TaskEffort value);
QString toName(HistoryEventType value);
QString toName(ClearAttachmentsPolicy value);
QString toName(TaskFlexHeroKind value);

// "BlockState.completed": for debugging; nothing stores or reads this form.
QString toDebugText(BlockState value);
QString toDebugText(TaskPriority value);
QString toDebugText(TaskEffort value);
QString toDebugText(HistoryEventType value);
QString toDebugText(ClearAttachmentsPolicy value);
QString toDebugText(TaskFlexHeroKind value);

namespace BlockStateX {
// Exact name; anything else is upcoming.
BlockState fromName(const QString& name);
BlockState fromName(const std::optional<QString>& name);
// "Upcoming", "Active", "Completed", "Missed", "Partial", "Cancelled".
QString label(BlockState state);
} // namespace BlockStateX

namespace TaskPriorityX {
// Exact name; anything else is none.
TaskPriority fromName(const QString& name);
TaskPriority fromName(const std::optional<QString>& name);
// Exact name, or nothing.
std::optional<TaskPriority> tryFromName(const QString& name);
// "No priority" ... "Anyhow — no matter what".
QString label(TaskPriority priority);
// How long past its end a task of this priority and length may run before
// it counts as missed.
Duration graceDuration(TaskPriority priority, Duration length);
} // namespace TaskPriorityX

namespace TaskEffortX {
// Exact name; anything else, or no text, is none.
TaskEffort parse(const QString& name);
TaskEffort parse(const std::optional<QString>& name);
} // namespace TaskEffortX

namespace HistoryEventTypeX {
// Exact name; anything else is created.
HistoryEventType fromName(const QString& name);
} // namespace HistoryEventTypeX

namespace ClearAttachmentsPolicyX {
// Exact name; anything else, or no text, is never.
ClearAttachmentsPolicy fromName(const QString& name);
ClearAttachmentsPolicy fromName(const std::optional<QString>& name);
} // namespace ClearAttachmentsPolicyX

// ---- checklist ----

// One line of a checklist. A checklist has one level of nesting: an item
// without parentId is top-level, one with a parentId is a child of the
// top-level item of that id; the stored order is the display order.
struct ChecklistItem {
    QString id;
    QString text;
    bool done = false;
    TaskEffort effort = TaskEffort::none;
    std::optional<QString> parentId;
    std::optional<DateTime> targetAt;

    bool operator==(const ChecklistItem&) const = default;

    // id and text never change: a new text is a new item.
    struct Changes {
        std::optional<bool> done;
        std::optional<TaskEffort> effort;
        std::optional<QString> parentId;
        std::optional<DateTime> targetAt;
        bool clearParent = false; // wins over parentId
        bool clearTarget = false; // wins over targetAt
    };
    ChecklistItem copyWith(const Changes& changes) const;

    // Throws FormatError for a value that is not an object, an id that is
    // missing or not a text, or a wrong-kind text, done, effort or parentId.
    // An unreadable targetAt is no target; an unknown effort is none.
    static ChecklistItem fromJson(const json::Json& value);
    // {"id","text","done"} always, then "effort", "parentId", "targetAt"
    // when set.
    json::Json toJson() const;

    // The list with its one level of nesting restored: an item whose parent
    // is missing or is itself nested loses its parent; each top-level item
    // is followed at once by its children, both in list order.
    static QList<ChecklistItem> normalize(const QList<ChecklistItem>& items);
    // The items whose parentId is parentId, in list order.
    static QList<ChecklistItem> childrenOf(const QList<ChecklistItem>& items, const QString& parentId);
};

// Compact JSON array of the items; "[]" for none.
QString encodeChecklist(const QList<ChecklistItem>& items);
// Strict: throws FormatError for text that is not a JSON array of item
// objects (the empty text included).
QList<ChecklistItem> decodeChecklist(const QString& text);

// ---- history ----

struct HistoryEvent {
    DateTime timestamp;
    HistoryEventType type = HistoryEventType::created;
    QString detail;

    bool operator==(const HistoryEvent&) const = default;

    // Throws FormatError for a missing or unreadable timestamp or a detail
    // that is not a text; an unknown or wrong-kind type reads as created.
    static HistoryEvent fromJson(const json::Json& value);
    // {"timestamp","type","detail"}, all three always.
    json::Json toJson() const;
};

QString encodeHistory(const QList<HistoryEvent>& events);
// Strict, like decodeChecklist.
QList<HistoryEvent> decodeHistory(const QString& text);
// The stored list with one event appended, without reading its entries: a
// list keeps them as stored. Text that is not a list reads as decodeHistory
// does (FormatError).
QString appendHistory(const QString& text, const HistoryEvent& event);

// ---- worked segments ----

// One stretch of time actually worked on a task.
struct CompletedSegment {
    DateTime start;
    DateTime end;

    bool operator==(const CompletedSegment&) const = default;

    // Throws FormatError when start or end is missing or unreadable.
    static CompletedSegment fromJson(const json::Json& value);
    json::Json toJson() const;
};

QString encodeCompletedSegments(const QList<CompletedSegment>& segments);
// Strict, like decodeChecklist.
QList<CompletedSegment> decodeCompletedSegments(const QString& text);
// The time the segments cover, in time order, each moment once: time logged
// by hand and then again by a completion counts once. Overlapping and
// touching segments join; an empty or reversed segment covers nothing.
QList<CompletedSegment> workedSpans(QList<CompletedSegment> segments);
// The summed length of workedSpans.
Duration workedTime(const QList<CompletedSegment>& segments);
// The parts of start..end that no segment covers yet, in time order.
QList<CompletedSegment> uncoveredBy(const QList<CompletedSegment>& segments, const DateTime& start, const DateTime& end);

// ---- comments ----

struct TaskComment {
    QString id;
    QString text; // kept as written, untrimmed
    DateTime at;
    std::optional<DateTime> edited;

    bool operator==(const TaskComment&) const = default;

    // Nothing for a value that is not an object, an empty or non-text id, a
    // blank or non-text text, or an "at" that is missing or unreadable. An
    // unreadable "edited" of any kind only means not edited.
    static std::optional<TaskComment> fromJson(const json::Json& value);
    // {"id","text","at"} always, then "edited" when set.
    json::Json toJson() const;
};

QString encodeComments(const QList<TaskComment>& comments);
// Never throws: blank, malformed or non-array text gives no comments, and an
// entry that does not read is dropped alone.
QList<TaskComment> decodeComments(const QString& text);

// ---- attachments ----

// The attachments column: a JSON array of file paths.
QString encodeAttachments(const QStringList& paths);
// Strict: throws FormatError unless the text is a JSON array of texts.
QStringList decodeAttachments(const QString& text);

// ---- targets ----

// Which checklist a keyboard or tool action goes to: page 1 is the task's
// own page, 2 and up its additional pages.
struct ChecklistTarget {
    QString taskId;
    int page = 1;

    bool operator==(const ChecklistTarget&) const = default;
    // "ChecklistTarget(<task id>, page <n>)"
    QString toString() const;
};

std::size_t qHash(const ChecklistTarget& target, std::size_t seed = 0) noexcept;

} // namespace tavrin::models
