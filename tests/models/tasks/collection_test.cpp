/*
 * Checks how a collection, made of a view lens, a list of fields and computed columns, is stored
 * as compact JSON and read back, and how its column list and lens description are built. Reading
 * has three outcomes that the tests keep apart: no value for text that is no JSON object, a
 * FormatError for an object whose parts are of the wrong kind, and a collection with unusable list
 * entries left out. The helpers decoded() and computedList() supply the inputs, and expectSame()
 * compares the results part by part.
 */
#include "models/tasks/collection.h"

#include "data/tables.h"
#include "platform/base/errors.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;

namespace {

ComputedColumn column(const QString& name, const QString& expression) { return {name, expression}; }

// Collections have no equality of their own here; compare what they hold.
void expectSame(const Collection& actual, const Collection& expected)
{
    // Separate expectations let a failure name the part that differs, and a difference in one does
    // not hide the others.
    EXPECT_EQ(actual.lens, expected.lens);
    EXPECT_EQ(actual.fields, expected.fields);
    EXPECT_EQ(actual.computed, expected.computed);
}

Collection decoded(const char* text)
{
    // Reports text that gives no collection and carries on with an empty one. A FormatError is not
    // caught here and goes on to the calling test.
    const std::optional<Collection> collection = Collection::decode(QString::fromUtf8(text));
    if (!collection)
        ADD_FAILURE() << "no collection from " << text;
    return collection.value_or(Collection{});
}

// Builds a collection with count computed columns named c0, c1 and so on. The entry at invalidAt
// gets the formula "a +", which does not parse; the default of -1 matches no index, so all entries
// are then good.
QString computedList(int count, int invalidAt = -1)
{
    QStringList items;
    for (int i = 0; i < count; ++i) {
        // The call to arg() belongs to the second literal only, where it fills both places marked
        // %1: index 3 gives the name c3 and the formula a * 3.
        items.append(i == invalidAt ? QStringLiteral(R"({"n":"bad","e":"a +"})")
                                    : QStringLiteral(R"({"n":"c%1","e":"a * %1"})").arg(i));
    }
    return QStringLiteral(R"({"c":[%1]})").arg(items.join(QLatin1Char(',')));
}

} // namespace

TEST(Collection, NoTextIsNoCollectionButEmptyObjectIs)
{
    EXPECT_EQ(Collection::decode(std::nullopt), std::nullopt);
    EXPECT_EQ(Collection::decode(QString()), std::nullopt);
    // Broken JSON and valid JSON of another kind end the same way, with no value and no exception.
    for (const char* text : {"{", "not json", "[]", "3", "\"x\"", "null"})
        EXPECT_EQ(Collection::decode(QString::fromUtf8(text)), std::nullopt) << text;

    // An empty object is a collection that has nothing set, which callers can tell from having no
    // collection at all.
    const Collection empty = decoded("{}");
    expectSame(empty, Collection{});
    EXPECT_TRUE(empty.lens.isEmpty());
    EXPECT_EQ(empty.encode(), "{}");
}

TEST(Collection, RoundTripsEveryPart)
{
    Collection full;
    full.lens = {QStringLiteral("board"), QStringLiteral("state"), QStringLiteral("due"), true};
    // The repeated status is deliberate: fields are kept in order and with their repeats.
    full.fields = {QStringLiteral("status"), QStringLiteral("Unit price"), QStringLiteral("status")};
    full.computed = {column("total", "[Unit price] * qty"), column("left", "days(due)")};

    const QString text = full.encode();
    // The raw strings need the delimiter j because the formula days(due) is followed by a quote,
    // and that pair of characters would end a plain raw string.
    EXPECT_EQ(text, R"j({"l":{"v":"board","g":"state","s":"due","d":true},"f":["status","Unit price","status"],)j"
                    R"j("c":[{"n":"total","e":"[Unit price] * qty"},{"n":"left","e":"days(due)"}]})j");
    const std::optional<Collection> back = Collection::decode(text);
    ASSERT_TRUE(back);
    expectSame(*back, full);
    EXPECT_EQ(back->encode(), text);

    // Parts left empty are not written.
    Collection onlyFields;
    onlyFields.fields = {QStringLiteral("a")};
    EXPECT_EQ(onlyFields.encode(), R"({"f":["a"]})");
}

