/*
 * Checks the JSON form of shareable challenge packs: a named list of days, each with a title, a
 * length in minutes and optional extras. Writing leaves out what is not set. Reading trims text,
 * fills in defaults and drops days that make no sense, but a field of the wrong kind or a number
 * out of range rejects the whole pack. A single day reports such a field by raising FormatError,
 * which the pack's decode turns into an empty result.
 */
#include "models/habits/challenge_pack.h"

#include "platform/base/errors.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;
using json::Json;

namespace {

std::optional<ChallengePack> read(const char* text) { return ChallengePack::decode(QString::fromUtf8(text)); }

} // namespace

TEST(ChallengePack, WritesOnlyWhatIsSet)
{
    // The unset time and the empty step list must leave no key behind.
    const ChallengeDay bare{3, "Walk", std::nullopt, 30, {}};
    EXPECT_EQ(json::write(bare.toJson()), R"({"day":3,"title":"Walk","minutes":30})");
    // Day 0 is a valid day and has to be written, unlike an unset value.
    const ChallengeDay full{0, "Read", 450, 20, {"Pick a book", "Ten pages"}};
    EXPECT_EQ(json::write(full.toJson()),
              R"({"day":0,"title":"Read","at":450,"minutes":20,"steps":["Pick a book","Ten pages"]})");

    // A description of spaces only is trimmed to nothing and so counts as not set.
    const ChallengePack spaces{"Calm", "   ", {bare}};
    EXPECT_EQ(json::write(spaces.toJson()),
              R"({"tavrixPack":1,"name":"Calm","days":[{"day":3,"title":"Walk","minutes":30}]})");
    const ChallengePack described{"Calm", "  Ten quiet days \n", {}};
    // An empty day list is still written, although decode refuses a pack without days.
    EXPECT_EQ(json::write(described.toJson()), R"({"tavrixPack":1,"name":"Calm","description":"Ten quiet days","days":[]})");
}

TEST(ChallengePack, EncodesIndentedByTwoSpaces)
{
    const ChallengePack pack{"Calm", "", {{1, "Walk", std::nullopt, 30, {"Shoes"}}}};
    // Pins the exact text: key order, indentation, and no line break at the end.
    EXPECT_EQ(pack.encode(), QStringLiteral("{\n"
                                            "  \"tavrixPack\": 1,\n"
                                            "  \"name\": \"Calm\",\n"
                                            "  \"days\": [\n"
                                            "    {\n"
                                            "      \"day\": 1,\n"
                                            "      \"title\": \"Walk\",\n"
                                            "      \"minutes\": 30,\n"
                                            "      \"steps\": [\n"
                                            "        \"Shoes\"\n"
                                            "      ]\n"
                                            "    }\n"
                                            "  ]\n"
                                            "}"));
}

TEST(ChallengePack, RoundTrips)
{
    // The days are out of order on purpose and must come back in the same order. The dash in the
    // name tests text beyond ASCII.
    const ChallengePack pack{"Run — 30 days",
                             "From the couch to 5 km",
                             {{0, "Walk", 420, 25, {"Shoes", "Water"}}, {29, "Run 5 km", std::nullopt, 40, {}},
                              {2, "Jog", 1080, 30, {}}}};
    EXPECT_EQ(ChallengePack::decode(pack.encode()), pack);
    // Length is the highest day number plus one, 29 + 1, not the number of entries, which is
    // three.
    EXPECT_EQ(pack.length(), 30);
}

