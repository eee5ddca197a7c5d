/*
 * Draws ten short looping scenes, each a pure function of a phase from 0 to 1, and hosts them in a
 * widget that advances the phase. The view's rebuild watches the theme colours and the
 * reduced-motion setting, then either runs a ticker or holds a fixed phase. Each tick turns
 * elapsed time into a phase with demoPhaseAt and asks for a repaint. paintEvent builds a fresh
 * DemoPainter from the demo, phase and colours, and its paint fills the background and hands the
 * scene to Scene, directly or through a faded layer. Scene keeps no progress of its own, so a
 * given phase, size, font and palette gives the same picture whatever was drawn before.
 */
#include "widgets/onboarding/tour_demo.h"

#include "state/workspace/shell_flags.h"
#include "theme/app_colors.h"
#include "widgets/atmosphere/touch_painter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// These are fixed in every theme. Only the background, line, ink, muted and accent colours in
// DemoPainter follow the palette.
constexpr quint32 kAmber = 0xFFD2A24C;
constexpr quint32 kBlue = 0xFF5B7FD1;
constexpr quint32 kGreen = 0xFF4F9E7B;
constexpr quint32 kRose = 0xFFC8698A;
constexpr quint32 kPaper = 0xFFFFFBF2;
constexpr quint32 kPageInk = 0xFF2A2430;

QColor faded(quint32 argb, double opacity)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(std::clamp(c.alphaF() * opacity, 0.0, 1.0));
    return c;
}

quint32 mix(quint32 a, quint32 b, double t) { return theme::blend(a, b, std::clamp(t, 0.0, 1.0)); }

// The drawing routines one frame shares.
class Scene {
public:
    Scene(const DemoPainter& d, QPainter& p, QSizeF size) : d(d), p(p), W(size.width()), H(size.height()) {}

    // Eased progress of the phase through the window from a to b: 0 before it, 1 after it. The
    // window must not be empty, since b - a is the divisor. With a 0.4 and b 0.6, phase 0.5 is
    // halfway in before easing.
    double p_(double a, double b) const { return easeInOutCubic(std::clamp((d.phase - a) / (b - a), 0.0, 1.0)); }

    // The label is dropped at widths up to 38 px, where only a few letters would fit, and fades
    // with the same alpha as the block.
    void block(const QRectF& r, quint32 colour, double alpha = 1, const QString& label = {})
    {
        // Comes before the count, so the log holds only blocks that were really drawn. A block
        // growing from zero width, as in create, stays out until it is 2 px wide.
        if (r.width() < 2)
            return;
        if (d.log)
            ++d.log->blocks;
        p.save();
        p.setBrush(faded(colour, 0.85 * alpha));
        p.setPen(QPen(faded(0xFFFFFFFF, 0.22 * alpha), 0));
        p.drawRoundedRect(r, 7, 7);
        p.restore();
        if (!label.isEmpty() && r.width() > 38)
            text(label, QPointF(r.left() + 8, r.center().y() - 7), faded(0xFFFFFFFF, alpha), 11, r.width() - 12,
                 QFont::DemiBold);
    }

    // Takes the top left corner of the text, not its baseline. The family comes from the painter's
    // current font; only size and weight are replaced. The log receives the text as shown, after
    // eliding, so a narrow view can log a shortened string.
    void text(const QString& value, QPointF at, const QColor& colour, double size, double maxWidth = 400,
              int weight = QFont::Medium)
    {
        QFont font = p.font();
        // QFont does not accept a pixel size of zero or less, hence the floor of 1.
        font.setPixelSize(std::max(1, int(std::lround(size))));
        font.setWeight(QFont::Weight(weight));
        const QFontMetricsF metrics(font);
        const QString shown = metrics.elidedText(value, Qt::ElideRight, std::max(0.0, maxWidth));
        if (d.log)
            d.log->texts.append(shown);
        p.save();
        p.setFont(font);
        p.setPen(colour);
        // drawText places text by its baseline, so the ascent is added to turn the top into a
        // baseline.
        p.drawText(QPointF(at.x(), at.y() + metrics.ascent()), shown);
        p.restore();
    }

