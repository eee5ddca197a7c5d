/*
 * Drives the pin, lane and search tools by name, the way a client would, and checks both the reply
 * text and the rows left in the database. Calls go through the fixture's call(), or through
 * refusal() when bad arguments must be thrown back. Each test seeds its rows through the
 * repository or the database and then reads them by place, so the order of the seeding steps
 * matters. The last test checks where this set stands in the full list, its hints and its schemas.
 */
#include "mcp/mcp_tool.h"
#include "models/board/board_kinds.h"
#include "models/board/canvas_content.h"
#include "state/repository/task_repository_moodboard.h"
#include "tool_fixture.h"

#include <QSet>

#include <gtest/gtest.h>

namespace tavrin::mcp {
namespace {

// Adds direct reads of the stored rows, so that a test needn't rely on a tool's reply to know what
// was saved.
class WorkspaceToolsTest : public test::ToolsTest {
protected:
    QList<data::Pin> pins() { return wait(db->getAllPins()); }
    QList<data::Track> tracks() { return wait(db->getAllTracks()); }
    // The UTF-8 bytes are a temporary that lives until the whole expression ends. That is long
    // enough, because call() waits for the handler before it returns.
    QString callQ(const char* name, const QString& json) { return call(name, json.toUtf8().constData()); }
    // Without a board id the card lies on the moodboard; with a task's id it lies on that task's
    // board. All cards share the point (0, 0), so tests can tell them apart only by text and
    // stacking order.
    data::BoardItem card(std::optional<QString> board, const QString& content, const QString& label = {})
    {
        return wait(repo->addBoardItem(std::move(board), models::BoardItemKind::note, models::CanvasPoint{0, 0},
                                       content, label));
    }
};

// ---- pins ----

TEST_F(WorkspaceToolsTest, PinsAreAddedAndListed)
{
    EXPECT_EQ(call("list_pins"), QStringLiteral("No pins."));
    const QString added = call("add_pin");
    ASSERT_EQ(pins().size(), 1);
    const data::Pin blank = pins()[0];
    EXPECT_EQ(added, QStringLiteral("Added a pin  [%1].").arg(blank.id));
    EXPECT_EQ(blank.body, QString());
    EXPECT_EQ(blank.position, 0);
    // With no colour given the tool picks one itself, so the test accepts any of these eight and
    // does not fix which.
    const QSet<qint64> automatic{0xFF8B5CF6, 0xFF2DD4C7, 0xFF4C8BF5, 0xFF34D399,
                                 0xFFF5A623, 0xFFEF4A6E, 0xFF6366F1, 0xFFEC4899};
    EXPECT_TRUE(automatic.contains(blank.colorValue)) << blank.colorValue;

    // add_pin reads its colour as a whole number, which also allows text: "4278190080" is stored
    // as 0xFF000000. 4294967297 is 2^32 + 1, so its low 32 bits leave 1. A body of three spaces is
    // kept as it is.
    call("add_pin", R"({"body": "   ", "color": "4278190080"})");
    call("add_pin", R"({"body": "Line one\nline two", "color": 4294967297.0})");
    const auto all = pins();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1].body, QStringLiteral("   "));
    EXPECT_EQ(all[1].colorValue, 0xFF000000);
    EXPECT_EQ(all[2].colorValue, 1); // the low 32 bits
    EXPECT_EQ(all[2].position, 2);
    EXPECT_EQ(refusal("add_pin", R"({"color": 1.5})"), QStringLiteral("\"color\" must be a whole number"));
    EXPECT_EQ(refusal("add_pin", R"({"body": 3})"), QStringLiteral("\"body\" must be a string"));

    wait(repo->setPinCollapsed(all[2].id, true));
    // Only a truly empty body is shown as "(empty)". The blank one prints its three spaces plus
    // the two before the bracket, hence five. Three entries also prove that the refused calls
    // above stored nothing.
    EXPECT_EQ(call("list_pins"), QStringLiteral("(empty)  [%1]\n     [%2]\nLine one\nline two (collapsed)  [%3]")
                                     .arg(all[0].id, all[1].id, all[2].id));
    // Adding or collapsing a pin leaves no undo step.
    EXPECT_FALSE(undo->state().undoLabel);
}

