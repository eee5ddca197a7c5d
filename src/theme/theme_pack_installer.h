#pragma once

// The installed packs (one folder per pack under "themes" in the
// application-support folder), the online catalogue, and the user actions
// of the theme picker.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "theme/theme_pack.h"
#include "theme/theme_pack_manifest.h"
#include "theme/theme_pack_providers.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tavrin::theme {

namespace ThemePackInstaller {

// "themes" in the application-support folder, created when missing.
Task<QString> themesDir();
// Every sub-folder holding a "theme.json" that parses, in listing order; a
// manifest that fails to parse is skipped, a file that cannot be read fails
// the load.
Task<QList<ThemePack>> loadInstalled();
// Copies the folder's plain files (no sub-folders, no links) into
// themes/<id>, replacing an earlier copy; throws ThemePackFormatException.
// The copy is checked in a staging folder first, and an earlier copy is
// moved aside until the new one is in place, so a failed reinstall keeps it.
Task<ThemePack> installFrom(QString folder);

// Checks a folder in its final place (parses its manifest there).
using FolderCheck = std::function<Task<ThemePack>(QString folder)>;
// Puts `staged` in the place of `target`: what was at `target` is first
// moved into the empty folder `aside`, and put back when the new copy cannot
// be moved in or fails `check`. Throws the failure.
Task<ThemePack> replaceFolder(QString staged, QString target, QString aside, FolderCheck check);

// Deletes the folder the pack was read from (ThemePack::folder), whatever id
// its manifest names; a pack without a folder deletes nothing. Throws Error
// when the folder is not directly in the themes folder or cannot be deleted
// entirely.
Task<void> uninstall(ThemePack pack);

} // namespace ThemePackInstaller

// The catalogue at "<base>/themes/catalog.json": at most 60 entries, each
// manifest on the catalogue's host (https, or http on loopback), fetched one after another with 8 s
// time-outs; bad entries are skipped, a bad catalogue gives none. Never
// throws. An empty base sends nothing.
Task<QList<RemoteTheme>> fetchRemoteThemes(QString base);

// Asks for a folder; none when the user cancelled.
using FolderPicker = std::function<Task<std::optional<QString>>()>;

// The picker's "Install theme…" action: installs, reloads the installed
// list and makes the pack active. Answers the notice to show for 4 s
// ("Installed "<name>"" or "Couldn't install that pack: <why>"), or none
// when the user cancelled.
Task<std::optional<QString>> installThemePack(ProviderContainer& container, FolderPicker pickFolder);
// The picker's remove action; returns the app to the default pack when the
// removed pack was the active one. Answers "Removed "<name>"", or
// "Couldn't remove "<name>": <why>" when the folder could not be deleted
// (the active pack then stays).
Task<QString> removeThemePack(ProviderContainer& container, ThemePack pack, bool wasActive);

} // namespace tavrin::theme
