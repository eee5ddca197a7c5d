#pragma once

// Puts the chosen colour variant of the app's icon on the main window and
// the tray: the icon file is copied out of the app's assets into the
// application-support folder once per id ("app_icons/v1-ocean.ico") and
// handed to the window, then to the tray.

#include "platform/base/async.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tavrin {

class AppIcon {
public:
    // Each takes the icon file's path and throws when it cannot use it.
    using Setter = std::function<void(const QString& path)>;

    // The catalogue's ids, "default" first.
    static const QStringList& ids();
    // An id of the catalogue, else "default".
    static QString known(const QString& iconId);
    // "app_icons/v1-<id>.ico" under the application-support folder; empty
    // without one.
    static QString copyPath(const QString& iconId);

    // Never fails; an id applied last is not applied again, also when that
    // attempt failed.
    static Task<void> apply(QString iconId);

    // The window's setter; by default every window of the app takes the icon.
    static void setWindowSetter(Setter setter);
    // The tray's port (the app's presence in the tray sets it); none: no
    // tray to change.
    static void setTraySetter(Setter setter);
    // Forgets the id applied last (tests).
    static void _forget();
};

} // namespace tavrin
