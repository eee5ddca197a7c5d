#include "theme/liquid_marble.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tavrin::theme {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

// std::floor is a library call on the base x86-64 instruction set, and
// five of them a pixel cost more than the rest of the pixel; the arguments
// here stay far inside the range of a 64-bit integer.
inline double floorInline(double x)
{
    const double t = static_cast<double>(static_cast<long long>(x));
    return t > x ? t - 1.0 : t;
}

// sin to about 1e-3, enough for a picture; keeps a frame cheap.
inline double fastSin(double x)
{
    x -= kTau * floorInline(x / kTau + 0.5); // into [-pi, pi]
    const double y = 1.2732395447351628 * x - 0.4052847345693511 * x * std::abs(x);
    return 0.225 * (y * std::abs(y) - y) + y;
}

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr Rgb kDeep{4, 6, 15};
constexpr Rgb kBody{11, 16, 48};
constexpr Rgb kFold{34, 42, 102};
constexpr Rgb kVein{120, 136, 210};

} // namespace

void paintLiquidMarble(QImage& target, const MarbleUniforms& u)
{
    if (target.isNull() || !(u.width > 0) || !(u.height > 0))
        return;
    if (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_RGB32 &&
        target.format() != QImage::Format_ARGB32)
        target = target.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = target.width(), h = target.height();
    const double flow = std::isfinite(u.flow) ? std::fmod(u.flow, 10000.0) : 0.0;
    const double scale = 2.4 / std::max(u.width, u.height);
    const double stepX = u.width / w, stepY = u.height / h;
    for (int j = 0; j < h; ++j) {
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(j));
        const double y0 = ((j + 0.5) * stepY) * scale;
        // The first fold depends on the row alone.
        const double rowShift = 0.55 * fastSin(1.7 * y0 + 0.31 * flow + 1.0);
        for (int i = 0; i < w; ++i) {
            double x = ((i + 0.5) * stepX) * scale + rowShift;
            double y = y0;
            y += 0.5 * fastSin(1.9 * x - 0.27 * flow + 2.0);
            x += 0.35 * fastSin(2.6 * y + 0.22 * flow + 4.0);
            y += 0.25 * fastSin(3.3 * x - 0.18 * flow + 0.5);
            const double body = 0.5 + 0.5 * fastSin(1.4 * x + 1.1 * y + 0.09 * flow);
            const double ridge = 1.0 - std::abs(fastSin(2.2 * (x - y) + 0.12 * flow));
            const double r2 = ridge * ridge, r4 = r2 * r2;
            const double vein = r4 * r4 * r2;
            // Darker towards the top-left corner, as the still gradient is.
            const double shade = 0.55 + 0.45 * std::clamp(0.5 * (i / double(w) + j / double(h)), 0.0, 1.0);
            Rgb c = mix(kDeep, kBody, shade);
            c = mix(c, kFold, body * body * 0.8 * shade);
            c = mix(c, kVein, vein * 0.6);
            int r = int(c.r + 0.5), g = int(c.g + 0.5), b = int(c.b + 0.5);
            if (u.mono) {
                const int grey = int(0.3 * c.r + 0.59 * c.g + 0.11 * c.b + 0.5);
                r = g = b = grey;
            }
            line[i] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
}

} // namespace tavrin::theme