TEST(Collection, DecodeTrimsAndDropsUnreadableEntries)
{
    // Field names are trimmed but keep their case; blank entries and those that are not strings
    // are skipped one by one. A null list reads as an empty one, whereas a list key of another
    // kind throws.
    const Collection c = decoded(R"({"f":["  Owner ", "", "   ", 3, null, {"x":1}, "due"], "c":null})");
    EXPECT_EQ(c.fields, QStringList({"Owner", "due"}));
    EXPECT_TRUE(c.computed.isEmpty());

    EXPECT_TRUE(decoded(R"({"f":[" ", 3]})").fields.isEmpty());

    const Collection trimmed = decoded(R"({"c":[{"n":"  Total ","e":"  a*b  "}]})");
    EXPECT_EQ(trimmed.computed, QList<ComputedColumn>({column("Total", "a*b")}));
}

TEST(Collection, OnlyTheFirstSixComputedColumnsAreRead)
{
    // Entries beyond the sixth are ignored without an error, so c6 and c7 are lost here.
    EXPECT_EQ(decoded(computedList(8).toUtf8()).computed.size(), 6);
    // An unreadable one among the first six still takes its place.
    const Collection withBad = decoded(computedList(8, 2).toUtf8());
    // The limit applies to entries, not to usable columns. Of the first six, index 2 is bad, which
    // leaves c0, c1, c3, c4 and c5; c6 does not move up to fill the gap.
    ASSERT_EQ(withBad.computed.size(), 5);
    EXPECT_EQ(withBad.computed[2].name, "c3");
    EXPECT_EQ(withBad.computed.back().name, "c5");
}

TEST(Collection, LensReading)
{
    // A stored false is a setting, so the lens is not empty and has to be written back. Treating
    // it like an absent direction would lose it.
    const Collection onlyFalse = decoded(R"({"l":{"d":false}})");
    EXPECT_EQ(onlyFalse.lens, (ViewLens{std::nullopt, std::nullopt, std::nullopt, false}));
    EXPECT_EQ(onlyFalse.encode(), R"({"l":{"d":false}})");

    // An empty or all-null lens is the empty lens and is not written back.
    for (const char* text : {R"({"l":{}})", R"({"l":{"v":null,"d":null}})", R"({"l":5})", R"({"l":"board"})",
                             R"({"l":null})"}) {
        // A lens that is no object at all, such as 5, is read as empty, but an object with a
        // wrongly typed member throws, as the next test shows.
        const Collection c = decoded(text);
        EXPECT_TRUE(c.lens.isEmpty()) << text;
        EXPECT_EQ(c.encode(), "{}") << text;
    }
}

TEST(Collection, WrongKindsRaiseInsteadOfReadingAsEmpty)
{
    // Neither a number nor a text stands in for the direction flag: both 1 and "yes" throw. Code
    // that reads stored text therefore has to handle this exception as well as the missing value.
    for (const char* text : {R"({"f":"status"})", R"({"f":{}})", R"({"c":{"n":"a","e":"b"}})", R"({"c":6})",
                             R"({"l":{"v":5}})", R"({"l":{"g":["day"]}})", R"({"l":{"s":true}})",
                             R"({"l":{"d":"yes"}})", R"({"l":{"d":1}})"}) {
        EXPECT_THROW(Collection::decode(QString::fromUtf8(text)), FormatError) << text;
    }
}

TEST(Collection, CopyWithKeepsTheLens)
{
    Collection c;
    c.lens.view = QStringLiteral("table");
    c.fields = {QStringLiteral("a")};
    c.computed = {column("x", "a*2")};

    // Parts that are not named in the argument are carried over from the original.
    const Collection fieldsOnly = c.copyWith({.fields = QStringList{"b", "c"}});
    EXPECT_EQ(fieldsOnly.lens, c.lens);
    EXPECT_EQ(fieldsOnly.fields, QStringList({"b", "c"}));
    EXPECT_EQ(fieldsOnly.computed, c.computed);

    // A list that is passed but empty clears the part, which is different from leaving it out.
    const Collection cleared = c.copyWith({.computed = QList<ComputedColumn>{}});
    EXPECT_EQ(cleared.fields, c.fields);
    EXPECT_TRUE(cleared.computed.isEmpty());
    EXPECT_EQ(cleared.lens, c.lens);
}

