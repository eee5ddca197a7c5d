/*
 * Paints a fixed-size guide picture and encodes it as PNG. The drawing goes from back to front on
 * one QPainter: background, dashed safe area with its label, three labelled boxes, then title and
 * subtitle in the middle. The helpers take opacities and pixel sizes and leave font, pen or brush
 * changed on the painter, so each text sets its own font and pen first. The encoder runs the whole
 * drawing on a pool thread and passes a failure to the awaiting caller.
 */
#include "platform/desktop/ambient_size_template.h"

#include "platform/base/errors.h"
#include "platform/base/off_thread.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavrin::desktop {

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
// Inset by a fifth of the picture on each side: 1920 / 5 = 384 and 1080 / 5 = 216, which leaves
// 1152 × 648.
constexpr QRect kSafe(384, 216, 1152, 648);
constexpr double kDash = 14, kDashEvery = 24;

// Opacity runs from 0 to 1; 0.4 gives alpha 102.
QColor white(double opacity) { return QColor(255, 255, 255, int(std::round(opacity * 255))); }

QFont fontOf(double pixels, int weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(int(std::round(pixels)));
    font.setWeight(QFont::Weight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// One side of the dashed outline, 2 px wide, dashes from `from` towards `to`
// (axis-aligned), the last one cut at the corner.
void dashedSide(QPainter& p, QPointF from, QPointF to)
{
    const QPointF d = to - from;
    // One of the two parts is zero on an axis-aligned side, so the sum is the length. The ends
    // must differ, as the next line divides by it.
    const double length = std::abs(d.x()) + std::abs(d.y());
    const QPointF unit = d / length;
    // A dash of 14 px and a gap of 10 px make one period. 1152 and 648 are both multiples of 24,
    // so the present sides end in a gap: on the long one the last dash runs from 1128 to 1142.
    for (double at = 0; at < length; at += kDashEvery) {
        const QPointF a = from + unit * at;
        const QPointF b = from + unit * std::min(at + kDash, length);
        // Sides drawn leftwards or upwards have `b` before `a`; normalising keeps the size
        // positive. The rectangle still has no thickness until it grows by 1 px to both sides of
        // the line.
        QRectF dash = QRectF(a, b).normalized();
        if (unit.x() != 0)
            dash.adjust(0, -1, 0, 1);
        else
            dash.adjust(-1, 0, 1, 0);
        p.fillRect(dash, white(0.4));
    }
}

// Words wrapped to `width`, each text line of `text` starting a new line.
QStringList wrapped(const QString& text, const QFontMetricsF& metrics, double width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString next = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // A word wider than `width` gets a line of its own and is not split.
            if (!line.isEmpty() && metrics.horizontalAdvance(next) > width) {
                lines.append(line);
                line = word;
            } else {
                line = next;
            }
        }
        // Also reached for a paragraph without words, which therefore keeps its place as an empty
        // line.
        lines.append(line);
    }
    return lines;
}

void guideBox(QPainter& p, const QRectF& box, const QString& text)
{
    p.fillRect(box, white(0.06));
    p.setPen(QPen(white(0.3), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    const QFont font = fontOf(17);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(white(0.5));
    const double lineHeight = 17 * 1.3;
    // The text keeps 8 px from the box's edges. In a box starting at y = 40 the first line starts
    // at 48 and the second at 70.1. Nothing stops lines at the bottom edge, so a longer text needs
    // a taller box.
    double top = box.top() + 8;
    for (const QString& line : wrapped(text, metrics, box.width() - 16)) {
        p.drawText(QRectF(box.left() + 8, top, box.width() - 16, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += lineHeight;
    }
}

} // namespace

QImage drawAmbientSizeTemplate()
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    // 3780 dots per metre is about 96 DPI, set here so that the picture does not take it from the
    // screen.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(QColor::fromRgba(0xFF0B0B12));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF safe(kSafe);
    dashedSide(p, safe.topLeft(), safe.topRight());
    dashedSide(p, safe.topRight(), safe.bottomRight());
    dashedSide(p, safe.bottomRight(), safe.bottomLeft());
    dashedSide(p, safe.bottomLeft(), safe.topLeft());

    p.setFont(fontOf(22));
    p.setPen(white(0.55));
    // The label's area is 28 px high and ends at 216, the top of the safe area.
    p.drawText(QRectF(384, 188, kWidth - 384, 28), Qt::AlignLeft | Qt::AlignTop,
               QString::fromUtf8("SAFE AREA — survives cropping at any panel size"));

    // Turned on after the dashes, whose edges lie on whole pixels; the 1.5 px box outlines do need
    // smoothing.
    p.setRenderHint(QPainter::Antialiasing);
    guideBox(p, QRectF(QPointF(40, 40), QPointF(460, 170)), QStringLiteral("Stat tiles usually sit here\n(top-left)"));
    guideBox(p, QRectF(QPointF(1720, 40), QPointF(1880, 95)), QStringLiteral("Panel buttons\n(top-right)"));
    guideBox(p, QRectF(QPointF(480, 950), QPointF(1440, 1020)), QStringLiteral("Tool icon row\n(bottom-centre)"));

    QFont title = fontOf(40, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    const double titleHeight = QFontMetricsF(title).height();
    p.setFont(title);
    p.setPen(white(1));
    // Centres the title's height on y = 510, 30 px above the middle, whatever the font's metrics
    // are; the subtitle starts at 560.
    p.drawText(QRectF(0, 540 - titleHeight / 2 - 30, kWidth, titleHeight), Qt::AlignHCenter | Qt::AlignTop,
               QString::fromUtf8("TAVRIN — AMBIENT SCENE TEMPLATE"));

    const QFont subtitle = fontOf(24);
    p.setFont(subtitle);
    p.setPen(white(0.65));
    p.drawText(QRectF(0, 560, kWidth, QFontMetricsF(subtitle).height()), Qt::AlignHCenter | Qt::AlignTop,
               QString::fromUtf8("1920 × 1080 · landscape · cropped to fill the panel, keeping its proportions, "
                                 "at any window size"));
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}

Task<QByteArray> generateAmbientSizeTemplate()
{
    return offThread([] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The background is opaque, so dropping the alpha channel loses nothing.
        if (!drawAmbientSizeTemplate().convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG"))
            throw Error(QStringLiteral("the size template could not be encoded"));
        return bytes;
    });
}

} // namespace tavrin::desktop
