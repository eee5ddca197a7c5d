/*
 * Exercises page blocks from their stored JSON to edits of the block tree. Most codec tests go
 * through decodePageBlocks and encodePageBlocks together, so they fix both what the reader accepts
 * and the one form the writer produces. Reading is lenient about wrong fields but throws on text
 * that isn't JSON, and both directions stop at the same nesting depth. The later tests build
 * blocks directly and check starter content, emptiness, descendants, replacement, removal and
 * table cells. Id generators are passed in where a test needs predictable ids.
 */
#include "models/pages/page_block.h"

#include "page_test_support.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::models::test;

namespace {

// What our writer makes of a stored block list after our reader has read it.
std::optional<QString> rewritten(const char* text)
{
    return encodePageBlocks(decodePageBlocks(q(text)));
}

// Reads a list that should hold one block. The size check uses EXPECT because ASSERT can't be used
// in a function that returns a value, and value(0) gives a default block for an empty list instead
// of reading out of range.
PageBlock only(const char* text)
{
    const QList<PageBlock> blocks = decodePageBlocks(q(text));
    EXPECT_EQ(blocks.size(), 1) << text;
    return blocks.value(0);
}

} // namespace

// ---- kinds ----------------------------------------------------------------------

TEST(PageBlockKind, NamesGroupsAndTraits)
{
    // A set, so two kinds sharing a name would make the count below fall short of 41. The four
    // group counts add up to the same 41.
    QSet<QString> names;
    // Indexed by the integer value of the group, so a group with a value above 3 would write past
    // the end.
    int groups[4] = {};
    int charts = 0, placements = 0;
    for (PageBlockKind kind : PageBlockKindX::all()) {
        names.insert(toName(kind));
        EXPECT_EQ(PageBlockKindX::parse(toName(kind)), kind);
        EXPECT_FALSE(PageBlockKindX::label(kind).isEmpty());
        ++groups[int(PageBlockKindX::group(kind))];
        charts += PageBlockKindX::isChart(kind) ? 1 : 0;
        placements += PageBlockKindX::isPlacement(kind) ? 1 : 0;
    }
    EXPECT_EQ(names.size(), 41);
    EXPECT_EQ(groups[int(PageBlockGroup::write)], 18);
    EXPECT_EQ(groups[int(PageBlockGroup::show)], 13);
    EXPECT_EQ(groups[int(PageBlockGroup::sign)], 3);
    EXPECT_EQ(groups[int(PageBlockGroup::page)], 7);
    EXPECT_EQ(charts, 5);
    EXPECT_EQ(placements, 7);

    EXPECT_EQ(toName(PageBlockKind::countdown), "countdown");
    EXPECT_EQ(PageBlockKindX::label(PageBlockKind::heading), "Title & text");
    EXPECT_EQ(PageBlockKindX::label(PageBlockKind::chart), "Bar chart");
    EXPECT_EQ(PageBlockKindX::label(PageBlockKind::voiceClip), "Recording");
    EXPECT_EQ(PageBlockKindX::label(PageBlockKind::synced), "Synced block");
    // Parsing is case-sensitive and doesn't fail: "Table" is no known name and falls back to
    // heading, just as a missing kind does. Question types fall back to text in the same way.
    EXPECT_EQ(PageBlockKindX::parse(q("Table")), PageBlockKind::heading);
    EXPECT_EQ(PageBlockKindX::parse(std::nullopt), PageBlockKind::heading);
    EXPECT_EQ(QuestionTypeX::parse(q("yesNo")), QuestionType::yesNo);
    EXPECT_EQ(QuestionTypeX::parse(q("YesNo")), QuestionType::text);
}

// ---- round trips ------------------------------------------------------------------

TEST(PageBlockCodec, GeneratedBlocksRoundTrip)
{
    // The fixed seed gives the same blocks on every run, so a failure can be repeated.
    BlockGenerator generator(20240607);
    for (int round = 0; round < 300; ++round) {
        // Between 1 and 7 blocks, never none: an empty list encodes to no text and would fail the
        // check for a text below.
        const QList<PageBlock> blocks = generator.blocks(1 + round % 7);
        const std::optional<QString> text = encodePageBlocks(blocks);
        ASSERT_TRUE(text);
        const QList<PageBlock> back = decodePageBlocks(*text);
        ASSERT_EQ(back, blocks) << text->toStdString();
        // Comparing blocks alone would miss a writer that varies its output, so the second writing
        // must match the first text too.
        EXPECT_EQ(encodePageBlocks(back), text);
    }
}

