/*
 * Answers name and label lookups for scenes from one constant table: enum to text by direct
 * indexing, text to enum by a scan from the first row. The enum value is the row number, so the
 * table and the enum must change together. The list of kinds is built on first use and then shared
 * by reference.
 */
#include "models/atmosphere/live_scene_kind.h"

#include <array>

namespace tavrin::models {

namespace {

struct SceneNames {
    const char* name;
    const char* particleLabel;
};

// Rows follow the enumerator order; swapping two would swap the stored names and labels of those
// scenes. The size comes from the count, so a forgotten last row would leave null pointers.
constexpr std::array<SceneNames, kLiveSceneKindCount> kScenes{{
    {"starship", "Starlight"},
    {"mechaRain", "Neon rain"},
    {"shonenEmbers", "Embers"},
    {"pixelQuest", "Lanterns"},
    {"sakuraWind", "Sakura petals"},
    {"magicalPrism", "Crystal dust"},
    {"cloudKingdom", "Summer breeze"},
    {"oceanLagoon", "Pearl bubbles"},
    {"noirRain", "Midnight rain"},
    {"skylineSignal", "Skyline rain"},
    {"pastelDream", "Pastel hearts"},
    {"cozyAsmr", "Warm dust"},
    {"forestMist", "Fireflies"},
    {"nightOwl", "Moon mist"},
    {"candyPop", "Candy sparkles"},
    {"goldenSummer", "Golden pollen"},
    {"springMeadow", "Dandelions"},
    {"autumnMaple", "Maple leaves"},
    {"winterSnow", "Snowflakes"},
    {"stormyStudy", "Storm rain"},
    {"cafeLofi", "Café steam"},
    {"bunnyMeadow", "Bunny meadow"},
    {"koiPond", "Koi pond"},
}};

} // namespace

QString toName(LiveSceneKind kind)
{
    return QString::fromLatin1(kScenes[static_cast<size_t>(kind)].name);
}

namespace LiveSceneKindX {

const QList<LiveSceneKind>& all()
{
    static const QList<LiveSceneKind> kinds = [] {
        QList<LiveSceneKind> list;
        for (int i = 0; i < kLiveSceneKindCount; ++i)
            list.append(static_cast<LiveSceneKind>(i));
        return list;
    }();
    return kinds;
}

std::optional<LiveSceneKind> fromName(const QString& name)
{
    for (int i = 0; i < kLiveSceneKindCount; ++i) {
        if (name == QLatin1String(kScenes[static_cast<size_t>(i)].name))
            return static_cast<LiveSceneKind>(i);
    }
    return std::nullopt;
}

QString particleLabel(LiveSceneKind kind)
{
    // UTF-8, unlike the names: read as Latin-1, the é in "Café steam" would become two characters.
    return QString::fromUtf8(kScenes[static_cast<size_t>(kind)].particleLabel);
}

} // namespace LiveSceneKindX

} // namespace tavrin::models
