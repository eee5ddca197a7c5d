/*
 * Lays out, hit-tests and paints the items of a canvas. layoutItems turns the content and the live
 * gesture into a list of boxes; paintItems walks that list forwards and itemHitAt walks it
 * backwards, so the item painted last is the first to be asked. Both take the places of buttons,
 * tracks and fields from the same rectangle functions, which keeps what is drawn and what takes a
 * press together. The layout refers to items by their index, so it has to be rebuilt after the
 * content's lists change. Playback state comes in through a callback while painting.
 */
#include "widgets/inspector/canvas/item_views.h"

#include "widgets/inspector/canvas/canvas_painters.h"
#include "widgets/inspector/canvas/media_painters.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/theme/icon_font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::widgets::canvas {

using models::CanvasContent;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The height of a text's header row, and also the side of the two square buttons in it.
constexpr double kHeader = 16;
constexpr double kPad = 8;
constexpr double kButton = 18;
constexpr Glyph kDragGrip = Glyph(0xe945);
constexpr Glyph kFlipToFront = Glyph::flipToFront;
constexpr Glyph kResize = Glyph(0xf1ce);
constexpr Glyph kPlay = Glyph(0xe037);
constexpr Glyph kPlayCircle = Glyph(0xe038);
constexpr Glyph kPauseCircle = Glyph(0xe035);

QRectF boxOf(const models::CanvasPoint& at, QSizeF size) { return {at.x, at.y, size.width(), size.height()}; }

// A stored size that is infinite or not a number falls back to 15, the size of a new text; others
// are held to 1..400 so that the font can be measured.
double safeFontSize(double size) { return std::isfinite(size) ? std::clamp(size, 1.0, 400.0) : 15.0; }

void paintOutline(QPainter& p, const QRectF& box, double radius, bool selected, const theme::TavrixColors& c)
{
    const double w = selected ? 1.6 : 1.0;
    p.setPen(QPen(QColor::fromRgba(selected ? c.accent : c.border), w));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the path moves in by half the pen's width: the 1.6 pen
    // of a selected item is inset by 0.8 and stays within the box.
    p.drawRoundedRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), radius, radius);
}

void paintRoundButton(QPainter& p, const QRectF& r, Glyph glyph, const theme::TavrixColors& c)
{
    p.setPen(QPen(QColor::fromRgba(c.border), 1));
    p.setBrush(QColor::fromRgba(c.surfaceRaised));
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    paintGlyph(p, r.adjusted(3, 3, -3, -3), glyph, QColor::fromRgba(c.textMuted));
}

// Uses the rectangles that itemHitAt tests, so a control moved in its rectangle function moves for
// both. Texts don't come here, as their buttons sit in the header and they have no grip.
void paintControls(QPainter& p, const QRectF& box, const theme::TavrixColors& c)
{
    paintRoundButton(p, frontButtonRect(box), kFlipToFront, c);
    paintRoundButton(p, closeButtonRect(box), Glyph::close, c);
    const QRectF grip = gripRect(box);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(c.surfaceRaised));
    p.drawRoundedRect(grip, 3, 3);
    paintGlyph(p, grip.adjusted(1, 1, -1, -1), kResize, QColor::fromRgba(c.textMuted));
}

// A square of the given side centred on the point; no coordinate is rounded.
QRectF roundedAt(QPointF centre, double size) { return {centre.x() - size / 2, centre.y() - size / 2, size, size}; }

template <typename Item>
QSizeF liveSize(ItemKind kind, const Item& item, const ItemLive& live)
{
    QSizeF size(item.width, item.height);
    // The delta is added before the limits apply, so a drag may run past them while the box stops:
    // a picture 160 wide with a delta of -200 comes to -40 and shows at 56.
    if (live.id == item.id)
        size += live.resize;
    return clampedItemSize(kind, size);
}

} // namespace

// textBoxSize measures with this font and paintText draws with it; a different font in either
// would make the lines break elsewhere than the box expects.
QFont textItemFont(double fontSize) { return inspector::px(safeFontSize(fontSize)); }

