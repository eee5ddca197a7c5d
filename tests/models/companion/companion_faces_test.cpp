/*
 * Checks which text face is chosen for an animation or a feeling, when it is added to a line, and
 * how mood values and voice traits turn into names and text. Chance comes from a scripted source
 * that hands out given draws and indexes and records the bounds it was asked for, so each choice
 * can be foretold. One test uses the default source instead and checks only that the result
 * belongs to the row.
 */
#include "models/companion/companion_faces.h"
#include "models/companion/companion_state.h"

#include "support/fixed_face_random.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;
using test::FixedFaceRandom;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// A null pointer becomes no value, so a table can tell a missing name from an empty one.
std::optional<QString> opt(const char* text) { return text ? std::optional<QString>(q(text)) : std::nullopt; }

// Builds text from code points one by one, so a combining mark stands in the source as a number
// and can't be merged or reordered unseen.
QString fromCodePoints(std::initializer_list<char32_t> points)
{
    QString out;
    for (const char32_t p : points)
        out += QString::fromUcs4(&p, 1);
    return out;
}

} // namespace

TEST(CompanionFaces, Dress)
{
    struct Case {
        // Decides whether a face is added at all: up to and including 0.45 it is, while 0.46
        // leaves the text alone.
        double draw;
        // Picks the face within the row, counted from zero.
        qsizetype index;
        const char* text;
        const char* animation;
        const char* feeling;
        const char* dressed;
    };
    // A feeling, once given, replaces the animation even if it has no row. The face follows a
    // single space, which is kept for empty text as well. Text that already ends like a face stays
    // as it is, whatever the draw.
    const Case cases[] = {
        {0.2, 0, "ok", "happy", nullptr, "ok (◕‿◕)"},
        {0.45, 4, "ok", "happy", nullptr, "ok (´ ▽ `)"},    // the bound itself still dresses
        {0.2, 0, "ok", "happy", "love", "ok (♥‿♥)"},        // the feeling wins
        {0.2, 0, "ok", "happy", "content", "ok"},          // no row, and no fallback to the animation
        {0.2, 0, "ok", nullptr, nullptr, "ok"},
        {0.2, 0, "ok", "moonwalk", nullptr, "ok"},
        {0.2, 0, "done ☆", "happy", nullptr, "done ☆"},    // already ends in a face
        {0.2, 0, "so (x_x)", "happy", nullptr, "so (x_x)"},
        {0.2, 0, "meh ¯", "happy", nullptr, "meh ¯"},
        {0.46, 0, "ok", "happy", nullptr, "ok"},
        {0.2, 2, "yay", "cheer", nullptr, "yay \\(^o^)/"},
        {0.2, 0, "why", nullptr, "shrug", "why ¯\\_(ツ)_/¯"},
        {0.2, 0, "", "walk", nullptr, " (・_・)"},
    };
    for (const Case& c : cases) {
        // Each case gets its own source, so unused draws don't carry over into the next one.
        CompanionFaces faces(std::make_shared<FixedFaceRandom>(QList<double>{c.draw}, QList<qsizetype>{c.index}));
        EXPECT_EQ(faces.dress(q(c.text), opt(c.animation), opt(c.feeling)), q(c.dressed))
            << c.text << " " << (c.animation ? c.animation : "-") << " " << (c.feeling ? c.feeling : "-");
    }
}

TEST(CompanionFaces, RowsAndTheirSizes)
{
    // The number is the size of the row, read from the bound that the lookup passes to the random
    // source.
    const std::pair<const char*, qsizetype> animations[] = {
        {"happy", 5}, {"cheer", 4}, {"jump", 3},    {"flail", 3},   {"sleepy", 3}, {"bored", 3},
        {"sway", 3},  {"vibing", 3}, {"held", 3},   {"talking", 3}, {"walk", 2},   {"idle", 3},
    };
    const std::pair<const char*, qsizetype> feelings[] = {
        {"confused", 4}, {"love", 4}, {"smug", 3},  {"wink", 3},      {"shrug", 3},
        {"sad", 4},      {"angry", 3}, {"dead", 3}, {"surprised", 3},
    };
    auto dice = std::make_shared<FixedFaceRandom>();
    CompanionFaces faces(dice);
    for (const auto& [name, size] : animations) {
        // Clearing first leaves just the bound of the lookup that follows.
        dice->bounds.clear();
        EXPECT_TRUE(faces.forAnimation(q(name))) << name;
        EXPECT_EQ(dice->bounds, QList<qsizetype>{size}) << name;
        EXPECT_FALSE(faces.named(q(name))) << name; // the tables are apart
    }
    for (const auto& [name, size] : feelings) {
        dice->bounds.clear();
        EXPECT_TRUE(faces.named(q(name))) << name;
        EXPECT_EQ(dice->bounds, QList<qsizetype>{size}) << name;
    }
    EXPECT_FALSE(faces.named(q("content")));
    EXPECT_FALSE(faces.forAnimation(q("Happy")));
    // A missing row and an empty one both end without a face, since neither has an index to pick.
    EXPECT_FALSE(faces._pick(nullptr));
    const QStringList empty;
    EXPECT_FALSE(faces._pick(&empty));
}