    void timeline(const QStringList& hours = {s("9"), s("10"), s("11"), s("12"), s("13")})
    {
        const qsizetype n = hours.size();
        const QPen pen(QColor::fromRgba(d.line), 1);
        for (qsizetype i = 0; i < n; ++i) {
            const double x = W / double(n) * double(i) + 14;
            p.setPen(pen);
            p.drawLine(QPointF(x, 24), QPointF(x, H));
            text(hours[i], QPointF(x + 3, 7), QColor::fromRgba(d.muted), 10);
        }
        p.setPen(pen);
        p.drawLine(QPointF(0, 24), QPointF(W, 24));
    }

    // The arrow's tip is its first point, at offset 0,0, so the given position is the exact spot
    // pointed at and the pressed halo is centred on it.
    void pointer(QPointF at, bool pressed)
    {
        p.save();
        if (pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(faded(d.accent, 0.3));
            p.drawEllipse(at, 12, 12);
        }
        static const QPointF kArrow[] = {{0, 0}, {0, 16}, {4.2, 12.2}, {7.4, 18.4}, {10, 17}, {7, 11}, {12, 10.6}};
        QPolygonF arrow;
        for (const QPointF& o : kArrow)
            arrow << at + o;
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor::fromRgba(0xFF15131A), 1.2));
        p.drawPolygon(arrow);
        p.restore();
    }

    void hello()
    {
        const double a = p_(0.04, 0.6), y = 0.62 * H;
        p.setPen(QPen(QColor::fromRgba(d.accent), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, y), QPointF(16 + (W - 32) * a, y));
        const struct {
            const char* label;
            quint32 colour;
        } stones[] = {{"School", kBlue}, {"First job", kGreen}, {"Trip", kAmber}, {"Today", kRose}};
        for (int i = 0; i < 4; ++i) {
            // Each stone sits at the fraction b of the line, at 0.1, 0.32, 0.54 and 0.76, and
            // starts to grow when the line's end reaches it. It is full size 0.12 later, so the
            // last one finishes at a = 0.88, before the line is complete.
            const double b = 0.1 + 0.22 * i, c = std::clamp((a - b) / 0.12, 0.0, 1.0);
            if (c <= 0)
                continue;
            const double x = 16 + b * (W - 32);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(stones[i].colour));
            p.drawEllipse(QPointF(x, y), 6 * c, 6 * c);
            // The label block rises 26 px as it fades in, from 18 px above the line to 44 px above
            // it.
            block(QRectF(x - 28, y - 18 - 26 * c, 66, 24), stones[i].colour, c, s(stones[i].label));
        }
    }

    void create()
    {
        timeline();
        // The press in the pointer call lasts from 0.1 to 0.52 and so encloses the drag from 0.14
        // to 0.5: the button goes down before the block grows and comes up after it stops.
        const double t = d.phase, a = p_(0.14, 0.5);
        const QRectF r(QPointF(0.2 * W, 46), QPointF(0.2 * W + 0.42 * W * a, 80));
        block(r, d.accent);
        // Types the eleven letters of the title between phase 0.54 and 0.74, after the drag has
        // ended. At 0.64 the value is 5.5, so five letters show: "Morni".
        const int n = int(std::floor(std::clamp((t - 0.54) / 0.2 * 11, 0.0, 11.0)));
        if (n > 0)
            text(s("Morning run").left(n), QPointF(0.2 * W + 9, 56), QColor::fromRgba(contrastOn(d.accent)), 12, 400,
                 QFont::Bold);
        pointer(QPointF(r.right(), 62), t > 0.1 && t < 0.52);
    }

    void resize()
    {
        timeline();
        const double t = d.phase, a = p_(0.12, 0.38), b = p_(0.54, 0.78);
        block(QRectF(QPointF(0.06 * W, 88), QPointF(0.28 * W, 116)), kGreen, 1, s("Email"));
        // Two movements share this rectangle: a shifts its left edge from 0.1 W to 0.38 W, then b
        // widens it from 0.26 W to 0.46 W. The windows do not overlap, so the left edge stands
        // still while the right edge is pulled out to 0.84 W.
        const QRectF design((0.1 + 0.28 * a) * W, 42, (0.26 + 0.2 * b) * W, 36);
        block(design, kBlue, 1, s("Design"));
        const QPointF edge(design.right(), design.center().y());
        if (t > 0.46) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(edge.x() - 2.5, edge.y() - 10, 5, 20), 3, 3);
        }
        // Between the two drags the pointer travels, unpressed, from the block's middle to its
        // right edge. Because edge is taken from the current rectangle, the pointer then follows
        // the edge as the block widens.
        const double m = p_(0.4, 0.52);
        pointer(design.center() + (edge - design.center()) * m, (t > 0.1 && t < 0.4) || (t > 0.53 && t < 0.8));
    }

    void page()
    {
        timeline();
        const double t = d.phase, b = p_(0.24, 0.42);
        const QRectF from(QPointF(0.3 * W, 52), QPointF(0.58 * W, 86));
        const QRectF to(QPointF(0.12 * W, 10), QPointF(0.88 * W, H - 10));
        // Interpolates position and size separately, so the small block grows into a sheet that
        // leaves 10 px free at top and bottom. The block label goes at b 0.2 and the page content
        // waits for b 0.8, which keeps text off the sheet while it changes shape most.
        const QRectF r(from.left() + (to.left() - from.left()) * b, from.top() + (to.top() - from.top()) * b,
                       from.width() + (to.width() - from.width()) * b, from.height() + (to.height() - from.height()) * b);
        block(r, mix(kRose, kPaper, b), 1, b < 0.2 ? s("Trip") : QString());
        if (b > 0.8) {
            text(s("Trip to Kyoto"), QPointF(r.left() + 14, r.top() + 10), QColor::fromRgba(kPageInk), 13, 400,
                 QFont::Bold);
            const char* rows[] = {"Book the train", "Pack a raincoat", "Garden at 9:00"};
            for (int i = 0; i < 3; ++i) {
                // The rows follow each other without overlap, over phases 0.46 to 0.56, 0.56 to
                // 0.66 and 0.66 to 0.76. All start after the sheet has finished opening at 0.42.
                const double e = easeInOutCubic(std::clamp((t - (0.46 + 0.1 * i)) / 0.1, 0.0, 1.0));
                if (e <= 0)
                    continue;
                const QRectF box(r.left() + 14, r.top() + 36 + 20 * i, 11, 11);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(QColor::fromRgba(kRose), 1.4));
                p.drawRoundedRect(box, 3, 3);
                // Only the first two rows get a tick, and only once their text has nearly faded
                // in; the third stays open.
                if (i < 2 && e > 0.9) {
                    p.setPen(QPen(QColor::fromRgba(kRose), 1.8));
                    const QPointF tick[] = {{box.left() + 2, box.center().y()},
                                            {box.center().x() - 0.5, box.bottom() - 2.5},
                                            {box.right() - 1.5, box.top() + 2.5}};
                    p.drawPolyline(tick, 3);
                }
                text(s(rows[i]), QPointF(box.right() + 8, r.top() + 34 + 20 * i), faded(kPageInk, e), 11);
            }
            const double f = p_(0.6, 0.86), x0 = r.right() - 92, y0 = r.top() + 36;
            QPainterPath sketch(QPointF(x0, y0 + 44));
            sketch.quadTo(QPointF(x0 + 26, y0), QPointF(x0 + 44, y0 + 30));
            sketch.quadTo(QPointF(x0 + 60, y0 + 8), QPointF(x0 + 78, y0 + 44));
            if (f > 0) {
                QPainterPath part;
                const int steps = 48;
                part.moveTo(sketch.pointAtPercent(0));
                // Draws the curve up to the fraction f as 48 short segments, which makes it look
                // drawn by hand as f grows. f is clamped by p_, so the argument stays within the 0
                // to 1 that pointAtPercent accepts.
                for (int i = 1; i <= steps; ++i)
                    part.lineTo(sketch.pointAtPercent(f * i / steps));
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(QColor::fromRgba(kBlue), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPath(part);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor::fromRgba(kAmber));
                p.drawEllipse(QPointF(x0 + 62, y0 + 4), 7 * f, 7 * f);
            }
        }
        if (b < 0.5)
            pointer(from.center(), t > 0.18 && t < 0.26);
    }

    void zoom()
    {
        // Goes up, holds, then comes back. Both branches give 1 at phase 0.5, since the first ends
        // at 0.46 and the second starts to fall at 0.56, so switching between them causes no jump.
        const double t = d.phase, a = t < 0.5 ? p_(0.14, 0.46) : 1 - p_(0.56, 0.86);
        // Splits the progress into three nearly equal bands: a = 0.3 gives level 0, 0.5 gives 1
        // and 1 gives 2. The factor just under 3 keeps a = 1 inside the last band.
        const int level = std::clamp(int(std::floor(2.99 * a)), 0, 2);
        static const char* const kLabels[3][5] = {{"9", "10", "11", "12", "Today"},
                                                  {"Mon", "Tue", "Wed", "Thu", "This week"},
                                                  {"Jan", "Apr", "Jul", "Oct", "This year"}};
        timeline({s(kLabels[level][0]), s(kLabels[level][1]), s(kLabels[level][2]), s(kLabels[level][3])});
        // The number of blocks goes from 3 to 18 as the view zooms out. Their width is a share of
        // dw, so they shrink as their number rises, and i % 3 spreads them over three rows.
        const int n = int(std::lround(15 * a)) + 3;
        const double dw = W / n;
        const quint32 colours[] = {kBlue, kGreen, kRose, kAmber};
        for (int i = 0; i < n; ++i)
            block(QRectF(i * dw + 3, 32 + 24 * (i % 3), (0.7 + 0.1 * (i % 3)) * dw, 19), colours[i % 4]);
        const QRectF pill(W / 2 - 42, H - 14 - 10, 84, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(d.accent));
        p.drawRoundedRect(pill, 10, 10);
        text(s(kLabels[level][4]), QPointF(pill.left() + 14, pill.top() + 3), QColor::fromRgba(contrastOn(d.accent)),
             11, 400, QFont::Bold);
    }

    // The shapes are given around the origin and moved to c by the translation, which the restore
    // at the end undoes so that the next icon does not add to it.
    void toolIcon(int i, QPointF c, const QColor& colour)
    {
        p.save();
        p.translate(c);
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        switch (i) {
        case 0: { // pointer arrow
            const QPointF pts[] = {{-4, -7}, {-4, 6}, {-1, 3}, {2, 8}, {4, 7}, {1, 2}, {5, 1.5}};
            p.drawPolygon(pts, 7);
            break;
        }
        case 1: // scissors
            p.drawEllipse(QPointF(-4, 5), 2.5, 2.5);
            p.drawEllipse(QPointF(4, 5), 2.5, 2.5);
            p.drawLine(QPointF(-2.5, 3), QPointF(5, -7));
            p.drawLine(QPointF(2.5, 3), QPointF(-5, -7));
            break;
        case 2: // split
            p.drawLine(QPointF(0, 8), QPointF(0, 0));
            p.drawLine(QPointF(0, 0), QPointF(-6, -7));
            p.drawLine(QPointF(0, 0), QPointF(6, -7));
            break;
        case 3: // pin
            p.drawEllipse(QPointF(0, -4), 4, 4);
            p.drawLine(QPointF(0, 0), QPointF(0, 8));
            break;
        default: { // undo
            QPainterPath arc;
            arc.moveTo(-6, -2);
            arc.cubicTo(-2, -8, 7, -6, 6, 2);
            arc.cubicTo(5, 6, 0, 7, -2, 6);
            p.drawPath(arc);
            p.drawLine(QPointF(-6, -2), QPointF(-6, -7));
            p.drawLine(QPointF(-6, -2), QPointF(-1, -2));
            break;
        }
        }
        p.restore();
    }

    void tools()
    {
        const double t = d.phase, a = p_(0.4, 0.56);
        // The whole block is drawn until the cut begins. After that two halves part from the
        // middle, each edge moving back 12 px, which leaves a 24 px gap at the end.
        if (a <= 0) {
            block(QRectF(QPointF(0.12 * W, 64), QPointF(0.88 * W, 100)), kGreen, 1, s("Deep work"));
        } else {
            block(QRectF(QPointF(0.12 * W, 64), QPointF(0.5 * W - 12 * a, 100)), kGreen, 1, s("Deep work"));
            block(QRectF(QPointF(0.5 * W + 12 * a, 64), QPointF(0.88 * W, 100)), kAmber, 1, s("After a break"));
        }
        const QRectF bar(0.5 * W - 90, 24 - 16, 180, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(faded(d.muted, 0.2));
        p.drawRoundedRect(bar, 10, 10);
        // The selection changes in the middle of the first press, which lasts from 0.18 to 0.26.
        // The second press, around 0.42, spans the start of the cut at 0.4. These phases must be
        // moved together.
        const int selected = t < 0.22 ? 0 : 1;
        for (int i = 0; i < 5; ++i) {
            const QPointF c(bar.left() + 22 + 34 * i, bar.center().y());
            if (i == selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor::fromRgba(d.accent));
                p.drawRoundedRect(QRectF(c.x() - 14, c.y() - 13, 28, 26), 7, 7);
            }
            toolIcon(i, c, QColor::fromRgba(i == selected ? contrastOn(d.accent) : d.ink));
        }
        // The start is the centre of the second icon, 22 + 34 = 56 px into the bar, and the end is
        // the middle of the block, where it is cut.
        const QPointF from(bar.left() + 56, bar.center().y()), to(0.5 * W, 82);
        const double m = p_(0.26, 0.4);
        pointer(from + (to - from) * m, std::abs(t - 0.22) < 0.04 || std::abs(t - 0.42) < 0.04);
    }

    void top()
    {
        const double a = p_(0.1, 0.85);
        const QPointF c(0.24 * W, H / 2);
        const QRectF ring(c.x() - 36, c.y() - 36, 72, 72);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(d.line), 6));
        p.drawEllipse(ring);
        if (a > 0) {
            p.setPen(QPen(QColor::fromRgba(d.accent), 6, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
            // Starting at 90 * 16 puts the start at the top, and the negative span makes the arc
            // run clockwise.
            p.drawArc(ring, 90 * 16, -int(std::lround(a * 360 * 16)));
        }
        // Counts down from 1500 seconds, shown as 25:00, to 00:00 while the ring fills. At a = 0.5
        // there are 750 seconds left, shown as 12:30.
        const int secs = int(std::lround((1 - a) * 1500));
        text(QStringLiteral("%1:%2").arg(secs / 60, 2, 10, QLatin1Char('0')).arg(secs % 60, 2, 10, QLatin1Char('0')),
             c - QPointF(20, 9), QColor::fromRgba(d.ink), 15, 400, QFont::Bold);
        text(s("Streak"), QPointF(0.48 * W, 22), QColor::fromRgba(d.muted), 11);
        // Seven squares and six gaps of 5 px take at most 0.48 W, so a row starting at 0.48 W ends
        // by 0.96 W. The squares stop growing at 24 px on wide views.
        const double q = std::min((0.48 * W - 30) / 7, 24.0);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 7; ++i) {
            p.setBrush(QColor::fromRgba(a > i / 7.0 ? kGreen : d.line));
            p.drawRoundedRect(QRectF(0.48 * W + i * (q + 5), 42, q, q), 5, 5);
        }
        text(QString::number(int(std::floor(7 * a))) + s(" days"), QPointF(0.48 * W, 78), QColor::fromRgba(d.ink), 17,
             400, QFont::Bold);
    }

    void search()
    {
        const double t = d.phase;
        p.setPen(Qt::NoPen);
        p.setBrush(faded(d.muted, 0.2));
        p.drawRoundedRect(QRectF(QPointF(0.1 * W, 14), QPointF(0.9 * W, 44)), 9, 9);
        // The five letters are typed from phase 0.08 to 0.33, so the query is complete just before
        // the first result appears at 0.34.
        const int n = int(std::floor(std::clamp((t - 0.08) / 0.25 * 5, 0.0, 5.0)));
        text(s("kyoto").left(n), QPointF(0.1 * W + 12, 21), QColor::fromRgba(d.ink), 13, 400, QFont::DemiBold);
        const struct {
            const char* title;
            const char* kind;
            quint32 colour;
        } rows[] = {{"Trip to Kyoto", "page", kRose},
                    {"Kyoto packing list", "checklist", kAmber},
                    {"New block", "command", kBlue}};
        for (int i = 0; i < 3; ++i) {
            // Results start 0.07 apart but take 0.12 each, so neighbours overlap. Each slides up 6
            // px into its place while it fades in.
            const double e = easeInOutCubic(std::clamp((t - (0.34 + 0.07 * i)) / 0.12, 0.0, 1.0));
            if (e <= 0)
                continue;
            const double y = 50 + 25 * i + 6 * (1 - e);
            p.setPen(Qt::NoPen);
            if (i == 0) {
                p.setBrush(faded(d.accent, 0.28 * e));
                p.drawRoundedRect(QRectF(QPointF(0.1 * W, y), QPointF(0.9 * W, y + 22)), 6, 6);
            }
            p.setBrush(QColor::fromRgba(rows[i].colour));
            p.drawEllipse(QPointF(0.1 * W + 12, y + 11), 4, 4);
            // The width limit ends the title at 0.9 W - 76, which is 10 px before the kind column,
            // so a long title is elided instead of running into it.
            text(s(rows[i].title), QPointF(0.1 * W + 24, y + 4), faded(d.ink, e), 11, 0.8 * W - 100);
            text(s(rows[i].kind), QPointF(0.9 * W - 66, y + 4), faded(d.muted, e), 10);
        }
    }

    void themes()
    {
        const double t = d.phase;
        const struct {
            const char* name;
            quint32 from, to;
        } looks[] = {{"Night", 0xFF0B0C12, 0xFF2A2F55},
                     {"Sakura", 0xFFFFD9EE, 0xFFF9B8CF},
                     {"Forest", 0xFF12343B, 0xFF3E8A4E},
                     {"Summer", 0xFFFFB25E, 0xFFFFE5B8}};
        const double q = 4 * t;
        // Each look has a quarter of the loop. The remainder keeps the index valid at phase 1,
        // where q is 4 and the first look comes round again.
        const int k = int(std::floor(q)) % 4;
        // The new look fades in over the first 35 percent of its quarter and then stands alone. At
        // phase 0.3, q is 1.2: Sakura is 0.2 / 0.35, about 0.57, of the way in before easing.
        const double f = easeInOut(std::clamp(std::fmod(q, 1.0) / 0.35, 0.0, 1.0));
        auto look = [&](int i, double opacity) {
            QLinearGradient g(QPointF(0, 0), QPointF(W, H));
            g.setColorAt(0, faded(looks[i].from, opacity));
            g.setColorAt(1, faded(looks[i].to, opacity));
            p.fillRect(QRectF(0, 0, W, H), g);
        };
        // The previous look goes down opaque first and the current one is faded over it, so the
        // background never shows through the change. Adding 3 modulo 4 steps back by one and wraps
        // from the first look to the last.
        look((k + 3) % 4, 1);
        look(k, f);
        p.setPen(Qt::NoPen);
        p.setBrush(faded(0xFFFFFFFF, 0.5));
        for (int i = 0; i < 14; ++i) {
            const int sp = i % 3;
            const double x = std::fmod(61 * i + t * W * (0.5 + 0.2 * sp), W);
            double y = std::fmod(37 * i + 10 * std::sin(6.28 * t + i), H);
            // fmod keeps the sign of its first argument, and the sine can pull a dot above the top
            // edge. Adding H brings it in again at the bottom.
            if (y < 0)
                y += H;
            p.drawEllipse(QPointF(x, y), sp + 2, sp + 2);
        }
        // Judged by the gradient's end colour alone; the dots are already drawn, and the bars
        // below reuse the same colour.
        const quint32 nameColour = theme::relativeLuminance(looks[k].to) > 0.5 ? 0xFF3A2433 : 0xFFFFFFFF;
        text(s(looks[k].name), QPointF(16, 14), QColor::fromRgba(nameColour), 20, 400, QFont::Bold);
        p.setPen(Qt::NoPen);
        p.setBrush(faded(nameColour, 0.7));
        for (int i = 0; i < 16; ++i) {
            const double m = std::abs(0.5 * std::sin(25 * t + 1.1 * i) + 0.5), h = 8 + 18 * m;
            p.drawRoundedRect(QRectF(16 + 8 * i, H - 14 - h, 4.5, h), 2, 2);
        }
    }

    void done()
    {
        timeline();
        const struct {
            double x, w, row;
            quint32 colour;
            const char* label;
        } blocks[] = {{0.04, 0.2, 44, kAmber, "Walk"},
                      {0.28, 0.34, 44, kBlue, "Deep work"},
                      {0.66, 0.2, 44, kGreen, "Lunch"},
                      {0.14, 0.3, 84, kRose, "Call"},
                      {0.5, 0.4, 84, kGreen, "Done by five"}};
        for (int i = 0; i < 5; ++i) {
            // Blocks start 0.1 apart and drop 10 px into their row over 0.14, so the last one has
            // landed at phase 0.6 and the finished day stays in view until the closing fade.
            const double e = easeInOutCubic(std::clamp((d.phase - (0.06 + 0.1 * i)) / 0.14, 0.0, 1.0));
            if (e <= 0)
                continue;
            const auto& b = blocks[i];
            block(QRectF(b.x * W, b.row - 10 * (1 - e), b.w * W, 30), b.colour, e, s(b.label));
        }
    }

    void draw()
    {
        // Set here as well as in paintEvent because the painter of the fade layer is a new one and
        // does not inherit the widget painter's hints.
        p.setRenderHint(QPainter::Antialiasing);
        switch (d.demo) {
        case TourDemo::hello: return hello();
        case TourDemo::create: return create();
        case TourDemo::resize: return resize();
        case TourDemo::page: return page();
        case TourDemo::zoom: return zoom();
        case TourDemo::tools: return tools();
        case TourDemo::top: return top();
        case TourDemo::search: return search();
        case TourDemo::themes: return themes();
        case TourDemo::done: return done();
        }
    }

