/*
 * Checks how a sprite atlas is read from JSON, how a sequence turns elapsed time into a frame, and
 * how the player moves from one sequence to the next. The parsing and player tests start from one
 * small document, and the refusal cases spoil a fresh copy of it one value at a time. Time comes
 * in as plain durations: a sequence gets the time since its start, while the player gets absolute
 * ticks and subtracts its own start. Frame bodies carry their index, so a test can read the shown
 * frame straight from the body.
 */
#include "models/companion/companion_atlas.h"
#include "models/companion/companion_life.h"

#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::models;
using json::Json;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

Duration us(std::int64_t n) { return Duration::fromMicroseconds(n); }
Duration ms(std::int64_t n) { return Duration::fromMilliseconds(n); }

// Bodies are named f0, f1 and so on, so the body of a shown frame tells its index.
Json frames(int n)
{
    Json out = Json::array();
    for (int i = 0; i < n; ++i)
        out.push_back({{"body", "f" + std::to_string(i)}, {"ground", 0}});
    return out;
}

// idle: 2 looping frames at 4 fps; hop: 3 frames at 12 fps, once; walk: 5
// looping frames at 24 fps.
Json atlasJson()
{
    // The hop and walk sequences name bodies f2 to f4, for which there is no region, and the
    // document still parses. A body is therefore not checked against the regions. The idle
    // sequence leaves out loop, which makes it the case for the default.
    return Json{
        {"meta", {{"frameSize", 64}}},
        {"regions",
         {{"f0", {{"x", 0}, {"y", 0}, {"w", 32}, {"h", 40}, {"offX", 16}, {"offY", 24}}},
          {"f1", {{"x", 32}, {"y", 0}, {"w", 30}, {"h", 41}, {"offX", 17}, {"offY", 23}}}}},
        {"sequences",
         {{"idle", {{"fps", 4}, {"frames", frames(2)}}},
          {"hop", {{"fps", 12}, {"loop", false}, {"frames", frames(3)}}},
          {"walk", {{"fps", 24}, {"loop", true}, {"frames", frames(5)}}}}},
    };
}

// Builds a sequence without going through JSON, so the timing tests don't depend on the parser.
// Each body is the bare index, which indexAt turns back into a number.
CompanionSequence seq(int n, int fps, bool loop)
{
    CompanionSequence s;
    s.fps = fps;
    s.loop = loop;
    for (int i = 0; i < n; ++i)
        s.frames.append(CompanionFrame{QString::number(i)});
    return s;
}

// Works only for sequences from seq: the body is dereferenced unchecked, and toInt gives 0 for
// text that is no number, which would pass for frame 0.
int indexAt(const CompanionSequence& s, Duration elapsed) { return s.frameAt(elapsed).body->toInt(); }

// Each call builds a separate atlas, so addresses can be compared only within the atlas that one
// player holds.
std::shared_ptr<const CompanionAtlas> atlas()
{
    return std::make_shared<const CompanionAtlas>(CompanionAtlas::fromJson(atlasJson()));
}

} // namespace

TEST(CompanionAtlas, ParsesRegionsSequencesAndFrames)
{
    Json j = atlasJson();
    j["sequences"]["idle"]["loop"] = nullptr;
    // A null body and an absent one both read as a frame without a body, so the two idle frames
    // below compare equal to default ones.
    j["sequences"]["idle"]["frames"][0]["body"] = nullptr;
    j["sequences"]["idle"]["frames"][1].erase("body");
    j["extra"] = "ignored";
    const CompanionAtlas a = CompanionAtlas::parse(QString::fromStdString(j.dump()));
    EXPECT_EQ(a.frameSize, 64);
    EXPECT_EQ(a.regions.value(q("f1")), (AtlasRegion{32, 0, 30, 41, 17, 23}));
    EXPECT_TRUE(a.idle().loop); // null loops like an absent one
    EXPECT_EQ(a.idle().frames, (QList<CompanionFrame>{{}, {}}));
    ASSERT_TRUE(a.sequence(q("hop")));
    EXPECT_FALSE(a.sequence(q("hop"))->loop);
    EXPECT_EQ(a.sequence(q("hop"))->frames[2].body, q("f2"));
    EXPECT_TRUE(a.sequence(q("walk"))->loop);
    EXPECT_EQ(a.sequence(q("dance")), nullptr);
}

