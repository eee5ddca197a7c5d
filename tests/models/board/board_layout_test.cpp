/*
 * Pins the text form of a board layout (frame, artboards, background colour) and the names of the
 * item and connection kinds. Most cases decode text and compare it with a layout built in code, or
 * encode a layout and compare exact text, so key order and number forms count too. An incomplete
 * artboard is skipped, a wrongly typed artboard field gives the default layout, and an unknown
 * kind name falls back to a default kind.
 */
#include "models/board/board_kinds.h"
#include "models/board/board_layout.h"

#include "platform/text/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace tavrin;
using namespace tavrin::models;
using tavrin::json::Json;

namespace {

BoardLayout decodeText(const char* text)
{
    return BoardLayout::decode(QString::fromUtf8(text));
}

// A default layout encodes to no text at all. Spelling that out as "(null)" gives a readable
// mismatch, where dereferencing the empty optional would be undefined.
std::string encodeText(const BoardLayout& layout)
{
    const auto text = layout.encode();
    return text ? text->toStdString() : std::string("(null)");
}

ContentFrame frameOf(const char* json)
{
    return ContentFrame::fromJson(json::parse(json));
}

} // namespace

TEST(BoardLayout, DefaultLayoutClearsTheColumn)
{
    const BoardLayout def;
    EXPECT_TRUE(def.isDefault());
    EXPECT_EQ(def.encode(), std::nullopt);
    EXPECT_EQ(BoardLayout::decode(std::nullopt), def);
    // Valid JSON, but 600 lists inside an object nest deeper than the 512 levels the JSON reader
    // takes (see the canvas text tests). The layout turns that refusal into the default, where
    // CanvasContent::decode would throw.
    const std::string deep = "{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}";
    EXPECT_EQ(decodeText(deep.c_str()), def);
    for (const char* text : {"", "{}", "not json", "{", "   ", "[1,2]", "5", "null", "\"f\"", R"({"f":{},"a":[]})"})
        EXPECT_EQ(decodeText(text), def) << text;
}

TEST(BoardLayout, RoundTrips)
{
    BoardLayout layout;
    layout.frame = ContentFrame{CropRect{-10.5, 0.0, 100.0, 1e-7}, true};
    layout.artboards = {
        Artboard{"a1", {0.0, 0.0}, false, {}},
        Artboard{"a2", {10.0, 20.5}, true, QString::fromUtf8(" Über ")},
    };
    layout.backgroundColor = 0xFF202020;
    const char* const text = R"({"f":{"c":[-10.5,0.0,100.0,1e-7],"h":true},)"
                             R"("a":[{"id":"a1","x":0.0,"y":0.0},{"id":"a2","x":10.0,"y":20.5,"l":true,"n":" Über "}],)"
                             R"("bg":4280295456})";
    EXPECT_EQ(encodeText(layout), text);
    EXPECT_EQ(decodeText(text), layout);
    EXPECT_EQ(encodeText(decodeText(text)), text);

    const struct {
        BoardLayout layout;
        const char* text;
    } single[] = {
        {BoardLayout{{}, {}, 0xFF000000}, R"({"bg":4278190080})"},
        {BoardLayout{ContentFrame{std::nullopt, true}, {}, {}}, R"({"f":{"h":true}})"},
        {BoardLayout{{}, {Artboard{"x", {1.0, 2.0}, false, {}}}, {}}, R"({"a":[{"id":"x","x":1.0,"y":2.0}]})"},
    };
    for (const auto& c : single) {
        EXPECT_EQ(encodeText(c.layout), c.text);
        EXPECT_EQ(decodeText(c.text), c.layout) << c.text;
    }
}

// A c or h at the top level marks the older form, where the whole object is the frame. Then a, bg
// and f are not looked at, so the artboard and the colour 1 below do not arrive.
TEST(BoardLayout, OlderFormIsABareFrame)
{
    const BoardLayout hidden = decodeText(R"({"h":true,"a":[{"id":"x","x":0,"y":0}],"bg":1})");
    EXPECT_TRUE(hidden.frame.hidden);
    EXPECT_TRUE(hidden.artboards.isEmpty());
    EXPECT_EQ(hidden.backgroundColor, std::nullopt);

    const BoardLayout cropped = decodeText(R"({"c":[1,2,30,40]})");
    EXPECT_EQ(cropped.frame, (ContentFrame{CropRect{1.0, 2.0, 30.0, 40.0}, false}));

    // An older row with a useless crop is still the older form, not a new one.
    const BoardLayout badCrop = decodeText(R"({"c":"x","f":{"h":true}})");
    EXPECT_TRUE(badCrop.isDefault());
}

