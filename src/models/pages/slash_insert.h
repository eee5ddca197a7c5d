#pragma once

// Inserting a block by typing "/" and a word in a text block: finding the
// command before the caret and ranking the kinds it names.

#include "models/pages/page_block.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::models {

struct SlashRun {
    qsizetype offset = 0; // position of the "/"
    QString query;        // between the "/" and the caret

    bool operator==(const SlashRun&) const = default;
};

inline constexpr qsizetype kMaxSlashQuery = 24;

// The slash command that ends at the caret: the nearest "/" before it on the
// same line, at the text's start or after white space, an opening bracket or
// an opening quote, followed by at most kMaxSlashQuery characters without
// white space. Nothing otherwise, also for a caret outside the text.
std::optional<SlashRun> slashRunAt(const QString& text, qsizetype caret);

namespace SlashInsert {

inline constexpr int kMaxResults = 5;

// The kinds that can be inserted this way, in enumeration order.
const QList<PageBlockKind>& offerable();
// A kind's lower-case words, its own name first; empty for kinds never
// offered.
const QStringList& wordsOf(PageBlockKind kind);
// Position in the common order (text 0 ... gallery 15); 16 for the rest.
int rank(PageBlockKind kind);
// 100 when a word equals the query, 60 when one starts with it, 20 when one
// contains it, else 0. The query is used as given (trimmed and lower-cased
// by the caller).
int score(PageBlockKind kind, const QString& query);

// At most five kinds, best first: by score, then rank, then enumeration
// order. The query is trimmed and lower-cased first; an empty query gives
// the first five kinds of the common order.
QList<PageBlockKind> matching(const QString& query);
std::optional<PageBlockKind> best(const QString& query);

} // namespace SlashInsert

} // namespace tavrin::models
