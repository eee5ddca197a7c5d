#pragma once

// The procedural animated scenes a theme pack's backdrop may name, stored by
// their enum name.

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

enum class LiveSceneKind {
    starship,
    mechaRain,
    shonenEmbers,
    pixelQuest,
    sakuraWind,
    magicalPrism,
    cloudKingdom,
    oceanLagoon,
    noirRain,
    skylineSignal,
    pastelDream,
    cozyAsmr,
    forestMist,
    nightOwl,
    candyPop,
    goldenSummer,
    springMeadow,
    autumnMaple,
    winterSnow,
    stormyStudy,
    cafeLofi,
    bunnyMeadow,
    koiPond,
};
inline constexpr int kLiveSceneKindCount = 23;

QString toName(LiveSceneKind kind);

namespace LiveSceneKindX {
const QList<LiveSceneKind>& all();
// The kind whose name equals the text exactly (case counts), or none.
std::optional<LiveSceneKind> fromName(const QString& name);
// The label of the scene's particle layer ("Skyline rain").
QString particleLabel(LiveSceneKind kind);
} // namespace LiveSceneKindX

} // namespace tavrin::models
