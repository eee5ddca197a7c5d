/*
 * Checks how well a command label matches a typed query, how a list is ordered by that score, and
 * how page countdowns are stored and shown. The score tests fix a band for each kind of match, and
 * the ranking test builds on those bands. For countdowns, encode writes a moment as UTC text, at
 * reads it back from a block's first link, and remaining turns the gap between two moments into
 * short text.
 */
#include "models/text/palette_ranking.h"

#include "models/pages/page_block.h"
#include "platform/time/date_time.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

using namespace tavrin;
using namespace tavrin::models;

namespace tavrin::models {

// GoogleTest finds this through the namespace of PaletteScore, so it has to stay in
// tavrin::models. Without it a failure could print the raw bytes instead of the kind and score.
[[maybe_unused]] static void PrintTo(const PaletteScore& s, std::ostream* os)
{
    *os << toName(s.kind).toStdString() << " " << s.score;
}

} // namespace tavrin::models

namespace {

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Wrapped in an optional to compare directly with what score returns, where an empty one means no
// match.
std::optional<PaletteScore> scored(MatchKind kind, int score)
{
    return PaletteScore{kind, score};
}

// The id identifies a command in the expected orders; ranking is given just the label, through the
// lambda in ranked.
struct Command {
    QString label;
    int id;
};

QList<int> idsOf(const QList<Command>& commands)
{
    QList<int> out;
    for (const Command& c : commands)
        out.append(c.id);
    return out;
}

QList<int> ranked(const QList<Command>& commands, const char* query)
{
    return idsOf(PaletteRank::rank(commands, q(query), [](const Command& c) { return c.label; }));
}

} // namespace

