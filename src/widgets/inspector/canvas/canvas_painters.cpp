/*
 * Draws the parts of a sketch canvas straight through QPainter: paper, artboards, picture boxes
 * and a read-only surface. Geometry such as rule rows and dot positions is worked out first by
 * const methods, and the paint methods then only draw it. CanvasSurface::paint moves the painter
 * to the crop's corner and draws strokes, then pictures through PicturePainter, then texts, so
 * texts end up on top. Each paint method restores the painter it was given. The one shared state
 * is the preview cache, a static with no lock, so previews must be asked for by one thread at a
 * time.
 */
#include "widgets/inspector/canvas/canvas_painters.h"

#include "widgets/inspector/canvas/stroke_painting.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/theme/icon_font.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::canvas {

namespace {

constexpr double kRuleBase = 26, kRuleMin = 10, kRuleMax = 120;
// Rule spacing is clamped to its limits, but a dot step outside these limits draws no dots: at
// zoom 0.25 the step is 7, so the grid disappears.
constexpr double kDotBase = 28, kDotMinStep = 10, kDotMaxStep = 260;
constexpr double kArtboardGrid = 24;
constexpr int kPreviewWidth = 480;
constexpr Glyph kBrokenImage = Glyph(0xe3ad);
constexpr Glyph kImageMissing = Glyph(0xf116);

// The remainder in [0, step), so the paper scrolls with the pan either way.
double positiveModulo(double value, double step)
{
    // fmod keeps the sign of the value: with a step of 26, a pan of -5 gives -5 and is returned as
    // 21.
    const double r = std::fmod(value, step);
    return r < 0 ? r + step : r;
}

QRectF rectOf(const models::CanvasPoint& at, double w, double h) { return {at.x, at.y, w, h}; }

// Decoded previews by file and its last change, about 64 MB of them.
QCache<QString, QImage>& previews()
{
    // The limit counts KiB, the unit preview() passes as each image's cost; the two must change
    // together.
    static QCache<QString, QImage> cache(64 * 1024);
    return cache;
}

void paintPlaceholder(QPainter& p, const QRectF& box, Glyph glyph, bool bordered, const theme::TavrixColors& c)
{
    p.setPen(bordered ? QPen(QColor::fromRgba(c.border), 1) : Qt::NoPen);
    p.setBrush(QColor::fromRgba(c.surface));
    // A pen is centred on its path, so the half-unit inset keeps the 1-wide outline wholly inside
    // the box.
    p.drawRoundedRect(bordered ? box.adjusted(0.5, 0.5, -0.5, -0.5) : box, 4, 4);
    const QRectF icon(box.center().x() - 8, box.center().y() - 8, 16, 16);
    paintGlyph(p, icon, glyph, QColor::fromRgba(c.textFaint));
}

} // namespace

double CanvasBackdropPainter::ruleSpacing() const { return std::clamp(zoom * kRuleBase, kRuleMin, kRuleMax); }

double CanvasBackdropPainter::dotStep() const { return kDotBase * zoom; }

QList<double> CanvasBackdropPainter::ruleRows(double height) const
{
    QList<double> rows;
    const double s = ruleSpacing();
    // The spacing is at least 10, which is what makes this loop end. With pan -10 and zoom 1, the
    // rows fall at 16, 42, 68 and so on.
    for (double y = positiveModulo(pan.y(), s); y < height; y += s)
        rows.append(y);
    return rows;
}

std::optional<CanvasBackdropPainter::DotGrid> CanvasBackdropPainter::dotGrid(const QSizeF& size) const
{
    const double s = dotStep();
    // Written as a negated test so that a NaN step is refused too. The lower limit also bounds how
    // many dots the loops below produce.
    if (!(s >= kDotMinStep && s <= kDotMaxStep))
        return std::nullopt;
    DotGrid grid;
    grid.radius = std::clamp(zoom * 1.05, 0.6, 1.6);
    // Starts one step before the edge and runs up to one step past the far one, so a dot whose
    // centre lies just outside still shows its inner part. With pan 0, zoom 1 and width 100, the
    // columns are -28, 0, 28, 56, 84 and 112.
    for (double x = positiveModulo(pan.x(), s) - s; x < size.width() + s; x += s)
        grid.xs.append(x);
    for (double y = positiveModulo(pan.y(), s) - s; y < size.height() + s; y += s)
        grid.ys.append(y);
    return grid;
}

void CanvasBackdropPainter::paint(QPainter& p, const QSizeF& size) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (ruled) {
        p.setPen(QPen(QColor::fromRgba(lineColor), 1.0));
        for (double y : ruleRows(size.height()))
            p.drawLine(QPointF(0, y), QPointF(size.width(), y));
    } else if (const std::optional<DotGrid> grid = dotGrid(size)) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(dotColor));
        for (double y : grid->ys)
            for (double x : grid->xs)
                p.drawEllipse(QPointF(x, y), grid->radius, grid->radius);
    }
    p.restore();
}

