#pragma once

// Where a theme image comes from, and the reader of nine-slice guides: a
// guide image marks the stretchable centre of a frame in pure green.

#include "platform/base/async.h"
#include "platform/base/errors.h"
#include "theme/theme_pack.h"

#include <QString>

namespace tavrin::theme {

// The image source of a reference: an app asset, a file at scale 1 or a
// network image at scale 1.
struct ThemeImageSource {
    enum class Kind { asset, file, network };
    Kind kind = Kind::asset;
    QString location;
    double scale = 1.0;

    bool operator==(const ThemeImageSource&) const = default;
};

// Throws BadState for an unset reference (a programming fault).
ThemeImageSource toProvider(const ThemeImageRef& ref);

struct SliceInsets {
    double left = 0, top = 0, right = 0, bottom = 0;

    bool operator==(const SliceInsets&) const = default;
};

class SliceGuideException : public FormatError {
public:
    using FormatError::FormatError;
};

// The fixed borders around the pixels of exactly rgb(0, 255, 0) (alpha not
// 0) in the guide image at `path`; throws SliceGuideException.
Task<SliceInsets> sliceInsetsFromGuide(QString path);
// The same over decoded bytes; `path` only names the file in the texts.
SliceInsets sliceInsetsFromGuideBytes(const QByteArray& bytes, const QString& path);

} // namespace tavrin::theme
