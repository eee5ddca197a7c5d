#pragma once

// The companion's music: a small Standard MIDI File reader that keeps only the
// notes and the tempo map, giving a song in seconds for the soft voice.

#include "audio/soft_voice.h"

#include <QByteArray>

namespace tavrin::audio {

// Formats 0 and 1 with ticks per quarter note. Notes come sorted by start; the
// song's length is the time of the last note event. Throws FormatError for a
// file it does not read ("not a MIDI file", "SMPTE timing is not supported",
// "MIDI division 0 is not supported", "MIDI format N is not supported") and
// for data that ends inside an event; it never reads outside the bytes.
ChipSong parseMidi(const QByteArray& bytes);

} // namespace tavrin::audio
