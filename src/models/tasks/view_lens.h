#pragma once

// The saved view settings of a collection or a saved filter: which workspace
// view, which board grouping, which table sort column and direction.

#include "platform/text/json.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace tavrin::models {

struct ViewLens {
    std::optional<QString> view;     // "v": timeline, board, table, month, gallery
    std::optional<QString> grouping; // "g": day, priority, state, tag, property
    std::optional<QString> sort;     // "s": the table's sort column key
    std::optional<bool> descending;  // "d"

    bool operator==(const ViewLens&) const = default;

    bool isEmpty() const { return !view && !grouping && !sort && !descending; }

    // Only the values that are set, in the order "v", "g", "s", "d"; the
    // empty lens writes {}.
    json::Json toJson() const;
    // Reads an object's "v", "g", "s" (text or null) and "d" (boolean or
    // null). Throws FormatError for a value of another kind, or when value is
    // not an object: a lens we cannot read is never mistaken for no lens.
    static ViewLens fromJson(const json::Json& value);

    // Nothing for no text, empty text, malformed JSON, a value that is not an
    // object, or an object with none of the four values; FormatError from
    // fromJson for a value of the wrong kind.
    static std::optional<ViewLens> decode(const std::optional<QString>& text);
    // Nothing for the empty lens, else the compact JSON text of toJson.
    static std::optional<QString> encode(const ViewLens& lens);

    // The set parts in words, joined by ", ": "Board, by status, by due,
    // descending"; the empty lens gives the empty text.
    static QString describe(const ViewLens& lens);
    // "by day", "by priority", "by status" for state, "by tag", else "by "
    // and the stored value.
    static QString _groupingLabel(const QString& grouping);
};

std::size_t qHash(const ViewLens& lens, std::size_t seed = 0) noexcept;

} // namespace tavrin::models
