/*
 * Checks the conversions between numbers and text in both directions. Tables of text go through
 * readStrictDecimal, scanDecimalPrefix and readStrictInteger, and tables of values go through
 * formatShortest and formatFixed, each row being compared with an exact result. The reader and the
 * shortest formatter are also tied together: random doubles are written, read back and compared
 * bit for bit. The tests share no changing state, so they can run in any order.
 */
#include "platform/text/number_text.h"

#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace tavrin;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The value is compared with ==, so the expected literal has to be the very double that the text
// denotes, with no tolerance for the last bit.
struct DecimalCase {
    const char* text;
    double value;
};

} // namespace

TEST(ReadStrictDecimal, AcceptsTheGrammarWithExactValues)
{
    // A magnitude too large for a double reads as an infinity and one too small reads as zero, so
    // neither counts as a refusal. The exponent itself may exceed any integer type, as in
    // 1e99999999999999999999. The texts 4.9e-324 and 5e-324 both round to the smallest subnormal.
    const DecimalCase cases[] = {
        {"0", 0},
        {"1", 1},
        {"-1", -1},
        {"+1", 1},
        {"1.5", 1.5},
        {".5", 0.5},
        {"-.5", -0.5},
        {"+.5e1", 5},
        {"1e5", 1e5},
        {"1E5", 1e5},
        {"1e+5", 1e5},
        {"1e-5", 1e-5},
        {"00012", 12},
        {"1.25e-2", 0.0125},
        {"0.1", 0.1},
        {"0.30000000000000004", 0.30000000000000004},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"4.9e-324", 5e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"1e-400", 0},
        {"0e99999", 0},
        {"1e99999999999999999999", kInf},
        {"1e-99999999999999999999", 0},
        {"0.0000000000000000000000000000000000000000000000000001e400", kInf},
    };
    for (const auto& c : cases) {
        const auto got = readStrictDecimal(QString::fromLatin1(c.text));
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, c.value) << c.text;
    }
    // Long digit strings convert exactly too.
    const QString longFraction = QStringLiteral("0.") + QString(400, u'0') + QStringLiteral("1e400");
    // The digit 1 stands at decimal place 401, so the value is 10^-401 times 10^400, which is 0.1.
    // Cutting off the digits or the exponent early would give 0 or infinity.
    EXPECT_EQ(readStrictDecimal(longFraction), 0.1);
    // The exact value is 1 minus 10^-400, and the nearest double is 1.0.
    EXPECT_EQ(readStrictDecimal(QString(400, u'9') + QStringLiteral("e-400")), 1.0);

    const auto negativeZero = readStrictDecimal(u"-1e-400");
    ASSERT_TRUE(negativeZero.has_value());
    // This comparison holds for either sign of zero, so the sign bit needs its own check.
    EXPECT_EQ(*negativeZero, 0.0);
    EXPECT_TRUE(std::signbit(*negativeZero));
    EXPECT_TRUE(std::signbit(*readStrictDecimal(u"-0")));
}

TEST(ReadStrictDecimal, RefusesEverythingElse)
{
    // A point needs a digit after it, an exponent needs digits, and surrounding spaces are not
    // trimmed. Digits from other scripts, such as U+0661 and U+FF11, are refused although Unicode
    // classes them as digits.
    const char16_t* cases[] = {
        u"", u"-", u"+", u".", u"1.", u"-1.", u"e5", u"1e", u"1e+", u".e5", u" 1", u"1 ",
        u"inf", u"nan", u"Infinity", u"0x10", u"1,5", u"1_000", u"1e5.5", u"--1", u"+-1",
        u"1.5.5", u"\u0661", u"\uFF11", u"1\u00A0", u"1e-", u"..5",
    };
    for (const char16_t* c : cases)
        EXPECT_FALSE(readStrictDecimal(QStringView(c)).has_value()) << QString::fromUtf16(c).toStdString();
}

