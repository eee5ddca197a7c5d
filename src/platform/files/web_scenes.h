#pragma once

// Web scenes: backgrounds whose bytes live in a separate byte store. This
// desktop build has no such store, so no scene ever has bytes.

#include "platform/base/async.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrin {

using WebSceneBytes = QByteArray;

// Whether a background key names a web scene: it starts with "web:"
// (case counts).
bool isWebSceneKey(const QString& key);

// Always none here.
Task<std::optional<WebSceneBytes>> webSceneGet(QString key);
// Deletes a scene's bytes from the store; there are none here, so it
// completes at once.
Task<void> webSceneDelete(QString key);

} // namespace tavrin
