/*
 * Pins how a task row's tags and properties are normalised, cleaned, written as JSON text and read
 * back, and how a property's kind is inferred from its values. The tests follow the data: one name
 * reaches its normal form, a list is deduplicated and sorted, the list is encoded, and TaskBlockX
 * reads it from a row. Stability matters throughout, because a normal form that changed when
 * normalised again would make a stored entry read back as another one. Tags and properties treat
 * bad elements differently: a tag that is not text is skipped, while a property name or value of
 * the wrong JSON kind raises FormatError.
 */
#include "models/tasks/tags_properties.h"

#include "data/tables.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;

namespace {

// Lets the length-limit cases state their lengths as numbers; an n of 0 gives an empty text.
QString times(const QString& piece, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// Counts as two units in QString::size(), so 39 letters plus this one make 41 and a cut at 40
// falls between its halves.
const QString kRocket = QString::fromUtf8("\xF0\x9F\x9A\x80"); // U+1F680, a surrogate pair

// Fills the two JSON columns under test and an id; the other columns keep their defaults, so a
// result can come from nothing but the two texts passed in.
data::TaskBlock rowWith(const QString& tagsJson, const QString& propertiesJson)
{
    data::TaskBlock b;
    b.id = "t1";
    b.tagsJson = tagsJson;
    b.propertiesJson = propertiesJson;
    return b;
}

} // namespace

// ---- tags ----

TEST(TaskTagNormalize, Table)
{
    // After lower-casing, a run of characters outside a-z and 0-9 becomes one hyphen, and hyphens
    // at either end go. "C++ & Rust_lang" gives c, one hyphen for "++ & ", rust, one hyphen for
    // the underscore, then lang. The last row has 40 characters and is cut to 32.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"  Deep Work!! ", "deep-work"},
        {"C++ & Rust_lang", "c-rust-lang"},
        {"__a__b--c__", "a-b-c"},
        {QString::fromUtf8("caf\xC3\xA9"), "caf"},
        {"!!!", ""},
        {"", ""},
        {" - _ ", ""},
        {"Tab\there\nline\r\nend", "tab-here-line-end"},
        {"a - b", "a-b"},
        {"go" + kRocket + "fast", "go-fast"},
        {"ABC123", "abc123"},
        {QString::fromUtf8("\xC3\x9C" "ber"), "ber"}, // Ü lower-cases to ü, still not a-z
        {times("abcdefghij", 4), "abcdefghijabcdefghijabcdefghijab"},
    };
    for (const auto& c : cases) {
        // The rows share the two checks below, so the trace is what tells a reader which input
        // failed.
        SCOPED_TRACE(c.in.toStdString());
        const QString normal = TaskTag::normalize(c.in);
        EXPECT_EQ(normal, c.out);
        EXPECT_EQ(TaskTag::normalize(normal), normal); // a normal form is stable
    }
}

TEST(TaskTagNormalize, CutNeverLeavesTrailingHyphen)
{
    // The 32nd character is a hyphen: keeping it would make the stored tag
    // read back as a different one.
    const QString in = times("a", 31) + "-bbbbbbbb";
    // The first 32 characters are 31 letters and the hyphen; dropping that hyphen leaves 31
    // letters, one short of the limit.
    const QString normal = TaskTag::normalize(in);
    EXPECT_EQ(normal, times("a", 31));
    // encode is given the raw input here, so it has to normalise by itself before writing.
    EXPECT_EQ(TaskTag::decode(TaskTag::encode({in})), QStringList{normal});

    // A hyphen before the cut point stays inside the tag.
    EXPECT_EQ(TaskTag::normalize(times("a", 30) + "-bbbb"), times("a", 30) + "-b");
}

TEST(TaskTag, CleanNormalisesDeduplicatesAndSorts)
{
    // Seven inputs leave three tags: "B" and "b" meet as b, "a" and "A" as a, and the blank and
    // "!!" normalise to nothing and are dropped.
    EXPECT_EQ(TaskTag::clean({"B", "a", "  ", "b", "A", "Zed", "!!"}), (QStringList{"a", "b", "zed"}));
    // The order is by character code: the hyphen comes before digits and letters, so b-2 precedes
    // b1, and b precedes both because it is their prefix.
    EXPECT_EQ(TaskTag::clean({"b-2", "b", "b1", "a-z"}), (QStringList{"a-z", "b", "b-2", "b1"}));
    EXPECT_TRUE(TaskTag::clean({}).isEmpty());
}

