#pragma once

// Small readers shared by the settings-row records: numbers turned into
// whole numbers with a range check, and stored column text parsed without
// ever throwing.

#include "platform/text/json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace tavrin::models::detail {

// A JSON number (integer or real) truncated toward zero; nothing for any
// other kind and for a real outside the qint64 range (1e300 is not a whole
// number we can hold).
std::optional<qint64> truncatedInteger(const json::Json& value);

// A JSON number clamped into lo..hi and then truncated toward zero; nothing
// for any other kind. Never out of range, whatever the magnitude.
std::optional<qint64> clampedInteger(const json::Json& value, qint64 lo, qint64 hi);

// The member's value when it is present and not null.
const json::Json* given(const json::Json& obj, std::string_view key);

// The stored text parsed as JSON; nothing for no text, the empty text and
// text that is not JSON.
std::optional<json::Json> parseStored(const std::optional<QString>& text);

} // namespace tavrin::models::detail
