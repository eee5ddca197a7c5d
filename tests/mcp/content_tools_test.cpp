/*
 * Drives the content tools with JSON arguments and checks their exact replies, what they stored
 * and the undo label they left. A tool is run through call when it should succeed and through
 * refusal when it should turn the arguments down; wait finishes an asynchronous repository or
 * database call. State that is awkward to build with tools is written straight through repo, then
 * read back with a tool, and the other way round. The tests share the task "t" made in SetUp, and
 * the expected dates and file names need a clock that stands still during a test.
 */
#include "mcp/mcp_tool.h"
#include "models/board/board_kinds.h"
#include "models/board/canvas_content.h"
#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "platform/files/attachment_store.h"
#include "platform/text/json.h"
#include "state/repository/task_repository_moodboard.h"
#include "state/repository/task_repository_pages.h"
#include "tool_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavrin::mcp {
namespace {

using data::TaskBlock;

class ContentToolsTest : public test::ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        // The tests address this task by the id "t" and the replies call it "Task t". They count
        // on it starting with one page and with no canvas, blocks or attachments.
        put(QStringLiteral("t"), at(9), at(10));
    }
    // Writes a file into the temporary folder and returns its path. The QFile closes as the
    // function returns, so the bytes are on disk before a tool reads them. The open is checked
    // with EXPECT because ASSERT works only in functions that return void.
    QString file(const QString& name, const QByteArray& bytes = "data")
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Decodes the stored canvas afresh on each call. Page 1 lives on the task row itself and later
    // pages in a separate list, so page 2 is at index 0. The page must exist, as the index is not
    // checked.
    models::CanvasContent canvas(int page = 1)
    {
        const auto task = *row(QStringLiteral("t"));
        if (page == 1)
            return models::CanvasContent::decode(task.canvasStrokesJson);
        return models::CanvasContent::decode(models::TaskBlockX::additionalPages(task)[page - 2].canvasStrokesJson);
    }
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid for the whole call.
    QString callQ(const char* name, const QString& json) { return call(name, json.toUtf8().constData()); }
    QString refusalQ(const char* name, const QString& json) { return refusal(name, json.toUtf8().constData()); }
    QTemporaryDir files;
};

// ---- daily note ----

TEST_F(ContentToolsTest, DailyNoteReadsAndWritesOneDay)
{
    // Without a date the tool takes the current day, which is Mar 10, 2025 by the test clock.
    EXPECT_EQ(call("get_daily_note"), QStringLiteral("No note for Mar 10, 2025."));
    EXPECT_EQ(call("set_daily_note", R"({"text": "  plans  ", "date": "2025-03-12"})"),
              QStringLiteral("Saved the note for Mar 12, 2025."));
    // The time of day is dropped, so 18:30 finds the note saved for the bare date, and the spaces
    // around the text were trimmed when it was saved.
    EXPECT_EQ(call("get_daily_note", R"({"date": "2025-03-12T18:30:00"})"), QStringLiteral("Mar 12, 2025:\nplans"));
    models::ChecklistItem item;
    item.id = QStringLiteral("c");
    item.text = QStringLiteral("x");
    // The checklist sits in the same record as the text, which the next step clears.
    wait(repo->setDailyNoteChecklist({item}, DateTime::local(2025, 3, 12)));
    // An empty string is accepted here and clears the text. The day then reads as having no note,
    // although its record and checklist are still there.
    EXPECT_EQ(call("set_daily_note", R"({"text": "", "date": "2025-03-12"})"),
              QStringLiteral("Saved the note for Mar 12, 2025."));
    EXPECT_EQ(call("get_daily_note", R"({"date": "2025-03-12"})"), QStringLiteral("No note for Mar 12, 2025."));
    const auto note = wait(db->getDailyNote(DateTime::local(2025, 3, 12)));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->checklistJson.contains(QStringLiteral("\"c\"")));
    EXPECT_EQ(refusal("set_daily_note", R"({"text": 3})"), QStringLiteral("\"text\" is required and must be a non-empty string"));
    EXPECT_EQ(refusal("get_daily_note", R"({"date": "soon"})"),
              QStringLiteral("\"date\" is not a readable date. Use ISO 8601, e.g. 2026-08-17T09:00:00."));
}

// ---- canvas ----

