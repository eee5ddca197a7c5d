/*
 * Runs sample texts through the e-mail check, which asks for text on both sides of a single at
 * sign.
 */
#include "models/online/auth_input.h"

#include <gtest/gtest.h>

namespace tavrin::models {
namespace {

TEST(AuthInput, LooksLikeEmailOnlyWithOneInnerAtSignAndNoSpace)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // Outer spaces are ignored but an inner one fails, and no dot is needed after the at sign:
    // "a@b" passes.
    const Case cases[] = {
        {" me@x ", true}, {"é@ü", true}, {"a@b", true}, {"ann@example.org", true},
        {"me@", false},   {"@x", false}, {"me@@x", false}, {"m@e@x", false},
        {"m e@x", false}, {"ab", false}, {"", false},      {"   ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuthInput::looksLikeEmail(QString::fromUtf8(c.text)), c.expected) << c.text;
}

} // namespace
} // namespace tavrin::models
