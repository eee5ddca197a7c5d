#pragma once

// The dashboard's quotes: the record, its stored list, the built-in quote
// and the rotation rule that picks the quote of the moment.

#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

struct Quote {
    QString id;   // never empty
    QString text; // never empty
    QString author; // empty when not given
    std::optional<QString> ja; // a Japanese rendering

    bool operator==(const Quote&) const = default;

    // {"id","text","author"} always, "ja" when set.
    json::Json toJson() const;
    // Nothing unless the value is an object whose "id" and "text" are
    // non-empty texts. An author or ja that is missing or not a text reads
    // as empty or none.
    static std::optional<Quote> fromJson(const json::Json& value);
};

QString encodeQuotes(const QList<Quote>& quotes);
// No, empty or unreadable text, or JSON that is not a list, gives no quotes;
// unreadable entries are dropped.
QList<Quote> decodeQuotes(const std::optional<QString>& text);

inline constexpr int kDefaultQuoteShuffleHours = 6;
inline constexpr int kMinQuoteShuffleHours = 1;
inline constexpr int kMaxQuoteShuffleHours = 168;

// The built-in quote, id "seed-00"; never stored.
const Quote& seedQuote();
// The built-in quote followed by the user's quotes.
QList<Quote> quotePool(const QList<Quote>& userQuotes);
// Local midnight at the start of 25 August 2026, where the periods count from.
DateTime quoteEpoch();
// The quote of the moment: each cycle of n + 1 periods of the given hours
// (clamped to 1..168) shows the seed first and then every other quote once,
// in an order fixed for that cycle. An empty pool has no quote.
std::optional<Quote> currentQuote(const DateTime& now, const QList<Quote>& pool, qint64 hours);

} // namespace tavrin::models
