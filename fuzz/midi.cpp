// A MIDI file the user picks: it reads as a song or fails with a FormatError
// of one line; every note of a song lies in time order inside the song, with
// a channel, a pitch and a velocity of MIDI's ranges; and a short song
// renders to a WAV image of its length.
#include "fuzz_support.h"

#include "audio/chiptune.h"
#include "audio/soft_voice.h"
#include "platform/base/errors.h"

#include <cmath>

using namespace tavrin;
using namespace tavrin::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ChipSong song;
    try {
        song = parseMidi(bytes);
    } catch (const FormatError& e) {
        fuzz::check(fuzz::isOneLine(e.message()), "refusal not one line", e.message());
        return 0;
    }
    fuzz::check(std::isfinite(song.seconds) && song.seconds >= 0, "song length",
                QString::number(song.seconds));
    double last = 0;
    for (const ChipNote& n : song.notes) {
        fuzz::check(std::isfinite(n.start) && std::isfinite(n.end) && n.start >= 0 && n.end > n.start,
                    "note span", QStringLiteral("%1..%2").arg(n.start).arg(n.end));
        fuzz::check(n.start >= last, "notes out of order");
        last = n.start;
        fuzz::check(n.end <= song.seconds, "note ends after the song",
                    QStringLiteral("%1 > %2").arg(n.end).arg(song.seconds));
        fuzz::check(n.channel >= 0 && n.channel <= 15, "channel", QString::number(n.channel));
        fuzz::check(n.note >= 0 && n.note <= 127, "note number", QString::number(n.note));
        fuzz::check(n.velocity >= 1 && n.velocity <= 127, "velocity", QString::number(n.velocity));
    }
    fuzz::check(parseMidi(bytes) == song, "two readings of one file differ");
    // Rendering costs time by the second; a short song shows the voice copes.
    if (song.seconds <= 0.25) {
        const QByteArray wav = renderSoft(song);
        fuzz::check(wav.size() == 44 + 2 * qsizetype(std::ceil(22050 * song.seconds)), "rendered length",
                    QString::number(wav.size()));
    }
    return 0;
}
