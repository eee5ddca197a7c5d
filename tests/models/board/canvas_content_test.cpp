/*
 * Checks how a canvas is read from and written to JSON text. There are two paths: decode and
 * encode work on the text, while fromJson and toJson go through a Json tree; the later tests hold
 * the first path to the second, first on chosen odd inputs and then on randomly damaged text.
 * Three outcomes of reading recur: an incomplete entry is skipped, a wrong kind in an entry's
 * known field gives the empty canvas, and text that is not JSON throws FormatError.
 */
#include "models/board/canvas_content.h"

#include "platform/base/errors.h"
#include "platform/text/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>

using namespace tavrin;
using namespace tavrin::models;
using tavrin::json::Json;

namespace {

CanvasContent decodeText(const char* text)
{
    return CanvasContent::decode(QString::fromUtf8(text));
}

// An empty canvas has no text; "(null)" makes that show up as a plain mismatch.
std::string encodeText(const CanvasContent& canvas)
{
    const auto text = canvas.encode();
    return text ? text->toStdString() : std::string("(null)");
}

std::set<std::string> keysOf(const Json& obj)
{
    std::set<std::string> keys;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        keys.insert(it.key());
    return keys;
}

// One of everything, with the text our encoder writes for it.
CanvasContent fullCanvas()
{
    // The second stroke, the video and the artboard also set the keys that are left out at their
    // defaults (fl, mut, ls, le, l, n), so the round trip covers them.
    CanvasContent c;
    c.strokes = {
        CanvasStroke{{{100.0, 0.5}, {-0.5, 1e-7}}, kDefaultCanvasInk, 2.4, CanvasTool::pen, false},
        CanvasStroke{{{1e21, 24.0}}, 0x80FF0000, 3.0, CanvasTool::ellipse, true},
    };
    c.texts = {CanvasTextItem{"t1", {10.0, 20.0}, QString::fromUtf8("Grüße \"quoted\"\n"), 0xFF000000, 15.0}};
    c.images = {CanvasImageItem{"i1", {0.0, 0.0}, 320.0, 240.0, "/pics/a.png"}};
    c.videos = {CanvasVideoItem{"v1", {1.0, 2.0}, 3.0, 4.0, "/v.mp4", 1500, true, 100, 9000}};
    c.audios = {CanvasAudioItem{"a1", {5.0, 6.0}, 7.0, 8.0, "/a.m4a", 42}};
    c.paper = CanvasPaper::ruled;
    c.frame = ContentFrame{CropRect{0.0, 0.0, 595.28, 841.89}, true};
    c.artboards = {Artboard{"b1", {0.0, 0.0}, true, "Cover"}};
    c.backgroundColor = 0xFFFFFFFF;
    return c;
}

// The keys come in a fixed order. Colours are unsigned decimals: the default ink 0xFF8B5CF6 is
// 4287323382 and 0x80FF0000 is 2164195328. Tests compare this text exactly, so a change to the
// order or to a number's form fails them.
const char* const kFullText =
    R"({"s":[{"pts":[[100.0,0.5],[-0.5,1e-7]],"c":4287323382,"w":2.4,"t":"pen"},)"
    R"({"pts":[[1e+21,24.0]],"c":2164195328,"w":3.0,"t":"ellipse","fl":true}],)"
    R"("t":[{"id":"t1","x":10.0,"y":20.0,"v":"Grüße \"quoted\"\n","c":4278190080,"f":15.0}],)"
    R"("i":[{"id":"i1","x":0.0,"y":0.0,"w":320.0,"h":240.0,"p":"/pics/a.png"}],)"
    R"("v":[{"id":"v1","x":1.0,"y":2.0,"w":3.0,"h":4.0,"p":"/v.mp4","pos":1500,"mut":true,"ls":100,"le":9000}],)"
    R"("au":[{"id":"a1","x":5.0,"y":6.0,"w":7.0,"h":8.0,"p":"/a.m4a","pos":42}],)"
    R"("p":"ruled","f":{"c":[0.0,0.0,595.28,841.89],"h":true},)"
    R"("a":[{"id":"b1","x":0.0,"y":0.0,"l":true,"n":"Cover"}],"bg":4294967295})";

} // namespace

TEST(CanvasContent, EmptyCanvasIsNotWritten)
{
    // Nothing to keep means no text, and valid JSON of some other shape, such as 5 or a bare
    // string, reads as the same empty canvas without an error.
    const CanvasContent empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.hasContent());
    EXPECT_EQ(empty.encode(), std::nullopt);

    for (const char* text : {"", "[]", "{}", "null", "5", "\"text\"", "true", R"({"s":[],"t":[],"i":[]})"})
        EXPECT_EQ(decodeText(text), empty) << text;
    EXPECT_EQ(CanvasContent::decode(std::nullopt), empty);
}