TEST(CompanionAtlas, RefusesWhatDoesNotFitTheFormat)
{
    // Each entry changes one thing in a document that otherwise parses. The x of 4294967296 is
    // 2^32: cut to 32 bits it would become 0, a valid value, so the range has to be checked before
    // narrowing.
    const std::pair<const char*, std::function<void(Json&)>> cases[] = {
        {"fps 0", [](Json& j) { j["sequences"]["hop"]["fps"] = 0; }},
        {"fps with a fraction", [](Json& j) { j["sequences"]["hop"]["fps"] = 12.5; }},
        {"y 1.5", [](Json& j) { j["regions"]["f0"]["y"] = 1.5; }},
        {"offX missing", [](Json& j) { j["regions"]["f0"].erase("offX"); }},
        {"x as text", [](Json& j) { j["regions"]["f0"]["x"] = "0"; }},
        {"x beyond int", [](Json& j) { j["regions"]["f0"]["x"] = 4294967296LL; }},
        {"frames as an object", [](Json& j) { j["sequences"]["hop"]["frames"] = Json::object(); }},
        {"frames empty", [](Json& j) { j["sequences"]["hop"]["frames"] = Json::array(); }},
        {"a frame not an object", [](Json& j) { j["sequences"]["hop"]["frames"][1] = "f1"; }},
        {"ground missing", [](Json& j) { j["sequences"]["hop"]["frames"][1].erase("ground"); }},
        {"body a number", [](Json& j) { j["sequences"]["hop"]["frames"][1]["body"] = 3; }},
        {"loop as text", [](Json& j) { j["sequences"]["hop"]["loop"] = "no"; }},
        {"no idle", [](Json& j) { j["sequences"].erase("idle"); }},
        {"meta missing", [](Json& j) { j.erase("meta"); }},
        {"frameSize missing", [](Json& j) { j["meta"] = Json::object(); }},
        {"regions a list", [](Json& j) { j["regions"] = Json::array(); }},
        {"a sequence a number", [](Json& j) { j["sequences"]["walk"] = 1; }},
        {"not an object", [](Json& j) { j = Json::array(); }},
    };
    for (const auto& [what, spoil] : cases) {
        // A new document for each case keeps one spoiled value from hiding the next.
        Json j = atlasJson();
        spoil(j);
        EXPECT_THROW(CompanionAtlas::parse(QString::fromStdString(j.dump())), FormatError) << what;
    }
    // Text that is not JSON at all ends in the same FormatError as a wrong shape, so a caller
    // needs one handler for both.
    EXPECT_THROW(CompanionAtlas::parse(q("{\"meta\":")), FormatError);
    EXPECT_THROW(CompanionAtlas::parse(q("")), FormatError);
    // The message has to name the path of the bad value, not just report a failure. FAIL leaves
    // the test at once if nothing is thrown.
    try {
        Json j = atlasJson();
        j["regions"]["f0"]["y"] = 1.5;
        CompanionAtlas::fromJson(j);
        FAIL();
    } catch (const FormatError& e) {
        EXPECT_TRUE(e.message().contains(q("regions.f0.y"))) << e.message().toStdString();
    }
    // A key with a line break is named on the reason's one line.
    try {
        Json j = atlasJson();
        j["regions"]["f\n0"] = 1;
        CompanionAtlas::fromJson(j);
        FAIL();
    } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), q("The companion atlas is unreadable: regions.f\\n0 is not an object"));
    }
}

TEST(CompanionSequence, DurationInWholeMicroseconds)
{
    // The length is frames times 1000000 / fps, rounded to the nearest microsecond: 7 frames at 3
    // fps give 2333333.33 and so 2333333, while 2 at 3 give 666666.67 and so 666667.
    const std::tuple<int, int, std::int64_t> cases[] = {
        {3, 12, 250000}, {7, 3, 2333333}, {12, 8, 1500000}, {2, 3, 666667}, {1, 1, 1000000},
    };
    for (const auto& [n, fps, micros] : cases)
        EXPECT_EQ(seq(n, fps, false).duration().inMicroseconds(), micros) << n << " at " << fps;

    const CompanionSequence once = seq(3, 12, false);
    // The end is inclusive: a sequence of 250000 us is complete at exactly 250000. A looping one
    // stays incomplete even after hours.
    EXPECT_FALSE(once.isComplete(us(249999)));
    EXPECT_TRUE(once.isComplete(us(250000)));
    EXPECT_FALSE(seq(3, 12, true).isComplete(Duration::fromHours(5)));
}

