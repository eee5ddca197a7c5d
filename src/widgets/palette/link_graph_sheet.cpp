/*
 * Shows the notes and their links as a graph that can be filtered, zoomed, panned, traced by
 * hovering and clicked to open a note. A task write, a new filter or the toggle leads to request,
 * then readRows reads the rows, build turns them into a graph and a first picture, and showResult
 * hands both to the canvas. The canvas keeps two pictures of the whole graph, plain and faded,
 * tied to one graph, size, scale and pixel ratio. While a note is hovered it lays the faded
 * picture down and draws that note, its neighbours and their links live on top, with the same
 * painters that made the pictures.
 */
#include "widgets/palette/link_graph_sheet.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "platform/base/debug_log.h"
#include "platform/base/off_thread.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/link_graph_rows.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/palette/sheet_body.h"
#include "widgets/palette/sheet_pieces.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace tavrin::widgets::palette {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kColumnWidth = 104;
constexpr double kTitleGap = 3;
constexpr int kTitleLines = 2;
constexpr double kTitlePx = 10;
constexpr double kLineHeight = 1.2;
constexpr double kDimmed = 0.22;
constexpr double kPanelRadius = 14;

// Two lines of 10 px at 1.2 line height: 24 px, kept free even under a one-line title.
double titleHeight() { return kTitleLines * kTitlePx * kLineHeight; }

// The first node of each id, by place.
QHash<QString, qsizetype> indexOf(const models::LinkGraph& graph)
{
    QHash<QString, qsizetype> index;
    index.reserve(graph.nodes.size());
    for (qsizetype i = 0; i < graph.nodes.size(); ++i)
        if (!index.contains(graph.nodes.at(i).id))
            index.insert(graph.nodes.at(i).id, i);
    return index;
}

// A node's x and y are fractions of the canvas: x 0.25 on a canvas 800 wide lies at 200.
QPointF pointOf(const models::GraphNode& node, QSizeF canvas) { return {node.x * canvas.width(), node.y * canvas.height()}; }


// The filter row's field: a search glyph before the text, filled with the
// second background and bordered in the accent while it has focus.
class FilterField : public QLineEdit {
    Q_OBJECT

public:
    FilterField(const views::Look& look, QWidget* parent) : QLineEdit(parent), m_look(look)
    {
        const auto& c = look.colors;
        setPlaceholderText(s("Filter by title or #tag\u2026"));
        setFont(look.font(12));
        setFixedHeight(32);
        // The left margin clears the search glyph, drawn from 10 to 24; the right one leaves room
        // for the clear button that the sheet puts inside the field.
        setTextMargins(26, 0, 24, 0);
        // The colours are written with their alpha, so the translucent selection colour survives
        // the style sheet.
        setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                     " padding: 0 4px; selection-background-color: %4; }"
                                     "QLineEdit:focus { border-color: %5; }")
                          .arg(theme::color(c.surface).name(QColor::HexArgb), theme::color(c.text).name(QColor::HexArgb),
                               theme::color(c.borderSoft).name(QColor::HexArgb),
                               theme::withOpacity(c.accent, 0.3).name(QColor::HexArgb),
                               theme::color(c.accent).name(QColor::HexArgb)));
        QPalette pal = palette();
        pal.setColor(QPalette::PlaceholderText, theme::color(c.textFaint));
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The field paints first, since its background would otherwise cover the glyph.
        QLineEdit::paintEvent(event);
        QPainter p(this);
        paintGlyph(p, QRectF(10, (height() - 14) / 2.0, 14, 14), Glyph::search, theme::color(m_look.colors.textFaint));
    }

private:
    views::Look m_look;
};

} // namespace

// ---- arithmetic ----

double graphDotDiameter(int links)
{
    // An unlinked note gets a dot smaller than any linked one. One link gives 13.5, and from six
    // links on (2.5 * 6 + 11) the size stays at 26.
    if (links <= 0)
        return 9;
    return std::clamp(2.5 * links + 11, 11.0, 26.0);
}

// Pulls the middle of the edge 35 % of the way to the canvas centre. On a 400 by 400 canvas a
// middle at (100, 200) gives the control point (135, 200), and the curve itself passes through
// (117.5, 200). An edge whose middle is the centre stays straight.
QPointF graphEdgeControl(QPointF a, QPointF b, QSizeF canvas)
{
    const QPointF mid = (a + b) / 2;
    const QPointF centre(canvas.width() / 2, canvas.height() / 2);
    return mid + 0.35 * (centre - mid);
}

// An offset that was fine for the old sizes may be out of range for the new ones, so it is clamped
// again.
void GraphZoom::setSizes(QSizeF viewSize, QSizeF contentSize)
{
    view = viewSize;
    content = contentSize;
    clampOffset();
}

// Keeps the content point under the cursor where it is, as far as clampOffset allows. The anchor
// must be taken before the scale changes. With no offset at scale 1, zooming by 1.1 at (100, 100)
// gives the offset (-10, -10), if that scale is within the limits.
void GraphZoom::zoomAt(QPointF viewPoint, double factor)
{
    const QPointF anchor = toContent(viewPoint);
    scale = std::clamp(scale * factor, kMinScale, kMaxScale);
    offset = viewPoint - anchor * scale;
    clampOffset();
}

void GraphZoom::panBy(QPointF delta)
{
    offset += delta;
    clampOffset();
}

void GraphZoom::clampOffset()
{
    // One axis at a time: the offset may leave at most the scaled margin free before the content
    // and the same after it.
    const auto axis = [this](double at, double viewLength, double contentLength) {
        const double low = viewLength - (contentLength + kMargin) * scale;
        const double high = kMargin * scale;
        // The content with both margins is smaller than the view, so there is no range to clamp to
        // (std::clamp needs low <= high) and the content is centred.
        if (low > high)
            return (viewLength - contentLength * scale) / 2;
        return std::clamp(at, low, high);
    };
    offset = QPointF(axis(offset.x(), view.width(), content.width()), axis(offset.y(), view.height(), content.height()));
}