TEST(BoardLayout, BackgroundOnlyFromIntegers)
{
    // Only the spelling as an integer counts: 16777215.0 is whole but a real, so it gives no
    // colour. Integers keep their low 32 bits, so -16777216 becomes 0xFF000000 and 4294967296,
    // which is 2^32, becomes 0.
    const struct {
        const char* json;
        std::optional<quint32> bg;
    } cases[] = {
        {R"({"bg":16777215})", 0x00FFFFFFu},
        {R"({"bg":16777215.0})", std::nullopt},
        {R"({"bg":2.5})", std::nullopt},
        {R"({"bg":1e300})", std::nullopt},
        {R"({"bg":"0xFF000000"})", std::nullopt},
        {R"({"bg":-16777216})", 0xFF000000u},
        {R"({"bg":4294967296})", 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeText(c.json).backgroundColor, c.bg) << c.json;
}

// The failing texts with a bg show through isDefault that the whole layout was dropped and not
// just its artboards. The entry with "x":true fails as well, although its missing id alone would
// only have got it skipped.
TEST(BoardLayout, ArtboardEntries)
{
    // Incomplete entries are skipped one by one.
    const BoardLayout skipped = decodeText(
        R"({"a":[{"x":0,"y":0},{"id":"n","x":0,"y":null},7,)"
        R"({"id":"ok","x":1,"y":2,"l":1,"n":null}]})");
    // The entries without id, with a null y and the bare 7 are gone. In the one left, l is 1 and
    // not true, so it reads as false, and a null name counts as none.
    ASSERT_EQ(skipped.artboards.size(), 1);
    EXPECT_EQ(skipped.artboards[0], (Artboard{"ok", {1.0, 2.0}, false, {}}));

    // A present value of the wrong kind fails the whole layout.
    for (const char* text : {R"({"a":[{"id":"ok","x":0,"y":0},{"id":"b","x":"0","y":0}],"bg":1})",
                             R"({"a":[{"id":5,"x":0,"y":0}],"bg":1})",
                             R"({"a":[{"id":"b","x":0,"y":0,"n":3}],"bg":1})",
                             R"({"a":[{"x":true}],"bg":1})"})
        EXPECT_TRUE(decodeText(text).isDefault()) << text;

    EXPECT_TRUE(decodeArtboards(json::parse(R"({"id":"x","x":0,"y":0})")).isEmpty());

    // Only values built in code can hold an infinity; such an artboard is skipped.
    Json list = json::parse(R"([{"id":"i","x":0,"y":0},{"id":"j","x":0,"y":0}])");
    list[0]["y"] = std::numeric_limits<double>::infinity();
    const QList<Artboard> finite = decodeArtboards(list);
    ASSERT_EQ(finite.size(), 1);
    EXPECT_EQ(finite[0].id, "j");
}

TEST(Artboard, NamesAndLabels)
{
    // A name of spaces only is treated as no name: it is not written, and the label falls back to
    // the number. Indexes start at 0, so label(1) is "Artboard 2".
    const Artboard blank{"a", {0.0, 0.0}, false, "  "};
    EXPECT_EQ(json::write(blank.toJson()), R"({"id":"a","x":0.0,"y":0.0})");
    EXPECT_EQ(blank.label(1), "Artboard 2");

    // The text keeps the name as given, spaces included; only the label is trimmed.
    const Artboard padded{"b", {0.0, 0.0}, false, " Cover "};
    EXPECT_EQ(json::write(padded.toJson()), R"({"id":"b","x":0.0,"y":0.0,"n":" Cover "})");
    EXPECT_EQ(padded.label(0), "Cover");
    EXPECT_EQ(Artboard::defaultName(0), "Artboard 1");

    EXPECT_DOUBLE_EQ(blank.width(), 595.28);
    EXPECT_DOUBLE_EQ(blank.height(), 841.89);
    const Artboard wide{"c", {0.0, 0.0}, true, {}};
    EXPECT_DOUBLE_EQ(wide.width(), 841.89);
    EXPECT_DOUBLE_EQ(wide.height(), 595.28);
}

TEST(Artboard, NextPositionStacksDownwards)
{
    // The new artboard goes 48 below the lowest bottom edge and takes the x of the artboard that
    // has it. For the wide one at y 20: 20 + 595.28 + 48 = 663.28. In the fourth case p ends at
    // 841.89 and l only at 695.28, so p decides although l starts lower.
    const struct {
        QList<Artboard> boards;
        double x, y;
    } cases[] = {
        {{}, 0.0, 0.0},
        {{Artboard{"a", {0.0, 0.0}, false, {}}}, 0.0, 889.89},
        {{Artboard{"a", {10.0, 20.0}, true, {}}}, 10.0, 663.28},
        {{Artboard{"p", {0.0, 0.0}, false, {}}, Artboard{"l", {700.0, 100.0}, true, {}}}, 0.0, 889.89},
        // Equal bottoms: the earlier one wins.
        {{Artboard{"a", {5.0, 0.0}, false, {}}, Artboard{"b", {900.0, 0.0}, false, {}}}, 5.0, 889.89},
        {{Artboard{"a", {5.0, 0.0}, false, {}}, Artboard{"b", {-3.0, 900.0}, false, {}}}, -3.0, 1789.89},
    };
    for (const auto& c : cases) {
        const CanvasPoint p = nextArtboardPosition(c.boards);
        EXPECT_DOUBLE_EQ(p.x, c.x);
        EXPECT_NEAR(p.y, c.y, 1e-9);
    }
}

TEST(ContentFrame, Reading)
{
    const std::optional<CropRect> none;
    // A crop needs at least four numbers, with right greater than left and bottom greater than
    // top; otherwise there is none, without an error. A fifth number is ignored. hidden is set by
    // the value true alone, not by 1 or "true".
    const struct {
        const char* json;
        std::optional<CropRect> crop;
        bool hidden;
    } cases[] = {
        {"{}", none, false},
        {R"({"c":[0,0,10,10]})", CropRect{0, 0, 10, 10}, false},
        {R"({"c":[5,0,5,10]})", none, false},
        {R"({"c":[0,10,10,10]})", none, false},
        {R"({"c":[10,0,5,10]})", none, false},
        {R"({"c":[0,0,10]})", none, false},
        {R"({"c":[0,0,10,10,99]})", CropRect{0, 0, 10, 10}, false},
        {R"({"c":[0,0,"10",10]})", none, false},
        {R"({"c":{"l":0}})", none, false},
        {R"({"h":true})", none, true},
        {R"({"h":1})", none, false},
        {R"({"h":"true"})", none, false},
        {"[1,2,3,4]", none, false},
        {"null", none, false},
    };
    for (const auto& c : cases) {
        const ContentFrame frame = frameOf(c.json);
        EXPECT_EQ(frame.crop, c.crop) << c.json;
        EXPECT_EQ(frame.hidden, c.hidden) << c.json;
    }
    Json infinite = json::parse(R"({"c":[0,0,10,10]})");
    infinite["c"][2] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ContentFrame::fromJson(infinite).crop, none);

    EXPECT_EQ(json::write(ContentFrame{}.toJson()), "{}");
    EXPECT_EQ(json::write(ContentFrame{CropRect{0.0, 0.5, 24.0, 1e21}, false}.toJson()), R"({"c":[0.0,0.5,24.0,1e+21]})");
}

