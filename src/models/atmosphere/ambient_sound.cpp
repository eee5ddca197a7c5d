/*
 * Describes the ambient sounds: the stored name, label, group and audio file of each. Two tables
 * in the same order carry the data, one of names and one of entries, and the enum value serves as
 * the index into the entries. The lookups in AmbientSoundX read from these tables, and assetPath
 * builds a file name from stem and group except for three sounds with names of their own. A new
 * sound therefore needs the enum, the count and both tables changed together.
 */
#include "models/atmosphere/ambient_sound.h"

#include "models/tasks/task_name_table.h"

#include <array>

namespace tavrin::models {

namespace {

// Row for row the same sounds as kEntries. These names are the ids, and they may differ from label
// and stem: "calm" is labelled "Heartbeat", and "brown" has the stem "brown_noise".
const detail::NameTable<AmbientSound, kAmbientSoundCount> kSounds{
    "AmbientSound",
    {"meditation",    "calm",          "rain",         "ocean",        "brown",          "fireplace",
     "forest",        "nightCrickets", "cityRain",     "spaceHum",     "crystalChimes",  "summerCicadas",
     "springStream",  "winterWind",    "thunderstorm", "cafeMurmur",   "koiPond",        "lofiStudy",
     "lofiMidnight",  "lofiSakura",    "lofiPixel",    "lofiRain",     "lofiDrive",      "realTokyoLofi",
     "realLampLight", "realLofiHipHop", "realLofiRelax", "realChill"}};
const detail::NameTable<SoundGroup, 5> kGroups{"SoundGroup", {"focus", "weather", "nature", "beats", "music"}};

struct Entry {
    const char* label; // UTF-8
    SoundGroup group;
    const char* stem;
};

using G = SoundGroup;
// Too few rows would still compile: the missing ones at the end would have null label and stem
// pointers.
const std::array<Entry, kAmbientSoundCount> kEntries{{
    {"Meditation", G::focus, "meditation"},
    {"Heartbeat", G::focus, "calm"},
    {"Rain", G::weather, "rain"},
    {"Ocean", G::nature, "ocean"},
    {"Brown noise", G::focus, "brown_noise"},
    {"Burning firewood", G::nature, "fireplace"},
    {"Forest breeze", G::nature, "forest"},
    {"Night owl", G::nature, "night_crickets"},
    {"Midnight rain", G::weather, "city_rain"},
    {"Starship hum", G::focus, "space_hum"},
    {"Dreamy chimes", G::focus, "crystal_chimes"},
    {"Summer breeze", G::nature, "summer_cicadas"},
    {"Spring brook", G::nature, "spring_stream"},
    {"Winter snow", G::weather, "winter_wind"},
    {"Rain & thunder", G::weather, "thunderstorm"},
    {"Cozy caf\xC3\xA9", G::nature, "cafe_murmur"},
    {"Koi pond", G::nature, "koi_pond"},
    {"Lo-Fi study beats", G::beats, "lofi_study"},
    {"Midnight Tokyo lo-fi", G::beats, "lofi_midnight"},
    {"Sakura chillhop", G::beats, "lofi_sakura"},
    {"Village lo-fi beats", G::beats, "lofi_pixel"},
    {"Rainy window beats", G::beats, "lofi_rain"},
    {"Night drive", G::beats, "lofi_drive"},
    {"Tokyo lo-fi", G::music, "real_tokyo_lofi"},
    {"Lamp light", G::music, "real_lamp_light"},
    {"Lo-fi hip hop", G::music, "real_lofi_hiphop"},
    {"Slow Sunday", G::music, "real_lofi_relax"},
    {"Chill vibes", G::music, "real_chill"},
}};

// The index is not checked, so the value must lie in 0..kAmbientSoundCount - 1.
const Entry& entry(AmbientSound sound) { return kEntries[std::size_t(sound)]; }

} // namespace

QString toName(AmbientSound sound) { return kSounds.name(sound); }
QString toName(SoundGroup group) { return kGroups.name(group); }
QString toDebugText(AmbientSound sound) { return kSounds.debugText(sound); }

namespace AmbientSoundX {

const QList<AmbientSound>& all()
{
    // Made by casting 0..kAmbientSoundCount - 1, which needs enum values that run from 0 without
    // gaps.
    static const QList<AmbientSound> sounds = [] {
        QList<AmbientSound> out;
        for (int i = 0; i < kAmbientSoundCount; ++i)
            out.append(AmbientSound(i));
        return out;
    }();
    return sounds;
}

QString id(AmbientSound sound) { return toName(sound); }
// Labels are decoded as UTF-8 because one holds an accented letter as two bytes; the stems are
// plain ASCII, so Latin-1 is enough for them.
QString label(AmbientSound sound) { return QString::fromUtf8(entry(sound).label); }
SoundGroup group(AmbientSound sound) { return entry(sound).group; }
QString fileStem(AmbientSound sound) { return QString::fromLatin1(entry(sound).stem); }

QString assetPath(AmbientSound sound)
{
    // These three files do not follow the pattern below; calm does not even use its stem, its file
    // being calm_pad.wav.
    switch (sound) {
    case AmbientSound::meditation:
        return QStringLiteral("audio/meditation.wav");
    case AmbientSound::calm:
        return QStringLiteral("audio/calm_pad.wav");
    case AmbientSound::koiPond:
        return QStringLiteral("audio/koi_pond.mp3");
    default:
        break;
    }
    // The group decides the file type: lofiRain in beats gives "audio/lofi_rain.v2.wav", while
    // brown in focus gives "audio/brown_noise.v2.mp3". Moving a sound into or out of beats
    // therefore changes its path.
    const bool wav = group(sound) == SoundGroup::beats;
    return QStringLiteral("audio/") + fileStem(sound) + (wav ? QStringLiteral(".v2.wav") : QStringLiteral(".v2.mp3"));
}

std::optional<AmbientSound> fromId(const std::optional<QString>& id)
{
    // Searches the names, not the stems: the id is "cityRain", not "city_rain".
    return id ? kSounds.find(*id) : std::nullopt;
}

QList<AmbientSound> inGroup(SoundGroup g)
{
    QList<AmbientSound> out;
    // Keeps the order of all(), so beats runs from lofiStudy to lofiDrive.
    for (AmbientSound sound : all()) {
        if (group(sound) == g)
            out.append(sound);
    }
    return out;
}

} // namespace AmbientSoundX

} // namespace tavrin::models
