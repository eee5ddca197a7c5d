/*
 * Translates theme enums to their stored names and labels through fixed tables. An enum's value is
 * used directly as the index, so table order must follow the declarations in the header; the
 * reverse lookup for textures scans the same table, which keeps both directions in step.
 */
#include "theme/theme_pack.h"

#include <array>

namespace tavrin::theme {

namespace {

// A new kind needs its name at the same position and a higher kBlockTextureKindCount; a name too
// few would leave a null pointer at the end.
constexpr std::array<const char*, kBlockTextureKindCount> kTextureNames{
    "stripe", "dotGrid",   "grain",       "hatch",       "facet",  "wave",      "rain",    "metalBrush", "carbonWeave",
    "heart",  "bow",       "sparkle",     "sakuraPetal", "bubble", "sprinkles", "firefly", "linen",
};

constexpr std::array<const char*, 7> kStyleNames{
    "classic", "frostedGlass", "neonCyber", "kawaiiCandy", "cozyPaper", "retroArcade", "brushedMetal",
};

struct CategoryNames {
    const char* name;
    const char* label;
};

// `name` is the identifier toName() gives, `label` the text for people; reordering rows would
// change both for a category.
constexpr std::array<CategoryNames, 6> kCategories{{
    {"classic", "Classic"},
    {"seasonsNature", "Seasons & Nature"},
    {"calmAsmr", "Calm & ASMR"},
    {"darkNeon", "Dark & Neon"},
    {"kawaiiCandy", "Kawaii & Candy"},
    {"animeDreams", "Anime & Dreams"},
}};

} // namespace

QString toName(BlockTextureKind kind)
{
    return QString::fromLatin1(kTextureNames[static_cast<size_t>(kind)]);
}

QString toName(BlockVisualStyle style)
{
    return QString::fromLatin1(kStyleNames[static_cast<size_t>(style)]);
}

QString toName(ThemeCategory category)
{
    return QString::fromLatin1(kCategories[static_cast<size_t>(category)].name);
}

std::optional<BlockTextureKind> blockTextureKindFromName(const QString& name)
{
    // The match is exact, case included: "dotGrid" is found at index 1 and becomes that kind,
    // while "dotgrid" gives no value.
    for (size_t i = 0; i < kTextureNames.size(); ++i) {
        if (name == QLatin1String(kTextureNames[i]))
            return static_cast<BlockTextureKind>(i);
    }
    return std::nullopt;
}

QString categoryLabel(ThemeCategory category)
{
    return QString::fromLatin1(kCategories[static_cast<size_t>(category)].label);
}

} // namespace tavrin::theme
