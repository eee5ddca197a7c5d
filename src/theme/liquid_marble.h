#pragma once

// The liquid-marble picture, worked on the CPU: slow folds of navy (or of
// greys) with brighter veins that flow with the phase. A pure function of
// its uniforms; the backdrop calls it on a reduced image and scales it up.

#include <QImage>

namespace tavrin::theme {

struct MarbleUniforms {
    double width = 0;  // the painted area in logical pixels
    double height = 0;
    double time = 0;   // seconds the backdrop has run
    double speed = 0;  // the motion speed the user chose (0..3)
    bool mono = false; // greys only
    // The flow: the sum of speed x each step of time, so a change of speed
    // changes the pace and never the picture.
    double flow = 0;
};

// Fills every pixel of `target` (opaque); pixel (i, j) shows the logical
// point ((i + 0.5) / target width x width, ...). Nothing for an empty area.
void paintLiquidMarble(QImage& target, const MarbleUniforms& uniforms);

} // namespace tavrin::theme
