/*
 * Pins down when a nudge is due, what it says and what is remembered afterwards, along with the
 * stored form and coverage of quiet hours. The nudge calls form a loop: decide picks a kind from
 * the inputs and the memory, lines turns that kind into a pair of texts, and after folds it into
 * the memory that a later decide reads. Times are built from one fixed local date, so the
 * machine's clock plays no part. Malformed JSON must read as defaults and not fail.
 */
#include "models/companion/nudges.h"
#include "models/time/quiet_hours.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this through argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the unnamed namespace below.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::models;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

DateTime today(int h, int m = 0) { return DateTime::local(2024, 5, 20, h, m); }

// The inputs of a decision that would send nothing but for the rule under test.
struct Inputs {
    // These defaults decide itsYourTime: 09:00 is exactly the usual hour, the last visit is one
    // hour old, two items are open and no notice is remembered.
    bool activeTask = false;
    bool nothingToday = false;
    std::optional<DateTime> lastSeen = today(8);
    NudgeMemory memory;
    DateTime now = today(9);
    bool muted = false;
    std::optional<int> usualHour = 9;
    qint64 openCount = 2;

    NudgeKind decide() const
    {
        return Nudges::decide(activeTask, nothingToday, lastSeen, memory, now, muted, usualHour, openCount);
    }
};

} // namespace

TEST(Nudges, DecideRuleByRule)
{
    EXPECT_EQ(Inputs{}.decide(), NudgeKind::itsYourTime);
    {
        Inputs in;
        in.nothingToday = true;
        EXPECT_EQ(in.decide(), NudgeKind::nothing);
    }
    for (qint64 open : {0, -1}) {
        Inputs in;
        in.openCount = open;
        EXPECT_EQ(in.decide(), NudgeKind::nothing);
    }
    {
        Inputs in;
        in.activeTask = true;
        EXPECT_EQ(in.decide(), NudgeKind::nothing);
        in = {};
        // The reset above leaves muted as the sole cause; without it the active task would already
        // give nothing.
        in.muted = true;
        EXPECT_EQ(in.decide(), NudgeKind::nothing);
        in = {};
        in.memory.gaveUp = true;
        EXPECT_EQ(in.decide(), NudgeKind::nothing);
    }
    // 19 h 59 min since the last notice blocks every kind, givingUp included.
    Inputs recent;
    recent.memory.count = 3;
    recent.memory.last = recent.now - Duration::fromMinutes(20 * 60 - 1);
    EXPECT_EQ(recent.decide(), NudgeKind::nothing);
    recent.memory.last = recent.now - Duration::fromHours(20);
    EXPECT_EQ(recent.decide(), NudgeKind::givingUp);
    recent.memory.last = recent.now + Duration::fromHours(1); // a future time counts as recent
    EXPECT_EQ(recent.decide(), NudgeKind::nothing);

    // Given up after three, even far from the usual hour and long away.
    Inputs three;
    three.memory.count = 3;
    // Taken before now moves to 15:00, so the absence is 9 days and 6 hours. That also meets the
    // 48-hour rule, which shows that the count is checked first.
    three.lastSeen = three.now - Duration::fromDays(9);
    three.now = today(15);
    EXPECT_EQ(three.decide(), NudgeKind::givingUp);

    Inputs away;
    // 15:00 is six hours from the usual hour, which rules out itsYourTime and leaves the absence
    // to decide. 2880 minutes away sends, 2879 does not.
    away.now = today(15);
    away.lastSeen = away.now - Duration::fromHours(48);
    EXPECT_EQ(away.decide(), NudgeKind::beenAWhile);
    away.lastSeen = away.now - Duration::fromMinutes(48 * 60 - 1);
    EXPECT_EQ(away.decide(), NudgeKind::nothing);
    away.lastSeen.reset(); // no last seen is no time away
    away.usualHour.reset();
    EXPECT_EQ(away.decide(), NudgeKind::nothing);
}

TEST(Nudges, UsualHourWindow)
{
    // The window reaches 90 minutes to each side of 09:00 with both ends included, so one minute
    // beyond either end gives nothing.
    const std::pair<DateTime, NudgeKind> cases[] = {
        {today(7, 30), NudgeKind::itsYourTime}, {today(10, 30), NudgeKind::itsYourTime},
        {today(7, 29), NudgeKind::nothing},     {today(10, 31), NudgeKind::nothing},
    };
    for (const auto& [now, kind] : cases) {
        Inputs in;
        in.now = now;
        in.lastSeen = now;
        EXPECT_EQ(in.decide(), kind) << now.toIso8601().toStdString();
    }
    // Usual hour 0 at 23:45: the target is the midnight that began today.
    Inputs late;
    late.usualHour = 0;
    late.now = today(23, 45);
    late.lastSeen = late.now;
    // The distance does not wrap round the day: 23:45 is 1425 minutes after the target, although
    // the next midnight is only 15 minutes away.
    EXPECT_EQ(late.decide(), NudgeKind::nothing);

    EXPECT_EQ(Nudges::usualHour({today(9), today(9, 5), today(14), today(14, 30)}), std::nullopt);
    // Hours 9 and 14 both occur twice, and the smaller wins although 14 comes first in the list.
    // The four times above hold the same tie but are too few to give an hour.
    EXPECT_EQ(Nudges::usualHour({today(20), today(14), today(9), today(14, 30), today(9, 5)}), 9);
    EXPECT_EQ(Nudges::usualHour({today(20), today(20), today(20), today(14), today(9)}), 20);
}

