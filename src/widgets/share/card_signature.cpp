/*
 * Draws the brand marks of a share card: the wordmark as text over a blurred shadow, and the
 * signature as a picture made once and scaled down, with a fading hairline below. Painting goes
 * straight to the painter it is given, so the same code serves a widget or an image. CardMarkScope
 * carries the show or hide choice down the widget tree; a card looks it up with shownOf() and
 * hands the result to CardSignature, whose size() and paint() both treat hidden and missing
 * pictures as nothing.
 */
#include "widgets/share/card_signature.h"

#include "theme/soft_blur.h"
#include "widgets/share/card_paint.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kLineHeight = 1.05;
constexpr double kShadowBlur = 16;
constexpr double kShadowDown = 3;
constexpr double kShadowOpacity = 0.3;
constexpr double kMarkOpacity = 0.95;

// A blur radius as the shadow's sigma (radius x 1/sqrt(3) + 0.5).
double sigmaOf(double blur) { return blur * 0.57735 + 0.5; }

double deviceScale(const QPainter& p) { return deviceScaleOf(p); }

// Atomic because the first request for the image, and so the drawing, may come from a different
// thread than the one reading the count.
std::atomic<int> g_signatureLoads{0};

// The signature as drawn for this product: the name in the script face,
// slanted a little more, with a flourish under its tail. White on
// transparent, three times the height it is shown at.
QImage drawSignature()
{
    ++g_signatureLoads;
    // Three times CardSignature::kImageHeight: 3 x 34 = 102.
    constexpr int kHeight = 102;
    QFont font(s("Segoe Script"));
    font.setPixelSize(64);
    font.setItalic(true);
    QPainterPath word;
    word.addText(0, 0, font, s("Tavrin"));
    QTransform slant;
    // Text above the baseline has negative y, so x - 0.18 y leans it right: a point 50 up moves 9
    // to the right.
    slant.shear(-0.18, 0);
    word = slant.map(word);
    const QRectF box = word.boundingRect();
    if (box.isEmpty())
        return {};
    const double pad = 6;
    const double width = box.width() + 2 * pad;
    QImage image(QSize(int(std::ceil(width)), kHeight), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred, then raised by 8 to leave room for the flourish. A word 60 high starts at 13 and
    // ends at 73, and the stroke ends at 79.
    const double top = (kHeight - box.height()) / 2 - 8;
    p.translate(pad - box.left(), top - box.top());
    p.fillPath(word, Qt::white);
    // The flourish: one stroke from the last letter back under the word.
    QPainterPath tail;
    const double base = box.bottom() + 6;
    tail.moveTo(box.right() - 4, box.bottom() - box.height() * 0.3);
    // Both control points lie below the end point, which makes the stroke sag under the word
    // before it rises to the left.
    tail.cubicTo(box.right() + 2, base + 8, box.left() + box.width() * 0.55, base + 10, box.left() + 6, base);
    QPen pen(Qt::white, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    p.strokePath(tail, pen);
    p.end();
    return image;
}

} // namespace

// Works on the layer in device pixels, so the shadow stays sharp at its edges of scale: k converts
// sizes and sigma alike. For bounds of 100 x 40, k = 2 and a spread of 30, the layer is 260 x 140
// and is drawn back as 130 x 70, starting 15 outside the bounds. When no layer can be had or the
// shadow is fully clear, the path is still filled.
void fillWithShadow(QPainter& p, const QPainterPath& path, const QColor& color, const QColor& shadow,
                    QPointF offset, double blur)
{
    // The shadow is the shape blurred on a small layer of its own.
    const double k = deviceScale(p);
    const double sigma = sigmaOf(blur);
    // Margin on every side for the blur to run out into; without it the shadow would be cut off at
    // the bounds.
    const int spread = theme::blurSpread(sigma * k);
    const QRectF bounds = path.boundingRect().translated(offset);
    QImage layer(QSize(int(std::ceil(bounds.width() * k)) + 2 * spread, int(std::ceil(bounds.height() * k)) + 2 * spread),
                 QImage::Format_ARGB32_Premultiplied);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!layer.isNull() && shadow.alpha() > 0) {
        layer.fill(Qt::transparent);
        {
            // The inner block ends this painter before the blur changes the layer's pixels.
            QPainter sp(&layer);
            sp.setRenderHint(QPainter::Antialiasing);
            // Set before the scale, so the spread counts in layer pixels; the path that follows is
            // in logical units.
            sp.translate(spread, spread);
            sp.scale(k, k);
            sp.translate(-bounds.topLeft());
            sp.fillPath(path.translated(offset), shadow);
        }
        theme::blurImageInPlace(layer, sigma * k);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(bounds.left() - spread / k, bounds.top() - spread / k, layer.width() / k,
                           layer.height() / k),
                    layer);
    }
    p.fillPath(path, color);
    p.restore();
}

