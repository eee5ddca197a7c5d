#include "models/tasks/seal_code.h"

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using tavrin::models::hashSealCode;

// Expected values were computed outside this code base: djb2 kept to 31 bits
// over the UTF-16 code units, written in base 36.
TEST(SealCode, MatchesIndependentlyComputedHashes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "45h"}, // 5381 itself
        {"a", "3t3a"},
        {"abc", "3772q3"},
        {"password123", "5thidq"},
        {"\xC3\xA9", "3t72"},                                       // é, one unit
        {"\xF0\x9F\x98\x80", "4lyxu"},                              // 😀, two surrogate units
        {"\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8C\xF0\x9F\x8D\x92", "dp3krp"}, // 🍎🍌🍒
    };
    for (const auto& [code, hash] : cases)
        EXPECT_EQ(hashSealCode(QString::fromUtf8(code)), QString::fromLatin1(hash)) << code;
}

TEST(SealCode, SurrogatesCountOneByOneAndTheResultStaysShort)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QChar halves[] = {QChar(0xD83D), QChar(0xDE00)};
    EXPECT_EQ(hashSealCode(QString(halves, 2)), hashSealCode(emoji));
    // A lone surrogate is still a code unit and hashes without trouble.
    EXPECT_EQ(hashSealCode(QString(halves, 1)).isEmpty(), false);

    QString longCode;
    for (int i = 0; i < 20; ++i)
        longCode += QString::fromUtf8("\xF0\x9F\x94\xA5"); // 🔥
    EXPECT_EQ(hashSealCode(longCode), QStringLiteral("qbykvh"));
    for (int n = 0; n < 200; ++n) {
        const QString h = hashSealCode(longCode.left(n));
        EXPECT_LE(h.size(), 6) << n;
        EXPECT_EQ(h, hashSealCode(longCode.left(n)));
    }
    EXPECT_NE(hashSealCode(QStringLiteral("ab")), hashSealCode(QStringLiteral("ba")));
}
