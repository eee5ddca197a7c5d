#pragma once

// A theme pack: everything that restyles the app at once (backdrop, colour
// tokens, edge textures, popup and button fills, the look of task blocks, the
// ambient sound and scene). Built-in packs set every field; packs read from a
// "theme.json" manifest set only what the manifest offers.

#include "models/atmosphere/ambient_sound.h"
#include "models/atmosphere/live_scene_kind.h"
#include "theme/tavrix_colors.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::theme {

// An image shipped with the app, a file of an installed pack or a URL of an
// online pack; the first present of the three wins.
struct ThemeImageRef {
    std::optional<QString> assetName;
    std::optional<QString> filePath;
    std::optional<QString> url;

    bool isSet() const { return assetName || filePath || url; }
    bool operator==(const ThemeImageRef&) const = default;

    static ThemeImageRef asset(QString name) { return {std::move(name), std::nullopt, std::nullopt}; }
    static ThemeImageRef file(QString path) { return {std::nullopt, std::move(path), std::nullopt}; }
    static ThemeImageRef address(QString url) { return {std::nullopt, std::nullopt, std::move(url)}; }
};

inline bool hasImage(const std::optional<ThemeImageRef>& image) { return image && image->isSet(); }

struct HeroBackdrop {
    std::optional<ThemeImageRef> image;
    std::optional<models::LiveSceneKind> scene;
    double imageDarken = 0.25; // black laid over the image at this opacity
    std::optional<QList<quint32>> gradientColors;

    bool hasImage() const { return theme::hasImage(image); }
    bool operator==(const HeroBackdrop&) const = default;
};

struct WordmarkStyle {
    std::optional<quint32> color; // none: the default wordmark colour

    bool operator==(const WordmarkStyle&) const = default;
};

// A strip or tile image; none draws the edge plainly.
struct EdgeTexture {
    std::optional<ThemeImageRef> image;

    bool hasImage() const { return theme::hasImage(image); }
    bool operator==(const EdgeTexture&) const = default;
};

struct ChromeDepth {
    double highlightOpacity = 0.0;
    double shadowOpacity = 0.0;

    bool operator==(const ChromeDepth&) const = default;
};

struct SurfaceFill {
    std::optional<ThemeImageRef> image;
    double imageDarken = 0.35;
    std::optional<QList<quint32>> gradientColors;

    bool hasImage() const { return theme::hasImage(image); }
    bool operator==(const SurfaceFill&) const = default;
};

// The texture kinds of task blocks, in index order.
enum class BlockTextureKind {
    stripe,
    dotGrid,
    grain,
    hatch,
    facet,
    wave,
    rain,
    metalBrush,
    carbonWeave,
    heart,
    bow,
    sparkle,
    sakuraPetal,
    bubble,
    sprinkles,
    firefly,
    linen,
};
inline constexpr int kBlockTextureKindCount = 17;

enum class BlockVisualStyle { classic, frostedGlass, neonCyber, kawaiiCandy, cozyPaper, retroArcade, brushedMetal };

enum class ThemeCategory { classic, seasonsNature, calmAsmr, darkNeon, kawaiiCandy, animeDreams };

QString toName(BlockTextureKind kind);
QString toName(BlockVisualStyle style);
QString toName(ThemeCategory category);
std::optional<BlockTextureKind> blockTextureKindFromName(const QString& name);
// The theme picker's group label ("Seasons & Nature").
QString categoryLabel(ThemeCategory category);

struct ThemePack {
    QString id;
    QString name;
    QString tagline;
    HeroBackdrop backdrop;
    WordmarkStyle wordmark;
    std::optional<quint32> iconTint;
    EdgeTexture heroTopEdge;
    EdgeTexture heroBottomEdge;
    EdgeTexture topBarEdge;
    EdgeTexture toolbarEdge;
    EdgeTexture timelineEdge;
    ChromeDepth buttonDepth;
    SurfaceFill popup;
    SurfaceFill buttonFill;
    std::optional<quint32> blockTextureTint;
    double blockTextureAlpha = 0.055;
    std::optional<TavrixColors> colors; // none: the dark default tokens
    std::optional<quint32> blockTint;
    double blockTintStrength = 0.0; // 0.52 and more count as a strong tint
    std::optional<QList<BlockTextureKind>> blockTextures; // none or empty: the default list
    std::optional<quint32> blockAccent;
    BlockVisualStyle blockStyle = BlockVisualStyle::classic;
    models::AmbientSound sound = models::AmbientSound::meditation;
    ThemeCategory category = ThemeCategory::classic;
    QStringList tags;
    // The folder an installed pack was read from; empty for built-in and
    // online packs. Removal deletes this folder, whatever id it names.
    QString folder;

    bool operator==(const ThemePack&) const = default;

    // The colour tokens in force: the pack's own, or the dark default.
    const TavrixColors& tokens() const { return colors ? *colors : TavrixColors::dark(); }
};

// The 29 packs shipped with the app, in the theme picker's order; the first
// is the default pack.
const QList<ThemePack>& builtInThemePacks();
const ThemePack& defaultThemePack();
bool isBuiltInThemePackId(const QString& id);

// No id: the default pack. Else the built-in pack with that id, else the
// first of `installed` with it, else the default pack (never none).
ThemePack themePackById(const std::optional<QString>& id, const QList<ThemePack>& installed = {});

} // namespace tavrin::theme
