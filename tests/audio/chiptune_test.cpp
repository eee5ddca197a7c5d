#include "audio/chiptune.h"
#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace tavrin;
using namespace tavrin::audio;

namespace {

QByteArray be(std::uint32_t v, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (const int b : list)
        out.append(char(b));
    return out;
}

QByteArray header(int format, int tracks, int division)
{
    return QByteArray("MThd") + be(6, 4) + be(format, 2) + be(tracks, 2) + be(division, 2);
}

QByteArray track(const QByteArray& events)
{
    return QByteArray("MTrk") + be(std::uint32_t(events.size()), 4) + events;
}

const QByteArray kEnd = bytes({0x00, 0xFF, 0x2F, 0x00});

QByteArray tempo(int delta, std::uint32_t micros)
{
    return bytes({delta, 0xFF, 0x51, 0x03}) + be(micros, 3);
}

QString errorOf(const QByteArray& file)
{
    try {
        parseMidi(file);
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("(parsed)");
}

// A format 1 file: a tempo track (600,000 us per quarter at 0, 300,000 at
// 240) and a note track with running status, a controller, a program change
// and a system-exclusive event.
QByteArray tempoMapFile()
{
    const QByteArray tempos = tempo(0, 600000) + bytes({0x81, 0x70, 0xFF, 0x51, 0x03}) + be(300000, 3) + kEnd;
    const QByteArray notes = bytes({0x00, 0xC0, 0x05,                          // program change
                                    0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, // sysex, skipped whole
                                    0x78, 0x90, 0x3C, 0x64,                    // tick 120: C4 on
                                    0x00, 0x40, 0x50,                          // running status: E4 on
                                    0x00, 0xB0, 0x07, 0x64,                    // controller
                                    0x81, 0x70, 0x80, 0x3C, 0x00,              // tick 360: C4 off
                                    0x78, 0x90, 0x40, 0x00})                   // tick 480: E4 off (velocity 0)
                              + kEnd;
    return header(1, 2, 120) + track(tempos) + track(notes);
}

} // namespace

TEST(ParseMidi, RejectsWhatItDoesNotRead)
{
    const std::pair<QByteArray, const char*> cases[] = {
        {header(0, 1, 96).left(13), "not a MIDI file"},
        {QByteArray("MThX") + header(0, 1, 96).mid(4), "not a MIDI file"},
        {QByteArray(), "not a MIDI file"},
        {header(2, 1, 96), "MIDI format 2 is not supported"},
        {header(7, 1, 96), "MIDI format 7 is not supported"},
        {header(0, 1, 0xE250), "SMPTE timing is not supported"},
        {header(2, 1, 0xE250), "SMPTE timing is not supported"}, // division is tested first
        {header(0, 1, 0), "MIDI division 0 is not supported"},
    };
    for (const auto& [file, message] : cases)
        EXPECT_EQ(errorOf(file), QString::fromUtf8(message)) << message;
    // A bare header of 14 bytes has no tracks: no notes, no error.
    EXPECT_EQ(parseMidi(header(1, 0, 96)), ChipSong{});
}

TEST(ParseMidi, NotesInSecondsUnderTheTempoMap)
{
    const ChipSong song = parseMidi(tempoMapFile());
    ASSERT_EQ(song.notes.size(), 2);
    EXPECT_EQ(song.notes[0], (ChipNote{0.6, 1.5, 60, 0, 100}));
    EXPECT_EQ(song.notes[1], (ChipNote{0.6, 1.2 + 0.6, 64, 0, 80})); // summed segment by segment
    EXPECT_DOUBLE_EQ(song.seconds, 1.8);

    // The same events as one format 0 track give the same song.
    const QByteArray merged = tempo(0, 600000) + bytes({0x00, 0xC0, 0x05, 0x78, 0x90, 0x3C, 0x64, 0x00, 0x40, 0x50})
                              + bytes({0x78, 0xFF, 0x51, 0x03}) + be(300000, 3)
                              + bytes({0x78, 0x80, 0x3C, 0x00, 0x78, 0x90, 0x40, 0x00}) + kEnd;
    EXPECT_EQ(parseMidi(header(0, 1, 120) + track(merged)), song);
}

TEST(ParseMidi, TimingRules)
{
    // No tempo change: 120 BPM, so tick 96 of 96 per quarter is 0.5 s.
    const ChipSong plain =
        parseMidi(header(0, 1, 96) + track(bytes({0x60, 0x91, 0x30, 0x40, 0x60, 0x81, 0x30, 0x40}) + kEnd));
    ASSERT_EQ(plain.notes.size(), 1);
    EXPECT_EQ(plain.notes[0], (ChipNote{0.5, 1.0, 48, 1, 64}));

    // A tempo change at the note-on's tick applies only to later ticks.
    const ChipSong atChange = parseMidi(
        header(0, 1, 96)
        + track(bytes({0x60, 0x90, 0x30, 0x40}) + tempo(0, 250000) + bytes({0x60, 0x80, 0x30, 0x40}) + kEnd));
    ASSERT_EQ(atChange.notes.size(), 1);
    EXPECT_DOUBLE_EQ(atChange.notes[0].start, 0.5);
    EXPECT_DOUBLE_EQ(atChange.notes[0].end, 0.75);
}

TEST(ParseMidi, PairingOfNoteEvents)
{
    struct Case {
        const char* what;
        QByteArray events;
        QList<ChipNote> notes;
        double seconds;
    };
    const Case cases[] = {
        {"second note-on replaces the first",
         bytes({0x00, 0x90, 0x3C, 0x50, 0x60, 0x90, 0x3C, 0x60, 0x60, 0x80, 0x3C, 0x00}),
         {{0.5, 1.0, 60, 0, 0x60}},
         1.0},
        {"off and on at one tick end the note and start it again",
         bytes({0x00, 0x90, 0x3C, 0x50, 0x60, 0x90, 0x3C, 0x60, 0x00, 0x80, 0x3C, 0x00, 0x60, 0x80, 0x3C, 0x00}),
         {{0.0, 0.5, 60, 0, 0x50}, {0.5, 1.0, 60, 0, 0x60}},
         1.0},
        {"a note that ends where it starts is dropped",
         bytes({0x60, 0x90, 0x3C, 0x50, 0x00, 0x80, 0x3C, 0x00}), {}, 0.5},
        {"never closed, and an off without an on",
         bytes({0x00, 0x90, 0x3C, 0x50, 0x60, 0x81, 0x3C, 0x00}), {}, 0.5},
        {"channels keep their own notes",
         bytes({0x00, 0x90, 0x3C, 0x50, 0x00, 0x99, 0x3C, 0x70, 0x60, 0x89, 0x3C, 0x00, 0x60, 0x80, 0x3C, 0x00}),
         {{0.0, 0.5, 60, 9, 0x70}, {0.0, 1.0, 60, 0, 0x50}}, // equal starts keep the order of their ends
         1.0},
        {"running status after a meta event reads another meta event",
         bytes({0x00, 0x90, 0x3C, 0x50, 0x00, 0xFF, 0x01, 0x01, 0x41, 0x00, 0x01, 0x01, 0x42, 0x60, 0x80, 0x3C,
                0x00}),
         {{0.0, 0.5, 60, 0, 0x50}},
         0.5},
        {"a data byte before any status ends the track",
         bytes({0x00, 0x3C, 0x50, 0x00, 0x90, 0x3C, 0x50, 0x60, 0x80, 0x3C, 0x00}), {}, 0},
        {"a system common message abandons the rest",
         bytes({0x00, 0x90, 0x3C, 0x50, 0x00, 0xF3, 0x01, 0x60, 0x80, 0x3C, 0x00}), {}, 0},
        {"data bytes keep their low seven bits",
         bytes({0x00, 0x90, 0xBC, 0xE4, 0x60, 0x80, 0x3C, 0x80}),
         {{0.0, 0.5, 60, 0, 100}},
         0.5},
        {"end of track stops before later events",
         bytes({0x00, 0x90, 0x3C, 0x50, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00, 0x60, 0x90, 0x40, 0x50}),
         {{0.0, 0.5, 60, 0, 0x50}},
         0.5},
    };
    for (const Case& c : cases) {
        const ChipSong song = parseMidi(header(0, 1, 96) + track(c.events));
        EXPECT_EQ(song.notes, c.notes) << c.what;
        EXPECT_DOUBLE_EQ(song.seconds, c.seconds) << c.what;
    }
}

TEST(ParseMidi, TracksAreReadUntilTheChunksRunOut)
{
    const QByteArray a = track(bytes({0x60, 0x90, 0x40, 0x50, 0x60, 0x80, 0x40, 0x00}) + kEnd);
    const QByteArray b = track(bytes({0x00, 0x90, 0x3C, 0x50, 0x60, 0x80, 0x3C, 0x00}) + kEnd);
    // Sorted by start across tracks.
    const ChipSong both = parseMidi(header(1, 2, 96) + a + b);
    ASSERT_EQ(both.notes.size(), 2);
    EXPECT_EQ(both.notes[0].note, 60);
    EXPECT_EQ(both.notes[1].note, 64);
    // More tracks promised than present, or a chunk that is not a track: keep what was read.
    EXPECT_EQ(parseMidi(header(1, 5, 96) + a + b), both);
    EXPECT_EQ(parseMidi(header(1, 2, 96) + a + QByteArray("XTrk") + b.mid(4)).notes.size(), 1);
    EXPECT_TRUE(parseMidi(header(1, 2, 96) + QByteArray("MTrx") + a.mid(4) + b).notes.isEmpty());
    // A longer header moves the first chunk.
    const QByteArray longHeader = QByteArray("MThd") + be(8, 4) + be(0, 2) + be(1, 2) + be(96, 2) + be(0, 2);
    EXPECT_EQ(parseMidi(longHeader + b).notes.size(), 1);
}

TEST(ParseMidi, TruncatedOrOversizedNumbersFailCleanly)
{
    // A delta time of five bytes would overflow the format's 28 bits.
    EXPECT_EQ(errorOf(header(0, 1, 96) + track(bytes({0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 0x3C, 0x50}))),
              QStringLiteral("MIDI variable-length number longer than 4 bytes at offset 26"));
    // The largest four-byte delta is fine.
    const ChipSong far = parseMidi(header(0, 1, 96)
                                   + track(bytes({0x00, 0x90, 0x3C, 0x50, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0x00})));
    ASSERT_EQ(far.notes.size(), 1);
    EXPECT_DOUBLE_EQ(far.notes[0].end, 268435455.0 / 96 * 0.5);
    // A chunk length past the end of the file: the events run out.
    const QByteArray cut = header(0, 1, 96) + QByteArray("MTrk") + be(100, 4) + bytes({0x00, 0x90, 0x3C});
    EXPECT_EQ(errorOf(cut), QStringLiteral("MIDI data ends at offset 25"));
    // A skip past the end leaves nothing more to read.
    EXPECT_EQ(errorOf(header(0, 1, 96) + QByteArray("MTrk") + be(100, 4) + bytes({0x00, 0xF0, 0x40, 0x00})),
              QStringLiteral("MIDI data ends at offset 26"));
}

// Run under AddressSanitizer too: no prefix or single-byte change of a valid
// file reads outside its bytes, and each either parses or fails with a
// format error.
TEST(ParseMidi, EveryPrefixAndByteChangeParsesOrFails)
{
    const QByteArray file = tempoMapFile();
    int parsed = 0, failed = 0;
    const auto attempt = [&](const QByteArray& data) {
        try {
            const ChipSong song = parseMidi(data);
            for (const ChipNote& n : song.notes) {
                ASSERT_GE(n.start, 0.0);
                ASSERT_GT(n.end, n.start);
            }
            ++parsed;
        } catch (const FormatError&) {
            ++failed;
        }
    };
    for (qsizetype n = 0; n <= file.size(); ++n) {
        // A copy of exactly n bytes, so the sanitizer sees reads past it.
        attempt(QByteArray(file.constData(), n));
    }
    for (qsizetype i = 0; i < file.size(); ++i) {
        for (int v = 0; v < 256; ++v) {
            QByteArray changed = file;
            changed[i] = char(v);
            attempt(changed);
        }
    }
    EXPECT_GT(parsed, 0);
    EXPECT_GT(failed, 0);
}