TEST(PageBlockCodec, WrittenForms)
{
    // Fields of every kind, in key order, and reals with their ".0".
    PageBlock table = block("t", PageBlockKind::table, "Costs");
    table.body = q("b");
    table.links = {q("l")};
    table.checks = {{q("c"), true}, {q("d"), false}};
    // The second row is empty on purpose: it is written as [] and not skipped, so the number of
    // rows survives. In the checks above, "d" appears for the ticked entry and is left out for the
    // other.
    table.cells = {{q("A"), q("B")}, {}};
    table.bars = {{q("x"), 100.0}, {q("y"), 1e-7}};
    table.hidden = true;
    table.children = {block("k", PageBlockKind::text)};
    table.totals = true;
    table.grow = true;
    EXPECT_EQ(json::writeQ(table.toJson()),
              q(R"({"id":"t","k":"table","t":"Costs","b":"b","l":["l"],"c":[{"t":"c","d":true},{"t":"d"}],)"
                R"("g":[["A","B"],[]],"r":[{"l":"x","v":100.0},{"l":"y","v":1e-7}],"h":true,)"
                R"("ch":[{"id":"k","k":"text"}],"tt":true,"x":true})"));

    PageBlock frame = block("f", PageBlockKind::frame);
    frame.frame.direction = FrameDirection::row;
    frame.frame.gap = 4;
    frame.frame.padding = 8.5;
    frame.frame.align = FrameAlign::center;
    frame.frame.wrap = false;
    // Fill and border are written as plain integers, 0xFF112233 as 4279312947, while gap, padding
    // and radius are reals and get their ".0".
    frame.frame.fill = 0xFF112233;
    frame.frame.radius = 12;
    frame.frame.border = 1;
    EXPECT_EQ(json::writeQ(frame.toJson()),
              q(R"({"id":"f","k":"frame","f":{"d":"row","g":4.0,"p":8.5,"a":"center","w":false,)"
                R"("bg":4279312947,"r":12.0,"bd":1}})"));

    PageBlock image = block("i", PageBlockKind::image);
    image.image = {q("/p.png"), PageImageFit::cover, 300};
    EXPECT_EQ(json::writeQ(image.toJson()), q(R"({"id":"i","k":"image","im":{"p":"/p.png","f":"cover","h":300.0}})"));

    PageBlock spacer = block("s", PageBlockKind::spacer);
    spacer.space = 40;
    EXPECT_EQ(json::writeQ(spacer.toJson()), q(R"({"id":"s","k":"spacer","sp":40.0})"));

    PageBlock toggle = block("g", PageBlockKind::toggle);
    toggle.expanded = false;
    EXPECT_EQ(json::writeQ(toggle.toJson()), q(R"({"id":"g","k":"toggle","ex":false})"));

    PageBlock question = block("q", PageBlockKind::question);
    question.question = QuestionType::checkboxes;
    EXPECT_EQ(json::writeQ(question.toJson()), q(R"({"id":"q","k":"question","qt":"checkboxes"})"));

    PageBlock synced = block("y", PageBlockKind::synced);
    synced.sourceId = q("src");
    EXPECT_EQ(json::writeQ(synced.toJson()), q(R"({"id":"y","k":"synced","src":"src"})"));
}