TEST(PaletteScore, KindsAndScores)
{
    using enum MatchKind;
    struct Case {
        const char* label;
        const char* query;
        std::optional<PaletteScore> expected;
    };
    // The kinds start at 1000, 800, 600 and 400, plus 60 less the label's length. A subsequence
    // scores 200 less its spread, the distance from first to last matched character: "tkl" hits
    // positions 0, 3 and 5 of "Task list", so 200 - 5 = 195. A blank query matches any label here
    // as a prefix with score 0, without the bonus.
    const Case cases[] = {
        // "Task list" is 9 long: a bonus of 51 where it applies, in best-first order.
        {"Task list", "ta", scored(prefix, 1051)},
        {"Task list", "li", scored(wordPrefix, 851)},
        {"Task list", "tl", scored(initials, 651)},
        {"Task list", "sk", scored(substring, 451)},
        {"Task list", "tkl", scored(subsequence, 195)},
        {"Task list", "xyz", std::nullopt},
        {"Task list", "  TA ", scored(prefix, 1051)},
        {"Task list", "task list", scored(prefix, 1051)},
        {"Task list", "k l", scored(substring, 451)},
        {"New task", "nt", scored(initials, 652)},
        {"New task", "nwt", scored(subsequence, 196)}, // initials never skip a query character
        {"Go-to date", "gtd", scored(initials, 650)},
        {"Go-to date", "td", scored(initials, 650)},  // words may be skipped
        {"Go-to date", "dt", scored(subsequence, 198)},
        {"Open_file", "fi", scored(wordPrefix, 851)}, // "_" splits words
        {"Édit", "ed", std::nullopt},                 // accents are not folded
        {"Édit", "di", scored(wordPrefix, 856)},      // "é" splits words
        {"Task list", "", scored(prefix, 0)},
        {"", "   ", scored(prefix, 0)},
        {"", "a", std::nullopt},
        {"ab", "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " / " + c.query);
        EXPECT_EQ(PaletteRank::score(q(c.label), q(c.query)), c.expected);
    }
}

TEST(PaletteScore, LengthBonusAndSpreadAreClamped)
{
    // 75 characters would make the bonus -15, so it is held at 0. Length 60 gives exactly 0, and
    // 59 is the first to earn a point.
    const QString label75 = q("Open") + QString(71, u'x');
    EXPECT_EQ(PaletteRank::score(label75, q("op"))->score, 1000);
    EXPECT_EQ(PaletteRank::score(q("o") + QString(59, u'x'), q("o"))->score, 1000);
    EXPECT_EQ(PaletteRank::score(q("o") + QString(58, u'x'), q("o"))->score, 1001);

    // A long label still scores its subsequence by spread only.
    EXPECT_EQ(PaletteRank::score(q("a") + QString(150, u'x') + q("b"), q("ab")),
              scored(MatchKind::subsequence, 100));
    // The spread is exactly 100 here and 99 in the next check, so the subsequence score reaches
    // its floor of 100 at this length. The longer label above, with a spread of 151, goes no
    // lower.
    EXPECT_EQ(PaletteRank::score(q("a") + QString(99, u'x') + q("b"), q("ab")),
              scored(MatchKind::subsequence, 100));
    EXPECT_EQ(PaletteRank::score(q("a") + QString(98, u'x') + q("b"), q("ab")),
              scored(MatchKind::subsequence, 101));
    // Each next character is taken at its first occurrence.
    EXPECT_EQ(PaletteRank::_subsequenceSpread(q("xaxaxb"), q("ab")), 4);
    EXPECT_EQ(PaletteRank::_subsequenceSpread(q("ba"), q("ab")), std::nullopt);
}

TEST(PaletteScore, Helpers)
{
    EXPECT_EQ(PaletteRank::_words(q("  go--to 2 date!")), (QStringList{q("go"), q("to"), q("2"), q("date")}));
    EXPECT_TRUE(PaletteRank::_words(q("-- !")).isEmpty());
    // With no words there is no match even for an empty query, whereas one word is enough to match
    // it.
    EXPECT_FALSE(PaletteRank::_initialsMatch({}, q("")));
    EXPECT_TRUE(PaletteRank::_initialsMatch({q("a")}, q("")));
    // Words may be skipped but not revisited: "l" uses up the second word, and none is left for
    // "t".
    EXPECT_FALSE(PaletteRank::_initialsMatch({q("task"), q("list")}, q("lt")));
}

TEST(PaletteRank, OrdersByScoreThenInputOrder)
{
    // Kind outweighs length: the 18 characters of "Toggle kanban list" still give 642 as initials,
    // well above the 449 of "Subtle mode" as a substring.
    const QList<Command> commands = {
        {q("Something else"), 0}, {q("Task list"), 1},   {q("Toggle kanban list"), 2},
        {q("List tasks"), 3},     {q("Open task list"), 4}, {q("Tall"), 5},
        {q("TL;DR notes"), 6},    {q("Show TLS log"), 7},   {q("Subtle mode"), 8},
    };
    // "tl": prefix (6), word prefix (7), initials by length (1, 4, 2),
    // substring (8), subsequences by spread (5: 2, 0: 7); "List tasks" has no
    // "l" after its first "t".
    EXPECT_EQ(ranked(commands, "tl"), (QList<int>{6, 7, 1, 4, 2, 8, 5, 0}));
    // Labels that don't match are dropped, not put last.
    EXPECT_EQ(ranked(commands, "xyz"), QList<int>{});
    EXPECT_EQ(ranked(commands, ""), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ranked(commands, "  "), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    // Equal scores keep the input order, whichever way round.
    EXPECT_EQ(ranked({{q("Task one"), 7}, {q("Task two"), 8}}, "task"), (QList<int>{7, 8}));
    // Both labels have 8 characters and score 1052, so a tie broken by label text would fail one
    // of these two checks.
    EXPECT_EQ(ranked({{q("Task two"), 8}, {q("Task one"), 7}}, "task"), (QList<int>{8, 7}));
    EXPECT_TRUE(ranked({}, "a").isEmpty());
}

// ---- countdowns ----

TEST(PageCountdown, ReadsTheTargetFromTheFirstLink)
{
    PageBlock block;
    block.kind = PageBlockKind::countdown;
    EXPECT_FALSE(PageCountdown::at(block));
    block.links = {q("   ")};
    EXPECT_FALSE(PageCountdown::at(block));
    block.links = {q("tomorrow")};
    EXPECT_FALSE(PageCountdown::at(block));
    // An empty first link ends the search, even with a readable date behind it.
    block.links = {q(""), q("2026-05-01T07:30:00.000Z")};
    EXPECT_FALSE(PageCountdown::at(block));

    block.links = {q(" 2026-05-01T07:30:00.000Z ")};
    EXPECT_EQ(PageCountdown::at(block), DateTime::utc(2026, 5, 1, 7, 30));
    block.links = {q("2026-05-01")};
    // A date without a zone is midnight local time, while the Z in the text above makes that one
    // UTC.
    EXPECT_EQ(PageCountdown::at(block), DateTime::local(2026, 5, 1));
}

TEST(PageCountdown, EncodesInUtc)
{
    const test::ScopedTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(PageCountdown::encode(DateTime::local(2026, 5, 1, 9, 30)), q("2026-05-01T07:30:00.000Z"));
    // Three decimals are written when the microseconds are zero and six otherwise: 12 ms and 5 µs
    // become .012005.
    EXPECT_EQ(PageCountdown::encode(DateTime::utc(2026, 5, 1, 7, 30, 0, 12, 5)), q("2026-05-01T07:30:00.012005Z"));

    PageBlock block;
    const DateTime target = DateTime::local(2026, 12, 24, 18, 0, 5, 250);
    block.links = {PageCountdown::encode(target)};
    // Stops the test before the next line would dereference an empty optional.
    ASSERT_TRUE(PageCountdown::at(block));
    // The target is local and the decoded value comes from UTC text, so the instants are compared,
    // not the clock fields.
    EXPECT_TRUE(PageCountdown::at(block)->isAtSameMomentAs(target));
}

TEST(PageCountdown, RemainingText)
{
    const DateTime now = DateTime::utc(2026, 3, 1, 12);
    struct Case {
        std::int64_t us;
        const char* text;
    };
    // Two units are shown, both cut off and not rounded: 59.5 seconds gives "0m 59s". Seconds
    // disappear from one hour on and minutes from one day on. Under a full second the text is
    // "Now". The LL suffixes matter in products such as 90 * 60'000'000, which exceeds a 32-bit
    // int.
    const Case cases[] = {
        {59'500'000, "0m 59s"},
        {400'000, "Now"},
        {999'999, "Now"},
        {0, "Now"},
        {-5'000'000, "Now"},
        {1'000'000, "0m 1s"},
        {12LL * 60'000'000 + 40'000'000, "12m 40s"},
        {3'600'000'000LL - 1, "59m 59s"},
        {3'600'000'000LL, "1h 0m"},
        {90LL * 60'000'000, "1h 30m"},
        {3LL * 3'600'000'000 + 5 * 60'000'000, "3h 5m"},
        {24LL * 3'600'000'000 - 1, "23h 59m"},
        {24LL * 3'600'000'000, "1d 0h"},
        {51LL * 3'600'000'000, "2d 3h"},
        {400LL * 24 * 3'600'000'000, "400d 0h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PageCountdown::remaining(now.add(Duration::fromMicroseconds(c.us)), now), q(c.text));
    }
}

TEST(PageCountdown, FarEndsOfTheRangeDoNotFail)
{
    // The two ends lie 100 million days either side of the epoch. Their gap is 1.728e19
    // microseconds, more than a signed 64-bit integer can hold, yet the sign must still come out
    // right in both directions.
    const DateTime first = DateTime::fromMillisecondsSinceEpoch(-8'640'000'000'000'000LL, true);
    const DateTime last = DateTime::fromMillisecondsSinceEpoch(8'640'000'000'000'000LL, true);
    EXPECT_EQ(PageCountdown::remaining(first, last), q("Now"));
    EXPECT_TRUE(PageCountdown::remaining(last, first).endsWith(q("h")));
}