void ArtboardPainter::paint(QPainter& p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = inspector::px(13, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    for (qsizetype i = 0; i < artboards.size(); ++i) {
        const models::Artboard& a = artboards[i];
        const QRectF r = rectOf(a.position, a.width(), a.height());
        p.fillRect(r, QColor::fromRgba(paper));
        // This inner save limits the clip to the grid lines. Under the clip, the outer half of the
        // outline and the name above the page would be cut off.
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.setPen(QPen(QColor::fromRgba(grid), 1.0));
        // The first line lies one step in, because the page's own edges are drawn by the outline.
        for (double x = r.left() + kArtboardGrid; x < r.right(); x += kArtboardGrid)
            p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        for (double y = r.top() + kArtboardGrid; y < r.bottom(); y += kArtboardGrid)
            p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        p.restore();
        p.setPen(QPen(QColor::fromRgba(outline), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        const QString name = a.label(i);
        const double h = metrics.height();
        p.setFont(font);
        p.setPen(QColor::fromRgba(label));
        p.drawText(QRectF(r.left(), r.top() - 6 - h, std::max(1.0, metrics.horizontalAdvance(name)) + 2, h),
                   Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, name);
    }
    p.restore();
}

std::optional<QImage> PicturePainter::preview(const QString& path, bool* missing)
{
    const QFileInfo info(path);
    if (missing)
        *missing = path.isEmpty() || !info.isFile();
    if (path.isEmpty() || !info.isFile())
        return std::nullopt;
    // The change time and size are part of the key, so an edited file is decoded afresh. Its old
    // entry is not removed here and stays until the cache evicts it.
    const QString key = path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) +
                        QLatin1Char('|') + QString::number(info.size());
    // A null image in the cache marks a file that failed to decode, and is reported as no picture.
    if (const QImage* kept = previews().object(key))
        return kept->isNull() ? std::nullopt : std::optional<QImage>(*kept);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The size must be set before read() to take effect: 4000 × 3000 is decoded as 480 × 360. The
    // floor of 1 matters for very flat pictures, as 10000 × 5 would round to height 0. When the
    // reader cannot tell the size beforehand, the picture is read at full size.
    if (full.isValid() && full.width() > kPreviewWidth)
        reader.setScaledSize(QSize(kPreviewWidth, std::max(1, int(std::lround(double(full.height()) * kPreviewWidth / full.width())))));
    QImage image = reader.read();
    // A file that does not decode is remembered too, so it is not read on every paint.
    previews().insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    if (image.isNull())
        return std::nullopt;
    // Returns the local image, not the cached one: QCache owns what it is given and deletes at
    // once an entry that costs more than its whole limit.
    return image;
}

void PicturePainter::paint(QPainter& p, const QRectF& box, const theme::TavrixColors& colors) const
{
    if (!(box.width() > 0 && box.height() > 0))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    bool missing = false;
    const std::optional<QImage> image = preview(path, &missing);
    if (!image) {
        // A missing file gets a bordered box; one that exists but does not decode gets a
        // borderless box with the other glyph.
        paintPlaceholder(p, box, missing ? kImageMissing : kBrokenImage, missing, colors);
        p.restore();
        return;
    }
    QPainterPath round;
    round.addRoundedRect(box, 4, 4);
    p.setClipPath(round, Qt::IntersectClip);
    // Cover: the picture's middle part with the box's shape.
    const double scale = std::max(box.width() / image->width(), box.height() / image->height());
    // The larger ratio makes the picture fill both sides. For a 200 × 100 box and a 400 × 400
    // picture, the scale is 0.5, the part is 400 × 200 and the source starts at (0, 100).
    const QSizeF part(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((image->width() - part.width()) / 2, (image->height() - part.height()) / 2), part);
    p.drawImage(box, *image, source);
    p.restore();
}

CanvasSurface::CanvasSurface(models::CanvasContent content, models::CropRect crop, theme::TavrixColors colors)
    : m_content(std::move(content)), m_crop(crop), m_colors(std::move(colors))
{
}

void CanvasSurface::paint(QPainter& p) const
{
    p.save();
    p.translate(-m_crop.left, -m_crop.top);
    paintStrokes(p, m_content.strokes);
    for (const models::CanvasImageItem& picture : m_content.images)
        PicturePainter{picture.path}.paint(p, rectOf(picture.position, picture.width, picture.height), m_colors);
    for (const models::CanvasTextItem& text : m_content.texts) {
        if (text.text.trimmed().isEmpty())
            continue;
        // Any stored size shows; an absurd one is held to what a page can hold.
        p.setFont(inspector::px(std::clamp(std::isfinite(text.fontSize) ? text.fontSize : 15.0, 1.0, 1000.0)));
        p.setPen(QColor::fromRgba(text.color));
        // The height is practically endless, so only the width shapes the text; long texts wrap
        // and run on downwards.
        p.drawText(QRectF(text.position.x, text.position.y, kSurfaceTextWidth, 1e6),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text.text);
    }
    p.restore();
}

} // namespace tavrin::widgets::canvas