TEST_F(WorkspaceToolsTest, PinsAreChangedWithoutALookUp)
{
    const QString id = wait(repo->addPin(QStringLiteral("Body"), 0xFF112233u)).id;
    // arg() fills the lowest-numbered marker, so the id goes in here and %2 stays open for each
    // call below. The spaces around the id check that the tools trim it.
    const QString args = QStringLiteral(R"({"id": " %1 ", %2})").arg(id);
    EXPECT_EQ(callQ("set_pin_text", args.arg(QStringLiteral(R"("body": "")"))), QStringLiteral("Updated the pin."));
    EXPECT_EQ(pins()[0].body, QString());
    // This tool reads colours differently from add_pin: a fraction is dropped, so 4278255360.7
    // becomes 0xFF00FF00, while the table below shows a number sent as text being refused.
    EXPECT_EQ(callQ("set_pin_color", args.arg(QStringLiteral(R"("color": 4278255360.7)"))),
              QStringLiteral("Recoloured the pin."));
    EXPECT_EQ(pins()[0].colorValue, 0xFF00FF00);
    EXPECT_EQ(callQ("set_pin_collapsed", args.arg(QStringLiteral(R"("collapsed": true)"))),
              QStringLiteral("Collapsed the pin."));
    EXPECT_TRUE(pins()[0].collapsed);
    EXPECT_EQ(callQ("set_pin_collapsed", args.arg(QStringLiteral(R"("collapsed": "false")"))),
              QStringLiteral("Expanded the pin."));
    EXPECT_FALSE(pins()[0].collapsed);

    // No pin "p" exists, yet each row gets an argument error, because arguments are checked before
    // the id could matter. set_pin_text refuses a missing body as "non-empty" although it accepted
    // "" above.
    const struct {
        const char* tool;
        const char* args;
        const char* refusal;
    } refused[] = {
        {"set_pin_color", R"({"id": "p", "color": "4278190080"})", "\"color\" is required and must be an ARGB integer"},
        {"set_pin_collapsed", R"({"id": "p"})", "\"collapsed\" is required and must be true or false"},
        {"set_pin_collapsed", R"({"id": "p", "collapsed": 1})", "\"collapsed\" must be true or false"},
        {"set_pin_text", R"({"id": "p"})", "\"body\" is required and must be a non-empty string"},
        {"delete_pin", R"({"id": " "})", "\"id\" is required and must be a non-empty string"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(refusal(r.tool, r.args), QString::fromUtf8(r.refusal)) << r.tool << " " << r.args;

    // An unknown id gets the same reply and changes nothing.
    EXPECT_EQ(call("set_pin_text", R"({"id": "nothing", "body": "x"})"), QStringLiteral("Updated the pin."));
    EXPECT_EQ(call("delete_pin", R"({"id": "nothing"})"), QStringLiteral("Removed the pin."));
    EXPECT_EQ(pins().size(), 1);
    EXPECT_EQ(callQ("delete_pin", QStringLiteral(R"({"id": "%1"})").arg(id)), QStringLiteral("Removed the pin."));
    EXPECT_TRUE(pins().isEmpty());
}

// ---- lanes ----

TEST_F(WorkspaceToolsTest, LanesAreNamedListedAndRemoved)
{
    // These names probe how the next number is chosen. The result is Lane 8, one above the highest
    // exact "Lane N". "Lane 7b" has a tail and "lane 9" a small letter, so neither counts;
    // otherwise the 9 would have led to Lane 10.
    for (const char* name : {"Lane 1", "Lane 7", "Lane 7b", "lane 9"})
        wait(repo->addTrack(QString::fromUtf8(name)));
    const QString reply = call("add_track");
    const data::Track made = tracks().back();
    EXPECT_EQ(made.name, QStringLiteral("Lane 8"));
    EXPECT_EQ(reply, QStringLiteral("Added lane \"Lane 8\"  [%1].").arg(made.id));
    EXPECT_EQ(call("add_track", R"({"name": null})"), QStringLiteral("Added lane \"Lane 9\"  [%1].").arg(tracks().back().id));
    EXPECT_EQ(call("add_track", R"({"name": ""})"), QStringLiteral("Added lane \"\"  [%1].").arg(tracks().back().id));
    // An empty name is kept as given, whereas an absent or null one is replaced by a numbered
    // name.
    EXPECT_EQ(tracks().back().name, QString());

    // Archived lanes are left out; a clan's lane says so.
    data::Track archived = lane(QStringLiteral("old"), 90);
    archived.archivedAt = at(7);
    wait(db->upsertTrack(archived.toCompanion()));
    lane(QStringLiteral("shared"), 91, QStringLiteral("clan-1"));
    const QStringList listed = call("list_tracks").split(QLatin1Char('\n'));
    EXPECT_EQ(listed.first(), QStringLiteral("Lane 1  [default]"));
    EXPECT_EQ(listed.last(), QStringLiteral("shared  (clan lane \u2014 shared with that clan)  [shared]"));
    EXPECT_FALSE(listed.join(QLatin1Char('\n')).contains(QStringLiteral("[old]")));
    // tracks() still returns the archived lane, so the listing must be exactly one line shorter.
    EXPECT_EQ(listed.size(), int(tracks().size()) - 1);

    // Both the id and the new name are trimmed before use, and a name that is blank after trimming
    // is refused.
    EXPECT_EQ(call("rename_track", R"({"id": " shared ", "name": "  Together  "})"),
              QStringLiteral("Renamed the lane to \"Together\"."));
    EXPECT_EQ(tracks().back().name, QStringLiteral("Together"));
    EXPECT_EQ(refusal("rename_track", R"({"id": "shared", "name": "  "})"),
              QStringLiteral("\"name\" is required and must be a non-empty string"));

    // A lane with a live task stays; one whose tasks are all in the trash goes.
    put(QStringLiteral("a"), at(9), at(10), QStringLiteral("shared"));
    // A lane in use is an ordinary reply, not a thrown refusal, so the test uses call(). Once its
    // only task is in the trash the same call succeeds, and an unknown id gets the same reply as a
    // real removal.
    EXPECT_EQ(call("delete_track", R"({"id": "shared"})"),
              QStringLiteral("That lane still has tasks on it \u2014 move or delete them first."));
    wait(repo->deleteBlock(QStringLiteral("a")));
    EXPECT_EQ(call("delete_track", R"({"id": "shared"})"), QStringLiteral("Removed the lane."));
    EXPECT_EQ(call("delete_track", R"({"id": "nothing"})"), QStringLiteral("Removed the lane."));
    // With "shared" gone, the archived lane is last again, so the unknown id removed nothing else.
    EXPECT_EQ(tracks().back().id, QStringLiteral("old"));
}

TEST_F(WorkspaceToolsTest, NoLanesLeft)
{
    // Deletes the row through the database because the fixture starts with this one lane, and the
    // empty listing needs a table without any.
    wait(db->deleteTrackRow(QStringLiteral("default")));
    EXPECT_EQ(call("list_tracks"), QStringLiteral("No lanes."));
    EXPECT_EQ(call("add_track"), QStringLiteral("Added lane \"Lane 1\"  [%1].").arg(tracks().at(0).id));
}

// ---- search ----

TEST_F(WorkspaceToolsTest, SearchTitlesEveryKindOfHit)
{
    EXPECT_EQ(refusal("search_everything", R"({"query": "   "})"),
              QStringLiteral("\"query\" is required and must be a non-empty string"));
    EXPECT_EQ(call("search_everything", R"({"query": "  plum tart  "})"), QStringLiteral("Nothing matches \"plum tart\"."));

    // put() is called twice with the same id: first to get a filled-in task, then to store it with
    // the searchable texts. Only the first attachment's file name holds the words, so notes.txt
    // must not appear among the hits.
    auto task = put(QStringLiteral("t"), at(9), at(10));
    task.title = QStringLiteral("Bake a plum tart");
    task.description = QStringLiteral("  Buy   plums\nand flour  ");
    task.attachmentsJson = QStringLiteral(R"(["/docs/plum-tart.pdf", "C:\\x\\notes.txt"])");
    put(task);
    wait(repo->addPin(QStringLiteral("Tart first, plum second\nthen more")));
    wait(repo->addPin(QStringLiteral("nothing here")));
    wait(repo->setDailyNote(QStringLiteral("A plum tart for dinner"), at(12)));
    // Cards come by stacking order across boards: the loose card at 1, the
    // task's card above another at 2.
    card(std::nullopt, QStringLiteral("\n  Plum tart recipe  \nsecond line"));
    card(QStringLiteral("t"), QStringLiteral("Ideas"));
    card(QStringLiteral("t"), QStringLiteral("Ideas"), QStringLiteral(" Plum tart board "));

    // The words match in any order and case. Hits come grouped by kind: tasks, files, pins, daily
    // notes, boards. Runs of white space in the excerpts shrink to one space, so "  Buy
    // plums\nand flour  " reads "Buy plums and flour". A pin or unlabelled card is titled by its
    // first line with text, a labelled card by its label. Hits tied to a task end with its id.
    EXPECT_EQ(call("search_everything", R"({"query": "TART plum"})"),
              QStringLiteral("Task: Bake a plum tart \u2014 Buy plums and flour  [t]\n"
                             "File: plum-tart.pdf \u2014 on Bake a plum tart  [t]\n"
                             "Pin: Tart first, plum second \u2014 Tart first, plum second then more\n"
                             "Daily note: march 10 2025 \u2014 A plum tart for dinner\n"
                             "Board: Plum tart recipe \u2014 on the moodboard\n"
                             "Board: Plum tart board \u2014 on a task's board  [t]"));
}

TEST_F(WorkspaceToolsTest, SetStandsBeforeTheScheduleToolsWithItsHints)
{
    const QStringList names = {"list_pins",    "add_pin",     "set_pin_text",      "set_pin_color",
                               "set_pin_collapsed", "delete_pin", "search_everything", "list_tracks",
                               "add_track",    "rename_track", "delete_track"};
    const std::size_t first = indexOf(names.first());
    // indexOf returns the size of the list for an absent name, so this stops the test before the
    // lookups below could run past the end.
    ASSERT_LT(first + names.size(), tools.size());
    EXPECT_EQ(tools[first - 1].name, QStringLiteral("get_outbound_links"));
    EXPECT_EQ(tools[first + names.size()].name, QStringLiteral("list_markers"));
    const HintCounts hints = hintsOfRun(first, names);
    // Read-only are list_pins, search_everything and list_tracks; destructive are delete_pin and
    // delete_track; idempotent are the three set_pin_ tools. rename_track counts in none of them.
    EXPECT_EQ(hints.readOnly, 3);
    EXPECT_EQ(hints.destructive, 2);
    EXPECT_EQ(hints.idempotent, 3);
    for (const std::string name : {"add_pin", "set_pin_text", "search_everything", "add_track", "rename_track"})
        for (const auto& [key, property] : tool(name.c_str()).inputSchema["properties"].items())
            EXPECT_TRUE(property.contains("description")) << name << " " << key;
    // Whole schemas are compared, so an added or reworded entry fails too. add_pin has no
    // "required" key at all, since both its arguments may be left out.
    EXPECT_EQ(tool("add_pin").inputSchema,
              json::parse(R"({"type": "object", "properties": {
                  "body": {"type": "string", "description": "What it says."},
                  "color": {"type": "integer", "description": "ARGB colour as one integer. Omit for an automatically-chosen one."}}})"));
    EXPECT_EQ(tool("delete_track").inputSchema,
              json::parse(R"({"type": "object", "properties": {
                  "id": {"type": "string", "description": "The lane id, from list_tracks."}}, "required": ["id"]})"));
}

} // namespace
} // namespace tavrin::mcp
