#pragma once

// The bunny's coat colour and what follows it: the colour being tried in
// the coat dialog, whether the bunny is in the dashboard's scene, the
// scene's hue shift toward the coat, the companion's coat as the theme pack
// tints it, and the game bunny's tint by score.

#include "platform/reactive/reactive.h"

#include <array>
#include <optional>

namespace tavrin::theme {

// The colour the coat dialog is trying, none while it is closed.
extern const StateProvider<std::optional<quint32>> bunnyCoatPreviewProvider;
// The preview while one is set, else the stored coat.
extern const Provider<quint32> bunnyCoatProvider;
// The atmosphere's bunny switch when set, else whether the "bunny" pack is
// active.
extern const Provider<bool> bunnyOnProvider;
// Degrees in [-180, 180] from the pack's accent hue to the coat's; 0 with
// the bunny off or a coat without a hue.
extern const Provider<double> bunnyHueShiftProvider;
// The stored coat moved toward the pack's icon tint.
extern const Provider<quint32> companionCoatProvider;

// The reference of the shift when a pack carries no colour tokens.
inline constexpr quint32 kCoatReferenceAccent = 0xFFB5532E;

// The coat's hue minus the reference's, brought into [-180, 180]; 0 for a
// coat without a hue.
double coatHueShift(quint32 coat, quint32 reference);
// The 4 x 5 colour matrix (rows R, G, B, A; fifth column the offset) that
// rotates hues by `degrees`, after the feColorMatrix hueRotate.
std::array<double, 20> hueRotateFilter(double degrees);
// `colour` moved 28 % of the way toward `tint`, each channel alone.
quint32 companionCoatFor(quint32 colour, std::optional<quint32> tint);

// The game bunny's tints by score.
struct GameCoat {
    static constexpr quint32 green = 0xFF8FD9A8;  // from 25
    static constexpr quint32 blue = 0xFF8EC5FF;   // from 50
    static constexpr quint32 violet = 0xFFB9A2FF; // from 100
    static constexpr quint32 gold = 0xFFFFD36B;   // from 200

    // The tint of the highest threshold reached; none below 25.
    static std::optional<quint32> tintFor(int score);
};

} // namespace tavrin::theme