private:
    const DemoPainter& d;
    QPainter& p;
    // The logical size of the view. Most scenes place things horizontally as shares of W but use
    // many fixed pixel offsets vertically, so a much lower view would cut content off.
    double W, H;
};

} // namespace

// The names are looked up by the enumerator's number, so the array must keep the order and the
// count of TourDemo. A new demo needs an entry here and a case in Scene::draw.
QString toText(TourDemo value)
{
    static const char* const kNames[] = {"hello", "create", "resize", "page",   "zoom",
                                         "tools", "top",    "search", "themes", "done"};
    return s("TourDemo.") + s(kNames[int(value)]);
}

double easeInOutCubic(double v) { return cubicBezierEase(0.645, 0.045, 0.355, 1.0, std::clamp(v, 0.0, 1.0)); }
double easeInOut(double v) { return cubicBezierEase(0.42, 0.0, 0.58, 1.0, std::clamp(v, 0.0, 1.0)); }
double easeOutCubic(double v) { return cubicBezierEase(0.215, 0.61, 0.355, 1.0, std::clamp(v, 0.0, 1.0)); }

// Picks near-black text for fills with a relative luminance above 0.45 and near-white for the
// rest, which keeps text on the accent colour readable in light and dark themes.
quint32 contrastOn(quint32 fill) { return theme::relativeLuminance(fill) > 0.45 ? 0xFF141118 : 0xFFFAF7F2; }

