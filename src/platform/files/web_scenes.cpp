#include "platform/files/web_scenes.h"

namespace tavrin {

bool isWebSceneKey(const QString& key) { return key.startsWith(QLatin1String("web:")); }

Task<std::optional<WebSceneBytes>> webSceneGet(QString) { co_return std::nullopt; }

} // namespace tavrin
