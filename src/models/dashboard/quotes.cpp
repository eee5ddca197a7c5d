/*
 * Converts quotes to and from stored JSON and picks the one to show from the clock alone.
 * quotePool() puts the built-in quote ahead of the user's, and currentQuote() turns the time since
 * quoteEpoch() into a period number, then a cycle and a slot within it. No rotation state is kept,
 * so the same time, pool and hours give the same quote.
 */
#include "models/dashboard/quotes.h"

#include "models/companion/record_json.h"
#include "platform/base/random.h"

#include <algorithm>
#include <numeric>

namespace tavrin::models {

using json::Json;

namespace {
const QString kSeedId = QStringLiteral("seed-00");
}

Json Quote::toJson() const
{
    Json out = Json::object();
    out["id"] = json::fromQString(id);
    out["text"] = json::fromQString(text);
    out["author"] = json::fromQString(author);
    if (ja)
        out["ja"] = json::fromQString(*ja);
    return out;
}

std::optional<Quote> Quote::fromJson(const Json& value)
{
    const std::optional<QString> id = json::stringAt(value, "id");
    const std::optional<QString> text = json::stringAt(value, "text");
    if (!id || id->isEmpty() || !text || text->isEmpty())
        return std::nullopt;
    return Quote{*id, *text, json::stringAt(value, "author").value_or(QString()), json::stringAt(value, "ja")};
}

QString encodeQuotes(const QList<Quote>& quotes)
{
    Json array = Json::array();
    for (const Quote& quote : quotes)
        array.push_back(quote.toJson());
    return json::writeQ(array);
}

QList<Quote> decodeQuotes(const std::optional<QString>& text)
{
    QList<Quote> out;
    const std::optional<Json> value = detail::parseStored(text);
    if (!value || !value->is_array())
        return out;
    for (const Json& element : *value) {
        if (std::optional<Quote> quote = Quote::fromJson(element))
            out.append(std::move(*quote));
    }
    return out;
}

const Quote& seedQuote()
{
    static const Quote seed{
        kSeedId,
        QString::fromUtf8("You can't get the time back \xE2\x80\x94 so make it a movie worth watching back without regrets."),
        QStringLiteral("@tavrin"),
        QString::fromUtf8("時間は戻らない。だから後悔なく見返せる映画にしよう。"),
    };
    return seed;
}

QList<Quote> quotePool(const QList<Quote>& userQuotes)
{
    QList<Quote> pool{seedQuote()};
    pool.append(userQuotes);
    return pool;
}

DateTime quoteEpoch() { return DateTime::local(2026, 8, 25); }

std::optional<Quote> currentQuote(const DateTime& now, const QList<Quote>& pool, qint64 hours)
{
    if (pool.isEmpty())
        return std::nullopt;
    // The seed is found by id, so it need not come first; a pool without it lets its first quote
    // take the role.
    const auto seedIt =
        std::find_if(pool.cbegin(), pool.cend(), [](const Quote& q) { return q.id == kSeedId; });
    const Quote& seed = seedIt != pool.cend() ? *seedIt : pool.first();
    QList<Quote> others;
    for (const Quote& q : pool) {
        // Filtering by id also drops further entries that share the seed's id. Other repeated ids
        // stay, and each copy takes a slot of its own.
        if (q.id != seed.id)
            others.append(q);
    }
    const qint64 n = others.size();
    if (n == 0)
        return seed;

    const qint64 periodMs = std::clamp<qint64>(hours, kMinQuoteShuffleHours, kMaxQuoteShuffleHours) * 3600000;
    const qint64 elapsedUs = now.microsecondsSinceEpoch() - quoteEpoch().microsecondsSinceEpoch();
    const qint64 elapsedMs = elapsedUs / 1000;
    // Times before the epoch count as period 0, which shows the seed.
    const qint64 period = elapsedMs < 0 ? 0 : elapsedMs / periodMs;
    // With 3 other quotes and 6 hours, 30 hours after the epoch is period 5: slot 1 of cycle 1.
    // Period 4 was that cycle's slot 0, the seed.
    const qint64 slot = period % (n + 1);
    if (slot == 0)
        return seed;

    const qint64 cycle = period / (n + 1);
    QList<qint64> order(n);
    std::iota(order.begin(), order.end(), qint64(0));
    // Seeding with the cycle number rebuilds the same shuffle on every call within a cycle, so the
    // slots step through one fixed order without repeating an entry.
    SeededRandom random{static_cast<std::uint64_t>(cycle)};
    for (qint64 i = n - 1; i > 0; --i)
        std::swap(order[i], order[random.nextInt(i + 1)]);
    // Slot 0 has returned already, so slots 1 to n map to indexes 0 to n - 1.
    return others[order[slot - 1]];
}

} // namespace tavrin::models