TEST(CanvasContent, TextThatIsNotJsonReachesTheCaller)
{
    // The empty string reads as an empty canvas, but blanks alone are refused. The caller learns
    // of broken text here, while BoardLayout::decode turns it into a default.
    for (const char* text : {"{", "   ", "[[1,2]", "nonsense", "{\"s\":[]}x"})
        EXPECT_THROW(decodeText(text), FormatError) << text;
    // Well formed, but nested past the limit of 512 levels; that is refused like broken text.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_THROW(decodeText(deep.c_str()), FormatError);
}

TEST(CanvasContent, FullCanvasRoundTrips)
{
    const CanvasContent canvas = fullCanvas();
    EXPECT_EQ(encodeText(canvas), kFullText);
    EXPECT_EQ(decodeText(kFullText), canvas);
    EXPECT_EQ(encodeText(decodeText(kFullText)), kFullText);
    EXPECT_EQ(CanvasContent::fromJson(canvas.toJson()), canvas);
}

TEST(CanvasContent, SettingsAloneAreWrittenButAreNotContent)
{
    // isEmpty tells whether there is anything to write, hasContent whether anything was put on the
    // canvas. Paper, background and a hidden frame make the first false and leave the second
    // false, so they survive saving without counting as content.
    CanvasContent ruled;
    ruled.paper = CanvasPaper::ruled;
    CanvasContent background;
    background.backgroundColor = 0xFF112233;
    CanvasContent hidden;
    hidden.frame.hidden = true;

    // s, t and i are written even when empty; the other lists and settings appear only when set.
    const struct {
        const CanvasContent& canvas;
        const char* text;
    } cases[] = {
        {ruled, R"({"s":[],"t":[],"i":[],"p":"ruled"})"},
        {background, R"({"s":[],"t":[],"i":[],"bg":4279312947})"},
        {hidden, R"({"s":[],"t":[],"i":[],"f":{"h":true}})"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.canvas.isEmpty());
        EXPECT_FALSE(c.canvas.hasContent());
        EXPECT_EQ(encodeText(c.canvas), c.text);
        EXPECT_EQ(decodeText(c.text), c.canvas) << c.text;
    }

    // An artboard with nothing on it counts as content, unlike the settings above.
    CanvasContent artboardOnly;
    artboardOnly.artboards = {Artboard{"b", {0.0, 0.0}, false, {}}};
    EXPECT_TRUE(artboardOnly.hasContent());
}

TEST(CanvasContent, OnePointStrokeSurvives)
{
    CanvasContent canvas;
    canvas.strokes = {CanvasStroke{{{3.0, 4.0}}}};
    // Ink, width and tool are written even at their defaults; only fl is left out when false.
    EXPECT_EQ(encodeText(canvas), R"({"s":[{"pts":[[3.0,4.0]],"c":4287323382,"w":2.4,"t":"pen"}],"t":[],"i":[]})");
    EXPECT_EQ(CanvasContent::decode(canvas.encode()), canvas);
}

TEST(CanvasContent, OlderListFormIsStrokesOnly)
{
    // A top-level list holds strokes only. An entry is either a bare list of points or a stroke
    // object, and the 7 is skipped, which leaves two of three.
    const CanvasContent canvas = decodeText(R"([[[1,2],[3,4]],{"pts":[[5,6]],"t":"line"},7])");
    ASSERT_EQ(canvas.strokes.size(), 2);
    EXPECT_EQ(canvas.strokes[0], (CanvasStroke{{{1.0, 2.0}, {3.0, 4.0}}}));
    EXPECT_EQ(canvas.strokes[1].tool, CanvasTool::line);
    EXPECT_EQ(canvas.paper, CanvasPaper::plain);
    EXPECT_TRUE(canvas.texts.isEmpty());
}

