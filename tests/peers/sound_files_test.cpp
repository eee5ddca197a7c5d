/*
 * Renders songs to WAV bytes, writes them to a temporary folder and has sox and Python's wave
 * module read them in processes of their own. What the tools report is compared with fixed frame
 * counts and, for the heartbeat loop, with the format and peak of the samples. Both programs must
 * be on the path.
 */
#include "audio/calm_song.h"
#include "audio/music_composer.h"
#include "audio/soft_voice.h"
#include "support/wav_samples.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin::audio;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// Runs a program to its end and gathers its exit code and both output streams. The streams are
// kept apart because sox reports on either one, depending on the command.
ToolRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(p.readAllStandardError()).trimmed()};
}

// The file is closed when f goes out of scope, so its bytes are flushed before the caller starts a
// tool on the path.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The line of `sox --i` that starts with the given label, value only.
QString soxField(const QString& info, const QString& label)
{
    // Everything after the first colon is taken, so a value with colons of its own, such as
    // 00:01:32.00, stays whole. A label that is not found gives an empty string.
    for (const QString& line : info.split(u'\n')) {
        if (line.startsWith(label))
            return line.section(u':', 1).trimmed();
    }
    return {};
}

// Prints six values on one line: channels, bytes per sample, rate, frames, compression type and
// the number of data bytes actually read.
const char* kWaveScript =
    "import sys, wave\n"
    "w = wave.open(sys.argv[1], 'rb')\n"
    "frames = w.readframes(w.getnframes())\n"
    "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), w.getcomptype(), len(frames))\n";

} // namespace

// The heartbeat loop as stock tools see it: one channel of 16-bit signed PCM
// at 22050 Hz, 92 s long, with samples that match ours.
TEST(SoundFiles, HeartbeatLoopReadsInSoxAndPythonWave)
{
    QTemporaryDir dir;
    const QByteArray wav = renderCalm(composeCalm(0));
    // 92 s at 22050 Hz are 2028600 samples; at 2 bytes each that is 4057200 bytes, and the 44-byte
    // WAV header makes 4057244.
    ASSERT_EQ(wav.size(), 4057244);
    const QString path = write(dir, QStringLiteral("calm.0.v3.wav"), wav);

    const ToolRun info = run(QStringLiteral("sox"), {QStringLiteral("--i"), path});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_EQ(soxField(info.out, QStringLiteral("Channels")), QStringLiteral("1"));
    EXPECT_EQ(soxField(info.out, QStringLiteral("Sample Rate")), QStringLiteral("22050"));
    EXPECT_EQ(soxField(info.out, QStringLiteral("Precision")), QStringLiteral("16-bit"));
    EXPECT_EQ(soxField(info.out, QStringLiteral("Sample Encoding")), QStringLiteral("16-bit Signed Integer PCM"));
    // A CDDA sector is 1/75 s, so 92 s come to 6900.
    EXPECT_EQ(soxField(info.out, QStringLiteral("Duration")), QStringLiteral("00:01:32.00 = 2028600 samples ~ 6900 CDDA sectors"));

    const ToolRun py = run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kWaveScript), path});
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    EXPECT_EQ(py.out, QStringLiteral("1 2 22050 2028600 NONE 4057200"));

    // sox decodes the same peak we wrote: the bytes are little-endian samples.
    int peak = 0;
    for (const auto s : tavrin::test::wavSamples(wav))
        peak = std::max(peak, std::abs(int(s)));
    // The stat effect writes its figures to standard error, so they are read from stat.err. The -n
    // stands for no output file.
    const ToolRun stat = run(QStringLiteral("sox"), {path, QStringLiteral("-n"), QStringLiteral("stat")});
    ASSERT_EQ(stat.exitCode, 0) << stat.err.toStdString();
    const double soxMax = soxField(stat.err, QStringLiteral("Maximum amplitude")).toDouble();
    const double soxMin = soxField(stat.err, QStringLiteral("Minimum amplitude")).toDouble();
    // sox scales samples to the range -1 to 1, hence the division by 32768. The tolerance is one
    // 16-bit step.
    EXPECT_NEAR(std::max(soxMax, -soxMin), peak / 32768.0, 1.0 / 32768);
}

TEST(SoundFiles, ComposedTrackAndMeditationRead)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray wav;
        const char* frames;
    };
    // A song without notes must still give a file with a valid header and no frames.
    const Case cases[] = {
        {"track.wav", renderSoft(composeTrack(12345, 180).song), "3957496"},
        {"meditation.0.v1.wav", renderMeditation(0), "2028600"},
        {"empty.wav", renderSoft(ChipSong{}), "0"},
    };
    for (const Case& c : cases) {
        const QString path = write(dir, QString::fromUtf8(c.name), c.wav);
        const ToolRun samples = run(QStringLiteral("sox"), {QStringLiteral("--i"), QStringLiteral("-s"), path});
        EXPECT_EQ(samples.exitCode, 0) << c.name << samples.err.toStdString();
        EXPECT_EQ(samples.out, QString::fromUtf8(c.frames)) << c.name;
        const ToolRun py = run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kWaveScript), path});
        EXPECT_EQ(py.exitCode, 0) << c.name << py.err.toStdString();
        // The fourth word of the script's line is the frame count, which must agree with sox.
        EXPECT_EQ(py.out.section(u' ', 3, 3), QString::fromUtf8(c.frames)) << c.name;
    }
}
