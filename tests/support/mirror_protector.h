#pragma once

#include "models/companion/companion_secrets.h"

#include <algorithm>

namespace tavrin::test {

// Reverses the text: enough to tell sealed from clear, and it opens again.
class MirrorProtector final : public models::SecretProtector {
public:
    QString seal(const QString& secret) const override
    {
        QString out = secret;
        std::reverse(out.begin(), out.end());
        return out;
    }
    std::optional<QString> open(const QString& sealed) const override { return seal(sealed); }
};

} // namespace tavrin::test
