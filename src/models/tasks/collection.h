#pragma once

// A task acting as a collection: a table of its sub-tasks whose columns are
// the rows' custom properties plus formula columns. Stored in the task row's
// collection_json column; a NULL or empty column means the task is no
// collection.

#include "models/tasks/computed_columns.h"
#include "models/tasks/view_lens.h"
#include "platform/text/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models {

struct Collection {
    static constexpr qsizetype kMaxComputed = 6;

    ViewLens lens;                   // "l"; the empty lens when none is saved
    QStringList fields;              // "f": the picked columns in the user's order
    QList<ComputedColumn> computed;  // "c": at most kMaxComputed

    // Values not given keep theirs; the lens is always kept.
    struct Changes {
        std::optional<QStringList> fields;
        std::optional<QList<ComputedColumn>> computed;
    };
    Collection copyWith(const Changes& changes) const;

    // "l" when the lens is not empty, "f" and "c" when not empty, in that
    // order; a collection with nothing set writes {}.
    json::Json toJson() const;
    // Compact JSON text of toJson.
    QString encode() const;

    // Nothing for no text, the empty text, malformed JSON or a value that is
    // not an object. Field texts are trimmed and blank or non-text ones
    // dropped; of "c" only the first kMaxComputed elements are read and the
    // unreadable ones dropped; an "l" that is not an object is the empty
    // lens. Throws FormatError for an "f" or "c" that is present and not an
    // array, and for a lens value of the wrong kind, so that a damaged
    // collection is never written back as an empty one.
    static std::optional<Collection> decode(const std::optional<QString>& text);
};

// Equal lenses, picked fields in the same order and the same computed
// columns, names and formulas included (defined in collection_filters.cpp).
bool operator==(const Collection& a, const Collection& b);
// Combines the lens and the picked fields.
std::size_t qHash(const Collection& collection, std::size_t seed = 0) noexcept;

// The collection table's columns: the picked fields in normal form (blank
// ones dropped, repeats kept), then the rows' other property names once
// each, sorted.
QStringList collectionColumns(const QStringList& pickedFields, const QStringList& rowPropertyNames);

} // namespace tavrin::models

namespace tavrin::models::TaskBlockX {

// Collection::decode of the row's collection_json (may throw FormatError);
// nothing when the task is no collection.
std::optional<Collection> collection(const data::TaskBlock& block);

} // namespace tavrin::models::TaskBlockX
