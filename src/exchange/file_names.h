#pragma once

// The part of a proposed file name that comes from user text.

#include <QString>

namespace tavrin::exchange {

inline constexpr int kFileSafeLength = 60;

// Path and wildcard characters and control characters become "-"; trimmed,
// then cut to 60 UTF-16 units without splitting a surrogate pair.
QString fileSafe(const QString& text);

} // namespace tavrin::exchange
