#pragma once

// The app's own copies of the files a user attaches: the folder
// "attachments" in the application-support folder. The stored path is a
// file's only reference; there is no index.

#include "platform/base/async.h"

#include <QString>

#include <optional>

namespace tavrin {

class AttachmentStore {
public:
    // A regular file is there (or a link to one); folders, pipes and devices
    // are not files, and a failing check answers false.
    static bool exists(const QString& path);

    // Copies the file into the store and gives the copy's path: the first 8
    // characters of blockId and "_" (when given), the source's base name,
    // "-", the time in milliseconds, "-<n>" on a clash, the extension. The
    // source path comes back unchanged when it is no file or any file-system
    // step fails.
    static Task<QString> keep(QString source, std::optional<QString> blockId = std::nullopt);

    // "<application-support>/attachments".
    static QString folder();

    // The file's own name, as the user knew it: for a copy in the store, its
    // name without the owner prefix, time stamp and counter keep added;
    // for any other path its last component ("/" and "\" both separate).
    static QString displayName(const QString& path);

    // Whether a segment of the path (split at the current platform's
    // separators) is exactly "attachments"; the disk is not looked at.
    static bool isManaged(const QString& path);

    // The stored name before the counter; separators and dot segments are
    // taken out of the owner prefix, so the name stays one file name.
    static QString _baseName(const QString& source, const std::optional<QString>& blockId, qint64 millis);
};

// Shows the file in the platform's file manager; false, with a debug line,
// when the file is missing or the file manager does not start.
Task<bool> revealFile(QString path);

} // namespace tavrin