TEST_F(ContentToolsTest, CanvasNotesAreNudgedClearOfOtherNotes)
{
    EXPECT_EQ(call("get_canvas", R"({"id": "t"})"), QStringLiteral("Canvas on page 1 of \"Task t\" is empty."));
    EXPECT_EQ(call("add_canvas_note", R"({"id": "t", "text": " hi "})"),
              QStringLiteral("Added a note to the canvas on page 1 of \"Task t\" at (40, 40)."));
    // The default spot (40, 40) is taken, so this note moves 24 on both axes. The next one shows
    // that a given position is moved too: (74, 64) is too near (64, 64) and becomes (98, 88). It
    // also shows that a number may come as a string.
    EXPECT_EQ(call("add_canvas_note", R"({"id": "t", "text": "b"})"),
              QStringLiteral("Added a note to the canvas on page 1 of \"Task t\" at (64, 64)."));
    // 10 units from a note: one step on.
    EXPECT_EQ(call("add_canvas_note", R"({"id": "t", "text": "c", "x": "74", "y": 64})"),
              QStringLiteral("Added a note to the canvas on page 1 of \"Task t\" at (98, 88)."));
    EXPECT_EQ(canvas().texts.first().text, QStringLiteral("hi"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Edit canvas"));

    // Notes at every step from (40, 40) to (496, 496): the 20th step is untested.
    models::CanvasContent full;
    // Puts a note on each of the first twenty spots of the search: i = 0 gives 40 and i = 19 gives
    // 40 + 24 * 19 = 496.
    for (int i = 0; i < 20; ++i)
        full.texts.append(models::CanvasTextItem{QString::number(i), {40.0 + 24 * i, 40.0 + 24 * i}, QStringLiteral("n")});
    wait(repo->setCanvasStrokes(QStringLiteral("t"), full.encode()));
    // Twenty steps on from 40 is 40 + 24 * 20 = 520, where the search ends.
    EXPECT_EQ(call("add_canvas_note", R"({"id": "t", "text": "last"})"),
              QStringLiteral("Added a note to the canvas on page 1 of \"Task t\" at (520, 520)."));

    // A lone x is refused instead of being paired with a default y, text of spaces counts as
    // empty, and page 0 is out of range just as page 2 is.
    const struct {
        const char* args;
        const char* text;
    } refusals[] = {
        {R"({"id": "t", "text": "x", "x": 3})", "Pass both x and y, or neither."},
        {R"({"id": "t", "text": "  "})", "\"text\" is required and must be a non-empty string"},
        {R"({"id": "t", "text": "x", "page": 0})", "\"Task t\" only has 1 page(s)."},
        {R"({"id": "t", "text": "x", "page": 2})", "\"Task t\" only has 1 page(s)."},
        {R"({"id": "nope", "text": "x"})", "No task with id \"nope\". Use list_tasks or search_tasks to find one."},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal("add_canvas_note", r.args), QString::fromUtf8(r.text)) << r.args;
}

TEST_F(ContentToolsTest, CanvasShapesImagesAndTheListing)
{
    // A pen stroke takes two points or more, a rect exactly two. Coordinates inside points must be
    // real numbers: "1" is refused here, although add_canvas_note accepts "74" for x. The last
    // case has both a wrong tool and no points, and its message shows that the tool name is
    // checked first.
    const struct {
        const char* args;
        const char* text;
    } refusals[] = {
        {R"({"id": "t", "tool": "pen", "points": [{"x": 1, "y": 2}]})",
         "\"points\" needs at least two points for a pen stroke."},
        {R"({"id": "t", "tool": "rect", "points": [{"x": 1, "y": 2}, {"x": 3, "y": 4}, {"x": 5, "y": 6}]})",
         "\"points\" needs exactly two points (start corner, end corner) for a rect shape."},
        {R"({"id": "t", "tool": "rect", "points": [{"x": "1", "y": 2}, {"x": 3, "y": 4}]})",
         "points[0] must be an object with numeric \"x\" and \"y\""},
        {R"({"id": "t", "tool": "rect", "points": []})",
         "\"points\" is required and must be a non-empty array of {x, y}"},
        {R"({"id": "t", "tool": "Pen", "points": []})", "\"tool\" must be one of: pen, line, arrow, rect, ellipse"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal("add_canvas_shape", r.args), QString::fromUtf8(r.text)) << r.args;
    // A refused call must leave the canvas untouched.
    EXPECT_TRUE(canvas().strokes.isEmpty());

    EXPECT_EQ(call("add_canvas_shape", R"({"id": "t", "tool": "arrow", "points": [{"x": 1, "y": 2}, {"x": 3.5, "y": 4}]})"),
              QStringLiteral("Drew a arrow on the canvas on page 1 of \"Task t\"."));
    const auto stroke = canvas().strokes.at(0);
    // The call passed neither colour nor width, so these are the values the tool fills in.
    EXPECT_EQ(stroke.color, 4287323382u);
    EXPECT_DOUBLE_EQ(stroke.width, 2.4);
    EXPECT_EQ(stroke.points.at(1), (models::CanvasPoint{3.5, 4}));

    const QString picture = file(QStringLiteral("p.png"));
    // The path names a folder that exists, which still does not count as a file.
    EXPECT_EQ(refusalQ("add_canvas_image", QStringLiteral(R"({"id": "t", "path": "%1"})").arg(files.path())),
              QStringLiteral("No file at \"%1\".").arg(files.path()));
    // The spaces around the path are trimmed before the file is looked up.
    EXPECT_EQ(callQ("add_canvas_image", QStringLiteral(R"({"id": "t", "path": " %1 "})").arg(picture)),
              QStringLiteral("Added an image to the canvas on page 1 of \"Task t\" at (40, 40)."));
    // Pictures do not push each other away.
    EXPECT_EQ(callQ("add_canvas_image", QStringLiteral(R"({"id": "t", "path": "%1", "width": 10})").arg(picture)),
              QStringLiteral("Added an image to the canvas on page 1 of \"Task t\" at (40, 40)."));
    EXPECT_EQ(canvas().images.at(0).path, picture);
    // A given width is stored as it is, even one as small as 10. The height was left out and gets
    // its own default, not one scaled to the width.
    EXPECT_DOUBLE_EQ(canvas().images.at(1).width, 10);
    EXPECT_DOUBLE_EQ(canvas().images.at(1).height, 120);

    // Halves round away from zero in the listing, so 2.5 shows as 3 and -2.5 as -3. The quotes
    // inside the text are listed without escaping.
    call("add_canvas_note", R"({"id": "t", "text": "say \"so\"", "x": 2.5, "y": -2.5})");
    const QString id = canvas().texts.at(0).id;
    EXPECT_EQ(call("get_canvas", R"({"id": "t"})"),
              QStringLiteral("Canvas on page 1 of \"Task t\":\nText notes:\n  [%1] \"say \"so\"\" at (3, -3)\n"
                             "1 ink stroke.\n2 images.")
                  .arg(id));

    // A later page's canvas; a canvas with only a video is not empty.
    ASSERT_EQ(wait(repo->addPage(QStringLiteral("t"))), 2);
    // A video has no line of its own in the listing. It shows only in that the reply says "No text
    // notes." where an empty canvas would be reported as empty.
    models::CanvasContent video;
    models::CanvasVideoItem clip;
    clip.id = QStringLiteral("v");
    clip.path = QStringLiteral("/v.mp4");
    video.videos.append(clip);
    wait(repo->setPageCanvasStrokes(QStringLiteral("t"), 2, video.encode()));
    EXPECT_EQ(call("get_canvas", R"({"id": "t", "page": 2})"),
              QStringLiteral("Canvas on page 2 of \"Task t\":\nNo text notes."));
    call("add_canvas_note", R"({"id": "t", "page": "2", "text": "p2"})");
    EXPECT_EQ(canvas(2).texts.size(), 1);
    // The tool must write back what it did not touch: adding a note may not drop the video already
    // on the page.
    EXPECT_EQ(canvas(2).videos.size(), 1);
    // The canvas of a later page is part of that page's record, so its undo label differs from the
    // "Edit canvas" of page 1.
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Edit page"));
}

TEST_F(ContentToolsTest, OverlappingCanvasAdditionsBothLand)
{
    // Both calls are started before either is waited for. If both read the canvas first and then
    // wrote it back whole, the later write would wipe out the other's note; two notes at the end
    // show that neither was lost.
    auto first = tool("add_canvas_note").handler(json::parse(R"({"id": "t", "text": "a"})"));
    auto second = tool("add_canvas_note").handler(json::parse(R"({"id": "t", "text": "b"})"));
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_EQ(canvas().texts.size(), 2);
}

// ---- boards ----

TEST_F(ContentToolsTest, BoardCardsAreAddedListedAndRemoved)
{
    EXPECT_EQ(call("get_board"), QStringLiteral("Board for the moodboard is empty."));
    const QString one = call("add_board_item", R"({"kind": "note", "content": "first"})");
    const QString two = call("add_board_item", R"({"kind": "note", "content": "second", "label": " L "})");
    // The card's id is in the square brackets that end the reply. It is taken from there because
    // it is not known beforehand.
    const QRegularExpression idOf(QStringLiteral("\\[(.+)\\]\\.$"));
    const QString a = idOf.match(one).captured(1);
    const QString b = idOf.match(two).captured(1);
    EXPECT_EQ(one, QStringLiteral("Added a note card \"first\" to the moodboard [%1].").arg(a));
    // The reply names the card by its label when it has one, and with the spaces as given. The
    // board listing below shows the same label trimmed.
    EXPECT_EQ(two, QStringLiteral("Added a note card \" L \" to the moodboard [%1].").arg(b));
    const QString section = call("add_board_item", R"({"id": "t", "kind": "section"})");
    // A section needs no content, unlike a note, and the task id puts it on that task's own board.
    EXPECT_TRUE(section.startsWith(QStringLiteral("Added a section card \"\" to \"Task t\"'s board ["))) << section.toStdString();
    const QString c = idOf.match(section).captured(1);

    wait(repo->connectBoardItems(a, b, QStringLiteral(" rope ")));
    // This rope joins cards on two different boards. Neither listing below shows it, as its two
    // ends are not on the same board.
    wait(repo->connectBoardItems(a, c));
    // The second card is moved clear of the first, to (180, 180). The rope's label was stored with
    // spaces around it and is listed trimmed.
    EXPECT_EQ(call("get_board"), QStringLiteral("Board for the moodboard:\n  [%1] note — first at (40, 40)\n"
                                                "  [%2] note — L: second at (180, 180)\nConnections:\n"
                                                "  %1 - \"rope\"-> %2")
                                     .arg(a, b));
    // A card with neither label nor content is listed by its kind in brackets. It sits at (40, 40)
    // because cards on another board do not push it away.
    EXPECT_EQ(call("get_board", R"({"id": "t"})"),
              QStringLiteral("Board for \"Task t\"'s board:\n  [%1] section — (section) at (40, 40)").arg(c));

    const QString picture = file(QStringLiteral("p.png"));
    // Kinds are matched with their case, so "Note" is refused. The content of a file card is not
    // trimmed: the leading space stays in the path, and no such file is found, whereas
    // add_canvas_image trims its path.
    const struct {
        QString args;
        QString text;
    } refusals[] = {
        {R"({"kind": "note", "content": "   "})", "\"content\" is required for a note card."},
        {R"({"kind": "Note", "content": "x"})", "\"kind\" must be one of: note, link, task, image, file, section, comment"},
        {R"({"kind": "file", "content": " )" + picture + "\"}", "No file at \" " + picture + "\"."},
        {R"({"kind": "link", "content": "x", "y": 1})", "Pass both x and y, or neither."},
        {R"({"id": "gone", "kind": "link", "content": "x"})",
         "No task with id \"gone\". Use list_tasks or search_tasks to find one."},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusalQ("add_board_item", r.args), r.text) << r.args.toStdString();
    EXPECT_TRUE(callQ("add_board_item", QStringLiteral(R"({"kind": "image", "content": "%1"})").arg(picture))
                    .startsWith(QStringLiteral("Added a image card")));

    EXPECT_EQ(refusal("remove_board_item", R"({"itemId": "zz"})"),
              QStringLiteral("No board card with id \"zz\". Use get_board to find one."));
    // The id is trimmed before the lookup, and the reply shows the label trimmed as well.
    EXPECT_EQ(callQ("remove_board_item", QStringLiteral(R"({"itemId": " %1 "})").arg(b)),
              QStringLiteral("Removed the note card \"L\" from the board."));
    // Removing a card takes its ropes along. The rope from the first card to the section remains,
    // but it leads to another board and is not listed.
    EXPECT_FALSE(call("get_board").contains(QStringLiteral("Connections")));
}

TEST_F(ContentToolsTest, BoardSetEditsCardsAndConnections)
{
    const auto card = wait(repo->addBoardItem(std::nullopt, models::BoardItemKind::note, {40, 40}, QStringLiteral("n")));
    const auto other = wait(repo->addBoardItem(std::nullopt, models::BoardItemKind::note, {400, 400}));
    const QString id = card.id;
    // Reads the card again on each use, because card is a snapshot from the moment it was added
    // and does not follow later edits.
    const auto item = [&] { return *wait(db->getBoardItem(id)); };
    // Puts the card's id in front of the given members. At least one member is needed, since the
    // comma before it is fixed; that is why some calls below pass an "x" their tool has no use
    // for.
    const auto with = [&](const char* rest) {
        return QStringLiteral(R"({"itemId": "%1", %2})").arg(id, QString::fromUtf8(rest));
    };
    // The reply rounds 10.5 to 11 while the stored position keeps the fraction. The string "10.5"
    // is accepted as a number.
    EXPECT_EQ(callQ("move_board_item", with(R"("x": "10.5", "y": -3)")), QStringLiteral("Moved the card to (11, -3)."));
    EXPECT_DOUBLE_EQ(item().x, 10.5);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move card"));
    // The reply repeats the size that was asked for. What is stored is raised to the smallest
    // card, 96 by 64.
    EXPECT_EQ(callQ("resize_board_item", with(R"("width": 10, "height": 10)")),
              QStringLiteral("Resized the card to 10×10."));
    EXPECT_DOUBLE_EQ(item().width, 96);
    EXPECT_DOUBLE_EQ(item().height, 64);
    // A member that is left out stays as it was: only the label changes and the content remains
    // "n".
    EXPECT_EQ(callQ("set_board_item_text", with(R"("label": "L")")), QStringLiteral("Updated the card."));
    EXPECT_EQ(item().content, QStringLiteral("n"));
    EXPECT_EQ(item().label, QStringLiteral("L"));
    EXPECT_EQ(callQ("bring_board_item_to_front", with(R"("x": 0)")), QStringLiteral("Brought the card to the front."));
    // The other card was added later, so this compares against the newer of the two.
    EXPECT_GT(item().z, other.z);
    // 4294901760 is 0xFFFF0000 in hex, which is opaque red as ARGB.
    EXPECT_EQ(callQ("set_board_item_color", with(R"("color": 4294901760)")), QStringLiteral("Recoloured the card."));
    EXPECT_EQ(item().colorValue, 0xFFFF0000);
    // A negative integer is taken by its low 32 bits, so -1 becomes 0xFFFFFFFF.
    EXPECT_EQ(callQ("set_board_item_color", with(R"("color": -1)")), QStringLiteral("Recoloured the card."));
    EXPECT_EQ(item().colorValue, 0xFFFFFFFF);
    // Leaving the colour out is how it is cleared; the stored value is then absent, not zero.
    EXPECT_EQ(callQ("set_board_item_color", with(R"("x": 0)")), QStringLiteral("Cleared the card's colour."));
    EXPECT_FALSE(item().colorValue);

    // Positions may come as numeric strings but a colour may not: "4294901760" is refused although
    // the same number was accepted above.
    const struct {
        const char* tool;
        const char* rest;
        const char* text;
    } refusals[] = {
        {"move_board_item", R"("x": "left", "y": 1)", "\"x\" is required and must be a number"},
        {"resize_board_item", R"("width": 1)", "\"height\" is required and must be a number"},
        {"set_board_item_text", R"("x": 1)", "Pass \"content\" and/or \"label\" — nothing to change."},
        {"set_board_item_color", R"("color": "4294901760")", "\"color\" must be an ARGB integer"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusalQ(r.tool, with(r.rest)), QString::fromUtf8(r.text)) << r.tool;
    EXPECT_EQ(refusal("move_board_item", R"({"itemId": "zz", "x": 1, "y": 1})"),
              QStringLiteral("No board card with id \"zz\". Use get_board to find one."));

    const QString connected = callQ("connect_board_items", QStringLiteral(R"({"fromId": "%1", "toId": "%2"})").arg(id, other.id));
    ASSERT_TRUE(connected.startsWith(QStringLiteral("Connected the cards [")));
    // The text before the id, with its opening bracket, is 21 characters long and the closing "]."
    // takes 2 more, hence the 23.
    const QString rope = connected.mid(21, connected.size() - 23);
    const QString refused = QStringLiteral("Could not connect those cards — check the ids are different and not "
                                           "already roped together.");
    // A rope has no direction when it comes to duplicates: the same two cards the other way round
    // are already connected.
    EXPECT_EQ(refusalQ("connect_board_items", QStringLiteral(R"({"fromId": "%2", "toId": "%1"})").arg(id, other.id)), refused);
    // The id is trimmed before the two are compared, so " id" and "id" count as the same card.
    EXPECT_EQ(refusalQ("connect_board_items", QStringLiteral(R"({"fromId": "%1", "toId": " %1"})").arg(id)), refused);
    // Here the given text brings its own leading comma, so an empty string leaves a call with
    // nothing but the connection id.
    const auto ropeWith = [&](const char* rest) {
        return QStringLiteral(R"({"connectionId": "%1"%2})").arg(rope, QString::fromUtf8(rest));
    };
    EXPECT_EQ(callQ("set_board_connection_label", ropeWith(R"(, "label": "  ")")),
              QStringLiteral("Cleared the connection's label."));
    // The spaces are stored as they came. The reply speaks of a cleared label because the text is
    // blank, not because the stored value is empty.
    EXPECT_EQ(wait(db->getBoardConnections()).at(0).label, QStringLiteral("  "));
    EXPECT_EQ(callQ("set_board_connection_label", ropeWith(R"(, "label": "x")")), QStringLiteral("Labelled the connection."));
    // A missing label is refused, unlike a missing colour, which clears the colour a few lines
    // below.
    EXPECT_EQ(refusalQ("set_board_connection_label", ropeWith("")),
              QStringLiteral("\"label\" is required and must be a non-empty string"));
    EXPECT_EQ(callQ("set_board_connection_color", ropeWith(R"(, "color": 255)")), QStringLiteral("Recoloured the connection."));
    EXPECT_EQ(callQ("set_board_connection_color", ropeWith("")), QStringLiteral("Cleared the connection's colour."));
    // Deleting an id that does not exist gives the same reply as a real delete, so repeating the
    // call does no harm.
    EXPECT_EQ(call("delete_board_connection", R"({"connectionId": "none"})"), QStringLiteral("Removed the connection."));
    EXPECT_EQ(callQ("delete_board_connection", ropeWith("")), QStringLiteral("Removed the connection."));
    EXPECT_TRUE(wait(db->getBoardConnections()).isEmpty());
}

// ---- pages and blocks ----

TEST_F(ContentToolsTest, PagesAreListedAddedAndRemoved)
{
    EXPECT_EQ(call("list_pages", R"({"id": "t"})"), QStringLiteral("\"Task t\" has 1 page:\n  Page 1: empty"));
    EXPECT_EQ(call("add_page", R"({"id": "t"})"), QStringLiteral("Added page 2 to \"Task t\"."));
    // The description is what the page list calls "notes". It goes to page 1, as do the checklist
    // and the block added without a page number.
    wait(repo->setDescription(QStringLiteral("t"), QStringLiteral("n")));
    models::ChecklistItem item;
    item.id = QStringLiteral("c");
    item.text = QStringLiteral("x");
    wait(repo->setChecklist(QStringLiteral("t"), {item}));
    call("add_page_block", R"({"id": "t", "kind": "divider"})");
    // Parts that are empty are left out of a page's line, and a page with none of them is called
    // empty. Page 2 stays empty because nothing above was sent to it.
    EXPECT_EQ(call("list_pages", R"({"id": "t"})"),
              QStringLiteral("\"Task t\" has 2 pages:\n  Page 1: notes, 1 checklist item, 1 block\n  Page 2: empty"));
    // Makes three pages, so that page 4 below is the first number out of range.
    wait(repo->addPage(QStringLiteral("t"), 2));
    // Page 1 is stored on the task itself and has no separate record that could be taken away.
    EXPECT_EQ(refusal("remove_page", R"({"id": "t", "page": 1})"),
              QStringLiteral("Page 1 cannot be removed — it is the task itself."));
    EXPECT_EQ(refusal("remove_page", R"({"id": "t", "page": 4})"), QStringLiteral("\"Task t\" only has 3 page(s)."));
    EXPECT_EQ(refusal("remove_page", R"({"id": "t"})"), QStringLiteral("\"page\" is required and must be a whole number"));
    EXPECT_EQ(call("remove_page", R"({"id": "t", "page": 2})"), QStringLiteral("Removed page 2 from \"Task t\"."));
    EXPECT_EQ(models::TaskBlockX::pageCount(*row(QStringLiteral("t"))), 1);
}

TEST_F(ContentToolsTest, BlocksAreBuiltAndDescribed)
{
    EXPECT_EQ(call("get_page_blocks", R"({"id": "t"})"), QStringLiteral("Page 1 of \"Task t\" has no summoned blocks."));
    const struct {
        const char* args;
        // The name used in the reply to adding a block. It can differ from the kind that was
        // passed: "spacer" is answered as "space" and "heading" as "title & text".
        const char* label;
        // The block's line in get_page_blocks, without its id. The table pads its short row and
        // shows null as an empty cell; a done of "true" is a string and does not tick the item,
        // hence 1 of 2; the bullets skip 2 and null because they are not strings.
        const char* line;
    } cases[] = {
        {R"({"kind": " table ", "cells": [["a", 1], [null]]})", "table", "Table 2x2: a | 1 /  | "},
        {R"({"kind": "chart", "title": "T", "bars": [{"label": "x", "value": 3}]})", "bar chart",
         "Bar chart \"T\": x=3.0"},
        {R"({"kind": "spacer"})", "space", "Space (24px)"},
        {R"({"kind": "checklist", "checks": [{"text": " a ", "done": true}, {"text": "b", "done": "true"}]})",
         "checklist", "Checklist (1/2): [x] a; [ ] b"},
        {R"({"kind": "bullets", "links": ["a", 2, null, "b"]})", "bullets", "Bullets: a; b"},
        {R"({"kind": "question", "title": "Q", "questionType": "choice", "links": ["y", "n"]})", "question",
         "Question (Pick one): \"Q\" — unanswered (options: y, n)"},
        {R"({"kind": "question", "title": "Q", "questionType": "checkboxes", "checks": [{"text": "a", "done": true},
             {"text": "b", "done": true}]})", "question", "Question (Pick any): \"Q\" — checked: a, b"},
        {R"({"kind": "heading", "title": "H", "body": " more "})", "title & text", "Heading: \"H\" — more"},
        {R"({"kind": "signature"})", "signature line", "Signature line: (unnamed)"},
        {R"({"kind": "image"})", "image", "Image: (no picture yet)"},
    };
    QStringList lines{QStringLiteral("Page 1 of \"Task t\":")};
    for (const auto& c : cases) {
        QString json = QString::fromUtf8(c.args);
        // Inserts the task id right after the opening brace. The inserted text ends in a comma, so
        // each case must have at least one member of its own.
        json.insert(1, QStringLiteral("\"id\": \"t\", "));
        const QString reply = callQ("add_page_block", json);
        // New blocks go to the end of the page, so the last one is the block just added and its id
        // must match the reply.
        const auto blocks = models::TaskBlockX::pageBlocksFor(*row(QStringLiteral("t")), 1);
        EXPECT_EQ(reply, QStringLiteral("Added a %1 block to page 1 of \"Task t\" [%2].")
                             .arg(QString::fromUtf8(c.label), blocks.last().id))
            << c.args;
        lines.append(QStringLiteral("  [") + blocks.last().id + QStringLiteral("] ") + QString::fromUtf8(c.line));
    }
    // Compares the whole listing in one go, which also proves that the blocks keep the order in
    // which they were added.
    EXPECT_EQ(call("get_page_blocks", R"({"id": "t"})"), lines.join(QLatin1Char('\n')));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Edit page blocks"));

    // One bad entry refuses the whole call. The positions in the messages count from 0, so
    // checks[1] is the second entry. A bar's value must be a real number, and "3" is refused.
    const struct {
        const char* args;
        const char* text;
    } refusals[] = {
        {R"({"id": "t", "kind": "Table"})",
         "\"kind\" must be one of: heading, subtitle, text, checklist, links, bullets, numbered, code, table, chart, "
         "chartLine, chartPie, progress, callout, quote, divider, spacer, image, question, signature"},
        {R"({"id": "t", "kind": "text", "page": 2})", "\"Task t\" only has 1 page(s). Use add_page first."},
        {R"({"id": "t", "kind": "checklist", "checks": [{"text": "a"}, {"text": "  "}]})",
         "checks[1] needs a non-empty \"text\""},
        {R"({"id": "t", "kind": "checklist", "checks": {}})", "\"checks\" must be an array of {text, done}"},
        {R"({"id": "t", "kind": "table", "cells": [1]})", "cells[0] must be an array of cells"},
        {R"({"id": "t", "kind": "chart", "bars": [{"label": "a", "value": "3"}]})",
         "bars[0] needs a \"label\" string and a numeric \"value\""},
        {R"({"id": "t", "kind": "links", "links": "a"})", "\"links\" must be an array of strings"},
        {R"({"id": "t", "kind": "question", "questionType": "essay"})",
         "\"questionType\" must be one of: text, longText, number, date, choice, checkboxes, yesNo"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal("add_page_block", r.args), QString::fromUtf8(r.text)) << r.args;
    // Reading is strict about page 0; remove_page_block treats it differently, as the test of
    // nested blocks shows.
    EXPECT_EQ(refusal("get_page_blocks", R"({"id": "t", "page": 0})"), QStringLiteral("\"Task t\" only has 1 page(s)."));

    // A table of 12 rows shows 10.
    call("add_page_block", R"({"id": "t", "kind": "table", "totals": true, "cells": [["1"],["2"],["3"],["4"],["5"],
         ["6"],["7"],["8"],["9"],["10"],["11"],["12"]]})");
    // The size is given as columns by rows, so twelve rows of one cell are 1x12. Ten rows are
    // shown and 12 - 10 = 2 are counted. Only the end is compared because the blocks added earlier
    // come first.
    EXPECT_TRUE(call("get_page_blocks", R"({"id": "t"})")
                    .endsWith(QStringLiteral("Table 1x12 with totals: 1 / 2 / 3 / 4 / 5 / 6 / 7 / 8 / 9 / 10 … and 2 "
                                             "more row(s)")));
}

