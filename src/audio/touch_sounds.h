#pragma once

// The short sounds of the touch effects and of a finished task, made from
// numbers: bells for chimes and "done", filtered noise grains for crunch and
// crackle, pitch sweeps for drips and pops, a low rumble for thunder. The
// build writes them as the "sfx" assets; the same stem always gives the
// same bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavrin::audio {

// The seventeen stems, "chime_0" to "done"; each is the asset "sfx/" + stem + ".wav".
const QStringList& touchSoundStems();

// The WAV image of a stem; empty for a stem that is not in the list.
QByteArray touchSoundWav(const QString& stem);

// The companion's blip, the asset "companion/sfx/blip.wav".
QByteArray companionBlipWav();

} // namespace tavrin::audio
