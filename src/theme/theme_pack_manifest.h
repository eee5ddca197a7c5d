#pragma once

// The reader of "theme.json", the manifest of installed and online packs.
// It stops at the first fault with a ThemePackFormatException whose text
// names the key; nothing is half-built.

#include "platform/base/async.h"
#include "platform/base/errors.h"
#include "theme/theme_pack.h"

#include <QString>

namespace tavrin::theme {

class ThemePackFormatException : public FormatError {
public:
    using FormatError::FormatError;
};

namespace ThemePackManifest {

// True for a base that begins with "https://" or "http://".
bool isRemote(const QString& base);

// The pack the text describes. `base` is the pack folder (local image paths
// must name files inside it, compared after resolving links) or the URL of
// the folder holding an online manifest.
Task<ThemePack> parse(QString text, QString base);

} // namespace ThemePackManifest

} // namespace tavrin::theme