TEST_F(ContentToolsTest, NestedBlocksAreRemovedWithTheirChildren)
{
    models::PageBlock group;
    group.id = QStringLiteral("g");
    group.kind = models::PageBlockKind::frame;
    models::PageBlock inner;
    inner.id = QStringLiteral("i");
    inner.kind = models::PageBlockKind::divider;
    // The child is copied into the group, so it has to be complete at this point. The block copied
    // from it below gets its own id to keep the two apart.
    group.children = {inner};
    models::PageBlock top = inner;
    top.id = QStringLiteral("top");
    wait(repo->setPageBlocks(QStringLiteral("t"), 1, {group, top}));
    // A child is indented two spaces further than its group, and the group counts its direct
    // children.
    EXPECT_EQ(call("get_page_blocks", R"({"id": "t"})"),
              QStringLiteral("Page 1 of \"Task t\":\n  [g] Group (column, 1 item)\n    [i] Divider\n  [top] Divider"));
    EXPECT_EQ(refusal("remove_page_block", R"({"id": "t", "blockId": "zz"})"),
              QStringLiteral("No block with id \"zz\" on page 1. Use get_page_blocks to find one."));
    // Page 5 does not exist, yet the refusal speaks of the block and not of the number of pages.
    EXPECT_EQ(refusal("remove_page_block", R"({"id": "t", "page": 5, "blockId": "i"})"),
              QStringLiteral("No block with id \"i\" on page 5. Use get_page_blocks to find one."));
    // Page 0 works on the blocks of page 1, and the reply repeats the number that was given. The
    // id is trimmed and is found inside the group, not just at the top level.
    EXPECT_EQ(call("remove_page_block", R"({"id": "t", "page": 0, "blockId": " i "})"),
              QStringLiteral("Removed the block from page 0 of \"Task t\"."));
    EXPECT_EQ(call("get_page_blocks", R"({"id": "t"})"),
              QStringLiteral("Page 1 of \"Task t\":\n  [g] Group (column, 0 items)\n  [top] Divider"));
    call("remove_page_block", R"({"id": "t", "blockId": "g"})");
    // Only the block named "top" is left once the group is gone.
    EXPECT_EQ(models::TaskBlockX::pageBlocksFor(*row(QStringLiteral("t")), 1).size(), 1);
}

