// Writes the ambient recordings and the companion's MIDI tracks under the
// asset folder. A file whose content is already right is left alone (lame
// encodes the same loop to the same bytes, so a rebuild touches nothing).
#include "make_ambient_assets.h"

#include "audio/ambient_recordings.h"
#include "audio/midi_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

// A file that is missing or cannot be opened counts as different, so write goes on to create it.
bool same(const QString& path, const QByteArray& bytes)
{
    QFile old(path);
    return old.open(QIODevice::ReadOnly) && old.readAll() == bytes;
}

bool write(const QString& path, const QByteArray& bytes)
{
    if (same(path, bytes))
        return true;
    // QSaveFile puts the data in a temporary file and replaces the target at commit, so a failed
    // or short write leaves the old file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// lame is given file paths, so the WAV goes into the scratch folder and the MP3 is read back from
// there; any failure gives nullopt.
std::optional<QByteArray> encodeMp3(const QTemporaryDir& scratch, const QString& name, const QByteArray& wav)
{
    const QString in = scratch.filePath(name + QStringLiteral(".wav"));
    const QString out = scratch.filePath(name + QStringLiteral(".mp3"));
    if (!write(in, wav))
        return std::nullopt;
    QProcess lame;
    lame.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lame.start(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-m"), QStringLiteral("m"),
                                        QStringLiteral("-b"), QStringLiteral("96"), in, out});
    QFile mp3(out);
    // The order matters: waitForFinished is false when lame could not start or runs past two
    // minutes, the exit code means something only after a normal exit, and the MP3 is opened last,
    // once it is complete.
    if (!lame.waitForFinished(120000) || lame.exitStatus() != QProcess::NormalExit || lame.exitCode() != 0 ||
        !mp3.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_assets: lame failed on %s (scripts/setup installs it)\n", qPrintable(name));
        return std::nullopt;
    }
    return mp3.readAll();
}

} // namespace

bool makeAmbientAssets(const QDir& root)
{
    // Lives until the function returns and then removes its files, so encodeMp3 has to return the
    // bytes and not a path.
    QTemporaryDir scratch;
    if (!scratch.isValid() || !root.mkpath(QStringLiteral("audio")) || !root.mkpath(QStringLiteral("companion/music"))) {
        std::fprintf(stderr, "make_assets: cannot make the audio folders\n");
        return false;
    }
    for (const QString& key : tavrin::audio::recordingAssetPaths()) {
        const QByteArray wav = tavrin::audio::recordingWav(key);
        // Keys that do not end in .mp3 keep the WAV bytes as they are.
        std::optional<QByteArray> bytes = wav;
        if (key.endsWith(QLatin1String(".mp3")))
            bytes = encodeMp3(scratch, QFileInfo(key).completeBaseName(), wav);
        // The first failure ends the run. Files written before it stay, and a later run passes
        // over those whose content still matches.
        if (!bytes || !write(root.filePath(key), *bytes))
            return false;
    }
    for (const QString& id : tavrin::audio::companionTrackIds()) {
        if (!write(root.filePath(QStringLiteral("companion/music/") + id + QStringLiteral(".mid")),
                   tavrin::audio::companionTrackMidi(id)))
            return false;
    }
    return true;
}
