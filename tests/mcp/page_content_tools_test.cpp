/*
 * Calls the tools that edit a task's page content by name, then checks the reply text, the stored
 * row and the label of the undo step. The fixture seeds one task, "t", and the tests reach tools
 * through call for a normal reply and refusal for a rejected one. Page 1 lives in the task's own
 * fields and later pages in a separate list, so edits to page 1 are labelled by what changed and
 * edits to later pages read "Edit page". Page 2 does not exist until a test adds it, so checks on
 * missing pages come before that step. The final test covers the tools' place in the full list,
 * their hints and their schemas.
 */
#include "mcp/mcp_tool.h"
#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/text/block_link.h"
#include "state/repository/task_repository_moodboard.h"
#include "state/repository/task_repository_pages.h"
#include "tool_fixture.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::mcp {
namespace {

using data::TaskBlock;
using models::PageSection;

// Tests rely on this seeded task having the id "t", the title "Task t" and a single page.
class PageContentToolsTest : public test::ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        put(QStringLiteral("t"), at(9), at(10));
    }
    // Writes a file of exactly the given size and returns its path. Opening for writing only
    // truncates, so calling it again on the same path replaces the old content; the storage test
    // uses that to resize a file. The file is closed when f goes out of scope, so its size on disk
    // is final on return.
    QString file(const QString& path, qsizetype size)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'v'));
        return path;
    }
    // The UTF-8 buffer is a temporary that lives until the end of the full expression, long enough
    // for the call to read it.
    QString callQ(const char* name, const QString& json) { return call(name, json.toUtf8().constData()); }
    QString refusalQ(const char* name, const QString& json) { return refusal(name, json.toUtf8().constData()); }
    // Reads a page's steps back from the stored row. Additional pages start at page 2, so page 2
    // is index 0. There is no bounds check: the page must already have been added.
    QList<models::ChecklistItem> checklist(int page = 1)
    {
        const TaskBlock task = *row(QStringLiteral("t"));
        return page == 1 ? models::TaskBlockX::checklist(task)
                         : models::TaskBlockX::additionalPages(task)[page - 2].checklist();
    }
    // The label of the step that undo would take back next, or an empty string when there is none.
    QString label() { return undo->state().undoLabel.value_or(QString()); }
    QTemporaryDir files;
};

// Holds only while "t" has a single page, so checks that expect it must run before addPage.
const char* const kOnePage = "\"Task t\" only has 1 page(s).";

// ---- voice notes ----