TEST_F(ContentToolsTest, OverlappingBlockAdditionsBothLand)
{
    // Started together for the same reason as the overlapping canvas notes: the repository takes a
    // page's blocks as one whole list, so two calls that both start from the old list would leave
    // one block.
    auto first = tool("add_page_block").handler(json::parse(R"({"id": "t", "kind": "divider"})"));
    auto second = tool("add_page_block").handler(json::parse(R"({"id": "t", "kind": "spacer"})"));
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_EQ(models::TaskBlockX::pageBlocksFor(*row(QStringLiteral("t")), 1).size(), 2);
}

// ---- attachments ----

TEST_F(ContentToolsTest, AttachmentsAreCopiedListedAndDetached)
{
    EXPECT_EQ(call("get_attachments", R"({"id": "t"})"), QStringLiteral("No files attached to \"Task t\"."));
    // The name has two dots to show where it is split: the time goes before the last suffix only.
    // The odd content lets the copy be told from the default bytes.
    const QString source = file(QStringLiteral("Sketch.final.png"), "png!");
    const QString reply = callQ("add_attachment", QStringLiteral(R"({"id": "t", "path": " %1 "})").arg(source));
    const QString stored = models::TaskBlockX::attachments(*row(QStringLiteral("t"))).at(0);
    const QString name = QFileInfo(stored).fileName();
    EXPECT_EQ(reply, QStringLiteral("Attached %1 to \"Task t\".").arg(name));
    // The kept name is the owner's id, the source's base name and the time in milliseconds. Asking
    // for the time again here matches only because the test clock does not advance.
    EXPECT_EQ(name, QStringLiteral("t_Sketch.final-%1.png").arg(DateTime::now().millisecondsSinceEpoch()));
    // The task points to the copy in the store, not to the source file.
    EXPECT_EQ(QFileInfo(stored).absolutePath(), QFileInfo(AttachmentStore::folder()).absoluteFilePath());
    QFile copy(stored);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("png!"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Update attachments"));

    // A folder and a pipe are no files.
    const QString pipe = files.filePath(QStringLiteral("pipe"));
    // A pipe exists but is not a regular file. Opening it for reading would block until a writer
    // came, so the tool has to refuse it without trying to read it.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    for (const QString& path : {files.path(), pipe, files.filePath(QStringLiteral("none"))})
        EXPECT_EQ(refusalQ("add_attachment", QStringLiteral(R"({"id": "t", "path": "%1"})").arg(path)),
                  QStringLiteral("No file at \"%1\".").arg(path));

    // The same path twice; the second add takes the counter in the same millisecond.
    callQ("add_attachment", QStringLiteral(R"({"id": "t", "path": "%1"})").arg(source));
    // The same source may be attached twice. The second copy gets "-1" after the time, as the
    // first already holds the plain name.
    const QStringList two = models::TaskBlockX::attachments(*row(QStringLiteral("t")));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(QFileInfo(two[1]).fileName(), QStringLiteral("t_Sketch.final-%1-1.png").arg(DateTime::now().millisecondsSinceEpoch()));
    // Written directly to get entries the tool would not make: one path listed twice and one with
    // backslashes. Both copies of the duplicate are listed, and "x.txt" is still cut out of the
    // backslash path.
    wait(repo->setAttachments(QStringLiteral("t"), {stored, stored, QStringLiteral("C:\\gone\\x.txt")}));
    EXPECT_EQ(call("get_attachments", R"({"id": "t"})"),
              QStringLiteral("Files on \"Task t\":\n  %1 — found  [%2]\n  %1 — found  [%2]\n  x.txt — missing  [C:\\gone\\x.txt]")
                  .arg(name, stored));
    EXPECT_EQ(callQ("remove_attachment", QStringLiteral(R"({"id": "t", "path": "%1"})").arg(stored)),
              QStringLiteral("Removed %1 from \"Task t\".").arg(name));
    // One call takes away one entry, so the duplicate path is still attached once.
    EXPECT_EQ(models::TaskBlockX::attachments(*row(QStringLiteral("t"))),
              (QStringList{stored, QStringLiteral("C:\\gone\\x.txt")}));
    // Detaching changes the list and leaves the stored copy on disk, where the remaining entry
    // still points to it.
    EXPECT_TRUE(QFile::exists(stored));
    EXPECT_EQ(refusal("remove_attachment", R"({"id": "t", "path": "/other"})"),
              QStringLiteral("\"Task t\" has no attachment at \"/other\". Use get_attachments to find one."));
}

TEST_F(ContentToolsTest, KeptNamesStayInsideTheStore)
{
    const QString source = file(QStringLiteral("archive.tar.gz"));
    const qint64 ms = DateTime::now().millisecondsSinceEpoch();
    // The owner becomes a prefix of at most eight characters, so "abcdefghij" is cut to
    // "abcdefgh". Dots and slashes are dropped from it: "../x" leaves "x", and ".." leaves nothing
    // but the underscore. Without an owner there is no underscore either.
    const struct {
        std::optional<QString> owner;
        QString name;
    } cases[] = {
        {std::nullopt, QStringLiteral("archive.tar-%1.gz")},
        {QStringLiteral("abcdefghij"), QStringLiteral("abcdefgh_archive.tar-%1.gz")},
        {QStringLiteral("../x"), QStringLiteral("x_archive.tar-%1.gz")},
        {QStringLiteral(".."), QStringLiteral("_archive.tar-%1.gz")},
    };
    for (const auto& c : cases) {
        const QString kept = wait(AttachmentStore::keep(source, c.owner));
        EXPECT_EQ(QFileInfo(kept).fileName(), c.name.arg(ms)) << c.name.toStdString();
        // The folder must be the same for the owners made of dots and slashes, or a kept file
        // could land outside the store.
        EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(AttachmentStore::folder()).absoluteFilePath());
    }
    const QString missing = files.filePath(QStringLiteral("missing"));
    // A source that is not there is no error: its path comes back unchanged.
    EXPECT_EQ(wait(AttachmentStore::keep(missing)), missing);
}

} // namespace
} // namespace tavrin::mcp