TEST(Collection, TaskRowAccessor)
{
    data::TaskBlock block;
    EXPECT_EQ(TaskBlockX::collection(block), std::nullopt);
    // A null string in the column counts the same as a column that was never set.
    block.collectionJson = QString();
    EXPECT_EQ(TaskBlockX::collection(block), std::nullopt);
    block.collectionJson = QStringLiteral("{}");
    EXPECT_TRUE(TaskBlockX::collection(block));
    block.collectionJson = QStringLiteral(R"({"f":["a"],"c":[{"n":"x","e":"a*2"}]})");
    const std::optional<Collection> c = TaskBlockX::collection(block);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->fields, QStringList({"a"}));
    EXPECT_EQ(c->computed.size(), 1);
    block.collectionJson = QStringLiteral(R"({"f":7})");
    // The accessor lets the error through, so merely asking a row for its collection can throw.
    EXPECT_THROW(TaskBlockX::collection(block), FormatError);
}

TEST(CollectionColumns, PickedFirstThenOthersSorted)
{
    // Picked names come first in their own order, trimmed and in lower case. Of the others, status
    // is already picked and priority appears twice, so what remains, sorted, is estimate and
    // priority.
    EXPECT_EQ(collectionColumns({"  Status ", "Owner", ""}, {"priority", "status", "priority", "estimate"}),
              QStringList({"status", "owner", "estimate", "priority"}));
    // Picked names are normalised and a repeat stays; blank picks vanish.
    EXPECT_EQ(collectionColumns({"Due   Date", "due date", "   "}, {}), QStringList({"due date", "due date"}));
    EXPECT_EQ(collectionColumns({}, {"b", "a", "b"}), QStringList({"a", "b"}));
}

// ---- view lens ----

TEST(ViewLens, Describe)
{
    constexpr auto none = std::nullopt;
    struct Case {
        ViewLens lens;
        const char* expected;
    };
    // Each part that is set adds its own words, joined by commas, and unset parts leave no stray
    // separator. Grouping and sorting both begin with "by", so a lone "by prop:cost" can come from
    // either one.
    const Case cases[] = {
        {{}, ""},
        {{"board", "state", "due", true}, "Board, by status, by due, descending"},
        {{"timeline", none, none, none}, "Timeline"},
        {{"table", none, "title", false}, "Table, by title"},
        {{"month", "day", none, none}, "Month, by day"},
        {{"gallery", "priority", none, none}, "gallery, by priority"},
        {{none, "tag", none, none}, "by tag"},
        {{none, "prop:cost", none, none}, "by prop:cost"},
        {{none, none, "prop:cost", none}, "by prop:cost"},
        // Descending says nothing without a sort column.
        {{none, none, none, true}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewLens::describe(c.lens), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(ViewLens, EncodeAndDecode)
{
    // An empty lens encodes to no text at all, while toJson() still gives an object.
    EXPECT_EQ(ViewLens::encode(ViewLens{}), std::nullopt);
    EXPECT_EQ(ViewLens{}.toJson(), json::Json::object());

    const ViewLens lens{"board", "state", "due", false};
    EXPECT_EQ(ViewLens::encode(lens), R"({"v":"board","g":"state","s":"due","d":false})");
    EXPECT_EQ(ViewLens::decode(ViewLens::encode(lens)), lens);
    const ViewLens sortOnly{std::nullopt, std::nullopt, "title", std::nullopt};
    EXPECT_EQ(ViewLens::encode(sortOnly), R"({"s":"title"})");

    // Text without any usable setting gives no lens, even when it is a valid object such as
    // {"v":null}.
    for (const char* text : {"", "{}", R"({"v":null})", "[1]", "oops", "true"})
        EXPECT_EQ(ViewLens::decode(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(ViewLens::decode(std::nullopt), std::nullopt);
    // Unknown keys are ignored, so the x does not stop the grouping from being read.
    EXPECT_EQ(ViewLens::decode(QStringLiteral(R"({"g":"tag","x":1})")),
              (ViewLens{std::nullopt, "tag", std::nullopt, std::nullopt}));

    EXPECT_THROW(ViewLens::decode(QStringLiteral(R"({"v":1})")), FormatError);
    EXPECT_THROW(ViewLens::decode(QStringLiteral(R"({"d":"true"})")), FormatError);
    // An array handed straight to fromJson() throws, though decode() answers the text "[1]" with
    // no value.
    EXPECT_THROW(ViewLens::fromJson(json::Json::array()), FormatError);
}