TEST(TaskTag, DecodeIsTolerant)
{
    // Text that is not a JSON array gives no tags instead of an error. Inside an array, elements
    // are judged one by one: the 3 in the mixed list costs only itself. The last two rows show
    // that reading cleans as well, so a column need not have been written by encode to give
    // sorted, unique tags.
    const struct {
        QString text;
        QStringList tags;
    } cases[] = {
        {"", {}},
        {"{}", {}},
        {"not json", {}},
        {"[\"a\"", {}},
        {"\"a\"", {}},
        {"[null, 1, true, {}, []]", {}},
        {"[\"B\", \"a\", 3, \"b\"]", {"a", "b"}},
        {"[\"Deep Work\", \"deep-work\", \"x\"]", {"deep-work", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TaskTag::decode(c.text), c.tags);
    }
}

TEST(TaskTag, EncodeWritesCleanCompactList)
{
    EXPECT_EQ(TaskTag::encode({}), "[]");
    EXPECT_EQ(TaskTag::encode({"!!!", ""}), "[]");
    // "Zed" and "zed" merge and the rest is sorted, so the text does not depend on the order or
    // case in which the tags were given.
    EXPECT_EQ(TaskTag::encode({"Zed", "alpha", "zed", "Deep Work"}), R"(["alpha","deep-work","zed"])");
}

TEST(TaskTag, ParseInputSplitsAtCommasAndLineBreaks)
{
    EXPECT_EQ(TaskTag::parseInput(u"Deep work\nerrands\nDeep-Work"), (QStringList{"deep-work", "errands"}));
    // A comma, a CRLF pair and a lone CR each end a piece. Whatever empty piece lies between the
    // CR and the LF must not turn into a tag.
    EXPECT_EQ(TaskTag::parseInput(u"b, a\r\nc\rd"), (QStringList{"a", "b", "c", "d"}));
    // Pieces that hold nothing but spaces vanish, so stray separators are harmless.
    EXPECT_TRUE(TaskTag::parseInput(u" , ,\n ,, ").isEmpty());
    EXPECT_TRUE(TaskTag::parseInput(u"").isEmpty());
    // Spaces inside a piece join words; they do not split.
    EXPECT_EQ(TaskTag::parseInput(u"read later"), QStringList{"read-later"});
}

// ---- properties ----

TEST(TaskPropertyNormalizeName, Table)
{
    // Names are lower-cased, whitespace runs shrink to one space and the ends are trimmed;
    // punctuation stays, unlike in tags. The limit of 40 counts UTF-16 units: 38 letters and the
    // rocket fill it exactly, so just the y goes. With a space between them the pair would
    // straddle the cut, and once it is left out the space is last and goes too, leaving 38.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"  Due   Date ", "due date"},
        {"Status", "status"},
        {"a\t\n b", "a b"},
        {"   ", ""},
        {"", ""},
        {"C++ & Rust", "c++ & rust"}, // only case and spacing change
        {times("x", 41), times("x", 40)},
        // The cut would leave a final space: dropped, or the name would read
        // back differently.
        {times("x", 39) + " b", times("x", 39)},
        // Never cut inside a surrogate pair.
        {times("x", 39) + kRocket, times("x", 39)},
        {times("x", 38) + kRocket + "y", times("x", 38) + kRocket},
        {times("x", 38) + " " + kRocket, times("x", 38)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        const QString normal = TaskProperty::normalizeName(c.in);
        EXPECT_EQ(normal, c.out);
        // size() counts UTF-16 units, the same measure as the limit.
        EXPECT_LE(normal.size(), TaskProperty::kMaxNameLength);
        EXPECT_EQ(TaskProperty::normalizeName(normal), normal);
    }
}

TEST(TaskPropertyJson, FromJsonReadsAndNormalises)
{
    using json::parse;
    // The value is trimmed at its ends, while the name gets its full normal form.
    EXPECT_EQ(TaskProperty::fromJson(parse(R"({"name":" Due  Date","value":" soon "})")),
              (TaskProperty{"due date", "soon"}));
    EXPECT_EQ(TaskProperty::fromJson(parse(R"({"name":"a"})")), (TaskProperty{"a", ""}));
    EXPECT_EQ(TaskProperty::fromJson(parse(R"({"name":"a","value":null})")), (TaskProperty{"a", ""}));
    // Without a usable name there is no property, and a missing, null or blank name all count as
    // that. A missing or null value is fine and reads as the empty text, as the two checks above
    // show.
    EXPECT_EQ(TaskProperty::fromJson(parse(R"({"value":"x"})")), std::nullopt);
    EXPECT_EQ(TaskProperty::fromJson(parse(R"({"name":null,"value":"x"})")), std::nullopt);
    EXPECT_EQ(TaskProperty::fromJson(parse(R"({"name":"   ","value":"x"})")), std::nullopt);

    EXPECT_EQ((TaskProperty{"a", "b"}.toJson()), parse(R"({"name":"a","value":"b"})"));
}

TEST(TaskPropertyJson, WrongKindRaisesFormatError)
{
    // Null or an absent key is tolerated, but a number, boolean, list or object where text belongs
    // is an error.
    const char* cases[] = {
        R"({"name":1,"value":"x"})",
        R"({"name":"a","value":3})",
        R"({"name":"a","value":true})",
        R"({"name":["a"]})",
        // Raised even where the name alone would drop the entry.
        R"({"name":"","value":5})",
        R"({"value":{}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TaskProperty::fromJson(json::parse(text)), FormatError);
        // One such entry fails the whole list: decode lets the error through and does not skip the
        // entry.
        EXPECT_THROW(TaskProperty::decode(QString::fromUtf8("[") + text + "]"), FormatError);
    }
    // Called directly, fromJson refuses anything that is no object; decode steps over such
    // elements before it gets that far.
    EXPECT_THROW(TaskProperty::fromJson(json::parse("[1]")), FormatError);
}

TEST(TaskPropertyClean, OnePerNameLaterValueWinsSortedByCodeUnits)
{
    // "Status" and "status " share the name status, so the later value wins and is trimmed to
    // "done". A blank value stays as an empty property, whereas a blank name removes the entry.
    const QList<TaskProperty> cleaned = TaskProperty::clean({
        {"Status", "open"},
        {"zeta", "  "},
        {"status ", " done "},
        {"   ", "dropped"},
        {"Alpha", "1"},
    });
    EXPECT_EQ(cleaned, (QList<TaskProperty>{{"alpha", "1"}, {"status", "done"}, {"zeta", ""}}));

    // Code-unit order: U+00E9 < a surrogate (U+D83D…) < U+FB00. Code-point
    // order would put U+FB00 before the rocket.
    const QString ff = QString(QChar(0xFB00));
    const QString e = QString(QChar(0xE9));
    const QList<TaskProperty> unicode = TaskProperty::clean({{ff, "1"}, {kRocket, "2"}, {e, "3"}, {"z", "4"}});
    // A wrong size has to stop the test here, because the indexing below would run past the end of
    // the list.
    ASSERT_EQ(unicode.size(), 4);
    EXPECT_EQ(unicode[0].name, "z");
    EXPECT_EQ(unicode[1].name, e);
    EXPECT_EQ(unicode[2].name, kRocket);
    EXPECT_EQ(unicode[3].name, ff);
}

TEST(TaskPropertyCodec, DecodeIsTolerantOfShapeAndCleans)
{
    // Text that is no complete array gives an empty list, and elements that are not objects are
    // skipped. In the mixed row "A" becomes a with an empty value and sorts before b, and the
    // entry without a name is dropped. Wrong kinds inside an object are a different matter and
    // raise.
    const struct {
        QString text;
        QList<TaskProperty> properties;
    } cases[] = {
        {"", {}},
        {"{}", {}},
        {"garbage", {}},
        {"[{\"name\":\"a\"", {}},
        {"[1, \"x\", null, [], {\"name\":\"b\",\"value\":\"2\"}, {\"name\":\"A\"}, {\"value\":\"lost\"}]",
         {{"a", ""}, {"b", "2"}}},
        {"[{\"name\":\"Status\",\"value\":\"open\"},{\"name\":\"status \",\"value\":\"done\"}]",
         {{"status", "done"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TaskProperty::decode(c.text), c.properties);
    }
}

TEST(TaskPropertyCodec, EncodeWritesCleanListThatReadsBack)
{
    EXPECT_EQ(TaskProperty::encode({}), "[]");
    const QList<TaskProperty> props{{"B", " 2 "}, {"a", ""}, {"b", "3"}, {"", "x"}};
    const QString text = TaskProperty::encode(props);
    // "B" and "b" are one property and the later 3 replaces 2; the nameless entry is not written.
    // An empty value is still written out, so that a set but empty property survives.
    EXPECT_EQ(text, R"([{"name":"a","value":""},{"name":"b","value":"3"}])");
    // Storing a list and loading it must give what clean gives, so nothing shifts on a second
    // save.
    EXPECT_EQ(TaskProperty::decode(text), TaskProperty::clean(props));

    // Two names that only differ past the cut stay one property for good.
    const QList<TaskProperty> long_{{times("x", 39) + " b", "1"}, {times("x", 39), "2"}};
    // The first name is cut to 39 letters and a space, then loses the space, which makes it equal
    // to the second.
    EXPECT_EQ(TaskProperty::decode(TaskProperty::encode(long_)), TaskProperty::clean(long_));
    EXPECT_EQ(TaskProperty::clean(long_).size(), 1);
}

TEST(TaskBlockXTagsProperties, ReadTheRow)
{
    const data::TaskBlock defaults = rowWith("[]", "[]");
    EXPECT_TRUE(TaskBlockX::tags(defaults).isEmpty());
    EXPECT_TRUE(TaskBlockX::properties(defaults).isEmpty());
    // An absent property is nullopt, which callers can tell apart from one whose value is empty.
    EXPECT_EQ(TaskBlockX::property(defaults, u"status"), std::nullopt);

    const data::TaskBlock b = rowWith(R"(["Work","home","work"])",
                                      R"([{"name":"status","value":"open"},{"name":"due date","value":"2024-05-01"}])");
    EXPECT_EQ(TaskBlockX::tags(b), (QStringList{"home", "work"}));
    EXPECT_EQ(TaskBlockX::properties(b).size(), 2);
    // The name asked for goes through the same normal form as the stored one, so case and spacing
    // in the query do not matter. The match is on the whole name: "stat" below does not find
    // status.
    EXPECT_EQ(TaskBlockX::property(b, u"STATUS"), (TaskProperty{"status", "open"}));
    EXPECT_EQ(TaskBlockX::property(b, u"  Due   DATE "), (TaskProperty{"due date", "2024-05-01"}));
    EXPECT_EQ(TaskBlockX::property(b, u"stat"), std::nullopt);
    EXPECT_EQ(TaskBlockX::property(b, u""), std::nullopt);

    // A wrong-kind value is an error, never a missing property.
    const data::TaskBlock bad = rowWith("[1]", R"([{"name":"points","value":5}])");
    // The same wrong kind, a bare number, is harmless in the tags column and an error in the
    // properties column.
    EXPECT_TRUE(TaskBlockX::tags(bad).isEmpty());
    EXPECT_THROW(TaskBlockX::properties(bad), FormatError);
    EXPECT_THROW(TaskBlockX::property(bad, u"points"), FormatError);
}

// ---- inferred kinds ----

TEST(PropertyKindNames, StoredAndDebugForms)
{
    EXPECT_EQ(toName(PropertyKind::relation), "relation");
    EXPECT_EQ(toDebugText(PropertyKind::select), "PropertyKind.select");
    EXPECT_EQ(PropertyKindX::tryFromName(u"url"), PropertyKind::url);
    // Stored names match exactly, with no folding of case.
    EXPECT_EQ(PropertyKindX::tryFromName(u"Url"), std::nullopt);
}

TEST(InferPropertyKind, Table)
{
    // Every value occurs twice in both lists, so the repeat that select needs is there either way
    // and the number of different values alone decides: 12 still gives select, 13 gives text.
    QStringList thirteenTwice;
    QStringList twelveTwice;
    for (int i = 0; i < 13; ++i) {
        thirteenTwice << QString("v%1").arg(i) << QString("v%1").arg(i);
        if (i < 12)
            twelveTwice << QString("v%1").arg(i) << QString("v%1").arg(i);
    }
    const QString check = QString(QChar(0x2713));

    // Blank values are left out, and the remaining ones must all fit a kind. Where several fit,
    // the order of preference shows: 1 and 0 are a checkbox rather than numbers, 20240501 is a
    // number rather than a date, and a link given twice is a relation rather than a select. A
    // select needs a repeat, compared without case. Numbers are judged by their form, so 1e999
    // passes although no double can hold it, while "1." fails for want of digits after the point.
    const struct {
        const char* what;
        QStringList values;
        PropertyKind kind;
    } cases[] = {
        {"no values", {}, PropertyKind::text},
        {"only blanks", {"", "  "}, PropertyKind::text},
        {"ones and zeros", {"1", "0", "1"}, PropertyKind::checkbox},
        {"numbers with a blank", {"1", "2", ""}, PropertyKind::number},
        {"yes no blank", {"yes", "no", " "}, PropertyKind::checkbox},
        {"check words in any case", {"Done", "TODO", " X ", check, "False"}, PropertyKind::checkbox},
        {"a non-word breaks checkbox", {"yes", "maybe"}, PropertyKind::text},
        {"select", {"high", "Low", "high"}, PropertyKind::select},
        {"select ignores case", {"High", "high"}, PropertyKind::select},
        {"no repeat", {"a", "b", "c"}, PropertyKind::text},
        {"thirteen repeated", thirteenTwice, PropertyKind::text},
        {"twelve repeated", twelveTwice, PropertyKind::select},
        {"dates", {"2024-05-01", "2024-06-01T09:30:00"}, PropertyKind::date},
        {"date-like numbers are numbers", {"20240501", "20240502"}, PropertyKind::number},
        {"a number among dates", {"2024-05-01", "20240502"}, PropertyKind::text},
        {"urls", {"http://a.example", "https://b.example/x?y=1"}, PropertyKind::url},
        {"ftp", {"ftp://a.example"}, PropertyKind::text},
        {"no host", {"http://", "https:///path"}, PropertyKind::text},
        {"url in a sentence", {"see http://a.example"}, PropertyKind::text},
        {"relations", {"@[Plan](t1)", "see @[Other](t2) soon"}, PropertyKind::relation},
        {"a repeated link is a relation", {"@[Plan](t1)", "@[Plan](t1)"}, PropertyKind::relation},
        {"two links in one value", {"@[A](t1) @[B](t2)"}, PropertyKind::text},
        {"id with a space is no link", {"@[A](t 1)"}, PropertyKind::text},
        {"empty title is a link", {"@[](t9)"}, PropertyKind::relation},
        {"decimal forms", {"-2.5", "+.5", "1e3", "7E-2", "1e999", "42"}, PropertyKind::number},
        {"hex", {"0x1F", "-0xff", "2"}, PropertyKind::number},
        {"point without digits", {"1.", "2"}, PropertyKind::text},
        {"bare 0x", {"0x", "2"}, PropertyKind::text},
        {"upper-case X", {"0X1F", "2"}, PropertyKind::text},
        {"thousands separator", {"1,5", "2"}, PropertyKind::text},
        {"no inf or nan", {"inf", "NaN", "2"}, PropertyKind::text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toName(inferPropertyKind(c.values)), toName(c.kind));
    }
}

TEST(InferPropertyKind, LooksLikeUrl)
{
    // The scheme must be http or https, in any case, and a space anywhere rules the text out. An
    // address without a scheme is not taken for a link.
    EXPECT_TRUE(_looksLikeUrl("https://example.com"));
    EXPECT_TRUE(_looksLikeUrl("HTTP://EXAMPLE.COM/a"));
    EXPECT_FALSE(_looksLikeUrl("example.com"));
    EXPECT_FALSE(_looksLikeUrl("mailto:a@example.com"));
    EXPECT_FALSE(_looksLikeUrl("http://exa mple.com"));
    EXPECT_FALSE(_looksLikeUrl(""));
}