namespace tavrin::mcp {
namespace {

TEST_F(ContentToolsTest, ToolsStandAtTheirPlacesWithTheirHints)
{
    const QStringList own = {"get_daily_note", "set_daily_note", "get_summary", "get_canvas", "add_canvas_note",
                             "add_canvas_shape", "add_canvas_image", "get_board", "add_board_item", "remove_board_item",
                             "list_pages", "add_page", "remove_page", "get_page_blocks", "add_page_block",
                             "remove_page_block", "get_attachments", "add_attachment", "remove_attachment"};
    // The names in own start at index 8 and there are 19 of them, so 8 + 19 = 27 tools are needed.
    // Asserting this first keeps the loop from reading past the end.
    ASSERT_GE(tools.size(), 27u);
    for (qsizetype i = 0; i < own.size(); ++i)
        EXPECT_EQ(tools[std::size_t(8 + i)].name, own[i]) << i;
    const QStringList board = {"move_board_item", "resize_board_item", "set_board_item_text",
                               "bring_board_item_to_front", "set_board_item_color", "connect_board_items",
                               "set_board_connection_label", "set_board_connection_color", "delete_board_connection"};
    // The second group has no fixed index and is found by its first name. If that is missing,
    // first ends at the size of the list and the next assertion stops the test before anything is
    // read there.
    std::size_t first = 0;
    while (first < tools.size() && tools[first].name != board.first())
        ++first;
    ASSERT_LE(first + board.size(), tools.size());
    EXPECT_EQ(tools[first - 1].name, QStringLiteral("review_task"));
    int readOnly = 0, destructive = 0, idempotent = 0;
    QStringList mine = own;
    // get_summary is checked for its place alone and is left out of the hint totals.
    mine.removeOne(QStringLiteral("get_summary"));
    for (qsizetype i = 0; i < board.size(); ++i) {
        EXPECT_EQ(tools[first + std::size_t(i)].name, board[i]);
        mine.append(board[i]);
    }
    for (const QString& name : mine) {
        // readOnlyHint is read without a default, so each of these tools must carry it. The other
        // two hints may be missing and then count as false. A true adds 1 to its total.
        const Json hints = tool(name.toUtf8().constData()).toJson()["annotations"];
        readOnly += hints["readOnlyHint"].get<bool>();
        destructive += hints.value("destructiveHint", false);
        idempotent += hints.value("idempotentHint", false);
    }
    // The two descriptions differ only in their nouns: canvas and note here, board and card below.
    EXPECT_EQ(tool("add_canvas_note").inputSchema["properties"]["x"]["description"],
              "Horizontal position in canvas units. Omit both x and y to drop it near the top-left, nudged clear of any "
              "note already there.");
    EXPECT_EQ(tool("add_board_item").inputSchema["properties"]["x"]["description"],
              "Horizontal position in board units. Omit both x and y to drop it near the top-left, nudged clear of any "
              "card already there.");
    // Totals over the 19 - 1 + 9 = 27 names in mine. Adding a tool to either list, or changing a
    // hint, means that these numbers must be adjusted too.
    EXPECT_EQ(readOnly, 6);
    EXPECT_EQ(destructive, 5);
    EXPECT_EQ(idempotent, 5);
}

} // namespace
} // namespace tavrin::mcp
