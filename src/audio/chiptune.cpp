/*
 * Turns the bytes of a MIDI file into notes with start and end in seconds. Each track is first
 * read into two shared lists, tempo changes and note events, both stamped with absolute ticks.
 * Only when all tracks are in can ticks become seconds, because a tempo change in one track
 * applies to the notes of the others. The events are then sorted, each note-off is paired with the
 * open note of its channel and pitch, and the tempo map gives the times.
 */
#include "audio/chiptune.h"

#include "platform/base/errors.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavrin::audio {
namespace {

struct TempoChange {
    std::int64_t tick = 0;
    std::int64_t microsPerQuarter = 0;
};

// The field on is false for a note-off and also for a note-on of velocity 0.
struct NoteEvent {
    std::int64_t tick = 0;
    int channel = 0;
    int note = 0;
    int velocity = 0;
    bool on = false;
};

// Big-endian reads over the whole file; every read is checked against its end.
class Reader {
public:
    // Keeps a pointer into the bytes without owning them, so they must outlive the reader.
    explicit Reader(const QByteArray& bytes)
        : m_data(reinterpret_cast<const std::uint8_t*>(bytes.constData())), m_size(bytes.size())
    {
    }

    std::int64_t size() const { return m_size; }
    // Callers move this freely, even past the end; the next peek or u8 then throws.
    std::int64_t pos = 0;

    // Does not advance, so readTrack can leave a data byte in place when the status byte was
    // omitted.
    std::uint8_t peek() const
    {
        need(1);
        return m_data[pos];
    }
    std::uint8_t u8()
    {
        need(1);
        return m_data[pos++];
    }
    // The At readers take absolute offsets and leave pos alone.
    std::uint32_t u16At(std::int64_t at) const { return std::uint32_t(byteAt(at) << 8 | byteAt(at + 1)); }
    std::uint32_t u24At(std::int64_t at) const { return u16At(at) << 8 | byteAt(at + 2); }
    std::uint32_t u32At(std::int64_t at) const { return u16At(at) << 16 | u16At(at + 2); }
    // Out of range is a plain false here, not an exception, so it can probe for a chunk that may
    // be absent.
    bool tagAt(std::int64_t at, const char* tag) const
    {
        return at >= 0 && at + 4 <= m_size && std::equal(tag, tag + 4, m_data + at);
    }
    // A variable-length quantity: at most four bytes of seven bits.
    std::int64_t vlq()
    {
        // Each byte adds seven bits, high ones first, and a clear top bit marks the last: 0x81
        // 0x48 gives 1 * 128 + 72 = 200.
        std::int64_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = u8();
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80))
                return v;
        }
        throw FormatError(QStringLiteral("MIDI variable-length number longer than 4 bytes at offset %1").arg(pos));
    }

private:
    std::uint32_t byteAt(std::int64_t at) const
    {
        if (at < 0 || at >= m_size)
            throw FormatError(QStringLiteral("MIDI data ends at offset %1").arg(m_size));
        return m_data[at];
    }
    void need(std::int64_t n) const
    {
        if (pos < 0 || pos + n > m_size)
            throw FormatError(QStringLiteral("MIDI data ends at offset %1").arg(m_size));
    }

    const std::uint8_t* m_data;
    std::int64_t m_size;
};

// Appends the events from in.pos on to the two lists. It stops at the end offset, at an
// end-of-track event, at a system message it does not handle, or at a data byte with no status
// before it; what was read until then is kept. The end offset is checked only between events.
void readTrack(Reader& in, std::int64_t end, std::vector<TempoChange>& tempos, std::vector<NoteEvent>& notes)
{
    std::int64_t tick = 0;
    int running = -1;
    while (in.pos < end) {
        // Times in the file are distances from the previous event, so skipped events must still
        // add theirs.
        tick += in.vlq();
        int status = in.peek();
        // A byte without the top bit is already data, and the previous status applies again: after
        // 90 3C 40, the bytes 3E 40 following the next time are another note-on.
        if (status & 0x80)
            ++in.pos;
        else if (running < 0)
            return;
        else
            status = running;

        const int kind = status & 0xF0;
        const int channel = status & 0x0F;
        if (kind == 0x80 || kind == 0x90) {
            // Data bytes carry seven bits; a damaged file's top bit would
            // give notes and velocities outside MIDI's 0..127.
            const int note = in.u8() & 0x7F;
            const int velocity = in.u8() & 0x7F;
            notes.push_back({tick, channel, note, velocity, kind == 0x90 && velocity > 0});
        } else if (kind == 0xA0 || kind == 0xB0 || kind == 0xE0) {
            // Consumed only to stay aligned with the next event; these messages have two data
            // bytes, the next group one.
            in.u8();
            in.u8();
        } else if (kind == 0xC0 || kind == 0xD0) {
            in.u8();
        } else if (status == 0xF0 || status == 0xF7) {
            const std::int64_t length = in.vlq();
            in.pos += length;
        } else if (status == 0xFF) {
            const int type = in.u8();
            const std::int64_t length = in.vlq();
            // The three bytes are microseconds per quarter note: 07 A1 20 is 500000, or 120 BPM.
            // The read leaves pos where it is, since the payload is skipped below for all meta
            // events.
            if (type == 0x51 && length == 3)
                tempos.push_back({tick, std::int64_t(in.u24At(in.pos))});
            in.pos += length;
            if (type == 0x2F)
                return;
        } else {
            return; // system common and real-time messages: the rest is not read
        }
        running = status;
    }
}

