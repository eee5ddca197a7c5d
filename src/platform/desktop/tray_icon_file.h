#pragma once

// The tray icon as a file: the tray service takes a path.

#include <QImage>
#include <QString>

#include <functional>

namespace tavrin::desktop {

// The file "tavrin_pro_tray.ico" in the per-user cache folder. An existing
// file is used unchanged; otherwise the image is written to a temporary file
// beside it and renamed into place, so no reader sees half a file and no
// other user's file in a shared folder is taken for ours. Throws when the
// folder or the file cannot be written.
QString trayIconPath(const std::function<QImage()>& draw, const QString& folder = {});

} // namespace tavrin::desktop
