/*
 * Checks how a task becomes a template that can be shared, and how that template is written to and
 * read from JSON. Templates::from tidies the name, reduces the checklist to its texts and passes
 * blocks and pages through the same cleaning that sharedBlocks and sharedPages are tested for
 * directly. That cleaning removes local file paths and personal answers, and the number of dropped
 * files is added to missingFiles. Most inputs are built as models and encoded to their stored
 * text, then the result is decoded again for comparison. The last tests fix the exact JSON text
 * and the fallbacks used when fields are absent or of the wrong type.
 */
#include "models/tasks/task_templates.h"

#include "models/board/canvas_content.h"
#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "models/pages/page_test_support.h"
#include "models/tasks/task_records.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::models::test;
using json::Json;

namespace {

PageBlock withLinks(PageBlock b, QStringList links)
{
    b.links = std::move(links);
    return b;
}

// Fit and height are set so that a comparison can show that cleaning clears the path and leaves
// the other image settings alone.
PageBlock picture(const char* id, const char* path)
{
    PageBlock b = block(id, PageBlockKind::image, "Cover");
    b.image.path = q(path);
    b.image.fit = PageImageFit::cover;
    b.image.height = 300;
    return b;
}

PageBlock withChecks(PageBlock b, QList<PageBlockCheck> checks)
{
    b.checks = std::move(checks);
    return b;
}

std::optional<QString> blocksText(const QList<PageBlock>& blocks) { return encodePageBlocks(blocks); }

// Absent text becomes an empty list, so a missing result shows up as a wrong size and not as a
// read of an empty optional.
QList<PageBlock> blocksOf(const std::optional<QString>& text) { return text ? decodePageBlocks(*text) : QList<PageBlock>{}; }

const DateTime kMade = DateTime::local(2025, 3, 1, 9, 30);

} // namespace

TEST(Templates, TidyNames)
{
    const QString seventy(70, u'a');
    // Runs of white space shrink to one blank, the ends are trimmed and the rest is cut to 60
    // UTF-16 units; if nothing remains there is no name. With 59 letters and " cdef", the first 60
    // units end in a blank, which is trimmed again and leaves 59.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {seventy, QString(60, u'a')},
        {"   \t\n ", std::nullopt},
        {"", std::nullopt},
        {"  Morning \n\t run  ", "Morning run"},
        // The cut would leave a blank at the end.
        {QString(59, u'b') + " cdef", QString(59, u'b')},
        // ... or half of a surrogate pair.
        {QString(59, u'c') + QString::fromUtf8("😀") + "x", QString(59, u'c')},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(Templates::tidyName(text), want) << text.toStdString();

    // The blurb arrives as a JSON value, so a number or null gives no blurb. Text is tidied like a
    // name, but cut at 140.
    EXPECT_EQ(Templates::tidyBlurb(Json(5)), std::nullopt);
    EXPECT_EQ(Templates::tidyBlurb(Json()), std::nullopt);
    EXPECT_EQ(Templates::tidyBlurb(Json("  two   words ")), "two words");
    EXPECT_EQ(Templates::tidyBlurb(json::fromQString(QString(150, u'z'))), QString(140, u'z'));
}

