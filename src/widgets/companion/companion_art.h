#pragma once

// The companion's sprite sheet and atlas, drawn by code at build time: a
// small pixel-art bunny in white and light greys (the coat colour tints it
// when it is drawn) in every pose its sequences name.

#include <QByteArray>
#include <QDir>
#include <QImage>

namespace tavrin::widgets::companion {

struct CompanionArt {
    QImage sheet;         // ARGB32
    QByteArray atlasJson; // the atlas for the sheet, UTF-8 JSON
};

// The same bytes on every run.
CompanionArt drawCompanionArt();

// Writes "companion/companion_atlas.png" and ".json" under root, leaving a
// file whose bytes are already right alone; false when a write fails.
bool writeCompanionArt(const QDir& root);

} // namespace tavrin::widgets::companion