TEST(PageBlockCodec, NonCanonicalTextsAreWrittenBackInCanonicalForm)
{
    // Sizes outside their range move to the nearest limit: padding 500 becomes 200, radius 100
    // becomes 64, and image height 10 becomes 40. A negative image height is discarded instead,
    // while a negative gap becomes 0. Colours don't clamp: -1 and 4294967296 lie outside 32 bits
    // and are dropped, but 4294967295.7 loses its fraction and stays.
    const struct {
        const char* stored;
        const char* written; // nullptr: no text at all
    } cases[] = {
        {R"([{"id":"a"}])", R"([{"id":"a","k":"heading"}])"},
        // Blocks without a text id are dropped.
        {R"([{"k":"text"},{"id":null},{"id":5},{"id":"b","k":"text"}])", R"([{"id":"b","k":"text"}])"},
        {R"([{"k":"text"},{"id":null}])", nullptr},
        {R"([])", nullptr},
        {R"({"id":"a"})", nullptr},
        {R"("text")", nullptr},
        // Unknown kinds read as heading and keep their content.
        {R"([{"id":"a","k":"Text","t":"x"}])", R"([{"id":"a","k":"heading","t":"x"}])"},
        {R"([{"id":"a","k":"nope","b":"y"}])", R"([{"id":"a","k":"heading","b":"y"}])"},
        {R"([{"id":"a","k":7,"t":3,"b":null}])", R"([{"id":"a","k":"heading"}])"},
        // Spacer heights are clamped; 24 is not written.
        {R"([{"id":"a","k":"spacer","sp":2}])", R"([{"id":"a","k":"spacer","sp":4.0}])"},
        {R"([{"id":"a","k":"spacer","sp":1000}])", R"([{"id":"a","k":"spacer","sp":300.0}])"},
        {R"([{"id":"a","k":"spacer","sp":"40"}])", R"([{"id":"a","k":"spacer"}])"},
        {R"([{"id":"a","k":"spacer","sp":null}])", R"([{"id":"a","k":"spacer"}])"},
        {R"([{"id":"a","k":"spacer","sp":24}])", R"([{"id":"a","k":"spacer"}])"},
        {R"([{"id":"a","k":"spacer","sp":1e300}])", R"([{"id":"a","k":"spacer","sp":300.0}])"},
        // A key outside the block's kind is read but not written back.
        {R"([{"id":"a","k":"text","sp":80,"qt":"date","tt":true,"f":{"g":3},"im":{"p":"x"},"ex":false,"src":"s","zz":1}])",
         R"([{"id":"a","k":"text"}])"},
        {R"([{"id":"a","k":"chart","src":"s"}])", R"([{"id":"a","k":"chart","src":"s"}])"},
        {R"([{"id":"a","k":"chart","src":5}])", R"([{"id":"a","k":"chart"}])"},
        // Frames.
        {R"([{"id":"a","k":"frame","f":{"g":-5}}])", R"([{"id":"a","k":"frame","f":{"g":0.0}}])"},
        {R"([{"id":"a","k":"frame","f":{"g":"x"}}])", R"([{"id":"a","k":"frame"}])"},
        {R"([{"id":"a","k":"frame","f":{"r":100,"p":500}}])", R"([{"id":"a","k":"frame","f":{"p":200.0,"r":64.0}}])"},
        {R"([{"id":"a","k":"frame","f":{"bg":-1,"bd":4294967296}}])", R"([{"id":"a","k":"frame"}])"},
        {R"([{"id":"a","k":"frame","f":{"bg":4294967295.7,"bd":1e300}}])",
         R"([{"id":"a","k":"frame","f":{"bg":4294967295}}])"},
        {R"([{"id":"a","k":"frame","f":{"w":"no","d":"diagonal","a":"Center"}}])", R"([{"id":"a","k":"frame"}])"},
        {R"([{"id":"a","k":"frame","f":{"d":"row","w":false}}])", R"([{"id":"a","k":"frame","f":{"d":"row","w":false}}])"},
        {R"([{"id":"a","k":"frame","f":[1]}])", R"([{"id":"a","k":"frame"}])"},
        // Images.
        {R"([{"id":"a","k":"image","im":{"h":10}}])", R"([{"id":"a","k":"image","im":{"h":40.0}}])"},
        {R"([{"id":"a","k":"image","im":{"h":5000,"f":"cover"}}])", R"([{"id":"a","k":"image","im":{"f":"cover","h":900.0}}])"},
        {R"([{"id":"a","k":"image","im":{"h":-3,"f":"Cover","p":7}}])", R"([{"id":"a","k":"image"}])"},
        // Toggles collapse only for false.
        {R"([{"id":"a","k":"toggle","ex":null}])", R"([{"id":"a","k":"toggle"}])"},
        {R"([{"id":"a","k":"toggle","ex":0}])", R"([{"id":"a","k":"toggle"}])"},
        {R"([{"id":"a","k":"toggle","ex":false}])", R"([{"id":"a","k":"toggle","ex":false}])"},
        // Lists and their entries.
        {R"([{"id":"a","k":"checklist","c":[{"d":true},{"t":"a","d":"yes"},{"t":"b","d":true},{"t":null},{"t":1},5]}])",
         R"([{"id":"a","k":"checklist","c":[{"t":"a"},{"t":"b","d":true}]}])"},
        {R"([{"id":"a","k":"table","g":[["a","b"],"x",[1,"c"]]}])", R"([{"id":"a","k":"table","g":[["a","b"],[],["c"]]}])"},
        {R"([{"id":"a","k":"chart","r":[{"l":"a","v":1},{"l":"b"},{"v":2},{"l":3,"v":1},{"l":"c","v":"2"},{"l":"d","v":2.5},{"l":"e","v":null},"x"]}])",
         R"([{"id":"a","k":"chart","r":[{"l":"a","v":1.0},{"l":"d","v":2.5}]}])"},
        {R"([{"id":"a","k":"links","l":["a",1,null,"b",["c"]]}])", R"([{"id":"a","k":"links","l":["a","b"]}])"},
        {R"([{"id":"a","k":"links","l":"a","c":{},"g":7,"r":"x","ch":{}}])", R"([{"id":"a","k":"links"}])"},
        // Flags are true only for the JSON value true.
        {R"([{"id":"a","k":"table","h":1,"x":"true","tt":1}])", R"([{"id":"a","k":"table"}])"},
        {R"([{"id":"a","k":"question","qt":"YesNo"}])", R"([{"id":"a","k":"question"}])"},
        // Children that are no block are dropped.
        {R"([{"id":"a","k":"frame","ch":[{"id":"b"},{"t":"x"},3]}])", R"([{"id":"a","k":"frame","ch":[{"id":"b","k":"heading"}]}])"},
    };
    // Broken list entries are handled by list. A check without text or a bar without a label or
    // numeric value is dropped. A table row that isn't a list stays as an empty row, so
    // [["a","b"],"x",[1,"c"]] keeps three rows, though the number inside the last one goes and "c"
    // moves to the first column.
    for (const auto& c : cases) {
        // A null pointer stands for no text at all, which differs from an optional holding an
        // empty string, so it has to be mapped by hand.
        const std::optional<QString> expected = c.written ? std::optional(q(c.written)) : std::nullopt;
        EXPECT_EQ(rewritten(c.stored), expected) << c.stored;
    }
}

