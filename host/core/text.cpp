/*
 * Converts UTF-16 arguments to UTF-8. Utf16ToUtf8 measures the text up to the cap, joins surrogate
 * pairs into single code points and leaves the byte layout to append; ArgumentsUtf8 applies it to
 * each argument after the first.
 */
#include "core/text.h"

namespace host {

namespace {

// Picks one to four bytes by the size of the code: 0xE9 is below 0x800 and becomes C3 A9.
void append(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool isHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

std::string Utf16ToUtf8(const char16_t* text)
{
    if (!text)
        return {};
    std::size_t length = 0;
    while (length < kMaxArgumentUnits && text[length] != 0)
        ++length;
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (isHigh(unit)) {
            // The low half must lie within the measured length too, which also keeps the read of
            // the next unit in bounds.
            if (i + 1 >= length || !isLow(text[i + 1]))
                return {};
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            append(out, code);
            ++i;
        } else if (isLow(unit)) {
            return {};
        } else {
            append(out, unit);
        }
    }
    return out;
}

std::vector<std::string> ArgumentsUtf8(int count, const char16_t* const* arguments)
{
    std::vector<std::string> out;
    if (!arguments)
        return out;
    for (int i = 1; i < count; ++i)
        out.push_back(Utf16ToUtf8(arguments[i]));
    return out;
}

} // namespace host