// Seconds at each tick under the tempo map, a running tempo of 120 BPM before
// the first change. A change at the wanted tick does not count yet.
class TempoMap {
public:
    // The division is in ticks per quarter note and must not be zero.
    TempoMap(std::vector<TempoChange> changes, int division) : m_changes(std::move(changes)), m_division(division)
    {
        // A stable sort keeps changes at one tick in reading order, so the last one read sets the
        // tempo from there on.
        std::stable_sort(m_changes.begin(), m_changes.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        // Seconds at each change, summed in the order a walk from tick 0 would.
        double seconds = 0;
        std::int64_t previous = 0;
        std::int64_t tempo = kDefaultTempo;
        m_secondsAt.reserve(m_changes.size());
        for (const TempoChange& c : m_changes) {
            // With 480 ticks per quarter, a change at tick 960 lies at 1.0 s. If it sets 250000,
            // tick 1440 comes at 1.0 + 0.25 = 1.25 s.
            seconds += segment(c.tick - previous, tempo);
            m_secondsAt.push_back(seconds);
            previous = c.tick;
            tempo = c.microsPerQuarter;
        }
    }

    double secondsAt(std::int64_t tick) const
    {
        // Finds the first change at or after the tick, so the one before it is the tempo in force.
        const auto after = std::lower_bound(m_changes.begin(), m_changes.end(), tick,
                                            [](const TempoChange& c, std::int64_t t) { return c.tick < t; });
        const auto counted = std::size_t(after - m_changes.begin());
        if (counted == 0)
            return segment(tick, kDefaultTempo);
        const TempoChange& last = m_changes[counted - 1];
        return m_secondsAt[counted - 1] + segment(tick - last.tick, last.microsPerQuarter);
    }

private:
    static constexpr std::int64_t kDefaultTempo = 500000;

    double segment(std::int64_t ticks, std::int64_t tempo) const
    {
        // Converting to double first keeps fractions of a quarter note that integer division would
        // drop.
        return double(ticks) / m_division * (double(tempo) / 1000000.0);
    }

    std::vector<TempoChange> m_changes;
    // Runs parallel to m_changes: the entry at an index is the time of the change at that index.
    std::vector<double> m_secondsAt;
    int m_division;
};

} // namespace

ChipSong parseMidi(const QByteArray& bytes)
{
    Reader in(bytes);
    // 14 bytes are the tag, the length and the three 16-bit fields read below.
    if (in.size() < 14 || !in.tagAt(0, "MThd"))
        throw FormatError(QStringLiteral("not a MIDI file"));
    const std::int64_t headerLength = in.u32At(4);
    const int format = int(in.u16At(8));
    const int tracks = int(in.u16At(10));
    const int division = int(in.u16At(12));
    if (division & 0x8000)
        throw FormatError(QStringLiteral("SMPTE timing is not supported"));
    // TempoMap divides by this value.
    if (division == 0)
        throw FormatError(QStringLiteral("MIDI division 0 is not supported"));
    if (format > 1)
        throw FormatError(QStringLiteral("MIDI format %1 is not supported").arg(format));

    std::vector<TempoChange> tempos;
    std::vector<NoteEvent> events;
    // Uses the stated header length, so a header longer than six bytes is stepped over.
    std::int64_t chunk = 8 + headerLength;
    for (int t = 0; t < tracks; ++t) {
        // Fewer tracks than announced is no error; the song is made from those found.
        if (in.size() - chunk < 8 || !in.tagAt(chunk, "MTrk"))
            break;
        const std::int64_t body = chunk + 8;
        // The stated length may reach past the file; reading throws when the bytes run out, unless
        // the track ends itself earlier.
        const std::int64_t end = body + in.u32At(chunk + 4);
        in.pos = body;
        readTrack(in, end, tempos, events);
        // Goes by the stated length, wherever readTrack stopped.
        chunk = end;
    }

    // Offs before ons at one tick, so a note struck again there ends and restarts.
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    const TempoMap map(std::move(tempos), division);

    struct Open {
        std::int64_t tick;
        int velocity;
    };
    // Holds at most one sounding note per channel and pitch.
    QHash<int, Open> open;
    ChipSong song;
    for (const NoteEvent& e : events) {
        // Notes are 0..127, so keys never collide: channel 1, note 60 gives 188.
        const int key = e.channel * 128 + e.note;
        if (e.on) {
            open.insert(key, {e.tick, e.velocity});
            continue;
        }
        // An off with no open note is ignored.
        const auto it = open.constFind(key);
        if (it == open.constEnd())
            continue;
        // Copied because erasing invalidates the iterator.
        const Open started = *it;
        open.erase(it);
        const double start = map.secondsAt(started.tick);
        const double end = map.secondsAt(e.tick);
        // Drops notes without duration, such as those under a tempo of 0.
        if (end > start)
            song.notes.append({start, end, e.note, e.channel, started.velocity});
    }
    // Notes were appended in the order they ended, so a long one may stand after shorter ones that
    // began later.
    std::stable_sort(song.notes.begin(), song.notes.end(),
                     [](const ChipNote& a, const ChipNote& b) { return a.start < b.start; });
    // Counts every note event, including an on that was never ended and so gave no note.
    song.seconds = events.empty() ? 0.0 : map.secondsAt(events.back().tick);
    return song;
}

} // namespace tavrin::audio
