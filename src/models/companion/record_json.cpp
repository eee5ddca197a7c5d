/*
 * Turns JSON numbers into whole numbers, checking the range before the conversion because casting
 * a double that does not fit qint64 is undefined. Two smaller helpers treat a null member and
 * empty stored text as missing.
 */
#include "models/companion/record_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavrin::models::detail {

using json::Json;

std::optional<qint64> truncatedInteger(const Json& value)
{
    if (value.is_number_integer()) {
        // The unsigned kind also counts as integer, and a value above the qint64 maximum would
        // wrap if read as signed.
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return qint64(u);
        }
        return value.get<qint64>();
    }
    if (!value.is_number_float())
        return std::nullopt;
    // NaN passes through trunc and fails both comparisons below, so it gives nothing.
    const double d = std::trunc(value.get<double>());
    // 2^63 itself does not fit; -2^63 does.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return std::nullopt;
    return qint64(d);
}

std::optional<qint64> clampedInteger(const Json& value, qint64 lo, qint64 hi)
{
    if (value.is_number_integer()) {
        if (auto v = truncatedInteger(value))
            return std::clamp(*v, lo, hi);
        return hi; // an unsigned integer beyond the qint64 range
    }
    if (!value.is_number_float())
        return std::nullopt;
    const double d = value.get<double>();
    if (std::isnan(d))
        return lo;
    if (d <= double(lo))
        return lo;
    if (d >= double(hi))
        return hi;
    // The cast comes after the bounds are ruled out; 2.9 in 0..10 gives 2, and the clamp catches a
    // bound that double() rounded.
    return std::clamp(qint64(std::trunc(d)), lo, hi);
}

const Json* given(const Json& obj, std::string_view key)
{
    const Json* v = json::member(obj, key);
    return v && !v->is_null() ? v : nullptr;
}

std::optional<Json> parseStored(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return json::tryParse(*text);
}

} // namespace tavrin::models::detail
