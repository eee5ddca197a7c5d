#pragma once

// The theme picker's install and remove actions with their snack bars: the
// notice shows for 4 s when the picker is still shown once the work is done.

#include "platform/base/async.h"
#include "theme/theme_pack_installer.h"

#include <QPointer>
#include <QWidget>

namespace tavrin::widgets {

// "Install theme…": asks for a folder, installs it and makes it active.
Task<void> installThemePackIn(QPointer<QWidget> view, theme::FolderPicker pickFolder);
// The per-pack remove button.
Task<void> removeThemePackIn(QPointer<QWidget> view, theme::ThemePack pack, bool wasActive);
// The platform's folder picker, over `parent`.
theme::FolderPicker platformFolderPicker(QPointer<QWidget> parent);

} // namespace tavrin::widgets
