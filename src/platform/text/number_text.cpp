/*
 * Converts between decimal text and numbers, leaving the digits to from_chars and to_chars and
 * adding its own grammar, range handling and layout. Reading first checks that the whole text
 * matches, then converts an ASCII copy; a real outside the double range is settled as infinity or
 * zero, while an integer that doesn't fit gives nothing. Writing either lays out the shortest
 * digits that read back to the same value or rounds to a fixed number of decimals, and the fixed
 * form falls back to the shortest one for huge or non-finite values. No state is shared between
 * calls.
 */
#include "platform/text/number_text.h"

#include "platform/base/errors.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tavrin {

namespace {

bool isDigit(QChar c)
{
    // QChar::isDigit would also accept digits of other scripts, which the narrowing cast in
    // asciiWithoutPlus would garble.
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

qsizetype skipDigits(QStringView text, qsizetype i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

bool isSign(QChar c)
{
    return c == u'+' || c == u'-';
}

// The matched text is plain ASCII; from_chars wants bytes without a "+".
std::string asciiWithoutPlus(QStringView text)
{
    // Only a leading plus has to go; from_chars accepts one in an exponent, as in "1e+5".
    if (!text.isEmpty() && text[0] == u'+')
        text = text.mid(1);
    std::string out;
    out.resize(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>(text[i].unicode());
    return out;
}

// from_chars leaves the value alone when it falls outside the double range;
// decide between overflow and underflow from the decimal magnitude.
double outOfRangeValue(const std::string& s)
{
    const bool negative = !s.empty() && s[0] == '-';
    std::size_t i = negative ? 1 : 0;
    // Position of the first non-zero digit relative to the point.
    long long magnitude = 0;
    bool seenNonZero = false;
    bool afterPoint = false;
    // Leaves magnitude such that the number before its exponent lies from 10^(magnitude-1) up to
    // 10^magnitude: "123" gives 3 and "0.001" gives -2.
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            afterPoint = true;
            continue;
        }
        if (!seenNonZero) {
            if (s[i] != '0') {
                seenNonZero = true;
                if (!afterPoint)
                    magnitude = 1;
            } else if (afterPoint) {
                --magnitude;
            }
        } else if (!afterPoint) {
            ++magnitude;
        }
    }
    long long exponent = 0;
    if (i < s.size()) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            expNegative = s[i++] == '-';
        for (; i < s.size(); ++i) {
            // Stops growing once past a billion, so an exponent of any length can't overflow.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (s[i] - '0');
        }
        if (expNegative)
            exponent = -exponent;
    }
    // The value is known to be out of range, so the sign of the sum is enough: "1e400" gives 401
    // and infinity, "1e-400" gives -399 and zero.
    const double result = (seenNonZero && magnitude + exponent > 0)
        ? std::numeric_limits<double>::infinity()
        : 0.0;
    // The sign survives underflow too: "-1e-400" becomes -0.0.
    return negative ? -result : result;
}

} // namespace

// Returns the length of the longest number at the start, or 0 if there is none. "5." gives 1, ".5"
// gives 2 and "1e+" gives 1.
qsizetype scanDecimalPrefix(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && isSign(text[i]))
        ++i;
    const qsizetype intStart = i;
    i = skipDigits(text, i);
    const bool hasInt = i > intStart;
    // Stays 0 until a digit is found, so a lone sign or point matches nothing.
    qsizetype end = hasInt ? i : 0;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype fracStart = i + 1;
        const qsizetype fracEnd = skipDigits(text, fracStart);
        if (fracEnd > fracStart) {
            i = fracEnd;
            end = i;
        }
    }
    if (end == 0)
        return 0;
    i = end;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && isSign(text[j]))
            ++j;
        const qsizetype expEnd = skipDigits(text, j);
        // An exponent counts only with at least one digit; in "2em" just the "2" matches.
        if (expEnd > j)
            end = expEnd;
    }
    return end;
}

std::optional<double> readStrictDecimal(QStringView text)
{
    // Refuses surrounding spaces and trailing text, and also "inf" and "nan", which from_chars
    // would accept.
    if (text.isEmpty() || scanDecimalPrefix(text) != text.size())
        return std::nullopt;
    const std::string s = asciiWithoutPlus(text);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range)
        return outOfRangeValue(s);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<qint64> readStrictInteger(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && isSign(text[i]))
        ++i;
    if (i == text.size() || skipDigits(text, i) != text.size())
        return std::nullopt;
    const std::string s = asciiWithoutPlus(text);
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Overflow ends here: "9223372036854775807" is read, one more gives nothing.
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return static_cast<qint64>(value);
}

