/*
 * Builds the bunny's remarks and keeps the memory that stops them from repeating. say() first lets
 * tell() continue or start a story on an idle moment; otherwise make() lists weighted pools, picks
 * one, takes a line from its bag, fills in the counts and adds the trimmings. The bags, the recent
 * lines and the progress through a sequence live in the object, so variety depends on keeping one
 * voice alive between remarks. Chance comes from the one generator in m_draw, so the order of the
 * draws is part of the behaviour: adding or moving one changes what a scripted generator produces.
 */
#include "models/companion/bunny_voice.h"

#include "models/companion/bunny_lines.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavrin::models {

namespace {

using E = CompanionEdge;

QStringList list(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* text : texts)
        out.push_back(QString::fromUtf8(text));
    return out;
}

// Openers and closers come in the pools' tiers and mix the same way.
struct Tiers {
    QStringList gentle, spicy, unfiltered, unhinged;

    QStringList forEdge(E edge) const
    {
        switch (edge) {
        case E::gentle: return gentle;
        case E::spicy: return gentle + spicy;
        case E::unfiltered: return gentle + spicy + unfiltered;
        case E::unhinged: return spicy + unfiltered + unhinged;
        }
        // Reached only by a value outside the enum; the empty list makes uniform() return an empty
        // string, which fit() leaves out.
        return {};
    }
};

const Tiers& openerTiers()
{
    static const Tiers tiers{
        list({"ahem.", "listen,", "psst,", "mortal,", "behold:", "fun fact:", "scheming update:", "mwahaha.", "heh heh.",
              "dramatic pause...", "in my villain voice:", "ominously:", "hmm.", "news from the lair:", "my sources say",
              "plot update:", "gather round,", "quietly,"}),
        list({"oh, mortal,", "tragic.", "darling,", "cute.", "sigh.", "a word, mortal:", "do not make me say it twice:",
              "plot twist:", "allow me to be dramatic:", "not to be sinister, but", "respectfully,", "let the record show:"}),
        list({"holy shit,", "damn,", "okay what the hell,", "listen up, you glorious idiot,", "goddammit,", "ffs,",
              "bloody hell,", "oh for fuck's sake,", "shit,"}),
        list({"AAAAA.", "BEHOLD, CHAOS:", "evil goblin thought:", "no thoughts, only villainy:", "screaming,",
              "villain breaking news:", "the gremlin has spoken:"}),
    };
    return tiers;
}

const Tiers& closerTiers()
{
    static const Tiers tiers{
        list({"mwahaha.", "heh heh.", "villain's honour.", "evil, but cozy.", "that is all.", "carry on.",
              "(dramatic cape flourish)", "...the plot continues.", "the council approves.", "bunny out.", "mwah.",
              "as foretold."}),
        list({"i said what i said.", "don't test me.", "try me.", "mark my words.", "that's a threat. a friendly one.",
              "dramatic exit.", "gasp.", "you've been warned.", "cry about it.", "the audacity.", "scandalous."}),
        list({"no bullshit.", "hell yes.", "damn straight.", "now move your ass.", "that's the damn plan.",
              "goddamn villain.", "you're welcome.", "shit is about to get productive."}),
        list({"rawr.", "chaos reigns.", "evil laughter intensifies.", "gremlin out.", "AAAAA.", "the void agrees.",
              "bow before the bunny.", "mwahaha. MWAHAHA."}),
    };
    return tiers;
}

// Faces and emoji come soft, sly and wild.
struct Moods {
    QStringList soft, sly, wild;

    QStringList forEdge(E edge) const
    {
        switch (edge) {
        case E::gentle: return soft;
        case E::spicy: return soft + sly;
        case E::unfiltered: return sly + wild;
        case E::unhinged: return wild;
        }
        return {};
    }
};

const Moods& faceMoods()
{
    static const Moods moods{
        list({"ʕ•ᴥ•ʔ", "(¬‿¬)", "ψ(｀∇´)ψ", "(｀∀´)Ψ", "(≖‿≖)", "(•̀ᴗ•́)و", "(¬_¬)"}),
        list({"(¬_¬)", "( ͡° ͜ʖ ͡°)", "(≖_≖)", "(ಠ_ಠ)", "┐(￣ヘ￣)┌", "(¬‿¬)", "ψ(｀∇´)ψ"}),
        list({"(╯°□°)╯︵ ┻━┻", "ヽ(`Д´)ﾉ", "(ﾉಥ益ಥ)ﾉ", "(⊙_⊙)", "щ(ಠ益ಠщ)", "ψ(｀皿´)ψ"}),
    };
    return moods;
}

