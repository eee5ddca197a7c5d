// The sounds the build makes for the ambient engine and the companion, read
// by tools nobody here wrote: python3-mido reads each MIDI track to the same
// notes as our reader, ffprobe finds every recording long enough to
// crossfade (or a WAV that loops natively), and the lists match the
// catalogues that name them.
#include "audio/ambient_recordings.h"
#include "audio/chiptune.h"
#include "audio/midi_writer.h"
#include "models/atmosphere/ambient_records.h"
#include "models/atmosphere/ambient_sound.h"
#include "platform/files/app_assets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Keys are paths relative to the asset folder, the form in which the lists name them.
QString assetPath(const QString& key) { return QDir(files::appAssetFolder()).filePath(key); }

// Note-ons with a velocity above 0, over all tracks.
const char* kMidoScript = "import sys, mido\n"
                          "f = mido.MidiFile(sys.argv[1])\n"
                          "print(f.type, f.ticks_per_beat, sum(1 for t in f.tracks for m in t\n"
                          "      if m.type == 'note_on' and m.velocity > 0), round(f.length, 3))\n";

TEST(AmbientAssets, TheListsNameEveryAssetOfTheCatalogues)
{
    QStringList catalogue;
    for (models::AmbientSound sound : models::AmbientSoundX::all()) {
        // These two sounds have no entry among the recordings, so they are left out before the
        // lists are compared.
        if (sound != models::AmbientSound::meditation && sound != models::AmbientSound::calm)
            catalogue.append(models::AmbientSoundX::assetPath(sound));
    }
    QStringList made = audio::recordingAssetPaths();
    // Both lists are sorted because only their contents have to agree, not their order.
    catalogue.sort();
    made.sort();
    EXPECT_EQ(made, catalogue);
    // The fixed count catches a sound that disappears from both lists at once, which the
    // comparison above would accept.
    EXPECT_EQ(made.size(), 26);
    QStringList tracks;
    for (const models::ChipTrack& t : models::ChipTrack::all())
        tracks.append(t.id);
    // Not sorted, so the track ids must also come in the catalogue's order.
    EXPECT_EQ(audio::companionTrackIds(), tracks);
}

TEST(AmbientAssets, MidoReadsEachTrackToTheNotesOfOurReader)
{
    // Looked up in /usr/bin only, so another python3 on the PATH, which may lack mido, is not
    // picked up. A missing interpreter fails the test instead of skipping it.
    const QString python = QStandardPaths::findExecutable(s("python3"), {s("/usr/bin")});
    ASSERT_FALSE(python.isEmpty());
    for (const models::ChipTrack& track : models::ChipTrack::all()) {
        const QString path = assetPath(s("companion/music/") + track.id + s(".mid"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "made by the build (app_assets): " << path.toStdString();
        const audio::ChipSong ours = audio::parseMidi(file.readAll());
        QProcess mido;
        // With -c the script is the program text, and the path after it arrives as sys.argv[1].
        mido.start(python, {s("-c"), s(kMidoScript), path});
        ASSERT_TRUE(mido.waitForFinished(30000));
        ASSERT_EQ(mido.exitCode(), 0) << mido.readAllStandardError().toStdString();
        // The script prints its four values separated by single spaces: file type, ticks per beat,
        // number of notes and length in seconds.
        const QStringList fields = QString::fromUtf8(mido.readAllStandardOutput()).trimmed().split(u' ');
        ASSERT_EQ(fields.size(), 4) << track.id.toStdString();
        EXPECT_EQ(fields[0], s("1"));
        EXPECT_EQ(fields[1], s("480"));
        EXPECT_EQ(fields[2].toInt(), ours.notes.size()) << track.id.toStdString();
        // Two readers that both find nothing would agree, so a minimum number of notes is required
        // as well.
        EXPECT_GT(ours.notes.size(), 40);
        // The script rounds the length to a millisecond, well inside the 10 ms allowed here.
        EXPECT_NEAR(fields[3].toDouble(), ours.seconds, 0.01) << track.id.toStdString();
    }
}

TEST(AmbientAssets, EveryRecordingDecodesAndIsLongEnoughToLoop)
{
    if (QStandardPaths::findExecutable(s("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffprobe is missing (scripts/setup)";
    for (const QString& key : audio::recordingAssetPaths()) {
        const QString path = assetPath(key);
        ASSERT_TRUE(QFileInfo::exists(path)) << "made by the build (app_assets): " << path.toStdString();
        QProcess probe;
        // The options make ffprobe print bare key=value lines without section markers, which the
        // text searches below rely on.
        probe.start(s("ffprobe"), {s("-v"), s("error"), s("-show_entries"), s("stream=codec_name,channels:format=duration"),
                                   s("-of"), s("default=noprint_wrappers=1"), path});
        ASSERT_TRUE(probe.waitForFinished(30000));
        const QString info = QString::fromUtf8(probe.readAllStandardOutput());
        // The extension decides the expected codec: MP3 for .mp3 files, 16-bit PCM for the others.
        const bool mp3 = key.endsWith(s(".mp3"));
        EXPECT_TRUE(info.contains(mp3 ? s("codec_name=mp3") : s("codec_name=pcm_s16le"))) << info.toStdString();
        EXPECT_TRUE(info.contains(s("channels=1"))) << info.toStdString();
        // Takes the text between "duration=" and the end of its line. If the key is missing the
        // text is empty and converts to 0, so the length check below fails.
        const double seconds = info.section(s("duration="), 1).section(u'\n', 0, 0).toDouble();
        // Longer than two fades: the engine crossfades it into itself.
        EXPECT_GT(seconds, 6.4) << key.toStdString();
    }
}

} // namespace
