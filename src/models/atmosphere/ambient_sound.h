#pragma once

// The fixed catalogue of the 28 looping ambient sounds: labels, groups,
// file stems and asset paths. A sound is stored by its id (the enum name).

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

enum class AmbientSound {
    meditation,
    calm,
    rain,
    ocean,
    brown,
    fireplace,
    forest,
    nightCrickets,
    cityRain,
    spaceHum,
    crystalChimes,
    summerCicadas,
    springStream,
    winterWind,
    thunderstorm,
    cafeMurmur,
    koiPond,
    lofiStudy,
    lofiMidnight,
    lofiSakura,
    lofiPixel,
    lofiRain,
    lofiDrive,
    realTokyoLofi,
    realLampLight,
    realLofiHipHop,
    realLofiRelax,
    realChill,
};
inline constexpr int kAmbientSoundCount = 28;

enum class SoundGroup { focus, weather, nature, beats, music };

// The id: "nightCrickets".
QString toName(AmbientSound sound);
QString toName(SoundGroup group);
// "AmbientSound.rain", for debugging only.
QString toDebugText(AmbientSound sound);

namespace AmbientSoundX {
// Every sound in catalogue order.
const QList<AmbientSound>& all();
QString id(AmbientSound sound);
// The display name ("Heartbeat" for calm); never parsed back.
QString label(AmbientSound sound);
SoundGroup group(AmbientSound sound);
QString fileStem(AmbientSound sound);
// "audio/" + stem + ".v2.mp3" or ".v2.wav"; fixed paths for meditation,
// calm and koiPond.
QString assetPath(AmbientSound sound);
// The sound whose id equals the text exactly, or nothing.
std::optional<AmbientSound> fromId(const std::optional<QString>& id);
// The sounds of a group, in catalogue order.
QList<AmbientSound> inGroup(SoundGroup group);
} // namespace AmbientSoundX

} // namespace tavrin::models
