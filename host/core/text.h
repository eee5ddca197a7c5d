#pragma once

// Text conversions of the host program, kept apart from the Windows headers
// so that they build and run anywhere.

#include <cstddef>
#include <string>
#include <vector>

namespace host {

// Longest argument handed on, in UTF-16 code units; longer ones are cut.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// UTF-8 of a null-terminated UTF-16 string (null gives ""). Invalid UTF-16,
// such as an unpaired surrogate, gives "" for the whole string.
std::string Utf16ToUtf8(const char16_t* text);

// The arguments after the program's name, each as UTF-8; one that cannot be
// converted stays in its place as "".
std::vector<std::string> ArgumentsUtf8(int count, const char16_t* const* arguments);

} // namespace host
