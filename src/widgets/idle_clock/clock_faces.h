#pragma once

// The idle clock's texts and its four faces. A face is laid out once into
// what to draw (glass tiles, dots, bars and texts, each placed) and painted
// from that layout: the tiles under the texts, so the overlay can keep its
// texts, with their soft shadows, as one cached picture.
//
//   const ClockFaceLayout face = layoutClockFace(u"glass"_s, clockParts(now, false, false), ink);
//   paintClockShapes(p, face, blurBehind);   // tiles, dots, bars
//   paintClockTexts(p, face.texts);          // digits and markers

#include "platform/time/date_time.h"
#include "theme/tavrix_colors.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace tavrin::widgets {

// ---- texts ----

struct ClockParts {
    QString hours, minutes;
    QString seconds; // empty when not shown
    QString marker;  // "AM" or "PM" in the 12-hour display, else empty
    bool operator==(const ClockParts&) const = default;
};
ClockParts clockParts(const DateTime& now, bool twentyFour, bool withSeconds);
// "MONDAY  ·  JANUARY 5"
QString clockDateLine(const DateTime& now);
// "09:05" in the 24-hour display, "9:05 AM" in the 12-hour one.
QString formatShortTime(const DateTime& at, bool twentyFour);
// "07:05" below an hour, "1:07:05" from one on.
QString formatElapsed(Duration elapsed);

// The faces in their order, with their labels; an unknown id reads "Glass".
QString clockStyleLabel(const QString& style);

// How long until the next refresh: 15 ms past the next second with seconds
// shown, else 25 ms past the next minute.
Duration clockTickDelay(const DateTime& now, bool withSeconds);

// ---- colours ----

struct ClockShadow {
    QColor color;
    double dy = 0;
    double blur = 0;
    bool operator==(const ClockShadow&) const = default;
};

struct ClockInk {
    bool dark = true;
    QColor primary, secondary;
    QList<ClockShadow> shadows;
    theme::TavrixColors colors;
    bool operator==(const ClockInk&) const = default;
    static ClockInk of(const theme::TavrixColors& colors);
};

// ---- faces ----

// One text of a layout, its left end on the baseline. In cells, each
// character takes the width of the widest digit, so the width never jumps.
struct ClockText {
    QString text;
    QFont font;
    QColor color;
    QPointF baseline;
    bool cells = true;
    bool shadowed = false;
    bool operator==(const ClockText&) const = default;
};
double clockTextWidth(const QString& text, const QFont& font, bool cells);

struct GlassTile {
    QRectF rect;
    double radius = 22;
    double sheen = 52;
    bool operator==(const GlassTile&) const = default;
};

struct ClockFaceLayout {
    QSizeF size;
    QList<GlassTile> tiles;
    QList<QPair<QPointF, double>> dots; // centre and radius
    QColor dotColor;
    QList<QRectF> bars;                 // the studio face's divider
    QColor barColor;
    QList<ClockText> texts;
    // Where the face's baseline runs (faces set on the baseline).
    double baseline = 0;
    bool operator==(const ClockFaceLayout&) const = default;
};

// "minimal", "editorial", "bold"; anything else is the glass face.
ClockFaceLayout layoutClockFace(const QString& style, const ClockParts& parts, const ClockInk& ink);

// What lies behind a tile, blurred; none paints the tile without it.
using TileBlur = std::function<QImage(const QRectF& tileInPainter, QRectF* drawnAt)>;
void paintGlassTile(QPainter& p, const GlassTile& tile, const ClockInk& ink, const TileBlur& blur = {});
void paintClockShapes(QPainter& p, const ClockFaceLayout& face, const ClockInk& ink, const TileBlur& blur = {});
void paintClockTexts(QPainter& p, const QList<ClockText>& texts);

// The interface typeface and "Cinzel" at a pixel size, weight and spacing.
QFont clockFont(bool serif, double px, int weight, double spacing);

} // namespace tavrin::widgets
