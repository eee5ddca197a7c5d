#pragma once

// Typo-tolerant word search, and the name part of a file path.

#include <QString>
#include <QStringView>

namespace tavrin::models {

// Whether the query word occurs in the text, as a substring or as a word (or
// the start of one) within allowedTypos edits. Both are expected in lower
// case already; words are runs of a-z and 0-9.
bool fuzzyContains(QStringView text, QStringView query);

// 0 up to 3 characters, 1 up to 6, 2 beyond.
int allowedTypos(qsizetype queryLength);

// Levenshtein distance over UTF-16 code units when it is at most k, else a
// number above k (k + 1 when the search stops early). InvalidArgument for a
// negative k.
int boundedEditDistance(QStringView a, QStringView b, int k);

// The part after the last "/" or "\", or the whole path without either.
QString fileNameOf(const QString& path);

} // namespace tavrin::models
