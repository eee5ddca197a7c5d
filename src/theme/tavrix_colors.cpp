/*
 * Arithmetic on packed ARGB values, and the two mappings that rest on it: tokens to a scheme, and
 * tokens plus scheme to a QPalette. blend is the shared mixing step, used by lerp for whole token
 * sets and by the scheme for its container tints. Luminance feeds the contrast ratio, which in
 * turn decides the text colour for each fill. Nothing here keeps changing state, so a result
 * depends on the arguments alone.
 */
#include "theme/tavrix_colors.h"

#include <algorithm>
#include <cmath>

namespace tavrin::theme {

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const TavrixColors& TavrixColors::dark()
{
    static const TavrixColors value;
    return value;
}

TavrixColors TavrixColors::copyWith(quint32 accent_, quint32 accentAlt_, quint32 playhead_) const
{
    TavrixColors out = *this;
    out.accent = accent_;
    out.accentAlt = accentAlt_;
    out.playhead = playhead_;
    return out;
}

// t must not be NaN, because NaN passes through the clamp and has no defined conversion to an
// integer; lerp replaces it before calling. Example for one channel: from 0x15 (21) to 0xF3 (243)
// at t = 0.18 gives 21 + 222 * 0.18 = 60.96, rounded to 61, or 0x3D.
quint32 blend(quint32 a, quint32 b, double t)
{
    auto channel = [t](quint32 x, quint32 y, int shift) -> quint32 {
        const double from = (x >> shift) & 0xFF;
        const double to = (y >> shift) & 0xFF;
        // A t outside 0..1 overshoots both ends; the clamp keeps the value within eight bits so it
        // can't spill into the neighbouring channel once shifted.
        const double v = std::clamp(std::round(from + (to - from) * t), 0.0, 255.0);
        return quint32(v) << shift;
    };
    return channel(a, b, 24) | channel(a, b, 16) | channel(a, b, 8) | channel(a, b, 0);
}

TavrixColors TavrixColors::lerp(const TavrixColors& o, double t) const
{
    TavrixColors out;
    const double k = std::isnan(t) ? 1.0 : t;
    // The list must name every single-colour token. One left out would keep the dark default from
    // the fresh `out`, whatever the two inputs hold.
    for (auto field : {&TavrixColors::background, &TavrixColors::surface, &TavrixColors::surfaceRaised,
                       &TavrixColors::border, &TavrixColors::borderSoft, &TavrixColors::text,
                       &TavrixColors::textMuted, &TavrixColors::textFaint, &TavrixColors::accent,
                       &TavrixColors::accentAlt, &TavrixColors::playhead, &TavrixColors::gridMajor,
                       &TavrixColors::gridMinor, &TavrixColors::success, &TavrixColors::danger,
                       &TavrixColors::highlight, &TavrixColors::glass, &TavrixColors::glassInk})
        out.*field = blend(this->*field, o.*field, k);
    out.palette = o.palette;
    out.brightness = (std::isnan(t) || t >= 0.5) ? o.brightness : brightness;
    return out;
}

QColor withOpacity(quint32 token, double opacity)
{
    QColor c = QColor::fromRgba(token);
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

// Undoes the sRGB curve per channel before weighting, so black gives 0 and white 1. Alpha is
// ignored: a translucent colour counts as if it were opaque.
double relativeLuminance(quint32 argb)
{
    auto linear = [](quint32 v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((argb >> 16) & 0xFF) + 0.7152 * linear((argb >> 8) & 0xFF) +
           0.0722 * linear(argb & 0xFF);
}

// The order of the arguments doesn't matter. The result runs from 1 for equal luminance to 21 for
// black on white (1.05 / 0.05).
double contrastRatio(quint32 a, quint32 b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

quint32 TavrixScheme::onColor(const TavrixColors& c, quint32 fill)
{
    // Sorts the pair by luminance, so `ink` is the darker in light and dark themes alike. With the
    // default tokens and the accent as fill, ink is the background and reaches about 17.8, well
    // past the limit.
    const bool backgroundIsLighter = relativeLuminance(c.background) >= relativeLuminance(c.text);
    const quint32 ink = backgroundIsLighter ? c.text : c.background;
    const quint32 paper = backgroundIsLighter ? c.background : c.text;
    const double inkContrast = contrastRatio(ink, fill);
    const double paperContrast = contrastRatio(paper, fill);
    const quint32 best = paperContrast > inkContrast ? paper : ink;
    if (std::max(inkContrast, paperContrast) >= 3.0)
        return best;
    // Reached when both theme colours are too close to the fill. Black or white then gives at
    // least about 4.5 against any fill.
    return contrastRatio(0xFFFFFFFF, fill) > contrastRatio(0xFF000000, fill) ? 0xFFFFFFFF : 0xFF000000;
}

TavrixScheme TavrixScheme::of(const TavrixColors& c)
{
    // Containers are the raised surface moved 18% towards the role's colour, so they follow the
    // theme's own brightness.
    auto container = [&c](quint32 x) { return blend(c.surfaceRaised, x, 0.18); };
    TavrixScheme s;
    s.brightness = c.brightness;
    s.primary = c.accent;
    s.onPrimary = onColor(c, c.accent);
    s.primaryContainer = container(c.accent);
    s.secondary = c.accentAlt;
    s.onSecondary = onColor(c, c.accentAlt);
    s.secondaryContainer = container(c.accentAlt);
    s.tertiary = c.accentAlt;
    // Copies values set just above, so the secondary group has to be filled in first.
    s.onTertiary = s.onSecondary;
    s.tertiaryContainer = s.secondaryContainer;
    s.error = c.danger;
    s.onError = onColor(c, c.danger);
    s.errorContainer = container(c.danger);
    s.onContainer = c.text;
    s.surface = c.surface;
    s.onSurface = c.text;
    s.surfaceDim = c.background;
    s.surfaceBright = c.surfaceRaised;
    s.containerLowest = c.background;
    s.containerLow = c.surface;
    s.container = c.surface;
    s.containerHigh = c.surfaceRaised;
    s.containerHighest = c.surfaceRaised;
    s.onSurfaceVariant = c.textMuted;
    s.outline = c.border;
    s.outlineVariant = c.border;
    s.shadow = 0xFF000000;
    s.scrim = 0xFF000000;
    s.inverseSurface = c.text;
    s.onInverseSurface = c.background;
    s.inversePrimary = c.accentAlt;
    s.surfaceTint = c.accent;
    return s;
}

QPalette paletteOf(const TavrixColors& c)
{
    const TavrixScheme s = TavrixScheme::of(c);
    QPalette p;
    // setColor without a group writes the active, inactive and disabled groups together. The
    // disabled overrides further down must therefore stay last, or these calls would wipe them
    // out.
    p.setColor(QPalette::Window, color(c.background));
    p.setColor(QPalette::WindowText, color(c.text));
    p.setColor(QPalette::Base, color(c.surfaceRaised));
    p.setColor(QPalette::AlternateBase, color(c.surface));
    p.setColor(QPalette::Text, color(c.text));
    p.setColor(QPalette::PlaceholderText, color(c.textFaint));
    p.setColor(QPalette::Button, color(c.surfaceRaised));
    p.setColor(QPalette::ButtonText, color(c.text));
    p.setColor(QPalette::ToolTipBase, color(c.surfaceRaised));
    p.setColor(QPalette::ToolTipText, color(c.text));
    // A 35% tint lets the base show through, and HighlightedText stays the ordinary text colour on
    // it.
    p.setColor(QPalette::Highlight, withOpacity(c.accent, 0.35));
    p.setColor(QPalette::HighlightedText, color(c.text));
    p.setColor(QPalette::Link, color(c.accentAlt));
    p.setColor(QPalette::Mid, color(c.border));
    p.setColor(QPalette::Dark, color(c.borderSoft));
    p.setColor(QPalette::BrightText, color(s.onError));
    p.setColor(QPalette::Disabled, QPalette::Text, color(c.textFaint));
    p.setColor(QPalette::Disabled, QPalette::WindowText, color(c.textFaint));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, color(c.textFaint));
    return p;
}

} // namespace tavrin::theme
