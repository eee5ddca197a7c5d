// The strict number readers: the prefix scan agrees with the whole-text
// reader, and every finite value reads back from its shortest text.
#include "fuzz_support.h"

#include "platform/text/number_text.h"

#include <cmath>

using namespace tavrin;

// Puts one text through the prefix scan, the decimal reader and the integer reader in turn and
// compares their answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    const qsizetype prefix = scanDecimalPrefix(input);
    fuzz::check(prefix >= 0 && prefix <= input.size(), "prefix outside the text");
    const auto whole = readStrictDecimal(input);
    // An empty text has prefix 0 and size 0, so equal lengths alone would demand a value; prefix >
    // 0 makes refusal the right answer there.
    fuzz::check(whole.has_value() == (prefix > 0 && prefix == input.size()), "prefix and reader disagree", input);
    if (prefix > 0)
        fuzz::check(readStrictDecimal(QStringView(input).left(prefix)).has_value(), "prefix does not read", input);
    // NaN never equals itself, so only finite values can take the equality test below.
    if (whole && std::isfinite(*whole)) {
        const QString shortest = formatShortest(*whole);
        const auto back = readStrictDecimal(shortest);
        // -0.0 == 0.0 holds, so the sign bits are compared as well to catch a lost minus.
        fuzz::check(back && *back == *whole && std::signbit(*back) == std::signbit(*whole),
                    "shortest text does not read back", shortest);
        for (int decimals : {0, 2, 20})
            (void)formatFixed(*whole, decimals);
    }
    if (const auto integer = readStrictInteger(input)) {
        fuzz::check(whole.has_value(), "an integer that is not a decimal", input);
        fuzz::check(readStrictInteger(QString::number(*integer)) == integer, "integer does not read back", input);
    }
    return 0;
}
