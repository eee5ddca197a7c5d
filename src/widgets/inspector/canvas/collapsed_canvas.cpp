/*
 * Paints the small card that stands for a canvas and turns taps on it into callbacks. hits() lists
 * the tap areas in order of priority, hitAt() takes the first that contains the point, and tap()
 * runs the callback for its key. The same box functions place the icons in paint(), so what is
 * drawn and what responds stay together. Painting goes from fill and paper to the preview and
 * count, or a hint for an empty canvas, then the icons and finally the outline.
 */
#include "widgets/inspector/canvas/collapsed_canvas.h"

#include "widgets/inspector/canvas/canvas_painters.h"
#include "widgets/inspector/canvas/canvas_rules.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/theme/icon_font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tavrin::widgets::canvas {

namespace {

// Decodes as UTF-8 because the count text holds a non-ASCII dot.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kGesture = Glyph(0xe155);
constexpr Glyph kEye = Glyph(0xe8f4);
constexpr Glyph kEyeOff = Glyph(0xe8f5);
constexpr Glyph kOpenInFull = Glyph(0xf1ce);
constexpr double kButton = 18; // the eye's and the cross's tap box

QRectF eyeBox() { return {3, 3, kButton, kButton}; }
QRectF crossBox() { return {CollapsedCanvas::kWidth - 3 - kButton, 3, kButton, kButton}; }
QRectF centred(const QRectF& box, double size)
{
    return {box.center().x() - size / 2, box.center().y() - size / 2, size, size};
}

} // namespace

QList<CollapsedCanvas::Hit> CollapsedCanvas::hits() const
{
    QList<Hit> out;
    if (onRemove)
        out.append({s("remove"), crossBox(), s("Remove from page")});
    out.append({s("visibility"), eyeBox(), visibilityTooltip()});
    // Has to stay last: it covers the whole card, and the first match wins, so placed earlier it
    // would swallow taps on the cross and the eye.
    if (onOpen)
        out.append({s("open"), QRectF(0, 0, kWidth, kHeight), QString()});
    return out;
}

std::optional<CollapsedCanvas::Hit> CollapsedCanvas::hitAt(QPointF at) const
{
    for (const Hit& h : hits())
        if (h.rect.contains(at))
            return h;
    return std::nullopt;
}

bool CollapsedCanvas::tap(QPointF at) const
{
    const std::optional<Hit> h = hitAt(at);
    if (!h)
        return false;
    // All three choices are members, so the reference binds to the member itself and copies no
    // callback.
    const std::function<void()>& run = h->key == s("remove")       ? onRemove
                                       : h->key == s("visibility") ? onVisibility
                                                                   : onOpen;
    // The eye is listed even when it has no callback. A tap there then returns false and does not
    // fall through to opening.
    if (!run)
        return false;
    run();
    return true;
}

std::optional<QString> CollapsedCanvas::countText() const
{
    if (!content.hasContent())
        return std::nullopt;
    return s("Canvas · ") + QString::number(cardItemCount(content));
}

QString CollapsedCanvas::visibilityTooltip() const
{
    // Names what a tap will do, while the eye icon in paint() shows the present state.
    return content.frame.hidden ? s("Show in PDF") : s("Hide from PDF");
}

void CollapsedCanvas::paint(QPainter& p) const
{
    const QRectF card(0, 0, kWidth, kHeight);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath round;
    round.addRoundedRect(card, 10, 10);
    p.setClipPath(round, Qt::IntersectClip);
    const quint32 fill = theme::blend(content.backgroundColor.value_or(colors.background), colors.surfaceRaised, 0.32);
    p.fillRect(card, QColor::fromRgba(fill));

    // The zoom is fixed, so the paper looks alike on every card: dots 18.2 apart, or rules 16.9
    // apart.
    CanvasBackdropPainter{QPointF(0, 0), 0.65, quint32(theme::withOpacity(colors.textFaint, 0.15).rgba()),
                          content.paper == models::CanvasPaper::ruled,
                          quint32(theme::withOpacity(colors.border, 0.5).rgba())}
        .paint(p, card.size());

    if (content.hasContent()) {
        // Without a fit the preview is left out, but the count below is still drawn.
        if (const std::optional<CardFit> fit = cardFit(crop, card.size())) {
            p.save();
            // CanvasSurface does not clip, so strokes reaching past the crop would run into the
            // margins. The 7 and the 27 (7 + 20) repeat cardFit()'s margins and must change with
            // them. The clip is set before the translate and scale because it is in card
            // coordinates.
            p.setClipRect(QRectF(7, 7, kWidth - 14, kHeight - 27), Qt::IntersectClip);
            p.translate(fit->box.topLeft());
            p.scale(fit->scale, fit->scale);
            CanvasSurface(content, crop, colors).paint(p);
            p.restore();
        }
        p.setFont(inspector::px(10, QFont::DemiBold));
        p.setPen(QColor::fromRgba(colors.textFaint));
        const QFontMetricsF m(p.font());
        // countText() has a value here, as it tests the same hasContent() as this branch. The
        // further 16 off the width ends the text 7 short of the icon in the bottom right corner.
        p.drawText(QRectF(6, kHeight - 4 - m.height(), kWidth - 12 - 16, m.height()),
                   Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, *countText());
    } else {
        const QFont font = inspector::px(11, QFont::DemiBold);
        const QFontMetricsF m(font);
        // Glyph 17, gap 4 and one line of text are centred as a block, hence the text's offset of
        // 21 from the top.
        const double h = 17 + 4 + m.height();
        const double top = (kHeight - h) / 2;
        paintGlyph(p, QRectF(kWidth / 2 - 8.5, top, 17, 17), kGesture, theme::withOpacity(colors.textMuted, 0.78));
        p.setFont(font);
        p.setPen(QColor::fromRgba(colors.textMuted));
        p.drawText(QRectF(0, top + 21, kWidth, m.height()), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   s("Sketch canvas"));
    }

    const bool hidden = content.frame.hidden;
    paintGlyph(p, centred(eyeBox(), 12), hidden ? kEyeOff : kEye,
               QColor::fromRgba(hidden ? colors.accentAlt : colors.textFaint));
    paintGlyph(p, QRectF(kWidth - 4 - 11, kHeight - 4 - 11, 11, 11), kOpenInFull,
               theme::withOpacity(colors.textFaint, 0.7));
    if (onRemove)
        paintGlyph(p, centred(crossBox(), 12), Glyph::close, QColor::fromRgba(colors.textFaint));
    p.restore();

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(colors.border), 1));
    p.setBrush(Qt::NoBrush);
    // Drawn after the restore, so the rounded clip no longer applies and the outline lies over
    // everything else. The radius is 9.5 because the path sits 0.5 inside the card's corners of
    // 10.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    p.restore();
}

} // namespace tavrin::widgets::canvas
