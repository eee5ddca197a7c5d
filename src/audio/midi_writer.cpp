/*
 * Packs notes in seconds into the bytes of a MIDI file, and makes the companion's pieces from
 * nothing but their ids. companionTrackMidi hashes an id into a seed, composeTrack turns the seed
 * into notes and a tempo, and writeMidi converts them to ticks, sorts the on and off events and
 * wraps them in chunks. The same tempo must serve the conversion and the tempo track, or the notes
 * would play back at the wrong speed.
 */
#include "audio/midi_writer.h"

#include "audio/music_composer.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::audio {

namespace {

constexpr int kDivision = 480;

void put16(QByteArray& out, int v)
{
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

void put32(QByteArray& out, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xFF));
}

void putVarLen(QByteArray& out, quint32 v)
{
    // Groups of seven bits are collected lowest first and written in reverse, with the top bit set
    // on each byte but the last. 480 is 3 * 128 + 96, so it becomes 0x83 0x60. Five bytes hold any
    // 32-bit value.
    char bytes[5];
    int n = 0;
    bytes[n++] = char(v & 0x7F);
    while (v >>= 7)
        bytes[n++] = char((v & 0x7F) | 0x80);
    while (n > 0)
        out.append(bytes[--n]);
}

QByteArray chunk(const char* id, const QByteArray& body)
{
    QByteArray out(id, 4);
    put32(out, quint32(body.size()));
    return out + body;
}

struct Event {
    qint64 tick;
    bool on;
    int channel, note, velocity;
};

} // namespace

QByteArray writeMidi(const ChipSong& song, int bpm)
{
    // At 120 bpm this is 2 * 480 = 960 ticks a second, and the tempo below is 500000 microseconds
    // a quarter note.
    const double ticksPerSecond = double(bpm) / 60.0 * kDivision;
    const auto tickOf = [&](double seconds) { return qint64(std::llround(seconds * ticksPerSecond)); };

    QByteArray tempo;
    putVarLen(tempo, 0);
    tempo.append("\xFF\x51\x03", 3);
    const quint32 micros = quint32(std::lround(60'000'000.0 / bpm));
    tempo.append(char((micros >> 16) & 0xFF));
    tempo.append(char((micros >> 8) & 0xFF));
    tempo.append(char(micros & 0xFF));
    putVarLen(tempo, 0);
    // The length is passed because the last byte is zero, where a plain C string would end.
    tempo.append("\xFF\x2F\x00", 3);

    std::vector<Event> events;
    for (const ChipNote& n : song.notes) {
        const qint64 start = tickOf(n.start);
        // A note lasts at least one tick. With equal ticks its off would sort before its on and
        // the note would never be ended.
        const qint64 end = std::max(start + 1, tickOf(n.end));
        const int channel = std::clamp(n.channel, 0, 15);
        const int note = std::clamp(n.note, 0, 127);
        // A note-on with velocity 0 means note-off in MIDI, so the lowest velocity is 1.
        const int velocity = std::clamp(n.velocity, 1, 127);
        events.push_back({start, true, channel, note, velocity});
        events.push_back({end, false, channel, note, 0});
    }
    // When a pitch is repeated without a gap, the off of the first note must come first, or it
    // would silence the second.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    QByteArray notes;
    qint64 last = 0;
    for (const Event& e : events) {
        putVarLen(notes, quint32(e.tick - last));
        last = e.tick;
        notes.append(char((e.on ? 0x90 : 0x80) | e.channel));
        notes.append(char(e.note));
        notes.append(char(e.on ? e.velocity : 64));
    }
    putVarLen(notes, 0);
    notes.append("\xFF\x2F\x00", 3);

    QByteArray head;
    put16(head, 1);
    put16(head, 2);
    put16(head, kDivision);
    return chunk("MThd", head) + chunk("MTrk", tempo) + chunk("MTrk", notes);
}

const QStringList& companionTrackIds()
{
    static const QStringList ids{
        QStringLiteral("holy_sanctuary"), QStringLiteral("east_town"),        QStringLiteral("ancient_library"),
        QStringLiteral("hidden_cavern"),  QStringLiteral("old_magician"),     QStringLiteral("malicious_scheme"),
        QStringLiteral("peaceful_village"), QStringLiteral("forest_town"),    QStringLiteral("dark_factory"),
    };
    return ids;
}

QByteArray companionTrackMidi(const QString& id)
{
    if (!companionTrackIds().contains(id))
        return {};
    const QByteArray hash = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256);
    int seed = 0;
    for (int i = 0; i < 4; ++i)
        seed = (seed << 8) | std::uint8_t(hash[i]);
    // Clearing the sign bit keeps the seed from being negative.
    seed &= 0x7FFFFFFF;
    const ComposedTrack track = composeTrack(seed, 48);
    return writeMidi(track.song, track.bpm);
}

} // namespace tavrin::audio
