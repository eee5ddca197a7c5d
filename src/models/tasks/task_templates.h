#pragma once

// Task templates: one task's reusable content, published in share links and
// turned back into a task elsewhere. Building one makes it safe to share:
// checklists unticked, answers and drawn signatures emptied, and references
// to local files dropped and counted.

#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::models {

struct TaskTemplate {
    static constexpr qsizetype kMaxNameLength = 60;
    static constexpr qsizetype kMaxBlurbLength = 140;
    static constexpr int kMaxSeconds = 86400;
    static constexpr int kDefaultSeconds = 1800;
    static constexpr quint32 kDefaultColor = 0xFF888888;

    QString name; // 1 to 60 characters
    std::optional<QString> blurb; // up to 140 characters
    std::optional<QString> by;    // the author
    QString description;
    QStringList checklist;
    quint32 color = kDefaultColor; // ARGB
    int seconds = kDefaultSeconds; // 1 to 86,400
    QStringList tags;
    std::optional<QString> pages;      // the additional pages' JSON text
    std::optional<QString> pageBlocks; // the main page's blocks' JSON text
    qint64 missingFiles = 0;           // files left behind
    DateTime at;                       // when it was made

    bool operator==(const TaskTemplate&) const = default;

    // "v": 1, "name", "blurb"?, "by"?, "description", "checklist", "color",
    // "seconds", "tags" when not empty, "pages"? and "pageBlocks"? as JSON
    // strings, "missingFiles" when above 0, "at" in ISO 8601.
    json::Json toJson() const;
    // Nothing unless value is an object with a "name" text that is not
    // blank. Every other value of the wrong kind or out of range takes its
    // default; "v" is ignored. Never throws.
    static std::optional<TaskTemplate> fromJson(const json::Json& value);
};

// What a task gives a template; the names follow the task's own fields.
struct TemplateSource {
    std::optional<QString> author;
    QString checklistJson = QStringLiteral("[]");
    quint32 color = TaskTemplate::kDefaultColor;
    QString description;
    DateTime createdAt;
    // Files of the task itself that never travel: its attachments, plus one
    // for a voice note and one for a drawing on its canvas.
    qint64 missingFiles = 0;
    std::optional<QString> pageBlocksJson;
    std::optional<QString> pagesJson;
    qint64 seconds = TaskTemplate::kDefaultSeconds;
    QStringList tags;
    QString title;
};

// Page content made fit to share, with the number of local file references
// dropped from it.
struct SharedContent {
    qint64 dropped = 0;
    std::optional<QString> json; // nothing when nothing is left

    bool operator==(const SharedContent&) const = default;
};

class Templates {
public:
    static TaskTemplate from(const TemplateSource& source);

    // White-space runs made one blank, trimmed; nothing when empty; cut to
    // 60 characters (never inside a surrogate pair) without trailing blanks.
    static std::optional<QString> tidyName(const QString& text);
    // As tidyName with 140 characters; nothing for a value that is not text.
    static std::optional<QString> tidyBlurb(const json::Json& value);

    // The non-empty texts of a checklist's items, in order; unreadable text
    // gives none.
    static QStringList _unticked(const QString& checklistJson);
    // The items with a text id, each with "done" false and its other keys
    // kept; unreadable text gives "[]".
    static QString _untickedJson(const QString& checklistJson);

    // Blocks cleaned for sharing: pictures, gallery, file and voice clip
    // links dropped and counted; question answers, ticks and drawn
    // signatures cleared; nested blocks alike. Always written as the bare
    // list. Unreadable text gives (0, nothing).
    static SharedContent sharedBlocks(const std::optional<QString>& pageBlocksJson);
    // Every page with its checklist unticked, its blocks cleaned as above and
    // the pictures, videos and sounds taken off its canvas (counted too); a
    // canvas that does not read is dropped. Unreadable text gives (0,
    // nothing).
    static SharedContent sharedPages(const std::optional<QString>& pagesJson);
};

} // namespace tavrin::models
