#pragma once

// The images theme code draws: app assets, files of installed packs, and
// the pictures the app makes itself. The built-in packs' backdrops are
// drawn at build time into the assets beside the program; where none
// ships, a plain one is drawn on first use and kept as "backdrop.webp"
// under the cache folder. The wordmark lockup is drawn on first use.

#include "theme/theme_pack.h"

#include <QImage>
#include <QString>

namespace tavrin::theme {

// The lockup's aspect: width over height.
inline constexpr double kWordmarkAspect = 6.6931034482758625;

// The product wordmark, white on transparent, 1941 x 290 px.
const QImage& wordmarkLockup();

// The image a reference names, decoded at `cacheWidth` px wide (0: full
// size); a null image when it cannot be loaded. A network image is null
// until it has arrived (NetworkThemeImages starts the load on first ask).
QImage loadThemeImage(const ThemeImageRef& ref, int cacheWidth = 0);

// The procedural backdrop of a built-in pack (960 x 540), the same on every
// call for the same pack.
QImage generatedBackdrop(const ThemePack& pack);

// Where a generated asset is written; tests point it elsewhere.
QString generatedAssetFolder();

} // namespace tavrin::theme