TEST(PageBlockCodec, FieldsOutsideTheKindAreStillRead)
{
    // The values stay in memory although the writer leaves them out for a text block, so comparing
    // written text alone wouldn't show them.
    const PageBlock text = only(R"([{"id":"a","k":"text","sp":80,"qt":"date","tt":true,"ex":false,"src":"s"}])");
    EXPECT_EQ(text.space, 80);
    EXPECT_EQ(text.question, QuestionType::date);
    EXPECT_TRUE(text.totals);
    EXPECT_FALSE(text.expanded);
    EXPECT_EQ(text.sourceId, "s");

    const PageBlock heading = only(R"([{"id":"a"}])");
    // A default block with its id set equals what the reader makes of a bare id. A changed default
    // in the type would therefore also change how sparse stored blocks are read.
    PageBlock expected;
    expected.id = q("a");
    EXPECT_EQ(heading, expected);
}

TEST(PageBlockCodec, DecodeGrades)
{
    // Three grades of input: empty text and valid JSON that isn't an array give an empty list,
    // while broken JSON throws FormatError. Callers that read stored text have to handle the
    // exception as well as the empty result.
    EXPECT_TRUE(decodePageBlocks(QString()).isEmpty());
    EXPECT_TRUE(decodePageBlocks(q("{}")).isEmpty());
    EXPECT_TRUE(decodePageBlocks(q("null")).isEmpty());
    EXPECT_THROW(decodePageBlocks(q("[{")), FormatError);
    EXPECT_THROW(decodePageBlocks(q("not json")), FormatError);
    EXPECT_FALSE(PageBlock::fromJson(json::Json::array()));
    EXPECT_FALSE(encodePageBlocks({}));
}