TEST(Templates, FromATask)
{
    // c1 and c3 are ticked, c3 is nested under c2 and c4 has no text. Three texts should come out,
    // since the empty item is skipped.
    const QList<ChecklistItem> items{
        {"c1", "Warm up", true, TaskEffort::low, std::nullopt, std::nullopt},
        {"c2", "Intervals", false, TaskEffort::none, std::nullopt, std::nullopt},
        {"c3", "Six of them", true, TaskEffort::none, QString("c2"), std::nullopt},
        {"c4", "", false, TaskEffort::none, std::nullopt, std::nullopt},
    };
    TemplateSource source;
    source.author = "Mira";
    source.checklistJson = encodeChecklist(items);
    source.color = 0xFF22AA66;
    source.description = "Easy pace";
    source.createdAt = kMade;
    // Files the caller already knows to be missing; from() adds its own count to this and does not
    // replace it.
    source.missingFiles = 2;
    source.pageBlocksJson = blocksText({picture("i1", "/home/mira/run.png"), block("h1", PageBlockKind::heading, "Plan")});
    source.seconds = 2700;
    source.tags = {"Run", "health"};
    source.title = "  Morning   run ";

    const TaskTemplate t = Templates::from(source);
    EXPECT_EQ(t.name, "Morning run");
    // The blurb stays unset even though the source has a description; from() does not derive one
    // from the other.
    EXPECT_EQ(t.blurb, std::nullopt);
    EXPECT_EQ(t.by, "Mira");
    EXPECT_EQ(t.description, "Easy pace");
    // Ticked and unticked alike, nested ones without their parent link.
    EXPECT_EQ(t.checklist, (QStringList{"Warm up", "Intervals", "Six of them"}));
    EXPECT_EQ(t.color, 0xFF22AA66u);
    EXPECT_EQ(t.seconds, 2700);
    EXPECT_EQ(t.tags, (QStringList{"Run", "health"}));
    EXPECT_EQ(t.at, kMade);
    EXPECT_EQ(t.pages, std::nullopt);
    EXPECT_EQ(t.missingFiles, 3); // the caller's 2 and the picture
    // Stops the test here if the size is wrong, because the next line indexes the list.
    ASSERT_EQ(blocksOf(t.pageBlocks).size(), 2);
    EXPECT_EQ(blocksOf(t.pageBlocks)[0].image.path, "");

    source.title = QString(70, u'x');
    EXPECT_EQ(Templates::from(source).name, QString(60, u'x'));
    source.title = "   ";
    // A title that tidies to nothing gets a fixed name, so the template still has the non-blank
    // name that fromJson requires.
    EXPECT_EQ(Templates::from(source).name, "Untitled");
    // Seconds are clamped to 1..86400, one day at most: 0 and -5 become 1, and 90000 becomes
    // 86400.
    for (const auto& [given, kept] : {std::pair<qint64, int>{0, 1}, {-5, 1}, {86400, 86400}, {90000, 86400}}) {
        source.seconds = given;
        EXPECT_EQ(Templates::from(source).seconds, kept) << given;
    }
    // An unreadable checklist gives an empty one and does not stop the template from being made.
    source.checklistJson = "not json";
    EXPECT_TRUE(Templates::from(source).checklist.isEmpty());
}

TEST(Templates, UntickedChecklists)
{
    // Yields the bare texts whatever their tick. Items with empty, non-text or absent text are
    // skipped, and so is the plain string "b", leaving "a" and "c".
    EXPECT_EQ(Templates::_unticked(R"([{"text":"a","done":true},{"text":""},{"text":3},"b",{"id":"x"},{"text":"c"}])"),
              (QStringList{"a", "c"}));
    EXPECT_TRUE(Templates::_unticked("{}").isEmpty());
    EXPECT_TRUE(Templates::_unticked("").isEmpty());

    // This variant keeps the items as JSON, so ids and parent links survive and nesting still
    // works. "done" becomes false, and is added where it was absent, as for "b"; items without a
    // text id are left out.
    EXPECT_EQ(Templates::_untickedJson(
                  R"([{"id":"a","text":"A","done":true,"parentId":"p"},{"text":"no id"},{"id":7},{"id":"b","text":"B"}])"),
              R"([{"id":"a","text":"A","done":false,"parentId":"p"},{"id":"b","text":"B","done":false}])");
    // Anything but a readable list comes back as an empty list, so the result can still be stored
    // as a checklist.
    EXPECT_EQ(Templates::_untickedJson("{\"id\":\"a\"}"), "[]");
    EXPECT_EQ(Templates::_untickedJson("[{"), "[]");
}

