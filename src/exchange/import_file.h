#pragma once

// Reading a file the user picked for an import.

#include "platform/base/async.h"

#include <QByteArray>
#include <QString>

namespace tavrin::exchange {

// Import files larger than this are refused.
inline constexpr qint64 kMaxImportBytes = qint64(64) << 20;

// The bytes as text when they are valid UTF-8 (a leading byte-order mark is
// dropped); else FormatError with the reason.
QString decodeImportText(const QByteArray& bytes);

// Reads and decodes the file off the UI thread. Throws Error when it cannot
// be read or exceeds kMaxImportBytes, FormatError when it is not UTF-8.
Task<QString> readImportFile(QString path);

} // namespace tavrin::exchange
