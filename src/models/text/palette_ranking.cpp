/*
 * Scores labels against a typed query and orders their positions by that score; separately, it
 * turns a countdown's target into stored text and into a remaining-time string. score() tries five
 * kinds of match from strongest to weakest and returns the first that fits, leaning on the
 * underscore helpers for the looser kinds. rankPositions() runs it over the labels, drops those
 * without a result and sorts the rest. No state is kept between calls.
 */
#include "models/text/palette_ranking.h"

#include "models/pages/page_block.h"
#include "platform/time/date_time.h"

#include <algorithm>
#include <climits>

namespace tavrin::models {

QString toName(MatchKind kind)
{
    switch (kind) {
    case MatchKind::prefix:
        return QStringLiteral("prefix");
    case MatchKind::wordPrefix:
        return QStringLiteral("wordPrefix");
    case MatchKind::initials:
        return QStringLiteral("initials");
    case MatchKind::substring:
        return QStringLiteral("substring");
    case MatchKind::subsequence:
        return QStringLiteral("subsequence");
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return QStringLiteral("prefix");
}

namespace PaletteRank {

namespace {

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    // Only lower-case ASCII letters and digits count, so text must be lower-cased first, and an
    // accented letter ends a word.
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

} // namespace

QStringList _words(const QString& lowerLabel)
{
    QStringList words;
    qsizetype begin = -1;
    // Runs one step past the end, where inWord is false, so that a word touching the end of the
    // label is closed too: "go to 2" gives go, to and 2.
    for (qsizetype i = 0; i <= lowerLabel.size(); ++i) {
        const bool inWord = i < lowerLabel.size() && isWordChar(lowerLabel.at(i));
        if (inWord && begin < 0) {
            begin = i;
        } else if (!inWord && begin >= 0) {
            words.append(lowerLabel.mid(begin, i - begin));
            begin = -1;
        }
    }
    return words;
}

bool _initialsMatch(const QStringList& words, const QString& query)
{
    if (words.isEmpty())
        return false;
    qsizetype next = 0;
    // Words may be skipped but not reordered: "nb" matches new, task, block by passing over task.
    // at(0) relies on _words() never giving an empty piece.
    for (const QString& word : words) {
        if (next == query.size())
            break;
        if (word.at(0) == query.at(next))
            ++next;
    }
    return next == query.size();
}

std::optional<qsizetype> _subsequenceSpread(const QString& label, const QString& query)
{
    if (query.isEmpty())
        return 0;
    qsizetype first = -1;
    qsizetype last = -1;
    qsizetype from = 0;
    // Each search starts after the previous hit, so a doubled letter needs two occurrences. In
    // "page", "pe" hits 0 and 3, a spread of 3.
    for (const QChar c : query) {
        const qsizetype found = label.indexOf(c, from);
        if (found < 0)
            return std::nullopt;
        if (first < 0)
            first = found;
        last = found;
        from = found + 1;
    }
    return last - first;
}

std::optional<PaletteScore> score(const QString& label, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return PaletteScore{MatchKind::prefix, 0};

    const QString l = label.toLower();
    // A label of 20 units earns 40, one of 60 or more earns 0. The cap is below the 200 between
    // the upper tiers, so shortness cannot lift a label over a better kind of match.
    const int bonus = static_cast<int>(std::clamp<qsizetype>(60 - l.size(), 0, 60));

    if (l.startsWith(q))
        return PaletteScore{MatchKind::prefix, 1000 + bonus};
    const QStringList words = _words(l);
    if (std::any_of(words.cbegin(), words.cend(), [&](const QString& word) { return word.startsWith(q); }))
        return PaletteScore{MatchKind::wordPrefix, 800 + bonus};
    if (_initialsMatch(words, q))
        return PaletteScore{MatchKind::initials, 600 + bonus};
    if (l.contains(q))
        return PaletteScore{MatchKind::substring, 400 + bonus};
    if (const auto spread = _subsequenceSpread(l, q)) {
        // A spread of 3 scores 197 and one of 100 or more scores 100, so this tier ends at 200,
        // well below the substring tier.
        const int tightness = 100 - static_cast<int>(std::clamp<qsizetype>(*spread, 0, 100));
        return PaletteScore{MatchKind::subsequence, 100 + tightness};
    }
    return std::nullopt;
}

QList<qsizetype> rankPositions(const QStringList& labels, const QString& query)
{
    struct Entry {
        qsizetype position;
        int score;
    };
    QList<Entry> entries;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (const auto result = score(labels.at(i), query))
            entries.append(Entry{i, result->score});
    }
    // Position settles ties, which std::sort would otherwise leave in no set order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.position < b.position;
    });
    QList<qsizetype> out;
    out.reserve(entries.size());
    for (const Entry& entry : entries)
        out.append(entry.position);
    return out;
}

} // namespace PaletteRank

namespace PageCountdown {

std::optional<DateTime> at(const PageBlock& block)
{
    if (block.links.isEmpty())
        return std::nullopt;
    const QString text = block.links.first().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return DateTime::tryParse(text);
}

QString encode(const DateTime& target)
{
    return target.toUtc().toIso8601();
}

QString remaining(const DateTime& target, const DateTime& now)
{
    // Computed on the raw counts so that the far ends of the range saturate
    // instead of failing.
    std::int64_t us = 0;
    if (__builtin_sub_overflow(target.microsecondsSinceEpoch(), now.microsecondsSinceEpoch(), &us))
        us = target.microsecondsSinceEpoch() > now.microsecondsSinceEpoch() ? INT64_MAX : INT64_MIN;
    const std::int64_t seconds = us / 1000000;
    if (seconds < 1)
        return QStringLiteral("Now");
    const std::int64_t minutes = seconds / 60;
    const std::int64_t hours = minutes / 60;
    const std::int64_t days = hours / 24;
    // The two largest units are shown and the rest is cut off, not rounded: 183900 seconds are 51
    // hours and 5 minutes, shown as "2d 3h".
    if (days >= 1)
        return QStringLiteral("%1d %2h").arg(days).arg(hours % 24);
    if (hours >= 1)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes % 60);
    return QStringLiteral("%1m %2s").arg(minutes).arg(seconds % 60);
}

} // namespace PageCountdown

} // namespace tavrin::models