// The area of a dot and its title, used both for hit tests and for skipping nodes outside the
// clip. It starts at the dot's top edge and uses the resting size, so the growth on hover does not
// change what the mouse hits. One link gives a height of 13.5 + 3 + 24 = 40.5.
QRectF graphNodeColumn(const models::GraphNode& node, QSizeF canvas)
{
    const double d = graphDotDiameter(node.linkCount);
    const QPointF at = pointOf(node, canvas);
    return {at.x() - kColumnWidth / 2, at.y() - d / 2, kColumnWidth, d + kTitleGap + titleHeight()};
}

// The link's direction does not matter.
bool graphEdgeTouches(const models::GraphEdge& edge, const QString& hovered, const QString& node)
{
    return (edge.from == hovered && edge.to == node) || (edge.from == node && edge.to == hovered);
}

void GraphEdgePainter::paint(QPainter& p, const QRectF& canvas) const
{
    if (!graph)
        return;
    // Edges name their ends by id; the map spares a search through the nodes for every end.
    const QHash<QString, qsizetype> index = indexOf(*graph);
    const QSizeF size = canvas.size();
    QColor strong = highlight;
    strong.setAlphaF(0.6);
    QColor weak = base;
    weak.setAlphaF(kDimmed);
    // Cosmetic: the same width at every zoom.
    QPen strongPen(strong, 1.5, Qt::SolidLine, Qt::FlatCap);
    strongPen.setCosmetic(true);
    QPen weakPen(weak, 1, Qt::SolidLine, Qt::FlatCap);
    weakPen.setCosmetic(true);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.translate(canvas.topLeft());
    // Each curve goes as a run of short lines, the lines of one pen in one
    // call, in edge order: a path stroked wider than a pixel takes the
    // general stroker, several times slower, and a graph of thousands of
    // links is drawn whole at every scale.
    const double scale = std::sqrt(std::abs(p.worldTransform().determinant()));
    std::vector<QLineF> lines;
    const QPen* pen = nullptr;
    // Draws what has gathered with the current pen. The pen is null only before the first edge,
    // when no lines have gathered either, so it is not read then.
    const auto flush = [&] {
        if (lines.empty())
            return;
        p.setPen(*pen);
        p.drawLines(lines.data(), int(lines.size()));
        lines.clear();
    };
    // A negative end means up to the last edge, and an end past the list is cut, so a run can be
    // given without knowing the size.
    const qsizetype last = end < 0 ? graph->edges.size() : std::min(end, graph->edges.size());
    for (qsizetype i = std::max<qsizetype>(0, begin); i < last; ++i) {
        const models::GraphEdge& edge = graph->edges.at(i);
        const auto from = index.constFind(edge.from);
        const auto to = index.constFind(edge.to);
        // An edge with an end that is not among the nodes has no place to go and is left out.
        if (from == index.cend() || to == index.cend())
            continue;
        // With nothing hovered every edge counts as lit.
        const bool lit = !hovered || edge.from == *hovered || edge.to == *hovered;
        if (litOnly && !lit)
            continue;
        const QPointF a = pointOf(graph->nodes.at(*from), size);
        const QPointF b = pointOf(graph->nodes.at(*to), size);
        const QPointF c = graphEdgeControl(a, b, size);
        const QPen* wanted = lit ? &strongPen : &weakPen;
        // Flushing whenever the pen changes keeps the edge order, and with it which line lies over
        // which.
        if (wanted != pen) {
            flush();
            pen = wanted;
        }
        // Lines of about 12 px on screen: the curve shows no corners.
        const int steps = std::clamp(int(QLineF(a, b).length() * scale / 12), 4, 96);
        QPointF previous = a;
        // Walks the quadratic curve from a to b, and the last step, t = 1, lands on b. An edge of
        // 240 px on screen gets 20 lines, one of 30 px is raised from 2 to 4, and one of 2400 px
        // is held at 96.
        for (int k = 1; k <= steps; ++k) {
            const double t = double(k) / steps;
            const QPointF next = (1 - t) * (1 - t) * a + 2 * (1 - t) * t * c + t * t * b;
            lines.emplace_back(previous, next);
            previous = next;
        }
    }
    flush();
    p.restore();
}

bool GraphEdgePainter::shouldRepaint(const GraphEdgePainter& previous) const
{
    // A missing graph counts as an empty one, on both sides.
    const qsizetype edges = graph ? graph->edges.size() : 0;
    const qsizetype nodes = graph ? graph->nodes.size() : 0;
    const qsizetype wasEdges = previous.graph ? previous.graph->edges.size() : 0;
    const qsizetype wasNodes = previous.graph ? previous.graph->nodes.size() : 0;
    return hovered != previous.hovered || edges != wasEdges || nodes != wasNodes;
}

