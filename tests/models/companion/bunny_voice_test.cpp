/*
 * Pins down the companion's written lines and the voice that chooses among them. The data tests
 * check pool sizes by tier, placeholders, swearing and the tiers an edge mixes. Tests that speak
 * give BunnyVoice a draw function, either a script used up in order or a seeded generator, so a
 * result depends on how many draws each call makes and in what order. A voice carries its recent
 * lines, its told sequences and its place in a running one from call to call, so the order of
 * calls within a test matters. Where draws are seeded, madeOf checks that the text splits into
 * allowed pieces.
 */
#include "models/companion/bunny_lines.h"
#include "models/companion/bunny_voice.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace tavrin::models {
namespace {

using E = CompanionEdge;
using M = BunnyMoment;

QString q(const char* text) { return QString::fromUtf8(text); }

constexpr E kEdges[] = {E::gentle, E::spicy, E::unfiltered, E::unhinged};

// Draws from a script first, then `rest` for ever.
struct Script {
    // Shared, so that copies of the draw function use up one queue and a value is never handed out
    // twice.
    std::shared_ptr<std::deque<double>> queue = std::make_shared<std::deque<double>>();
    double rest = 0.99;

    BunnyVoice::Draw draw() const
    {
        // rest is copied here, so it has to be set before draw() is called. The queue is captured
        // as a pointer, so values assigned to it later are still seen.
        return [queue = queue, rest = rest] {
            if (queue->empty())
                return rest;
            const double next = queue->front();
            queue->pop_front();
            return next;
        };
    }
};

BunnyVoice::Draw seeded(quint32 seed)
{
    // The generator sits behind a shared pointer so that copies of the lambda advance one sequence
    // instead of each replaying it. The same seed gives the same run every time.
    auto rng = std::make_shared<QRandomGenerator>(seed);
    return [rng] { return rng->generateDouble(); };
}

const QRegularExpression& swearing()
{
    // The word boundaries keep short entries from matching inside other words: "hell" is found
    // alone but not in "hello", and "ass" not in "glass". Entries ending in \w* also take
    // suffixes.
    static const QRegularExpression words(
        q(R"(\b(shit\w*|fuck\w*|damn\w*|dammit|goddam\w*|hell|bloody|ass|asses|bastard\w*|bitch\w*|crap\w*|piss\w*|ffs)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return words;
}

TEST(BunnyLines, PoolsHoldTheirLinesByTierAndKeepTheirRules)
{
    struct Row {
        const char* key;
        int gentle, spicy, unfiltered, unhinged;
    };
    // Line counts by pool and tier. Adding or removing a line means changing its row here and the
    // totals below.
    const Row table[] = {
        {"idle", 32, 30, 18, 18},   {"morning", 10, 5, 3, 3},   {"afternoon", 8, 4, 2, 2},  {"evening", 7, 4, 2, 2},
        {"night", 12, 5, 3, 3},     {"bored", 12, 5, 2, 2},     {"progress", 5, 3, 2, 2},   {"monday", 4, 3, 2, 2},
        {"midweek", 3, 2, 1, 1},    {"friday", 3, 2, 1, 1},     {"weekend", 3, 2, 1, 1},    {"smug", 4, 2, 1, 1},
        {"sulky", 4, 2, 1, 1},      {"long", 4, 2, 1, 1},       {"rain", 6, 1, 0, 1},       {"fire", 5, 1, 0, 1},
        {"snow", 4, 1, 0, 1},       {"water", 5, 1, 0, 1},      {"sweet", 5, 1, 0, 1},      {"space", 4, 1, 0, 1},
        {"blossom", 4, 1, 0, 1},    {"cafe", 4, 1, 0, 1},       {"forest", 4, 1, 0, 1},     {"meadow", 5, 1, 0, 1},
        {"done", 18, 10, 7, 5},     {"first", 3, 2, 1, 1},      {"streak", 6, 4, 2, 2},     {"tap", 12, 7, 5, 4},
        {"tapNight", 4, 2, 1, 1},   {"spam", 6, 3, 2, 2},       {"welcome", 6, 3, 2, 2},    {"greetMorning", 3, 1, 1, 1},
        {"greetAfternoon", 3, 1, 1, 1}, {"greetEvening", 3, 1, 1, 1}, {"greetNight", 3, 1, 1, 1},
    };
    // The table has 35 rows too, so a pool added without a row fails here, while a missing one
    // fails at its lookup.
    ASSERT_EQ(bunnyPools().size(), 35);
    int totals[4] = {};
    QSet<QString> everyLine;
    for (const Row& row : table) {
        const BunnyPool* pool = bunnyPool(q(row.key));
        ASSERT_NE(pool, nullptr) << row.key;
        const int counts[4] = {row.gentle, row.spicy, row.unfiltered, row.unhinged};
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(pool->tiers[t].size(), counts[t]) << row.key << " tier " << t;
            totals[t] += int(pool->tiers[t].size());
        }
        // Compared for equality below, so a placeholder is required in every line of these pools
        // and forbidden in all others. A {n} elsewhere would fail just as a "progress" line
        // without one does.
        const bool n = pool->key == q("progress") || pool->key == q("smug") || pool->key == q("streak");
        const bool m = pool->key == q("long");
        for (int t = 0; t < 4; ++t)
            for (const QString& line : pool->tiers[t]) {
                EXPECT_EQ(line.contains(q("{n}")), n) << line.toStdString();
                EXPECT_EQ(line.contains(q("{m}")), m) << line.toStdString();
                EXPECT_FALSE(line.trimmed().isEmpty());
                // A body has to fit by itself, because fit() can only drop the opener and closer
                // and does not shorten the line.
                EXPECT_LE(line.size(), BunnyVoice::kMaxJoined) << line.toStdString();
                // The unfiltered tier swears; gentle and spicy never do.
                EXPECT_EQ(swearing().match(line).hasMatch(), t == 2) << row.key << ": " << line.toStdString();
                // The unhinged tier, index 3, is left out and may use capitals. The swearing check
                // above does cover it: only index 2 may match.
                if (t < 3)
                    EXPECT_EQ(line, line.toLower()) << line.toStdString();
                everyLine.insert(line);
            }
    }
    EXPECT_EQ(totals[0], 224);
    EXPECT_EQ(totals[1], 116);
    EXPECT_EQ(totals[2], 64);
    EXPECT_EQ(totals[3], 71);
    // The set spans all pools and tiers, so the same text in two different pools also fails: 475
    // lines have to give 475 entries.
    EXPECT_EQ(everyLine.size(), 224 + 116 + 64 + 71) << "a line is written twice";
    EXPECT_EQ(bunnyPool(q("nope")), nullptr);

    const QList<QStringList>& sequences = bunnySequences();
    // Stories come first and jokes after them in one list, so kBunnyStoryCount is also the index
    // of the first joke.
    ASSERT_EQ(sequences.size(), kBunnyStoryCount + kBunnyJokeCount);
    int threes = 0, fours = 0;
    for (int i = 0; i < kBunnyStoryCount; ++i) {
        // Each comparison adds 0 or 1, which counts the stories of three and of four lines.
        threes += sequences[i].size() == 3;
        fours += sequences[i].size() == 4;
    }
    EXPECT_EQ(threes, 17);
    EXPECT_EQ(fours, 3);
    EXPECT_EQ(sequences[0].first(), q("i am building a doomsday device."));
    EXPECT_TRUE(sequences[0].last().contains(q("twenty-five minutes")));
    for (int i = kBunnyStoryCount; i < sequences.size(); ++i)
        EXPECT_EQ(sequences[i].size(), 2) << i;
    EXPECT_EQ(sequences[kBunnyStoryCount], (QStringList{q("knock knock."), q("it is your deadline. it has been knocking for a while.")}));
    for (const QStringList& sequence : sequences)
        for (const QString& line : sequence) {
            EXPECT_FALSE(swearing().match(line).hasMatch()) << line.toStdString();
            // Sequence lines carry no placeholders, so a brace here would be a count put in the
            // wrong place.
            EXPECT_FALSE(line.contains(QLatin1Char('{'))) << line.toStdString();
        }
}

TEST(BunnyLines, EdgesMixTiers)
{
    const BunnyPool& rain = *bunnyPool(q("rain"));
    EXPECT_EQ(rain.forEdge(E::gentle), rain.tiers[0]);
    EXPECT_EQ(rain.forEdge(E::spicy), rain.tiers[0] + rain.tiers[1]);
    // No unfiltered rain lines: the gentle and spicy ones stand in.
    EXPECT_EQ(rain.forEdge(E::unfiltered), rain.tiers[0] + rain.tiers[1]);
    EXPECT_EQ(rain.forEdge(E::unhinged), rain.tiers[1] + rain.tiers[3]);
    // One spicy and one unhinged line; the six gentle ones are left out.
    EXPECT_EQ(rain.forEdge(E::unhinged).size(), 2);
}

TEST(BunnyVoice, PoolsOfAMomentAndTheirWeights)
{
    // In order: Monday, 60 minutes on, five o'clock, the koi theme, three tasks done and 16 away.
    // The values are chosen to bring in many idle pools at once; koi, for example, adds "water".
    BunnyContext ctx{1, 60, 5, q("koi"), 3, 16};
    using W = BunnyVoice::WeightedPool;
    const QList<W> idle = BunnyVoice::poolsFor(M::idle, ctx);
    EXPECT_EQ(idle, (QList<W>{{q("idle"), 5}, {q("morning"), 5}, {q("water"), 2}, {q("bored"), 7}, {q("progress"), 3},
                              {q("monday"), 2}, {q("smug"), 4}, {q("sulky"), 8}, {q("long"), 3}}));
    // The weights are 5+5+2+7+3+2+4+8+3 = 39. A changed weight shifts which pool a given draw
    // lands on.
    int sum = 0;
    for (const W& w : idle)
        sum += w.weight;
    EXPECT_EQ(sum, 39);
    // The time-of-day pool stays second in the list, but its weight moves with the hour: "morning"
    // has 5 at hour 5 and 3 at hour 6.
    ctx.hour = 6;
    EXPECT_EQ(BunnyVoice::poolsFor(M::idle, ctx)[1], (W{q("morning"), 3}));
    ctx.hour = 23;
    EXPECT_EQ(BunnyVoice::poolsFor(M::idle, ctx)[1], (W{q("night"), 5}));

    // A fresh start: no theme, nothing done, nobody away.
    const BunnyContext quiet{6, 0, 14, q("monk"), 0, 0};
    EXPECT_EQ(BunnyVoice::poolsFor(M::idle, quiet), (QList<W>{{q("idle"), 5}, {q("afternoon"), 3}, {q("weekend"), 2}}));

    // The first finished task brings in "first"; from the second on, "streak" takes its place with
    // a higher weight.
    BunnyContext done{3, 0, 10, {}, 1, 0};
    EXPECT_EQ(BunnyVoice::poolsFor(M::done, done), (QList<W>{{q("done"), 6}, {q("first"), 3}}));
    done.tasksDone = 2;
    EXPECT_EQ(BunnyVoice::poolsFor(M::done, done), (QList<W>{{q("done"), 6}, {q("streak"), 5}}));
    EXPECT_EQ(BunnyVoice::poolsFor(M::tap, BunnyContext{1, 0, 2, {}, 0, 0}), (QList<W>{{q("tap"), 5}, {q("tapNight"), 6}}));
    EXPECT_EQ(BunnyVoice::poolsFor(M::tap, BunnyContext{1, 0, 6, {}, 0, 0}), (QList<W>{{q("tap"), 5}}));
    EXPECT_EQ(BunnyVoice::poolsFor(M::tapSpam, {}), (QList<W>{{q("spam"), 1}}));
    EXPECT_EQ(BunnyVoice::poolsFor(M::welcomeBack, {}), (QList<W>{{q("welcome"), 1}}));
    // Hours on both sides of the changes: 4 is still night and 5 is morning, 11 is morning and 12
    // afternoon, 21 is evening and 22 night.
    const std::pair<int, const char*> greetings[] = {
        {4, "greetNight"}, {5, "greetMorning"}, {11, "greetMorning"}, {12, "greetAfternoon"},
        {17, "greetEvening"}, {21, "greetEvening"}, {22, "greetNight"}};
    for (const auto& [hour, key] : greetings)
        EXPECT_EQ(BunnyVoice::poolsFor(M::greeting, BunnyContext{1, 0, hour, {}, 0, 0}), (QList<W>{{q(key), 1}})) << hour;

    // nullopt stands for a theme without a pool of its own, which adds nothing to the idle list;
    // an empty id is treated the same way.
    const std::pair<const char*, std::optional<const char*>> themes[] = {
        {"nightowl", "cafe"}, {"koi", "water"}, {"bunny", "meadow"}, {"storm", "rain"}, {"dragonskies", "fire"},
        {"monk", std::nullopt}, {"", std::nullopt}};
    for (const auto& [id, pool] : themes)
        EXPECT_EQ(BunnyVoice::themePool(q(id)), pool ? std::optional(q(*pool)) : std::nullopt) << id;
}

TEST(BunnyVoice, PickWalksTheWeights)
{
    // The weights add up to 10, so the amount runs from 0 to 9: 0 to 4 fall to the first pool, 5
    // to 7 to the second, 8 and 9 to the third. The cases sit on the edges of those ranges.
    const QList<BunnyVoice::WeightedPool> pools{{q("a"), 5}, {q("b"), 3}, {q("c"), 2}};
    const std::pair<int, qsizetype> cases[] = {{0, 0}, {4, 0}, {5, 1}, {7, 1}, {8, 2}, {9, 2}};
    for (const auto& [a, index] : cases)
        EXPECT_EQ(BunnyVoice::pick(pools, a), index) << a;
}

TEST(BunnyVoice, LongTextsLoseTheOpenerThenTheCloser)
{
    // With both ends the text would be 20+1+80+1+12 = 114 units. Dropping the opener leaves
    // 80+1+12 = 93, which fits, so the closer stays.
    const QString eighty(80, QLatin1Char('x'));
    const QString fitted = BunnyVoice::fit(q("in my villain voice:"), eighty, q("that is all."));
    EXPECT_EQ(fitted, eighty + q(" that is all."));
    EXPECT_EQ(fitted.size(), 93);
    // Pieces are joined by one space, and an empty piece adds none.
    EXPECT_EQ(BunnyVoice::fit(q("psst,"), q("hi"), {}), q("psst, hi"));
    EXPECT_EQ(BunnyVoice::fit({}, QString(90, QLatin1Char('y')), q("that is all.")), QString(90, QLatin1Char('y')));
    // A 90-unit line with a 10-unit opener would be 101.
    EXPECT_EQ(BunnyVoice::fit(QString(10, QLatin1Char('o')), QString(90, QLatin1Char('y')), {}), QString(90, QLatin1Char('y')));

    // A face is added at a draw of 0.28 or below.
    Script face;
    // The first draw decides whether a face is added and the second chooses which one.
    face.queue->assign({0.28, 0.0});
    EXPECT_EQ(BunnyVoice::decorate(face.draw(), E::gentle, q("hi")), q("hi ʕ•ᴥ•ʔ"));
    Script none;
    none.queue->assign({0.29});
    EXPECT_EQ(BunnyVoice::decorate(none.draw(), E::gentle, q("hi")), q("hi"));
}

TEST(BunnyVoice, CountsAreFilledIn)
{
    // Draws of 0.99: no story, the last pool, unshuffled bags, no opener,
    // closer or face. Monday noon, 75 minutes on: the last pool is "long".
    Script draws;
    // One voice serves both calls below, so the second also runs against the recent line left by
    // the first.
    BunnyVoice voice(draws.draw());
    const QString line = voice.say(M::idle, E::spicy, BunnyContext{1, 75, 12, {}, 0, 0});
    // Spicy joins tiers 0 and 1, so the last line of the mix is the last of tier 1. The pool is
    // constant and replace() edits in place, hence the copy.
    EXPECT_EQ(line, QString(bunnyPool(q("long"))->tiers[1].last()).replace(q("{m}"), q("75")));
    EXPECT_TRUE(line.contains(q("75")));
    // With four tasks done "streak" is the last pool, and gentle uses tier 0 alone.
    const QString streak = voice.say(M::done, E::gentle, BunnyContext{1, 0, 12, {}, 4, 0});
    EXPECT_EQ(streak, QString(bunnyPool(q("streak"))->tiers[0].last()).replace(q("{n}"), q("4")));
}

TEST(BunnyVoice, FourteenRecentCandidatesSayTheLastAnyway)
{
    Script draws;
    BunnyVoice voice(draws.draw());
    const QStringList spam = bunnyPool(q("spam"))->tiers[0];
    // An unshuffled bag gives its lines from the last.
    for (qsizetype i = spam.size() - 1; i >= 0; --i)
        EXPECT_EQ(voice.say(M::tapSpam, E::gentle, {}), spam[i]);
    // All six are recent now: the candidates run 5,4,3,2,1,0,5,4,...; the
    // 14th is line 4.
    EXPECT_EQ(voice.say(M::tapSpam, E::gentle, {}), spam[4]);
    // The repeated line is recorded as well: six first sayings and one repeat.
    EXPECT_EQ(voice.recent().size(), 7);
}

TEST(BunnyVoice, RecentLinesAreNotRepeatedAndStayAtMostOneHundredSixty)
{
    BunnyVoice voice(seeded(7));
    // Ten o'clock keeps to daytime tapping, and the theme is one that has a pool, which only idle
    // remarks use.
    const BunnyContext ctx{2, 10, 10, q("bunny"), 0, 0};
    QStringList said;
    for (int i = 0; i < 400; ++i)
        said.push_back(voice.say(M::tap, E::spicy, ctx));
    // More lines are said than the list can hold, so it has to be full and must have dropped its
    // oldest entries.
    EXPECT_EQ(voice.recent().size(), BunnyVoice::kRecentLimit);
    EXPECT_EQ(voice.recent().last(), said.last());
    // The list is a sliding window over what was returned, decorations included. With a limit of
    // 160, its first entry after 400 calls is said[240].
    EXPECT_EQ(voice.recent().first(), said[400 - BunnyVoice::kRecentLimit]);
}

// Takes a line apart into opener, body, closer and face, from the allowed
// pieces; false when it cannot be made of them.
bool madeOf(QString line, const QSet<QString>& bodies, const QStringList& openers, const QStringList& closers,
            const QStringList& faces)
{
    // A face can only stand at the very end, so it comes off first, and at most one. The line is
    // passed by value, so the caller's text is untouched.
    for (const QString& face : faces)
        if (line.endsWith(QLatin1Char(' ') + face)) {
            line.chop(face.size() + 1);
            break;
        }
    if (bodies.contains(line))
        return true;
    // The empty string in each list stands for no opener or no closer, so the loops below also try
    // lines with just one of them.
    QStringList heads{QString()}, tails{QString()};
    for (const QString& o : openers)
        if (line.startsWith(o + QLatin1Char(' ')))
            heads.push_back(o + QLatin1Char(' '));
    for (const QString& c : closers)
        if (line.endsWith(QLatin1Char(' ') + c))
            tails.push_back(QLatin1Char(' ') + c);
    // Every pairing is tried, since a body may itself begin or end like an allowed piece. The size
    // check keeps head and tail from overlapping. In "psst, hi that is all." they take 6 and 13 of
    // 21 units, leaving mid(6, 2), "hi".
    for (const QString& head : heads)
        for (const QString& tail : tails)
            if (line.size() > head.size() + tail.size() &&
                bodies.contains(line.mid(head.size(), line.size() - head.size() - tail.size())))
                return true;
    return false;
}

TEST(BunnyVoice, EdgesKeepToTheirTiers)
{
    const BunnyContext ctx{1, 60, 5, q("koi"), 3, 16};
    // Fills in 3 and 60 to match the done count and minutes of ctx; if either changes there, it
    // has to change here. Sequences are added whatever the tiers, because an idle remark may be a
    // line of a story or joke.
    auto bodies = [&](const QList<int>& tiers) {
        QSet<QString> out;
        for (const BunnyPool& pool : bunnyPools())
            for (int t : tiers)
                for (QString line : pool.tiers[t])
                    out.insert(line.replace(q("{n}"), q("3")).replace(q("{m}"), q("60")));
        for (const QStringList& sequence : bunnySequences())
            for (const QString& line : sequence)
                out.insert(line);
        return out;
    };

    BunnyVoice gentle(seeded(11));
    const QSet<QString> gentleBodies = bodies({0});
    const QStringList soft = BunnyVoice::faces(E::gentle);
    for (int i = 0; i < 1000; ++i) {
        const QString line = gentle.say(M::idle, E::gentle, ctx);
        ASSERT_TRUE(madeOf(line, gentleBodies, BunnyVoice::openers(E::gentle), BunnyVoice::closers(E::gentle), soft))
            << line.toStdString();
        // Shares the voice's generator, so these calls also move the draws used by the next
        // remark.
        if (const std::optional<QString> emoji = gentle.emojiFor(E::gentle, false))
            ASSERT_TRUE(BunnyVoice::emoji(E::gentle).contains(*emoji)) << emoji->toStdString();
    }

    // Unhinged draws no gentle line, opener or closer.
    BunnyVoice unhinged(seeded(12));
    const QSet<QString> wildBodies = bodies({1, 2, 3});
    const QStringList wildOpeners = BunnyVoice::openers(E::unhinged), wildClosers = BunnyVoice::closers(E::unhinged);
    // Without this, a gentle opener that was also on the unhinged list would pass madeOf
    // unnoticed.
    for (const QString& o : BunnyVoice::openers(E::gentle))
        EXPECT_FALSE(wildOpeners.contains(o));
    for (int i = 0; i < 500; ++i) {
        // Alternates finished tasks with idle remarks, so both kinds of pool are held to the same
        // tiers.
        const QString line = unhinged.say(i % 2 ? M::done : M::idle, E::unhinged, ctx);
        ASSERT_TRUE(madeOf(line, wildBodies, wildOpeners, wildClosers, BunnyVoice::faces(E::unhinged))) << line.toStdString();
        // This limit is for the whole text with its face, unlike kMaxJoined, which the bodies are
        // held to.
        ASSERT_LE(line.size(), BunnyVoice::kMaxDecorated);
    }

    // A greeting never has an opener.
    BunnyVoice greeter(seeded(13));
    // Spicy speaks from tiers 0 and 1. With no openers passed to madeOf, a greeting that had one
    // could not be taken apart and would fail.
    const QSet<QString> greetings = bodies({0, 1});
    for (int i = 0; i < 200; ++i) {
        const QString line = greeter.say(M::greeting, E::spicy, ctx);
        ASSERT_TRUE(madeOf(line, greetings, {}, BunnyVoice::closers(E::spicy), BunnyVoice::faces(E::spicy)))
            << line.toStdString();
    }
}

TEST(BunnyVoice, EmojiByChanceAndKind)
{
    Script draws;
    // A call draws once for the chance and a second time for the choice only if that succeeds. So
    // 0.6 passes and 0.0 chooses, 0.61 fails alone, 0.3 passes and 0.99 chooses, 0.31 fails alone.
    // An extra draw on a failure would shift every later value.
    draws.queue->assign({0.6, 0.0, 0.61, 0.3, 0.99, 0.31});
    BunnyVoice voice(draws.draw());
    EXPECT_EQ(voice.emojiFor(E::gentle, true), q("1f973"));
    EXPECT_EQ(voice.emojiFor(E::gentle, true), std::nullopt);
    EXPECT_EQ(voice.emojiFor(E::unhinged, false), q("1f4a5"));
    EXPECT_EQ(voice.emojiFor(E::unhinged, false), std::nullopt);
    // Every code any edge can give, once: twenty images.
    QSet<QString> codes(BunnyVoice::completionEmoji().begin(), BunnyVoice::completionEmoji().end());
    for (E edge : kEdges)
        for (const QString& code : BunnyVoice::emoji(edge))
            codes.insert(code);
    EXPECT_EQ(codes.size(), 20);
}

TEST(BunnyVoice, StoriesAndJokesAreToldInOrderUntilAllHaveBeenTold)
{
    // 0.1 starts a sequence at index 4 and always goes on: every sequence
    // is told whole, the next one moved on past those already told.
    Script draws;
    // Set before draw(), which copies it. The start index comes from 0.1 * 45 = 4.5, cut to 4.
    draws.rest = 0.1;
    BunnyVoice voice(draws.draw());
    const QList<QStringList>& sequences = bunnySequences();
    QStringList expected;
    // Wraps at the end of the list: k = 40 gives sequence 44, k = 41 gives 0 and k = 44 gives 3,
    // the last one left.
    for (int k = 0; k < 45; ++k)
        expected += sequences[(4 + k) % 45];
    QStringList told;
    for (qsizetype i = 0; i < expected.size(); ++i)
        told.push_back(voice.say(M::idle, E::unhinged, {}));
    // The match is exact, so these lines also came without opener, closer or face.
    EXPECT_EQ(told, expected);
    EXPECT_EQ(voice.toldSequences().size(), 45);
    // Nothing is left half told once the last line of the last sequence is out.
    EXPECT_FALSE(voice.telling());
    // All told: the set empties and the next story starts over at 4.
    EXPECT_EQ(voice.say(M::idle, E::unhinged, {}), sequences[4][0]);
    // Only the first line has been said, so a sequence counts as told from its start, not from its
    // end.
    EXPECT_EQ(voice.toldSequences(), (QSet<int>{4}));

    // An ordinary remark between two lines of a story: it goes on after.
    Script gap;
    // The first 0.0 starts a sequence, the second picks index 0, and 0.9 declines to go on at the
    // next call. After that the draws are 0.99, which lead to an ordinary remark.
    gap.queue->assign({0.0, 0.0, 0.9});
    BunnyVoice paused(gap.draw());
    EXPECT_EQ(paused.say(M::idle, E::gentle, {}), sequences[0][0]);
    const QString between = paused.say(M::idle, E::gentle, {});
    EXPECT_FALSE(sequences[0].contains(between));
    EXPECT_EQ(paused.telling(), std::optional(std::pair(0, 1)));
}

} // namespace
} // namespace tavrin::models
