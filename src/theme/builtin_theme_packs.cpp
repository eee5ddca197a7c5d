/*
 * Turns three constant tables into the list of theme packs that ship with the program, and looks
 * packs up by id. packAt joins the tables: the identity and chrome rows for a pack share one
 * index, while the colour row is found by comparing ids. The joined list is built on the first
 * call to builtInThemePacks and kept, and the other lookups read that one list. The first identity
 * row doubles as the fallback for a missing or unknown id, so its place matters.
 */
#include "theme/theme_pack.h"

#include <QHash>

#include <array>

namespace tavrin::theme {

namespace {

using models::LiveSceneKind;
using A = models::AmbientSound;
using B = Brightness;
using C = ThemeCategory;
using L = LiveSceneKind;
using S = BlockVisualStyle;

// Sizes all three tables. Adding a pack means raising this, putting a row at the same position in
// kIdentity and kChrome, and adding a row anywhere in kTokens. Too many rows fail to compile, but
// too few do not: std::array fills the rest with zeros and null pointers, which would become a
// pack with an empty id.
constexpr int kPackCount = 29;

// Colours are ARGB; 0 stands for none (no pack uses transparent black).
struct IdentityRow {
    // The key of the pack: it selects the colour row, forms the backdrop path and is what callers
    // look up. It must be unique within the table, because a lookup stops at the first match, and
    // plain ASCII, because it is read and compared as Latin-1.
    const char* id;
    const char* name;
    const char* tagline;
    ThemeCategory category;
    BlockVisualStyle style;
    models::AmbientSound sound;
    // Independent of backdropImage: skyline has both a scene and an image, koi only a scene, monk
    // neither. Several packs may share a scene, as skyline and sentinel do, so a scene does not
    // identify a pack.
    std::optional<LiveSceneKind> scene;
    bool backdropImage; // "assets/themes/<id>/backdrop.webp"
    // Exactly three are expected. packAt appends every entry without testing it, so a row with
    // only two would gain an empty third tag from the null pointer.
    std::array<const char*, 3> tags;
};

// Carries no id of its own; its position alone ties it to a pack. In the colour fields, 0 means
// the pack leaves that choice open, and packAt turns it into an empty optional.
struct ChromeRow {
    // Stops a row leaves out are filled with 0 by the language. bunny lists two and gets 0 as the
    // third, candypop uses all three, and default lists none.
    std::array<quint32, 3> gradient; // unused stops are 0
    // Stored for every pack, whether or not it has a backdrop image: koi has 0.25 here and no
    // image.
    double imageDarken;
    quint32 wordmark;
    quint32 iconTint;
    double highlight;
    double shadow;
    // With 0 here, as in the default row, the texture is drawn in the block's own text colour,
    // which blockTextureTint picks.
    quint32 textureTint;
    // Not the final opacity: blockTextureOpacity multiplies it by 0.95 and clamps the result to
    // 0.08..0.24. The default pack's 0.055 gives 0.05225 and is raised to 0.08, bunny's 0.08 gives
    // 0.076 and also ends at 0.08, and skyline's 0.24 gives 0.228. Values below about 0.084
    // therefore all look the same.
    double textureAlpha;
    quint32 blockTint;
    // Copied even when blockTint is 0, so the two belong together: the default row has 0 for both,
    // and the rows with a tint use 0.1 to 0.84.
    double tintStrength;
    // The order and number of names matter, because textureForBlock uses a hash of the task id as
    // an index into the resulting list. Reordering, adding or removing a name can give existing
    // tasks another texture.
    const char* textures; // kind names split by blanks; empty: the default list
    // Becomes blockAccent, which is separate from the accent among the colour tokens. They are
    // equal in many packs but not all: monk has 0xFFCFCFCF here and 0xFFF7F7F7 as its token, so
    // changing one does not change the other.
    quint32 accent;
};

// Found by id rather than by position, so these rows may stand in any order. The default pack has
// no row, which is why the table is one shorter than the others; it keeps the colours a fresh
// ThemePack starts with. An id that matches no pack is never picked up, and the pack it was meant
// for silently keeps those starting colours too.
struct TokenRow {
    const char* id;
    Brightness brightness;
    // The position of a value decides its role, and tokensOf reads them by number. The top byte is
    // alpha, and some roles use it: bunny's gridMinor 0x33B9A27E is 0x33 / 0xFF, or 20 percent
    // opaque, and a glass of 0x1AFFFFFF is white at about 10 percent.
    std::array<quint32, 18> tokens;
    std::array<quint32, 8> palette;
};

// The order here is the order of builtInThemePacks, and the first row is what defaultThemePack
// returns, so "default" has to stay on top. Moving any row means moving its partner in kChrome as
// well.
constexpr std::array<IdentityRow, kPackCount> kIdentity{{
    {"default", "Tavrin", "The original liquid marble look.", C::classic, S::classic, A::meditation, std::nullopt, false, {"Marble", "Minimal", "Focus"}},
    {"bunny", "Tavrin Bunny", "The signature: cream paper meadow, and a bunny who lives here.", C::classic, S::cozyPaper, A::lofiPixel, L::bunnyMeadow, false, {"Signature", "Bunny", "Cozy"}},
    {"koi", "Koi Pond", "Koi gliding through a calm teal pond & lily pads.", C::animeDreams, S::frostedGlass, A::koiPond, L::koiPond, false, {"Koi", "Live", "Calm"}},
    {"bat", "Crimson Noir", "Gothic midnight storm, crimson metal & rain.", C::darkNeon, S::brushedMetal, A::thunderstorm, L::noirRain, false, {"Dark", "Crimson", "Noir"}},
    {"skyline", "Gunmetal Night", "A grey skyline in low cloud, searchlight gold & rain.", C::darkNeon, S::brushedMetal, A::cityRain, L::skylineSignal, true, {"Metal", "Skyline", "Rain"}},
    {"misscat", "Miss Cat", "Pinky bows, plush candy pills & soft chill vibes.", C::kawaiiCandy, S::kawaiiCandy, A::realChill, L::pastelDream, false, {"Pinky", "Kawaii", "Chimes"}},
    {"monk", "Monk", "Stillness in ink, shadow & paper.", C::calmAsmr, S::cozyPaper, A::brown, std::nullopt, false, {"Zen", "Brown Noise", "Focus"}},
    {"summer", "Golden Summer", "Tall grass with the sun behind it & cicadas.", C::seasonsNature, S::frostedGlass, A::summerCicadas, L::goldenSummer, true, {"Summer", "Breeze", "Warm"}},
    {"spring", "Spring Meadow", "A yellow meadow under a clear sky & a brook.", C::seasonsNature, S::frostedGlass, A::springStream, L::springMeadow, true, {"Spring", "Brook", "Fresh"}},
    {"autumn", "Autumn Maple", "One gold leaf on the forest floor & burning firewood.", C::seasonsNature, S::cozyPaper, A::fireplace, L::autumnMaple, true, {"Autumn", "Firewood", "Cozy"}},
    {"winter", "Winter Snow", "Frosty twilight ridge & swirling snowflakes.", C::seasonsNature, S::frostedGlass, A::winterWind, L::winterSnow, true, {"Winter", "Snow", "Chill"}},
    {"forestmist", "Forest Mist", "Emerald woodland fog & quiet fireflies.", C::seasonsNature, S::frostedGlass, A::forest, L::forestMist, true, {"Forest", "Fireflies", "Nature"}},
    {"storm", "Stormy Study", "Midnight thunderclouds & cozy window rain.", C::seasonsNature, S::cozyPaper, A::lofiRain, L::stormyStudy, true, {"Rain", "Lo-Fi Beats", "Focus"}},
    {"cozyasmr", "Cozy ASMR", "Candlelit firewood hearth & linen cards.", C::calmAsmr, S::cozyPaper, A::fireplace, L::cozyAsmr, false, {"Firewood", "ASMR", "Cozy"}},
    {"cafelofi", "Café Lo-Fi", "Dusty boom-bap study beats, espresso & rain.", C::calmAsmr, S::cozyPaper, A::lofiStudy, L::cafeLofi, false, {"Lo-Fi Beats", "Café", "Study"}},
    {"nightowl", "Night Owl", "A mountain lake under the Milky Way & midnight chillhop.", C::calmAsmr, S::cozyPaper, A::lofiMidnight, L::nightOwl, true, {"Midnight Lo-Fi", "Night Owl", "Focus"}},
    {"mecha", "Neon Tokyo", "Tokyo at 2 AM, the streets still lit.", C::darkNeon, S::neonCyber, A::realTokyoLofi, L::mechaRain, true, {"Neon", "Tokyo Lo-Fi", "Night"}},
    {"starship", "Starship", "The Milky Way over the hills, far from town.", C::darkNeon, S::brushedMetal, A::spaceHum, L::starship, true, {"Space", "Sci-Fi", "Hum"}},
    {"dragonskies", "Dragon Skies", "Crimson sunset ridges & rising embers.", C::animeDreams, S::retroArcade, A::lofiDrive, L::shonenEmbers, false, {"Burning", "Embers", "Anime"}},
    {"pixelquest", "Pixel Quest", "Alpine aurora twilight & village lanterns.", C::animeDreams, S::retroArcade, A::lofiPixel, L::pixelQuest, false, {"Lo-Fi Beats", "RPG", "Aurora"}},
    {"candypop", "Candy Pop", "Pink cloud over white mountains & pastel cards.", C::kawaiiCandy, S::kawaiiCandy, A::realLofiHipHop, L::candyPop, true, {"Candy", "Pastel", "Kawaii"}},
    {"sakura", "Sakura Wind", "Cherry blossom in full flower & sakura chillhop.", C::kawaiiCandy, S::kawaiiCandy, A::lofiSakura, L::sakuraWind, true, {"Sakura Lo-Fi", "Video", "Spring"}},
    {"starlight", "Starlight Prism", "Celestial aurora ribbons & crystal moon.", C::animeDreams, S::frostedGlass, A::realLampLight, L::magicalPrism, false, {"Magical", "Dreamy", "Chimes"}},
    {"cloudkingdom", "Cloud Kingdom", "First light, seen from above the clouds.", C::animeDreams, S::frostedGlass, A::realLofiRelax, L::cloudKingdom, true, {"Summer", "Clouds", "Anime"}},
    {"mermaid", "Ocean Mermaid", "Ormelo's great wave, 1831, & pearl bubbles.", C::animeDreams, S::frostedGlass, A::ocean, L::oceanLagoon, true, {"Ocean", "Waves", "Calm"}},
    {"sentinel", "Storm Sentinel", "A dark-hero night: charcoal steel & ice-blue lightning.", C::darkNeon, S::brushedMetal, A::thunderstorm, L::skylineSignal, false, {"Hero", "Storm", "Steel"}},
    {"mochi", "Peach Mochi", "Peach, cream & strawberry — squishy candy cards.", C::kawaiiCandy, S::kawaiiCandy, A::realLofiRelax, L::pastelDream, false, {"Cute", "Peach", "Lo-Fi"}},
    {"marshmallow", "Lavender Marshmallow", "A field of lavender in the wind & soft chimes.", C::kawaiiCandy, S::kawaiiCandy, A::crystalChimes, L::cloudKingdom, true, {"Soft Candy", "Lilac", "Chimes"}},
    {"matcha", "Matcha Tea Room", "Deep tea green, paper cards & gentle rain on the roof.", C::calmAsmr, S::cozyPaper, A::rain, L::forestMist, false, {"ASMR", "Tea", "Rain"}},
}};

// Row n belongs to row n of kIdentity: index 3, the one with the "metalBrush carbonWeave rain
// facet" textures, is bat. Nothing checks the pairing, so a row inserted in only one table would
// shift the look of every pack after it.
constexpr std::array<ChromeRow, kPackCount> kChrome{{
    {{}, 0.25, 0, 0, 0.0, 0.0, 0, 0.055, 0, 0.0, "", 0},
    {{0xFFFBF6EC, 0xFFDDE5C8}, 0.02, 0xFF2B2219, 0xFFB5532E, 0.5, 0.1, 0xFF8C6E4E, 0.08, 0xFFF1E6D2, 0.1, "linen grain", 0xFFB5532E},
    {{0xFF081D2B, 0xFF164359}, 0.25, 0xFFFFA58F, 0xFFF2644E, 0.22, 0.42, 0xFFFFC9A8, 0.14, 0xFF0B2534, 0.3, "bubble wave", 0xFFF2644E},
    {{0xFF030205, 0xFF2A070D}, 0.25, 0, 0xFFFF3A46, 0.22, 0.44, 0xFFFF4D5A, 0.2, 0xFF140608, 0.84, "metalBrush carbonWeave rain facet", 0xFFFF2233},
    {{0xFF04060A, 0xFF131B29}, 0.28, 0xFFF5C518, 0xFFF5C518, 0.26, 0.5, 0xFFDCE4F0, 0.24, 0xFF171C24, 0.68, "carbonWeave metalBrush facet", 0xFFF5C518},
    {{0xFFFFF5FA, 0xFFFBD2E6}, 0.04, 0xFFE2568F, 0xFFE2568F, 0.5, 0.12, 0xFFFFFFFF, 0.16, 0xFFFFC2DD, 0.14, "heart bow sparkle", 0xFFFF7FB6},
    {{0xFF000000, 0xFF1A1A1A}, 0.25, 0xFFF7F7F7, 0xFFE4E4E4, 0.16, 0.5, 0xFFFFFFFF, 0.16, 0xFF1A1A1A, 0.55, "linen grain metalBrush", 0xFFCFCFCF},
    {{0xFFFFB25E, 0xFFFFE5B8}, 0.0, 0xFFD96418, 0xFFE87A24, 0.45, 0.1, 0xFFFFFFFF, 0.18, 0xFFFFDFB0, 0.14, "sparkle wave", 0xFFE87A24},
    {{0xFFA9E9D1, 0xFFEBFBF0}, 0.0, 0xFF1A7D56, 0xFF1E9E6E, 0.45, 0.1, 0xFFFFFFFF, 0.18, 0xFFCFF5E2, 0.14, "wave dotGrid", 0xFF1E9E6E},
    {{0xFF210E0A, 0xFF9C3E1E}, 0.14, 0xFFFFB86B, 0xFFFF7B3D, 0.18, 0.42, 0xFFFFC98A, 0.1, 0xFF2E150E, 0.36, "linen grain", 0xFFFF7B3D},
    {{0xFF0A182E, 0xFF2A4D73}, 0.12, 0xFFB3E6FF, 0xFF7FD4FF, 0.22, 0.4, 0xFFD6F3FF, 0.14, 0xFF10243D, 0.3, "sparkle dotGrid", 0xFF7FD4FF},
    {{0xFF071714, 0xFF1A473E}, 0.16, 0xFF9DF5CE, 0xFF6CE5B1, 0.18, 0.4, 0xFFA8F7D6, 0.11, 0xFF0D2822, 0.3, "firefly wave", 0xFF6CE5B1},
    {{0xFF070A12, 0xFF202B45}, 0.14, 0xFF9EC5FF, 0xFF6FA8FF, 0.18, 0.44, 0xFFA6C8FF, 0.12, 0xFF121A2B, 0.38, "rain linen", 0xFF6FA8FF},
    {{0xFF160E0B, 0xFF452414}, 0.25, 0xFFFFCF8A, 0xFFF2A65A, 0.16, 0.42, 0xFFFFD8A8, 0.18, 0xFF2B1A12, 0.36, "linen grain", 0xFFF2A65A},
    {{0xFF17100C, 0xFF422C1F}, 0.25, 0xFFF2C894, 0xFFE8B074, 0.16, 0.42, 0xFFF5D8B3, 0.09, 0xFF291D16, 0.36, "linen rain", 0xFFE8B074},
    {{0xFF070B17, 0xFF1C2747}, 0.08, 0xFFFFCF8A, 0xFFFFBC6B, 0.16, 0.44, 0xFFFFD7A0, 0.08, 0xFF111830, 0.38, "linen dotGrid", 0xFFFFBC6B},
    {{0xFF080517, 0xFF3A1048}, 0.12, 0xFF2CEBFF, 0xFFFF3E9D, 0.22, 0.48, 0xFF2CEBFF, 0.18, 0xFF130824, 0.48, "carbonWeave rain metalBrush", 0xFFFF3E9D},
    {{0xFF030510, 0xFF11295C}, 0.06, 0xFF7BEBFF, 0xFF38E8FF, 0.2, 0.45, 0xFFB8F0FF, 0.18, 0xFF0E1B33, 0.42, "metalBrush carbonWeave sparkle", 0xFF38E8FF},
    {{0xFF1E0812, 0xFFB8451A}, 0.25, 0xFFFFD166, 0xFFFF9F1C, 0.22, 0.44, 0xFFFFD166, 0.18, 0xFF260B0B, 0.4, "facet firefly grain", 0xFFFF9F1C},
    {{0xFF071026, 0xFF143C52}, 0.25, 0xFFFFD84D, 0xFF3DF28B, 0.18, 0.42, 0xFF5CF5A8, 0.11, 0xFF0C1A36, 0.25, "firefly dotGrid", 0xFF3DF28B},
    {{0xFFF3E4FF, 0xFFFFD9EE, 0xFFDCFDF2}, 0.0, 0xFFEA4C9F, 0xFFEA4C9F, 0.5, 0.1, 0xFFFFFFFF, 0.22, 0xFFFFD6F0, 0.14, "sprinkles heart sparkle", 0xFFEA4C9F},
    {{0xFFC4E4FF, 0xFFFFDDE9}, 0.0, 0xFFD94B78, 0xFFE85D88, 0.45, 0.1, 0xFFFFFFFF, 0.2, 0xFFFFD1E1, 0.12, "sakuraPetal heart", 0xFFE85D88},
    {{0xFF100724, 0xFF3E1966}, 0.25, 0xFFFFB5EC, 0xFFFF9CE3, 0.24, 0.4, 0xFFFFD4F7, 0.15, 0xFF1F103B, 0.28, "sparkle heart", 0xFF7CF5FF},
    {{0xFF2E81E8, 0xFFCDE9FF}, 0.0, 0xFF1A3452, 0xFF2B7CE3, 0.45, 0.12, 0xFFFFFFFF, 0.18, 0xFFCDE6FF, 0.14, "wave sparkle", 0xFF3B8DF0},
    {{0xFF116D88, 0xFF03141F}, 0.22, 0xFF7CF8EE, 0xFF4AF2E2, 0.22, 0.42, 0xFF9EFFF7, 0.16, 0xFF062533, 0.28, "bubble wave", 0xFF4AF2E2},
    {{0xFF05070B, 0xFF16202E}, 0.25, 0xFF7FD6FF, 0xFF5CC8FF, 0.24, 0.5, 0xFFCFE6FF, 0.18, 0xFF141A23, 0.4, "metalBrush carbonWeave rain", 0xFF5CC8FF},
    {{0xFFFFF4EC, 0xFFFFD6C4}, 0.03, 0xFFE5603F, 0xFFFF7A59, 0.5, 0.1, 0xFFFFFFFF, 0.18, 0xFFFFD2BE, 0.12, "heart sparkle", 0xFFFF7A59},
    {{0xFFB9A2FF, 0xFFF1EAFF}, 0.0, 0xFF7E4FE8, 0xFF9B6BFF, 0.5, 0.1, 0xFFFFFFFF, 0.2, 0xFFE2D4FF, 0.12, "sprinkles sparkle", 0xFF9B6BFF},
    {{0xFF0B140F, 0xFF243A2C}, 0.25, 0xFFC2DE92, 0xFFA9C97A, 0.16, 0.42, 0xFFE9E3C8, 0.12, 0xFF1A271F, 0.34, "linen grain", 0xFFA9C97A},
}};

// background, surface, surfaceRaised, border, borderSoft, text, textMuted, textFaint, accent, accentAlt,
// playhead, gridMajor, gridMinor, success, danger, highlight, glass, glassInk; then the palette
constexpr std::array<TokenRow, kPackCount - 1> kTokens{{
    {"bunny", B::light,
     {0xFFF6F0E4, 0xFFEFE6D5, 0xFFFFFBF3, 0xFFD9CBB2, 0xFFE8DDC9, 0xFF2B2219, 0xFF6E5B47, 0xFFA08C76, 0xFFB5532E, 0xFFE7B79A, 0xFFB5532E, 0xFFE2D5BE, 0x33B9A27E, 0xFF5FA36E, 0xFFD0584E, 0xFF2B2219, 0xF2FFFBF3, 0xFF2B2219},
     {0xFFE38B5A, 0xFF8DBF7A, 0xFF7FAED6, 0xFFE6B84E, 0xFFD483A6, 0xFFA48ED8, 0xFF6FBFB0, 0xFFC97B5C}},
    {"koi", B::dark,
     {0xFF06151E, 0xFF0B212E, 0xFF123042, 0xFF1F4B63, 0xFF123345, 0xFFF4F8FA, 0xFFA8CBD9, 0xFF6B93A6, 0xFFF2644E, 0xFFF5B041, 0xFFFF7A5C, 0xFF163A4E, 0x1C255A75, 0xFF56DFB8, 0xFFFF6E7A, 0xFFFFA896, 0x3008202E, 0xFFF6FAFC},
     {0xFFF05A45, 0xFFF5A442, 0xFF2FA8B8, 0xFF3E8CA8, 0xFFE07A68, 0xFF54BA9E, 0xFFD9954E, 0xFF67A8C9}},
    {"bat", B::dark,
     {0xFF000000, 0xFF0C0405, 0xFF150708, 0xFF4A1218, 0xFF1E080A, 0xFFFFF0F0, 0xFFFF5C66, 0xFF8E2A30, 0xFFFF2A38, 0xFFB01C26, 0xFFFF3A46, 0xFF2E0C10, 0x14220709, 0xFFFF7A6A, 0xFFE01824, 0xFFFF3A46, 0x1AFFFFFF, 0xFFFFFFFF},
     {0xFF6E0F16, 0xFF2A0A0D, 0xFF9E1620, 0xFF3E0E13, 0xFFC71F2B, 0xFF551016, 0xFF1C0709, 0xFFE8323E}},
    {"skyline", B::dark,
     {0xFF050609, 0xFF0D1016, 0xFF161B24, 0xFF2C3444, 0xFF1A202B, 0xFFF2F5FA, 0xFF9AA6BA, 0xFF5D687B, 0xFFF5C518, 0xFFC99A0E, 0xFFF5C518, 0xFF1D2430, 0x18253042, 0xFF4ADE80, 0xFFE53945, 0xFFF5C518, 0x1AFFFFFF, 0xFFFFFFFF},
     {0xFF5A6578, 0xFFE5B318, 0xFF3E5C84, 0xFF434B5B, 0xFFD9822B, 0xFF7B889E, 0xFFB83B48, 0xFF2E548A}},
    {"misscat", B::light,
     {0xFFFCE7F0, 0xFFFBDCE8, 0xFFFFF3F8, 0xFFEDA6C6, 0xFFF7CEDF, 0xFF7A3B52, 0xFFD1548A, 0xFFC192A6, 0xFFFF4D9D, 0xFFFFC2DD, 0xFFFF4D9D, 0xFFEFB5D0, 0x33D2789F, 0xFF6FC5A0, 0xFFFF6B86, 0xFFE2568F, 0xF2FFF4F9, 0xFF7A3B52},
     {0xFFFF3D8E, 0xFFFF6FB5, 0xFFFF2FA8, 0xFFE05CE8, 0xFFFF5C7A, 0xFF2FD3A4, 0xFFFFAE2E, 0xFF8A7CFF}},
    {"monk", B::dark,
     {0xFF000000, 0xFF0D0D0D, 0xFF161616, 0xFF2E2E2E, 0xFF1A1A1A, 0xFFF7F7F7, 0xFFB4B4B4, 0xFF6E6E6E, 0xFFF7F7F7, 0xFF8A8A8A, 0xFFFFFFFF, 0xFF242424, 0x14444444, 0xFFD8D8D8, 0xFFC98D80, 0xFFFFFFFF, 0x1FFFFFFF, 0xFFFFFFFF},
     {0xFF141414, 0xFF6B6B6B, 0xFF262626, 0xFF9C9C9C, 0xFF3B3B3B, 0xFFCFCFCF, 0xFF525252, 0xFF808080}},
    {"summer", B::light,
     {0xFFFFF8EE, 0xFFFFFFFF, 0xFFFFF2DF, 0xFFF0D2AC, 0xFFF8E6CE, 0xFF422612, 0xFF7D5333, 0xFFAA8262, 0xFFE87A24, 0xFFF2AE30, 0xFFE87A24, 0xFFF3DEC2, 0xFFFAF0E1, 0xFF2FA36B, 0xFFD94A4A, 0xFF422612, 0xFFFFFFFF, 0xFF422612},
     {0xFFFFAE5C, 0xFFF7C95C, 0xFFFF8F7A, 0xFF6BC4A6, 0xFF74B3F0, 0xFFE39C6B, 0xFFD98CE0, 0xFF9AC96B}},
    {"spring", B::light,
     {0xFFF2FBF6, 0xFFFFFFFF, 0xFFE7F7EE, 0xFFBDE3CE, 0xFFD9F0E3, 0xFF16382A, 0xFF3E6E59, 0xFF6F9C87, 0xFF1E9E6E, 0xFF45B3E0, 0xFF1E9E6E, 0xFFCDE9D9, 0xFFE8F6EE, 0xFF1E9E6E, 0xFFD9536F, 0xFF16382A, 0xFFFFFFFF, 0xFF16382A},
     {0xFF6CD4A4, 0xFF7EC8F2, 0xFFA7DE78, 0xFFF7B5CA, 0xFFFFCF7A, 0xFF8EDBC9, 0xFFB3A9F5, 0xFFF2AA83}},
    {"autumn", B::dark,
     {0xFF140B08, 0xFF1F110C, 0xFF2B1710, 0xFF4A281C, 0xFF331B12, 0xFFFBF0E4, 0xFFD9B69C, 0xFF9F7A61, 0xFFFF7B3D, 0xFFF5B841, 0xFFFF964F, 0xFF331C14, 0xFF21120D, 0xFF7BC47F, 0xFFFF5C5C, 0xFFFFF5EB, 0x1AFFFFFF, 0xFFFFFFFF},
     {0xFFD45B35, 0xFFD98B38, 0xFF9C4B42, 0xFF7A8C56, 0xFFB56B45, 0xFF5D7682, 0xFFC99D4A, 0xFF8C5A6A}},
    {"winter", B::dark,
     {0xFF070E18, 0xFF0E1929, 0xFF16253B, 0xFF284163, 0xFF192B44, 0xFFF0F7FF, 0xFFB2CAE6, 0xFF7594B8, 0xFF7FD4FF, 0xFFB5C7FF, 0xFF9CE2FF, 0xFF1A2D47, 0xFF101D30, 0xFF67E0B8, 0xFFFF7892, 0xFFFFFFFF, 0x1AFFFFFF, 0xFFFFFFFF},
     {0xFF4F93CC, 0xFF6E7EC9, 0xFF4CA8B8, 0xFF8C7AC4, 0xFF5E8EA8, 0xFF72B5CF, 0xFFA085B8, 0xFF54998A}},
    {"forestmist", B::dark,
     {0xFF06110F, 0xFF0C1C19, 0xFF132A25, 0xFF21453D, 0xFF152E29, 0xFFE8F7F2, 0xFFA7CFC2, 0xFF6B998B, 0xFF6CE5B1, 0xFFC5F284, 0xFF8FF5C5, 0xFF16332D, 0xFF0D201C, 0xFF6CE5B1, 0xFFFF7A7A, 0xFFF0FFF9, 0x1AFFFFFF, 0xFFFFFFFF},
     {0xFF2E8B6E, 0xFF3E7C85, 0xFF6E9454, 0xFF497D67, 0xFF8A9954, 0xFF346B7A, 0xFF5E8F7B, 0xFF7B8C67}},
    {"storm", B::dark,
     {0xFF080A10, 0xFF10141F, 0xFF181E2E, 0xFF2C3652, 0xFF1B2233, 0xFFEAF0FA, 0xFFA7B5CF, 0xFF6E7D99, 0xFF6FA8FF, 0xFFA8C5FF, 0xFF87BAFF, 0xFF1C2336, 0xFF111622, 0xFF5ED4A8, 0xFFFF6B7A, 0xFFF5F9FF, 0x1AFFFFFF, 0xFFFFFFFF},
     {0xFF4669A8, 0xFF5D5E9E, 0xFF3B7D8C, 0xFF6D7A96, 0xFF528575, 0xFF7C6494, 0xFF4A739C, 0xFF8F7B5E}},
    {"cozyasmr", B::dark,
     {0xFF100B09, 0xFF19110E, 0xFF241813, 0xFF3E2A21, 0xFF2A1C16, 0xFFF7EBDD, 0xFFCDB7A2, 0xFF937B67, 0xFFF2A65A, 0xFFD97B48, 0xFFFFCA7A, 0xFF2B1D17, 0xFF1C130F, 0xFF81C784, 0xFFE57373, 0xFFFFF4E6, 0x1AFFFFFF, 0xFFFFFFFF},
     {0xFFC47A4B, 0xFF9C6B53, 0xFF6B8A72, 0xFFB3885A, 0xFF8E6D8A, 0xFF5D7F8C, 0xFFC88B68, 0xFFA67B5B}},
    {"cafelofi", B::dark,
     {0xFF120D0A, 0xFF1C1410, 0xFF271C16, 0xFF423026, 0xFF2E211A, 0xFFFAF0E6, 0xFFD1BAA8, 0xFF967E6D, 0xFFE8B074, 0xFFC98B5B, 0xFFF2C185, 0xFF2E2019, 0xFF1E1510, 0xFF7FC48C, 0xFFE06D6D, 0xFFFFF7EF, 0x1AFFFFFF, 0xFFFFFFFF},
     {0xFFB57C52, 0xFF8F654F, 0xFF678772, 0xFFC2986B, 0xFF8C626E, 0xFF5E7E8C, 0xFFA8775C, 0xFF9E8A63}},
    {"nightowl", B::dark,
     {0xFF070A14, 0xFF0E1324, 0xFF151C33, 0xFF253154, 0xFF18203A, 0xFFEBF0FF, 0xFFA7B5DB, 0xFF6F7FA8, 0xFFFFBC6B, 0xFF7C9BFF, 0xFFFFC97A, 0xFF1A2340, 0xFF10162B, 0xFF5CE1A8, 0xFFFF7285, 0xFFF5F8FF, 0x1AFFFFFF, 0xFFFFFFFF},
     {0xFF4F6CC4, 0xFF7862B8, 0xFF3E7B9C, 0xFFB8844A, 0xFF4D8A7B, 0xFF8B628E, 0xFF5A7CA8, 0xFFA3765C}},
    {"mecha", B::dark,
     {0xFF05030D, 0xFF0D081C, 0xFF170F2E, 0xFF3B1E61, 0xFF1D1036, 0xFFF8F0FF, 0xFFC09EE8, 0xFF775A9E, 0xFFFF2E97, 0xFF00F0FF, 0xFF00F0FF, 0xFF261442, 0x1C3B1E61, 0xFF00F5B8, 0xFFFF3864, 0xFFFF5EB0, 0x28120926, 0xFFFCF5FF},
     {0xFFFF2E97, 0xFF00D2E6, 0xFF9333EA, 0xFFF43F5E, 0xFF3B82F6, 0xFF10B981, 0xFFF59E0B, 0xFFD946EF}},
    {"starship", B::dark,
     {0xFF030510, 0xFF090E20, 0xFF111936, 0xFF1E325C, 0xFF101C38, 0xFFEAF6FF, 0xFF8FB8DC, 0xFF557299, 0xFF38E8FF, 0xFFFFD166, 0xFF38E8FF, 0xFF162547, 0x18223C6E, 0xFF3EF0B5, 0xFFFF5C7A, 0xFF7BEBFF, 0x220B1733, 0xFFF2FAFF},
     {0xFF1D9BF0, 0xFF00D4FF, 0xFF7C4DFF, 0xFF2DD4BF, 0xFFFFC857, 0xFF5C6BC0, 0xFFEC4899, 0xFF38BDF8}},
    {"dragonskies", B::dark,
     {0xFF0A0406, 0xFF16090A, 0xFF241010, 0xFF4D2018, 0xFF2B110E, 0xFFFFF4E6, 0xFFE8B088, 0xFF96634A, 0xFFFF9F1C, 0xFFFF4D2E, 0xFFFFC145, 0xFF331511, 0x1C4D2018, 0xFF52E09B, 0xFFFF3B3B, 0xFFFFB84D, 0x2B1E0B09, 0xFFFFF6EB},
     {0xFFFF7A1A, 0xFFE63946, 0xFFFFB703, 0xFFD62828, 0xFFF77F00, 0xFF9B2226, 0xFFFB8500, 0xFFE9C46A}},
    {"pixelquest", B::dark,
     {0xFF060A17, 0xFF0D152B, 0xFF162242, 0xFF2A4173, 0xFF18264A, 0xFFF2F7FF, 0xFF9BB6E6, 0xFF5D76A8, 0xFF3DF28B, 0xFFFFD84D, 0xFFFFD84D, 0xFF1D2E59, 0x1C2A4173, 0xFF3DF28B, 0xFFFF5964, 0xFF66F7A4, 0x2B0C1630, 0xFFF5FAFF},
     {0xFF2EC476, 0xFFE6B800, 0xFF3B82F6, 0xFFEF4444, 0xFF8B5CF6, 0xFF14B8A6, 0xFFF97316, 0xFFEC4899}},
    {"candypop", B::light,
     {0xFFFCF3FA, 0xFFFFFFFF, 0xFFFFF0F9, 0xFFF0C4E4, 0xFFF7DCF0, 0xFF421C4A, 0xFF7B4882, 0xFFAA7CB0, 0xFFEA4C9F, 0xFF8F5CF6, 0xFFEA4C9F, 0xFFF2D2EB, 0xFFFAEBF7, 0xFF2EB894, 0xFFE6496C, 0xFF421C4A, 0xFFFFFFFF, 0xFF421C4A},
     {0xFFFF9BD2, 0xFFC4A1FF, 0xFF8BEAD4, 0xFFFFBC99, 0xFF9CD4FF, 0xFFFFD87D, 0xFFFFA3B8, 0xFFB5E89B}},
    {"sakura", B::light,
     {0xFFFFF5F7, 0xFFFFECF0, 0xFFFFF9FA, 0xFFF0C2D1, 0xFFF9DCE5, 0xFF5C2639, 0xFFB54E72, 0xFFB08596, 0xFFE85D88, 0xFF68B6F0, 0xFFE85D88, 0xFFF2C8D6, 0x33DC95AE, 0xFF47B887, 0xFFE64E6B, 0xFFD94B78, 0xEAFFF8FA, 0xFF5C2639},
     {0xFFFF8DB3, 0xFFFFA89A, 0xFF89C4F4, 0xFFC5A3F7, 0xFF7FD6B0, 0xFFFFCB77, 0xFFF47BA8, 0xFF9FB8F5}},
    {"starlight", B::dark,
     {0xFF0A0518, 0xFF140B2B, 0xFF201342, 0xFF432B7A, 0xFF25164B, 0xFFFAF2FF, 0xFFD2B2F5, 0xFF8B6EB3, 0xFFFF9CE3, 0xFF7CF5FF, 0xFFFFE599, 0xFF2E1C59, 0x1C4B308A, 0xFF6AF2C8, 0xFFFF6B9D, 0xFFE5B8FF, 0x2B190D36, 0xFFFCF7FF},
     {0xFFC084FC, 0xFFF472B6, 0xFF38BDF8, 0xFFA78BFA, 0xFFFBBF24, 0xFF34D399, 0xFFE879F9, 0xFF818CF8}},
    {"cloudkingdom", B::light,
     {0xFFEEF6FF, 0xFFE2F0FF, 0xFFF8FBFF, 0xFFB5D4F5, 0xFFD6E8FA, 0xFF1A3452, 0xFF3A6EA5, 0xFF7A9BBF, 0xFF2B7CE3, 0xFFFF7B5C, 0xFFFF7B5C, 0xFFC2DCF7, 0x337CB2EB, 0xFF33B888, 0xFFE85568, 0xFF2B7CE3, 0xEBF7FBFF, 0xFF1A3452},
     {0xFF4CA6FA, 0xFFFF8E72, 0xFF56C99E, 0xFFFFC15E, 0xFF7B9AF7, 0xFFF288B4, 0xFF47C5D6, 0xFF9F8CF7}},
    {"mermaid", B::dark,
     {0xFF031017, 0xFF071E29, 0xFF0E2E3D, 0xFF1B556B, 0xFF0E3242, 0xFFEBFDFC, 0xFF84D4DB, 0xFF4E8C96, 0xFF4AF2E2, 0xFFFFADE1, 0xFF4AF2E2, 0xFF123C4D, 0x1C226078, 0xFF5CF2B8, 0xFFFF6E8A, 0xFF7CF8EE, 0x2B072636, 0xFFF0FFFE},
     {0xFF14B8A6, 0xFF06B6D4, 0xFFEC79C2, 0xFF3B82F6, 0xFF34D399, 0xFF8B5CF6, 0xFFF59E6C, 0xFF2DD4BF}},
    {"sentinel", B::dark,
     {0xFF07090D, 0xFF0E1218, 0xFF161B24, 0xFF2A3342, 0xFF1A202A, 0xFFE8EEF6, 0xFFA9B6C8, 0xFF6C7889, 0xFF5CC8FF, 0xFF8FA3BF, 0xFF7FD6FF, 0xFF1C2330, 0xFF11161E, 0xFF5FD39A, 0xFFFF5D6C, 0xFFDDF4FF, 0x1AFFFFFF, 0xFFFFFFFF},
     {0xFF3B8FD9, 0xFF6A7C96, 0xFF2FB5A8, 0xFFD9A441, 0xFF8C5BD6, 0xFFC7484F, 0xFF4F6B8F, 0xFF9DB4CF}},
    {"mochi", B::light,
     {0xFFFFF1E8, 0xFFFFE6D8, 0xFFFFF8F3, 0xFFF2B89A, 0xFFF9D5C2, 0xFF6B3A2A, 0xFFC9684A, 0xFFC0957F, 0xFFFF7A59, 0xFFFFC7B0, 0xFFFF6A4D, 0xFFF5C6AE, 0x33D9906E, 0xFF6FC59B, 0xFFFF5F6D, 0xFFE5603F, 0xF2FFF6F0, 0xFF6B3A2A},
     {0xFFFF8A65, 0xFFFF6F91, 0xFFFFB347, 0xFF7ED6A5, 0xFFB39DFF, 0xFFFF9EC4, 0xFF6EC6E8, 0xFFF2C14E}},
    {"marshmallow", B::light,
     {0xFFF5F0FF, 0xFFECE4FF, 0xFFFCFAFF, 0xFFCDB8F5, 0xFFE2D6FA, 0xFF4B3A72, 0xFF8A68D6, 0xFFA899C8, 0xFF9B6BFF, 0xFFD7C4FF, 0xFF8F5CFF, 0xFFDCCBFA, 0x338F72C9, 0xFF5FCFA8, 0xFFFF6B8F, 0xFF7E4FE8, 0xF2FBF8FF, 0xFF4B3A72},
     {0xFFB08CFF, 0xFFFF9BD2, 0xFF7FDCC4, 0xFF8EC5FF, 0xFFFFC27A, 0xFFE48CFF, 0xFFFF8FA3, 0xFFA5A8FF}},
    {"matcha", B::dark,
     {0xFF0D1410, 0xFF141E18, 0xFF1D2A22, 0xFF34473A, 0xFF223027, 0xFFF1EEDF, 0xFFC3C7AE, 0xFF85917C, 0xFFA9C97A, 0xFFD6B98A, 0xFFC2DE92, 0xFF213027, 0xFF16201A, 0xFF8CCB8A, 0xFFE07A6A, 0xFFF6F3E4, 0x1AFFFFFF, 0xFFFFFFFF},
     {0xFF7FA05A, 0xFFB58A5A, 0xFF5E8C7E, 0xFFC9A66B, 0xFF8E6F8E, 0xFF6B8DA3, 0xFFA36E5A, 0xFF9AA86B}},
}};


// Tests the whole value and not just its alpha, so opaque black, 0xFF000000, counts as a real
// colour and only an exact 0 becomes empty.
std::optional<quint32> colourOrNone(quint32 argb)
{
    return argb ? std::optional<quint32>(argb) : std::nullopt;
}

// Unpacks one row into named fields. The numbers below follow the order given in the comment above
// kTokens: for bunny, t[8] is 0xFFB5532E and becomes accent, and t[12] is 0x33B9A27E and becomes
// gridMinor. A new role in the middle shifts every later index, so the rows, that comment and this
// function have to change together.
TavrixColors tokensOf(const TokenRow& row)
{
    const auto& t = row.tokens;
    TavrixColors c;
    c.background = t[0];
    c.surface = t[1];
    c.surfaceRaised = t[2];
    c.border = t[3];
    c.borderSoft = t[4];
    c.text = t[5];
    c.textMuted = t[6];
    c.textFaint = t[7];
    c.accent = t[8];
    c.accentAlt = t[9];
    c.playhead = t[10];
    c.gridMajor = t[11];
    c.gridMinor = t[12];
    c.success = t[13];
    c.danger = t[14];
    c.highlight = t[15];
    c.glass = t[16];
    c.glassInk = t[17];
    // Copies all eight entries in their order, so the list owns its values and does not point into
    // the table.
    c.palette = QList<quint32>(row.palette.begin(), row.palette.end());
    c.brightness = row.brightness;
    return c;
}

// Builds one complete pack from index i, which must be below kPackCount because the tables are
// read without a bounds check. Fields that a row leaves open are not written and keep what
// ThemePack gives them.
ThemePack packAt(size_t i)
{
    const IdentityRow& id = kIdentity[i];
    const ChromeRow& ch = kChrome[i];
    ThemePack p;
    // Has to be set before the rest, since both the backdrop path and the colour lookup below read
    // p.id.
    p.id = QString::fromLatin1(id.id);
    // Names, taglines and tags hold characters outside ASCII, such as the é in "Café Lo-Fi", so
    // they are decoded as UTF-8. Read as Latin-1, that é would turn into two wrong characters.
    p.name = QString::fromUtf8(id.name);
    p.tagline = QString::fromUtf8(id.tagline);
    p.category = id.category;
    p.blockStyle = id.style;
    p.sound = id.sound;
    p.backdrop.scene = id.scene;
    // The path comes from the id, so skyline yields assets/themes/skyline/backdrop.webp. Renaming
    // an id with this flag set means moving its image folder too.
    if (id.backdropImage)
        p.backdrop.image = ThemeImageRef::asset(QStringLiteral("assets/themes/%1/backdrop.webp").arg(p.id));
    for (const char* tag : id.tags)
        p.tags.append(QString::fromUtf8(tag));

    QList<quint32> gradient;
    // Keeps only the stops in use. For monk, the stops 0xFF000000, 0xFF1A1A1A and 0 give a list of
    // two: the opaque black is not zero and stays, while the unused third is dropped.
    for (quint32 stop : ch.gradient) {
        if (stop)
            gradient.append(stop);
    }
    // With no stops at all, as for the default pack, the field is left untouched rather than set
    // to an empty list.
    if (!gradient.isEmpty())
        p.backdrop.gradientColors = gradient;
    p.backdrop.imageDarken = ch.imageDarken;
    p.wordmark.color = colourOrNone(ch.wordmark);
    p.iconTint = colourOrNone(ch.iconTint);
    // The order inside the braces is highlight, then shadow; both are plain numbers, so swapping
    // them would still compile.
    p.buttonDepth = {ch.highlight, ch.shadow};
    p.blockTextureTint = colourOrNone(ch.textureTint);
    p.blockTextureAlpha = ch.textureAlpha;
    p.blockTint = colourOrNone(ch.blockTint);
    p.blockTintStrength = ch.tintStrength;
    // SkipEmptyParts makes an empty string give no entries instead of one empty name, which the
    // test below relies on. "linen grain" gives two.
    const QStringList kinds = QString::fromLatin1(ch.textures).split(u' ', Qt::SkipEmptyParts);
    // When no kinds are listed, blockTextures stays unset, and textureForBlock then picks from the
    // default list.
    if (!kinds.isEmpty()) {
        QList<BlockTextureKind> list;
        // The result is dereferenced at once, so every word in the textures column must be a name
        // that blockTextureKindFromName knows.
        for (const QString& name : kinds)
            list.append(*blockTextureKindFromName(name));
        p.blockTextures = list;
    }
    p.blockAccent = colourOrNone(ch.accent);
    // Runs through the whole table for each pack, at most 28 short comparisons, and only while the
    // list is first built. The loop does not stop at a match, so if an id appeared twice the later
    // row would win.
    for (const TokenRow& row : kTokens) {
        if (p.id == QLatin1String(row.id))
            p.colors = tokensOf(row);
    }
    return p;
}

} // namespace

// Built on the first call and then shared. Initialising a function-local static is thread-safe in
// C++, and the list is const, so the returned reference can be held while the program runs.
const QList<ThemePack>& builtInThemePacks()
{
    static const QList<ThemePack> packs = [] {
        QList<ThemePack> list;
        for (size_t i = 0; i < kPackCount; ++i)
            list.append(packAt(i));
        return list;
    }();
    return packs;
}

const ThemePack& defaultThemePack()
{
    // front() needs a non-empty list, which holds as long as kPackCount is above zero.
    return builtInThemePacks().front();
}

// An exact, case-sensitive match: "koi" is found, "Koi" is not.
bool isBuiltInThemePackId(const QString& id)
{
    for (const ThemePack& pack : builtInThemePacks()) {
        if (pack.id == id)
            return true;
    }
    return false;
}

// Always yields a usable pack: no id, or an id found in neither list, gives the default one. The
// result is returned by value, so it does not depend on how long the installed list lives.
ThemePack themePackById(const std::optional<QString>& id, const QList<ThemePack>& installed)
{
    if (!id)
        return defaultThemePack();
    // Built-in packs are searched first, so an installed pack with the id "koi" can never replace
    // the built-in one.
    for (const ThemePack& pack : builtInThemePacks()) {
        if (pack.id == *id)
            return pack;
    }
    // Among installed packs that share an id, the first in the list is taken.
    for (const ThemePack& pack : installed) {
        if (pack.id == *id)
            return pack;
    }
    // Reached when a stored id no longer matches anything, for example after its pack was removed
    // from the installed list.
    return defaultThemePack();
}

} // namespace tavrin::theme