void GraphNodePainter::paint(QPainter& p, const QRectF& canvas) const
{
    if (!graph || !look)
        return;
    const auto& c = look->colors;
    const QSizeF size = canvas.size();
    QFont plain = look->font(kTitlePx);
    QFont bold = look->font(kTitlePx, QFont::DemiBold);
    // Taken before the translation, so the columns below are moved by the canvas corner to compare
    // with it. An empty clip gives a null rectangle, which turns the skipping off.
    const QRectF visible = p.clipBoundingRect().isEmpty() ? QRectF() : p.clipBoundingRect();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(canvas.topLeft());
    const qsizetype last = end < 0 ? graph->nodes.size() : std::min(end, graph->nodes.size());
    for (qsizetype i = std::max<qsizetype>(0, begin); i < last; ++i) {
        const models::GraphNode& node = graph->nodes.at(i);
        if (only && !only->contains(node.id))
            continue;
        const QRectF column = graphNodeColumn(node, size);
        // The 12 px around the column cover what reaches past it: the glow goes 10 px beyond the
        // dot and the full growth adds 1.5 to its radius.
        if (!visible.isNull() && !visible.intersects(column.translated(canvas.topLeft()).adjusted(-12, -12, 12, 12)))
            continue;
        const bool isHovered = hovered && node.id == *hovered;
        // With a hover, the note itself and its neighbours keep full strength and the others fade.
        const bool dim = hovered && !isHovered && !joined.contains(node.id);
        p.setOpacity(dim ? kDimmed : 1.0);
        const QPointF at = pointOf(node, size);
        // The hovered dot grows by up to 3 px as grown runs from 0 to 1.
        const double d = graphDotDiameter(node.linkCount) + (isHovered ? 3 * grown : 0);
        QColor fill = theme::color(quint32(node.color));
        if (node.linkCount == 0)
            fill.setAlphaF(fill.alphaF() * 0.65);
        if (isHovered) {
            // The glow: the task's colour at 50 %, fading over 10 px.
            QColor glow = theme::color(quint32(node.color));
            p.setPen(Qt::NoPen);
            // Five discs of 10 % from the widest inwards, at 10, 8, 6, 4 and 2 px past the dot;
            // they overlap, so the colour builds up towards it.
            for (int ring = 5; ring >= 1; --ring) {
                glow.setAlphaF(0.5 / 5);
                p.setBrush(glow);
                const double r = d / 2 + ring * 2;
                p.drawEllipse(at, r, r);
            }
        }
        p.setPen(QPen(theme::color(isHovered ? c.text : c.surfaceRaised), 2));
        p.setBrush(fill);
        // The pen is 2 wide and centred on the outline, so a radius 1 smaller puts the outer edge
        // exactly at d / 2.
        p.drawEllipse(at, d / 2 - 1, d / 2 - 1);
        // Measured from the resting dot, so the title stands still while the dot grows.
        const double top = at.y() + graphDotDiameter(node.linkCount) / 2 + kTitleGap;
        const quint32 ink = isHovered ? c.text : (node.linkCount > 0 ? c.textMuted : c.textFaint);
        p.setPen(theme::color(ink));
        drawGraphTitle(p, node.title, isHovered ? bold : plain, column.left(), top);
    }
    p.restore();
}

