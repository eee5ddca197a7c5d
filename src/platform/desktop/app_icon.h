#pragma once

// Puts the chosen colour variant of the app's icon on the main window and
// the tray. For now a port that does nothing; the icons arrive with their
// picker.

#include "platform/base/async.h"

#include <QString>

namespace tavrin {

class AppIcon {
public:
    // Never fails; an icon already applied is not applied again.
    static Task<void> apply(QString iconId);
};

} // namespace tavrin