TEST(PageBlockCodec, NestingIsCutBelowLevel32)
{
    // A chain of frames 40 deep.
    QString text;
    // Opens 40 frames, L0 to L39, puts L40 in the innermost one and then closes them, which makes
    // 41 nested blocks.
    for (int level = 0; level < 40; ++level)
        text += QStringLiteral(R"({"id":"L%1","k":"frame","ch":[)").arg(level);
    text += QStringLiteral(R"({"id":"L40"})");
    for (int level = 0; level < 40; ++level)
        text += QStringLiteral("]}");
    const QList<PageBlock> blocks = decodePageBlocks(QStringLiteral("[") + text + QStringLiteral("]"));
    ASSERT_EQ(blocks.size(), 1);

    const QList<PageBlock> chain = blocks.first().descendants();
    // The root counts as level 0, so levels 0 to 32 leave 33 blocks. What lies deeper is cut
    // without an error, and the last block kept has no children.
    ASSERT_EQ(chain.size(), 33);
    for (int level = 0; level <= 32; ++level)
        EXPECT_EQ(chain[level].id, QStringLiteral("L%1").arg(level));
    EXPECT_TRUE(chain.last().children.isEmpty());

    // Writing keeps to the same limit, so whatever is written reads back.
    PageBlock deep = block("D0", PageBlockKind::frame);
    // Builds from the inside out: each pass wraps the tree so far in a new parent, so D0 ends up
    // deepest and D199 is the root. Of these 200 levels the writer keeps 33, D199 down to D167.
    for (int level = 1; level < 200; ++level) {
        PageBlock parent = block("", PageBlockKind::frame);
        parent.id = QStringLiteral("D%1").arg(level);
        parent.children = {deep};
        deep = parent;
    }
    const std::optional<QString> written = encodePageBlocks({deep});
    ASSERT_TRUE(written);
    const QList<PageBlock> back = decodePageBlocks(*written);
    EXPECT_EQ(back.first().descendants().size(), 33);
    // Text already cut to the limit must not lose another level when it is read and written again.
    EXPECT_EQ(encodePageBlocks(back), written);
}

TEST(PageBlockCodec, EncodingNeverFailsOnOddValues)
{
    PageBlock spacer = block("s", PageBlockKind::spacer);
    spacer.space = std::numeric_limits<double>::quiet_NaN();
    PageBlock chart = block("c", PageBlockKind::chart);
    chart.bars = {{q("x"), std::numeric_limits<double>::infinity()}};
    PageBlock frame = block("f", PageBlockKind::frame);
    frame.frame.gap = -std::numeric_limits<double>::infinity();
    PageBlock text = block("t", PageBlockKind::text);
    text.title = QString(QChar(0xD800)) + q("x"); // an unpaired surrogate
    // JSON can't hold NaN or infinity. The spacer height and frame gap are optional keys and are
    // left out, but a bar needs its value and gets 0.0. The unpaired surrogate has no UTF-8 form
    // and becomes the replacement character.
    EXPECT_EQ(encodePageBlocks({spacer, chart, frame, text}),
              q(R"([{"id":"s","k":"spacer"},{"id":"c","k":"chart","r":[{"l":"x","v":0.0}]},)"
                R"({"id":"f","k":"frame"},{"id":"t","k":"text","t":"�x"}])"));
}

// ---- defaults -------------------------------------------------------------------

TEST(PageBlockDefaults, DefaultPageText)
{
    // Ids are drawn parent first: the frame takes b2 before its two children take b3 and b4.
    // Creating blocks in another order would change this text.
    EXPECT_EQ(encodePageBlocks(defaultPageBlocks(countingIds())),
              q(R"([{"id":"b1","k":"pageTitle"},{"id":"b2","k":"frame","ch":[{"id":"b3","k":"pageNotes"},)"
                R"({"id":"b4","k":"pageChecklist"}]},{"id":"b5","k":"pageCanvas"},{"id":"b6","k":"pageBoard"}])"));
    const QList<PageBlock> random = defaultPageBlocks(randomIds());
    // 36 characters is the length of a UUID written with hyphens and without braces.
    EXPECT_EQ(random.first().id.size(), 36);
    EXPECT_NE(random[0].id, random[1].id);
}

