#pragma once

// The rows keep absolute paths to the files of the application-support
// folder (attachments, voice notes, scene photos and videos, thumbnails).
// A backup restored into another folder (another machine, user name or
// data home) moves those files; these find the folder the paths were
// written under and point them at the one the backup lands in.

#include <QSet>
#include <QString>
#include <QStringList>

namespace tavrin::exchange {

// The folders, other than `folder`, under which text columns of the
// database at `databasePath` name a file that `files` holds (names
// relative to the folder, "/" between segments). Fails with Error when
// the database cannot be read.
QStringList formerDataFolders(const QString& databasePath, const QString& folder, const QSet<QString>& files);

// Rewrites, in every text column, each path under one of the former
// folders to the same path under `folder`, in one transaction. The number
// of values changed; Error when the database cannot be written.
int rebaseStoredPaths(const QString& databasePath, const QString& folder, const QSet<QString>& files);

} // namespace tavrin::exchange
