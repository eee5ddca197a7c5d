#pragma once

// The one check the sign-in forms make of a typed address before they send
// anything: the account service judges the rest.

#include <QString>

namespace tavrin::models {

struct AuthInput {
    // Trimmed: no space inside, at least 3 characters, exactly one "@" that
    // is neither first nor last.
    static bool looksLikeEmail(const QString& text);
};

} // namespace tavrin::models