const Moods& emojiMoods()
{
    static const Moods moods{
        list({"1f608", "1f60f", "1f9d0", "1f3ad", "1f52e", "2728", "1f407"}),
        list({"1f60e", "1f644", "1f60f", "1f480", "1f9d0", "1f923"}),
        list({"1f47f", "1f480", "1f92a", "1f92c", "1f92f", "1f525", "1f4a5"}),
    };
    return moods;
}

// Probabilities from 0 to 1, tested with separate draws. For idle, both are drawn 0.4 * 0.4 = 16%
// of the time and neither 36%, before fit() drops what is too long.
struct Chances {
    double opener;
    double closer;
};

Chances chancesOf(BunnyMoment moment)
{
    switch (moment) {
    case BunnyMoment::idle: return {0.4, 0.4};
    case BunnyMoment::done: return {0.2, 0.3};
    case BunnyMoment::tap: return {0.15, 0.2};
    case BunnyMoment::tapSpam: return {0.1, 0.15};
    case BunnyMoment::welcomeBack: return {0.2, 0.2};
    // A zero chance means no opener, since no draw is below 0, yet make() still spends a draw on
    // the test.
    case BunnyMoment::greeting: return {0, 0.2};
    }
    return {0, 0};
}

// The range wraps past midnight, hence the "or". Hour 5 is night here but morning in
// partOfDayPool(), so at 5 the morning pool gets the night weight and a tap may use "tapNight".
bool nightHour(int hour) { return hour >= 22 || hour <= 5; }

QString partOfDayPool(int hour, const char* morning, const char* afternoon, const char* evening, const char* night)
{
    if (hour >= 5 && hour <= 11)
        return QString::fromUtf8(morning);
    if (hour >= 12 && hour <= 16)
        return QString::fromUtf8(afternoon);
    if (hour >= 17 && hour <= 21)
        return QString::fromUtf8(evening);
    // What remains is 22, 23 and 0 to 4; an hour outside 0..23 lands here too.
    return QString::fromUtf8(night);
}

QString weekdayPool(int weekday)
{
    if (weekday == 1)
        return QStringLiteral("monday");
    if (weekday >= 2 && weekday <= 4)
        return QStringLiteral("midweek");
    if (weekday == 5)
        return QStringLiteral("friday");
    return QStringLiteral("weekend");
}

// An index from 0 to n - 1: a draw of 0.5 with n = 7 gives floor(3.5) = 3. The clamp keeps the
// index in range even if a supplied generator returns 1.0. For n of 0 or less no draw is spent.
int below(const BunnyVoice::Draw& draw, int n)
{
    if (n <= 0)
        return 0;
    return std::clamp(int(std::floor(draw() * n)), 0, n - 1);
}

QString uniform(const BunnyVoice::Draw& draw, const QStringList& from)
{
    return from.isEmpty() ? QString() : from[below(draw, int(from.size()))];
}

} // namespace

BunnyVoice::BunnyVoice(Draw draw) : m_draw(std::move(draw))
{
    if (!m_draw) {
        // The lambda is const, so it could not advance a generator captured by value. Through the
        // shared pointer it can, and copies of the voice then draw from the same generator.
        auto rng = std::make_shared<QRandomGenerator>(QRandomGenerator::global()->generate());
        m_draw = [rng] { return rng->generateDouble(); };
    }
}

int BunnyVoice::below(int n) { return models::below(m_draw, n); }

QString BunnyVoice::say(BunnyMoment moment, CompanionEdge edge, const BunnyContext& context)
{
    // A sequence line skips the repeat check, because swapping it for another would break the
    // story, but it is still remembered.
    if (moment == BunnyMoment::idle)
        if (std::optional<QString> told = tell()) {
            remember(*told);
            return *told;
        }
    QString line;
    // Compares the finished text, so the same line with another opener counts as new. Each
    // rejected try has already used up a line from its bag. After kTries the last attempt is said
    // even if it repeats, which keeps the loop finite when few lines are available.
    for (int i = 0; i < kTries; ++i) {
        line = make(moment, edge, context);
        if (!m_recent.contains(line))
            break;
    }
    remember(line);
    return line;
}

void BunnyVoice::remember(const QString& line)
{
    m_recent.push_back(line);
    while (m_recent.size() > kRecentLimit)
        m_recent.pop_front();
}