TEST(CompanionFaces, TheCombiningMarkFacesByCodePoint)
{
    // The two scripted indexes are used up in order, one for each lookup, and both ask for the
    // third face of a row.
    CompanionFaces faces(std::make_shared<FixedFaceRandom>(QList<double>{}, QList<qsizetype>{2, 2}));
    EXPECT_EQ(faces.forAnimation(q("held")),
              fromCodePoints({0x28, 0x2283, 0xFF61, 0x2022, 0x301, 0x203F, 0x2022, 0x300, 0xFF61, 0x29, 0x2283}));
    EXPECT_EQ(faces.named(q("smug")),
              fromCodePoints({0x28, 0x20, 0x361, 0xB0, 0x20, 0x35C, 0x296, 0x20, 0x361, 0xB0, 0x29}));
}

TEST(CompanionFaces, TheSystemDiceStayInRange)
{
    CompanionFaces faces;
    for (int i = 0; i < 200; ++i) {
        const auto face = faces.forAnimation(q("walk"));
        ASSERT_TRUE(face == q("(・_・)") || face == q("(￣ー￣)"));
    }
}

TEST(CompanionReply, WithTextKeepsAnimationAndFeeling)
{
    const CompanionReply reply{q("hi"), q("happy"), q("love")};
    EXPECT_EQ(reply.withText(q("hello")), (CompanionReply{q("hello"), q("happy"), q("love")}));
}

TEST(CompanionMind, NamedStates)
{
    // The bounds themselves still count as steady: v at 0.22 with e at 0.72 is steady, while
    // 0.2201 with 0.7201 is bouncy. With v near zero, e alone decides between restless, drowsy and
    // steady.
    const std::tuple<double, double, MindState> cases[] = {
        {0.3, 0.8, MindState::bouncy},    {0.3, 0.1, MindState::content},  {-0.3, 0.8, MindState::prickly},
        {-0.3, 0.2, MindState::low},      {0.3, 0.5, MindState::pleased},  {-0.5, 0.5, MindState::sulky},
        {0, 0.9, MindState::restless},    {0, 0.1, MindState::drowsy},     {0.22, 0.28, MindState::steady},
        {0.22, 0.72, MindState::steady},  {-0.22, 0.5, MindState::steady}, {0.2201, 0.7201, MindState::bouncy},
    };
    for (const auto& [v, e, state] : cases) {
        CompanionMind mind;
        mind.v = v;
        mind.e = e;
        EXPECT_EQ(mind.state(), state) << v << " " << e;
    }
}

TEST(CompanionMind, TextForms)
{
    // Numbers are rounded to two decimals, so -0.456 shows as -0.46. The state is worked out from
    // the values and is not stored beside them.
    EXPECT_EQ(CompanionMind{}.toString(), q("CompanionMind(steady, v=0.18, e=0.50)"));
    CompanionMind sulky;
    sulky.v = -0.456;
    sulky.e = 0.4;
    EXPECT_EQ(sulky.toString(), q("CompanionMind(sulky, v=-0.46, e=0.40)"));
    EXPECT_EQ(VoiceTraits{}.toString(),
              q("VoiceTraits(grandeur 0.72, slang 0.68, crude 0.30, warmth 0.45, energy 0.70, chaos 0.55)"));
    VoiceTraits loud;
    loud.chaos = 1;
    EXPECT_EQ(loud.toString(),
              q("VoiceTraits(grandeur 0.72, slang 0.68, crude 0.30, warmth 0.45, energy 0.70, chaos 1.00)"));
    EXPECT_NE(loud, VoiceTraits{});
}
