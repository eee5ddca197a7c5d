/*
 * Provides the tray icon's path, drawing and encoding the icon only when no file is there yet.
 * Because an existing file ends the work early, a changed drawing shows up only once that file is
 * gone.
 */
#include "platform/desktop/tray_icon_file.h"

#include "platform/base/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>

namespace tavrin::desktop {

QString trayIconPath(const std::function<QImage()>& draw, const QString& folder)
{
    const QString dir = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : folder;
    // The standard location may be a folder that does not exist yet; mkpath() makes it with its
    // parents and also succeeds when it is there.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        throw BadState(QStringLiteral("no cache folder for the tray icon"));
    const QString path = QDir(dir).filePath(QStringLiteral("tavrin_pro_tray.ico"));
    if (QFileInfo(path).isFile())
        return path;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw BadState(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
    QImageWriter writer(&file, "ico");
    if (!writer.write(draw())) {
        // Drops the temporary file, so no broken icon is left for the next call to accept as
        // finished.
        file.cancelWriting();
        throw BadState(QStringLiteral("cannot write the tray icon: ") + writer.errorString());
    }
    if (!file.commit())
        throw BadState(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
    return path;
}

} // namespace tavrin::desktop