TEST(Templates, SharedBlocksDropLocalFiles)
{
    const QList<PageBlock> page{
        picture("i1", "/home/mira/cover.png"),
        withLinks(block("g1", PageBlockKind::gallery, "Trip"), {"/p/1.jpg", "  ", "/p/3.jpg"}),
        withLinks(block("v1", PageBlockKind::voiceClip, "Memo"), {"/voice/1.m4a"}),
        withLinks(block("e1", PageBlockKind::embed, "Site"), {"https://example.org/"}),
        withLinks(block("l1", PageBlockKind::links, "Read"), {"https://example.org/a"}),
    };
    const SharedContent shared = Templates::sharedBlocks(blocksText(page));
    // One picture, two gallery files and one voice clip make 4. The blank gallery entry is not
    // counted, and the web addresses of the embed and links blocks are kept.
    EXPECT_EQ(shared.dropped, 4);
    // Starting from a copy of the input and clearing just the file paths makes the comparison
    // cover the other fields as well. The emptied blocks themselves stay on the page.
    QList<PageBlock> want = page;
    want[0].image.path.clear(); // fit and height stay
    want[1].links.clear();
    want[2].links.clear();
    EXPECT_EQ(blocksOf(shared.json), want);

    // Answers, ticks and drawn signatures are the sharer's own.
    PageBlock question = withChecks(block("q1", PageBlockKind::question, "Why?"), {{"Because", true}, {"No", false}});
    question.body = "My answer";
    question.question = QuestionType::checkboxes;
    PageBlock signed_ = block("s1", PageBlockKind::signatureDrawn, "Sign");
    signed_.body = R"([{"pts":[[1,2],[3,4]]}])";
    // A typed signature keeps its body, unlike the drawn one above, whose strokes are cleared.
    PageBlock typed = block("s2", PageBlockKind::signature, "Signed by");
    typed.body = "M. R.";
    const PageBlock list = withChecks(block("c1", PageBlockKind::checklist, "Todo"), {{"Pack", true}, {"Go", false}});
    // Nested blocks are cleaned and counted too.
    const PageBlock group = withChildren(block("f1", PageBlockKind::frame),
                                         {withChildren(block("t1", PageBlockKind::toggle, "More"),
                                                       {picture("i2", "C:/x.png"), withLinks(block("d1", PageBlockKind::file), {"/a.pdf"})}),
                                          question});
    const SharedContent cleaned = Templates::sharedBlocks(blocksText({signed_, typed, list, group}));
    // The picture and the file both sit inside the toggle, which sits inside the frame, so a count
    // of 2 needs the cleaning to go through two levels.
    EXPECT_EQ(cleaned.dropped, 2);
    const QList<PageBlock> back = blocksOf(cleaned.json);
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ(back[0].body, "");
    EXPECT_EQ(back[1], typed);
    EXPECT_EQ(back[2].checks, (QList<PageBlockCheck>{{"Pack", false}, {"Go", false}}));
    const PageBlock& nestedToggle = back[3].children[0];
    EXPECT_EQ(nestedToggle.children[0].image.path, "");
    EXPECT_TRUE(nestedToggle.children[1].links.isEmpty());
    // The question itself travels with its title, type and answer choices; the written answer and
    // the ticks do not.
    const PageBlock& nestedQuestion = back[3].children[1];
    EXPECT_EQ(nestedQuestion.body, "");
    EXPECT_EQ(nestedQuestion.title, "Why?");
    EXPECT_EQ(nestedQuestion.question, QuestionType::checkboxes);
    EXPECT_EQ(nestedQuestion.checks, (QList<PageBlockCheck>{{"Because", false}, {"No", false}}));
}

TEST(Templates, SharedBlocksReadBothStoredForms)
{
    // The layout form with hidden sections comes back as the plain list.
    PageLayout layout{{picture("i1", "/a.png"), block("h1", PageBlockKind::heading, "Top")}, {PageSection::comments}};
    const SharedContent shared = Templates::sharedBlocks(layout.encode());
    EXPECT_EQ(shared.dropped, 1);
    // Must hold before the next line dereferences the optional.
    ASSERT_TRUE(shared.json);
    EXPECT_TRUE(shared.json->startsWith('['));
    EXPECT_EQ(blocksOf(shared.json).size(), 2);

    // Input without blocks gives the default result whether it is absent, empty or unreadable, so
    // a caller cannot tell these cases apart.
    const std::pair<std::optional<QString>, const char*> nothing[] = {
        {std::nullopt, "absent"}, {QString(), "empty"},     {"[", "not JSON"},
        {"[]", "no blocks"},      {"{\"h\":[]}", "no list"}, {"42", "a number"},
    };
    for (const auto& [text, what] : nothing)
        EXPECT_EQ(Templates::sharedBlocks(text), SharedContent{}) << what;
}