QString BunnyVoice::make(BunnyMoment moment, CompanionEdge edge, const BunnyContext& context)
{
    const QList<WeightedPool> pools = poolsFor(moment, context);
    int sum = 0;
    for (const WeightedPool& pool : pools)
        sum += pool.weight;
    // With an empty list pick() would return 0 and the lookup below would run out of range.
    if (sum <= 0)
        return {};
    // below(sum) gives 0 to sum - 1, the range pick() needs.
    const qsizetype chosen = pick(pools, below(sum));
    QString line = drawLine(pools[chosen].key, edge);
    // The bag holds lines with their placeholders, so the counts are those of the moment of
    // speaking. Filling them in before fit() lets the length checks see the real digits.
    line.replace(QStringLiteral("{n}"), QString::number(context.tasksDone));
    line.replace(QStringLiteral("{m}"), QString::number(context.minutesOn));

    const Chances chances = chancesOf(moment);
    QString opener, closer;
    if (next() < chances.opener)
        opener = uniform(m_draw, openers(edge));
    if (next() < chances.closer)
        closer = uniform(m_draw, closers(edge));
    const QString decorated = decorate(m_draw, edge, fit(opener, line, closer));
    // fit() exceeds 96 units only when the line alone does, and the faces are much shorter than
    // the 21 units that would still fit after a space. Passing 118 therefore means a long bare
    // line, and only its face is lost.
    return decorated.size() > kMaxDecorated ? line : decorated;
}

QString BunnyVoice::fit(const QString& opener, const QString& line, const QString& closer)
{
    auto join = [](QStringList parts) {
        // Removing empty parts first avoids stray spaces where an opener or closer was not drawn.
        parts.removeAll(QString());
        return parts.join(QLatin1Char(' '));
    };
    QString text = join({opener, line, closer});
    // With an opener of 20, a line of 60 and a closer of 20 the text is 102 units, so the opener
    // goes and 81 remain. The line itself is never cut, however long.
    if (text.size() > kMaxJoined)
        text = join({line, closer});
    if (text.size() > kMaxJoined)
        text = line;
    return text;
}

// Draws without replacement: each entry of the mix comes up once before the bag is refilled. A bag
// per pool and edge means that a change of edge takes effect at once, with no leftovers from the
// former mix. An unknown pool gives an empty line.
QString BunnyVoice::drawLine(const QString& poolKey, CompanionEdge edge)
{
    const QString bagKey = poolKey + QLatin1Char(':') + toName(edge);
    QStringList& bag = m_bags[bagKey];
    if (bag.isEmpty()) {
        const BunnyPool* pool = bunnyPool(poolKey);
        if (!pool)
            return {};
        bag = pool->forEdge(edge);
        // Fisher-Yates shuffle: position i swaps with one of 0 to i, itself included, hence the
        // bound i + 1.
        for (qsizetype i = bag.size() - 1; i > 0; --i)
            bag.swapItemsAt(i, below(int(i + 1)));
        if (bag.isEmpty())
            return {};
    }
    return bag.takeLast();
}

// Returns the next line of a story or joke, or nothing when an ordinary remark should be made.
// About one idle remark in five starts a sequence; once begun, it goes on about 82% of the time,
// and the remarks in between leave its position untouched.
std::optional<QString> BunnyVoice::tell()
{
    const QList<QStringList>& sequences = bunnySequences();
    const int count = int(sequences.size());
    if (!m_sequence) {
        if (next() > 0.2)
            return std::nullopt;
        // Clearing the set once everything has been told also guarantees that the search below
        // finds a free index.
        if (m_used.size() >= count)
            m_used.clear();
        int index = below(count);
        // Steps to the next untold sequence, wrapping at the end: of 45, a drawn 44 that was
        // already told leads to 0.
        while (m_used.contains(index))
            index = (index + 1) % count;
        // Marked when it starts, not when it ends, so toldSequences() includes the one in
        // progress.
        m_used.insert(index);
        m_sequence = index;
        m_position = 0;
    } else if (next() >= 0.82) {
        return std::nullopt;
    }
    const QStringList& lines = sequences[*m_sequence];
    // Read without a check, so a sequence must hold at least one line.
    QString line = lines[m_position++];
    // Resetting along with the last line keeps telling() from pointing past the end; m_position is
    // set back to 0 at the next start.
    if (m_position >= lines.size())
        m_sequence.reset();
    return line;
}

std::optional<std::pair<int, int>> BunnyVoice::telling() const
{
    if (!m_sequence)
        return std::nullopt;
    return std::pair(*m_sequence, m_position);
}

std::optional<QString> BunnyVoice::emojiFor(CompanionEdge edge, bool completion)
{
    const double r = next();
    if (r > (completion ? 0.6 : 0.3))
        return std::nullopt;
    // A completion ignores the edge and uses its own set. The second draw is spent only when an
    // emoji is shown.
    const QString code = uniform(m_draw, completion ? completionEmoji() : emoji(edge));
    return code.isEmpty() ? std::nullopt : std::optional(code);
}

QString BunnyVoice::decorate(const Draw& draw, CompanionEdge edge, const QString& text)
{
    if (draw() > 0.28)
        return text;
    return text + QLatin1Char(' ') + uniform(draw, faces(edge));
}