TEST(CanvasStroke, ReadingEntries)
{
    // nullopt means the entry is skipped, which happens when no usable point is left; missing or
    // null c, w and t take their defaults. For the wide colour, 8589934593 is 2 * 2^32 + 1, so its
    // low 32 bits are 1.
    const struct {
        const char* json;
        std::optional<CanvasStroke> stroke;
    } cases[] = {
        // Defaults for missing c, w and t.
        {R"({"pts":[[1,2]]})", CanvasStroke{{{1.0, 2.0}}, 0xFF8B5CF6, 2.4, CanvasTool::pen, false}},
        // A third number is ignored, a single number and non-numbers are skipped.
        {R"({"pts":[[1,2,3],[4],["a",5],[6.5,7]]})", CanvasStroke{{{1.0, 2.0}, {6.5, 7.0}}}},
        {R"({"pts":[[4],"x",null]})", std::nullopt},
        {R"({"pts":[]})", std::nullopt},
        {R"({"c":1})", std::nullopt},
        {R"({"pts":"nope"})", std::nullopt},
        // Colour truncated toward zero; integral width accepted.
        {R"({"pts":[[0,0]],"c":4287323382.9,"w":3})", CanvasStroke{{{0.0, 0.0}}, 4287323382u, 3.0}},
        // Only the low 32 bits of a wider integer are the colour.
        {R"({"pts":[[0,0]],"c":8589934593})", CanvasStroke{{{0.0, 0.0}}, 1u}},
        {R"({"pts":[[0,0]],"c":-1})", CanvasStroke{{{0.0, 0.0}}, 0xFFFFFFFFu}},
        // Names match exactly; filled needs the value true.
        {R"({"pts":[[0,0]],"t":"Line"})", CanvasStroke{{{0.0, 0.0}}}},
        {R"({"pts":[[0,0]],"t":"arrow","fl":1})", CanvasStroke{{{0.0, 0.0}}, kDefaultCanvasInk, 2.4, CanvasTool::arrow}},
        {R"({"pts":[[0,0]],"fl":"true"})", CanvasStroke{{{0.0, 0.0}}}},
        {R"({"pts":[[0,0]],"t":"rect","fl":true})",
         CanvasStroke{{{0.0, 0.0}}, kDefaultCanvasInk, 2.4, CanvasTool::rect, true}},
        {R"({"pts":[[0,0]],"c":null,"w":null,"t":null})", CanvasStroke{{{0.0, 0.0}}}},
        {"[[1,2]]", CanvasStroke{{{1.0, 2.0}}}},
        {"[]", std::nullopt},
        {"5", std::nullopt},
        {"\"pen\"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanvasStroke::fromJson(json::parse(c.json)), c.stroke) << c.json;
}

TEST(CanvasStroke, WrongKindsFailTheRead)
{
    // A present value of the wrong kind throws here, as does a number too large for a colour.
    // CanvasContent::decode turns the same faults into the empty canvas.
    for (const char* text : {R"({"pts":[[0,0]],"c":"red"})", R"({"pts":[[0,0]],"w":"2"})",
                             R"({"pts":[[0,0]],"t":3})", R"({"pts":[[0,0]],"c":1e300})",
                             R"({"pts":[[0,0]],"c":-1e300})"})
        EXPECT_THROW(CanvasStroke::fromJson(json::parse(text)), FormatError) << text;
}

TEST(CanvasStroke, ListsForSignatures)
{
    const QList<CanvasStroke> strokes = {
        CanvasStroke{{{0.0, 0.0}, {10.0, 5.0}}, 0xFF000000, 1.5},
        CanvasStroke{{{2.0, 2.0}}, kDefaultCanvasInk, 2.4, CanvasTool::line},
    };
    const Json list = CanvasStroke::encodeAll(strokes);
    ASSERT_TRUE(list.is_array());
    EXPECT_EQ(json::write(list),
              R"([{"pts":[[0.0,0.0],[10.0,5.0]],"c":4278190080,"w":1.5,"t":"pen"},)"
              R"({"pts":[[2.0,2.0]],"c":4287323382,"w":2.4,"t":"line"}])");
    EXPECT_EQ(CanvasStroke::decodeAll(list), strokes);
    EXPECT_EQ(CanvasStroke::decodeAll(json::parse(json::write(list))), strokes);
    EXPECT_TRUE(CanvasStroke::encodeAll({}).is_array());

    // Only a list is read: a single stroke object and a default Json both give no strokes. Inside
    // a list, entries without points or of another kind are dropped.
    EXPECT_TRUE(CanvasStroke::decodeAll(json::parse(R"({"pts":[[1,2]]})")).isEmpty());
    EXPECT_TRUE(CanvasStroke::decodeAll(Json()).isEmpty());
    EXPECT_EQ(CanvasStroke::decodeAll(json::parse(R"([{"pts":[]},"x",{"pts":[[1,2]]}])")).size(), 1);
}

TEST(CanvasItems, ReadingAndWriting)
{
    // A text item without v reads as the empty text and writes it back.
    const CanvasContent noText = decodeText(R"({"t":[{"id":"a","x":1,"y":2}]})");
    ASSERT_EQ(noText.texts.size(), 1);
    EXPECT_EQ(noText.texts[0], (CanvasTextItem{"a", {1.0, 2.0}, {}, kDefaultCanvasInk, 15.0}));
    EXPECT_EQ(json::write(noText.texts[0].toJson()), R"({"id":"a","x":1.0,"y":2.0,"v":"","c":4287323382,"f":15.0})");

    // A video left at its defaults has exactly these keys.
    CanvasVideoItem plainVideo;
    // mut, ls and le are absent from the expected keys because they are written only when set; pos
    // stays, even at 0.
    plainVideo.id = "v";
    plainVideo.width = plainVideo.height = 10.0;
    plainVideo.path = "/v.mp4";
    EXPECT_EQ(keysOf(plainVideo.toJson()), (std::set<std::string>{"id", "x", "y", "w", "h", "p", "pos"}));

    // 12.9 is cut to 12, a null ls is the same as none, and the loop's end can be set without its
    // start. An audio without pos starts at 0.
    const CanvasContent read = decodeText(
        R"({"v":[{"id":"v","x":0,"y":0,"w":1,"h":1,"p":"f","pos":12.9,"mut":false,"ls":null,"le":5}],)"
        R"("au":[{"id":"a","x":0,"y":0,"w":1,"h":1,"p":"f"}]})");
    ASSERT_EQ(read.videos.size(), 1);
    EXPECT_EQ(read.videos[0].positionMs, 12);
    EXPECT_FALSE(read.videos[0].muted);
    EXPECT_EQ(read.videos[0].loopStartMs, std::nullopt);
    EXPECT_EQ(read.videos[0].loopEndMs, 5);
    ASSERT_EQ(read.audios.size(), 1);
    EXPECT_EQ(read.audios[0].positionMs, 0);
}

TEST(CanvasItems, IncompleteEntriesAreDroppedOneByOne)
{
    // Each bad entry lacks something required or is not an object: points for the stroke, id or y
    // (missing or null) for the texts, p for the image, h for the video. Good entries beside them
    // stay.
    const CanvasContent canvas = decodeText(
        R"({"s":[{"pts":[[1,2]]},{"pts":[]}],)"
        R"("t":[{"x":1,"y":2},{"id":"t","x":1},{"id":"t","x":1,"y":null},7,{"id":"ok","x":0,"y":0}],)"
        R"("i":[{"id":"i","x":0,"y":0,"w":1,"h":1},{"id":"i","x":0,"y":0,"w":1,"h":1,"p":"/a"}],)"
        R"("v":[{"id":"v","x":0,"y":0,"w":1,"p":"/a"}],)"
        R"("au":["x",{"id":"a","x":0,"y":0,"w":1,"h":1,"p":"/a"}]})");
    EXPECT_EQ(canvas.strokes.size(), 1);
    ASSERT_EQ(canvas.texts.size(), 1);
    EXPECT_EQ(canvas.texts[0].id, "ok");
    EXPECT_EQ(canvas.images.size(), 1);
    EXPECT_TRUE(canvas.videos.isEmpty());
    EXPECT_EQ(canvas.audios.size(), 1);
}

TEST(CanvasItems, ListOfTheWrongShapeReadsAsEmpty)
{
    // The objects under s and t and the string under a cost only their own lists; the image under
    // i still arrives. Compare the next test, where a wrong kind inside an entry costs the whole
    // canvas.
    const CanvasContent canvas = decodeText(
        R"({"s":{"pts":[[1,2]]},"t":{"id":"a","x":1,"y":2},"i":[{"id":"i","x":0,"y":0,"w":1,"h":1,"p":"/a"}],"a":"x"})");
    EXPECT_TRUE(canvas.strokes.isEmpty());
    EXPECT_TRUE(canvas.texts.isEmpty());
    EXPECT_EQ(canvas.images.size(), 1);
    EXPECT_TRUE(canvas.artboards.isEmpty());
}

TEST(CanvasContent, WrongKindUnderAKnownKeyGivesTheEmptyCanvas)
{
    // One wrong kind in a known field empties the canvas, with no exception. The text with c "red"
    // fails although it also lacks an id, so a missing required field does not hide a wrong kind.
    // 1e300 and 1e19 do not fit a signed 64-bit integer, whose maximum is about 9.22e18.
    const char* const cases[] = {
        R"({"t":[{"id":5,"x":1,"y":2}]})",
        R"({"t":[{"id":"a","x":"1","y":2}]})",
        R"({"t":[{"id":"a","x":1,"y":2,"v":3}]})",
        R"({"t":[{"x":1,"y":2,"c":"red"}]})",
        R"({"i":[{"id":"i","x":0,"y":0,"w":1,"h":1,"p":7}]})",
        R"({"v":[{"id":"v","x":0,"y":0,"w":1,"h":1,"p":"/a","mut":"yes"}]})",
        R"({"v":[{"id":"v","x":0,"y":0,"w":1,"h":1,"p":"/a","pos":1e300}]})",
        R"({"v":[{"id":"v","x":0,"y":0,"w":1,"h":1,"p":"/a","le":1e19}]})",
        R"({"s":[{"pts":[[0,0]],"t":1}]})",
        R"({"s":[{"pts":[[0,0]],"c":1e300}]})",
        R"([{"pts":[[0,0]],"w":true}])",
        R"({"p":1})",
        R"({"a":[{"id":"b","x":"0","y":0}]})",
    };
    for (const char* text : cases) {
        CanvasContent canvas;
        EXPECT_NO_THROW(canvas = decodeText(text)) << text;
        EXPECT_TRUE(canvas.isEmpty()) << text;
    }

    // Text cannot hold an infinity, but a value built in code can; it must
    // not get into a canvas that could then not be written.
    Json audio = json::parse(R"({"au":[{"id":"a","x":0,"y":0,"w":1,"h":1,"p":"/a"}]})");
    // x is required, so the entry is dropped as if it were missing.
    audio["au"][0]["x"] = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(CanvasContent::fromJson(audio).isEmpty());
    Json stroke = json::parse(R"({"s":[{"pts":[[0,0],[1,1]]}]})");
    // Only the second point is lost; the stroke lives on with the first.
    stroke["s"][0]["pts"][1][0] = std::numeric_limits<double>::quiet_NaN();
    const CanvasContent oneLeft = CanvasContent::fromJson(stroke);
    ASSERT_EQ(oneLeft.strokes.size(), 1);
    EXPECT_EQ(oneLeft.strokes[0].points, (QList<CanvasPoint>{{0.0, 0.0}}));
    EXPECT_TRUE(oneLeft.encode().has_value());
}

TEST(CanvasContent, PaperFrameAndBackground)
{
    EXPECT_EQ(decodeText(R"({"p":"Ruled"})").paper, CanvasPaper::plain);
    EXPECT_EQ(decodeText(R"({"p":"ruled"})").paper, CanvasPaper::ruled);
    EXPECT_EQ(decodeText(R"({"p":null})").paper, CanvasPaper::plain);

    // Unlike a stroke's colour, the background takes integers only: 1e3 and 4278190080.0 are reals
    // and give none. Integers keep their low 32 bits, so 4294967297, which is 2^32 + 1, gives 1.
    const struct {
        const char* json;
        std::optional<quint32> bg;
    } backgrounds[] = {
        {R"({"bg":4278190080})", 0xFF000000u},
        {R"({"bg":4278190080.5})", std::nullopt},
        {R"({"bg":4278190080.0})", std::nullopt},
        {R"({"bg":1e3})", std::nullopt},
        {R"({"bg":"red"})", std::nullopt},
        {R"({"bg":-1})", 0xFFFFFFFFu},
        {R"({"bg":4294967297})", 1u},
        {R"({"bg":99999999999999999999})", std::nullopt}, // beyond 64 bits reads as a real
    };
    for (const auto& c : backgrounds)
        EXPECT_EQ(decodeText(c.json).backgroundColor, c.bg) << c.json;

    const CanvasContent framed = decodeText(R"({"f":{"c":[1,2,3,4]}})");
    EXPECT_EQ(framed.frame.crop, (CropRect{1.0, 2.0, 3.0, 4.0}));
    // A list is not the frame object, so it is not read as a crop.
    EXPECT_EQ(decodeText(R"({"f":[1,2,3,4]})").frame, ContentFrame{});
}

TEST(CanvasContent, NumbersKeepTheirForms)
{
    CanvasContent canvas;
    // 0.1 + 0.2 is 0.30000000000000004 in a double; the writer must give enough digits to read the
    // same double back. 5e-324 is the smallest positive double, and -0.0 tests the sign.
    canvas.strokes = {CanvasStroke{{{100.0, -0.0}, {0.1 + 0.2, 123456.789}}}};
    canvas.texts = {CanvasTextItem{"t", {1e-7, 5e-324}, "x", 0, 24.0}};
    const std::string text = encodeText(canvas);
    EXPECT_EQ(text, R"({"s":[{"pts":[[100.0,-0.0],[0.30000000000000004,123456.789]],"c":4287323382,"w":2.4,"t":"pen"}],)"
                    R"("t":[{"id":"t","x":1e-7,"y":5e-324,"v":"x","c":0,"f":24.0}],"i":[]})");
    EXPECT_EQ(decodeText(text.c_str()), canvas);
    // Comparing doubles treats -0.0 and 0.0 alike, so of these two checks only the one on the text
    // notices a sign lost in reading.
    EXPECT_EQ(encodeText(decodeText(text.c_str())), text);
}

TEST(CanvasContent, ToolAndPaperNames)
{
    // Each name must lead back to its value. Names match exactly; anything else gives pen or
    // plain, while fromName gives nullopt.
    for (const CanvasTool tool : CanvasToolX::values())
        EXPECT_EQ(CanvasToolX::parse(CanvasToolX::toName(tool)), tool);
    for (const CanvasPaper paper : CanvasPaperX::values())
        EXPECT_EQ(CanvasPaperX::parse(CanvasPaperX::toName(paper)), paper);
    EXPECT_EQ(CanvasToolX::values().size(), 5);
    EXPECT_EQ(CanvasToolX::toName(CanvasTool::ellipse), "ellipse");
    EXPECT_EQ(CanvasToolX::parse(QString()), CanvasTool::pen);
    EXPECT_EQ(CanvasToolX::parse("ELLIPSE"), CanvasTool::pen);
    EXPECT_EQ(CanvasToolX::fromName("pens"), std::nullopt);
    EXPECT_EQ(CanvasPaperX::parse(" ruled"), CanvasPaper::plain);
}

TEST(CanvasContent, EditorsReaderShowsTheEmptyCanvasForUnreadableText)
{
    // The same texts make decode throw; decodeOrEmpty swallows that, so its caller cannot tell
    // broken text from an empty canvas.
    for (const char* text : {"{", "   ", "nonsense", "{\"s\":[]}x"})
        EXPECT_EQ(CanvasContent::decodeOrEmpty(QString::fromUtf8(text)), CanvasContent{}) << text;
    EXPECT_EQ(CanvasContent::decodeOrEmpty(std::nullopt), CanvasContent{});
    EXPECT_EQ(CanvasContent::decodeOrEmpty(QString::fromUtf8(kFullText)), fullCanvas());
}

namespace {

// What the tree path makes of a text: the parse, then fromJson.
std::optional<CanvasContent> treeRead(const QString& text)
{
    // Only FormatError becomes nullopt, meaning refused; any other exception fails the test.
    try {
        return CanvasContent::fromJson(json::parse(text));
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

std::optional<CanvasContent> streamRead(const QString& text)
{
    // The text reader reduced to the same optional, so both results can be compared directly.
    try {
        return CanvasContent::decode(text);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

} // namespace

// The text reader against the tree path it replaced, on inputs either could
// get wrong: each reads the same canvas, or both refuse it.
TEST(CanvasText, OddInputsReadAsTheTreeReadsThem)
{
    // The limit is met exactly by 512 lists and passed by 513.
    const QString deepOk = QString(512, u'[') + QString(512, u']');
    const QString tooDeep = QString(513, u'[') + QString(513, u']');
    // Five levels are open before the inner lists: the object, s, the stroke, pts and the point.
    // With 507 more that is 512; 508 more make 513. The nested list is an ignored third value of
    // the point, yet its depth counts.
    const QString deepStroke = QStringLiteral(R"({"s":[{"pts":[[1,2,)") + QString(507, u'[') + QString(507, u']')
                               + QStringLiteral("]]}]}");
    const QString deeperStroke = QStringLiteral(R"({"s":[{"pts":[[1,2,)") + QString(508, u'[')
                                 + QString(508, u']') + QStringLiteral("]]}]}");
    // readsAs fixes the outcome itself, since two readers that agree could still both be wrong. Of
    // the huge colours, 18446744073709551615 is too large for a signed 64-bit integer and empties
    // the canvas, while -9223372036854775809 rounds to -2^63 as a double, which still fits, so its
    // stroke stays.
    const struct {
        QString text;
        const char* readsAs; // "refused", "empty", or what the canvas holds
    } cases[] = {
        // Whitespace, a byte order mark, what follows the value.
        {QStringLiteral(" \t\r\n{\"s\":[[[1,2]]]} \n"), "1 stroke"},
        {QStringLiteral("\uFEFF{\"s\":[[[1,2]]]}"), "1 stroke"},
        {QStringLiteral("{\"s\":[]}\uFEFF"), "refused"},
        {QStringLiteral(" \uFEFF{}"), "refused"},
        {QStringLiteral("{\"s\":[]} x"), "refused"},
        {QStringLiteral("{\"s\":[]}{}"), "refused"},
        {QStringLiteral("{\"s\":[],}"), "refused"},
        {QStringLiteral("{\"s\":[[[1,2],]]}"), "refused"},
        {QStringLiteral("{\"s\" [] }"), "refused"},
        {QStringLiteral("{'s':[]}"), "refused"},
        {QStringLiteral("{\"s\":[]/*c*/}"), "refused"},
        {QStringLiteral("{\"s\":[[[1,2]]"), "refused"},
        {QStringLiteral("{\"s\":[[[1,2]]]]"), "refused"},
        // Numbers: the grammar, the integer forms, the double range.
        {QStringLiteral(R"({"s":[[[01,2]]]})"), "refused"},
        {QStringLiteral(R"({"s":[[[1.,2]]]})"), "refused"},
        {QStringLiteral(R"({"s":[[[.5,2]]]})"), "refused"},
        {QStringLiteral(R"({"s":[[[+1,2]]]})"), "refused"},
        {QStringLiteral(R"({"s":[[[1e,2]]]})"), "refused"},
        {QStringLiteral(R"({"s":[[[-,2]]]})"), "refused"},
        {QStringLiteral(R"({"s":[[[1.5.3,2]]]})"), "refused"},
        {QStringLiteral(R"({"s":[[[0x10,2]]]})"), "refused"},
        {QStringLiteral(R"({"s":[[[NaN,2]]]})"), "refused"},
        {QStringLiteral(R"({"s":[[[1e400,2]]]})"), "refused"},
        {QStringLiteral(R"({"s":[[[1,2,1e400]]]})"), "refused"},
        {QStringLiteral(R"({"zz":-1e309})"), "refused"},
        {QStringLiteral(R"({"s":[[[1e-400,-1e-400]]]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[[[-0,-0.0]]]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[[[1E+2,2e-0]]]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[[[9223372036854775807,-9223372036854775808]]]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[[[18446744073709551615,-9223372036854775809]]]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[[[123456789012345678901234567890,1]]]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"c":18446744073709551615}]})"), "empty"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"c":-9223372036854775809}]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"c":4294967295.999}]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"w":-0}]})"), "1 stroke"},
        // Literals.
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"fl":tru}]})"), "refused"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"fl":True}]})"), "refused"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"fl":nulls}]})"), "refused"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"fl":true,"x":[null,false,{}]}]})"), "1 stroke"},
        // Strings: escapes, control characters, surrogates.
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"t":"\u006cine"}]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"t":"li\ne"}]})"), "1 stroke"},
        {QStringLiteral("{\"s\":[{\"pts\":[[0,0]],\"t\":\"li\nne\"}]}"), "refused"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"t":"\x"}]})"), "refused"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"t":"\u12"}]})"), "refused"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"t":"\uD800"}]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"t":"\uDC00\uD800\uDC00\/"}]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"t":"\uD800\uZZZZ"}]})"), "refused"},
        {QStringLiteral("{\"s\":[{\"pts\":[[0,0]],\"t\":\"") + QChar(0xD800) + QStringLiteral("\"}]}"), "1 stroke"},
        {QStringLiteral("{\"s\":[{\"pts\":[[0,0]],\"t\":\"unterminated}]}"), "refused"},
        {QStringLiteral(R"({"\u0073":[[[1,2]]]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[{"\u0070ts":[[1,2]]}]})"), "1 stroke"},
        // Repeated keys keep their last value, wrong kinds included.
        {QStringLiteral(R"({"s":[[[1,2]]],"s":[]})"), "empty"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"w":"x"}],"s":[[[1,2]]]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[[[1,2]]],"s":[{"pts":[[0,0]],"w":"x"}]})"), "empty"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"w":"x","w":3}]})"), "1 stroke"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"pts":"x"}]})"), "empty"},
        {QStringLiteral(R"({"s":[{"pts":[[0,0]],"c":[]}]})"), "empty"},
        {QStringLiteral(R"({"s":[{"pts":[],"c":"x"}]})"), "empty"},
        {QStringLiteral(R"({"s":[[[1,2]]],"p":3})"), "empty"},
        {QStringLiteral(R"({"p":3,"p":"ruled","s":[[[1,2]]]})"), "1 stroke"},
        // Other shapes under the keys and at the top.
        {QStringLiteral(R"({"s":null})"), "empty"},
        {QStringLiteral(R"({"s":{"pts":[[1,2]]}})"), "empty"},
        {QStringLiteral(R"({"s":[1,"x",null,{},[],[[1]],[[1,"2"]],[["1",2]],[[1,2]]]})"), "1 stroke"},
        {QStringLiteral(R"({"x":{"s":[[[1,2]]]},"s":[[[1,2]],[[3,4]]]})"), "2 strokes"},
        {QStringLiteral(R"([[[1,2]],{"pts":[[3,4]],"c":"x"}])"), "empty"},
        {QStringLiteral(R"("text")"), "empty"},
        {QStringLiteral(R"(-0)"), "empty"},
        // The depth limit (512 lists and objects), counted from the outside.
        {deepOk, "empty"},
        {tooDeep, "refused"},
        {deepStroke, "1 stroke"},
        {deeperStroke, "refused"},
        // A NUL ends what the tree reader reads (found by the fuzz pass).
        {QString::fromUtf8("\"pos\"\0\x05" "c\xff=", 9), "empty"},
    };
    for (const auto& c : cases) {
        const std::optional<CanvasContent> tree = treeRead(c.text);
        const std::optional<CanvasContent> stream = streamRead(c.text);
        EXPECT_EQ(stream, tree) << c.text.toStdString();
        // Counts strokes only: a canvas with other content but no strokes would read as "0
        // strokes".
        const std::string read = !stream            ? "refused"
                                 : stream->isEmpty() ? "empty"
                                 : stream->strokes.size() == 1
                                     ? "1 stroke"
                                     : std::to_string(stream->strokes.size()) + " strokes";
        EXPECT_EQ(read, c.readsAs) << c.text.toStdString();
        // The comparison above takes -0.0 and 0.0 as equal, so the sign is checked apart.
        if (stream && stream->strokes.size() == 1)
            EXPECT_TRUE(std::signbit(stream->strokes[0].points[0].x) == std::signbit(tree->strokes[0].points[0].x))
                << c.text.toStdString();
    }
    // "-0" is an integer and reads as 0.0; "-0.0" keeps its sign.
    const CanvasContent zeros = decodeText(R"({"s":[[[-0,-0.0]]]})");
    EXPECT_FALSE(std::signbit(zeros.strokes[0].points[0].x));
    EXPECT_TRUE(std::signbit(zeros.strokes[0].points[0].y));
}

