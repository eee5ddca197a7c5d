/*
 * Checks the path from a typed slash to the kind of block it inserts. slashRunAt looks back from
 * the caret and returns the slash's position with the query typed after it, or nothing;
 * SlashInsert then scores the block kinds against that query and puts them in order. Most tests
 * are tables of inputs and expected results, so a new rule usually means a new row.
 */
#include "models/pages/slash_insert.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tavrin;
using namespace tavrin::models;

namespace tavrin::models {

// GoogleTest finds this through argument-dependent lookup, so it has to stand in the namespace of
// PageBlockKind. With it a failed comparison shows names of kinds.
static void PrintTo(PageBlockKind kind, std::ostream* os)
{
    *os << toName(kind).toStdString();
}

} // namespace tavrin::models

namespace {

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

using K = PageBlockKind;

} // namespace

TEST(SlashRunAt, FindsTheCommandBeforeTheCaret)
{
    struct Case {
        const char* text;
        qsizetype caret; // -2: the text's end
        std::optional<SlashRun> expected;
    };
    // A run starts at a slash that opens the text or follows white space, an opening bracket or an
    // opening quote. The query ends at the caret, not at the end of the word: with the caret at 7,
    // "see /table now" gives "ta". A query has at most 24 code units and no white space.
    const QList<Case> cases = {
        {"see /tab", -2, SlashRun{4, q("tab")}},
        {"/", -2, SlashRun{0, q("")}},
        {"/h", -2, SlashRun{0, q("h")}},
        {"see /table now", 10, SlashRun{4, q("table")}},
        {"see /table now", 7, SlashRun{4, q("ta")}},
        {"(/code", -2, SlashRun{1, q("code")}},
        {"[/x", -2, SlashRun{1, q("x")}},
        {"{/x", -2, SlashRun{1, q("x")}},
        {"\"/x", -2, SlashRun{1, q("x")}},
        {"'/x", -2, SlashRun{1, q("x")}},
        {"\u2018/x", -2, SlashRun{1, q("x")}},
        {"\u201C/x", -2, SlashRun{1, q("x")}},
        {"a\t/x", -2, SlashRun{2, q("x")}},
        {"line\n/x", -2, SlashRun{5, q("x")}},     // a line break before the slash opens a word
        {"and/or", -2, std::nullopt},               // inside a word
        {"a/b", -2, std::nullopt},
        {"see /a/b", -2, std::nullopt},             // only the nearest slash counts
        {"\u2019/x", -2, std::nullopt},             // a closing quote
        {"/x\ny", -2, std::nullopt},                // line break between slash and caret
        {"/ta b", -2, std::nullopt},                // white space in the query
        {"/ ", -2, std::nullopt},
        {"no slash", -2, std::nullopt},
        {"", 0, std::nullopt},
        {"/x", 0, std::nullopt},                    // nothing before the caret
        {"/x", -1, std::nullopt},
        {"/x", 3, std::nullopt},
        {"/abcdefghijklmnopqrstuvwx", -2, SlashRun{0, q("abcdefghijklmnopqrstuvwx")}}, // 24
        {"/abcdefghijklmnopqrstuvwxy", -2, std::nullopt},                             // 25
    };
    for (const Case& c : cases) {
        const QString text = q(c.text);
        EXPECT_EQ(slashRunAt(text, c.caret == -2 ? text.size() : c.caret), c.expected) << c.text << " @" << c.caret;
    }
}

TEST(SlashRunAt, CountsUtf16CodeUnits)
{
    // Twelve emoji are 24 code units: still a run; one more character is not.
    QString query;
    // Each emoji is four bytes here and a surrogate pair in the QString, so twelve of them fill
    // the limit of 24 exactly.
    for (int i = 0; i < 12; ++i)
        query += q("\xF0\x9F\x98\x80");
    const QString text = q("/") + query;
    // The extra parentheses keep the macro from splitting the braces at their comma.
    EXPECT_EQ(slashRunAt(text, text.size()), (SlashRun{0, query}));
    EXPECT_EQ(slashRunAt(text + q("x"), text.size() + 1), std::nullopt);
}

