/*
 * Draws canvases and boards into a PDF, either as scaled figures that flow with the text or at
 * full size on a page per artboard. Both routes share the same painters, which map a canvas point
 * to the page as offset + (point - origin) * scale; the inline figures work out a scale from the
 * content, the artboard pages use 1 and leave out items that lie outside. Inline figures hand
 * their painting to a callback that runs later, so it carries copies of the data. Paint order
 * decides what covers what: strokes before pictures before texts, and connections before cards.
 */
#include "exchange/pdf_export.h"

#include "exchange/pdf_export_parts.h"
#include "models/board/board_item.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace tavrin::exchange {

using data::TaskBlock;
using docs::PdfElementPtr;
using docs::PdfElements;
using docs::PdfFont;
using docs::PdfRgb;
using docs::PdfTextStyle;
using namespace pdf_parts;

// The figures of canvases and of the board, inline or on pages of their own.

namespace {

// One line of text drawn straight onto a page with its top at y.
void drawLines(docs::PdfPage& page, double x, double y, const QString& value, const PdfTextStyle& s)
{
    double top = y;
    for (const QString& line : value.split(u'\n')) {
        // The page is given the baseline of the text, so the ascent is added to the top of each
        // line. An empty line draws nothing visible but still moves the next one down.
        page.text(x, top + docs::PdfMetrics::ascent(s.size), line, s);
        top += docs::PdfMetrics::lineHeight(s.size);
    }
}

// The picture covering the box, cut at its edges.
void drawCovering(docs::PdfPage& page, const docs::PdfPicture& picture, const QRectF& box)
{
    const double pw = picture.width(), ph = picture.height();
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // The larger ratio fills the box in both directions and lets the other side overhang. A 200 x
    // 100 picture in a 100 x 100 box gets max(0.5, 1) = 1, so it is drawn 200 wide and 50 is cut
    // at the left and at the right.
    const double scale = std::max(box.width() / pw, box.height() / ph);
    const QRectF drawn(box.center().x() - pw * scale / 2, box.center().y() - ph * scale / 2, pw * scale, ph * scale);
    // The clip stays in force until the graphics state is restored, so without this pair later
    // drawing on the page would be cut to the box too.
    page.save();
    page.clipRect(box);
    page.picture(picture, drawn);
    page.restore();
}

// Lower limit for the scale of inline figures. Content wider than 460 / 0.05 = 9200 units is no
// longer shrunk to the planned width and comes out larger than it.
constexpr double kMinScale = 0.05;

// True only for a shared area: rectangles that merely touch do not overlap, and one with no width
// or height overlaps nothing.
bool overlaps(const models::CropRect& a, const models::CropRect& b)
{
    return std::min(a.right, b.right) > std::max(a.left, b.left) && std::min(a.bottom, b.bottom) > std::max(a.top, b.top);
}

// The left and top edges count as inside, the right and bottom ones do not, so a point on the
// border between two adjoining artboards belongs to just one of them.
bool holds(const models::CropRect& r, double x, double y)
{
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

models::CropRect rectOf(const models::Artboard& a)
{
    return {a.position.x, a.position.y, a.position.x + a.width(), a.position.y + a.height()};
}

// The canvas's pictures and texts, placed from the origin at the scale;
// keep decides which of them are drawn.
void paintCanvasItems(docs::PdfPage& page, const QPointF& at, const models::CanvasContent& canvas,
                      const models::CropRect& origin, double scale, bool onlyInside)
{
    // Pictures come first so that texts stay readable on top of them. The callers have painted the
    // strokes by then, so a picture also covers the strokes beneath it.
    for (const models::CanvasImageItem& image : canvas.images) {
        const models::CropRect r{image.position.x, image.position.y, image.position.x + image.width,
                                 image.position.y + image.height};
        if (onlyInside && !overlaps(r, origin))
            continue;
        // A picture that cannot be loaded is passed over and leaves its place empty; the rest of
        // the canvas is still drawn.
        const std::optional<docs::PdfPicture> picture = PdfExport::_loadPicture(image.path);
        if (!picture)
            continue;
        drawCovering(page, *picture,
                     QRectF(at.x() + (r.left - origin.left) * scale, at.y() + (r.top - origin.top) * scale,
                            image.width * scale, image.height * scale));
    }
    for (const models::CanvasTextItem& item : canvas.texts) {
        if (isBlank(item.text))
            continue;
        // A text is judged by its top-left corner alone, since its drawn extent is not known here.
        // One that starts left of the artboard is dropped even if its words would reach in.
        if (onlyInside && !holds(origin, item.position.x, item.position.y))
            continue;
        // The position scales freely but the type stops at 6 pt: size 16 at a scale of 0.25 would
        // be 4 and is drawn at 6, so in strongly reduced figures text takes more room than on the
        // canvas.
        drawLines(page, at.x() + (item.position.x - origin.left) * scale, at.y() + (item.position.y - origin.top) * scale,
                  PdfExport::_latin(item.text), style(std::max(6.0, item.fontSize * scale)));
    }
}

// "Tavrin" in the bottom-left corner of an artboard page.
void productLabel(docs::PdfPage& page)
{
    PdfTextStyle s = style(7.5, 0, PdfFont::helveticaBold);
    s.color = PdfRgb{0.42, 0.36, 0.72};
    page.text(18, page.height() - 14, QStringLiteral("Tavrin"), s);
}

// Card centres by item id, so that each connection finds its two ends without searching the items.
// For a repeated id the later item counts.
struct Centres {
    QHash<QString, models::CanvasPoint> byId;
};

Centres centresOf(const QList<data::BoardItem>& items)
{
    Centres c;
    for (const data::BoardItem& item : items)
        c.byId.insert(item.id, models::BoardItemX::rect(item).center());
    return c;
}

void paintConnections(docs::PdfPage& page, const QPointF& at, const QList<data::BoardConnection>& connections,
                      const Centres& centres, const models::CropRect& origin, double scale, bool onlyInside)
{
    const docs::PdfStroke ink{PdfRgb::fromHex(kGrey9E), 0.7};
    for (const data::BoardConnection& c : connections) {
        const auto from = centres.byId.constFind(c.fromItemId);
        const auto to = centres.byId.constFind(c.toItemId);
        // A connection with an end that is not among the items has nowhere to go and is skipped.
        if (from == centres.byId.cend() || to == centres.byId.cend())
            continue;
        // One end inside the artboard is enough to keep the line; the page's clip then cuts the
        // part that runs out.
        if (onlyInside && !holds(origin, from->x, from->y) && !holds(origin, to->x, to->y))
            continue;
        // Lines run from centre to centre, not from edge to edge. This looks right only because
        // the callers paint the cards afterwards and so hide the inner ends.
        page.line(at.x() + (from->x - origin.left) * scale, at.y() + (from->y - origin.top) * scale,
                  at.x() + (to->x - origin.left) * scale, at.y() + (to->y - origin.top) * scale, ink);
    }
}

void paintCards(docs::PdfPaintAt& at, const QPointF& origin0, const QList<data::BoardItem>& items,
                const models::CropRect& origin, double scale, bool onlyInside)
{
    // The drawing order comes from stackedForDrawing, not from the list, because a later card
    // covers an earlier one where they overlap.
    for (const data::BoardItem& item : models::stackedForDrawing(items)) {
        const models::CropRect r = models::BoardItemX::rect(item);
        if (onlyInside && !overlaps(r, origin))
            continue;
        const double w = std::max(0.0, item.width * scale), h = std::max(0.0, item.height * scale);
        const PdfElementPtr card = PdfExport::_boardCard(item, scale);
        const double x = origin0.x() + (r.left - origin.left) * scale, y = origin0.y() + (r.top - origin.top) * scale;
        at.page.save();
        at.page.clipRect(QRectF(x, y, w, h));
        // The layout gets at least 1 pt of height even for a flat card, while the clip above keeps
        // the card's real size.
        docs::paintSlices(card->layout(w, std::max(h, 1.0)), at, x, y);
        at.page.restore();
    }
}

QString cardText(const data::BoardItem& item, models::BoardItemKind kind)
{
    using models::BoardItemKind;
    switch (kind) {
    case BoardItemKind::note:
    case BoardItemKind::comment:
    case BoardItemKind::link:
        return item.content;
    case BoardItemKind::task:
        return isBlank(item.label) ? QStringLiteral("Task") : item.label;
    case BoardItemKind::section:
        return isBlank(item.label) ? QStringLiteral("Section") : item.label;
    case BoardItemKind::file:
    case BoardItemKind::image: {
        // Splitting at both kinds of slash gives the bare file name whichever system stored the
        // path: "C:\pics\a.png" and "pics/a.png" both end as "a.png".
        const QStringList parts = item.content.split(QRegularExpression(QStringLiteral("[\\\\/]")));
        return parts.isEmpty() ? QString() : parts.last();
    }
    }
    return item.content;
}

QString kindLabel(models::BoardItemKind kind)
{
    using models::BoardItemKind;
    switch (kind) {
    case BoardItemKind::image: return QStringLiteral("IMAGE");
    case BoardItemKind::link: return QStringLiteral("LINK");
    // A note has no caption; _boardCard leaves out the caption line when this is empty.
    case BoardItemKind::note: return {};
    case BoardItemKind::task: return QStringLiteral("TASK");
    case BoardItemKind::file: return QStringLiteral("FILE");
    case BoardItemKind::section: return QStringLiteral("SECTION");
    case BoardItemKind::comment: return QStringLiteral("COMMENT");
    }
    return {};
}

} // namespace

std::optional<models::CropRect> PdfExport::_canvasBounds(const models::CanvasContent& canvas)
{
    std::optional<models::CropRect> box;
    auto add = [&box](const models::CropRect& r) { box = box ? box->united(r) : r; };
    for (const models::CanvasStroke& s : canvas.strokes) {
        // Only the points count, not the width of the stroke; the margin added at the end leaves
        // room for it.
        for (const models::CanvasPoint& p : s.points)
            add({p.x, p.y, p.x, p.y});
    }
    // Texts are not measured: each is taken as 140 wide and two font sizes high, so a longer text
    // can reach past these bounds.
    for (const models::CanvasTextItem& t : canvas.texts)
        add({t.position.x, t.position.y, t.position.x + 140, t.position.y + 2 * t.fontSize});
    for (const models::CanvasImageItem& i : canvas.images)
        add({i.position.x, i.position.y, i.position.x + i.width, i.position.y + i.height});
    if (!box)
        return std::nullopt;
    // A margin of 10 on each side, then at least 40 x 40 so that a tiny drawing still has an area.
    // A single point at (50, 50) gives left and top 40 and a size of max(40, 0 + 20) = 40, so the
    // box ends at 80.
    const double left = box->left - 10, top = box->top - 10;
    return models::CropRect{left, top, left + std::max(40.0, box->width() + 20), top + std::max(40.0, box->height() + 20)};
}

void PdfExport::_paintStrokesFitted(docs::PdfPage& page, const QPointF& at, const QList<models::CanvasStroke>& strokes,
                                    const models::CropRect& origin, double scale)
{
    for (const models::CanvasStroke& s : strokes) {
        if (s.points.isEmpty())
            continue;
        docs::PdfPath path;
        for (qsizetype i = 0; i < s.points.size(); ++i) {
            const double x = at.x() + (s.points[i].x - origin.left) * scale;
            const double y = at.y() + (s.points[i].y - origin.top) * scale;
            if (i == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        // A lone point needs a segment to be stroked at all; one of zero length with round caps
        // shows as a dot.
        if (s.points.size() == 1)
            path.lineTo(at.x() + (s.points[0].x - origin.left) * scale, at.y() + (s.points[0].y - origin.top) * scale);
        // The width shrinks with the figure but not below 0.4, which keeps thin strokes visible at
        // small scales.
        page.stroke(path, docs::PdfStroke{_pdfColor(s.color), std::max(0.4, s.width * scale), docs::PdfLineCap::round,
                                          docs::PdfLineJoin::round});
    }
}

PdfElements PdfExport::_canvasFigure(const models::CanvasContent& canvas)
{
    if (canvas.frame.hidden)
        return {};
    // A crop set by the user wins over the measured bounds. With neither a crop nor content there
    // is no figure, not even a gap.
    const std::optional<models::CropRect> framed = canvas.frame.crop ? canvas.frame.crop : _canvasBounds(canvas);
    // Written as "not greater than zero" so that a NaN size is refused as well, before it is
    // divided by below.
    if (!framed || !(framed->width() > 0) || !(framed->height() > 0))
        return {};
    // Fits the frame into 460 x 380 without ever enlarging it. A frame of 920 x 380 gets min(0.5,
    // 1) = 0.5 and prints at 460 x 190.
    const double scale = std::clamp(std::min(460 / framed->width(), 380 / framed->height()), kMinScale, 1.0);
    const models::CropRect origin = *framed;
    // The callback runs when the figure is placed, by which time the caller's canvas may be gone,
    // so it captures by value.
    const docs::PdfAreaPaint paint = [canvas, origin, scale](docs::PdfPaintAt& at, const QRectF& r) {
        _paintStrokesFitted(at.page, r.topLeft(), canvas.strokes, origin, scale);
        paintCanvasItems(at.page, r.topLeft(), canvas, origin, scale, false);
    };
    const PdfElementPtr figure = docs::pdfFigure(origin.width() * scale, origin.height() * scale, paint);
    return {figure, docs::pdfGap(12)};
}

QList<models::Artboard> PdfExport::_artboardsFor(const TaskBlock& task, int page)
{
    return artboardsOf(_pageCanvas(task, page));
}

docs::PdfPage& pdf_parts::canvasArtboardPage(docs::PdfFlowDocument& doc, const models::CanvasContent& canvas,
                                             const models::Artboard& artboard)
{
    // The page takes the artboard's own size, so everything below is painted at scale 1 with the
    // artboard's corner as origin.
    docs::PdfPage& page = doc.addPage(artboard.width(), artboard.height());
    const models::CropRect origin = rectOf(artboard);
    page.save();
    page.clipRect(QRectF(0, 0, page.width(), page.height()));
    // Strokes are not filtered by position; the clip set above cuts those that leave the artboard.
    PdfExport::_paintStrokesFitted(page, QPointF(0, 0), canvas.strokes, origin, 1);
    paintCanvasItems(page, QPointF(0, 0), canvas, origin, 1, true);
    page.restore();
    productLabel(page);
    return page;
}

docs::PdfPage& PdfExport::_artboardPage(docs::PdfFlowDocument& doc, const TaskBlock& task,
                                        const models::Artboard& artboard, int page)
{
    return canvasArtboardPage(doc, _pageCanvas(task, page), artboard);
}

PdfElementPtr PdfExport::_boardCard(const data::BoardItem& item, double scale)
{
    const models::BoardItemKind kind = models::BoardItemX::itemKind(item);
    const double w = std::max(0.0, item.width * scale), h = std::max(0.0, item.height * scale);
    // An image card is the picture alone. If it cannot be loaded, the code falls through to the
    // ordinary card, which then shows "IMAGE" and the file name.
    if (kind == models::BoardItemKind::image) {
        if (std::optional<docs::PdfPicture> picture = _loadPicture(item.content))
            return docs::pdfPicture(std::move(*picture), h, w, docs::PdfFit::cover);
    }
    PdfElements column;
    const QString label = kindLabel(kind);
    // Type and padding shrink with the card down to a floor: at a scale of 0.5 the caption would
    // be 3 pt and stays at 4, and the text 4.5.
    if (!label.isEmpty())
        column.append(text(label, style(std::max(4.0, 6 * scale), kGrey61)));
    column.append(std::make_shared<FirstLines>(folded(cardText(item, kind), style(std::max(4.5, 9 * scale))), 6));
    const std::optional<quint32> tint = models::BoardItemX::tint(item);
    const double pad = std::max(2.0, 6 * scale);
    docs::PdfBox box;
    box.child = docs::pdfColumn(std::move(column));
    box.padding = QMarginsF(pad, pad, pad, pad);
    box.fill = tint ? _pdfColor(*tint) : PdfRgb::fromHex(kBoxGrey);
    box.border = docs::PdfStroke{PdfRgb::fromHex(kRuleGrey), 0.5};
    // The box keeps the item's size whatever the text needs, and clipping cuts what does not fit.
    box.width = w;
    box.height = h;
    box.clip = true;
    return docs::pdfBox(std::move(box));
}

PdfElementPtr PdfExport::_boardFigure(const QList<data::BoardItem>& items,
                                      const QList<data::BoardConnection>& connections, const models::ContentFrame& frame)
{
    if (frame.hidden)
        return nullptr;
    const std::optional<models::BoardRect> bounds = models::contentBounds(items);
    if (!bounds)
        return nullptr;
    // Without a crop the content gets a margin of 16 on every side, which keeps card borders off
    // the edge of the figure.
    const models::CropRect origin = frame.crop ? *frame.crop
                                               : models::CropRect{bounds->left - 16, bounds->top - 16,
                                                                  bounds->right + 16, bounds->bottom + 16};
    if (!(origin.width() > 0) || !(origin.height() > 0))
        return nullptr;
    // Boards may be taller than canvas figures, 640 against 380. A board of 920 x 640 gets
    // min(0.5, 1) = 0.5.
    const double scale = std::clamp(std::min(460 / origin.width(), 640 / origin.height()), kMinScale, 1.0);
    const docs::PdfAreaPaint paint = [items, connections, origin, scale](docs::PdfPaintAt& at, const QRectF& r) {
        paintConnections(at.page, r.topLeft(), connections, centresOf(items), origin, scale, false);
        paintCards(at, r.topLeft(), items, origin, scale, false);
    };
    return docs::pdfFigure(origin.width() * scale, origin.height() * scale, paint);
}

docs::PdfPage& PdfExport::_boardArtboardPage(docs::PdfFlowDocument& doc, const models::Artboard& artboard,
                                             const QList<data::BoardItem>& items,
                                             const QList<data::BoardConnection>& connections)
{
    docs::PdfPage& page = doc.addPage(artboard.width(), artboard.height());
    const models::CropRect origin = rectOf(artboard);
    page.save();
    page.clipRect(QRectF(0, 0, page.width(), page.height()));
    paintConnections(page, QPointF(0, 0), connections, centresOf(items), origin, 1, true);
    // Cards are laid out elements rather than plain strokes, and painting those needs the
    // document's writer along with the page.
    docs::PdfPaintAt at{doc.writer(), page};
    paintCards(at, QPointF(0, 0), items, origin, 1, true);
    page.restore();
    productLabel(page);
    return page;
}

} // namespace tavrin::exchange
