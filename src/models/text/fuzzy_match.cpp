/*
 * Finds a query in text despite small typing errors, and cuts the file name from a path.
 * fuzzyContains tries a plain substring first, then splits the text into words and compares each
 * one with the query within the limit from allowedTypos. The comparison is boundedEditDistance,
 * which gives up as soon as the limit cannot be met.
 */
#include "models/text/fuzzy_match.h"

#include "platform/base/errors.h"

#include <QVarLengthArray>

#include <algorithm>

namespace tavrin::models {

namespace {

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

bool wordMatches(QStringView word, QStringView query, int k)
{
    if (boundedEditDistance(word, query, k) <= k)
        return true;
    // A query with typos may still be the start of a longer word.
    const qsizetype from = std::max<qsizetype>(1, query.size() - k);
    // Prefixes whose length differs from the query's by more than k cannot match, and the whole
    // word was tried above. For "repot" with k 1 against "reporting", lengths 4 to 6 are tried,
    // and "repo" already fits with one edit.
    const qsizetype to = std::min<qsizetype>(word.size() - 1, query.size() + k);
    for (qsizetype j = from; j <= to; ++j) {
        if (boundedEditDistance(word.left(j), query, k) <= k)
            return true;
    }
    return false;
}

} // namespace

int allowedTypos(qsizetype queryLength)
{
    if (queryLength <= 3)
        return 0;
    if (queryLength <= 6)
        return 1;
    return 2;
}

bool fuzzyContains(QStringView text, QStringView query)
{
    if (query.isEmpty() || text.contains(query))
        return true;
    const int k = allowedTypos(query.size());
    if (k == 0)
        return false;
    qsizetype begin = -1;
    // Runs one step past the last character, so that a word ending with the text is closed and
    // compared too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool inWord = i < text.size() && isWordChar(text.at(i));
        if (inWord && begin < 0) {
            begin = i;
        } else if (!inWord && begin >= 0) {
            if (wordMatches(text.mid(begin, i - begin), query, k))
                return true;
            begin = -1;
        }
    }
    return false;
}

int boundedEditDistance(QStringView a, QStringView b, int k)
{
    if (k < 0)
        throw InvalidArgument(QStringLiteral("The edit bound must not be negative"));
    if (a == b)
        return 0;
    // Each insertion or deletion changes the length by one, so the gap is a lower bound for the
    // distance.
    const qsizetype gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (gap > k)
        return k + 1;
    if (a.isEmpty())
        return static_cast<int>(b.size());
    if (b.isEmpty())
        return static_cast<int>(a.size());

    const qsizetype width = b.size() + 1;
    // Two rows are enough, as a cell depends only on its own row and the one before.
    QVarLengthArray<int, 64> rows(2 * width);
    int* previous = rows.data();
    int* current = rows.data() + width;
    for (qsizetype j = 0; j < width; ++j)
        previous[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        int rowMin = current[0];
        const QChar ca = a.at(i - 1);
        for (qsizetype j = 1; j < width; ++j) {
            const int substitution = previous[j - 1] + (ca == b.at(j - 1) ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            rowMin = std::min(rowMin, current[j]);
        }
        // The smallest value of a row never falls in later rows, so the end result must also be
        // above k.
        if (rowMin > k)
            return k + 1;
        std::swap(previous, current);
    }
    // The swap has made the last filled row the previous one. Its final cell may still be above k.
    return previous[width - 1];
}

QString fileNameOf(const QString& path)
{
    // Taking the later of the two separators handles mixed paths: "a/b\c.txt" gives "c.txt". A
    // path ending in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

} // namespace tavrin::models
