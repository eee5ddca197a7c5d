/*
 * Paints a star above a row of dots and words the same progress as a caption and a tooltip. The
 * shapes are measured from the box's top left corner in fractions of its width and height, so
 * paint first moves the origin to the rect's corner and then asks for them. The texts are static
 * and need just the progress.
 */
#include "widgets/hero/show_up_stars.h"

#include "platform/text/laid_out_text.h"
#include "widgets/hero/stat_pill.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

} // namespace

// Walks ten corners in 36 degree steps, alternating between the outer and inner radius. With y
// growing downwards, -90 degrees puts the first tip at the top. At w = 44 the radii are 13.2 and
// about 5.5.
QPainterPath ShowUpStars::starPath(double w, double h) const
{
    const QPointF centre(w / 2, 0.36 * h);
    const double outer = 0.3 * w, inner = 0.42 * outer;
    QPainterPath path;
    for (int k = 0; k < 10; ++k) {
        const double angle = (-90.0 + 36.0 * k) * std::numbers::pi / 180.0;
        const double r = k % 2 == 0 ? outer : inner;
        const QPointF corner = centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
        if (k == 0)
            path.moveTo(corner);
        else
            path.lineTo(corner);
    }
    path.closeSubpath();
    return path;
}

// Index 2 lands on w / 2, so the row is centred for five dots; another kTarget would need another
// offset here. At w = 44 the centres run from 6.6 to 37.4.
QPointF ShowUpStars::dotCentre(int i, double w, double h) const
{
    const double e = 0.175 * w;
    return {w / 2 - 2 * e + i * e, 0.82 * h};
}

QString ShowUpStars::multiplier() const
{
    return progress.stars > 0 ? s("×") + QString::number(progress.stars) : QString();
}

void ShowUpStars::paint(QPainter& p, const QRectF& rect) const
{
    const double w = rect.width(), h = rect.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    const QPainterPath star = starPath(w, h);
    if (progress.stars > 0) {
        p.fillPath(star, withAlpha(color, 0.95));
        QFont font = pill_font::body(0.2 * w, QFont::Bold);
        const double outer = 0.3 * w;
        const double lineHeight = 0.2 * w;
        p.setFont(font);
        p.setPen(withAlpha(color, 0.95));
        // Starts at 0.665 w and is a full w wide, so a long count may run past the box's right
        // edge; TextDontClip allows that.
        const QRectF line(w / 2 + 0.55 * outer, 0.36 * h - lineHeight / 2, w, lineHeight);
        drawLaidOutText(p, line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, multiplier());
    } else {
        QPen pen(withAlpha(color, 0.22), 1.6);
        pen.setJoinStyle(Qt::RoundJoin);
        p.strokePath(star, pen);
    }
    const double r = dotRadius(w);
    // Cut to 0..5 for the dots alone; the tooltip prints towardNext as it is.
    const int filled = std::clamp(progress.towardNext, 0, kTarget);
    for (int i = 0; i < kTarget; ++i) {
        if (i < filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(color, 0.9));
        } else {
            p.setPen(QPen(withAlpha(color, 0.2), 1.2));
            p.setBrush(Qt::NoBrush);
        }
        p.drawEllipse(dotCentre(i, w, h), r, r);
    }
    p.restore();
}

QString ShowUpStars::starsText(int stars)
{
    return stars == 1 ? s("1 star") : QString::number(stars) + s(" stars");
}

// The order of the tests matters: a full week is banked before reachability is looked at, and
// after that test needed is at least 1. Four days give "1 more day this week".
QString ShowUpStars::captionFor(const models::ShowUpProgress& progress)
{
    if (progress.score == 0 && progress.thisWeek == 0)
        return s("show up 5 days");
    if (progress.thisWeek >= kTarget)
        return s("this week is banked");
    if (!progress.weekReachable)
        return s("this week is slipping");
    const int needed = kTarget - progress.thisWeek;
    return QString::number(needed) + s(" more ") + (needed == 1 ? s("day") : s("days")) + s(" this week");
}

QString ShowUpStars::tooltipFor(const models::ShowUpProgress& progress)
{
    const QString target = QString::number(kTarget);
    return starsText(progress.stars) + s(" · ") + QString::number(progress.towardNext) + u'/' + target +
           s(" weeks toward the next\n") + QString::number(progress.thisWeek) + u'/' + target +
           s(" days this week — two days off is fine.\n") + s("A week under ") + target +
           s(" days gives a week back.");
}

} // namespace tavrin::widgets