TEST(ChallengePack, DecodeTidiesWhatItReads)
{
    // The marker only has to be there and not null; its value is not checked. Fractions are cut
    // off, so day 2.9 becomes 2, and 0.5 minutes becomes 0, which like a plain 0 is replaced by
    // 30. The entries after Breathe are dropped without harm to the rest.
    const auto pack = read(R"({
        "tavrixPack": "yes", "name": "  Calm  ", "description": " quiet ",
        "days": [
            {"day": 2.9, "title": " Walk ", "minutes": 0, "at": 90.7, "steps": [" a ", "", 3, "  ", "b"]},
            {"day": 0, "title": "Stretch", "minutes": 0.5, "at": null, "steps": null},
            {"day": 1, "title": "Breathe", "minutes": 12},
            {"day": -1, "title": "Too early"},
            {"day": 4, "title": "   "},
            {"title": "No day"},
            "not a day", 7, null
        ]})");
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->name, "Calm");
    EXPECT_EQ(pack->description, "quiet");
    // Order is that of the file, not of the day numbers. Among the steps, blanks and the number 3
    // are gone and the others are trimmed.
    EXPECT_EQ(pack->days, (QList<ChallengeDay>{{2, "Walk", 90, 30, {"a", "b"}},
                                               {0, "Stretch", std::nullopt, 30, {}},
                                               {1, "Breathe", std::nullopt, 12, {}}}));
    EXPECT_EQ(pack->length(), 3);

    // A marker of 0 is accepted too, and a missing description reads as empty text.
    const auto noDescription = read(R"({"tavrixPack":0,"name":"x","days":[{"day":0,"title":"t"}]})");
    ASSERT_TRUE(noDescription);
    EXPECT_EQ(noDescription->description, "");
}

TEST(ChallengePack, UnreadableFiles)
{
    const char* day = R"({"day":0,"title":"t"})";
    const auto file = [&](const char* rest) {
        // Passing both texts to one arg call fills the two places in a single pass, so a percent
        // sign in the first is not taken for a place.
        return QStringLiteral(R"({"tavrixPack":1,"name":"n","days":[%1]%2})").arg(QString::fromUtf8(day), QString::fromUtf8(rest));
    };
    // Shows that the unchanged frame is readable, so a failure below comes from what a case adds
    // to it.
    ASSERT_TRUE(ChallengePack::decode(file("")));

    // Three groups: a broken frame, a field of the wrong kind, and a number that does not fit an
    // int. The last must be refused, not clamped or wrapped: 3000000000 is above 2147483647, and
    // -2147483649 is one below the lowest int. A list with no usable day left also counts as
    // unreadable.
    const QList<std::pair<const char*, QString>> cases{
        {"not JSON", "{"},
        {"not an object", R"([{"day":0,"title":"t"}])"},
        {"no marker", R"({"name":"n","days":[{"day":0,"title":"t"}]})"},
        {"null marker", R"({"tavrixPack":null,"name":"n","days":[{"day":0,"title":"t"}]})"},
        {"no name", R"({"tavrixPack":1,"days":[{"day":0,"title":"t"}]})"},
        {"blank name", R"({"tavrixPack":1,"name":"  ","days":[{"day":0,"title":"t"}]})"},
        {"name of another kind", R"({"tavrixPack":1,"name":5,"days":[{"day":0,"title":"t"}]})"},
        {"description of another kind", file(R"(,"description":["x"])")},
        {"days missing", R"({"tavrixPack":1,"name":"n"})"},
        {"days not a list", R"({"tavrixPack":1,"name":"n","days":{"day":0,"title":"t"}})"},
        {"days empty", R"({"tavrixPack":1,"name":"n","days":[]})"},
        {"no day with a title", R"({"tavrixPack":1,"name":"n","days":[{"day":0},{"day":1,"title":""}]})"},
        {"day as text", R"({"tavrixPack":1,"name":"n","days":[{"day":"0","title":"t"}]})"},
        {"day as boolean", R"({"tavrixPack":1,"name":"n","days":[{"day":true,"title":"t"}]})"},
        {"title as number", R"({"tavrixPack":1,"name":"n","days":[{"day":0,"title":"t"},{"day":1,"title":1}]})"},
        {"minutes as text", R"({"tavrixPack":1,"name":"n","days":[{"day":0,"title":"t","minutes":"30"}]})"},
        {"at as boolean", R"({"tavrixPack":1,"name":"n","days":[{"day":0,"title":"t","at":false}]})"},
        {"steps as text", R"({"tavrixPack":1,"name":"n","days":[{"day":0,"title":"t","steps":"a"}]})"},
        // A wrong kind is not hidden by the entry being dropped for another reason.
        {"wrong kind in a dropped day", R"({"tavrixPack":1,"name":"n","days":[{"day":0,"title":"t"},{"day":-1,"title":"x","at":"9"}]})"},
        {"day beyond int", R"({"tavrixPack":1,"name":"n","days":[{"day":1e12,"title":"t"}]})"},
        {"day beyond int64", R"({"tavrixPack":1,"name":"n","days":[{"day":18446744073709551615,"title":"t"}]})"},
        {"minutes beyond int", R"({"tavrixPack":1,"name":"n","days":[{"day":0,"title":"t","minutes":3000000000}]})"},
        {"at beyond int", R"({"tavrixPack":1,"name":"n","days":[{"day":0,"title":"t","at":-2147483649}]})"},
        {"huge real", R"({"tavrixPack":1,"name":"n","days":[{"day":0,"title":"t","at":1e308}]})"},
    };
    // The label is printed on failure, since the texts differ by only a few characters.
    for (const auto& [what, text] : cases)
        EXPECT_EQ(ChallengePack::decode(text), std::nullopt) << what;
}