TEST(ScanDecimalPrefix, FindsTheLongestMatchingPrefix)
{
    const struct {
        const char16_t* text;
        qsizetype length;
    } cases[] = {
        {u"1.5e", 3}, {u"1.x", 1}, {u".e5", 0}, {u"12abc", 2}, {u"-.5e-3px", 6},
        {u"1.", 1}, {u"+", 0}, {u"1e+5e", 4}, {u"", 0}, {u"7", 1}, {u"-", 0}, {u"1,000", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scanDecimalPrefix(QStringView(c.text)), c.length) << QString::fromUtf16(c.text).toStdString();
}

TEST(ReadStrictInteger, AcceptsSignedDigitsWithinRange)
{
    EXPECT_EQ(readStrictInteger(u"0"), 0);
    EXPECT_EQ(readStrictInteger(u"-0"), 0);
    EXPECT_EQ(readStrictInteger(u"+7"), 7);
    EXPECT_EQ(readStrictInteger(u"007"), 7);
    EXPECT_EQ(readStrictInteger(u"9223372036854775807"), std::numeric_limits<qint64>::max());
    // The lowest value has a magnitude one above the highest, so reading the digits as a positive
    // qint64 and negating afterwards would overflow here.
    EXPECT_EQ(readStrictInteger(u"-9223372036854775808"), std::numeric_limits<qint64>::min());
    for (const char16_t* bad : {u"9223372036854775808", u"-9223372036854775809", u"", u"-", u"+",
                                u"1.0", u" 1", u"1 ", u"1e3", u"0x1", u"+-1", u"\u0661"})
        EXPECT_FALSE(readStrictInteger(QStringView(bad)).has_value()) << QString::fromUtf16(bad).toStdString();
}

TEST(FormatShortest, ReadsBackToTheSameBits)
{
    // The fixed seed gives the same patterns in each run, so a failure can be repeated.
    std::mt19937_64 bits(20240607);
    for (int i = 0; i < 20000; ++i) {
        const double v = std::bit_cast<double>(bits());
        // Random bits can form an infinity or a NaN, and the strict reader has no text for those.
        if (!std::isfinite(v))
            continue;
        const QString text = formatShortest(v);
        const auto back = readStrictDecimal(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        // Comparing bits also tells -0.0 from 0.0, which == would not.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(v)) << text.toStdString();
    }
}

TEST(FormatShortest, SpecialValues)
{
    EXPECT_EQ(formatShortest(std::nan("")), "NaN");
    EXPECT_EQ(formatShortest(kInf), "Infinity");
    EXPECT_EQ(formatShortest(-kInf), "-Infinity");
    EXPECT_EQ(formatShortest(-0.0), "-0.0");
}

TEST(FormatFixed, RoundsTheExactValueWithHalvesAwayFromZero)
{
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1.005, 2, "1.00"}, // just below 1.005 in binary
        {1.45, 1, "1.4"},
        {0.045, 2, "0.04"},
        {0.125, 2, "0.13"}, // exact halves
        {0.375, 2, "0.38"},
        {1.25, 1, "1.3"},
        {-1.25, 1, "-1.3"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {1.5, 0, "2"},
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {9.5, 0, "10"},
        {-9.5, 0, "-10"},
        {99.5, 0, "100"},
        {9.75, 1, "9.8"},
        {99.875, 2, "99.88"},
        {0, 2, "0.00"},
        {-0.0, 2, "-0.00"},
        {-0.0001, 2, "-0.00"},
        {0.00001, 3, "0.000"},
        {123.456, 0, "123"},
        {0.1, 20, "0.10000000000000000555"},
        {5e-324, 20, "0.00000000000000000000"},
        {1e20, 2, "100000000000000000000.00"},
        {1e21, 2, "1e+21"},
        {-1.5e21, 3, "-1.5e+21"},
        {std::nan(""), 2, "NaN"},
        {kInf, 2, "Infinity"},
        {-kInf, 0, "-Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFixed(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value << " " << c.decimals;
}

TEST(FormatFixed, RefusesDecimalsOutsideRange)
{
    // Both ends of the range 0 to 20 are allowed, so -1 and 21 are the nearest refused values.
    EXPECT_THROW(formatFixed(1.0, -1), InvalidArgument);
    EXPECT_THROW(formatFixed(1.0, 21), InvalidArgument);
    EXPECT_EQ(formatFixed(1.0, 20), "1.00000000000000000000");
}