TEST_F(PageContentToolsTest, VoiceNotesAreStoredAsSentAndMeasured)
{
    const QString audio = file(files.filePath(QStringLiteral("memo.m4a")), 10);
    EXPECT_EQ(callQ("set_voice_note", QStringLiteral(R"({"id": "t", "path": "%1"})").arg(audio)),
              QStringLiteral("Set the voice note on \"Task t\"."));
    EXPECT_EQ(row(QStringLiteral("t"))->voiceNotePath, audio);
    EXPECT_EQ(label(), QStringLiteral("Update voice note"));

    // A relative path that names a file is kept as it was sent.
    const QString before = QDir::currentPath();
    // The working directory belongs to the whole process, so it is put back straight after the
    // call. The check in between is an EXPECT, which lets the restore run even when it fails.
    ASSERT_TRUE(QDir::setCurrent(files.path()));
    EXPECT_EQ(call("set_voice_note", R"({"id": "t", "path": "memo.m4a"})"),
              QStringLiteral("Set the voice note on \"Task t\"."));
    QDir::setCurrent(before);
    EXPECT_EQ(row(QStringLiteral("t"))->voiceNotePath, QStringLiteral("memo.m4a"));

    // A folder, a missing file and an empty path are all refused. An empty string therefore does
    // not clear the note; only leaving "path" out or sending null does, as shown below.
    for (const QString& path : {files.path(), files.filePath(QStringLiteral("none.m4a")), QString()})
        EXPECT_EQ(refusalQ("set_voice_note", QStringLiteral(R"({"id": "t", "path": "%1"})").arg(path)),
                  QStringLiteral("No file at \"%1\".").arg(path));
    EXPECT_EQ(row(QStringLiteral("t"))->voiceNotePath, QStringLiteral("memo.m4a"));

    // Clearing leaves the file where it is, and is a step even with no note.
    EXPECT_EQ(call("set_voice_note", R"({"id": "t"})"), QStringLiteral("Cleared the voice note on \"Task t\"."));
    EXPECT_EQ(call("set_voice_note", R"({"id": "t", "path": null})"),
              QStringLiteral("Cleared the voice note on \"Task t\"."));
    EXPECT_FALSE(row(QStringLiteral("t"))->voiceNotePath);
    EXPECT_TRUE(QFile::exists(audio));
    // Two sets and two clears make four steps; the three refused calls added none.
    EXPECT_EQ(undoLabels(), QStringList(4, QStringLiteral("Update voice note")));

    // The app's own folder only, not its sub-folders.
    EXPECT_EQ(call("get_voice_storage_usage"), QStringLiteral("No voice notes stored."));
    const QString voice = home.appSupport() + QStringLiteral("/voice");
    ASSERT_TRUE(QDir().mkpath(voice + QStringLiteral("/old")));
    file(voice + QStringLiteral("/old/deep.m4a"), 5000);
    // The 5000 bytes in the sub-folder must not be counted.
    EXPECT_EQ(call("get_voice_storage_usage"), QStringLiteral("No voice notes stored."));
    file(voice + QStringLiteral("/a.m4a"), 1000);
    file(voice + QStringLiteral("/b.m4a"), 1000);
    // 2000 bytes in total, which rounds to 0.0 at one decimal.
    EXPECT_EQ(call("get_voice_storage_usage"), QStringLiteral("2 voice notes, 0.0MB."));
    QFile::remove(voice + QStringLiteral("/b.m4a"));
    // 1572864 is 1.5 x 1024 x 1024, so this fixes the unit: with a megabyte of 1,000,000 bytes the
    // reply would read 1.6MB.
    file(voice + QStringLiteral("/a.m4a"), 1572864);
    EXPECT_EQ(call("get_voice_storage_usage"), QStringLiteral("1 voice note, 1.5MB."));
}

// ---- checklist templates ----

TEST_F(PageContentToolsTest, TemplatesAreSavedListedAndDeleted)
{
    EXPECT_EQ(call("list_checklist_snippets"), QStringLiteral("No saved checklist snippets."));
    // An empty list, a missing one and a value of the wrong type share one refusal.
    for (const char* args : {R"({"name": "Trip", "items": []})", R"({"name": "Trip"})", R"({"name": "Trip", "items": "a"})"})
        EXPECT_EQ(refusal("save_checklist_snippet", args),
                  QStringLiteral("\"items\" is required and must be a non-empty array of strings"))
            << args;
    EXPECT_EQ(refusal("save_checklist_snippet", R"({"name": "  ", "items": ["a"]})"),
              QStringLiteral("\"name\" is required and must be a non-empty string"));

    // The name is trimmed but the steps are not: the empty one is kept, the number 42 becomes
    // text, and " pack " keeps its spaces.
    EXPECT_EQ(call("save_checklist_snippet", R"({"name": "  Trip  ", "items": ["", 42, " pack "]})"),
              QStringLiteral("Saved the checklist template \"Trip\" (3 steps)."));
    // A name already in use adds a second template instead of replacing the first, so callers have
    // to tell them apart by id.
    EXPECT_EQ(call("save_checklist_snippet", R"({"name": "Trip", "items": ["one"]})"),
              QStringLiteral("Saved the checklist template \"Trip\" (1 steps)."));
    const auto snippets = wait(db->select<data::ChecklistSnippet>());
    ASSERT_EQ(snippets.size(), 2);
    const auto steps = models::decodeChecklist(snippets[0].itemsJson);
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0].text, QString());
    EXPECT_EQ(steps[1].text, QStringLiteral("42"));
    EXPECT_EQ(steps[2].text, QStringLiteral(" pack "));
    // A step's id is the current time in microseconds plus its zero-based index. The exact
    // comparison works because the test clock stands still between the save and this line.
    EXPECT_EQ(steps[2].id, QStringLiteral("%1-2").arg(DateTime::now().microsecondsSinceEpoch()));
    EXPECT_FALSE(steps[0].done);
    EXPECT_EQ(call("list_checklist_snippets"),
              QStringLiteral("Trip (3 steps)  [%1]\nTrip (1 steps)  [%2]").arg(snippets[0].id, snippets[1].id));

    // The padding round the id checks that it is trimmed before the lookup.
    EXPECT_EQ(callQ("delete_checklist_snippet", QStringLiteral(R"({"id": " %1 "})").arg(snippets[0].id)),
              QStringLiteral("Deleted the checklist template."));
    // Deleting an unknown id gives the same reply as a real deletion, so the reply does not prove
    // that anything was removed; the count below does.
    EXPECT_EQ(call("delete_checklist_snippet", R"({"id": "nothing"})"), QStringLiteral("Deleted the checklist template."));
    EXPECT_EQ(wait(db->select<data::ChecklistSnippet>()).size(), 1);
    // Saving and deleting templates stays outside the undo history, unlike inserting one into a
    // page.
    EXPECT_FALSE(undo->state().undoLabel);
}

