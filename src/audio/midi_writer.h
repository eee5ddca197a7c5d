#pragma once

// Standard MIDI Files of our own making: the companion's nine tracks are
// composed here and written at build time, to be read back by parseMidi.

#include "audio/soft_voice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavrin::audio {

// A format 1 file at 480 ticks per quarter note: a tempo track, then one
// track of the notes (each on its own channel), note-offs before note-ons
// at a shared tick.
QByteArray writeMidi(const ChipSong& song, int bpm);

// The ids of the companion's tracks, as the asset names them.
const QStringList& companionTrackIds();
// The track's file: a piece composed from a seed drawn from its id.
QByteArray companionTrackMidi(const QString& id);

} // namespace tavrin::audio