// Breaks a title into at most two lines of the column's width. An empty title gives no lines.
QStringList graphTitleLines(const QString& title, const QFont& font)
{
    QStringList out;
    if (title.isEmpty())
        return out;
    const QFontMetricsF metrics(font);
    QTextLayout layout(title, font);
    layout.beginLayout();
    while (out.size() < kTitleLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(kColumnWidth);
        // The last line takes all the text that is left, not just what fits, so that the elision
        // shows there is more. Line breaks in that rest become spaces.
        if (out.size() == kTitleLines - 1) {
            out.append(metrics.elidedText(title.mid(line.textStart()).simplified(), Qt::ElideRight, kColumnWidth));
            break;
        }
        out.append(title.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

// Lays the title out once and draws those lines directly when that gives the same picture as
// graphTitleLines. Otherwise it falls back to lineByLine, which breaks, cuts and draws the text a
// line at a time.
void drawGraphTitle(QPainter& p, const QString& title, const QFont& font, double left, double top)
{
    if (title.isEmpty())
        return;
    const double lineHeight = kTitlePx * kLineHeight;
    const auto lineByLine = [&] {
        p.setFont(font);
        double lineTop = top;
        for (const QString& line : graphTitleLines(title, font)) {
            p.drawText(QRectF(left, lineTop, kColumnWidth, lineHeight), Qt::AlignCenter, line);
            lineTop += lineHeight;
        }
    };
    // drawText breaks and spaces these itself.
    const bool controls = std::any_of(title.cbegin(), title.cend(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    if (controls)
        return lineByLine();
    QTextLayout layout(title, font);
    layout.beginLayout();
    QList<QTextLine> lines;
    while (lines.size() < kTitleLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(kColumnWidth);
        lines.append(line);
    }
    layout.endLayout();
    if (lines.isEmpty())
        return;
    // The layout's lines are the title's lines when they break between
    // words, each within the column, and the last holds the rest, uncut and
    // with single spaces.
    bool asLaidOut = true;
    // A single long word wider than the column fails here, either by its width or by a break that
    // does not follow a space.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype end = lines.at(i).textStart() + lines.at(i).textLength();
        asLaidOut = asLaidOut && lines.at(i).naturalTextWidth() <= kColumnWidth &&
                    (i + 1 == lines.size() || (end > 0 && title.at(end - 1).isSpace()));
    }
    const QTextLine& last = lines.last();
    // Two lines may leave text over. The direct way then holds only if the second line reaches the
    // title's end and has no doubled or outer spaces that the other way would remove.
    if (lines.size() == kTitleLines) {
        const QString rest = title.mid(last.textStart());
        asLaidOut = asLaidOut && last.textStart() + last.textLength() >= title.size() && rest == rest.simplified();
    }
    if (!asLaidOut)
        return lineByLine();
    double lineTop = top;
    for (const QTextLine& line : lines) {
        // Centres the line in the column and in its 12 px of height. The line's own position is
        // subtracted because draw adds it again.
        const QPointF at(left + (kColumnWidth - line.naturalTextWidth()) / 2 - line.x(),
                         lineTop + (lineHeight - line.ascent() - line.descent()) / 2 - line.y());
        line.draw(&p, at);
        lineTop += lineHeight;
    }
}

// ---- the canvas ----

LinkGraphCanvas::LinkGraphCanvas(const views::Look& look, QWidget* parent) : QWidget(parent), m_look(look)
{
    setObjectName(s("LinkGraphCanvas"));
    // Hovering needs mouse moves with no button held.
    setMouseTracking(true);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Drives m_grown from 0 to 1, repainting at each step.
    m_grow = new QVariantAnimation(this);
    m_grow->setDuration(120);
    m_grow->setStartValue(0.0);
    m_grow->setEndValue(1.0);
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_grown = value.toDouble();
        update();
    });
    // wheelEvent restarts this timer at each turn, so it fires 160 ms after the last one, and the
    // repaint then draws the pictures at the final scale.
    m_settle.setSingleShot(true);
    m_settle.setInterval(160);
    connect(&m_settle, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void LinkGraphCanvas::setGraph(std::shared_ptr<const models::LinkGraph> graph, QImage plain, GraphLayerSpec spec)
{
    m_graph = std::move(graph);
    // The layers know their graph by its bare address. They are dropped together with the old
    // graph, so a new one at the same address cannot pass for it.
    m_layers = Layers{};
    // Without a picture the layers stay empty, and the next paint draws them.
    if (m_graph && !plain.isNull()) {
        m_layers = Layers{m_graph.get(), spec, std::move(plain), QImage()};
        prepareFaded();
    }
    // A hovered note that left the graph is no hover.
    if (m_hovered && (!m_graph || !m_graph->nodeFor(*m_hovered)))
        setHovered(std::nullopt);
    else
        setHovered(m_hovered);
    update();
}

// The neighbours are found again even when the id is the same, because setGraph passes the current
// id to match them to a new graph. The cursor, the growth and onHover follow a real change only.
void LinkGraphCanvas::setHovered(std::optional<QString> id)
{
    const bool changed = id != m_hovered;
    m_hovered = std::move(id);
    m_joined.clear();
    if (m_hovered && m_graph)
        for (const models::GraphEdge& edge : m_graph->edges) {
            if (edge.from == *m_hovered)
                m_joined.insert(edge.to);
            else if (edge.to == *m_hovered)
                m_joined.insert(edge.from);
        }
    if (changed) {
        setCursor(m_hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Growth starts from zero at each newly hovered note; when the hover ends there is no dot
        // left to animate.
        if (m_hovered) {
            m_grow->stop();
            m_grown = 0;
            m_grow->start();
        }
        update();
        if (onHover)
            onHover(m_hovered);
    }
}

std::optional<QString> LinkGraphCanvas::nodeAt(QPointF viewPoint) const
{
    if (!m_graph)
        return std::nullopt;
    const QPointF at = m_zoom.toContent(viewPoint);
    const QSizeF canvas = m_zoom.content;
    // From the last node to the first: later nodes are painted over earlier ones, so where columns
    // overlap the one on top is hit.
    for (qsizetype i = m_graph->nodes.size() - 1; i >= 0; --i)
        if (graphNodeColumn(m_graph->nodes.at(i), canvas).contains(at))
            return m_graph->nodes.at(i).id;
    return std::nullopt;
}

void LinkGraphCanvas::resizeEvent(QResizeEvent*)
{
    // The content is as large as the view, so at scale 1 the whole graph fits. A new size also
    // makes the pictures out of date, and the next paint redraws them.
    m_zoom.setSizes(QSizeF(size()), QSizeF(size()));
}

namespace {

// A picture's parts together stay within this many bytes: past it, fewer
// parts run side by side.
constexpr qint64 kPartsBudget = qint64(64) << 20;
constexpr int kMostParts = 8;

// A transparent picture of the content with its padding on all sides, in device pixels, rounded up
// so the last part of a pixel is not cut off.
QImage emptyLayer(const GraphLayerSpec& spec)
{
    const QSize pixels(int(std::ceil((spec.content.width() + 2 * kGraphLayerPad) * spec.scale * spec.ratio)),
                       int(std::ceil((spec.content.height() + 2 * kGraphLayerPad) * spec.scale * spec.ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painters on the picture work in logical units.
    image.setDevicePixelRatio(spec.ratio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage drawGraphLayer(const models::LinkGraph& graph, const views::Look& look, const GraphLayerSpec& spec, bool faded)
{
    // Faded: hovered by an id no node has, so every edge and node fades.
    const std::optional<QString> hovered = faded ? std::optional<QString>(QString()) : std::nullopt;
    const QRectF canvas(QPointF(0, 0), spec.content);
    // Four bytes a pixel, with the same size arithmetic as emptyLayer; the two must change
    // together.
    const qint64 bytes = 4 * qint64(std::ceil((spec.content.width() + 2 * kGraphLayerPad) * spec.scale * spec.ratio)) *
                         qint64(std::ceil((spec.content.height() + 2 * kGraphLayerPad) * spec.scale * spec.ratio));
    // The smallest of three limits: what the byte budget holds, the pool's threads and eight. A
    // picture of 20,000,000 bytes allows 3 parts; one of 2,000,000 would allow 33, so the threads
    // or the eight decide.
    const int parts = int(std::clamp<qint64>(
        std::min<qint64>({kPartsBudget / std::max<qint64>(1, bytes), QThreadPool::globalInstance()->maxThreadCount(),
                          kMostParts}),
        1, kMostParts));
    // A quarter of the parts take the edges, the rest the nodes (whose
    // titles cost the most), each an equal run of its list.
    const qsizetype edges = graph.edges.size();
    const qsizetype nodes = graph.nodes.size();
    // Eight parts split into 2 for the edges and 6 for the nodes, four into 1 and 3. A graph
    // without edges gives all of them to the nodes.
    const int edgeParts = edges == 0 ? 0 : (parts == 1 ? 0 : std::max(1, parts / 4));
    const int nodeParts = std::max(1, parts - edgeParts);
    struct Part {
        bool edges = false;
        qsizetype begin = 0;
        qsizetype end = 0;
    };
    std::vector<Part> plan;
    if (parts == 1) {
        plan.push_back({true, 0, edges});
    } else {
        for (int i = 0; i < edgeParts; ++i)
            plan.push_back({true, edges * i / edgeParts, edges * (i + 1) / edgeParts});
    }
    // Cutting at nodes * i / nodeParts leaves no gap and no overlap: 10 nodes in 3 parts give 0 to
    // 3, 3 to 6 and 6 to 10. The edge runs are cut the same way.
    for (int i = 0; i < nodeParts; ++i)
        plan.push_back({false, nodes * i / nodeParts, nodes * (i + 1) / nodeParts});
    std::vector<QImage> images(plan.size());
    // Runs on pool threads. It reads the shared graph, look and plan, paints into an image of its
    // own and stores it in its own slot, so no lock is needed.
    const auto draw = [&](qsizetype k) {
        const Part& part = plan.at(std::size_t(k));
        QImage image = emptyLayer(spec);
        QPainter p(&image);
        p.scale(spec.scale, spec.scale);
        // Moves the canvas origin in by the padding, which gives dots, glows and titles at the
        // border room to reach past it. paintEvent takes the same amount off again when it places
        // the picture.
        p.translate(kGraphLayerPad, kGraphLayerPad);
        if (part.edges) {
            GraphEdgePainter edgePainter{&graph, hovered, theme::color(look.colors.accentAlt),
                                         theme::color(look.colors.border), false, part.begin, part.end};
            edgePainter.paint(p, canvas);
        }
        // One part alone draws everything: its nodes over its edges.
        if (!part.edges || parts == 1) {
            GraphNodePainter nodePainter{&graph, hovered, &look, {}, nullptr, 1,
                                         parts == 1 ? 0 : part.begin, parts == 1 ? -1 : part.end};
            nodePainter.paint(p, canvas);
        }
        p.end();
        images[std::size_t(k)] = std::move(image);
    };
    if (plan.size() == 1) {
        draw(0);
        return std::move(images.front());
    }
    std::vector<qsizetype> order(plan.size());
    std::iota(order.begin(), order.end(), 0);
    // Waits for all parts, so the locals that draw refers to outlive the work.
    QtConcurrent::blockingMap(order, draw);
    // Laid over one another in the order drawn: the same picture as one
    // painter in one pass.
    QImage out = std::move(images.front());
    QPainter p(&out);
    p.resetTransform();
    for (std::size_t k = 1; k < images.size(); ++k)
        p.drawImage(QPointF(0, 0), images[k]);
    p.end();
    return out;
}

// The sheet asks for this before a build, so that the picture made there has the scale and pixel
// ratio the canvas is about to want.
GraphLayerSpec LinkGraphCanvas::layerSpec(QSizeF content) const
{
    return {content, m_zoom.scale, devicePixelRatioF()};
}

// Makes the plain picture match the current size, scale and ratio, drawing it at once if it does
// not. Needs a graph: paintEvent returns before this when there is none.
void LinkGraphCanvas::ensureLayers(double ratio)
{
    const GraphLayerSpec wanted{m_zoom.content, m_zoom.scale, ratio};
    if (m_layers.graph == m_graph.get() && m_layers.spec == wanted && !m_layers.plain.isNull())
        return;
    // While the wheel turns, the picture of the scale before is stretched;
    // it is drawn again once the wheel rests.
    if (m_settle.isActive() && m_layers.graph == m_graph.get() && m_layers.spec.content == wanted.content &&
        m_layers.spec.ratio == ratio && !m_layers.plain.isNull())
        return;
    m_layers.graph = m_graph.get();
    m_layers.spec = wanted;
    m_layers.plain = drawGraphLayer(*m_graph, m_look, wanted, false);
    // The faded picture belonged to the old graph or measures. It is made again when a hover needs
    // it.
    m_layers.faded = QImage();
}

// Started ahead of time, so the first hover usually finds its picture ready.
void LinkGraphCanvas::prepareFaded()
{
    fireAndLog(s("drawing the knowledge graph faded"), drawFaded(m_graph, m_layers.spec));
}

// Draws the faded picture off the thread and keeps it only if it still fits: same graph, same
// measures, and no faded picture made by a paint in the meantime. The graph and the measures come
// by value, so they last through the wait.
Task<void> LinkGraphCanvas::drawFaded(std::shared_ptr<const models::LinkGraph> graph, GraphLayerSpec spec)
{
    QPointer<LinkGraphCanvas> self(this);
    QImage faded = co_await offThread([graph, look = m_look, spec] { return drawGraphLayer(*graph, look, spec, true); });
    // The graph is held here, so no other graph has its address meanwhile.
    if (!self || self->m_layers.graph != graph.get() || !(self->m_layers.spec == spec) ||
        !self->m_layers.faded.isNull())
        co_return;
    self->m_layers.faded = std::move(faded);
}

void LinkGraphCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setClipRect(event->rect());
    if (!m_graph)
        return;
    const double ratio = devicePixelRatioF();
    ensureLayers(ratio);
    // The picture starts one padding before the canvas origin, and that padding is scaled too: at
    // scale 2 it lies twice the padding up and left of the offset.
    const QPointF at = m_zoom.offset - QPointF(kGraphLayerPad, kGraphLayerPad) * m_zoom.scale;
    // Differs from 1 only while an older picture stands in during zooming: drawn at 1.0 and shown
    // at 1.1, it is stretched by 1.1.
    const double stretch = m_zoom.scale / m_layers.spec.scale;
    const auto place = [&](const QImage& layer) {
        // At the picture's own scale it is drawn pixel for pixel, with no resampling.
        if (stretch == 1) {
            p.drawImage(at, layer);
            return;
        }
        const QSizeF shown = QSizeF(layer.size()) / layer.devicePixelRatio() * stretch;
        p.drawImage(QRectF(at, shown), layer);
    };
    if (!m_hovered) {
        place(m_layers.plain);
        return;
    }
    // The hover came before the background drawing was done, so it is drawn here; drawFaded then
    // finds it in place and drops its own.
    if (m_layers.faded.isNull())
        m_layers.faded = drawGraphLayer(*m_graph, m_look, m_layers.spec, true);
    place(m_layers.faded);
    // From here the painter works in content units, as nodeAt does.
    p.translate(m_zoom.offset);
    p.scale(m_zoom.scale, m_zoom.scale);
    const QRectF canvas(QPointF(0, 0), m_zoom.content);
    // The last argument leaves out the unlit edges, which the faded picture already shows.
    GraphEdgePainter edges{m_graph.get(), m_hovered, theme::color(m_look.colors.accentAlt),
                           theme::color(m_look.colors.border), true};
    edges.paint(p, canvas);
    // Just the hovered note and its neighbours are drawn again, at full strength over their faded
    // copies.
    QSet<QString> shown = m_joined;
    shown.insert(*m_hovered);
    GraphNodePainter nodes{m_graph.get(), m_hovered, &m_look, m_joined, &shown, m_grown};
    nodes.paint(p, canvas);
}

void LinkGraphCanvas::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units and scales by 1.1: two notches up give 1.21, one down divides by
    // 1.1. A purely sideways turn gives 0 and does nothing.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    m_zoom.zoomAt(event->position(), std::pow(1.1, notches));
    // Each turn puts the sharp redraw off again; until then paintEvent stretches the picture it
    // has.
    m_settle.start();
    update();
    event->accept();
}

void LinkGraphCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Whether this becomes a click or a drag is decided by the later moves.
    m_pressAt = event->position();
    m_lastDrag = event->position();
    m_dragged = false;
}

void LinkGraphCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressAt && (event->buttons() & Qt::LeftButton)) {
        // Moves of less than 4 px still count as a click. m_lastDrag stays at the press until
        // then, so the first pan covers the whole way and the graph does not lag behind the
        // cursor.
        if (!m_dragged && QLineF(*m_pressAt, event->position()).length() < 4)
            return;
        m_dragged = true;
        m_zoom.panBy(event->position() - m_lastDrag);
        m_lastDrag = event->position();
        update();
        // The hover stays as it was while dragging.
        return;
    }
    setHovered(nodeAt(event->position()));
}

void LinkGraphCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressAt && !m_dragged && event->button() == Qt::LeftButton;
    // Cleared before onClick runs, since opening a note closes the sheet.
    m_pressAt.reset();
    if (!click)
        return;
    if (const std::optional<QString> id = nodeAt(event->position()); id && onClick)
        onClick(*id);
}

void LinkGraphCanvas::leaveEvent(QEvent*)
{
    setHovered(std::nullopt);
}

// ---- the sheet ----

LinkGraphSheet::Shown LinkGraphSheet::build(const Input& input)
{
    // Works from the input alone and touches no widget, so it can run as the job's work away from
    // the sheet.
    const QList<data::TaskBlock>& rows = input.rows;
    const QHash<QString, QStringList>* targets = input.targets ? &*input.targets : nullptr;
    Shown out;
    models::LinkGraph graph;
    // Once the user has used the toggle, that choice holds even if the graph has no links.
    if (input.choice) {
        out.showUnlinked = *input.choice;
        graph = models::buildLinkGraph(rows, {out.showUnlinked, input.query, targets});
        // The toggle's own choice stands; whether links exist only decides
        // the default.
        out.hasLinks = !graph.edges.isEmpty();
    } else {
        models::LinkGraph plain = models::buildLinkGraph(rows, {false, QString(), targets});
        out.hasLinks = !plain.edges.isEmpty();
        // By default unlinked notes are hidden, unless there are no links at all: then hiding them
        // would leave an empty sheet.
        out.showUnlinked = !out.hasLinks;
        // The graph built to look for links is already the wanted one when links exist and no
        // filter is set, so the second build is saved.
        graph = !out.showUnlinked && input.query.isEmpty()
                    ? std::move(plain)
                    : models::buildLinkGraph(rows, {out.showUnlinked, input.query, targets});
    }
    QSet<QString> ids;
    for (const models::GraphNode& node : graph.nodes)
        ids.insert(node.id);
    // Keeps the start and the unscheduled mark of the shown notes, so that reveal needs no further
    // read.
    for (const data::TaskBlock& row : rows)
        if (ids.contains(row.id))
            out.places.insert(row.id, {row.start, row.unscheduled});
    out.graph = std::make_shared<const models::LinkGraph>(std::move(graph));
    // The picture is drawn here as part of the job, which spares the first paint that work. An
    // empty graph or area gets none.
    if (input.layer && !out.graph->isEmpty() && !input.layer->content.isEmpty()) {
        out.layerSpec = *input.layer;
        out.layer = drawGraphLayer(*out.graph, input.look, out.layerSpec, false);
    }
    return out;
}

LinkGraphSheet::LinkGraphSheet(QWidget* window)
    : views::DialogFrame(window, kPanelRadius),
      m_job(s("building the knowledge graph"), &LinkGraphSheet::build, [this](Shown& result) { showResult(result); })
{
    setObjectName(s("LinkGraphSheet"));
    setWindowTitle(s("Knowledge graph"));
    // The read runs while the sheet is made; what it answers finds the
    // sheet made (the answer comes back through the event loop).
    request();
    // A still of the window, taken while it is visible, which paintEvent lays under the dimming.
    if (window && window->isVisible())
        m_backdrop = window->grab().toImage();
    if (window)
        setGeometry(window->geometry());
    const views::Look& l = look();
    // The panel holds the column; the dialog itself has no layout, so what
    // the column needs never sets the dialog's own size.
    m_panel = new QWidget(this);
    m_panel->setObjectName(s("LinkGraphPanel"));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_header = new SheetBody(l, [this](SheetBody& body, double width) { return layOutHeader(body, width); }, this);
    layout->addWidget(m_header);

    auto* filterRow = new QWidget(this);
    auto* filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setContentsMargins(16, 0, 16, 12);
    m_filter = new FilterField(l, filterRow);
    m_filter->setObjectName(s("LinkGraphFilter"));
    filterLayout->addWidget(m_filter);
    m_clear = new SheetBody(l, [this](SheetBody& body, double) {
        const QRectF r(0, 0, 18, 18);
        body.paintWith([r, ink = body.look().colors.textFaint](QPainter& p) {
            paintGlyph(p, r.adjusted(3, 3, -3, -3), Glyph::close, theme::color(ink));
        });
        body.addHit(s("clear"), r, [this] {
            // Clearing the field already calls setQuery through textChanged; the direct call after
            // it finds the query unchanged and returns.
            m_filter->clear();
            setQuery(QString());
        });
        return 18.0;
    }, m_filter);
    m_clear->setFixedSize(18, 18);
    m_clear->setVisible(false);
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    layout->addWidget(filterRow);
    layout->addWidget(makePaletteDivider(l, this));

    m_message = makeSheetNote(l, 13, l.colors.textFaint, QMargins(28, 56, 28, 56), this);
    m_message->setObjectName(s("LinkGraphMessage"));
    layout->addWidget(m_message);
    m_canvas = new LinkGraphCanvas(l, this);
    m_canvas->onHover = [this](const std::optional<QString>&) { hoverChanged(); };
    m_canvas->onClick = [this](const QString& id) { reveal(id); };
    layout->addWidget(m_canvas);
    m_footer = new PaletteFooter(QString(), l, this);
    layout->addWidget(m_footer);

    // Every write of tasks may change the graph: it is read again.
    m_tasks = container().read(state::taskRepositoryProvider)->database()->connection().onTablesChanged(
        [this](const sql::TableSet& tables) {
            if (tables.contains(data::TaskBlock::table().name))
                request();
        });
    // Until the first read answers, an empty graph stands here, so the message shows in place of
    // the canvas.
    m_shown.graph = std::make_shared<const models::LinkGraph>();
    showResult(m_shown);
    // The filter does not take the focus by itself.
    setFocus(Qt::OtherFocusReason);
}

LinkGraphSheet::~LinkGraphSheet() = default;

// Centres the panel in the dialog. Its height is the least of the fixed limit, the dialog less its
// margins and what the column wants, and neither side goes below zero in a tiny window.
QRectF LinkGraphSheet::panelRect() const
{
    const double w = std::max(0.0, std::min<double>(kMaxWidth, width() - 2 * kMargin));
    const QLayout* column = m_panel->layout();
    // The wrapped message needs more height the narrower the panel is, so the column is asked for
    // its height at the actual width.
    const int wanted = column->hasHeightForWidth() ? column->heightForWidth(int(w)) : column->sizeHint().height();
    const double h = std::max(0.0, std::min<double>({double(kMaxHeight), double(height() - 2 * kMargin), double(wanted)}));
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

QSizeF LinkGraphSheet::canvasSize() const
{
    // The canvas spans the panel, whether it shows yet or not.
    return {double(panelRect().toRect().width()), double(LinkGraphCanvas::kHeight)};
}

// One read runs at a time. A request during a read just leaves a mark, so ten keystrokes while it
// runs cost one more read and not ten.
void LinkGraphSheet::request()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    readRows();
}

Task<void> LinkGraphSheet::readRows()
{
    // The sheet can be closed during a read; it is checked after the wait before any member is
    // used again.
    QPointer<LinkGraphSheet> self(this);
    m_reading = true;
    do {
        // Cleared before the query and the choice are copied: a change after this point sets it
        // again and brings another round.
        m_readAgain = false;
        const QString query = m_query;
        const std::optional<bool> choice = m_choice;
        const std::shared_ptr<data::AppDatabase> reading =
            container().read(state::taskRepositoryProvider)->database()->readingView();
        std::optional<state::LinkGraphRows> read;
        try {
            // The query and the choice are captured by copy, as the user may change both while the
            // read runs.
            read = co_await reading->run(
                [query, choice](sql::Executor& e) { return state::linkGraphRowsIn(e, query, choice); });
        } catch (...) {
            // A failed read is logged and the graph on screen stays.
            debugLine(s("could not read the knowledge graph's notes"), std::current_exception());
        }
        // Ends the read after success and failure alike, and also when the sheet is gone, which is
        // why it stands before that check.
        reading->endReading();
        if (!self)
            co_return;
        // The canvas measures are those of this moment. If the zoom or the size changes before the
        // result arrives, the canvas draws its picture anew.
        if (read)
            m_job.request({std::move(read->rows), std::move(read->targets), query, choice,
                           m_canvas->layerSpec(canvasSize()), look()});
    } while (m_readAgain);
    m_reading = false;
}

void LinkGraphSheet::showResult(Shown& result)
{
    // Takes the new result by swapping, which leaves the former one in result.
    std::swap(m_shown, result);
    m_canvas->setGraph(m_shown.graph, std::move(m_shown.layer), m_shown.layerSpec);
    // The canvas has the picture now, so none is kept here.
    m_shown.layer = QImage();
    const bool canvas = showsCanvas();
    m_canvas->setVisible(canvas);
    m_message->setVisible(!canvas);
    m_message->setText(emptyText());
    // The count and the toggle's look come from the result just taken.
    m_header->relayout();
    hoverChanged();
    // Going from the message to the canvas or back changes the wanted height, so the panel is
    // placed again. The handler does not use its event, so null will do.
    resizeEvent(nullptr);
}

void LinkGraphSheet::hoverChanged() { m_footer->setText(footerText()); }

bool LinkGraphSheet::showsCanvas() const { return m_shown.graph && !m_shown.graph->isEmpty(); }

QString LinkGraphSheet::countText() const
{
    const qsizetype nodes = m_shown.graph ? m_shown.graph->nodes.size() : 0;
    const qsizetype edges = m_shown.graph ? m_shown.graph->edges.size() : 0;
    return QString::number(nodes) + (nodes == 1 ? s(" note") : s(" notes")) + s(" \u00b7 ") + QString::number(edges) +
           (edges == 1 ? s(" link") : s(" links"));
}

QString LinkGraphSheet::emptyText() const
{
    if (!m_query.isEmpty())
        return s("No notes match \"") + m_query + s("\".");
    return s("No notes yet.\n\nType [[ or @ inside any note to link blocks together, and their connections will "
             "appear here.");
}

QString LinkGraphSheet::footerText() const
{
    // A hovered note with tags shows its title and tags; one without tags leaves the help line in
    // place.
    const std::optional<QString>& hovered = m_canvas->hovered();
    if (hovered && m_shown.graph)
        if (const std::optional<models::GraphNode> node = m_shown.graph->nodeFor(*hovered); node && !node->tags.isEmpty()) {
            QStringList tags;
            for (const QString& tag : node->tags)
                tags << s("#") + tag;
            return node->title + s("  \u00b7  ") + tags.join(u' ');
        }
    return s("Scroll to zoom \u00b7 drag to pan \u00b7 hover to trace links \u00b7 click to open");
}

void LinkGraphSheet::setQuery(const QString& query)
{
    // Done before the early return, so the button follows the field's text in any case.
    m_clear->setVisible(!query.isEmpty());
    if (!query.isEmpty())
        m_clear->move(m_filter->width() - 26, (m_filter->height() - 18) / 2);
    if (query == m_query)
        return;
    m_query = query;
    request();
}

void LinkGraphSheet::toggleUnlinked()
{
    // The opposite of what is on screen, so the first press also turns the default round. From
    // then on the default no longer applies.
    m_choice = !m_shown.showUnlinked;
    request();
}

void LinkGraphSheet::reveal(const QString& id)
{
    const auto place = m_shown.places.constFind(id);
    // A note that is not in the graph shown does nothing, and the sheet stays open.
    if (place == m_shown.places.cend())
        return;
    ProviderContainer& c = container();
    c.read(state::selectionProvider.notifier()).selectOnly(id);
    // An unscheduled note has no place on the timeline, so it is selected and the view stays where
    // it is.
    if (!place->unscheduled)
        c.read(state::timelineViewportProvider.notifier()).centerOn(place->start);
    accept();
}

// Placed from the right: the close button, the toggle left of it, and the count in what remains
// after the title. Returns the header's fixed height.
double LinkGraphSheet::layOutHeader(SheetBody& body, double width)
{
    const views::Look& l = look();
    const auto& c = l.colors;
    const QString title = s("Knowledge graph");
    const QFont titleFont = l.font(15, QFont::DemiBold);
    const double titleWidth = textWidth(title, titleFont) + 2;
    const QString count = countText();
    const QRectF close(width - 16 - 22, 14, 22, 22);
    const QString pill = s("Show unlinked");
    const bool on = m_shown.showUnlinked;
    // Chosen before measuring, because the bolder text of the active toggle makes the pill wider.
    const QFont pillFont = l.font(11, on ? QFont::DemiBold : QFont::Normal);
    const double pillWidth = textWidth(pill, pillFont) + 18 + 2;
    const double pillHeight = QFontMetricsF(pillFont).height() + 8;
    // Centred on y = 25, the middle of the title line (12 + 13) and of the close button (14 + 11).
    const QRectF pillRect(close.left() - 10 - pillWidth, 25 - pillHeight / 2, pillWidth, pillHeight);
    body.paintWith([=](QPainter& p) {
        paintGlyph(p, QRectF(16, 16, 17, 17), Glyph::hub, theme::color(c.accent));
        views::drawLine(p, QRectF(42, 12, titleWidth, 26), title, titleFont, theme::color(c.text));
        views::drawLine(p, QRectF(42 + titleWidth + 10, 12, pillRect.left() - 52 - titleWidth, 26), count, l.font(11),
                        theme::color(c.textFaint));
        p.setBrush(on ? theme::withOpacity(c.accent, 0.16) : theme::color(c.surface));
        p.setPen(QPen(on ? theme::withOpacity(c.accent, 0.5) : theme::color(c.borderSoft), 1));
        // Half a pixel inwards, so the 1 px outline falls on whole pixels.
        p.drawRoundedRect(pillRect.adjusted(0.5, 0.5, -0.5, -0.5), pillHeight / 2, pillHeight / 2);
        views::drawLine(p, pillRect, pill, pillFont, theme::color(on ? c.accent : c.textFaint), Qt::AlignCenter);
        paintGlyph(p, close, Glyph::close, theme::color(c.textMuted));
    });
    body.addHit(s("toggle"), pillRect, [this] { toggleUnlinked(); });
    body.addHit(s("close"), close, [this] { reject(); });
    return 50;
}

void LinkGraphSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_backdrop.isNull())
        p.drawImage(rect(), m_backdrop);
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.45 * 255))));
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();
    // The shadow: black at 50 %, blur 40, 16 px down, as fading layers.
    p.setPen(Qt::NoPen);
    const QRectF shadow = panel.translated(0, 16);
    constexpr int kSteps = 10;
    // Ten overlapping rectangles of alpha 13, reaching from 20 px past the panel down to 2, so the
    // shadow darkens towards it. The corner radius grows along, which keeps the corners round.
    for (int i = kSteps; i >= 1; --i) {
        const double grow = 20.0 * i / kSteps;
        p.setBrush(QColor(0, 0, 0, int(std::lround(0.5 * 255 / kSteps))));
        p.drawRoundedRect(shadow.adjusted(-grow, -grow, grow, grow), kPanelRadius + grow, kPanelRadius + grow);
    }
    p.setPen(QPen(theme::color(look().colors.border), 1));
    p.setBrush(theme::color(look().colors.surfaceRaised));
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
}

void LinkGraphSheet::resizeEvent(QResizeEvent*)
{
    if (!m_panel)
        return;
    m_panel->setGeometry(panelRect().toRect());
    update();
}

// A press beside the panel dismisses the sheet. The event is accepted in both cases, so it does
// not travel on to the parent.
void LinkGraphSheet::mousePressEvent(QMouseEvent* event)
{
    if (!panelRect().contains(event->position()))
        reject();
    event->accept();
}

Task<void> showLinkGraph(QWidget* context)
{
    if (!context || !context->window())
        co_return;
    auto* sheet = new LinkGraphSheet(context->window());
    // The sheet deletes itself when closed, so nothing here uses it after the wait below.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    co_await views::DialogAnswer(sheet);
}

} // namespace tavrin::widgets::palette

#include "link_graph_sheet.moc"