// Conditions add up rather than replace each other: after 20 idle minutes both "bored" (7) and
// "sulky" (8) are listed. The keys must exist in bunnyPools(), or drawLine() has nothing to say.
QList<BunnyVoice::WeightedPool> BunnyVoice::poolsFor(BunnyMoment moment, const BunnyContext& context)
{
    const int hour = context.hour;
    auto s = [](const char* key) { return QString::fromUtf8(key); };
    QList<WeightedPool> pools;
    switch (moment) {
    case BunnyMoment::idle:
        pools.push_back({s("idle"), 5});
        pools.push_back({partOfDayPool(hour, "morning", "afternoon", "evening", "night"), nightHour(hour) ? 5 : 3});
        if (std::optional<QString> theme = themePool(context.themeId))
            pools.push_back({*theme, 2});
        if (context.minutesIdle >= 6)
            pools.push_back({s("bored"), 7});
        // The pools whose lines carry "{n}" are listed only from 1, 2 or 3 tasks on, so a remark
        // does not boast of zero.
        if (context.tasksDone >= 1)
            pools.push_back({s("progress"), 3});
        pools.push_back({weekdayPool(context.weekday), 2});
        if (context.tasksDone >= 3)
            pools.push_back({s("smug"), 4});
        if (context.minutesIdle >= 15)
            pools.push_back({s("sulky"), 8});
        if (context.minutesOn >= 50)
            pools.push_back({s("long"), 3});
        break;
    case BunnyMoment::done:
        pools.push_back({s("done"), 6});
        // The first task gives "first" 3 chances in 9; later ones give "streak" 5 in 11. With a
        // count of 0 only "done" is left.
        if (context.tasksDone == 1)
            pools.push_back({s("first"), 3});
        else if (context.tasksDone >= 2)
            pools.push_back({s("streak"), 5});
        break;
    case BunnyMoment::tap:
        pools.push_back({s("tap"), 5});
        if (nightHour(hour))
            pools.push_back({s("tapNight"), 6});
        break;
    case BunnyMoment::tapSpam: pools.push_back({s("spam"), 1}); break;
    case BunnyMoment::welcomeBack: pools.push_back({s("welcome"), 1}); break;
    case BunnyMoment::greeting:
        pools.push_back({partOfDayPool(hour, "greetMorning", "greetAfternoon", "greetEvening", "greetNight"), 1});
        break;
    }
    return pools;
}

// Ids match exactly, case included. An unlisted theme gives nothing, and the idle list then simply
// lacks a scene pool.
std::optional<QString> BunnyVoice::themePool(const QString& themeId)
{
    static const QList<std::pair<QStringList, QString>> table = {
        {list({"bat", "skyline", "sentinel", "storm", "mecha", "matcha"}), QStringLiteral("rain")},
        {list({"autumn", "cozyasmr", "dragonskies"}), QStringLiteral("fire")},
        {list({"winter"}), QStringLiteral("snow")},
        {list({"koi", "mermaid"}), QStringLiteral("water")},
        {list({"candypop", "misscat", "mochi", "marshmallow"}), QStringLiteral("sweet")},
        {list({"starship", "starlight"}), QStringLiteral("space")},
        {list({"sakura", "spring", "summer", "cloudkingdom"}), QStringLiteral("blossom")},
        {list({"cafelofi", "nightowl"}), QStringLiteral("cafe")},
        {list({"forestmist"}), QStringLiteral("forest")},
        {list({"bunny"}), QStringLiteral("meadow")},
    };
    for (const auto& [ids, pool] : table)
        if (ids.contains(themeId))
            return pool;
    return std::nullopt;
}

// Walks the weights, subtracting each one passed. With idle 5, afternoon 3 and midweek 2, a = 6
// passes idle, leaving 1, and falls on afternoon. The strict comparison gives a weight of 5
// exactly the values 0 to 4.
qsizetype BunnyVoice::pick(const QList<WeightedPool>& pools, int a)
{
    for (qsizetype i = 0; i < pools.size(); ++i) {
        if (pools[i].weight > a)
            return i;
        a -= pools[i].weight;
    }
    // A value at or beyond the sum falls on the last pool; an empty list gives 0, which the caller
    // must not use as an index.
    return pools.isEmpty() ? 0 : pools.size() - 1;
}

QStringList BunnyVoice::openers(CompanionEdge edge) { return openerTiers().forEdge(edge); }

QStringList BunnyVoice::closers(CompanionEdge edge) { return closerTiers().forEdge(edge); }

QStringList BunnyVoice::faces(CompanionEdge edge) { return faceMoods().forEdge(edge); }

QStringList BunnyVoice::emoji(CompanionEdge edge) { return emojiMoods().forEdge(edge); }

const QStringList& BunnyVoice::completionEmoji()
{
    static const QStringList codes = list({"1f973", "1f44f", "1f4af", "1f608", "1f60e", "1f525", "1f3ad"});
    return codes;
}

} // namespace tavrin::models