TEST(PageBlockDefaults, StarterContent)
{
    for (PageBlockKind kind : PageBlockKindX::all()) {
        // A fresh generator on each pass makes the id start at b1 again for every kind.
        const PageBlock b = blankPageBlock(kind, countingIds());
        EXPECT_EQ(b.id, "b1");
        EXPECT_EQ(b.kind, kind);
        // Most kinds start with just an id and a kind. Checklists, links, bullets, numbered lists
        // and charts start with one blank entry, and the branches below replace the expected text
        // for them.
        QString expected = QStringLiteral(R"({"id":"b1","k":"%1"})").arg(toName(kind));
        if (kind == PageBlockKind::checklist)
            expected = q(R"({"id":"b1","k":"checklist","c":[{"t":""}]})");
        else if (kind == PageBlockKind::links || kind == PageBlockKind::bullets || kind == PageBlockKind::numbered)
            expected = QStringLiteral(R"({"id":"b1","k":"%1","l":[""]})").arg(toName(kind));
        else if (PageBlockKindX::isChart(kind))
            expected = QStringLiteral(R"({"id":"b1","k":"%1","r":[{"l":"","v":0.0}]})").arg(toName(kind));
        EXPECT_EQ(json::writeQ(b.toJson()), expected);
    }
    // Without a generator the function makes its own id, again 36 characters long.
    EXPECT_EQ(blankPageBlock(PageBlockKind::text).id.size(), 36);
}

// ---- queries and tree edits ---------------------------------------------------------

TEST(PageBlockQueries, IsEmptyByKind)
{
    // Builds a block of the kind, lets the edit change it and returns whether it is then empty.
    // The edit is a generic parameter because each lambda has its own type.
    const auto with = [](PageBlockKind kind, auto edit) {
        PageBlock b = block("x", kind);
        edit(b);
        return b.isEmpty();
    };
    const auto nothing = [](PageBlock&) {};
    // These kinds count as content even with no fields set, so code that drops empty blocks would
    // keep them.
    for (PageBlockKind kind : {PageBlockKind::divider, PageBlockKind::signature, PageBlockKind::spacer,
                               PageBlockKind::frame, PageBlockKind::toggle})
        EXPECT_FALSE(with(kind, nothing)) << toName(kind).toStdString();

    EXPECT_TRUE(with(PageBlockKind::text, nothing));
    EXPECT_TRUE(with(PageBlockKind::text, [](PageBlock& b) { b.title = q(" \t "); b.body = q("\n"); }));
    EXPECT_FALSE(with(PageBlockKind::text, [](PageBlock& b) { b.body = q("x"); }));
    // Cells and links count by being there, even when their texts are blank. Title and body, in
    // contrast, are trimmed first.
    EXPECT_FALSE(with(PageBlockKind::table, [](PageBlock& b) { b.cells = {{q(""), q("")}}; }));
    EXPECT_FALSE(with(PageBlockKind::links, [](PageBlock& b) { b.links = {q("")}; }));
    // A question is judged by its title: the body "yes" doesn't save one whose title is blank.
    EXPECT_TRUE(with(PageBlockKind::question, [](PageBlock& b) { b.title = q("  "); b.body = q("yes"); }));
    EXPECT_FALSE(with(PageBlockKind::question, [](PageBlock& b) { b.title = q("Why?"); }));
    // A caption doesn't make an image block non-empty; the path decides, and a path of spaces
    // counts as none.
    EXPECT_TRUE(with(PageBlockKind::image, [](PageBlock& b) { b.image.path = q(" "); b.title = q("caption"); }));
    EXPECT_FALSE(with(PageBlockKind::image, [](PageBlock& b) { b.image.path = q("/a.png"); }));
    for (PageBlockKind kind : {PageBlockKind::file, PageBlockKind::voiceClip, PageBlockKind::embed}) {
        EXPECT_TRUE(with(kind, [](PageBlock& b) { b.title = q("t"); }));
        // The first link alone decides for these kinds, so a blank first entry means empty even
        // when "b" follows.
        EXPECT_TRUE(with(kind, [](PageBlock& b) { b.links = {q(" "), q("b")}; }));
        EXPECT_FALSE(with(kind, [](PageBlock& b) { b.links = {q("a")}; }));
    }
    EXPECT_TRUE(with(PageBlockKind::synced, [](PageBlock& b) { b.sourceId = q(" "); b.title = q("t"); }));
    EXPECT_FALSE(with(PageBlockKind::synced, [](PageBlock& b) { b.sourceId = q("s"); }));
}