TEST(CompanionSequence, FrameAt)
{
    struct Case {
        int n, fps;
        bool loop;
        std::int64_t micros;
        int frame;
    };
    // The index is elapsed time times fps, rounded down: 83333 us at 12 fps is 0.999996 and gives
    // frame 0, 83334 gives frame 1. Negative time shows frame 0. Past the end a single run holds
    // its last frame, and a loop wraps: 1 s at 24 fps is step 24, and 24 mod 5 is 4.
    const Case cases[] = {
        {3, 12, false, 0, 0},         {3, 12, false, 83333, 0},    {3, 12, false, 83334, 1},
        {3, 12, false, 249999, 2},    {3, 12, false, 5000000, 2},  {3, 12, false, -10, 0},
        {5, 24, true, 1000000, 4},    {4, 8, true, 124999, 0},     {4, 8, true, 125000, 1},
        {4, 8, true, 500000, 0},      {12, 8, false, 1400000, 11}, {12, 8, true, 1600000, 0},
        {12, 8, false, 100000, 0},    {1, 30, true, 999999999, 0}, {1, 30, false, -5, 0},
        {5, 24, true, 3'600'000'000'000'000, 0}, // a clock running for a long time does not overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(indexAt(seq(c.n, c.fps, c.loop), us(c.micros)), c.frame)
            << c.n << " at " << c.fps << (c.loop ? " looping" : "") << ", " << c.micros << " us";
}

TEST(CompanionLife, StartsWithAKnownSequenceOrIdle)
{
    const CompanionLife hop(q("hop"), atlas());
    EXPECT_EQ(hop.animation(), q("hop"));
    EXPECT_EQ(hop.returnTo(), q("idle"));
    EXPECT_EQ(hop.now(), Duration::zero());
    const CompanionLife unknown(q("dance"), atlas());
    EXPECT_EQ(unknown.animation(), q("idle"));
    // Addresses are compared to show that the fallback is the idle sequence of the player's own
    // atlas and not a copy.
    EXPECT_EQ(&unknown.sequence(), &unknown.atlas().idle());
}

TEST(CompanionLife, ANonLoopingSequenceHandsOverToItsReturn)
{
    CompanionLife life(q("idle"), atlas());
    life.tick(Duration::fromSeconds(1));
    life.play(q("hop"), q("walk"));
    EXPECT_EQ(life.startedAt(), Duration::fromSeconds(1));
    // Ticks are absolute. The hop began at 1 s and lasts 250 ms, so it still shows its last frame
    // at 1249999 us and hands over at 1250 ms.
    life.tick(us(1249999));
    EXPECT_EQ(life.animation(), q("hop"));
    EXPECT_EQ(life.frame().body, q("f2"));
    life.tick(ms(1250));
    EXPECT_EQ(life.animation(), q("walk"));
    EXPECT_EQ(life.startedAt(), ms(1250));
    // The return name is used up by the handover and falls back to idle.
    EXPECT_EQ(life.returnTo(), q("idle"));
    life.tick(ms(1250) + Duration::fromSeconds(1));
    EXPECT_EQ(life.frame().body, q("f4")); // walk loops on
    EXPECT_EQ(life.animation(), q("walk"));
}

TEST(CompanionLife, PlayIgnoresTheCurrentAndUnknownNames)
{
    CompanionLife life(q("hop"), atlas());
    life.tick(ms(100));
    life.play(q("hop"), q("walk")); // already playing: even returnTo stays
    // A restart would have moved the start to 100 ms, so zero shows that the running hop was left
    // alone.
    EXPECT_EQ(life.startedAt(), Duration::zero());
    EXPECT_EQ(life.returnTo(), q("idle"));
    life.play(q("dance"));
    EXPECT_EQ(life.animation(), q("hop"));

    // A return the atlas lacks leaves the last frame showing.
    CompanionLife stuck(q("idle"), atlas());
    stuck.play(q("hop"), q("dance"));
    stuck.tick(Duration::fromSeconds(3));
    EXPECT_EQ(stuck.animation(), q("hop"));
    EXPECT_EQ(stuck.frame().body, q("f2"));
}

TEST(CompanionLife, SquashEasesBackOver160ms)
{
    // The stretch fades with the cube of the time left: 0.08 * (1 - t/160)^3. At 40 ms that is
    // 0.08 * 0.421875 = 0.03375, added to the width and taken from the height.
    const std::tuple<std::int64_t, double, double> cases[] = {
        {0, 1.08, 0.92},      {40, 1.03375, 0.96625}, {80, 1.01, 0.99},
        {120, 1.00125, 0.99875}, {160, 1, 1},          {5000, 1, 1},
    };
    for (const auto& [millis, wide, tall] : cases) {
        CompanionLife life(q("idle"), atlas());
        // The clock stands at 2 s before the change, so the easing must count from the start of
        // the sequence and not from zero.
        life.tick(Duration::fromSeconds(2));
        life.play(q("walk"));
        life.tick(Duration::fromSeconds(2) + ms(millis));
        const auto [x, y] = life.squash();
        EXPECT_NEAR(x, wide, 1e-12) << millis;
        EXPECT_NEAR(y, tall, 1e-12) << millis;
    }
}
