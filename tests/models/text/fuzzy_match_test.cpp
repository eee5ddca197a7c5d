/*
 * Checks typo-tolerant matching, the edit distance with an upper bound, and the cutting of a file
 * name from a path. The tests are tables of inputs and results with no shared state, so a row can
 * be added or moved freely. In the search table the query's length comes first: it sets how many
 * edits are forgiven, and then a word, or the prefix of a longer word, must come within that
 * number.
 */
#include "models/text/fuzzy_match.h"

#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavrin;
using namespace tavrin::models;

namespace {

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(AllowedTypos, GrowWithTheQuery)
{
    // The steps lie at 4 and 7 characters, so both sides of each step are listed. A negative
    // length gets no typos instead of failing.
    const std::pair<qsizetype, int> cases[] = {{0, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {40, 2}, {-1, 0}};
    for (const auto& [length, typos] : cases)
        EXPECT_EQ(allowedTypos(length), typos) << length;
}

TEST(FuzzyContains, ForgivesTyposByQueryLength)
{
    struct Case {
        const char* text;
        const char* query;
        bool matches;
    };
    // To predict a row, take the typo budget from the query's length, then count edits. "meetimg"
    // has seven characters and may miss by two; the first seven letters of "meetingroom" miss by
    // one. "abxy" may miss by one, so "abxde" passes through its prefix "abxd", while "abcd" needs
    // two edits.
    const Case cases[] = {
        {"anything", "", true},
        {"", "", true},
        {"", "abcd", false},
        {"the cat", "cat", true},
        {"the cat", "cta", false},         // three characters: substrings only
        {"the cat", "cst", false},
        {"my task", "tsak", false},        // a swap costs two edits
        {"my tasks", "taks", true},        // one deletion
        {"task", "tas", true},             // substring
        {"weekly meeting notes", "meetnig", true},
        {"meetingroom booked", "meetimg", true}, // through the prefix "meeting"
        {"calendar", "calend", true},
        {"calendar", "calnder", true},
        {"calendar", "clndr", false},      // five characters, three edits
        {"meeting", "meetings", true},     // one insertion on the whole word
        {"sprint review", "revieq", true},
        {"sprint-review", "reviex", true}, // "-" splits words
        {"caf\u00e9 bar", "cafes", false}, // "é" splits: "caf" is two edits from "cafes"
        {"caf\u00e9s", "cafxs", false},    // the words are "caf" and "s"
        {"abcdefgh", "xbcd", true},        // prefix "abcd" of a longer word
        {"ab", "abxy", false},             // a prefix must be shorter than its word
        {"abc", "abxy", false},
        {"abcd", "abxy", false},
        {"abcde", "abxy", false},
        {"abxde", "abxy", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.query);
        EXPECT_EQ(fuzzyContains(q(c.text), q(c.query)), c.matches);
    }
}

TEST(BoundedEditDistance, ExactWithinTheBound)
{
    struct Case {
        const char* a;
        const char* b;
        int k;
        int expected;
    };
    // Past the bound the result is k + 1 and not the true distance: "abcdef" against "uvwxyz"
    // gives 3 for k = 2, though all six letters differ.
    const Case cases[] = {
        {"flaw", "lawn", 2, 2},
        {"flaw", "lawn", 1, 2},
        {"same", "same", 0, 0},
        {"", "abc", 3, 3},
        {"abc", "", 5, 3},
        {"", "abcd", 3, 4},      // lengths too far apart
        {"kitten", "sitting", 3, 3},
        {"kitten", "sitting", 2, 3},
        {"task", "tsak", 1, 2},
        {"ab", "ba", 5, 2},      // no transpositions
        {"abcdef", "uvwxyz", 2, 3},
        {"abc", "abd", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b + " / " + std::to_string(c.k));
        EXPECT_EQ(boundedEditDistance(q(c.a), q(c.b), c.k), c.expected);
    }
}

TEST(BoundedEditDistance, LongTextsAndBadBounds)
{
    const QString a(500, u'a');
    QString b = a;
    // One changed letter in 500 still counts as 1 under a wide bound, and 500 changed letters stop
    // at 3 + 1 = 4.
    b[250] = u'b';
    EXPECT_EQ(boundedEditDistance(a, b, 400), 1);
    EXPECT_EQ(boundedEditDistance(a, QString(500, u'b'), 3), 4);
    EXPECT_THROW(boundedEditDistance(q("a"), q("b"), -1), InvalidArgument);
}

TEST(FileNameOf, TakesTheLastPart)
{
    // Both slashes separate, and the last one of either kind decides, so a path that ends in a
    // slash has an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\notes\\plan.pdf", "plan.pdf"},
        {"/home/me/plan.pdf", "plan.pdf"},
        {"plan.pdf", "plan.pdf"},
        {"folder/", ""},
        {"mixed\\dir/sub\\file.txt", "file.txt"},
        {"mixed/dir\\sub/file.txt", "file.txt"},
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(fileNameOf(q(path)), q(name)) << path;
}