TEST_F(PageContentToolsTest, InsertedTemplatesAppendFreshUntickedCopies)
{
    // One ticked step is already there, to show that an insert appends and leaves existing steps
    // alone.
    call("set_page_checklist", R"({"id": "t", "page": 1, "items": [{"text": "Existing", "done": true}]})");
    call("save_checklist_snippet", R"({"name": "Pack", "items": ["Socks", "Shoes"]})");
    const QString snippet = wait(db->select<data::ChecklistSnippet>()).at(0).id;

    // No page is named, so the insert goes to page 1.
    const QString args = QStringLiteral(R"({"id": "t", "snippetId": "%1"})").arg(snippet);
    EXPECT_EQ(callQ("insert_checklist_snippet", args), QStringLiteral("Inserted \"Pack\" onto page 1 of \"Task t\"."));
    EXPECT_EQ(callQ("insert_checklist_snippet", args), QStringLiteral("Inserted \"Pack\" onto page 1 of \"Task t\"."));
    const auto items = checklist();
    ASSERT_EQ(items.size(), 5);
    QStringList texts;
    // The same template goes in twice with the clock standing still, so ids made from the time and
    // the position within the template alone would collide. Five distinct ids rule that out.
    QSet<QString> ids;
    for (const auto& item : items) {
        texts.append(item.text);
        ids.insert(item.id);
    }
    EXPECT_EQ(texts, (QStringList{"Existing", "Socks", "Shoes", "Socks", "Shoes"}));
    EXPECT_EQ(ids.size(), 5);
    EXPECT_TRUE(items[0].done);
    // Starts at 1 because item 0 is the step that was ticked beforehand.
    for (qsizetype i = 1; i < items.size(); ++i)
        EXPECT_FALSE(items[i].done) << i;
    EXPECT_EQ(label(), QStringLiteral("Edit checklist"));

    // The page is checked before the template is looked for.
    EXPECT_EQ(refusal("insert_checklist_snippet", R"({"id": "t", "snippetId": "none", "page": 2})"),
              QString::fromUtf8(kOnePage));
    // The refusal quotes the id after trimming: " none " comes back as "none".
    EXPECT_EQ(refusal("insert_checklist_snippet", R"({"id": "t", "snippetId": " none "})"),
              QStringLiteral("No checklist template with id \"none\". Use list_checklist_snippets to find one."));

    // addPage yields the number of the new page, so the first one added is page 2.
    ASSERT_EQ(wait(repo->addPage(QStringLiteral("t"))), 2);
    // A page number sent as a string is accepted.
    EXPECT_EQ(callQ("insert_checklist_snippet", QStringLiteral(R"({"id": "t", "snippetId": "%1", "page": "2"})").arg(snippet)),
              QStringLiteral("Inserted \"Pack\" onto page 2 of \"Task t\"."));
    EXPECT_EQ(checklist(2).size(), 2);
    // Page 1 keeps its five steps, so the insert reached the named page alone.
    EXPECT_EQ(checklist().size(), 5);
    EXPECT_EQ(label(), QStringLiteral("Edit page"));
}

