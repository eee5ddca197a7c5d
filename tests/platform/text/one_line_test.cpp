/*
 * Checks that oneLine writes control characters and line separators as visible escapes and leaves
 * quotes, backslashes and other text alone.
 */
#include "platform/text/one_line.h"

#include <gtest/gtest.h>

using namespace tavrin;

TEST(OneLine, WritesWhatWouldBreakTheLineAsAnEscape)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("plain text, \"quoted\" \\ é 😀"), QStringLiteral("plain text, \"quoted\" \\ é 😀")},
        {QStringLiteral("a\nb\r\nc\td"), QStringLiteral("a\\nb\\r\\nc\\td")},
        {QStringLiteral("x") + QChar(0x2028) + QChar(0x2029) + QChar(0x85), QStringLiteral("x\\u2028\\u2029\\u0085")},
        {QStringLiteral("\x01\x1F\x7F"), QStringLiteral("\\u0001\\u001F\\u007F")},
        {QString(), QString()},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(oneLine(text), shown) << text.toStdString();
}