TEST(BoardKinds, NamesAndFallbacks)
{
    const char* const itemNames[] = {"image", "link", "note", "task", "file", "section", "comment"};
    // Fatal on a mismatch, because the loop would otherwise index past the end of itemNames if a
    // kind were added.
    ASSERT_EQ(BoardItemKindX::values().size(), 7);
    for (qsizetype i = 0; i < BoardItemKindX::values().size(); ++i) {
        const BoardItemKind kind = BoardItemKindX::values()[i];
        EXPECT_EQ(BoardItemKindX::toName(kind), itemNames[i]);
        EXPECT_EQ(BoardItemKindX::parse(itemNames[i]), kind);
    }
    for (const char* other : {"Image", "", "cards", " note"})
        EXPECT_EQ(BoardItemKindX::parse(other), BoardItemKind::note) << other;
    EXPECT_EQ(BoardItemKindX::parse(QString()), BoardItemKind::note);
    // fromName reports an unknown name, where parse replaces it with note.
    EXPECT_EQ(BoardItemKindX::fromName("Task"), std::nullopt);

    const char* const styleNames[] = {"bezier", "straight", "elbow"};
    ASSERT_EQ(BoardConnectionStyleX::values().size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        const BoardConnectionStyle style = BoardConnectionStyleX::values()[i];
        EXPECT_EQ(BoardConnectionStyleX::toName(style), styleNames[i]);
        EXPECT_EQ(BoardConnectionStyleX::parse(styleNames[i]), style);
    }
    EXPECT_EQ(BoardConnectionStyleX::parse("Elbow"), BoardConnectionStyle::bezier);
    EXPECT_EQ(BoardConnectionStyleX::parse(QString()), BoardConnectionStyle::bezier);
}