QSizeF textBoxSize(const models::CanvasTextItem& item, const QString& shownText)
{
    const QFontMetricsF m(textItemFont(item.fontSize));
    const QString text = shownText.isEmpty() ? s("Type…") : shownText;
    double natural = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        natural = std::max(natural, m.horizontalAdvance(line));
    // The longest unwrapped line sets the width: an advance of 150.2 gives 151 + 16 + 2 = 169. The
    // extra 2 leaves the wrapping width, here 153, a little wider than the line, so wrapping
    // starts only once the 220 limit cuts in.
    const double width = std::clamp(std::ceil(natural) + 2 * kPad + 2, 96.0, 220.0);
    // The height of 1e6 stands for no limit. The wrapping flags must match those in paintText, or
    // the measured height won't fit the drawn lines.
    const QRectF wrapped =
        m.boundingRect(QRectF(0, 0, width - 2 * kPad, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap |
                                                                Qt::TextWrapAnywhere, text);
    const double lines = std::max(m.height(), wrapped.height());
    return {width, kHeader + lines + kPad};
}

QRectF textFieldRect(const QRectF& box)
{
    // Leaves half the padding below, so the field is 4 taller than the measured lines.
    return {box.left() + kPad, box.top() + kHeader, box.width() - 2 * kPad, box.height() - kHeader - kPad / 2};
}

// Centred 6 outside the corner, so the button lies partly beyond the box: for a corner at (100,
// 100) it covers 85..103 both ways. A test of the item's box alone would miss that outer part.
QRectF frontButtonRect(const QRectF& box) { return roundedAt(box.topLeft() - QPointF(6, 6), kButton); }
QRectF closeButtonRect(const QRectF& box) { return roundedAt(box.topRight() + QPointF(6, -6), kButton); }
QRectF gripRect(const QRectF& box) { return {box.right() - 16, box.bottom() - 16, 16, 16}; }
// The same place as the close button. They don't compete, since the badge shows outside Select
// mode and the close button within it.
QRectF badgeRect(const QRectF& box) { return roundedAt(box.topRight() + QPointF(6, -6), kButton); }
// Takes right - 36 to right - 20, directly beside the close button, which ends 4 short of the
// edge.
QRectF textFrontRect(const QRectF& box) { return {box.right() - 4 - 2 * kHeader, box.top(), kHeader, kHeader}; }
QRectF textCloseRect(const QRectF& box) { return {box.right() - 4 - kHeader, box.top(), kHeader, kHeader}; }

QRectF videoScrubRect(const QRectF& box)
{
    const double h = ScrubBar{}.height();
    return {box.left(), box.bottom() - h, box.width(), h};
}

// Just this row of the bar scrubs; a press elsewhere on the bar counts as one on the video's play
// area.
QRectF videoTrackRect(const QRectF& box) { return ScrubBar{}.trackRow(videoScrubRect(box)); }

QRectF audioPlayRect(const QRectF& box)
{
    return {box.left() + 10, box.center().y() - 13, 26, 26};
}

QRectF audioWaveformRect(const QRectF& box)
{
    // Starts 8 past the play button. A clip of 220 × 64 gets a waveform of 166 × 48, and the max
    // calls keep a small box from giving negative sides.
    const double left = box.left() + 10 + 26 + 8;
    return {left, box.top() + 8, std::max(0.0, box.right() - 10 - left), std::max(0.0, box.height() - 16)};
}

std::optional<ItemLayout::Entry> ItemLayout::find(const QString& id) const
{
    for (const Entry& e : entries)
        if (e.id == id)
            return e;
    return std::nullopt;
}

ItemLayout layoutItems(const CanvasContent& content, const ItemLive& live)
{
    ItemLayout out;
    out.entries.reserve(content.images.size() + content.videos.size() + content.audios.size() + content.texts.size());
    const auto placed = [&](const models::CanvasPoint& at, const QString& id) {
        // Moves the box alone; the content keeps its stored position during the drag.
        QPointF p(at.x, at.y);
        if (live.id == id)
            p += live.offset;
        return models::CanvasPoint{p.x(), p.y()};
    };
    const auto add = [&](ItemKind kind, const auto& list) {
        for (qsizetype i = 0; i < list.size(); ++i)
            out.entries.append(
                {kind, list[i].id, boxOf(placed(list[i].position, list[i].id), liveSize(kind, list[i], live)), i});
    };
    // This order is the stacking order: texts lie over clips, clips over videos and videos over
    // pictures, whatever was added last. Raising an item changes its place within its own kind
    // only.
    add(ItemKind::image, content.images);
    add(ItemKind::video, content.videos);
    add(ItemKind::audio, content.audios);
    for (qsizetype i = 0; i < content.texts.size(); ++i) {
        const models::CanvasTextItem& t = content.texts[i];
        // Measures what the live editor holds, so the box grows with the typing before the text is
        // stored.
        const QString shown = live.editingId == t.id ? live.editingText : t.text;
        out.entries.append({ItemKind::text, t.id, boxOf(placed(t.position, t.id), textBoxSize(t, shown)), i});
    }
    return out;
}

std::optional<ItemHit> itemHitAt(const CanvasContent&, const ItemLayout& layout, QPointF at, bool selectMode,
                                 const std::optional<QString>& selected)
{
    const auto hit = [](const ItemLayout::Entry& e, ItemPart part, const QRectF& r) {
        return ItemHit{e.kind, e.id, part, r, e.box};
    };
    // The selected item's controls lie above everything else.
    if (selectMode && selected) {
        // A selection whose item is gone finds no entry, and the search goes on to the items
        // themselves.
        if (const std::optional<ItemLayout::Entry> e = layout.find(*selected)) {
            if (e->kind == ItemKind::text) {
                for (auto [part, r] : {std::pair{ItemPart::front, textFrontRect(e->box)},
                                       std::pair{ItemPart::close, textCloseRect(e->box)}})
                    if (r.contains(at))
                        return hit(*e, part, r);
            } else {
                for (auto [part, r] : {std::pair{ItemPart::front, frontButtonRect(e->box)},
                                       std::pair{ItemPart::close, closeButtonRect(e->box)},
                                       std::pair{ItemPart::grip, gripRect(e->box)}})
                    if (r.contains(at))
                        return hit(*e, part, r);
            }
        }
    }
    // The last entry is painted on top, so the walk runs from the end.
    for (qsizetype i = layout.entries.size() - 1; i >= 0; --i) {
        const ItemLayout::Entry& e = layout.entries[i];
        // Outside Select mode a press that misses an item's active parts passes on to the items
        // below, so a text's body doesn't block a video under it.
        if (!selectMode) {
            switch (e.kind) {
            case ItemKind::text:
                if (badgeRect(e.box).contains(at))
                    return hit(e, ItemPart::badge, badgeRect(e.box));
                break;
            case ItemKind::video:
                // The track lies inside the video's box, so it must be tested first, or the play
                // area would take every scrub.
                if (videoTrackRect(e.box).contains(at))
                    return hit(e, ItemPart::track, videoTrackRect(e.box));
                if (e.box.contains(at))
                    return hit(e, ItemPart::play, e.box);
                break;
            case ItemKind::audio:
                if (audioPlayRect(e.box).contains(at))
                    return hit(e, ItemPart::play, audioPlayRect(e.box));
                if (audioWaveformRect(e.box).contains(at))
                    return hit(e, ItemPart::waveform, audioWaveformRect(e.box));
                // The rest of a clip's box takes the press, so nothing is drawn under it.
                if (e.box.contains(at))
                    return hit(e, ItemPart::body, e.box);
                break;
            case ItemKind::image: break;
            }
            continue;
        }
        if (!e.box.contains(at))
            continue;
        // The top 16 units move the text and the rest edits it. The field's hit reports the whole
        // box as its rectangle, not the narrower textFieldRect.
        if (e.kind == ItemKind::text) {
            const QRectF header(e.box.left(), e.box.top(), e.box.width(), kHeader);
            if (header.contains(at))
                return hit(e, ItemPart::handle, header);
            return hit(e, ItemPart::field, e.box);
        }
        return hit(e, ItemPart::body, e.box);
    }
    return std::nullopt;
}

namespace {

void paintText(QPainter& p, const models::CanvasTextItem& t, const QRectF& box, const ItemPaint& ip)
{
    const theme::TavrixColors& c = ip.colors;
    const bool selected = ip.selected == t.id;
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(c.surface, 0.96));
    p.drawRoundedRect(box, 6, 6);
    paintOutline(p, box, 6, selected, c);
    const QRectF header(box.left(), box.top(), box.width(), kHeader);
    paintGlyph(p, QRectF(header.left() + 4, header.top() + 2, 12, 12), kDragGrip, QColor::fromRgba(c.textFaint));
    if (selected && ip.selectMode) {
        paintGlyph(p, textFrontRect(box).adjusted(2, 2, -2, -2), kFlipToFront, QColor::fromRgba(c.textMuted));
        paintGlyph(p, textCloseRect(box).adjusted(2, 2, -2, -2), Glyph::close, QColor::fromRgba(c.textMuted));
    }
    // While the text's live editor shows, its words are left out here, as they would otherwise
    // appear twice. The paper, outline and header are still drawn.
    if (ip.editingId != t.id) {
        const QRectF field = textFieldRect(box);
        p.setFont(textItemFont(t.fontSize));
        const bool empty = t.text.isEmpty();
        p.setPen(QColor::fromRgba(empty ? c.textFaint : t.color));
        p.drawText(field, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                   empty ? s("Type…") : t.text);
    }
    if (!ip.selectMode) {
        const QRectF badge = badgeRect(box);
        p.setPen(QPen(QColor::fromRgba(c.border), 1));
        p.setBrush(QColor::fromRgba(c.surfaceRaised));
        p.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
        paintGlyph(p, badge.adjusted(4, 4, -4, -4), Glyph::edit, QColor::fromRgba(c.textMuted));
    }
}

void paintVideo(QPainter& p, const models::CanvasVideoItem& v, const QRectF& box, const ItemPaint& ip)
{
    const theme::TavrixColors& c = ip.colors;
    // Without a callback the default look applies, which isn't ready, so the video shows the
    // loading arc.
    const MediaLook look = ip.look ? ip.look(ItemKind::video, v.id) : MediaLook{};
    p.save();
    QPainterPath round;
    round.addRoundedRect(box, 6, 6);
    // Holds the frame, the dimming and the scrub bar to the rounded corners.
    p.setClipPath(round, Qt::IntersectClip);
    if (!look.ready) {
        p.fillRect(box, QColor::fromRgba(c.surface));
        const QRectF spin = roundedAt(box.center(), 20);
        p.setPen(QPen(QColor::fromRgba(c.textFaint), 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, anticlockwise when positive. The minus sign
        // turns the three-quarter arc clockwise: a spinner of 0.25 starts it at -1440, a quarter
        // turn.
        p.drawArc(spin.adjusted(1, 1, -1, -1), int(-look.spinner * 360 * 16), 270 * 16);
    } else {
        p.fillRect(box, Qt::black);
        if (!look.frame.isNull() && look.frame.width() > 0 && look.frame.height() > 0) {
            const QImage& f = look.frame;
            // The larger ratio makes the frame fill the box and crops the overhang evenly. A 1920
            // × 1080 frame in a 240 × 160 box scales by 160 / 1080, so 1620 × 1080 of it shows,
            // starting at x = 150.
            const double scale = std::max(box.width() / f.width(), box.height() / f.height());
            const QSizeF part(box.width() / scale, box.height() / scale);
            const QRectF source(QPointF((f.width() - part.width()) / 2, (f.height() - part.height()) / 2), part);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(box, f, source);
        }
        // Drawn before the scrub bar, so a paused video is dimmed but its bar isn't.
        if (!look.playing) {
            p.fillRect(box, QColor::fromRgba(0x42000000));
            paintGlyph(p, roundedAt(box.center(), 40), kPlay, QColor::fromRgba(c.highlight));
        }
        ScrubBar{look.positionMs, look.durationMs, v.loopStartMs, v.loopEndMs, c.highlight}.paint(p, videoScrubRect(box));
    }
    // The clip must end before the outline and controls, because the round buttons reach beyond
    // the box and would be cut off.
    p.restore();
    paintOutline(p, box, 6, ip.selected == v.id, c);
    if (ip.selectMode && ip.selected == v.id)
        paintControls(p, box, c);
}

void paintAudio(QPainter& p, const models::CanvasAudioItem& a, const QRectF& box, const ItemPaint& ip)
{
    const theme::TavrixColors& c = ip.colors;
    const MediaLook look = ip.look ? ip.look(ItemKind::audio, a.id) : MediaLook{};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(c.surfaceRaised));
    p.drawRoundedRect(box, 10, 10);
    paintOutline(p, box, 10, ip.selected == a.id, c);
    paintGlyph(p, audioPlayRect(box), look.playing ? kPauseCircle : kPlayCircle, QColor::fromRgba(c.accent));
    const QRectF wave = audioWaveformRect(box);
    // The seed depends on the clip's id, so the look supplies only the progress, the playing state
    // and the pulse.
    WaveformPainter{waveformSeed(a.id), playbackProgress(look.positionMs, look.durationMs), look.playing, look.pulse,
                    c.accent, c.border}
        .paint(p, wave);
    if (ip.selectMode && ip.selected == a.id)
        paintControls(p, box, c);
}

} // namespace

void paintItems(QPainter& p, const ItemPaint& ip)
{
    // Both pointers are borrowed for the call; with either missing nothing is painted.
    if (!ip.content || !ip.layout)
        return;
    const CanvasContent& content = *ip.content;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const ItemLayout::Entry& e : ip.layout->entries) {
        switch (e.kind) {
        case ItemKind::image:
            // The index is looked up in the content given now. With a layout made before a removal
            // it could name another item or run past the list's end.
            PicturePainter{content.images.at(e.index).path}.paint(p, e.box, ip.colors);
            paintOutline(p, e.box, 6, ip.selected == e.id, ip.colors);
            if (ip.selectMode && ip.selected == e.id)
                paintControls(p, e.box, ip.colors);
            break;
        case ItemKind::video: paintVideo(p, content.videos.at(e.index), e.box, ip); break;
        case ItemKind::audio: paintAudio(p, content.audios.at(e.index), e.box, ip); break;
        case ItemKind::text: paintText(p, content.texts.at(e.index), e.box, ip); break;
        }
    }
    p.restore();
}

} // namespace tavrin::widgets::canvas