TEST(Nudges, AfterAndLines)
{
    const DateTime now = today(9);
    NudgeMemory m;
    m.count = 2;
    EXPECT_EQ(Nudges::after(NudgeKind::nothing, m, now), m);
    const NudgeMemory sent = Nudges::after(NudgeKind::beenAWhile, m, now);
    EXPECT_EQ(sent.count, 3);
    EXPECT_EQ(sent.last, now);
    EXPECT_FALSE(sent.gaveUp);
    // Giving up stamps the time and sets the flag but leaves the count at 3, whereas beenAWhile
    // added one. The flag alone then makes decide return nothing.
    const NudgeMemory stop = Nudges::after(NudgeKind::givingUp, sent, now + Duration::fromHours(21));
    EXPECT_EQ(stop.count, 3);
    EXPECT_TRUE(stop.gaveUp);
    EXPECT_EQ(stop.last, now + Duration::fromHours(21));

    EXPECT_EQ(Nudges::lines(NudgeKind::itsYourTime, q("Sam"), 1),
              std::pair(q("this is usually when you get going"), q("one thing is waiting whenever you are. no rush.")));
    EXPECT_EQ(Nudges::lines(NudgeKind::itsYourTime, std::nullopt, 1),
              std::pair(q("this is usually when you get going"), q("one thing is waiting whenever you are. no rush.")));
    EXPECT_EQ(Nudges::lines(NudgeKind::beenAWhile, std::nullopt, 50).second,
              q("a few things is still here, exactly where you left it."));
    EXPECT_EQ(Nudges::lines(NudgeKind::givingUp, q("  Sam "), 2).second,
              q("these clearly aren't helping, Sam. everything's saved — come back whenever."));
    for (const std::optional<QString>& blank : {std::optional<QString>(), std::optional<QString>(q("   "))})
        EXPECT_EQ(Nudges::lines(NudgeKind::givingUp, blank, 2).second,
                  q("these clearly aren't helping, you. everything's saved — come back whenever."));
    EXPECT_EQ(Nudges::lines(NudgeKind::nothing, q("x"), 3), std::pair(QString(), QString()));
    EXPECT_EQ(Nudges::lines(NudgeKind::givingUp, q("x"), 3).first, q("i'll stop nudging"));
}

TEST(NudgeMemory, Json)
{
    EXPECT_EQ(NudgeMemory{}.encode(), q("{}"));
    NudgeMemory m;
    m.last = DateTime::local(2024, 5, 20, 9, 0, 0, 5);
    m.count = 2;
    m.gaveUp = true;
    EXPECT_EQ(m.encode(), q(R"({"l":"2024-05-20T09:00:00.005","i":2,"g":true})"));
    EXPECT_EQ(NudgeMemory::decode(m.encode()), m);
    // Each key has the wrong JSON type; even 2.0 is refused, because the count must be written as
    // an integer.
    EXPECT_EQ(NudgeMemory::fromJson(json::parse(R"({"l":5,"i":2.0,"g":"true"})")), NudgeMemory{});
    EXPECT_EQ(NudgeMemory::fromJson(json::parse(R"({"l":"soon","i":-4})")), NudgeMemory{});
    for (const char* bad : {"", "nope", "[]"})
        EXPECT_EQ(NudgeMemory::decode(q(bad)), NudgeMemory{}) << bad;
}

TEST(QuietHours, JsonAndCoverage)
{
    const QuietHours def;
    EXPECT_EQ(def.encode(), q(R"({"from":1320,"to":480,"on":false})"));
    // Valid minutes run from 0 to 1439, so 1440 is out of range. One bad end discards the whole
    // object, the on flag included, whereas a bad flag below keeps its window.
    EXPECT_EQ(QuietHours::fromJson(json::parse(R"({"from":1320,"to":1440,"on":true})")), def);
    EXPECT_EQ(QuietHours::fromJson(json::parse(R"({"from":60,"to":120.0,"on":true})")), def);
    EXPECT_EQ(QuietHours::fromJson(json::parse(R"({"from":60,"to":120,"on":"yes"})")), (QuietHours{60, 120, false}));
    EXPECT_EQ(QuietHours::decode(q("{")), def);
    EXPECT_EQ(QuietHours::decode(QuietHours{0, 1439, true}.encode()), (QuietHours{0, 1439, true}));

    // With from later than to, the window wraps: a minute is covered when it is at or after 1320
    // (22:00) or before 480 (08:00).
    const QuietHours night{1320, 480, true};
    EXPECT_TRUE(night.covers(today(22)));
    EXPECT_TRUE(night.covers(today(7, 59)));
    EXPECT_FALSE(night.covers(today(8)));
    EXPECT_FALSE(night.covers(today(21, 59)));
    const QuietHours work{540, 1020, true};
    EXPECT_TRUE(work.covers(today(9)));
    EXPECT_FALSE(work.covers(today(17)));
    // Equal ends make an empty window, not a full day.
    EXPECT_FALSE((QuietHours{600, 600, true}).covers(today(10)));
    EXPECT_FALSE((QuietHours{540, 1020, false}).covers(today(10)));
    // A window across midnight ends at its exclusive minute on the far side.
    const QuietHours midnight{1410, 30, true};
    EXPECT_TRUE(midnight.covers(today(0, 29)));
    EXPECT_TRUE(midnight.covers(today(23, 30)));
    EXPECT_FALSE(midnight.covers(today(0, 30)));
    EXPECT_FALSE(midnight.covers(today(23, 29)));
}
