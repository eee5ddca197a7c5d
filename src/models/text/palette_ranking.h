#pragma once

// How well a typed query matches a command's label, the palette's order of
// its commands, and the target time of a countdown page block.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin {
class DateTime;
}

namespace tavrin::models {

struct PageBlock;

// Best kind first.
enum class MatchKind { prefix, wordPrefix, initials, substring, subsequence };

QString toName(MatchKind kind);

struct PaletteScore {
    MatchKind kind = MatchKind::prefix;
    int score = 0;

    bool operator==(const PaletteScore&) const = default;
};

namespace PaletteRank {

// Nothing when the label does not match. The query is trimmed; both sides
// are compared lower-cased, one code unit at a time. An empty query matches
// everything as a prefix scoring 0. Shorter labels score a little higher
// (up to 60) except on subsequence matches, which score by how tightly the
// query's characters sit together.
std::optional<PaletteScore> score(const QString& label, const QString& query);

// Positions of the matching labels, best score first; equal scores keep
// their input order.
QList<qsizetype> rankPositions(const QStringList& labels, const QString& query);

// The matching items in rank order.
template <typename T, typename LabelOf>
QList<T> rank(const QList<T>& items, const QString& query, LabelOf&& labelOf)
{
    QStringList labels;
    labels.reserve(items.size());
    for (const T& item : items)
        labels.append(labelOf(item));
    QList<T> out;
    const QList<qsizetype> order = rankPositions(labels, query);
    out.reserve(order.size());
    for (const qsizetype position : order)
        out.append(items.at(position));
    return out;
}

// Lower-cased label split at every run of characters other than a-z and
// 0-9; empty pieces dropped.
QStringList _words(const QString& lowerLabel);
// The query is a subsequence of the words' first letters, in order.
bool _initialsMatch(const QStringList& words, const QString& query);
// Last minus first position of the query's characters taken greedily in
// order; nothing when they do not all occur.
std::optional<qsizetype> _subsequenceSpread(const QString& label, const QString& query);

} // namespace PaletteRank

// A countdown block keeps its target as its first link: ISO 8601 in UTC.
namespace PageCountdown {

// Nothing when the first link is missing, blank or not a date or date-time.
std::optional<DateTime> at(const PageBlock& block);
// "2026-05-01T07:30:00.000Z".
QString encode(const DateTime& target);
// "2d 3h", "3h 5m", "12m 40s", or "Now" under one second or in the past.
QString remaining(const DateTime& target, const DateTime& now);

} // namespace PageCountdown

} // namespace tavrin::models
