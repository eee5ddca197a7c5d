/*
 * Accepts a typed address by shape alone, after trimming: "a@b" passes, while "@ab", "ab@" and "a
 * b@c" do not.
 */
#include "models/online/auth_input.h"

namespace tavrin::models {

bool AuthInput::looksLikeEmail(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() < 3 || t.contains(QLatin1Char(' ')) || t.count(QLatin1Char('@')) != 1)
        return false;
    const qsizetype at = t.indexOf(QLatin1Char('@'));
    return at > 0 && at < t.size() - 1;
}

} // namespace tavrin::models