double demoPhaseAt(std::int64_t elapsedUs)
{
    // The second remainder makes negative times wrap as well: -1 gives kDemoLoopUs - 1, just under
    // phase 1. The result is at least 0 and always below 1. Wrapping as integers first keeps
    // precision however long the view has run.
    return double(((elapsedUs % kDemoLoopUs) + kDemoLoopUs) % kDemoLoopUs) / double(kDemoLoopUs);
}

DemoPainter DemoPainter::from(TourDemo demo, double phase, const theme::TavrixColors& colors)
{
    DemoPainter d;
    d.demo = demo;
    d.phase = phase;
    d.background = colors.background;
    // The line colour is the muted text colour at 0.28 opacity. The alpha travels inside the
    // packed value and takes effect when timeline reads it with fromRgba.
    const QColor line = theme::withOpacity(colors.textMuted, 0.28);
    d.line = line.rgba();
    d.ink = colors.text;
    d.muted = colors.textMuted;
    d.accent = colors.accent;
    return d;
}

void DemoPainter::paint(QPainter& painter, QSizeF size) const
{
    // Painted at full strength outside the fade, so the scene appears from and vanishes into a
    // steady background when the loop restarts.
    painter.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgba(background));
    // Rises over the first 6 percent of the loop and falls over the last 6. Phase 0.03 gives 0.5,
    // anything from 0.06 to 0.94 gives about 1, and at 0 or 1 only the background is drawn.
    const double life = std::min(std::clamp(phase / 0.06, 0.0, 1.0), std::clamp((1 - phase) / 0.06, 0.0, 1.0));
    if (life >= 1) {
        painter.save();
        Scene(*this, painter, size).draw();
        painter.restore();
        return;
    }
    if (life <= 0)
        return;
    // The scene fades as one layer, so overlapping shapes do not show
    // through each other.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Sized in device pixels and then given the ratio, so the scene is drawn in the same logical
    // coordinates as on the widget and stays sharp on a scaled screen.
    QImage layer((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn. The font is copied because
        // a painter on an image starts with a default one, and the text would otherwise change its
        // look when the fade ends.
        QPainter lp(&layer);
        lp.setFont(painter.font());
        Scene(*this, lp, size).draw();
    }
    painter.save();
    painter.setOpacity(life);
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

TourDemoView::TourDemoView(TourDemo demo, int height, QWidget* parent) : ConsumerWidget(parent), m_demo(demo)
{
    setFixedHeight(height);
    // Clicks on the demo pass to the widget beneath it, so the view never takes part in the tour's
    // mouse handling.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    rebuildNow();
}

TourDemoView::~TourDemoView() = default;

// False until the first rebuild that allows motion, because the ticker is not created before that.
bool TourDemoView::ticking() const { return m_ticker && m_ticker->isRunning(); }

void TourDemoView::setPhase(double phase)
{
    // An unchanged phase costs no repaint, for example when rebuild sets the still phase again.
    if (phase == m_phase)
        return;
    m_phase = phase;
    update();
}

void TourDemoView::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    if (!(colors == m_colors)) {
        m_colors = colors;
        update();
    }
    // Both providers are watched before the early return, so a still view is rebuilt when the
    // colours change or when motion is allowed again. The ticker is stopped before the still phase
    // is set; a later tick would otherwise overwrite it.
    if (watch(state::reducedMotionProvider)) {
        if (m_ticker)
            m_ticker->stop();
        setPhase(kStillPhase);
        return;
    }
    // Created on first need and reused for later starts. The callback holds a plain this, which is
    // valid because the view owns the ticker.
    if (!m_ticker)
        m_ticker = std::make_unique<CappedTicker>(
            [this](std::chrono::microseconds since) { setPhase(demoPhaseAt(since.count())); }, 30);
    m_ticker->start();
}

void TourDemoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    // The clip rounds the corners of the background and of the scene alike. It lasts through
    // paint, whose own save and restore pairs return to this state.
    p.setClipPath(clip);
    DemoPainter::from(m_demo, m_phase, m_colors).paint(p, QSizeF(size()));
}

} // namespace tavrin::widgets
