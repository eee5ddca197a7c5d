#pragma once

// The atmosphere records kept in the settings row: the tuning of the
// backdrop and clocks, the user's photo and video scenes, and the library
// of generated music pieces; and the table of built-in companion tracks.

#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tavrin::models {

// ---- atmosphere tuning ----

struct AmbientTuning {
    double opacity = 1.0;    // 0..1
    double hue = 0.0;        // 0..360 degrees
    double saturation = 1.0; // 0..2
    double waveSpeed = 1.0;  // 0..3
    bool mono = true;
    bool useThemeBackground = true;
    bool staticWallpaper = false;
    bool useThemeParticles = true;
    std::optional<QString> particleOverride; // a live scene kind's name
    bool useThemeSound = false;
    std::optional<QString> soundOverride; // an AmbientSound id
    bool clockWidgetEnabled = true;
    bool idleClockAutoFullscreen = true;
    qint64 idleClockTimeoutSeconds = 60; // 10..3600
    QString clockStyle = QStringLiteral("glass"); // minimal, editorial, bold or glass
    bool clock24h = false;
    bool clockShowSeconds = false;
    std::optional<bool> bunny; // none leaves it to the theme pack

    static constexpr qint64 kDefaultIdleTimeout = 60;
    static constexpr qint64 kMinIdleTimeout = 10;
    static constexpr qint64 kMaxIdleTimeout = 3600;

    bool operator==(const AmbientTuning&) const = default;

    // Any field may be given; nothing is clamped or checked here.
    struct Changes {
        std::optional<double> opacity;
        std::optional<double> hue;
        std::optional<double> saturation;
        std::optional<double> waveSpeed;
        std::optional<bool> mono;
        std::optional<bool> useThemeBackground;
        std::optional<bool> staticWallpaper;
        std::optional<bool> useThemeParticles;
        std::optional<QString> particleOverride;
        std::optional<bool> useThemeSound;
        std::optional<QString> soundOverride;
        std::optional<bool> clockWidgetEnabled;
        std::optional<bool> idleClockAutoFullscreen;
        std::optional<qint64> idleClockTimeoutSeconds;
        std::optional<QString> clockStyle;
        std::optional<bool> clock24h;
        std::optional<bool> clockShowSeconds;
        std::optional<bool> bunny;
        bool clearParticleOverride = false; // wins over particleOverride
        bool clearSoundOverride = false;    // wins over soundOverride
    };
    AmbientTuning copyWith(const Changes& changes) const;

    // Every field at its default (the live wallpaper).
    static const AmbientTuning& defaults();
    // The defaults with a still wallpaper and no theme particles: what a
    // user gets before the guide that introduces the live one.
    static const AmbientTuning& staticDefaults();
    bool isDefault() const;

    // A non-object gives the defaults; each key is read on its own, an
    // unusable one taking its default, numbers clamped into their ranges.
    static AmbientTuning fromJson(const json::Json& value);
    // opacity, hue, saturation, waveSpeed and mono always; the other keys
    // only when they differ from their defaults.
    json::Json toJson() const;

    // The 4 x 5 colour matrix (rows R, G, B, A; the fifth column the
    // offset) that saturates and then hue-rotates the atmosphere layer, or
    // nothing when hue is 0 and saturation 1.
    std::optional<std::array<double, 20>> colorFilter() const;

    // Building blocks of colorFilter, after the feColorMatrix definitions.
    static std::array<double, 20> _hueMatrix(double radians);
    static std::array<double, 20> _saturationMatrix(double saturation);
    static std::array<double, 20> _compose(const std::array<double, 20>& first, const std::array<double, 20>& second);
};

// Never throws: no, empty or unreadable text gives the defaults.
AmbientTuning decodeAmbientTuning(const std::optional<QString>& text);
QString encodeAmbientTuning(const AmbientTuning& tuning);

// ---- user scenes ----

enum class AmbientSceneKind { video, image };

QString toName(AmbientSceneKind kind);

struct AmbientScene {
    QString path; // never empty
    AmbientSceneKind kind = AmbientSceneKind::image;
    std::optional<QString> thumbPath; // a still of a video scene

    bool operator==(const AmbientScene&) const = default;

    // {"path","kind"} and "thumbPath" when set.
    json::Json toJson() const;
    // Nothing unless "path" is a non-empty text; video only for exactly
    // "video"; a thumbPath that is not a text reads as none.
    static std::optional<AmbientScene> fromJson(const json::Json& value);
};

QString encodeAmbientScenes(const QList<AmbientScene>& scenes);
// No, empty, unreadable or non-list text gives no scenes; unreadable
// entries are dropped.
QList<AmbientScene> decodeAmbientScenes(const std::optional<QString>& text);

// ---- generated music ----

struct GeneratedTrack {
    QString id;
    QString name;
    qint64 seed = 0;
    qint64 bpm = 0;
    bool major = false;
    double seconds = 0;
    DateTime createdAt;
    qint64 played = 0;

    bool operator==(const GeneratedTrack&) const = default;

    // All eight keys in field order; createdAt as local ISO 8601 text.
    json::Json toJson() const;
    // Nothing unless id and name are non-empty texts, seed and bpm JSON
    // integers, seconds a number and createdAt a readable date-time (kept
    // as local time).
    static std::optional<GeneratedTrack> fromJson(const json::Json& value);
};

QString encodeGeneratedTracks(const QList<GeneratedTrack>& tracks);
QList<GeneratedTrack> decodeGeneratedTracks(const std::optional<QString>& text);

// ---- built-in companion music ----

enum class ChipMood { calm, focus, bright };

QString toName(ChipMood mood);

struct ChipTrack {
    QString id; // also the asset's file name
    QString title;
    ChipMood mood = ChipMood::calm;

    bool operator==(const ChipTrack&) const = default;

    // "assets/companion/music/" + id + ".mid".
    QString asset() const;

    // The nine tracks in table order.
    static const QList<ChipTrack>& all();
    // Exact id, or nothing.
    static std::optional<ChipTrack> byId(const std::optional<QString>& id);
    static QList<ChipTrack> withMood(ChipMood mood);
};

} // namespace tavrin::models
