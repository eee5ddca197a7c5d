#pragma once

// Writes a file that is either whole or absent: the bytes go under the name
// with ".part" appended, are flushed, and only then take the final name, so
// a write cut short is never mistaken for a finished cache file.

#include <QByteArray>
#include <QString>

namespace tavrin::files {

// False (and no ".part" left behind) when any step fails.
bool writeWholeFile(const QString& path, const QByteArray& bytes);

} // namespace tavrin::files
