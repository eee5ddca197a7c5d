#pragma once

// The search's matching of words against a block's searchable text, exactly
// and within typos, and which words the text index can find alone.

#include "platform/time/date_time.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::state::search_words {

// "march 10 2025" of a time.
using DayText = QString (*)(const DateTime&);

// The words of a query as bits, word w at bit w. Words past the last bit
// are always open: the plain pieces only narrow the words they have bits for.
using WordBits = quint64;
constexpr int kWordBits = 63;

bool matchesAll(const QString& text, const QStringList& words);
QStringView lowered(QStringView text, QString& buffer);

WordBits openAfterPlain(const data::TaskBlock& block, const QStringList& words, DayText dayText, bool storedOnly);
bool openInRest(const data::TaskBlock& block, const QStringList& words, WordBits open, const QString* listText,
                bool storedOnly);
bool everyWordExactlyIn(const data::TaskBlock& block, const QStringList& words, DayText dayText,
                        const QString* listText = nullptr, bool storedOnly = false);

WordBits nearlyOpenAfterPlain(const data::TaskBlock& block, const QStringList& words, DayText dayText);
bool nearlyOpenInRest(const data::TaskBlock& block, const QStringList& words, WordBits open, DayText dayText,
                      const QString* listText);
bool everyWordNearlyIn(const data::TaskBlock& block, const QStringList& words, DayText dayText,
                       const QString* listText = nullptr);

bool inStoredTextOnly(const QString& word);
QStringList piecesOf(const QString& word, int k);
bool typosInStoredTextOnly(const QString& word);
QStringList typoPieces(const QString& word);
bool mayHoldWithTypos(QStringView stored, const QString& word, const QStringList& pieces);

} // namespace tavrin::state::search_words
