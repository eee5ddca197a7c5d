/*
 * Handlers for the daily note, the page canvases and the boards, plus the two builders that pair
 * them with tool names, descriptions and input schemas. A handler looks up its task or day, checks
 * its arguments, then reads through the repository's database or writes through the repository,
 * and answers with plain text. Bad arguments end the call with RpcInvalidParams before the write
 * starts. Canvas additions share changeCanvas, which edits the canvas as stored at write time, so
 * new notes and images get their place inside that edit and the reply reads it back from the
 * returned task. Board handlers treat an absent task id as the standalone moodboard.
 */
#include "mcp/tavrix_canvas_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/board/board_kinds.h"
#include "models/board/board_rules.h"
#include "models/board/canvas_content.h"
#include "models/pages/block_page.h"
#include "models/time/formatting.h"
#include "platform/files/attachment_store.h"
#include "state/repository/task_repository_moodboard.h"
#include "state/repository/task_repository_pages.h"

#include <QSet>
#include <QStringList>
#include <QUuid>

#include <cmath>

namespace tavrin::mcp {

namespace {

using data::TaskBlock;
using models::BoardItemKind;
using models::CanvasContent;
using models::CanvasPoint;
using Repo = std::shared_ptr<state::TaskRepository>;

// Smallest distance, in canvas units, between a tested point and a note's position. The comparison
// is strict: a note 17.9 away blocks the point, one exactly 18 away does not.
constexpr double kNoteClearance = 18.0;
// Added to x and y together, so one move is about 33.9 units long diagonally. That clears a note
// lying exactly on the tested point.
constexpr double kCanvasStep = 24.0;
// Caps the search on a crowded canvas. The farthest shift is 20 * 24 = 480 on each axis, so from
// (40, 40) the search ends at (520, 520) at the latest.
constexpr int kCanvasTries = 20;
// Used when a call gives no position, for canvas notes and images and for board cards alike.
const CanvasPoint kDropPoint{40.0, 40.0};

// Handlers create the id before the write, so that they can find their own item again in the
// canvas that comes back.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Works on its own copy and cuts whitespace from the end only. The end > 0 test comes before the
// index, so an empty or all-blank text ends as an empty one without reading in front of its first
// character.
QString trimmedEnd(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    text.truncate(end);
    return text;
}

// Starts with a space so that callers can append it straight after a name or a quoted text.
QString at(const CanvasPoint& p)
{
    return QStringLiteral(" at (") + roundedText(p.x) + QStringLiteral(", ") + roundedText(p.y) + QStringLiteral(")");
}

// ---- daily note ----

Task<QString> getDailyNote(Repo repo, Json args)
{
    // Without a date, reading and writing both fall back to the current day, so a dateless
    // set_daily_note and get_daily_note meet on the same note unless the day changes between them.
    const DateTime day = optionalDate(args, "date").value_or(DateTime::now());
    const auto note = co_await repo->database()->getDailyNote(day);
    // A day without a note and a day whose note is only whitespace both end as empty text here,
    // and so get the same "No note" reply. The trimming affects the reply, not the stored note.
    const QString text = note ? note->description.trimmed() : QString();
    if (text.isEmpty())
        co_return QStringLiteral("No note for ") + models::formatDateYear(day) + QStringLiteral(".");
    co_return models::formatDateYear(day) + QStringLiteral(":\n") + text;
}

// Like the other handlers, this is a coroutine that takes repo and args by value. The coroutine
// frame then owns both, and they stay valid across each co_await even when the caller's copies are
// gone.
Task<QString> setDailyNote(Repo repo, Json args)
{
    const QString text = requiredString(args, "text", true);
    const DateTime day = optionalDate(args, "date").value_or(DateTime::now());
    // Hands over the full new text. Nothing of the old note is read or merged here, so a caller
    // who wants to append has to send the old text along.
    co_await repo->setDailyNote(text, day);
    co_return QStringLiteral("Saved the note for ") + models::formatDateYear(day) + QStringLiteral(".");
}

// ---- canvas ----

// "page", 1 unless given, within the task's pages.
int canvasPage(const TaskBlock& task, const Json& args)
{
    const qint64 page = optionalInt(args, "page").value_or(1);
    const int count = models::TaskBlockX::pageCount(task);
    // The range is tested on the 64-bit value, before the narrowing to int below. A page of
    // 4294967297 is refused here, where narrowing first could have turned it into page 1.
    if (page < 1 || page > count)
        throw RpcInvalidParams(pageRangeText(task.title, count));
    return int(page);
}

// The stored canvas of a page as text, or nothing if the page has none. Expects a page number that
// canvasPage has already checked.
std::optional<QString> canvasJsonFor(const TaskBlock& task, int page)
{
    // The first page's canvas is kept on the task itself; later pages keep theirs in the
    // additional pages list.
    if (page < 2)
        return task.canvasStrokesJson;
    const auto pages = models::TaskBlockX::additionalPages(task);
    // The list starts with page 2, so page 2 is index 0 and page 5 is index 3. A page past the end
    // of the list reads as having no canvas, which keeps the index within bounds.
    return page - 2 < pages.size() ? pages[page - 2].canvasStrokesJson : std::nullopt;
}

// Decodes what this copy of the task holds. To see the result of a write, pass the task that
// changeCanvas returned, not the one read before it.
CanvasContent canvasOf(const TaskBlock& task, int page)
{
    return CanvasContent::decode(canvasJsonFor(task, page));
}

// Both of x and y, or neither.
std::optional<CanvasPoint> optionalPosition(const Json& args)
{
    const auto x = optionalDouble(args, "x");
    const auto y = optionalDouble(args, "y");
    // Compares presence, not value, so 0 counts as a given coordinate. Passing x = 0 alone is
    // refused; x = 0 with y = 0 is the origin. After this test, looking at x alone is enough to
    // know about both.
    if (x.has_value() != y.has_value())
        throw RpcInvalidParams(QStringLiteral("Pass both x and y, or neither."));
    if (!x)
        return std::nullopt;
    return CanvasPoint{*x, *y};
}

// From the wanted point in steps of (24, 24) while a text note lies closer
// than 18; the 20th step is taken untested.
CanvasPoint freeCanvasSpot(const CanvasContent& canvas, CanvasPoint wanted)
{
    // Only text notes can block a point. Ink strokes and images are not looked at, so they do not
    // push a new item aside.
    const auto taken = [&canvas](const CanvasPoint& p) {
        for (const auto& note : canvas.texts) {
            if (std::hypot(note.position.x - p.x, note.position.y - p.y) < kNoteClearance)
                return true;
        }
        return false;
    };
    // The count is tested first, so after the 20th move the point is accepted without another look
    // at the notes. Example: with one note at (40, 40) and (40, 40) wanted, the distance is 0, the
    // point moves to (64, 64), the distance is now about 33.9, and the search stops after one
    // move.
    for (int moves = 0; moves < kCanvasTries && taken(wanted); ++moves)
        wanted = CanvasPoint{wanted.x + kCanvasStep, wanted.y + kCanvasStep};
    return wanted;
}

// Names the page and task in replies, as in: page 2 of, followed by the quoted title.
QString canvasName(int page, const TaskBlock& task)
{
    return QStringLiteral("page ") + QString::number(page) + QStringLiteral(" of ") + quoted(task.title);
}

// Adds to the canvas as stored when the write runs, so that overlapping
// additions all land; the task as written.
Task<TaskBlock> changeCanvas(Repo repo, TaskBlock task, int page, std::function<void(CanvasContent&)> change)
{
    // Of the task passed in, only the id goes into the write; its canvas may be out of date by
    // now. The change function is moved into the callback, which therefore owns it for as long as
    // the repository keeps the callback.
    const auto written = co_await repo->editPageCanvas(
        task.id, page, [change = std::move(change)](const std::optional<QString>& stored) {
            // The whole canvas is decoded, changed and encoded again, and the result replaces the
            // stored text. A change function must therefore leave alone what it does not mean to
            // alter; the callers here only append.
            CanvasContent canvas = CanvasContent::decode(stored);
            change(canvas);
            return canvas.encode();
        });
    // An empty result is reported as an unknown task. The handlers did find the task earlier, but
    // they have awaited since then, so that lookup does not settle the matter here.
    if (!written)
        throw RpcInvalidParams(QStringLiteral("No task with id ") + quoted(task.id) +
                               QStringLiteral(". Use list_tasks or search_tasks to find one."));
    co_return *written;
}

Task<QString> getCanvas(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    // The page can be checked only once the task is known, because the upper limit is that task's
    // own page count.
    const int page = canvasPage(task, args);
    const CanvasContent canvas = canvasOf(task, page);
    // A canvas with nothing on it gets a reply of its own, so the "No text notes." line further
    // down means that there is something else on the canvas.
    if (!canvas.hasContent())
        co_return QStringLiteral("Canvas on ") + canvasName(page, task) + QStringLiteral(" is empty.");
    QStringList lines{QStringLiteral("Canvas on ") + canvasName(page, task) + QStringLiteral(":")};
    if (canvas.texts.isEmpty()) {
        lines.append(QStringLiteral("No text notes."));
    } else {
        lines.append(QStringLiteral("Text notes:"));
        // The id in brackets tells apart notes with the same text.
        for (const auto& note : canvas.texts)
            lines.append(QStringLiteral("  [") + note.id + QStringLiteral("] ") + quoted(note.text) + at(note.position));
    }
    // Strokes and images are reported as counts, and a count of zero adds no line at all.
    if (!canvas.strokes.isEmpty())
        lines.append(plural(canvas.strokes.size(), QStringLiteral("ink stroke")) + QStringLiteral("."));
    if (!canvas.images.isEmpty())
        lines.append(plural(canvas.images.size(), QStringLiteral("image")) + QStringLiteral("."));
    co_return trimmedEnd(lines.join(QLatin1Char('\n')));
}

// Where the item of that id ended up.
template <typename Item>
CanvasPoint positionOf(const QList<Item>& items, const QString& id, CanvasPoint fallback)
{
    // Takes the first match. The fallback is returned when the id is not in the list, so the reply
    // can still name the wanted point. The template serves text notes and images alike, since it
    // needs only an id and a position.
    for (const Item& item : items) {
        if (item.id == id)
            return item.position;
    }
    return fallback;
}

// The arguments are checked first, then the note is added, then its final place is read back. Two
// calls without a position on an empty canvas land at (40, 40) and (64, 64), even if both read the
// task before either wrote.
Task<QString> addCanvasNote(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const int page = canvasPage(task, args);
    const QString text = requiredString(args, "text");
    const CanvasPoint wanted = optionalPosition(args).value_or(kDropPoint);
    const QString id = newId();
    // The callback captures copies, so it does not depend on this handler's locals when the
    // repository runs it.
    const TaskBlock written = co_await changeCanvas(repo, task, page, [id, text, wanted](CanvasContent& canvas) {
        models::CanvasTextItem note;
        note.id = id;
        // The spot is chosen against the canvas as it is at write time, which may hold notes that
        // the task read above did not have. It has to come before the append, or the new note
        // would block its own position.
        note.position = freeCanvasSpot(canvas, wanted);
        note.text = text;
        canvas.texts.append(note);
    });
    // The wanted point may have been nudged inside the callback, so the reply takes the position
    // from the written canvas.
    const CanvasPoint spot = positionOf(canvasOf(written, page).texts, id, wanted);
    co_return QStringLiteral("Added a note to the canvas on ") + canvasName(page, task) + at(spot) + QStringLiteral(".");
}

// The error message lists the names from CanvasToolX::values(), so it follows the tools defined
// there. The enum in the add_canvas_shape schema is written out by hand and has to be kept in step
// with them.
models::CanvasTool requiredCanvasTool(const Json& args)
{
    const QString name = requiredString(args, "tool");
    if (const auto tool = models::CanvasToolX::fromName(name))
        return *tool;
    QStringList names;
    for (const auto tool : models::CanvasToolX::values())
        names.append(models::CanvasToolX::toName(tool));
    throw RpcInvalidParams(quoted(QStringLiteral("tool")) + QStringLiteral(" must be one of: ") +
                           names.join(QStringLiteral(", ")));
}

QList<CanvasPoint> requiredPoints(const Json& args)
{
    const Json* points = json::member(args, "points");
    // Missing, not an array and empty share one message. Callers can rely on getting at least one
    // point.
    if (!points || !points->is_array() || points->empty())
        throw RpcInvalidParams(quoted(QStringLiteral("points")) +
                               QStringLiteral(" is required and must be a non-empty array of {x, y}"));
    QList<CanvasPoint> out;
    for (std::size_t i = 0; i < points->size(); ++i) {
        const Json& p = (*points)[i];
        // Membership is looked up only in an object. For any other element both pointers stay null
        // and the check below rejects it.
        const Json* x = p.is_object() ? json::member(p, "x") : nullptr;
        const Json* y = p.is_object() ? json::member(p, "y") : nullptr;
        // One bad element rejects the whole call. Integers and fractions both pass; a number sent
        // as a string does not. The index in the message counts from 0, so points[1] is the second
        // point.
        if (!x || !y || !x->is_number() || !y->is_number())
            throw RpcInvalidParams(QStringLiteral("points[%1] must be an object with numeric ").arg(i) +
                                   quoted(QStringLiteral("x")) + QStringLiteral(" and ") + quoted(QStringLiteral("y")));
        out.append(CanvasPoint{x->get<double>(), y->get<double>()});
    }
    return out;
}

Task<QString> addCanvasShape(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const int page = canvasPage(task, args);
    const models::CanvasTool tool = requiredCanvasTool(args);
    const QList<CanvasPoint> points = requiredPoints(args);
    const QString toolName = models::CanvasToolX::toName(tool);
    // requiredPoints has already refused an empty array, so what this catches is a single point.
    if (tool == models::CanvasTool::pen && points.size() < 2)
        throw RpcInvalidParams(quoted(QStringLiteral("points")) +
                               QStringLiteral(" needs at least two points for a pen stroke."));
    // Line, arrow, rect and ellipse are stretched between two corners, so a third point is
    // refused, not dropped.
    if (tool != models::CanvasTool::pen && points.size() != 2)
        throw RpcInvalidParams(quoted(QStringLiteral("points")) +
                               QStringLiteral(" needs exactly two points (start corner, end corner) for a ") + toolName +
                               QStringLiteral(" shape."));
    models::CanvasStroke stroke;
    stroke.points = points;
    stroke.tool = tool;
    // The low 32 bits are the colour, as the canvas itself reads it.
    stroke.color = quint32(optionalInt(args, "color").value_or(models::kDefaultCanvasInk));
    stroke.width = optionalDouble(args, "width").value_or(2.4);
    // A stroke is stored at exactly the points given, with no nudging, so there is no final
    // position to read back and the returned task is not needed. A missing task still throws from
    // within changeCanvas.
    co_await changeCanvas(repo, task, page, [stroke](CanvasContent& canvas) { canvas.strokes.append(stroke); });
    co_return QStringLiteral("Drew a ") + toolName + QStringLiteral(" on the canvas on ") + canvasName(page, task) +
        QStringLiteral(".");
}

Task<QString> addCanvasImage(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const int page = canvasPage(task, args);
    const QString path = requiredString(args, "path");
    // Checked before the write, so a mistyped path leaves the canvas unchanged. The canvas item
    // receives the path; the picture itself is not read here.
    if (!AttachmentStore::exists(path))
        throw RpcInvalidParams(QStringLiteral("No file at ") + quoted(path) + QStringLiteral("."));
    const CanvasPoint wanted = optionalPosition(args).value_or(kDropPoint);
    // The two sizes default separately. Passing only a width of 320 gives 320 by 120; no
    // proportion is worked out from the picture.
    const double width = optionalDouble(args, "width").value_or(160.0);
    const double height = optionalDouble(args, "height").value_or(120.0);
    const QString id = newId();
    const TaskBlock written =
        co_await changeCanvas(repo, task, page, [id, path, wanted, width, height](CanvasContent& canvas) {
            models::CanvasImageItem image;
            image.id = id;
            // Uses the same search as notes: the image's position is moved away from nearby text
            // notes, and its width and height play no part in that.
            image.position = freeCanvasSpot(canvas, wanted);
            image.width = width;
            image.height = height;
            image.path = path;
            canvas.images.append(image);
        });
    // Searches the images this time, not the texts, since that is the list the id was added to.
    const CanvasPoint spot = positionOf(canvasOf(written, page).images, id, wanted);
    co_return QStringLiteral("Added an image to the canvas on ") + canvasName(page, task) + at(spot) +
        QStringLiteral(".");
}

// ---- boards ----

QString boardName(const std::optional<TaskBlock>& owner)
{
    // No owner stands for the standalone board, the same meaning an absent board id has in the
    // handlers below.
    return owner ? quoted(owner->title) + QStringLiteral("'s board") : QStringLiteral("the moodboard");
}

// The stored kind goes through parse and back to a name, so replies use the same spelling as
// describeBoardItem.
QString kindName(const data::BoardItem& item)
{
    return models::BoardItemKindX::toName(models::BoardItemKindX::parse(item.kind));
}

// One line of the get_board listing. A note labelled Ideas reads as its id in brackets, the word
// note, a dash, "Ideas: ", the content and then the position. Without a label, or with a blank
// one, the content follows the dash directly.
QString describeBoardItem(const data::BoardItem& item)
{
    const BoardItemKind kind = models::BoardItemKindX::parse(item.kind);
    const QString label = item.label.trimmed();
    QString content;
    // There is no default branch, so a kind added without a case of its own would be listed with
    // empty content.
    switch (kind) {
    case BoardItemKind::image:
        content = QStringLiteral("(image: ") + item.content + QStringLiteral(")");
        break;
    case BoardItemKind::task:
        // The content of a task card is the id of the linked task. It is shown as it is, without
        // looking up that task's title.
        content = QStringLiteral("(linked task ") + item.content + QStringLiteral(")");
        break;
    case BoardItemKind::file:
        content = QStringLiteral("(file: ") + item.content + QStringLiteral(")");
        break;
    // A section has no content to show; its title is the label, which is put in front of this
    // text.
    case BoardItemKind::section:
        content = QStringLiteral("(section)");
        break;
    case BoardItemKind::link:
    case BoardItemKind::note:
    case BoardItemKind::comment:
        content = item.content;
        break;
    }
    return QStringLiteral("  [") + item.id + QStringLiteral("] ") + models::BoardItemKindX::toName(kind) +
        QStringLiteral(" \u2014 ") + (label.isEmpty() ? QString() : label + QStringLiteral(": ")) + content +
        at(CanvasPoint{item.x, item.y});
}

Task<QString> getBoard(Repo repo, Json args)
{
    const auto owner = co_await optionalBlock(*repo->database(), args);
    // A null board id asks for the moodboard's cards; otherwise the owner's id selects its board.
    const std::optional<QString> board = owner ? std::optional(owner->id) : std::nullopt;
    const QList<data::BoardItem> items = co_await repo->database()->getBoardItems(board);
    // Returning here also skips the connections, since none could have both ends on a board
    // without cards.
    if (items.isEmpty())
        co_return QStringLiteral("Board for ") + boardName(owner) + QStringLiteral(" is empty.");
    // Has to be complete before the connections are filtered, because a connection may point to a
    // card that comes later in the list.
    QSet<QString> here;
    QStringList lines{QStringLiteral("Board for ") + boardName(owner) + QStringLiteral(":")};
    for (const auto& item : items) {
        here.insert(item.id);
        lines.append(describeBoardItem(item));
    }
    QStringList ropes;
    // The query takes no board, so what it returns has to be narrowed down to this one.
    for (const auto& c : co_await repo->database()->getBoardConnections()) {
        // Both ends must be on this board. A connection with only one end here would name an id
        // that the listing above does not contain.
        if (!here.contains(c.fromItemId) || !here.contains(c.toItemId))
            continue;
        const QString label = c.label.trimmed();
        // Without a label the two halves meet as an arrow, a --> b. With one, the quoted label
        // stands between the dash and the arrowhead, so the direction from first to second card
        // stays readable.
        ropes.append(QStringLiteral("  ") + c.fromItemId + QStringLiteral(" -") +
                     (label.isEmpty() ? QString() : QLatin1Char(' ') + quoted(label)) + QStringLiteral("-> ") +
                     c.toItemId);
    }
    if (!ropes.isEmpty()) {
        lines.append(QStringLiteral("Connections:"));
        lines.append(ropes);
    }
    co_return trimmedEnd(lines.join(QLatin1Char('\n')));
}

// Unlike the canvas tools, the kinds in this message are written out by hand. A new kind has to be
// added here and in the add_board_item schema as well.
BoardItemKind requiredBoardItemKind(const Json& args)
{
    const QString name = requiredString(args, "kind");
    if (const auto kind = models::BoardItemKindX::fromName(name))
        return *kind;
    throw RpcInvalidParams(quoted(QStringLiteral("kind")) +
                           QStringLiteral(" must be one of: note, link, task, image, file, section, comment"));
}

Task<QString> addBoardItem(Repo repo, Json args)
{
    const auto owner = co_await optionalBlock(*repo->database(), args);
    const BoardItemKind kind = requiredBoardItemKind(args);
    const QString kindText = models::BoardItemKindX::toName(kind);
    const QString content = optionalString(args, "content").value_or(QString());
    // Whitespace alone does not count as content, but the trimming is only for this test; the card
    // gets the text as it was sent. A section may leave content out, since its title goes in the
    // label.
    if (kind != BoardItemKind::section && content.trimmed().isEmpty())
        throw RpcInvalidParams(quoted(QStringLiteral("content")) + QStringLiteral(" is required for a ") + kindText +
                               QStringLiteral(" card."));
    // For image and file cards the content is a local path, so it has to exist before the card is
    // made. For the other kinds it is a text, a URL or a task id, and this test does not apply.
    if ((kind == BoardItemKind::image || kind == BoardItemKind::file) && !AttachmentStore::exists(content))
        throw RpcInvalidParams(QStringLiteral("No file at ") + quoted(content) + QStringLiteral("."));
    const QString label = optionalString(args, "label").value_or(QString());
    const CanvasPoint wanted = optionalPosition(args).value_or(kDropPoint);
    const std::optional<QString> board = owner ? std::optional(owner->id) : std::nullopt;
    // No free spot is searched for here, unlike on the canvas: the wanted point goes to the
    // repository along with the card. The returned item supplies the id that the reply needs.
    const data::BoardItem item = co_await repo->addBoardItem(board, kind, wanted, content, label);
    co_return QStringLiteral("Added a ") + kindText + QStringLiteral(" card ") +
        quoted(label.isEmpty() ? content : label) + QStringLiteral(" to ") + boardName(owner) + QStringLiteral(" [") +
        item.id + QStringLiteral("].");
}

// The card is read before it is deleted, for two reasons: an unknown id can be refused with a
// hint, and the reply still needs the kind and label once the card is gone.
Task<QString> removeBoardItem(Repo repo, Json args)
{
    const QString id = requiredString(args, "itemId");
    const auto item = co_await repo->database()->getBoardItem(id);
    if (!item)
        throw RpcInvalidParams(QStringLiteral("No board card with id ") + quoted(id) +
                               QStringLiteral(". Use get_board to find one."));
    co_await repo->deleteBoardItem(item->id);
    const QString label = item->label.trimmed();
    co_return QStringLiteral("Removed the ") + kindName(*item) + QStringLiteral(" card") +
        (label.isEmpty() ? QString() : QLatin1Char(' ') + quoted(label)) + QStringLiteral(" from the board.");
}

// The description is a parameter because get_canvas explains pages at length, while the tools that
// add to a canvas share the short text in kCanvasPage. It is converted from UTF-8, as some of
// these texts contain a long dash.
Json pageProperty(const char* description)
{
    return schemaProperty("integer", QString::fromUtf8(description));
}

// The x of a drop point on a canvas (nudged clear of notes) or a board (of cards).
Json xProperty(const char* surface, const char* clearOf)
{
    return schemaProperty("number", QStringLiteral("Horizontal position in %1 units. Omit both x and y to drop it near "
                                                   "the top-left, nudged clear of any %2 already there.")
                                        .arg(QString::fromUtf8(surface), QString::fromUtf8(clearOf)));
}

// Leaves out what happens without a position, because the x description already covers both
// coordinates.
Json yProperty(const char* surface)
{
    return schemaProperty("number", QStringLiteral("Vertical position in %1 units.").arg(QString::fromUtf8(surface)));
}

const char* const kCanvasPage = "Which page's canvas (1-based). Defaults to 1.";

} // namespace

// Neither tool requires a date, which matches the fallback to the current day in the handlers.
// Only set_daily_note has a required argument, its text.
std::vector<McpTool> buildTavrixDailyNoteTools(std::shared_ptr<state::TaskRepository> repo)
{
    std::vector<McpTool> tools;
    tools.push_back(McpTool{QStringLiteral("get_daily_note"),
                            QStringLiteral("Read the free-form note for a given day. This is where thoughts go that "
                                           "aren't attached to any particular task."),
                            inputSchema({{"date", schemaProperty("string", QStringLiteral("ISO 8601 date (e.g. "
                                                                                          "2026-08-17). Defaults to "
                                                                                          "today."))}}),
                            readHandlerOf(repo, &getDailyNote)});
    tools.push_back(McpTool{QStringLiteral("set_daily_note"),
                            QStringLiteral("Write the free-form note for a day, replacing whatever was there. Read it "
                                           "first with get_daily_note if you mean to append."),
                            inputSchema({{"text", schemaProperty("string", QStringLiteral("The note text."))},
                                         {"date", schemaProperty("string", QStringLiteral("ISO 8601 date. Defaults "
                                                                                          "to today."))}},
                                        {"text"}),
                            handlerOf(repo, &setDailyNote)});
    return tools;
}

std::vector<McpTool> buildTavrixCanvasTools(std::shared_ptr<state::TaskRepository> repo)
{
    // Holds repo by reference, which is fine only because the lambda is used while this function
    // runs and is not kept in the tools it builds.
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    // Schema for one element of the points array in add_canvas_shape. It requires both coordinates
    // as numbers, the same condition requiredPoints enforces on the actual call.
    const Json point = inputSchema({{"x", Json{{"type", "number"}}}, {"y", Json{{"type", "number"}}}}, {"x", "y"});
    std::vector<McpTool> tools;
    tools.push_back(tool("get_canvas",
                         "Read a task's canvas \u2014 its freehand sketch surface \u2014 without a screenshot. Reports "
                         "every text note verbatim with its position, plus how much ink and how many pictures are on "
                         "it. Call this before add_canvas_note to see what is already there.",
                         inputSchema({{"id", idProperty()},
                                      {"page", pageProperty("Which page's canvas (1-based) \u2014 a task can have more "
                                                            "than one page, each with its own canvas. Defaults to 1. "
                                                            "See list_pages for how many exist.")}},
                                     {"id"}),
                         &getCanvas));
    // x and y are both listed as optional. That they belong together is not part of the required
    // list; optionalPosition refuses a call that has only one of them.
    tools.push_back(tool("add_canvas_note",
                         "Add a text note to a task's canvas \u2014 the same 'type anywhere' tool the canvas editor "
                         "has. Existing ink, notes and pictures are kept; this only adds one more note. Call "
                         "get_canvas first if placement relative to what is already there matters.",
                         inputSchema({{"id", idProperty()},
                                      {"page", pageProperty(kCanvasPage)},
                                      {"text", schemaProperty("string", QStringLiteral("What the note says."))},
                                      {"x", xProperty("canvas", "note")},
                                      {"y", yProperty("canvas")}},
                                     {"id", "text"}),
                         &addCanvasNote));
    // How many points a tool needs is stated here in words only, and addCanvasShape does the
    // enforcing. The example colour 4287323382 is FF8B5CF6 in hexadecimal: alpha 255, red 139,
    // green 92, blue 246.
    tools.push_back(tool("add_canvas_shape",
                         "Draw on a task's canvas with any of its drawing tools \u2014 freehand ink, a straight line, "
                         "an arrow, a box, or an ellipse \u2014 the same as picking a tool in the canvas editor. "
                         "Existing content is kept; this only adds one more mark.",
                         inputSchema({{"id", idProperty()},
                                      {"page", pageProperty(kCanvasPage)},
                                      {"tool", schemaEnum({QStringLiteral("pen"), QStringLiteral("line"),
                                                           QStringLiteral("arrow"), QStringLiteral("rect"),
                                                           QStringLiteral("ellipse")},
                                                          QStringLiteral("pen: freehand, following every point given, "
                                                                         "in order. line/arrow/rect/ellipse: a shape "
                                                                         "stretched between exactly two points, a "
                                                                         "start corner and an end corner."))},
                                      {"points", schemaProperty("array",
                                                                QStringLiteral("The path, in canvas units. Two or more "
                                                                               "points for pen; exactly two (start "
                                                                               "corner, end corner) for a shape."),
                                                                point)},
                                      {"color", schemaProperty("integer", QStringLiteral("ARGB colour as one integer, "
                                                                                         "e.g. 4287323382 for the "
                                                                                         "canvas's default purple. "
                                                                                         "Omit for that default."))},
                                      {"width", schemaProperty("number", QStringLiteral("Stroke width in logical "
                                                                                        "pixels. Omit for the "
                                                                                        "default."))}},
                                     {"id", "tool", "points"}),
                         &addCanvasShape));
    tools.push_back(tool("add_canvas_image",
                         "Embed a picture on a task's canvas \u2014 the same 'add images anywhere' tool the canvas "
                         "editor has. Give an absolute path to a file this machine can read.",
                         inputSchema({{"id", idProperty()},
                                      {"page", pageProperty(kCanvasPage)},
                                      {"path", schemaProperty("string", QStringLiteral("Absolute path to the image "
                                                                                       "file on disk."))},
                                      {"x", xProperty("canvas", "note")},
                                      {"y", yProperty("canvas")},
                                      {"width", schemaProperty("number", QStringLiteral("Display width. Defaults to "
                                                                                        "160."))},
                                      {"height", schemaProperty("number", QStringLiteral("Display height. Defaults to "
                                                                                         "120."))}},
                                     {"id", "path"}),
                         &addCanvasImage));
    // Has no required arguments: leaving out the id is the way to ask for the moodboard, so it
    // must not be made mandatory.
    tools.push_back(tool("get_board",
                         "Read a board \u2014 the corkboard of notes, links and pictures. Every task has its own, and "
                         "there's also one standalone board (the moodboard) that belongs to no task \u2014 omit "
                         "\"id\" for that one. Lists every card with its id, kind, content and position, plus which "
                         "cards are roped to which. Call this before add_board_item or remove_board_item so you know "
                         "what is already there.",
                         inputSchema({{"id", schemaProperty("string", QStringLiteral("The task whose board to read. "
                                                                                     "Omit for the standalone "
                                                                                     "moodboard."))}}),
                         &getBoard));
    // Only kind is required, because whether content is needed depends on the kind; addBoardItem
    // makes that check. The kinds listed here must be names that requiredBoardItemKind accepts.
    tools.push_back(tool(
        "add_board_item",
        "Add a card to a board: a note, a link, a reference to another task, a picture, or any other file. Every "
        "task has its own board, and there's also one standalone board (the moodboard) that belongs to no task "
        "\u2014 omit \"id\" for that one. Existing cards are kept; this only adds one more. Call get_board first to "
        "avoid dropping this on top of another card.",
        inputSchema(
            {{"id", schemaProperty("string", QStringLiteral("The task whose board this goes on. Omit for the "
                                                            "standalone moodboard."))},
             {"kind", schemaEnum({QStringLiteral("note"), QStringLiteral("link"), QStringLiteral("task"),
                                  QStringLiteral("image"), QStringLiteral("file"), QStringLiteral("section"),
                                  QStringLiteral("comment")},
                                 QStringLiteral("note: loose text, in \"content\". link: a URL, in \"content\". task: "
                                                "a reference to another task, \"content\" is that task's id. "
                                                "image/file: a local path in \"content\" \u2014 image shows an inline "
                                                "preview, file shows as a named icon. comment: a short pinned note, "
                                                "in \"content\", distinct from a task's own notes. section: a "
                                                "labelled backdrop organising a cluster of other cards \u2014 "
                                                "\"content\" is unused, give it a title via \"label\" instead."))},
             {"content", schemaProperty("string", QStringLiteral("The note text, the URL, the referenced task id, the "
                                                                 "comment text, or a local file path, per \"kind\". "
                                                                 "Unused for \"section\" \u2014 pass its title as "
                                                                 "\"label\" instead."))},
             {"label", schemaProperty("string", QStringLiteral("Optional short title shown on the card."))},
             {"x", xProperty("board", "card")},
             {"y", yProperty("board")}},
            {"kind"}),
        &addBoardItem));
    // Takes a card id and no task id, since removeBoardItem looks the card up directly, whichever
    // board it is on.
    tools.push_back(tool("remove_board_item",
                         "Remove one card from a task's board, and any connections it had. Use get_board first to "
                         "find its id.",
                         inputSchema({{"itemId", schemaProperty("string", QStringLiteral("The card id, from "
                                                                                         "get_board."))}},
                                     {"itemId"}),
                         &removeBoardItem));
    return tools;
}

} // namespace tavrin::mcp