// ---- the wordmark ----

QFont CardMark::font() const
{
    QFont f(s("Segoe Script"));
    f.setItalic(true);
    // Qt accepts only pixel sizes above zero, hence the floor of 1.
    f.setPixelSize(std::max(1, int(std::lround(m_size))));
    return f;
}

QSizeF CardMark::size() const
{
    const QFontMetricsF metrics(font());
    return {metrics.horizontalAdvance(s("tavrin")), m_size * kLineHeight};
}

void CardMark::paint(QPainter& p, const QRectF& area, double alignY) const
{
    const QSizeF box = size();
    const QPointF topLeft(area.left() + (area.width() - box.width()) / 2,
                          area.top() + (area.height() - box.height()) * (1 + alignY) / 2);
    const QFont f = font();
    const QFontMetricsF metrics(f);
    // The glyphs centred in the line box, as a taller line spreads evenly.
    const double baseline = topLeft.y() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    QPainterPath text;
    text.addText(QPointF(topLeft.x(), baseline), f, s("tavrin"));

    fillWithShadow(p, text, QColor(255, 255, 255, int(std::lround(kMarkOpacity * 255))),
                   QColor(0, 0, 0, int(std::lround(kShadowOpacity * 255))), QPointF(0, kShadowDown), kShadowBlur);
}

// ---- the scope ----

CardMarkScope::CardMarkScope(bool shown, QWidget* parent) : QWidget(parent), m_shown(shown)
{
    setObjectName(s("CardMarkScope"));
}

// Updates descendants at every depth, because a card may sit several widgets below the scope.
void CardMarkScope::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
    update();
}

bool CardMarkScope::shownOf(const QWidget* widget)
{
    // The search begins with the widget itself and stops at the first scope, so an inner scope
    // overrides an outer one.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* scope = qobject_cast<const CardMarkScope*>(w))
            return scope->shown();
    return true;
}

void CardMarkScope::resizeEvent(QResizeEvent* event)
{
    // The scope is a plain holder: its one child fills it.
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // With no child or several, geometry is left alone. A child added later is fitted at the next
    // resize event; Qt holds that event back for a hidden widget until it is shown.
    if (children.size() == 1)
        children.first()->setGeometry(QRect(QPoint(0, 0), event->size()));
}

// ---- the signature ----

const QImage& cardSignatureImage()
{
    // C++ runs this initialiser once even when threads race for it. A null result is kept too, so
    // a failed drawing is not tried again.
    static const QImage image = drawSignature();
    return image;
}

int cardSignatureLoads() { return g_signatureLoads.load(); }

QSizeF CardSignature::size(bool shown) const
{
    const QImage& image = cardSignatureImage();
    if (!shown || image.isNull())
        return {0, 0};
    const double imageWidth = kImageHeight * image.width() / double(image.height());
    // A picture of 212 x 102 scales to 70.7 wide, so the hairline's 96 sets the width; the height
    // is 34 + 4 + 0.7 = 38.7.
    return {std::max(imageWidth, kHairlineWidth), kImageHeight + kGap + kHairlineHeight};
}

void CardSignature::paint(QPainter& p, const QRectF& box, bool shown) const
{
    const QImage& image = cardSignatureImage();
    if (!shown || image.isNull())
        return;
    const double imageWidth = kImageHeight * image.width() / double(image.height());
    const double middle = box.center().x();
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QRectF(middle - imageWidth / 2, box.top(), imageWidth, kImageHeight), image);
    const QRectF line(middle - kHairlineWidth / 2, box.top() + kImageHeight + kGap, kHairlineWidth, kHairlineHeight);
    QLinearGradient fade(line.topLeft(), line.topRight());
    // The end stops keep the hairline's own red, green and blue, so only the opacity changes along
    // the line. Any alpha the colour came with is replaced.
    QColor clear = m_hairline;
    clear.setAlphaF(0);
    QColor mid = m_hairline;
    mid.setAlphaF(0.34f);
    fade.setColorAt(0, clear);
    fade.setColorAt(0.5, mid);
    fade.setColorAt(1, clear);
    p.fillRect(line, fade);
    p.restore();
}

} // namespace tavrin::widgets
