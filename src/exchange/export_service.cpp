/*
 * Turns tasks into JSON, sends the other formats to their builders and takes finished exports to
 * the disk. An export of a given list is built on another thread, then passes through writeText to
 * writeBytes, which asks for a path and sees that the content gets there. JSON from the database
 * goes the other way round: the path is asked for first, then the rows are streamed into the file
 * as they are read. Both ways to JSON share _toMap, so a change to an object's keys reaches both.
 */
#include "exchange/export_service.h"

#include "data/app_database.h"
#include "data/live_blocks.h"

#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"
#include "platform/base/off_thread.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/time/clock.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSaveFile>

#include <algorithm>

namespace tavrin::exchange {

using data::TaskBlock;
using json::Json;
namespace X = models::TaskBlockX;

namespace {

Json text(const QString& s) { return json::fromQString(s); }

// An absent value becomes an explicit null, so its key still appears in the object.
Json optionalText(const std::optional<QString>& s) { return s ? text(*s) : Json(nullptr); }

Json time(const DateTime& t) { return text(t.toLocal().toIso8601()); }

Json optionalTime(const std::optional<DateTime>& t) { return t ? time(*t) : Json(nullptr); }

// Padded to eight hex digits, so that a value whose top byte is zero keeps its length: 0x00ff8800
// becomes #00ff8800 and not #ff8800.
QString colorText(quint32 argb) { return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')); }

// A stored text made only of blanks counts as absent.
bool hasText(const std::optional<QString>& s) { return s && !s->trimmed().isEmpty(); }

} // namespace

QString extensionOf(ExportFormat format)
{
    switch (format) {
    case ExportFormat::json: return QStringLiteral("json");
    case ExportFormat::csv: return QStringLiteral("csv");
    case ExportFormat::text: return QStringLiteral("txt");
    case ExportFormat::markdown: return QStringLiteral("md");
    case ExportFormat::ics: return QStringLiteral("ics");
    }
    // Each member has returned above, so this serves just a value from outside the enum, such as a
    // cast number.
    return QStringLiteral("txt");
}

QList<TaskBlock> byStart(QList<TaskBlock> tasks)
{
    // Sorts the by-value parameter, so the caller's list keeps its own order.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const TaskBlock& a, const TaskBlock& b) { return a.start < b.start; });
    return tasks;
}

QString ExportService::_stateLabel(models::BlockState state) { return models::BlockStateX::label(state); }

QString ExportService::_fmt(const DateTime& time)
{
    const DateTime local = time.toLocal();
    return models::formatDateYear(local) + QLatin1Char(' ') + models::formatClock(local);
}

QString ExportService::proposedName(const QString& baseName, const QString& extension, const DateTime& now)
{
    // The date is taken after the change to local time, since near midnight the UTC day can differ
    // from the user's. The base tavrin-export with json gives a name like
    // tavrin-export-2025-03-07.json.
    return baseName + QLatin1Char('-') + now.toLocal().toDateKey() + QLatin1Char('.') + extension;
}

Json ExportService::_toMap(const TaskBlock& b)
{
    Json checklist = Json::array();
    for (const auto& item : X::checklist(b))
        checklist.push_back(Json{{"text", text(item.text)}, {"done", item.done}});
    Json comments = Json::array();
    for (const auto& c : X::comments(b))
        comments.push_back(Json{{"text", text(c.text)}, {"at", time(c.at)}});
    Json attachments = Json::array();
    for (const auto& path : X::attachments(b))
        attachments.push_back(text(path));
    Json tags = Json::array();
    for (const auto& tag : X::tags(b))
        tags.push_back(text(tag));
    Json properties = Json::array();
    for (const auto& p : X::properties(b))
        properties.push_back(p.toJson());
    Json history = Json::array();
    for (const auto& e : X::history(b))
        history.push_back(Json{{"timestamp", time(e.timestamp)}, {"type", text(models::toName(e.type))},
                               {"detail", text(e.detail)}});

    // The object keeps its keys in the order they are first set, so the order of these lines is
    // the order in the exported file. The lists decoded above are moved in at their places and
    // must not be used after that.
    Json m = Json::object();
    m["id"] = text(b.id);
    m["title"] = text(b.title);
    m["description"] = text(b.description);
    m["start"] = time(b.start);
    m["end"] = time(b.end);
    m["originalPlannedSeconds"] = b.originalPlannedSeconds;
    m["actualDurationSeconds"] = X::actualDuration(b).inSeconds();
    m["state"] = text(models::toName(X::blockState(b)));
    m["completion"] = double(X::computedProgress(b));
    m["rating"] = b.rating ? Json(*b.rating) : Json(nullptr);
    m["color"] = text(colorText(X::color(b)));
    m["checklist"] = std::move(checklist);
    m["comments"] = std::move(comments);
    m["attachments"] = std::move(attachments);
    // Only whether a voice note or a canvas is there gets exported, not the path or the strokes.
    m["hasVoiceNote"] = hasText(b.voiceNotePath);
    m["hasCanvas"] = hasText(b.canvasStrokesJson);
    // The pages go out as their stored JSON text inside a string, without being decoded. When the
    // column is null the key is left out, unlike rating, dueAt and the optional ids, which are
    // written as null.
    if (b.additionalPagesJson)
        m["pages"] = text(*b.additionalPagesJson);
    if (b.pageBlocksJson)
        m["pageBlocks"] = text(*b.pageBlocksJson);
    m["rootTaskId"] = text(b.rootTaskId);
    m["isSplitSegment"] = X::isSplitSegment(b);
    m["recurrenceId"] = optionalText(b.recurrenceId);
    m["groupId"] = optionalText(b.groupId);
    m["highFocus"] = b.highFocus;
    m["excludeFromLearning"] = b.excludeFromLearning;
    m["tags"] = std::move(tags);
    m["properties"] = std::move(properties);
    m["priority"] = text(models::toName(X::taskPriority(b)));
    m["dueAt"] = optionalTime(b.dueAt);
    m["history"] = std::move(history);
    m["createdAt"] = time(b.createdAt);
    m["updatedAt"] = time(b.updatedAt);
    return m;
}

QString ExportService::buildJson(const QList<TaskBlock>& tasks)
{
    Json list = Json::array();
    for (const auto& b : tasks)
        list.push_back(_toMap(b));
    return json::writeIndentedQ(list);
}

void ExportService::writeJson(sql::Executor& e, const std::function<void(std::string_view)>& write)
{
    // The pieces of writeIndented's text of the whole list: each task is
    // written as the one item of a list, which puts it one level deep as in
    // the whole, and taken out of its brackets.
    static constexpr std::string_view kOpen = "[\n  ";
    static constexpr std::string_view kClose = "\n]";
    bool first = true;
    data::q::forEachLiveBlock(e, [&](const TaskBlock& b) {
        Json one = Json::array();
        one.push_back(_toMap(b));
        const std::string text = json::writeIndented(one);
        // The separator goes before a task rather than after it, because the loop can't know which
        // row is the last.
        write(first ? kOpen : std::string_view(",\n  "));
        first = false;
        // Cuts the list's own brackets off both ends. kOpen has 4 characters and kClose 2, so of a
        // text of 100 the 94 from position 4 are passed on. This holds only while writeIndented
        // indents by two blanks, and both constants must follow it if that changes.
        write(std::string_view(text).substr(kOpen.size(), text.size() - kOpen.size() - kClose.size()));
    });
    // Without any row the opening bracket was never written, so the empty list is written whole
    // here.
    write(first ? std::string_view("[]") : std::string_view("\n]"));
}

QString ExportService::build(const QList<TaskBlock>& tasks, ExportFormat format)
{
    // There is no default label, so a compiler can point out a new format that has no case yet. A
    // value outside the enum falls through to the throw.
    switch (format) {
    case ExportFormat::json:
        return buildJson(tasks);
    case ExportFormat::csv:
        return buildCsv(tasks);
    case ExportFormat::text:
        return buildTxt(tasks);
    case ExportFormat::markdown:
        return buildMarkdown(tasks);
    case ExportFormat::ics:
        return buildIcs(tasks);
    }
    throw InvalidArgument(QStringLiteral("Export as .") + extensionOf(format) + QStringLiteral(" is not available yet."));
}

Task<std::optional<QString>> ExportService::exportToFile(QList<TaskBlock> tasks, ExportFormat format,
                                                         QString suggestedName)
{
    // Decoding every row's columns of a large export would stall the UI.
    QString content = co_await offThread([tasks = std::move(tasks), format] { return build(tasks, format); });
    // The text has to be complete by now, as writeBytes hands the content to the dialog along with
    // the proposed name.
    co_return co_await writeText(std::move(content), QStringLiteral("Export Tavrin timeline"), extensionOf(format),
                                 std::move(suggestedName));
}

Task<std::optional<QString>> ExportService::exportJsonToFile(std::shared_ptr<data::AppDatabase> db,
                                                             QString suggestedName)
{
    const QString extension = extensionOf(ExportFormat::json);
    // The last member of the request is empty where writeBytes passes its content: nothing has
    // been read yet, so the dialog is asked only for a path and the writing is done below.
    const auto chosen = co_await desktop::FileDialogs::current()->save(desktop::SaveRequest{
        QStringLiteral("Export Tavrin timeline"), proposedName(suggestedName, extension, Clock::current().now()),
        extension, std::nullopt});
    if (!chosen)
        co_return std::nullopt;
    // A read of its own, so that the writes of the app go on meanwhile.
    const std::shared_ptr<data::AppDatabase> reader = db->readingView();
    // Ends the reading on each way out from here, a thrown write error included. The guard holds
    // its own shared pointer, so the view still exists when it runs.
    const auto ended = qScopeGuard([reader] { reader->endReading(); });
    co_await reader->run([path = *chosen](sql::Executor& e) {
        // Replaced only once whole: a failed export leaves the file as it was.
        QSaveFile file(path);
        // Makes the error at the moment of the call, so that errorString describes the step that
        // has just failed.
        const auto failed = [&] {
            return Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
        };
        if (!file.open(QIODevice::WriteOnly))
            throw failed();
        // A throw from this callback leaves through writeJson and skips the commit; the QSaveFile
        // then discards its temporary file when it is destroyed. A short write counts as a failure
        // too.
        writeJson(e, [&](std::string_view piece) {
            if (file.write(piece.data(), qint64(piece.size())) != qint64(piece.size()))
                throw failed();
        });
        // Buffered data is flushed here before the temporary file takes the chosen name, so a full
        // disk may show up only at this step.
        if (!file.commit())
            throw failed();
        return true;
    });
    co_return chosen;
}

Task<std::optional<QString>> ExportService::exportEverything(std::shared_ptr<data::AppDatabase> db, ExportFormat format)
{
    // Split off before any row is read, so that a JSON export doesn't hold the whole table in
    // memory. The other builders take a complete list.
    if (format == ExportFormat::json)
        co_return co_await exportJsonToFile(std::move(db));
    QList<TaskBlock> tasks = co_await db->getAllBlocks();
    co_return co_await exportToFile(std::move(tasks), format);
}

Task<std::optional<QString>> ExportService::writeText(QString text, QString title, QString extension,
                                                      QString baseName)
{
    co_return co_await writeBytes(text.toUtf8(), std::move(title), std::move(extension), std::move(baseName));
}

Task<std::optional<QString>> ExportService::writeBytes(QByteArray bytes, QString title, QString extension,
                                                       QString baseName)
{
    const DateTime now = Clock::current().now();
    auto dialogs = desktop::FileDialogs::current();
    // The bytes are passed without a move because the write below may still need them; QByteArray
    // shares its data, so this doesn't duplicate the content.
    const auto chosen = co_await dialogs->save(
        desktop::SaveRequest{std::move(title), proposedName(baseName, extension, now), extension, bytes});
    if (!chosen)
        co_return std::nullopt;
    const QString path = *chosen;
    // Checks and writes on another thread, so that a slow disk doesn't hold up the caller's. The
    // path is copied into the lambda because it is still returned afterwards.
    co_await offThread([path, bytes = std::move(bytes)] {
        const QFileInfo info(path);
        // A dialog that wrote the content has left a non-empty file.
        if (!info.exists() || info.size() == 0)
            desktop::writeFileWhole(path, bytes);
        return true;
    });
    co_return path;
}

} // namespace tavrin::exchange
