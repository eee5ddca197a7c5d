// The canvas section's painting: the surface, the item views over it, the
// empty canvas's hint and the zoom chip.

#include "widgets/inspector/drawing_canvas_section.h"

#include "theme/app_colors.h"
#include "widgets/inspector/canvas/canvas_painters.h"
#include "widgets/inspector/canvas/media_views.h"
#include "widgets/inspector/canvas/stroke_painting.h"
#include "widgets/inspector/canvas/text_item_editor.h"
#include "widgets/inspector/drawing_canvas_parts.h"
#include "widgets/theme/icon_font.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tavrin::widgets {

using canvas_section::chipFont;
using canvas_section::kChipHeight;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kGesture = Glyph(0xe155);

} // namespace

// ---- painting ----

void DrawingCanvasSection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_stage == Stage::thumbnail) {
        card().paint(p);
        return;
    }
    // The hint and the chip come last so they lie over the surface and the item views; a thumbnail
    // has already returned with only its card painted.
    paintSurface(p);
    paintHint(p);
    paintChip(p);
}

void DrawingCanvasSection::paintSurface(QPainter& p)
{
    // layerScene takes its strokes from m_content alone, so the stroke still being drawn is
    // painted separately over the layer, and the item views then go over both.
    m_layer->paint(p, layerScene(), {m_view, size(), p.device()->devicePixelRatioF()}, &m_cache);
    if (m_stroke) {
        p.save();
        // The shift must precede the scaling, so that a canvas point lands at pan + zoom * point.
        // With a pan of 30 and a zoom of 2, x = 10 lands at 50; the other order would scale the
        // pan too and give 80.
        p.translate(m_view.pan);
        p.scale(m_view.zoom, m_view.zoom);
        canvas::paintStrokes(p, {*m_stroke});
        p.restore();
    }
    paintItemViews(p);
}

void DrawingCanvasSection::paintItemViews(QPainter& p)
{
    if (m_content.texts.isEmpty() && m_content.images.isEmpty() && m_content.videos.isEmpty() &&
        m_content.audios.isEmpty())
        return;
    const canvas::ItemLayout layout = itemLayout();
    canvas::ItemPaint paint;
    // paint only points at m_content and at the local layout, so both have to outlive the
    // paintItems call.
    paint.content = &m_content;
    paint.layout = &layout;
    paint.selectMode = m_selecting;
    paint.selected = m_selectedItemId;
    paint.editingId = m_editor ? m_editor->itemId() : QString();
    paint.colors = m_colors;
    // The clock's milliseconds become a phase from 0 up to but not including 1, one turn a second:
    // 1250 ms gives 0.25. It is read once, so the videos of one pass share a phase.
    const double spinner = double(m_spinClock.elapsed() % 1000) / 1000.0;
    paint.look = [this, spinner](canvas::ItemKind kind, const QString& id) {
        if (kind == canvas::ItemKind::video) {
            if (const canvas::CanvasVideoView* v = m_videos.value(id))
                return v->look(spinner);
            // A video without a view still gets the spinner's phase, while an audio clip without
            // one gets a plain default look.
            canvas::MediaLook none;
            none.spinner = spinner;
            return none;
        }
        if (const canvas::CanvasAudioView* a = m_audios.value(id))
            return a->look();
        return canvas::MediaLook{};
    };
    p.save();
    p.translate(m_view.pan);
    p.scale(m_view.zoom, m_view.zoom);
    canvas::paintItems(p, paint);
    p.restore();
}

canvas::LayerScene DrawingCanvasSection::layerScene() const
{
    const theme::TavrixColors& c = m_colors;
    // A canvas with no colour of its own follows the theme's background. Artboards take this page
    // colour as it is, while the ground around them is a mix of it and the raised surface colour.
    const quint32 page = m_content.backgroundColor.value_or(c.background);
    canvas::LayerScene scene;
    scene.strokes = m_content.strokes;
    scene.artboards = m_content.artboards;
    scene.fill = theme::blend(page, c.surfaceRaised, 0.28);
    scene.ruled = m_content.paper == models::CanvasPaper::ruled;
    scene.dotColor = quint32(theme::withOpacity(c.textFaint, 0.18).rgba());
    scene.ruleColor = quint32(theme::withOpacity(c.border, 0.65).rgba());
    scene.boardPaper = page;
    scene.boardOutline = quint32(theme::withOpacity(c.accent, 0.55).rgba());
    scene.boardGrid = quint32(theme::withOpacity(c.textFaint, 0.16).rgba());
    scene.boardLabel = c.textFaint;
    return scene;
}

void DrawingCanvasSection::paintHint(QPainter& p)
{
    if (!showsHint())
        return;
    const theme::TavrixColors& c = m_colors;
    const QFont title = inspector::px(14, QFont::DemiBold);
    const QFont line = inspector::px(12);
    const double th = QFontMetricsF(title).height(), lh = QFontMetricsF(line).height();
    // Circle 44, gap 12, title, gap 4, line: with text heights of 18 and 15 the block is 93 high,
    // so a widget 393 high starts it at 150, the title at 206 and the line at 228.
    const double total = 44 + 12 + th + 4 + lh;
    const double top = (height() - total) / 2;
    const double cx = width() / 2.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(cx - 22, top, 44, 44);
    p.setPen(QPen(QColor::fromRgba(c.border), 1));
    p.setBrush(QColor::fromRgba(c.surfaceRaised));
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    paintGlyph(p, QRectF(cx - 11, top + 11, 22, 22), kGesture, QColor::fromRgba(c.textMuted));
    p.setFont(title);
    p.setPen(QColor::fromRgba(c.text));
    p.drawText(QRectF(0, top + 56, width(), th), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               s("Sketch, diagram, or drop notes"));
    p.setFont(line);
    p.setPen(QColor::fromRgba(c.textFaint));
    p.drawText(QRectF(0, top + 56 + th + 4, width(), lh), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               s("Draw anywhere · right-drag to pan · scroll to zoom"));
    p.restore();
}

void DrawingCanvasSection::paintChip(QPainter& p)
{
    const std::optional<QString> text = zoomChip();
    if (!text)
        return;
    const theme::TavrixColors& c = m_colors;
    const QRectF r = zoomChipRect();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(c.border), 1));
    p.setBrush(QColor::fromRgba(c.surfaceRaised));
    // The half-pixel inset keeps the one-pixel outline inside the rectangle, and a radius of half
    // the height makes the ends full half circles.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kChipHeight / 2, kChipHeight / 2);
    p.setFont(chipFont());
    p.setPen(QColor::fromRgba(c.textMuted));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, *text);
    p.restore();
}

} // namespace tavrin::widgets