TEST(ChallengePack, IntegerRangeEdges)
{
    // The range applies to the number after its fraction is cut: 2147483647.9 becomes 2147483647
    // and still fits.
    const auto pack = read(R"({"tavrixPack":1,"name":"n","days":[{"day":2147483647,"title":"t","at":-2147483648,"minutes":2147483647.9}]})");
    ASSERT_TRUE(pack);
    // The day is the highest int, so adding one in int arithmetic would overflow; length has to
    // work in a wider type.
    EXPECT_EQ(pack->days[0].day, 2147483647);
    EXPECT_EQ(pack->days[0].at, -2147483648);
    EXPECT_EQ(pack->days[0].minutes, 2147483647);
    // One past the highest day, without overflowing.
    EXPECT_EQ(pack->length(), 2147483648LL);
}

TEST(ChallengeDay, FromJsonRaisesForWrongKinds)
{
    // Raising is kept for a wrong kind. The pack needs the difference: it skips a day that comes
    // back empty but gives up on one that raises.
    EXPECT_THROW(ChallengeDay::fromJson(json::parse(R"({"day":"1","title":"t"})")), FormatError);
    EXPECT_THROW(ChallengeDay::fromJson(json::parse(R"({"day":1,"title":["t"]})")), FormatError);
    EXPECT_THROW(ChallengeDay::fromJson(json::parse(R"({"day":1,"title":"t","steps":{}})")), FormatError);
    EXPECT_THROW(ChallengeDay::fromJson(json::parse("[]")), FormatError);
    // A day below zero has the right kind, so the result is empty and nothing is raised.
    EXPECT_EQ(ChallengeDay::fromJson(json::parse(R"({"day":-1,"title":"t"})")), std::nullopt);
    // The fraction is cut toward zero before the sign is tested, so -0.5 becomes day 0 and is
    // kept. Minutes are missing and become 30.
    EXPECT_EQ(ChallengeDay::fromJson(json::parse(R"({"day":-0.5,"title":"t"})")),
              (ChallengeDay{0, "t", std::nullopt, 30, {}}));
}

TEST(ChallengePack, Length)
{
    // Only the day number varies, since length depends on nothing else.
    const auto withDays = [](std::initializer_list<int> numbers) {
        ChallengePack pack{"n", "", {}};
        for (const int n : numbers)
            pack.days.append({n, "t", std::nullopt, 30, {}});
        return pack.length();
    };
    // No days give 0, so the plus one must not be added to an empty list.
    EXPECT_EQ(withDays({}), 0);
    EXPECT_EQ(withDays({0}), 1);
    // The highest number comes first here, so taking the last entry would give 3 instead of 30.
    EXPECT_EQ(withDays({29, 0, 2}), 30);
}
