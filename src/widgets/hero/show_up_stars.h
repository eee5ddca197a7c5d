#pragma once

// The show-up stars: one big star (filled once a star is earned, with its
// count beside it) over a ladder of five dots for the weeks toward the next
// one; and the caption and tooltip texts about the week.

#include "models/habits/habit_progress.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace tavrin::widgets {

struct ShowUpStars {
    static constexpr double kSize = 44;
    // Show-up days a week needs.
    static constexpr int kTarget = 5;

    models::ShowUpProgress progress;
    QColor color;
    double size = kSize;

    bool operator==(const ShowUpStars&) const = default;

    void paint(QPainter& p, const QRectF& rect) const;
    // In a box of that width and height, from its top left corner.
    QPainterPath starPath(double w, double h) const;
    QPointF dotCentre(int i, double w, double h) const;
    double dotRadius(double w) const { return 0.055 * w; }
    // "×3", or none without a star.
    QString multiplier() const;

    static QString captionFor(const models::ShowUpProgress& progress);
    static QString tooltipFor(const models::ShowUpProgress& progress);
    // "1 star", "3 stars".
    static QString starsText(int stars);
};

} // namespace tavrin::widgets
