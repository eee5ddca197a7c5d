/*
 * Recognises web scene keys by prefix; the two store operations finish without doing any work.
 */
#include "platform/files/web_scenes.h"

namespace tavrin {

bool isWebSceneKey(const QString& key) { return key.startsWith(QLatin1String("web:")); }

Task<std::optional<WebSceneBytes>> webSceneGet(QString) { co_return std::nullopt; }

Task<void> webSceneDelete(QString) { co_return; }

} // namespace tavrin
