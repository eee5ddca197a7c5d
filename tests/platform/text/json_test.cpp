/*
 * Checks JSON writing, reading and typed member access, mostly through tables of input and
 * expected results. Writer and reader are held against each other: written text must parse back,
 * and both keep to the nesting limit kMaxDepth. The writer replaces invalid UTF-8 with U+FFFD,
 * while the reader refuses such bytes and replaces only lone surrogates. Failure shows as a
 * FormatError from parse and write, as an empty optional from tryParse, and as an empty optional
 * or a null pointer from the accessors.
 */
#include "platform/text/json.h"

#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

using namespace tavrin;
using tavrin::json::Json;

namespace {

// In C++20 a u8 literal consists of char8_t, which does not convert to std::string. Reading it
// through a char pointer is allowed and keeps the bytes as they are.
std::string utf8(const char8_t* s)
{
    return reinterpret_cast<const char*>(s);
}

// Returns the message so that tests can compare the reported offset. If parsing succeeds, the
// fallback text matches no expected message and the comparison fails.
std::string formatErrorText(std::string_view text)
{
    try {
        json::parse(text);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

// ---- writing ---------------------------------------------------------------

TEST(JsonWrite, RealsInShortestRoundTripForm)
{
    // Plain decimals are used from 0.000001 up to just below 1e21, and an exponent outside that
    // range: 1e20 is written with all its digits, 1e21 as 1e+21. A whole number in plain form gets
    // ".0", because without it the text would read back as an integer. The exponent form needs no
    // such mark. The digits are the fewest that still identify the value, which for 0.1 + 0.2
    // means 17.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {40.0, "40.0"},
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123.456, "123.456"},
        {0.000001, "0.000001"},
        {0.0000015, "0.0000015"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-2.5e-10, "-2.5e-10"},
        {1e16, "10000000000000000.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {1e20, "100000000000000000000.0"},
        {123456789012345680000.0, "123456789012345680000.0"},
        {1e21, "1e+21"},
        {1.234e21, "1.234e+21"},
        {-1e100, "-1e+100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::write(Json(c.value)), c.text) << c.text;
        EXPECT_EQ(json::formatDouble(c.value), QString::fromLatin1(c.text));
        EXPECT_EQ(json::formatNumber(Json(c.value)), QString::fromLatin1(c.text));
    }
}

TEST(JsonWrite, IntegersInPlainDecimal)
{
    EXPECT_EQ(json::write(Json(0)), "0");
    EXPECT_EQ(json::write(Json(-42)), "-42");
    EXPECT_EQ(json::write(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    // This lies above the signed 64-bit range, yet it is written digit for digit and not turned
    // into a real.
    EXPECT_EQ(json::write(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(json::formatNumber(Json(7)), "7");
    // A string of digits is still a string, so it is refused.
    EXPECT_THROW(json::formatNumber(Json("7")), FormatError);
}

TEST(JsonWrite, NonFiniteNumbersAreRefused)
{
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        EXPECT_THROW(json::write(Json(v)), FormatError);
        // The bad number sits in an array inside an object, so the refusal has to reach nested
        // values too.
        EXPECT_THROW(json::writeIndented(Json::object({{"a", Json::array({1, v})}})), FormatError);
    }
    // The loop has already shown that NaN throws; this block pins only the wording of the message.
    try {
        json::write(Json(std::nan("")));
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "cannot write a non-finite number");
    }
    // formatDouble has no such refusal: it returns a word for each non-finite value, and that word
    // is not valid JSON.
    EXPECT_EQ(json::formatDouble(std::nan("")), "NaN");
    EXPECT_EQ(json::formatDouble(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(json::formatDouble(-std::numeric_limits<double>::infinity()), "-Infinity");
}

TEST(JsonWrite, StringEscapes)
{
    const struct {
        std::string raw;
        std::string text;
    } cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x01", R"("\u0001")"},
        {"\x0b", R"("\u000b")"},
        {"\x1f", R"("\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"a/b</script>", R"("a/b</script>")"},
        {utf8(u8"é€😀 日本"), utf8(u8"\"é€😀 日本\"")},
        {"\u2028", "\"\u2028\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::write(Json(c.raw)), c.text) << c.text;
    // Keys go through the same escaping.
    EXPECT_EQ(json::write(Json::object({{"a\"\n", 1}})), R"({"a\"\n":1})");
}

TEST(JsonWrite, InvalidUtf8BecomesReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // A sequence cut short gives one replacement for all its bytes: E2 82 before "x" becomes a
    // single U+FFFD. Bytes that cannot begin or continue a valid sequence give one each, so C0 AF
    // becomes two and ED A0 80 three. The first literal is split in two because "\xFFb" would be
    // read as one hex escape.
    const struct {
        std::string raw;
        std::string written;
    } cases[] = {
        {"a\xFF" "b", "a" + fffd + "b"},
        {"\xC3", fffd},                                // truncated at the end
        {"\xE2\x82" "x", fffd + "x"},                  // truncated sequence is one replacement
        {"\xC0\xAF", fffd + fffd},                     // overlong
        {"\xED\xA0\x80", fffd + fffd + fffd},          // encoded surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // beyond U+10FFFF
        {"\x80\x80", fffd + fffd},                     // stray continuation bytes
        {"ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},        // a valid euro sign stays
    };
    for (const auto& c : cases) {
        const std::string text = json::write(Json(c.raw));
        EXPECT_EQ(text, "\"" + c.written + "\"");
        // Whatever we write reads back.
        EXPECT_EQ(json::parse(text).get<std::string>(), c.written);
    }
    const std::string key = json::write(Json::object({{"k\xFF", "v\xFE"}}));
    EXPECT_EQ(key, "{\"k" + fffd + "\":\"v" + fffd + "\"}");
}

TEST(JsonWrite, LoneSurrogatesFromTextBecomeReplacementCharacters)
{
    QString text = QStringLiteral("a");
    // This gives a high surrogate before an ordinary letter, a low one with no lead, a proper
    // pair, and a high one at the very end. Only the proper pair survives.
    text.append(QChar(0xD800)).append(u'b').append(QChar(0xDC00)).append(QStringLiteral("😀")).append(QChar(0xD83D));
    const Json value = json::fromQString(text);
    EXPECT_EQ(value.get<std::string>(), utf8(u8"a\uFFFDb\uFFFD😀\uFFFD"));
    EXPECT_EQ(json::toQString(value), QStringLiteral("a\uFFFDb\uFFFD😀\uFFFD"));
    EXPECT_EQ(json::toQString(json::fromQString(QStringLiteral("Grüße ✓"))), QStringLiteral("Grüße ✓"));
    // toQString converts strings only; a number is not formatted for the caller.
    EXPECT_THROW(json::toQString(Json(1)), FormatError);
}

TEST(JsonWrite, CompactAndIndentedForms)
{
    const Json value = json::parse(R"({"name":"x","list":[1,2.5,{"a":null}],"empty":[],"none":{},"nested":{"b":true,"c":false}})");
    // The output equals the input text exactly, which also shows that member order is kept and
    // that 1 stays an integer beside 2.5.
    EXPECT_EQ(json::write(value),
              R"({"name":"x","list":[1,2.5,{"a":null}],"empty":[],"none":{},"nested":{"b":true,"c":false}})");
    // Each level adds two spaces, and empty arrays and objects stay on one line.
    EXPECT_EQ(json::writeIndented(value),
              "{\n"
              "  \"name\": \"x\",\n"
              "  \"list\": [\n"
              "    1,\n"
              "    2.5,\n"
              "    {\n"
              "      \"a\": null\n"
              "    }\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"none\": {},\n"
              "  \"nested\": {\n"
              "    \"b\": true,\n"
              "    \"c\": false\n"
              "  }\n"
              "}");
    EXPECT_EQ(json::writeIndented(Json::array()), "[]");
    EXPECT_EQ(json::writeIndented(Json::object()), "{}");
    EXPECT_EQ(json::writeIndented(Json(3.0)), "3.0");
    EXPECT_EQ(json::writeIndented(Json::array({Json::array()})), "[\n  []\n]");
    EXPECT_EQ(json::writeQ(Json("ü")), QStringLiteral("\"ü\""));
    EXPECT_EQ(json::writeIndentedQ(Json::array({"ü"})), QStringLiteral("[\n  \"ü\"\n]"));
}

TEST(JsonWrite, KeepsInsertionOrder)
{
    // The keys are added in an order that sorting would change: a sorted map would write a, m, z.
    Json value = Json::object();
    value["z"] = 1;
    value["a"] = 2;
    value["m"] = 3;
    EXPECT_EQ(json::write(value), R"({"z":1,"a":2,"m":3})");
}

TEST(JsonWrite, RefusesNestingDeeperThanItReads)
{
    // An empty array counts as depth 1 and each turn wraps it once more, so nested(3) is [[[]]].
    auto nested = [](int depth) {
        Json value = Json::array();
        for (int i = 1; i < depth; ++i)
            value = Json::array({std::move(value)});
        return value;
    };
    // Exactly kMaxDepth levels must still be written and read back; one more is refused by both
    // writers.
    const std::string deepest = json::write(nested(json::kMaxDepth));
    EXPECT_NO_THROW(json::parse(deepest));
    EXPECT_THROW(json::write(nested(json::kMaxDepth + 1)), FormatError);
    EXPECT_THROW(json::writeIndented(nested(json::kMaxDepth + 1)), FormatError);
}

// ---- reading ---------------------------------------------------------------

TEST(JsonParse, RoundTripsWhatItWrites)
{
    const std::string text = utf8(
        u8R"({"s":"a\"b\\c\n\u0001/é😀","i":-12,"r":0.5,"w":40.0,"e":1e-7,"big":1.234e+21,)"
        u8R"("t":true,"f":false,"n":null,"a":[[],{},[1,[2,[3]]]],"o":{"x":{"y":{}}}})");
    const Json value = json::parse(text);
    EXPECT_EQ(json::write(value), text);
    EXPECT_EQ(json::parse(json::writeIndented(value)), value);

    // The seed is fixed, so a failing number turns up again on the next run.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> reals(-1e6, 1e6);
    Json many = Json::array();
    // The remainder is 0 to 59, so the power of ten runs from -30 to 29 and covers both plain and
    // exponent notation. The cast comes before the subtraction because the generator's type is
    // unsigned and 0 - 30 would wrap around.
    for (int i = 0; i < 2000; ++i)
        many.push_back(reals(random) * std::pow(10.0, static_cast<int>(random() % 60) - 30));
    const Json back = json::parse(json::write(many));
    // The comparison is exact, with no tolerance: the shortest form must give back the identical
    // double.
    for (std::size_t i = 0; i < many.size(); ++i)
        ASSERT_EQ(back[i].get<double>(), many[i].get<double>()) << i;
}

TEST(JsonParse, KeepsIntegerAndRealKinds)
{
    // The spelling decides the kind. A point or an exponent makes a real, so 1e2 is one although
    // its value is whole. Plain digits make an integer while they fit in signed 64 bits:
    // 9223372036854775807 does, and the next number up becomes a real.
    const struct {
        const char* text;
        bool integer;
        double value;
    } cases[] = {
        {"1", true, 1},
        {"-1", true, -1},
        {"-0", true, 0},
        {"1.0", false, 1},
        {"1e2", false, 100},
        {"1E-2", false, 0.01},
        {"-0.0", false, -0.0},
        {"9223372036854775807", true, 9223372036854775807.0},
        {"-9223372036854775808", true, -9223372036854775808.0},
        {"9223372036854775808", false, 9223372036854775808.0},
        {"-9223372036854775809", false, -9223372036854775809.0},
        {"18446744073709551616", false, 18446744073709551616.0},
        {"123456789012345678901234567890", false, 1.2345678901234568e29},
    };
    for (const auto& c : cases) {
        const Json v = json::parse(c.text);
        EXPECT_EQ(v.is_number_integer(), c.integer) << c.text;
        EXPECT_EQ(v.is_number_float(), !c.integer) << c.text;
        // No unsigned kind: integers are signed 64-bit, as in the files' writers.
        EXPECT_FALSE(v.is_number_unsigned()) << c.text;
        EXPECT_EQ(v.get<double>(), c.value) << c.text;
    }
    // As a double this value rounds up to 2^63, so the table cannot tell it from its neighbour.
    // Only reading it as an integer shows that no digit was lost.
    EXPECT_EQ(json::parse("9223372036854775807").get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
    // The last number comes back as a real with its shortest digits padded by zeros. The text also
    // shows that -0.0 keeps its sign, which the table misses because -0.0 equals 0.0.
    EXPECT_EQ(json::write(json::parse("[1,1.0,-0.0,9223372036854775808]")), "[1,1.0,-0.0,9223372036854776000.0]");
}

TEST(JsonParse, RefusesInvalidJson)
{
    // The grammar is strict: no trailing commas, comments, single quotes, leading zeros or plus
    // signs, no raw tab inside a string, and nothing but whitespace after the value.
    const char* cases[] = {
        "", " ", "{", "}", "[1,]", "[1 2]", R"({"a":1,})", R"({"a"})", R"({a:1})", "01", "1.", ".5",
        "+1", "-", "NaN", "Infinity", "[1] x", "'a'", "tru", "nul", "\"\t\"", "\"abc",
        R"("\x")", R"("\u12")", "// c\n1", "/* c */1", "[1,2]]", "\"a\"\"b\"",
    };
    for (const char* text : cases) {
        EXPECT_THROW(json::parse(text), FormatError) << text;
        EXPECT_FALSE(json::tryParse(text).has_value()) << text;
    }
    // Offsets count from zero, so the x is at 5. Text that stops too early reports its own length,
    // here 4.
    EXPECT_EQ(formatErrorText("[1,2,x]"), "invalid JSON at offset 5");
    EXPECT_EQ(formatErrorText("[1,2"), "invalid JSON at offset 4");
}

TEST(JsonParse, RefusesInvalidUtf8)
{
    EXPECT_EQ(formatErrorText("\"a\xFF\""), "text is not valid UTF-8 at offset 2");
    EXPECT_EQ(formatErrorText("[1,\xFF]"), "text is not valid UTF-8 at offset 3");
    // The offset names the first byte of the bad sequence, right after the opening quote.
    EXPECT_EQ(formatErrorText("\"\xED\xA0\x80\""), "text is not valid UTF-8 at offset 1");
    EXPECT_EQ(formatErrorText("\"\xC0\xAF\""), "text is not valid UTF-8 at offset 1");
    // The stray x at offset 1 comes before the bad byte at 5, and the earlier fault is the one
    // reported.
    EXPECT_EQ(formatErrorText("[x, \"\xFF\"]"), "invalid JSON at offset 1");
    EXPECT_FALSE(json::tryParse(QByteArray("\"\xE2\x82\"")).has_value());
    EXPECT_EQ(json::parse(QByteArray("\"\xE2\x82\xAC\"")).get<std::string>(), "\xE2\x82\xAC");
}

TEST(JsonParse, RefusesDeepNestingWithoutCrashing)
{
    const auto depth = static_cast<std::size_t>(json::kMaxDepth);
    EXPECT_NO_THROW(json::parse(std::string(depth, '[') + std::string(depth, ']')));
    EXPECT_THROW(json::parse(std::string(depth + 1, '[') + std::string(depth + 1, ']')), FormatError);
    // Input this deep has to end in an exception; a parser that recursed once per bracket without
    // a limit could exhaust the stack.
    EXPECT_THROW(json::parse(std::string(100000, '[')), FormatError);
    EXPECT_THROW(json::parse(std::string(100000, '[') + std::string(100000, ']')), FormatError);

    std::string objects;
    // The loop includes i == depth and so opens depth + 1 objects. They are all closed again
    // below, which leaves the depth as the only reason to refuse the text.
    for (std::size_t i = 0; i <= depth; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(depth + 1, '}');
    EXPECT_THROW(json::parse(objects), FormatError);
    EXPECT_FALSE(json::tryParse(objects).has_value());
}

TEST(JsonParse, LastDuplicateKeyWinsInTheFirstPlace)
{
    const Json value = json::parse(R"({"a":1,"b":2,"a":{"x":3}})");
    EXPECT_EQ(value.size(), 2u);
    // The second "a" replaces the value but keeps the first one's position, ahead of "b".
    EXPECT_EQ(json::write(value), R"({"a":{"x":3},"b":2})");
}

TEST(JsonParse, LoneSurrogateEscapesReadAsReplacementCharacters)
{
    const struct {
        const char* text;
        std::string value;
    } cases[] = {
        {R"("\ud800x")", utf8(u8"\uFFFDx")},
        {R"("\uDC00")", utf8(u8"\uFFFD")},
        {R"("\ud83d\ude00")", utf8(u8"😀")},
        {R"("\ud800\ud800")", utf8(u8"\uFFFD\uFFFD")},
        {R"("\ud800\ud83d\ude00")", utf8(u8"\uFFFD😀")},
        {R"("\\ud800")", "\\ud800"}, // an escaped backslash, then plain letters
        {R"("\\\ud800")", utf8(u8"\\\uFFFD")},
        {R"("\ud800)" "\\" R"(n")", utf8(u8"\uFFFD\n")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::parse(c.text).get<std::string>(), c.value) << c.text;
    // Keys too.
    EXPECT_EQ(json::write(json::parse(R"({"\udfff":1})")), utf8(u8"{\"\uFFFD\":1}"));
}

TEST(JsonParse, FromTextAndBytes)
{
    QString text = QStringLiteral("[\"");
    // Here the lone surrogate is a character of the QString itself, not an escape, and it is
    // replaced as well instead of making the parse fail.
    text.append(QChar(0xD800)).append(QStringLiteral("é\"]"));
    EXPECT_EQ(json::parse(text)[0].get<std::string>(), utf8(u8"\uFFFDé"));
    EXPECT_EQ(json::parse(QStringLiteral(" \n\t{\"k\":[1]} \r\n")), Json::object({{"k", Json::array({1})}}));
    EXPECT_EQ(json::parse(QByteArray("[true]")), Json::array({true}));
    EXPECT_EQ(json::parse(std::string("null")), Json(nullptr));
    EXPECT_THROW(json::parse(QStringLiteral("{")), FormatError);
    EXPECT_FALSE(json::tryParse(QStringLiteral("[")).has_value());
    EXPECT_EQ(json::tryParse(std::string_view("[1]")), Json::array({1}));
}

// Reading text leaves it as it is, whether a literal or borrowed characters
// with no zero after them: a row's text is read on several threads at once,
// so a read that rewrote it in place would race with the others.
TEST(JsonParse, ReadingTextLeavesItInPlace)
{
    // The QString made from this covers three characters, so the x lies just past its end. A read
    // beyond the stated size would meet it and fail.
    static const char16_t borrowed[] = u"[1]x";
    const QString texts[] = {QStringLiteral("[{\"name\":\"Effort\",\"value\":\"2\"}]"),
                             QString::fromRawData(reinterpret_cast<const QChar*>(borrowed), 3)};
    for (const QString& text : texts) {
        const QChar* before = text.constData();
        EXPECT_TRUE(json::parse(text).is_array());
        EXPECT_TRUE(json::tryParse(text).has_value());
        EXPECT_TRUE(json::fromQString(text).is_string());
        // Writing to a QString that does not own its characters first moves them to a new buffer,
        // so an unchanged address shows that none of the calls did so.
        EXPECT_EQ(text.constData(), before) << text.toStdString();
    }
}

// A byte order mark inside a string is text: a value that starts with one
// (once trimmed, say) reads back as it was written.
TEST(JsonParse, ByteOrderMarksInsideStringsAreKept)
{
    const QChar mark(0xFEFF);
    for (const QString& value : {QString(mark) + QStringLiteral("5-03-10"), QString(2, mark) + QStringLiteral("x"),
                                 QString(mark), QStringLiteral("a") + mark, QString(mark) + QChar(0xD800)}) {
        const QString written = json::writeQ(Json::array({json::fromQString(value)}));
        const QString read = json::toQString(json::parse(written)[0]);
        QString expected = value;
        // Only the last value contains a lone surrogate, which the writer replaces; for the others
        // this changes nothing.
        expected.replace(QChar(0xD800), QChar(0xFFFD));
        EXPECT_EQ(read, expected) << value.size();
    }
}

// ---- accessors -------------------------------------------------------------

TEST(JsonAccessors, GiveValuesOnlyOfTheirKind)
{
    Json obj = json::parse(R"({"s":"text","i":3,"neg":-4,"r":1.5,"whole":1.0,"b":false,"n":null})");
    // These two are set by hand because the parser yields no unsigned numbers: it would read this
    // maximum as a real and 5 as a signed integer.
    obj["huge"] = std::numeric_limits<std::uint64_t>::max();
    obj["u"] = std::uint64_t{5};

    // The pointer leads to the member itself, not to a copy.
    EXPECT_EQ(json::member(obj, "i"), &obj["i"]);
    EXPECT_EQ(json::member(obj, "missing"), nullptr);
    // A value that is not an object has no members, so the result is null and nothing is thrown.
    EXPECT_EQ(json::member(Json::array({1}), "i"), nullptr);
    EXPECT_EQ(json::member(Json("i"), "i"), nullptr);

    EXPECT_EQ(json::stringAt(obj, "s"), QStringLiteral("text"));
    EXPECT_FALSE(json::stringAt(obj, "i").has_value());
    // A member that is null gives the same empty result as one of another kind.
    EXPECT_FALSE(json::stringAt(obj, "n").has_value());

    EXPECT_EQ(json::numberAt(obj, "i"), 3.0);
    EXPECT_EQ(json::numberAt(obj, "r"), 1.5);
    EXPECT_FALSE(json::numberAt(obj, "s").has_value());
    EXPECT_FALSE(json::numberAt(obj, "b").has_value());

    EXPECT_EQ(json::intAt(obj, "i"), 3);
    EXPECT_EQ(json::intAt(obj, "neg"), -4);
    // An unsigned number is accepted as long as it fits in the signed range: 5 does, the maximum
    // under "huge" does not.
    EXPECT_EQ(json::intAt(obj, "u"), 5);
    // The kind counts, not the value: 1.0 is a real and is not narrowed to 1.
    EXPECT_FALSE(json::intAt(obj, "whole").has_value());
    EXPECT_FALSE(json::intAt(obj, "huge").has_value());
    EXPECT_FALSE(json::intAt(obj, "s").has_value());

    // The optional holds false here, so callers must tell a stored false from an empty result.
    EXPECT_EQ(json::boolAt(obj, "b"), false);
    EXPECT_FALSE(json::boolAt(obj, "i").has_value());
    EXPECT_FALSE(json::boolAt(Json(nullptr), "b").has_value());
}