// Every text the writer makes is the one the tree writer made, and texts
// broken anywhere read as the tree reads them.
TEST(CanvasText, WriterAndReaderMatchTheTreeOnMutatedCanvases)
{
    CanvasContent canvas = fullCanvas();
    // Values at the edges: a negative zero, the smallest positive and the largest finite double,
    // and a colour and width of 0.
    canvas.strokes.append(CanvasStroke{{{-0.0, 5e-324}, {1.7976931348623157e308, -123.456}}, 0, 0.0,
                                       CanvasTool::arrow, false});
    canvas.strokes.append(CanvasStroke{{{1, 2}, {3, 4}, {5, 6}}, 0xFFFFFFFF, 12.5, CanvasTool::rect, true});
    const QString text = *canvas.encode();
    // The undamaged text must match first; otherwise the mutations would start from a text the two
    // writers disagree on.
    EXPECT_EQ(text, json::writeQ(canvas.toJson()));
    EXPECT_EQ(CanvasContent::decode(text), canvas);

    // A fixed seed and plain remainders give the same mutations on each run, so a failure can be
    // repeated.
    std::mt19937 random(11);
    const QString alphabet = QStringLiteral("{}[]\",:-.0123456789eE+ \\ut\uFEFF\xE9");
    int refused = 0;
    for (int round = 0; round < 4000; ++round) {
        QString mutated = text;
        // One to three edits. The size is read again for each, as inserting and removing change
        // it.
        for (int k = 1 + int(random() % 3); k > 0; --k) {
            const qsizetype at = qsizetype(random() % mutated.size());
            const QChar c = alphabet[qsizetype(random() % alphabet.size())];
            switch (random() % 3) {
            case 0: mutated[at] = c; break;
            case 1: mutated.insert(at, c); break;
            default: mutated.remove(at, 1); break;
            }
        }
        const std::optional<CanvasContent> stream = streamRead(mutated);
        // Two refusals count as equal too. A mismatch ends the test and prints the text that
        // caused it.
        ASSERT_EQ(stream, treeRead(mutated)) << mutated.toStdString();
        if (!stream) {
            ++refused;
            continue;
        }
        // encode gives nothing for an empty canvas, where the tree writer would still write text,
        // so that case is mapped first. If encode throws, the tree writer has to throw as well.
        try {
            ASSERT_EQ(stream->encode(), stream->isEmpty() ? std::nullopt : std::optional(json::writeQ(stream->toJson())));
        } catch (const FormatError&) {
            EXPECT_THROW(json::writeQ(stream->toJson()), FormatError);
        }
    }
    // Enough of both kinds to mean something.
    EXPECT_GT(refused, 400);
    // Together the bounds ask that more than a tenth of the 4000 rounds are refused and more than
    // a tenth are read; a change to the alphabet or the number of edits can tip this.
    EXPECT_LT(refused, 3600);
}

TEST(CanvasText, AStrokeThatCannotBeWrittenFailsAsTheTreeWriterDid)
{
    CanvasContent canvas;
    // The infinity is put in directly, past the readers that would drop it. Both writers must
    // refuse it instead of writing text that is not JSON.
    canvas.strokes = {CanvasStroke{{{0.0, std::numeric_limits<double>::infinity()}}}};
    EXPECT_THROW(canvas.encode(), FormatError);
    EXPECT_THROW(json::write(canvas.toJson()), FormatError);
    // The width is checked as well as the points.
    canvas.strokes = {CanvasStroke{{{0.0, 0.0}}, kDefaultCanvasInk, std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_THROW(canvas.encode(), FormatError);
}
