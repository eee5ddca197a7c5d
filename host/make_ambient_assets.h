#pragma once

#include <QDir>

// The ambient recordings (audio/, MP3 through Debian's lame) and the
// companion's MIDI tracks (companion/music/). False after printing what failed.
bool makeAmbientAssets(const QDir& root);
