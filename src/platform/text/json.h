#pragma once

#include <QString>
#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::json {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects that is written or read; deeper
// values are refused with a FormatError, so whatever we write reads back.
inline constexpr int kMaxDepth = 512;

// Compact text, no spaces at all: {"a":1,"b":[1,2]}.
// Integers in plain decimal, reals as formatShortest writes them, strings
// with only '"', '\\' and control characters escaped (short forms for
// \b \f \n \r \t, else \u00xx) and everything else as raw UTF-8; bytes that
// are not valid UTF-8 are written as U+FFFD. Throws FormatError for NaN or
// infinities, binary values and nesting deeper than kMaxDepth.
std::string write(const Json& value);

// Two-space indentation, one entry per line, ": " between key and value,
// empty arrays and objects as [] and {}; no newline at the end.
std::string writeIndented(const Json& value);

QString writeQ(const Json& value);
QString writeIndentedQ(const Json& value);

// A real number as text: formatShortest ("40.0", "1e-7", "NaN", "Infinity").
QString formatDouble(double value);
// An integer or real JSON number as text; FormatError for other values.
QString formatNumber(const Json& value);

// A JSON string holding text as UTF-8; unpaired surrogates become U+FFFD.
Json fromQString(const QString& text);
// The text of a JSON string; FormatError for other values.
QString toQString(const Json& value);

// Reads one JSON value, surrounded by optional whitespace. Throws FormatError
// ("invalid JSON at offset N", "text is not valid UTF-8 at offset N", or too
// deep nesting). Integers stay integers and reals stay reals ("1.0" is a
// real); integers beyond the qint64 range become reals. A repeated key keeps
// its first place and its last value. An escaped unpaired surrogate
// ("\ud800" alone) reads as U+FFFD.
Json parse(std::string_view utf8);
Json parse(const char* utf8);
Json parse(const QByteArray& utf8);
Json parse(const QString& text);

std::optional<Json> tryParse(std::string_view utf8);
std::optional<Json> tryParse(const char* utf8);
std::optional<Json> tryParse(const QByteArray& utf8);
std::optional<Json> tryParse(const QString& text);

// Tolerant reading of object members: each gives nothing when obj is not an
// object, lacks key, or holds a value of another kind there.
const Json* member(const Json& obj, std::string_view key);
std::optional<QString> stringAt(const Json& obj, std::string_view key);
// Any JSON number, integer or real.
std::optional<double> numberAt(const Json& obj, std::string_view key);
// Integers only: a real such as 1.0 is not an integer.
std::optional<qint64> intAt(const Json& obj, std::string_view key);
std::optional<bool> boolAt(const Json& obj, std::string_view key);

} // namespace tavrin::json
