/*
 * Checks how per-tile use counts and last-use times are read from stored JSON, raised by
 * recording, written back and used to sort tiles. Decoding never fails: unusable text gives an
 * empty value and unusable entries are dropped one at a time. Recording returns a new value
 * stamped from the clock, so the clock is fixed before it is called.
 */
#include "models/dashboard/hero_usage.h"

#include "platform/time/clock.h"

#include <gtest/gtest.h>

#include <ostream>

// Sits in the global namespace because argument-dependent lookup for QString searches there; gtest
// then prints failures as readable text.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::models;

namespace {
QString q(const char* utf8) { return QString::fromUtf8(utf8); }
}

TEST(HeroUsage, DecodeIsTolerant)
{
    for (const char* text : {"", "[]", "null", "{broken", "42"})
        EXPECT_EQ(HeroUsage::decode(q(text)), HeroUsage{}) << text;
    EXPECT_EQ(HeroUsage::decode(std::nullopt), HeroUsage{});

    // Each entry tests one rule: a zero count keeps its time, 2.0 is not taken as a whole number,
    // an unknown key is skipped, and a bad time is lost without losing the count of 5.
    const HeroUsage usage = HeroUsage::decode(q(R"({
        "quotes": {"n": 0, "t": "2024-05-01T10:00:00.000"},
        "pins": {"n": 2.0},
        "nothing": {"n": 4},
        "habits": 3,
        "dailyNote": {"n": 5, "t": "yesterday"},
        "storage": {"n": 1}
    })"));
    EXPECT_EQ(usage.countFor(HeroTile::quotes), 0);
    EXPECT_EQ(usage.lastUseOf(HeroTile::quotes), DateTime::local(2024, 5, 1, 10));
    EXPECT_EQ(usage.countFor(HeroTile::pins), 0);
    EXPECT_EQ(usage.countFor(HeroTile::habits), 0);
    EXPECT_EQ(usage.countFor(HeroTile::dailyNote), 5);
    EXPECT_EQ(usage.lastUseOf(HeroTile::dailyNote), std::nullopt);
    EXPECT_EQ(usage.countFor(HeroTile::storage), 1); // retired kinds still count
    // A last use without a count is not written.
    EXPECT_EQ(usage.encode(), q(R"({"dailyNote":{"n":5},"storage":{"n":1}})"));
    EXPECT_EQ(HeroUsage{}.encode(), q("{}"));
}

TEST(HeroUsage, RecordingAppendsAndRoundTrips)
{
    // The last argument is 250 microseconds, which the encoded time must keep as .000250.
    const DateTime now = DateTime::local(2024, 5, 2, 9, 30, 0, 0, 250);
    ScopedClock clock(now);
    const HeroUsage start = HeroUsage::decode(q(R"({"pins":{"n":3,"t":"2024-05-01T08:00:00.000"}})"));
    const HeroUsage used = start.recording(HeroTile::habits).recording(HeroTile::pins);
    EXPECT_EQ(used.countFor(HeroTile::habits), 1);
    EXPECT_EQ(used.countFor(HeroTile::pins), 4);
    EXPECT_EQ(start.countFor(HeroTile::pins), 3); // unchanged
    // pins comes first although habits was recorded first, so the written order does not follow
    // the order of recording.
    EXPECT_EQ(used.encode(), q(R"({"pins":{"n":4,"t":"2024-05-02T09:30:00.000250"},)"
                               R"("habits":{"n":1,"t":"2024-05-02T09:30:00.000250"}})"));
    EXPECT_EQ(HeroUsage::decode(used.encode()), used);
}

TEST(HeroUsage, DockOrder)
{
    HeroUsage usage;
    usage.counts = {{HeroTile::pins, 3}, {HeroTile::habits, 3}, {HeroTile::quotes, 5}};
    const QList<HeroTile> tiles{HeroTile::habits, HeroTile::timer, HeroTile::pins, HeroTile::quotes, HeroTile::focused};
    // The tie at 3 goes to pins although tiles lists habits first, so list order does not settle
    // it.
    EXPECT_EQ(usage.ordered(tiles), (QList<HeroTile>{HeroTile::quotes, HeroTile::pins, HeroTile::habits,
                                                     HeroTile::timer, HeroTile::focused}));
    usage.lastUse.insert(HeroTile::pins, DateTime::local(2024, 1, 1));
    // The later use now puts habits ahead of pins, while quotes stays first: the count is compared
    // before the time.
    usage.lastUse.insert(HeroTile::habits, DateTime::local(2024, 1, 2));
    EXPECT_EQ(usage.ordered(tiles).mid(0, 3), (QList<HeroTile>{HeroTile::quotes, HeroTile::habits, HeroTile::pins}));
    // A known last use comes before none, even at equal (zero) counts.
    usage.lastUse.insert(HeroTile::focused, DateTime::local(2020, 1, 1));
    EXPECT_EQ(usage.ordered(tiles).mid(3), (QList<HeroTile>{HeroTile::focused, HeroTile::timer}));
    EXPECT_EQ(tiles.first(), HeroTile::habits);
}
