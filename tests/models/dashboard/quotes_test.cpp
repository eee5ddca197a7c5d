/*
 * Checks how quotes are stored and how the one to show is worked out from the time alone. The pool
 * puts a built-in seed quote before the user's quotes; hours since a fixed local epoch, divided by
 * the interval, give a slot, and each cycle of slots starts with the seed and then goes through
 * the user quotes in a shuffled but repeatable order. No state is kept between calls.
 */
#include "models/dashboard/quotes.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QSet>

#include <ostream>

static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::models;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Id and text are both filled because decoding drops a quote in which either is empty.
Quote user(const char* id) { return Quote{q(id), q("text ") + q(id), QString(), std::nullopt}; }

DateTime epochPlusHours(qint64 h) { return quoteEpoch() + Duration::fromHours(h); }

} // namespace

TEST(Quotes, RecordAndStoredList)
{
    const Quote withJa{q("a"), q("Keep going"), QString(), q("続けて")};
    EXPECT_EQ(json::writeQ(withJa.toJson()), q(R"({"id":"a","text":"Keep going","author":"","ja":"続けて"})"));
    // The second quote has no ja, so the round trip covers both the set and the unset case.
    const QList<Quote> list{withJa, Quote{q("b"), q("Second"), q("Me"), std::nullopt}};
    EXPECT_EQ(decodeQuotes(encodeQuotes(list)), list);

    for (const char* text : {"", "not json", "{}", "null"})
        EXPECT_TRUE(decodeQuotes(q(text)).isEmpty()) << text;
    EXPECT_TRUE(decodeQuotes(std::nullopt).isEmpty());

    // Only the first and last entries survive. A bad id or text loses the entry, while an author
    // or ja of the wrong kind is just treated as not given.
    const QList<Quote> read = decodeQuotes(q(R"([
        {"id":"1","text":"kept"},
        {"id":"2","text":""},
        {"id":"","text":"no id"},
        {"id":3,"text":"numeric id"},
        "loose text",
        {"id":"4","text":"odd fields","author":7,"ja":false}
    ])"));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].author, QString());
    EXPECT_EQ(read[1].author, QString());
    EXPECT_EQ(read[1].ja, std::nullopt);
}

TEST(Quotes, RotationShowsTheSeedThenEachQuoteOncePerCycle)
{
    const QList<Quote> pool = quotePool({user("u1"), user("u2")});
    EXPECT_EQ(pool.first().id, q("seed-00"));
    // With a 6 hour interval, hours 0 and 5 both fall in slot 0, which is the seed's.
    for (qint64 h : {0, 5})
        EXPECT_EQ(currentQuote(epochPlusHours(h), pool, 6)->id, q("seed-00")) << h;
    const QString second = currentQuote(epochPlusHours(6), pool, 6)->id;
    const QString third = currentQuote(epochPlusHours(12), pool, 6)->id;
    // Compared as a set because the order within a cycle is shuffled; only the membership is
    // fixed.
    EXPECT_EQ((QSet<QString>{second, third}), (QSet<QString>{q("u1"), q("u2")}));
    // Hour 18 is slot 3, and with three quotes in the pool that starts the next cycle.
    EXPECT_EQ(currentQuote(epochPlusHours(18), pool, 6)->id, q("seed-00"));
    // The same inputs always give the same answer.
    EXPECT_EQ(currentQuote(epochPlusHours(12), pool, 6)->id, third);

    // Every cycle is a permutation of all user quotes.
    QList<Quote> many;
    for (int i = 0; i < 7; ++i)
        many.append(user(QByteArray::number(i).constData()));
    const QList<Quote> bigPool = quotePool(many);
    // Eight quotes make a cycle of eight one-hour slots. Slot 0 is the seed's, so slots 1 to 7 are
    // read; cycle 1000 starts at hour 8000.
    for (qint64 cycle : {0, 1, 2, 1000}) {
        QSet<QString> seen;
        for (qint64 slot = 1; slot <= 7; ++slot)
            seen.insert(currentQuote(epochPlusHours(cycle * 8 + slot), bigPool, 1)->id);
        EXPECT_EQ(seen.size(), 7) << cycle;
    }
}

TEST(Quotes, EdgesOfTheRotation)
{
    const QList<Quote> pool = quotePool({user("u1"), user("u2")});
    // Before the epoch: always the seed.
    EXPECT_EQ(currentQuote(quoteEpoch() - Duration::fromDays(400), pool, 6)->id, q("seed-00"));
    // Rounding down would make this slot -1, which could wrap round to a user quote.
    EXPECT_EQ(currentQuote(quoteEpoch() - Duration::fromMicroseconds(1), pool, 1)->id, q("seed-00"));
    // No user quotes: the seed at any time.
    EXPECT_EQ(currentQuote(epochPlusHours(7), quotePool({}), 1)->id, q("seed-00"));
    // Interval clamps: 0 acts as 1 hour, 500 as 168.
    EXPECT_EQ(currentQuote(epochPlusHours(1), pool, 0)->id, currentQuote(epochPlusHours(1), pool, 1)->id);
    EXPECT_NE(currentQuote(epochPlusHours(1), pool, 0)->id, q("seed-00"));
    // Hour 167 is still slot 0 of a 168 hour interval; hour 168 opens slot 1.
    EXPECT_EQ(currentQuote(epochPlusHours(167), pool, 500)->id, q("seed-00"));
    EXPECT_NE(currentQuote(epochPlusHours(168), pool, 500)->id, q("seed-00"));
    // A user quote with the seed's id never shows.
    const QList<Quote> shadow = quotePool({Quote{q("seed-00"), q("impostor"), QString(), std::nullopt}});
    // The ids are equal here, so only the text can tell the two quotes apart.
    for (qint64 h = 0; h < 4; ++h)
        EXPECT_EQ(currentQuote(epochPlusHours(h), shadow, 1)->text, seedQuote().text);
    // The seed comes from quotePool, not from currentQuote, so an empty list has nothing to show.
    EXPECT_EQ(currentQuote(epochPlusHours(1), {}, 1), std::nullopt);
}

TEST(Quotes, EpochIsLocalMidnight)
{
    // Must be set before quoteEpoch is called. Berlin is two hours ahead of UTC in August, so
    // midnight on the 25th is 22:00 UTC on the 24th.
    test::ScopedTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(quoteEpoch().toUtc().toIso8601(), q("2026-08-24T22:00:00.000Z"));
}
