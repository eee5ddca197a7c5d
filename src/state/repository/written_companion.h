#pragma once

// The companion's settings this process wrote last, with their text: a
// reader that finds that text stored takes them instead of decoding every
// episode again. Safe from any thread.

#include "models/companion/companion_settings.h"

#include <QString>

#include <optional>

namespace tavrin::state {

void keepWrittenCompanion(QString text, models::CompanionSettings settings);
// The settings kept, when text is the text they were kept with.
std::optional<models::CompanionSettings> writtenCompanion(const QString& text);

} // namespace tavrin::state
