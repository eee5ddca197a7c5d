/*
 * Checks three random sources: a seeded generator pinned to exact figures, UUID text from a system
 * and a counting source, and a bounded system source. The seeded tests draw from one generator in
 * a set order, so adding, dropping or moving a draw shifts the values expected after it.
 */
#include "platform/base/random.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace tavrin;

// The seeded sequence is a stored contract: these figures must never change.
TEST(SeededRandom, SequenceIsFixedForever)
{
    SeededRandom r(42);
    EXPECT_EQ(r.nextU64(), 13679457532755275413ULL);
    EXPECT_EQ(r.nextU64(), 2949826092126892291ULL);
    SeededRandom ints(7);
    std::vector<std::int64_t> got;
    for (int i = 0; i < 6; ++i)
        got.push_back(ints.nextInt(10));
    SeededRandom again(7);
    // Compares two generators of equal seed with each other, not with written figures, so this
    // part shows repeatability alone.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(again.nextInt(10), got[i]);
}

// Integers below n, doubles and booleans are part of the same contract:
// stored sound and music seeds recompose from exactly these draws.
TEST(SeededRandom, DerivedDrawsAreFixedForever)
{
    SeededRandom r(2024);
    // A braced list is evaluated left to right, so the four draws land in sequence order.
    const std::vector<std::int64_t> small = {r.nextInt(12), r.nextInt(12), r.nextInt(12), r.nextInt(12)};
    EXPECT_EQ(small, (std::vector<std::int64_t>{1, 2, 3, 1}));
    EXPECT_EQ(r.nextInt(1000003), 929287);
    EXPECT_EQ(r.nextInt(1000003), 521803);
    EXPECT_EQ(r.nextDouble(), 0.13675366595578065);
    EXPECT_EQ(r.nextDouble(), 0.5963441875299105);
    std::vector<bool> bools;
    for (int i = 0; i < 6; ++i)
        bools.push_back(r.nextBool());
    EXPECT_EQ(bools, (std::vector<bool>{false, false, false, true, true, true}));
}

TEST(SeededRandom, RangesHold)
{
    SeededRandom r(1);
    int trues = 0;
    for (int i = 0; i < 10000; ++i) {
        const double d = r.nextDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        const auto n = r.nextInt(3);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 3);
        trues += r.nextBool() ? 1 : 0;
    }
    // A fair coin gives about 5000 of 10000 with a standard deviation of 50, so the bounds sit ten
    // deviations out. The fixed seed repeats the same count on each run.
    EXPECT_GT(trues, 4500);
    EXPECT_LT(trues, 5500);
    // A bound of zero or less yields 0.
    EXPECT_EQ(r.nextInt(0), 0);
    EXPECT_EQ(r.nextInt(-5), 0);
}

TEST(UuidSource, SystemGivesDistinctVersion4Text)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = UuidSource::system()->v4();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100);
    auto counting = UuidSource::counting();
    EXPECT_EQ(counting->v4(), QStringLiteral("00000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(counting->v4(), QStringLiteral("00000000-0000-4000-8000-000000000002"));
}

TEST(SecureRandom, BelowStaysInRange)
{
    auto r = SecureRandom::system();
    for (int i = 0; i < 1000; ++i)
        ASSERT_LT(r->below(7), 7u);
    EXPECT_EQ(r->below(1), 0u);
}
