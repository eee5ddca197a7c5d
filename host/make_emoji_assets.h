#pragma once

#include <QDir>

// The speech bubble's emoji images (companion/emoji/<code>.webp), drawn
// from the system's colour emoji font. False after printing what failed.
bool makeEmojiAssets(const QDir& root);
