/*
 * Reads a cell's text as a number and orders the results. The text is tried as a 64-bit integer
 * first and as a double after that, so whole numbers keep all their digits. compareNumbers builds
 * on operator< and adds a place for NaN, which the operator alone cannot order.
 */
#include "models/tasks/cell_number.h"

#include "platform/text/number_text.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tavrin::models {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Optional sign, then decimal digits, or "0x" and hex digits; the int64 range.
std::optional<qint64> readWhole(QStringView text)
{
    if (const std::optional<qint64> n = readStrictInteger(text))
        return n;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        text = text.mid(1);
    }
    // At least one digit must follow the prefix, so "0x" alone is refused.
    if (text.size() < 3 || text[0] != u'0' || (text[1] != u'x' && text[1] != u'X'))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const QChar c : text.mid(2)) {
        // One more digit shifts the value by four bits, so it must still fit in the lower 60.
        // Leading zeros do not count against this.
        if (!isHexDigit(c) || magnitude > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::nullopt;
        // Setting bit 0x20 turns a capital into its small letter: "F" becomes "f", 5 places after
        // "a", giving 15.
        const int digit = c <= u'9' ? c.unicode() - u'0' : (c.unicode() | 0x20) - u'a' + 10;
        magnitude = (magnitude << 4) | std::uint64_t(digit);
    }
    constexpr std::uint64_t limit = std::uint64_t(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > limit + 1)
            return std::nullopt;
        // The negative range reaches one further than the positive. That lowest value is returned
        // directly, because its magnitude does not fit in a qint64 to be negated.
        return magnitude == limit + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (magnitude > limit)
        return std::nullopt;
    return qint64(magnitude);
}

// The decimal grammar, plus a point with no digits after it ("5.", "1.e3")
// and the words NaN and Infinity with an optional sign.
std::optional<double> readDecimal(QStringView text)
{
    if (const std::optional<double> d = readStrictDecimal(text))
        return d;
    QStringView body = text;
    bool negative = false;
    if (!body.isEmpty() && (body[0] == u'+' || body[0] == u'-')) {
        negative = body[0] == u'-';
        body = body.mid(1);
    }
    if (body == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (body == u"Infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    const qsizetype point = text.indexOf(u'.');
    // A digit must stand right before the point, which rules out "." and "-.".
    if (point > 0 && text[point - 1] >= u'0' && text[point - 1] <= u'9'
        && (point + 1 == text.size() || text[point + 1] == u'e' || text[point + 1] == u'E')) {
        // Dropping the bare point leaves the value unchanged and gives a form without it: "1.e3"
        // becomes "1e3", "-5." becomes "-5".
        const QString joined = text.left(point).toString() + text.mid(point + 1).toString();
        return readStrictDecimal(joined);
    }
    return std::nullopt;
}

} // namespace

bool CellNumber::isNaN() const { return !whole && std::isnan(real); }

std::optional<CellNumber> CellNumber::read(QStringView text)
{
    if (const std::optional<qint64> n = readWhole(text))
        return of(*n);
    if (const std::optional<double> d = readDecimal(text))
        return of(*d);
    return std::nullopt;
}

bool operator<(const CellNumber& a, const CellNumber& b)
{
    if (a.whole && b.whole)
        return a.integer < b.integer;
    // Long double holds every int64 exactly.
    const long double x = a.whole ? (long double)a.integer : (long double)a.real;
    const long double y = b.whole ? (long double)b.integer : (long double)b.real;
    return x < y;
}

int compareNumbers(const CellNumber& a, const CellNumber& b)
{
    // NaN sorts after every number and equals another NaN. With operator< alone it would seem
    // equal to everything, which is no consistent order for sorting.
    if (a.isNaN() || b.isNaN())
        return int(a.isNaN()) - int(b.isNaN());
    if (a < b)
        return -1;
    return b < a ? 1 : 0;
}

} // namespace tavrin::models
