/*
 * Turns a sound id into the path of a playable file. fileFor first looks in a map of paths
 * resolved earlier in the run, then sends the id to a seeded render or to an asset copy, and both
 * go through one shared RenderCache. The day picks the seed, and seed and version become part of a
 * render's file name, so a new variant or a raised version misses the old file and is rendered
 * afresh. Only the two renders ask for a sweep of old files before they are made.
 */
#include "audio/focus_sounds.h"

#include "audio/calm_song.h"
#include "audio/render_cache.h"
#include "platform/base/off_thread.h"
#include "platform/files/app_assets.h"
#include "platform/time/clock.h"

#include <QFileInfo>
#include <QHash>

namespace tavrin::audio {

namespace {

RenderCache& cache()
{
    // The cache's own sweep on first use is off, because the renders pass _sweepOldRenders
    // themselves.
    static RenderCache folder({QStringLiteral("focus"), &FocusSounds::_isOldRender, false});
    return folder;
}

QHash<QString, QString>& ready()
{
    static QHash<QString, QString> files;
    return files;
}

QString versioned(const char* stem, int seed, int version)
{
    // Seed 5 at version 3 gives "calm.5.v3.wav". _isOldRender searches for ".v3." with both dots,
    // so a change to this pattern must be made there too.
    return QString::fromLatin1(stem) + QString::number(seed) + QStringLiteral(".v") + QString::number(version) +
           QStringLiteral(".wav");
}

} // namespace

int FocusSounds::seedFor(const DateTime& now)
{
    const DateTime local = now.toLocal();
    const DateTime newYear = DateTime::local(local.year(), 1, 1);
    // On 10 January nine days have passed, and 9 & 7 gives variant 1.
    return DateTime::daysBetweenDates(newYear, local) & 7;
}

QString FocusSounds::mimeFor(const QString& path)
{
    return path.endsWith(QLatin1String(".mp3")) ? QStringLiteral("audio/mpeg") : QStringLiteral("audio/wav");
}

Task<std::optional<QString>> FocusSounds::fileFor(QString soundId, QString assetPath, std::optional<DateTime> now)
{
    // A remembered file can be deleted during the run, so a path that no longer exists is resolved
    // again.
    if (const auto it = ready().constFind(soundId); it != ready().constEnd() && QFileInfo::exists(*it))
        co_return *it;
    const DateTime at = now ? *now : Clock::current().now();
    std::optional<QString> out;
    if (soundId == QLatin1String("meditation"))
        out = co_await _meditation(at);
    else if (soundId == QLatin1String("calm"))
        out = co_await _pad(at);
    else
        out = co_await _unpacked(std::move(assetPath));
    // A failure is not remembered, so the next request for the sound tries again.
    if (out)
        ready().insert(soundId, *out);
    co_return out;
}

Task<std::optional<QString>> FocusSounds::_pad(DateTime now)
{
    const int seed = seedFor(now);
    return cache().file(
        versioned("calm.", seed, kCalmVersion), kRenderStubBytes,
        [seed] { return offThread([seed] { return renderCalm(composeCalm(seed)); }); }, &_sweepOldRenders);
}

Task<std::optional<QString>> FocusSounds::_meditation(DateTime now)
{
    const int seed = seedFor(now);
    return cache().file(
        versioned("meditation.", seed, kMeditationVersion), kRenderStubBytes,
        [seed] { return offThread([seed] { return renderMeditation(seed); }); }, &_sweepOldRenders);
}

Task<std::optional<QString>> FocusSounds::_unpacked(QString assetPath)
{
    const QString name = QFileInfo(assetPath).fileName();
    if (name.isEmpty())
        return []() -> Task<std::optional<QString>> { co_return std::nullopt; }();
    // With a stub size of 0, one byte is enough for an existing copy to be reused. An unreadable
    // asset becomes empty bytes, which the cache turns into no file.
    return cache().file(name, 0, [assetPath]() -> Task<QByteArray> {
        co_return files::readAppAsset(assetPath).value_or(QByteArray());
    });
}

bool FocusSounds::_isOldRender(const QString& fileName)
{
    if (!fileName.endsWith(QLatin1String(".wav")))
        return false;
    if (fileName.startsWith(QLatin1String("calm.")))
        return !fileName.contains(QStringLiteral(".v%1.").arg(kCalmVersion));
    if (fileName.startsWith(QLatin1String("meditation.")))
        return !fileName.contains(QStringLiteral(".v%1.").arg(kMeditationVersion));
    // Sounds once rendered here that now come from assets.
    static const char* const kFormerRenders[] = {
        "rain.",        "ocean.",         "fireplace.",     "forest.",       "nightCrickets.",
        "cityRain.",    "spaceHum.",      "crystalChimes.", "summerCicadas.", "springStream.",
        "winterWind.",  "thunderstorm.",  "cafeMurmur.",
    };
    for (const char* prefix : kFormerRenders) {
        if (fileName.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

void FocusSounds::_sweepOldRenders()
{
    cache().sweep();
}

void FocusSounds::_forgetResolved()
{
    ready().clear();
}

} // namespace tavrin::audio