TEST(Templates, SharedPages)
{
    CanvasContent canvas;
    canvas.strokes = {{{{0, 0}, {10, 10}}, 0xFF000000, 2, CanvasTool::pen, false}};
    canvas.texts = {{"t1", {5, 5}, "Hello", 0xFF112233, 15}};
    // The second image has a blank path. It does not add to the dropped count, yet it is removed
    // along with the real one.
    canvas.images = {{"im1", {0, 0}, 100, 80, "/home/mira/photo.png"}, {"im2", {0, 0}, 10, 10, " "}};
    canvas.videos = {{"vi1", {0, 0}, 160, 90, "/home/mira/clip.mp4", 1200, true, std::nullopt, std::nullopt}};
    canvas.audios = {{"au1", {0, 0}, 120, 40, "/home/mira/song.mp3", 0}};
    // A canvas with nothing but images, so no content is left once they are removed.
    CanvasContent mediaOnly;
    mediaOnly.images = canvas.images;

    BlockPage first;
    first.id = "p7";
    first.title = "Route";
    first.description = "Along the river";
    first.checklistJson = R"([{"id":"a","text":"Map","done":true}])";
    first.canvasStrokesJson = canvas.encode();
    first.blocksJson = PageLayout{{picture("i1", "/r.png")}, {PageSection::board}}.encode();
    BlockPage second;
    second.id = "p8";
    second.title = "Photos";
    // Refers to the first page by id, so the link holds only if sharing leaves page ids unchanged.
    second.parentId = "p7";
    second.canvasStrokesJson = mediaOnly.encode();
    BlockPage third;
    third.id = "p9";
    third.canvasStrokesJson = "not json";

    const SharedContent shared = Templates::sharedPages(encodeAdditionalPages({first, second, third}));
    // One page picture block; the photo, video and sound of the first
    // canvas; the photo of the second; the blank image item is no file.
    EXPECT_EQ(shared.dropped, 5);
    const QList<BlockPage> pages = decodeAdditionalPages(shared.json);
    ASSERT_EQ(pages.size(), 3);

    EXPECT_EQ(pages[0].id, "p7");
    EXPECT_EQ(pages[0].title, "Route");
    EXPECT_EQ(pages[0].parentId, std::nullopt);
    EXPECT_EQ(pages[0].description, "Along the river");
    EXPECT_EQ(pages[0].checklistJson, R"([{"id":"a","text":"Map","done":false}])");
    // Strokes and texts are expected to survive while images, videos and sounds go. Comparing
    // decoded content keeps the check independent of how the canvas text is laid out.
    CanvasContent kept = canvas;
    kept.images.clear();
    kept.videos.clear();
    kept.audios.clear();
    EXPECT_EQ(CanvasContent::decode(pages[0].canvasStrokesJson), kept);
    ASSERT_TRUE(pages[0].blocksJson);
    EXPECT_EQ(blocksOf(pages[0].blocksJson).value(0).image.path, "");
    // The page was stored in the layout form with a hidden section; a leading bracket shows that
    // its blocks came back as a plain list.
    EXPECT_TRUE(pages[0].blocksJson->startsWith('['));

    EXPECT_EQ(pages[1].parentId, "p7");
    // A canvas left without content becomes absent and is not stored as an empty one.
    EXPECT_EQ(pages[1].canvasStrokesJson, std::nullopt);
    EXPECT_EQ(pages[1].checklistJson, "[]");
    EXPECT_EQ(pages[1].blocksJson, std::nullopt);
    // A canvas nobody can read does not travel.
    EXPECT_EQ(pages[2].canvasStrokesJson, std::nullopt);

    EXPECT_EQ(Templates::sharedPages(std::nullopt), SharedContent{});
    EXPECT_EQ(Templates::sharedPages(QString()), SharedContent{});
    // A single page object that is not inside a list counts as nothing to share, like text that
    // cannot be parsed.
    EXPECT_EQ(Templates::sharedPages(QStringLiteral("{\"i\":\"p2\"}")), SharedContent{});
    EXPECT_EQ(Templates::sharedPages(QStringLiteral("[")), SharedContent{});
    EXPECT_EQ(Templates::sharedPages(QStringLiteral("[]")), SharedContent{});

    TemplateSource source;
    source.title = "Trip";
    source.pagesJson = encodeAdditionalPages({first, second});
    source.missingFiles = 1;
    // The caller's 1, plus 4 from the first page (block picture, photo, video, sound) and 1 from
    // the second, make 6.
    EXPECT_EQ(Templates::from(source).missingFiles, 6);
}

