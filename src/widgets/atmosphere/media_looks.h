#pragma once

// How the media overlay draws one video frame in each display mode: the
// frame scaled to cover the overlay on black, then the mode's pass (a lean
// and crop, a blur, big pixels, a curved screen with scanlines, a colour
// matrix), the placeholder when the picture is hidden, the scrim that keeps
// the tiles above readable and the buffering veil. Plain routines over a
// painter, so that tests and benchmarks run them on an image.

#include "state/atmosphere/media_player.h"
#include "widgets/theme/color_matrix_effect.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>

class QPainter;

namespace tavrin::widgets {

// The frame scaled to cover `box`, centred, on black; low filtering.
void paintCoverFrame(QPainter& p, const QRectF& box, const QImage& frame);

// The tilted 1.43 : 1 crop.
struct ImaxCrop {
    static constexpr double kAspect = 1.43;
    // The largest 1.43 : 1 rectangle that fits the area, centred in it.
    static QRectF frameRect(QSizeF area);
    // The lean: a slight tilt back about the x axis, in perspective, and an
    // enlargement by 1.15, about the bottom centre of the frame.
    static QTransform transform(QSizeF area);
    static void paint(QPainter& p, QSizeF area, const QImage& frame);
};

// Every source pixel a block of 20 × 20.
struct Pixelated {
    static constexpr int kBlock = 20;
    // The size the picture is shrunk to before it is blown up; empty when
    // the area is.
    static QSize sourceSize(QSizeF area);
    static void paint(QPainter& p, QSizeF area, const QImage& frame);
};

// One dark line every 3 px, from the top.
struct ScanlinePainter {
    static int lineCount(double height);
    static void paint(QPainter& p, QSizeF area);
};

// The curved corners and slightly bulging edges of an old screen.
struct CrtScreenClipper {
    static QPainterPath path(QSizeF area);
};

struct CrtEffect {
    static void paint(QPainter& p, QSizeF area, const QImage& frame);
};

// In place of the picture for sound, or when the picture is hidden.
struct AudioOnlyPlaceholder {
    static constexpr QRgb kFill = 0xFF0A0910;
    static constexpr QRgb kIcon = 0x3DFFFFFF;
    static constexpr double kIconSize = 64;
    static void paint(QPainter& p, QSizeF area);
};

// Rec. 709 luma, and sepia.
const ColorMatrix& blackAndWhiteMatrix();
const ColorMatrix& sepiaMatrix();

// What one overlay frame shows.
struct MediaLook {
    state::MediaDisplayMode mode = state::MediaDisplayMode::normal;
    bool pictureHidden = false;
    bool buffering = false;
    // The spinner's turn while buffering, 0..1.
    double spin = 0;
};

inline constexpr double kMediaScrimAlpha = 0.55;

// The subtitle over a picture of `area`: white 32 px lines, centred on a
// dark band, 16 px in from the sides and 24 px up from the bottom.
void paintSubtitle(QPainter& p, QSizeF area, const QString& text);

// The whole overlay over `area` at the painter's origin. The subtitle is
// part of the picture, so it takes the look with it.
void paintMediaOverlay(QPainter& p, QSizeF area, const QImage& frame, const MediaLook& look,
                       const QString& subtitle = {});

} // namespace tavrin::widgets
