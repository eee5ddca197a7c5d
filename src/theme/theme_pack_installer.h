#pragma once

// The installed packs (one folder per pack under "themes" in the
// application-support folder), the online catalogue, and the user actions
// of the theme picker.

#include "platform/async.h"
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
// The copy is checked in a staging folder first, so a failed reinstall
// keeps the old copy.
Task<ThemePack> installFrom(QString folder);
// Deletes themes/<id> when it exists; an id that is not a plain folder
// name is ignored.
Task<void> uninstall(QString id);

} // namespace ThemePackInstaller

// The catalogue at "<base>/themes/catalog.json": at most 60 entries, each
// manifest on the catalogue's host, fetched one after another with 8 s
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
// removed pack was the active one. Answers "Removed "<name>"".
Task<QString> removeThemePack(ProviderContainer& container, ThemePack pack, bool wasActive);

} // namespace tavrin::theme
