/*
 * Checks how typed text becomes a handle and which problem is reported when it can't. Handle::of
 * yields no value for text that breaks a rule, while problemWith names the rule.
 */
#include "models/online/handle.h"

#include <gtest/gtest.h>

namespace tavrin::models {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(Handle, StrippingKeepsTheCaseForShowAndLowerCaseForTheKey)
{
    const std::optional<Handle> h = Handle::of(q("  @AnnLee_7 "));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->display(), q("AnnLee_7"));
    EXPECT_EQ(h->key(), q("annlee_7"));
    EXPECT_EQ(h->at(), q("@AnnLee_7"));
    // Equality and hash ignore case, so two spellings of one handle meet in the same hash entry.
    EXPECT_EQ(*h, *Handle::of(q("annlee_7")));
    EXPECT_EQ(qHash(*h), qHash(*Handle::of(q("ANNLEE_7"))));
    EXPECT_EQ(Handle::of(q(" @ admin")), std::nullopt);
}

TEST(Handle, RulesAreCheckedInOrder)
{
    // The first broken rule wins: "___" also has no letters but reports its edge underscore.
    // Lengths 3 to 20 pass, as the 20 and 21 letter rows show.
    const std::pair<const char*, std::optional<HandleProblem>> cases[] = {
        {"", HandleProblem::empty},
        {"ab", HandleProblem::tooShort},
        {"abc", std::nullopt},
        {"abcdefghijklmnopqrst", std::nullopt},
        {"abcdefghijklmnopqrstu", HandleProblem::tooLong},
        {"ann-lee", HandleProblem::badCharacters},
        {"@@ann", HandleProblem::badCharacters},
        {"änn", HandleProblem::badCharacters},
        {"___", HandleProblem::edgeUnderscore},
        {"_ann", HandleProblem::edgeUnderscore},
        {"ann_", HandleProblem::edgeUnderscore},
        {"12345", HandleProblem::noLetters},
        {"1_2", HandleProblem::noLetters},
        {"ADMIN", HandleProblem::reserved},
        {"Tavrin", HandleProblem::reserved},
        {"anonymous", HandleProblem::reserved},
    };
    for (const auto& [text, problem] : cases)
        EXPECT_EQ(Handle::problemWith(q(text)), problem) << text;
    EXPECT_EQ(Handle::reserved().size(), 26);
    // The reserved check strips spaces and the at sign and ignores case by itself, so raw input
    // may be passed.
    EXPECT_TRUE(Handle::isReserved(q(" @MoD ")));
    // Two at signs: the second stays and is not allowed.
    EXPECT_EQ(Handle::of(q("@@ann")), std::nullopt);
}

} // namespace
} // namespace tavrin::models
