#pragma once

// The one place where a finished export reaches the disk: the task export
// formats and the save step that every export of text or bytes goes through.

#include "data/tables.h"
#include "models/tasks/task_records.h"
#include "platform/base/async.h"
#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tavrin::data {
class AppDatabase;
}
namespace tavrin::sql {
class Executor;
}

namespace tavrin::exchange {

// Tasks by start, earliest first; equal starts keep their order.
QList<data::TaskBlock> byStart(QList<data::TaskBlock> tasks);

// In this order: the member's index picks the builder.
enum class ExportFormat { json, csv, text, markdown, ics };

// "json", "csv", "txt", "md", "ics".
QString extensionOf(ExportFormat format);

class ExportService {
public:
    // Builds the text off the UI thread, then offers it through the save
    // step titled "Export Tavrin timeline". The chosen path, or nothing when
    // the user cancelled.
    static Task<std::optional<QString>> exportToFile(QList<data::TaskBlock> tasks, ExportFormat format,
                                                     QString suggestedName = QStringLiteral("tavrin-export"));
    // Every live task as JSON: the save step first, then the rows are read
    // beside the worker and written to the chosen file as they are read, so
    // no more than a row is held at once. The file is buildJson's text of
    // the tasks by start; a cancelled dialog writes nothing.
    static Task<std::optional<QString>> exportJsonToFile(std::shared_ptr<data::AppDatabase> db,
                                                         QString suggestedName = QStringLiteral("tavrin-export"));
    // Every live task in the format: as exportJsonToFile for JSON, else read
    // first and offered as exportToFile offers them.
    static Task<std::optional<QString>> exportEverything(std::shared_ptr<data::AppDatabase> db, ExportFormat format);
    // The text of the JSON export of the live tasks in pieces, in order.
    static void writeJson(sql::Executor& e, const std::function<void(std::string_view)>& write);
    // The save step for a text, saved as UTF-8.
    static Task<std::optional<QString>> writeText(QString text, QString title, QString extension, QString baseName);
    // The save step: offers the content under the proposed name; when the
    // chosen file is then missing or empty the content is written to it.
    static Task<std::optional<QString>> writeBytes(QByteArray bytes, QString title, QString extension,
                                                   QString baseName);

    // The export text of a format; pure, any thread.
    static QString build(const QList<data::TaskBlock>& tasks, ExportFormat format);
    static QString buildJson(const QList<data::TaskBlock>& tasks);
    static QString buildCsv(const QList<data::TaskBlock>& tasks);
    static QString buildTxt(const QList<data::TaskBlock>& tasks);
    static QString buildMarkdown(const QList<data::TaskBlock>& tasks);
    static QString buildIcs(const QList<data::TaskBlock>& tasks);

    // Base name, "-", the local date as YYYY-MM-DD, ".", extension.
    static QString proposedName(const QString& baseName, const QString& extension, const DateTime& now);

    // One task as the export's ordered object.
    static json::Json _toMap(const data::TaskBlock& block);

    // Quoted when it holds a comma, a double quote or a line feed.
    static QString _csvField(const QString& value);
    // One front-matter value, quoted when YAML could misread it bare.
    static QString _yaml(const QString& value);
    // "Upcoming", "Active", ...
    static QString _stateLabel(models::BlockState state);
    // "Mar 7, 2025 09:00".
    static QString _fmt(const DateTime& time);
    static QString _metadataLine(const data::TaskBlock& block);
    // The description and checklist of one page, each line ending in a line feed.
    static QString _writePage(const QString& description, const QList<models::ChecklistItem>& checklist);
    // At most 75 UTF-16 units per physical line, never inside a surrogate pair.
    static QString _icsFold(const QString& line);
    // YYYYMMDDTHHMMSS of the value's own fields.
    static QString _icsDateTime(const DateTime& time);
};

} // namespace tavrin::exchange