TEST(SlashInsertMatching, RanksByScoreThenCommonOrder)
{
    struct Case {
        const char* query;
        QList<PageBlockKind> expected;
    };
    // The query is trimmed and compared without regard to case, and at most five kinds come back.
    // Higher scores go first, equal scores by rank, and equal ranks by enumeration order. A blank
    // query gives the first five kinds in the common order.
    const QList<Case> cases = {
        {"", {K::text, K::heading, K::checklist, K::bullets, K::subtitle}},
        {"   ", {K::text, K::heading, K::checklist, K::bullets, K::subtitle}},
        // text 100; image, gallery (by rank), then question, chartPie by
        // enumeration order (progress, embed, profile fall off).
        {"p", {K::text, K::image, K::gallery, K::question, K::chartPie}},
        {"tab", {K::table}},
        {"bar", {K::chart, K::progress}},
        {"h", {K::heading, K::subtitle, K::text, K::checklist, K::image}},
        // 60: "todo", "toggle", "toc"; 20: "separator" (divider, rank 6) comes
        // before "photo" (image, rank 12).
        {"to", {K::checklist, K::toggle, K::tableOfContents, K::divider, K::image}},
        {"line", {K::divider, K::chartLine, K::tableOfContents, K::countdown}}, // "outline", "deadline"
        {"Table ", {K::table}},
        {"TODO", {K::checklist}},
        {"zzz", {}},
        {"line chart", {K::chartLine}}, // reachable only when called directly
    };
    for (const Case& c : cases)
        EXPECT_EQ(SlashInsert::matching(q(c.query)), c.expected) << c.query;
}

TEST(SlashInsertMatching, BestIsTheFirstMatch)
{
    EXPECT_EQ(SlashInsert::best(q("tab")), K::table);
    EXPECT_EQ(SlashInsert::best(q("")), K::text);
    EXPECT_EQ(SlashInsert::best(q("math")), K::equation);
    // With no match there is no fallback kind, so a caller must handle an empty result.
    EXPECT_EQ(SlashInsert::best(q("zzz")), std::nullopt);
    // Joins both halves: the query found before the caret at the text's end goes straight into the
    // choice of a kind.
    const std::optional<SlashRun> run = slashRunAt(q("see /tab"), 8);
    ASSERT_TRUE(run);
    EXPECT_EQ(SlashInsert::best(run->query), K::table);
}

TEST(SlashInsertScore, ExactPrefixContains)
{
    // One of a kind's words equal to the query scores 100, one that begins with it 60, one that
    // merely contains it 20, and no match 0.
    EXPECT_EQ(SlashInsert::score(K::text, q("p")), 100);
    EXPECT_EQ(SlashInsert::score(K::image, q("p")), 60);
    EXPECT_EQ(SlashInsert::score(K::code, q("p")), 20);
    EXPECT_EQ(SlashInsert::score(K::heading, q("p")), 0);
    // Even its full name gives this kind no score, which keeps it out of every result.
    EXPECT_EQ(SlashInsert::score(K::signature, q("signature")), 0); // never offered
}

TEST(SlashInsertKinds, OfferableKindsAndRanks)
{
    const QList<PageBlockKind>& kinds = SlashInsert::offerable();
    // The count has to change together with the set of kinds offered. The strict order checked
    // below also rules out duplicates, and it is the enumeration order that settles ties.
    ASSERT_EQ(kinds.size(), 31);
    for (qsizetype i = 1; i < kinds.size(); ++i)
        EXPECT_LT(kinds[i - 1], kinds[i]);
    // These kinds have no words to search by, so no query can reach them.
    for (K never : {K::signature, K::signatureDrawn, K::pageTitle, K::pageNotes, K::pageChecklist, K::pageCanvas,
                    K::pageBoard, K::pageVoice, K::pageAttachments, K::voiceClip}) {
        EXPECT_FALSE(kinds.contains(never)) << toName(never).toStdString();
        EXPECT_TRUE(SlashInsert::wordsOf(never).isEmpty());
    }
    // Each kind's first word is its own name or label.
    EXPECT_EQ(SlashInsert::wordsOf(K::tableOfContents).first(), q("contents"));
    EXPECT_EQ(SlashInsert::wordsOf(K::chartLine).first(), q("line chart"));
    EXPECT_EQ(SlashInsert::rank(K::text), 0);
    EXPECT_EQ(SlashInsert::rank(K::gallery), 15);
    // In the "p" case question and chartPie come before progress by enumeration order, which works
    // only while their ranks are equal.
    EXPECT_EQ(SlashInsert::rank(K::progress), 16);
}
