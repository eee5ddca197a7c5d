#pragma once

// The number in a table cell or property value, as the collection table reads
// it: a whole number when the text is one, else a decimal number.

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace tavrin::models {

// Whole numbers stay whole, so that sums of large counts stay exact.
struct CellNumber {
    bool whole = true;
    qint64 integer = 0;
    double real = 0;

    double value() const { return whole ? double(integer) : real; }
    bool isNaN() const;
    static CellNumber of(qint64 n) { return {true, n, 0}; }
    static CellNumber of(double d) { return {false, 0, d}; }

    // A whole number (optional sign, then decimal digits or "0x" and hex
    // digits, within the int64 range), else a decimal number (the strict
    // grammar, a point with no digits after it such as "5.", and NaN or
    // Infinity with an optional sign). No surrounding white space.
    static std::optional<CellNumber> read(QStringView text);
};

// Exact across whole and decimal numbers; false whenever a NaN takes part.
bool operator<(const CellNumber& a, const CellNumber& b);

// A total order, negative, zero or positive, in which NaN comes after every
// other number and equals itself.
int compareNumbers(const CellNumber& a, const CellNumber& b);

} // namespace tavrin::models
