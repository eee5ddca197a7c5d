#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace tavrin {

// The strict decimal grammar, the core that other number readers build on:
//
//   sign? ( digits ( "." digits )? | "." digits ) ( ( "e" | "E" ) sign? digits )?
//
// where sign is "+" or "-" and digits are one or more ASCII 0-9. Nothing else:
// no surrounding spaces, no "inf" or "nan", no hex, no separators. "1." (a point
// with no digits after it) does not match; "-", ".", "", "e5" and "1e" do not
// match either.

// Length of the longest prefix of text that matches the grammar; 0 when none
// does. "1.5e" gives 3, "1.x" gives 1, ".e5" gives 0.
qsizetype scanDecimalPrefix(QStringView text);

// The value of text when all of it matches the grammar, else nullopt.
// Correctly rounded; a magnitude beyond the double range gives ±infinity and
// one below it ±0, so callers that need a finite value check for it.
std::optional<double> readStrictDecimal(QStringView text);

// Optional "+" or "-" then ASCII digits, the whole text, within the qint64 range.
std::optional<qint64> readStrictInteger(QStringView text);

// The shortest text that reads back as exactly value: digits in plain form
// with ".0" on whole values ("40.0", "0.000001", "10000000000000000.0") while
// the decimal exponent is in [-6, 21), else exponent form ("1e-7", "1.5e-7",
// "1e+21"). "-0.0", "NaN", "Infinity" and "-Infinity" for the special values.
QString formatShortest(double value);
void appendShortest(std::string& out, double value);

// value rounded to decimals (0-20) digits after the point, from its exact
// binary value with halves away from zero (1.005 gives "1.00", 0.125 gives
// "0.13"). Magnitudes of 1e21 and more are written as formatShortest does.
// Throws InvalidArgument for decimals outside 0-20.
QString formatFixed(double value, int decimals);

} // namespace tavrin