TEST(TaskTemplate, WritesItsFormat)
{
    TaskTemplate t;
    t.name = "Run";
    t.description = "";
    t.checklist = {"Shoes"};
    t.color = 0xFF22AA66;
    t.seconds = 1800;
    // In UTC, so that the expected text below does not depend on the time zone of the machine.
    t.at = DateTime::utc(2025, 3, 1, 9, 30);
    // The whole text is compared, so the order of the keys matters too. Unset optionals, empty
    // tags and a zero missingFiles are left out, while an empty description is still written. The
    // colour appears as a plain decimal number: 0xFF22AA66 is 4280461926.
    EXPECT_EQ(json::writeQ(t.toJson()),
              R"({"v":1,"name":"Run","description":"","checklist":["Shoes"],"color":4280461926,"seconds":1800,)"
              R"("at":"2025-03-01T09:30:00.000Z"})");

    t.blurb = "Short";
    t.by = "Mira";
    t.tags = {"run"};
    // Pages and page blocks are held as encoded text and written as JSON strings, not as nested
    // lists, which is why their quotes appear escaped below.
    t.pages = R"([{"i":"p2"}])";
    t.pageBlocks = R"([{"id":"a","k":"text"}])";
    t.missingFiles = 2;
    EXPECT_EQ(json::writeQ(t.toJson()),
              R"({"v":1,"name":"Run","blurb":"Short","by":"Mira","description":"","checklist":["Shoes"],)"
              R"("color":4280461926,"seconds":1800,"tags":["run"],"pages":"[{\"i\":\"p2\"}]",)"
              R"("pageBlocks":"[{\"id\":\"a\",\"k\":\"text\"}]","missingFiles":2,"at":"2025-03-01T09:30:00.000Z"})");
    // Reading back what was written must give an equal template with the optional fields filled
    // in.
    EXPECT_EQ(TaskTemplate::fromJson(t.toJson()), t);
}

TEST(TaskTemplate, ReadsTolerantly)
{
    const auto read = [](const char* text) { return TaskTemplate::fromJson(json::parse(text)); };
    // The name is the one field that must be present: without non-blank text there, the whole
    // template is refused. Faults in the other fields tested below lead to defaults.
    for (const char* bad : {R"([])", R"("Run")", R"({})", R"({"name":"   "})", R"({"name":5})", R"({"name":null})"})
        EXPECT_EQ(read(bad), std::nullopt) << bad;

    const std::optional<TaskTemplate> bare = read(R"({"name":"  Run  "})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "Run");
    EXPECT_EQ(bare->seconds, 1800);
    EXPECT_EQ(bare->color, 0xFF888888u);
    // An absent time falls back to the epoch, held as local time and not as UTC.
    EXPECT_EQ(bare->at, DateTime::fromMillisecondsSinceEpoch(0));
    EXPECT_FALSE(bare->at.isUtc());
    EXPECT_EQ(bare->description, "");
    EXPECT_EQ(bare->by, std::nullopt);

    // Out-of-range values are not clamped here as they are in Templates::from: 90000 gives the
    // default 1800, not 86400. Fractions and numbers given as text also fall back.
    for (const char* seconds : {"0", "90000", "12.5", "\"600\"", "-1", "1800.0"})
        EXPECT_EQ(read(QStringLiteral(R"({"name":"n","seconds":%1})").arg(seconds).toUtf8().constData())->seconds, 1800)
            << seconds;
    // The upper limit itself is accepted.
    EXPECT_EQ(read(R"({"name":"n","seconds":86400})")->seconds, 86400);
    EXPECT_EQ(read(R"({"name":"n","color":"red"})")->color, 0xFF888888u);
    // The largest 32-bit colour has to be read as unsigned, since it does not fit a signed 32-bit
    // integer.
    EXPECT_EQ(read(R"({"name":"n","color":4294967295})")->color, 0xFFFFFFFFu);
    // Only a positive whole number counts; otherwise the count reads as 0.
    for (const char* missing : {"0", "-2", "1.5", "\"3\""})
        EXPECT_EQ(read(QStringLiteral(R"({"name":"n","missingFiles":%1})").arg(missing).toUtf8().constData())->missingFiles, 0)
            << missing;

    // An unfamiliar version number does not stop the reading. Each wrongly typed field falls back
    // on its own, and list entries that are blank or not text are skipped while the others are
    // trimmed and kept.
    const std::optional<TaskTemplate> full = read(R"({"v":99,"name":"n","blurb":["x"],"by":7,"description":3,
        "checklist":[" Shoes ","",4,"Water"],"tags":[" Run ","",null,"Deep Work"],"pages":[1],"pageBlocks":"[]",
        "at":"yesterday"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->blurb, std::nullopt);
    EXPECT_EQ(full->by, std::nullopt);
    EXPECT_EQ(full->description, "");
    EXPECT_EQ(full->checklist, (QStringList{"Shoes", "Water"}));
    EXPECT_EQ(full->tags, (QStringList{"Run", "Deep Work"}));
    // Pages must be encoded text, so a real JSON list is ignored, while the string "[]" given for
    // the page blocks is taken as it stands.
    EXPECT_EQ(full->pages, std::nullopt);
    EXPECT_EQ(full->pageBlocks, "[]");
    EXPECT_EQ(full->at, DateTime::fromMillisecondsSinceEpoch(0));
    // A time without a zone suffix is read as local time.
    EXPECT_EQ(read(R"({"name":"n","at":"2025-03-01T09:30:00"})")->at, DateTime::local(2025, 3, 1, 9, 30));
}
