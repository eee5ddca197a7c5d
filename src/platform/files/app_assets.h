#pragma once

// The content the build makes beside the program (sounds now, images and
// tracks later): "assets/" + a key such as "sfx/chime_0.wav" under the
// program's own folder. Tests point the lookup at a folder of their own.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrin::files {

// The folder that holds the assets: the one set last, else "assets" beside
// the running program.
QString appAssetFolder();
// An empty folder puts the lookup back beside the program.
void setAppAssetFolder(const QString& folder);

// The bytes of the asset under `key` (a relative path with "/" between its
// parts); nothing when it is missing or unreadable, and for a key that is
// absolute, empty or climbs out of the folder ("..").
std::optional<QByteArray> readAppAsset(const QString& key);

// The asset under `key` copied to `name` (such as "sfx/v3-blip.wav") in the
// application-support folder, its folder made and the bytes written whole,
// unless a file longer than `staleBytes` is already there: a shorter one was
// cut short. The copy's path, or nothing when there is no support folder,
// the asset is missing or empty, or the copy fails.
std::optional<QString> copyAppAsset(const QString& key, const QString& name, qint64 staleBytes = 0);

} // namespace tavrin::files
