#pragma once

// The colour tokens every view draws with, and what is derived from them:
// the contrast rules, the colour scheme and a Qt palette.

#include <QColor>
#include <QList>
#include <QPalette>

namespace tavrin::theme {

enum class Brightness { dark, light };

struct TavrixColors {
    quint32 background = 0xFF020202;
    quint32 surface = 0xFF0B0B0B;
    quint32 surfaceRaised = 0xFF151515;
    quint32 border = 0xFF242424;
    quint32 borderSoft = 0xFF121212;
    quint32 text = 0xFFF6F1E6;
    quint32 textMuted = 0xFFB2AB9C;
    quint32 textFaint = 0xFF6F695E;
    quint32 accent = 0xFFF3EDE0;
    quint32 accentAlt = 0xFF2DD4C7;
    quint32 playhead = 0xFFF3EDE0;
    quint32 gridMajor = 0xFF232220;
    quint32 gridMinor = 0x14201E1A;
    quint32 success = 0xFF34D399;
    quint32 danger = 0xFFEF4A6E;
    quint32 highlight = 0xFFF3EDE0;
    QList<quint32> palette{0xFF8B5CF6, 0xFF2DD4C7, 0xFF4C8BF5, 0xFF34D399,
                           0xFFF5A623, 0xFFEF4A6E, 0xFF6366F1, 0xFFEC4899};
    Brightness brightness = Brightness::dark;
    quint32 glass = 0x1AFFFFFF;
    quint32 glassInk = 0xFFFFFFFF;

    bool operator==(const TavrixColors&) const = default;

    // The dark default (the values above).
    static const TavrixColors& dark();

    TavrixColors copyWith(quint32 accent, quint32 accentAlt, quint32 playhead) const;
    // Every single colour blended channel by channel; the palette is other's
    // for every t; the brightness is other's from t = 0.5 (and for NaN).
    TavrixColors lerp(const TavrixColors& other, double t) const;
};

// A token with an opacity that replaces its own alpha.
QColor withOpacity(quint32 token, double opacity);
inline QColor color(quint32 token) { return QColor::fromRgba(token); }

double relativeLuminance(quint32 argb);
// (Lmax + 0.05) / (Lmin + 0.05)
double contrastRatio(quint32 a, quint32 b);
// a blended t of the way towards b, channel by channel (alpha too).
quint32 blend(quint32 a, quint32 b, double t);

// The toolkit colour scheme derived from the tokens.
struct TavrixScheme {
    Brightness brightness = Brightness::dark;
    quint32 primary = 0, onPrimary = 0, primaryContainer = 0;
    quint32 secondary = 0, onSecondary = 0, secondaryContainer = 0;
    quint32 tertiary = 0, onTertiary = 0, tertiaryContainer = 0;
    quint32 error = 0, onError = 0, errorContainer = 0;
    quint32 onContainer = 0; // every on-container colour
    quint32 surface = 0, onSurface = 0, surfaceDim = 0, surfaceBright = 0;
    quint32 containerLowest = 0, containerLow = 0, container = 0, containerHigh = 0, containerHighest = 0;
    quint32 onSurfaceVariant = 0, outline = 0, outlineVariant = 0, shadow = 0, scrim = 0;
    quint32 inverseSurface = 0, onInverseSurface = 0, inversePrimary = 0, surfaceTint = 0;

    bool operator==(const TavrixScheme&) const = default;

    static TavrixScheme of(const TavrixColors& c);
    // The text colour for a fill: the darker or lighter of background and
    // text, whichever contrasts more (a tie: the darker), when that reaches
    // 3.0; else black or white (a tie: black).
    static quint32 onColor(const TavrixColors& c, quint32 fill);
};

// The Qt palette of the tokens, for the few stock widgets the app uses.
QPalette paletteOf(const TavrixColors& c);

} // namespace tavrin::theme