// ---- page notes and checklists ----

TEST_F(PageContentToolsTest, PageChecklistsAreReplacedAndCounted)
{
    // Each call replaces the whole list, so the count is the size of the last list sent, not a
    // running total: 1, then 2, then 0. An empty array is a valid way to clear the steps.
    const struct {
        const char* items;
        const char* reply;
        qsizetype count;
    } cases[] = {
        {R"([{"text": " Only "}])", "Set 1 step on page 1 of \"Task t\".", 1},
        {R"([{"text": "a", "done": true}, {"text": "b", "done": "true"}])", "Set 2 steps on page 1 of \"Task t\".", 2},
        {"[]", "Set 0 steps on page 1 of \"Task t\".", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(callQ("set_page_checklist", QStringLiteral(R"({"id": "t", "page": 1, "items": %1})").arg(c.items)),
                  QString::fromUtf8(c.reply));
        EXPECT_EQ(checklist().size(), c.count) << c.items;
    }
    // Sent again because the last case above left the list empty. Step text is trimmed here,
    // unlike the items of a saved template.
    call("set_page_checklist", R"({"id": "t", "page": 1, "items": [{"text": " Only "}, {"text": "b", "done": "true"}]})");
    const auto items = checklist();
    EXPECT_EQ(items[0].text, QStringLiteral("Only"));
    EXPECT_EQ(items[1].id, QStringLiteral("%1-1").arg(DateTime::now().microsecondsSinceEpoch()));
    EXPECT_FALSE(items[1].done); // only the boolean ticks a step
    EXPECT_EQ(label(), QStringLiteral("Edit checklist"));

    // The second case has both a bad page and bad items, and its refusal names the page, so the
    // page is checked first. Positions in the messages are zero-based: "items[1]" is the second
    // step.
    const struct {
        const char* args;
        const char* refusal;
    } refused[] = {
        {R"({"id": "t", "page": 2, "items": []})", kOnePage},
        {R"({"id": "t", "page": 0, "items": "x"})", kOnePage},
        {R"({"id": "t", "items": []})", "\"page\" is required and must be a whole number"},
        {R"({"id": "t", "page": 1, "items": {}})", "items must be an array"},
        {R"({"id": "t", "page": 1, "items": [{"text": "a"}, "b"]})", "items[1] must be an object"},
        {R"({"id": "t", "page": 1, "items": [{"text": "   "}]})", "items[0] needs a non-empty \"text\""},
    };
    for (const auto& r : refused)
        EXPECT_EQ(refusal("set_page_checklist", r.args), QString::fromUtf8(r.refusal)) << r.args;
    // Still the two steps from before the refusals. In the case with a good first step and a bad
    // second one, the good step was not stored either: a list is taken whole or not at all.
    EXPECT_EQ(checklist().size(), 2);

    wait(repo->addPage(QStringLiteral("t")));
    EXPECT_EQ(call("set_page_checklist", R"({"id": "t", "page": 2, "items": [{"text": "Later"}]})"),
              QStringLiteral("Set 1 step on page 2 of \"Task t\"."));
    EXPECT_EQ(checklist(2).at(0).text, QStringLiteral("Later"));
    EXPECT_EQ(label(), QStringLiteral("Edit page"));
}

TEST_F(PageContentToolsTest, PageNotesAreReplacedAsSent)
{
    // Notes are stored with their outer spaces, unlike the text of a checklist step.
    EXPECT_EQ(call("set_page_notes", R"({"id": "t", "page": 1, "notes": "  Draft  "})"),
              QStringLiteral("Updated the notes on page 1 of \"Task t\"."));
    EXPECT_EQ(row(QStringLiteral("t"))->description, QStringLiteral("  Draft  "));
    EXPECT_EQ(label(), QStringLiteral("Edit description"));
    // An empty string is accepted and clears the notes, while leaving "notes" out is refused
    // below.
    EXPECT_EQ(call("set_page_notes", R"({"id": "t", "page": "1", "notes": ""})"),
              QStringLiteral("Updated the notes on page 1 of \"Task t\"."));
    EXPECT_EQ(row(QStringLiteral("t"))->description, QString());

    // The notes are read before the page is checked.
    EXPECT_EQ(refusal("set_page_notes", R"({"id": "t", "page": 5})"),
              QStringLiteral("\"notes\" is required and must be a non-empty string"));
    EXPECT_EQ(refusal("set_page_notes", R"({"id": "t", "page": 5, "notes": "x"})"), QString::fromUtf8(kOnePage));

    wait(repo->addPage(QStringLiteral("t")));
    EXPECT_EQ(call("set_page_notes", R"({"id": "t", "page": 2, "notes": "Second"})"),
              QStringLiteral("Updated the notes on page 2 of \"Task t\"."));
    // Index 0 of the additional pages is page 2.
    EXPECT_EQ(models::TaskBlockX::additionalPages(*row(QStringLiteral("t")))[0].description, QStringLiteral("Second"));
    EXPECT_EQ(label(), QStringLiteral("Edit page"));
}

// ---- built-in sections and the board's export ----

TEST_F(PageContentToolsTest, SectionsAreShownAndHiddenByExactName)
{
    EXPECT_EQ(call("get_page_sections", R"({"id": "t"})"),
              QStringLiteral("title: shown\nproperties: shown\ndescription: shown\nchecklist: shown\nsubtasks: shown\n"
                             "comments: shown\ncanvas: shown\nboard: shown\nvoice: shown\nattachments: shown\n"
                             "utilities: shown"));
    // Section names are trimmed, and "shown" may be a boolean or the string "false". The reply
    // uses a display name that can differ from the argument, such as "Logged time" for utilities.
    // The first three cases hide a section; the last three show one that is already shown.
    const struct {
        const char* args;
        const char* reply;
    } cases[] = {
        {R"({"id": "t", "section": " title ", "shown": false})", "Title is now hidden on page 1 of \"Task t\"."},
        {R"({"id": "t", "section": "utilities", "shown": "false"})", "Logged time is now hidden on page 1 of \"Task t\"."},
        {R"({"id": "t", "section": "attachments", "shown": false})", "Files is now hidden on page 1 of \"Task t\"."},
        {R"({"id": "t", "section": "description", "shown": true})", "Notes is now shown on page 1 of \"Task t\"."},
        {R"({"id": "t", "section": "voice", "shown": true})", "Voice note is now shown on page 1 of \"Task t\"."},
        {R"({"id": "t", "section": "subtasks", "shown": true})", "Sub-tasks is now shown on page 1 of \"Task t\"."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("set_page_section_visibility", c.args), QString::fromUtf8(c.reply)) << c.args;
    const auto layout = models::TaskBlockX::pageLayoutFor(*row(QStringLiteral("t")), 1);
    EXPECT_FALSE(layout.shows(PageSection::title));
    EXPECT_FALSE(layout.shows(PageSection::utilities));
    EXPECT_FALSE(layout.shows(PageSection::attachments));
    EXPECT_TRUE(layout.shows(PageSection::description));
    EXPECT_TRUE(call("get_page_sections", R"({"id": "t", "page": 1})").startsWith(QStringLiteral("title: hidden\n")));

    // Already hidden: nothing is written, and the reply is the same.
    const int steps = undo->undoCount();
    EXPECT_EQ(call("set_page_section_visibility", R"({"id": "t", "section": "title", "shown": false})"),
              QStringLiteral("Title is now hidden on page 1 of \"Task t\"."));
    EXPECT_EQ(undo->undoCount(), steps);
    // Six calls but three steps: the three that hid something were recorded, and the three that
    // changed nothing were not.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(label(), QStringLiteral("Page layout"));

    // This refusal lists six names, yet title, voice, attachments and subtasks were accepted
    // above. The list offered is narrower than the set the tool takes.
    const QString offered = QStringLiteral("\"section\" must be one of: properties, description, checklist, canvas, "
                                           "board, utilities");
    EXPECT_EQ(refusal("set_page_section_visibility", R"({"id": "t", "section": "Title", "shown": true})"), offered);
    // "Notes" is the display name for description; display names are not accepted as arguments.
    EXPECT_EQ(refusal("set_page_section_visibility", R"({"id": "t", "section": "notes", "shown": true})"), offered);
    EXPECT_EQ(refusal("set_page_section_visibility", R"({"id": "t", "section": "title"})"),
              QStringLiteral("\"shown\" is required and must be true or false"));
    // A wrong value gets a different message from a missing one, which is said to be required.
    EXPECT_EQ(refusal("set_page_section_visibility", R"({"id": "t", "section": "title", "shown": "yes"})"),
              QStringLiteral("\"shown\" must be true or false"));
    // The page comes before the section.
    EXPECT_EQ(refusal("set_page_section_visibility", R"({"id": "t", "page": 2, "section": "Title"})"),
              QString::fromUtf8(kOnePage));
    EXPECT_EQ(refusal("get_page_sections", R"({"id": "t", "page": 0})"), QString::fromUtf8(kOnePage));

    wait(repo->addPage(QStringLiteral("t")));
    EXPECT_EQ(call("set_page_section_visibility", R"({"id": "t", "page": 2, "section": "canvas", "shown": false})"),
              QStringLiteral("Canvas is now hidden on page 2 of \"Task t\"."));
    EXPECT_EQ(label(), QStringLiteral("Edit page"));
    // Each page has its own layout, so hiding the canvas on page 2 leaves page 1 as it was.
    EXPECT_FALSE(models::TaskBlockX::pageLayoutFor(*row(QStringLiteral("t")), 2).shows(PageSection::canvas));
    EXPECT_TRUE(models::TaskBlockX::pageLayoutFor(*row(QStringLiteral("t")), 1).shows(PageSection::canvas));
}

TEST_F(PageContentToolsTest, OverlappingSectionChangesBothLand)
{
    // Both handlers are called before either is awaited. If each wrote back a whole layout it had
    // read before the other's write, the later one would bring back the section the earlier one
    // hid.
    auto a = tool("set_page_section_visibility").handler(json::parse(R"({"id": "t", "section": "canvas", "shown": false})"));
    auto b = tool("set_page_section_visibility").handler(json::parse(R"({"id": "t", "section": "board", "shown": false})"));
    wait(std::move(a));
    wait(std::move(b));
    const auto layout = models::TaskBlockX::pageLayoutFor(*row(QStringLiteral("t")), 1);
    EXPECT_FALSE(layout.shows(PageSection::canvas));
    EXPECT_FALSE(layout.shows(PageSection::board));
}

TEST_F(PageContentToolsTest, BoardExportKeepsTheCrop)
{
    models::ContentFrame frame;
    // The export flag and the crop are stored in the same frame, so a tool that wrote a fresh
    // frame just to set the flag would lose this crop.
    frame.crop = models::CropRect{1, 2, 30, 40};
    wait(repo->setBoardFrame(QStringLiteral("t"), frame));
    EXPECT_EQ(call("set_board_export_visibility", R"({"id": "t", "included": "false"})"),
              QStringLiteral("The board will be left out when \"Task t\" is exported."));
    auto stored = models::TaskBlockX::boardFrame(*row(QStringLiteral("t")));
    EXPECT_TRUE(stored.hidden);
    EXPECT_EQ(stored.crop, frame.crop);
    EXPECT_EQ(label(), QStringLiteral("Board pages"));
    EXPECT_EQ(call("set_board_export_visibility", R"({"id": "t", "included": true})"),
              QStringLiteral("The board will be included when \"Task t\" is exported."));
    stored = models::TaskBlockX::boardFrame(*row(QStringLiteral("t")));
    EXPECT_FALSE(stored.hidden);
    EXPECT_EQ(stored.crop, frame.crop);

    // A crop that lands while the call is under way is kept.
    auto call = tool("set_board_export_visibility").handler(json::parse(R"({"id": "t", "included": false})"));
    models::ContentFrame cropped;
    cropped.crop = models::CropRect{5, 5, 50, 50};
    // Started while the tool's task is still unawaited. Afterwards the frame must be hidden and
    // have the crop 5, 5, 50, 50; a tool that wrote back the frame it read at the start would
    // restore 1, 2, 30, 40.
    auto crop = repo->setBoardFrame(QStringLiteral("t"), cropped);
    // From its declaration on, this local task hides the call helper for the rest of the test.
    wait(std::move(call));
    wait(std::move(crop));
    stored = models::TaskBlockX::boardFrame(*row(QStringLiteral("t")));
    EXPECT_TRUE(stored.hidden);
    EXPECT_EQ(stored.crop, cropped.crop);
    EXPECT_EQ(refusal("set_board_export_visibility", R"({"id": "t"})"),
              QStringLiteral("\"included\" is required and must be true or false"));
}

// ---- saved drafts ----

TEST_F(PageContentToolsTest, DraftsAreListedAndRestored)
{
    // Page 7 does not exist, but listing its drafts gives an empty answer instead of the page
    // refusal other tools give.
    EXPECT_EQ(call("get_content_versions", R"({"id": "t", "page": 7})"),
              QStringLiteral("No saved drafts for page 7 of \"Task t\"."));
    EXPECT_EQ(refusal("restore_content_version", R"({"id": "t", "versionId": " v ", "page": 7})"),
              QStringLiteral("No saved draft with id \"v\" on page 7. Use get_content_versions to find one."));

    call("set_page_notes", R"({"id": "t", "page": 1, "notes": "First"})");
    clock.fixed().advance(Duration::fromMinutes(10));
    // The second edit is what leaves a draft behind. It holds the notes that were replaced,
    // "First", which is the text the restore below brings back.
    call("set_page_notes", R"({"id": "t", "page": 1, "notes": "Second"})");
    const auto versions = wait(repo->versionsFor(QStringLiteral("t"), 1));
    ASSERT_EQ(versions.size(), 1);
    // A draft is listed with a time range followed by its id; here both ends fall in the same
    // minute.
    EXPECT_EQ(call("get_content_versions", R"({"id": "t"})"),
              QStringLiteral("Mar 10, 2025 08:10\u201308:10  [%1]").arg(versions[0].id));

    EXPECT_EQ(callQ("restore_content_version", QStringLiteral(R"({"id": "t", "versionId": "%1"})").arg(versions[0].id)),
              QStringLiteral("Restored the draft from Mar 10, 2025 onto page 1 of \"Task t\"."));
    EXPECT_EQ(row(QStringLiteral("t"))->description, QStringLiteral("First"));
    // A draft belongs to the page it was taken from, so a valid id is still refused when another
    // page is named.
    EXPECT_EQ(refusalQ("restore_content_version",
                       QStringLiteral(R"({"id": "t", "versionId": "%1", "page": 2})").arg(versions[0].id)),
              QStringLiteral("No saved draft with id \"%1\" on page 2. Use get_content_versions to find one.")
                  .arg(versions[0].id));

    // A page number past the 32-bit range names no page, rather than
    // wrapping round onto page 1.
    EXPECT_EQ(call("get_content_versions", R"({"id": "t", "page": 4294967297})"),
              QStringLiteral("No saved drafts for page 4294967297 of \"Task t\"."));
}

// ---- links ----

TEST_F(PageContentToolsTest, LinksAreListedOnceEachWay)
{
    put(QStringLiteral("u"), at(11), at(12));
    auto v = put(QStringLiteral("v"), at(7), at(8));
    // A title of spaces alone must be listed as "(untitled)". The changed block is stored again by
    // the put that follows.
    v.title = QStringLiteral("  ");
    put(v);
    EXPECT_EQ(call("get_outbound_links", R"({"id": "t"})"), QStringLiteral("\"Task t\" links to nothing."));
    EXPECT_EQ(call("get_backlinks", R"({"id": "u"})"), QStringLiteral("Nothing links to \"Task u\"."));

    // Covers the cases in one text: a link to u twice, one to a task that does not exist, one to v
    // and one to t itself. Outbound links therefore give u once, skip the missing task, and keep v
    // and t in the order written. The titles inside the links are not the ones listed: "U" comes
    // back as "Task u".
    const QString notes = models::BlockLink::token(QStringLiteral("U"), QStringLiteral("u")) + QStringLiteral(" and ") +
        models::BlockLink::token(QStringLiteral("gone"), QStringLiteral("missing")) + QStringLiteral(" then ") +
        models::BlockLink::token(QStringLiteral("V"), QStringLiteral("v")) + QStringLiteral(" and again ") +
        models::BlockLink::token(QStringLiteral("U"), QStringLiteral("u")) + QStringLiteral(" and me ") +
        models::BlockLink::token(QStringLiteral("T"), QStringLiteral("t"));
    wait(repo->setDescription(QStringLiteral("t"), notes));
    // Gives u a second backlink, from the task that starts at 7, ahead of t at 9, so the sort
    // order can be seen.
    wait(repo->setDescription(QStringLiteral("v"), models::BlockLink::token(QStringLiteral("U"), QStringLiteral("u"))));

    EXPECT_EQ(call("get_outbound_links", R"({"id": "t"})"),
              QStringLiteral("Task u  [u]\n(untitled)  [v]\nTask t  [t]"));
    // Earliest start first; a task's link to itself is no backlink.
    EXPECT_EQ(call("get_backlinks", R"({"id": "u"})"), QStringLiteral("(untitled)  [v]\nTask t  [t]"));
    EXPECT_EQ(call("get_backlinks", R"({"id": "t"})"), QStringLiteral("Nothing links to \"Task t\"."));
}

TEST_F(PageContentToolsTest, SetStandsAfterTheFocusToolsWithItsHints)
{
    // The names are in the order the tools must have in the full list. The neighbours on both
    // sides are checked as well, so adding, removing or moving a tool within this run means
    // updating this list.
    const QStringList names = {"set_voice_note", "get_voice_storage_usage", "list_checklist_snippets",
                               "save_checklist_snippet", "delete_checklist_snippet", "insert_checklist_snippet",
                               "set_page_notes", "set_page_checklist", "get_page_sections",
                               "set_page_section_visibility", "set_board_export_visibility", "get_content_versions",
                               "restore_content_version", "get_backlinks", "get_outbound_links"};
    const std::size_t first = indexOf(names.first());
    ASSERT_LE(first + names.size(), tools.size());
    EXPECT_EQ(tools[first - 1].name, QStringLiteral("discard_focus_session"));
    EXPECT_EQ(tools[first + names.size()].name, QStringLiteral("list_pins"));
    const HintCounts hints = hintsOfRun(first, names);
    // The six are the get and list tools. The one destructive tool is delete_checklist_snippet,
    // and the five idempotent ones are those whose names start with "set".
    EXPECT_EQ(hints.readOnly, 6);
    EXPECT_EQ(hints.destructive, 1);
    EXPECT_EQ(hints.idempotent, 5);

    const Json section = tool("set_page_section_visibility").inputSchema;
    EXPECT_EQ(section["required"], Json::parse(R"(["id", "section", "shown"])"));
    // The schema offers the same six sections as the refusal text, so the two have to be changed
    // together.
    EXPECT_EQ(section["properties"]["section"],
              Json::parse(R"({"type": "string", "enum": ["properties", "description", "checklist", "canvas", "board",
                              "utilities"], "description": "Which built-in section."})"));
    EXPECT_EQ(tool("save_checklist_snippet").inputSchema["properties"]["items"],
              Json::parse(R"({"type": "array", "items": {"type": "string"}, "description": "The steps, in order."})"));
    // Compared with the other tool's schema instead of a literal, so the two checklist tools must
    // go on describing steps in the same way.
    EXPECT_EQ(tool("set_page_checklist").inputSchema["properties"]["items"],
              tool("set_checklist").inputSchema["properties"]["items"]);
    EXPECT_EQ(tool("get_voice_storage_usage").inputSchema, Json::parse(R"({"type": "object", "properties": {}})"));
    EXPECT_EQ(tool("get_outbound_links").description,
              QStringLiteral("List every task this one's notes link to, in writing order. Write a link as "
                             "@[Title](task-id) in a notes field to create one."));
}

} // namespace
} // namespace tavrin::mcp