void appendShortest(std::string& out, double value)
{
    // Handled before to_chars, whose "nan" and "inf" have no digits or exponent for the code below
    // to split.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // Shortest round-trip digits come from to_chars; only the layout is ours.
    char sci[32];
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char* p = sci;
    const char* end = res.ptr;
    // The sign is taken from the text, not from a comparison with zero, so -0.0 is written as
    // "-0.0".
    if (*p == '-') {
        out.push_back('-');
        ++p;
    }
    char digits[24];
    int count = 0;
    // Gathers the digits without their point: 123.45 arrives as "1.2345e+02" and leaves "12345"
    // with exponent 2.
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    int exponent = 0;
    // from_chars rejects a leading plus, so it is stepped over; a minus is left for it to read.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

    if (exponent >= -6 && exponent < 21) {
        if (exponent < 0) {
            // 0.00123 has digits "123" and exponent -3, so two zeros follow the point.
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits, static_cast<std::size_t>(count));
        } else if (count <= exponent + 1) {
            // 1500 has digits "15" and exponent 3: two zeros fill it up, and ".0" marks it as a
            // real.
            out.append(digits, static_cast<std::size_t>(count));
            out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
            out += ".0";
        } else {
            out.append(digits, static_cast<std::size_t>(exponent + 1));
            out.push_back('.');
            out.append(digits + exponent + 1, static_cast<std::size_t>(count - exponent - 1));
        }
        return;
    }
    out.push_back(digits[0]);
    if (count > 1) {
        out.push_back('.');
        out.append(digits + 1, static_cast<std::size_t>(count - 1));
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    char expText[8];
    // Written afresh because to_chars pads exponents to two digits: 1e-7 comes out as "1e-7", not
    // "1e-07".
    const auto e = std::to_chars(expText, expText + sizeof expText, exponent < 0 ? -exponent : exponent);
    out.append(expText, e.ptr);
}

QString formatShortest(double value)
{
    std::string out;
    appendShortest(out, value);
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString formatFixed(double value, int decimals)
{
    if (decimals < 0 || decimals > 20)
        throw InvalidArgument(QStringLiteral("decimals must be between 0 and 20"));
    // Below 1e21 there are at most 21 integer digits, so with sign, point and up to 21 decimals
    // the text fits buf.
    if (!std::isfinite(value) || std::fabs(value) >= 1e21)
        return formatShortest(value);

    // to_chars rounds the exact binary value correctly but sends exact halves
    // to even; halves go away from zero here. A value is an exact half at
    // `decimals` digits when it has exactly decimals + 1 fraction digits,
    // that is when it is an odd multiple of 2^-(decimals + 1).
    bool half = false;
    // Zero must stay out: its mantissa has no set bit, and the loop below would not end.
    if (value != 0) {
        int exp2 = 0;
        const double fraction = std::frexp(std::fabs(value), &exp2);
        auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
        exp2 -= 53;
        // Leaves the value as an odd number times 2^exp2. 2.5 is 5 * 2^-1, a half at 0 decimals;
        // 0.125 is 1 * 2^-3, a half at 2.
        while ((mantissa & 1) == 0) {
            mantissa >>= 1;
            ++exp2;
        }
        half = exp2 == -(decimals + 1);
    }

    char buf[64];
    if (!half) {
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        return QString::fromLatin1(buf, static_cast<qsizetype>(res.ptr - buf));
    }
    // Exact text with one more digit (a final 5): drop it and round up the rest.
    const auto res = std::to_chars(buf + 1, buf + sizeof buf, value, std::chars_format::fixed, decimals + 1);
    // The text starts one byte into buf, leaving room for a carry to add a digit in front.
    char* first = buf + 1;
    char* last = res.ptr - 1; // the 5
    if (decimals == 0)
        --last; // the point
    const bool negative = *first == '-';
    char* digitsStart = negative ? first + 1 : first;
    char* q = last - 1;
    // Adds one to the last kept digit, moving left while nines turn to zero: 0.125 at 2 decimals
    // is cut to "0.12" and becomes "0.13".
    for (;; --q) {
        if (q < digitsStart) {
            // Carried past the first digit: 9.5 -> 10.
            if (negative) {
                // The sign moves into the spare byte and the 1 takes its old place: -9.5 is by now
                // "-0" and becomes "-10".
                first[-1] = '-';
                first[0] = '1';
                --first;
            } else {
                --first;
                first[0] = '1';
            }
            break;
        }
        if (*q == '.')
            continue;
        if (*q == '9') {
            *q = '0';
            continue;
        }
        ++*q;
        break;
    }
    return QString::fromLatin1(first, static_cast<qsizetype>(last - first));
}

} // namespace tavrin