TEST(PageBlockQueries, LinkedCountsAndFrameTraits)
{
    PageBlock chart = block("c", PageBlockKind::chartPie);
    EXPECT_FALSE(chart.isLinked());
    chart.sourceId = q("t");
    EXPECT_TRUE(chart.isLinked());
    // A synced block isn't linked even with a source id, while the pie chart above becomes linked
    // through the same field.
    PageBlock synced = block("s", PageBlockKind::synced);
    synced.sourceId = q("t");
    EXPECT_FALSE(synced.isLinked());

    PageBlock table = block("t", PageBlockKind::table);
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.columnCount(), 0);
    // The short second row doesn't reduce the column count, which stays at the first row's 3.
    table.cells = {{q("a"), q("b"), q("c")}, {q("1")}};
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.columnCount(), 3);

    PageFrame frame;
    EXPECT_FALSE(frame.isDecorated());
    // A radius alone makes the frame decorated, yet it still has no fill, so the two questions
    // must be asked separately.
    frame.radius = 1;
    EXPECT_TRUE(frame.isDecorated());
    EXPECT_FALSE(frame.hasFill());
    PageImage image;
    // An image without a set height is drawn at 220, so the stored height can stay unset.
    EXPECT_EQ(image.drawHeight(), 220);
    EXPECT_FALSE(image.hasPicture());
}

TEST(PageBlockTree, DescendantsReplaceAndRemove)
{
    const PageBlock tree = withChildren(block("frame", PageBlockKind::frame),
                                        {withChildren(block("toggle", PageBlockKind::toggle),
                                                      {block("text", PageBlockKind::text)}),
                                         block("x", PageBlockKind::text, "second branch")});
    // Descendants include the block itself and run depth first: the toggle's text comes before the
    // frame's second child.
    QStringList order;
    for (const PageBlock& b : tree.descendants())
        order.append(b.id);
    EXPECT_EQ(order, QStringList({q("frame"), q("toggle"), q("text"), q("x")}));

    // Matches in separate branches are all replaced; a replaced block's own
    // subtree is not searched.
    const PageBlock twice = withChildren(block("r", PageBlockKind::frame),
                                         {withChildren(block("m", PageBlockKind::frame), {block("m", PageBlockKind::text)}),
                                          block("m", PageBlockKind::quote)});
    // Three blocks carry the id "m", but the edit runs twice. The inner one sits below a match, is
    // never visited, and keeps its empty title.
    int calls = 0;
    const PageBlock replaced = twice.replaceDescendant(q("m"), [&calls](const PageBlock& b) {
        ++calls;
        PageBlock copy = b;
        copy.title = q("changed");
        return copy;
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(replaced.children[0].title, "changed");
    EXPECT_EQ(replaced.children[0].children[0].title, "");
    EXPECT_EQ(replaced.children[1].title, "changed");
    // The search starts at the block it is called on, so the root itself can be replaced and the
    // result may have another id and kind.
    EXPECT_EQ(tree.replaceDescendant(q("frame"), [](const PageBlock&) { return block("new", PageBlockKind::divider); }).id,
              "new");
    EXPECT_EQ(tree.replaceDescendant(q("none"), [](const PageBlock& b) { return b; }), tree);

    // The block itself stays; every nested block of the id goes with its subtree.
    EXPECT_EQ(twice.removeDescendant(q("r")), twice);
    // Both branches start with an "m", so removing that id takes the nested "m" along and leaves
    // the root without children.
    const PageBlock removed = twice.removeDescendant(q("m"));
    EXPECT_TRUE(removed.children.isEmpty());
    const PageBlock nested = tree.removeDescendant(q("text"));
    // Frame, toggle and x remain. The toggle stays although it has lost its only child.
    EXPECT_EQ(nested.descendants().size(), 3);
    EXPECT_TRUE(nested.children[0].children.isEmpty());
}

TEST(PageBlockTree, NormalizedCells)
{
    PageBlock table = block("t", PageBlockKind::table);
    // The first row sets the width of 3: the row with "1" is padded with two empty cells, and the
    // last row loses its fourth cell, "5".
    table.cells = {{q("A"), q("B"), q("C")}, {q("1")}, {q("2"), q("3"), q("4"), q("5")}};
    EXPECT_EQ(table.normalizedCells(),
              QList<QStringList>({{q("A"), q("B"), q("C")}, {q("1"), q(""), q("")}, {q("2"), q("3"), q("4")}}));
    // With a first row one cell wide, the "2" is cut from the row below, so callers that must keep
    // wider rows can't store the normalized cells.
    table.cells = {{q("A")}, {q("1"), q("2")}};
    EXPECT_EQ(table.normalizedCells(), QList<QStringList>({{q("A")}, {q("1")}}));
    table.cells = {};
    EXPECT_TRUE(table.normalizedCells().isEmpty());
}
