#pragma once

// The knowledge graph: the user's tasks and notes as dots and the links
// written between them as curved lines, in a dialog of its own. The canvas
// zooms and pans; hovering a dot traces its links, a click jumps to it. The
// tasks it needs are read from the store beside the worker, and the graph
// built on the pool, whenever the tasks, the filter or the toggle change; a
// hover only repaints.

#include "models/text/link_graph.h"
#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "state/workspace/task_streams.h"
#include "widgets/views/dialog_frame.h"
#include "widgets/views/view_job.h"

#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace tavrin::widgets::palette {

class PaletteFooter;
class SheetBody;

// ---- the arithmetic of the canvas ----

// A dot's base diameter: 9 px without links, else 2.5 per link + 11 within
// 11..26.
double graphDotDiameter(int links);

// Where an edge from a to b bends: the midpoint moved 35 % of the way to the
// canvas centre.
QPointF graphEdgeControl(QPointF a, QPointF b, QSizeF canvas);

// The zoom and pan of the canvas: a view point is content × scale + offset.
// The content, grown by the margin on every side, always covers the view
// (or is centred in it when it cannot).
struct GraphZoom {
    static constexpr double kMinScale = 0.65;
    static constexpr double kMaxScale = 3;
    static constexpr double kMargin = 120;

    double scale = 1;
    QPointF offset;
    QSizeF view;
    QSizeF content;

    void setSizes(QSizeF viewSize, QSizeF contentSize);
    QPointF toContent(QPointF viewPoint) const { return (viewPoint - offset) / scale; }
    QPointF toView(QPointF contentPoint) const { return contentPoint * scale + offset; }
    // Scales by the factor about the view point, which stays over the same
    // content point unless the bounds move it.
    void zoomAt(QPointF viewPoint, double factor);
    void panBy(QPointF delta);
    void clampOffset();
};

// The column of a node: the dot centred on its point and the title below,
// 104 px wide; the pointer region of the node.
QRectF graphNodeColumn(const models::GraphNode& node, QSizeF canvas);

// Paints the edges over the canvas: highlighted (teal, 60 %, 1.5 px) when
// nothing is hovered or the edge touches the hovered node, else the border
// colour at 22 %, 1 px. An edge whose end is no node is skipped.
struct GraphEdgePainter {
    const models::LinkGraph* graph = nullptr;
    std::optional<QString> hovered;
    QColor highlight;
    QColor base;
    // Only the highlighted edges (drawn over a picture of the faded ones).
    bool litOnly = false;
    // The edges [begin, end) in edge order; to the last when end < 0.
    qsizetype begin = 0;
    qsizetype end = -1;

    void paint(QPainter& p, const QRectF& canvas) const;
    bool shouldRepaint(const GraphEdgePainter& previous) const;
};

// Paints the dots and their titles, in node order; those neither hovered nor
// joined to the hovered one at 22 % while a node is hovered.
struct GraphNodePainter {
    const models::LinkGraph* graph = nullptr;
    std::optional<QString> hovered;
    const views::Look* look = nullptr;
    // The ids joined to the hovered node by an edge, either way.
    QSet<QString> joined;
    // Only these nodes, when given (the hovered one and its neighbours over
    // a picture of the rest faded).
    const QSet<QString>* only = nullptr;
    // How far the hovered dot has grown, 0..1 (its 3 px grow over 120 ms).
    double grown = 1;
    // The nodes [begin, end) in node order; to the last when end < 0.
    qsizetype begin = 0;
    qsizetype end = -1;

    void paint(QPainter& p, const QRectF& canvas) const;
};

// Where and how large a picture of the whole graph is drawn: the content
// (the canvas's own size), the zoom's scale and the screen's pixel ratio.
struct GraphLayerSpec {
    QSizeF content;
    double scale = 1;
    double ratio = 1;

    bool operator==(const GraphLayerSpec&) const = default;
};

// The whole graph at the spec's scale, padded for the columns and glows
// past the content's edge, as it looks with nothing hovered or, faded,
// with everything at 22 %. Drawn in parts on the pool (the edges, then
// the nodes, each part a run in order) laid over one another in order:
// thousands of titles take one thread hundreds of milliseconds. Runs on
// any thread.
QImage drawGraphLayer(const models::LinkGraph& graph, const views::Look& look, const GraphLayerSpec& spec, bool faded);

// Room around the content of a layer, in content units.
inline constexpr double kGraphLayerPad = 64;

// A title in at most two lines of the column's width, the second cut with
// an ellipsis.
QStringList graphTitleLines(const QString& title, const QFont& font);
// Draws the title's lines (as graphTitleLines gives them) centred in the
// column whose left edge and top are given, in the painter's pen, each
// line shaped once.
void drawGraphTitle(QPainter& p, const QString& title, const QFont& font, double left, double top);

// True when the edge joins the two ids, in either direction.
bool graphEdgeTouches(const models::GraphEdge& edge, const QString& hovered, const QString& node);

// ---- the canvas ----

class LinkGraphCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 410;

    LinkGraphCanvas(const views::Look& look, QWidget* parent);

    // With the picture of the graph when it was drawn beside the graph's
    // build: it shows as long as it fits the canvas.
    void setGraph(std::shared_ptr<const models::LinkGraph> graph, QImage plain = {}, GraphLayerSpec spec = {});
    // What a picture drawn now must fit.
    GraphLayerSpec layerSpec(QSizeF content) const;
    const models::LinkGraph* graph() const { return m_graph.get(); }
    const std::optional<QString>& hovered() const { return m_hovered; }
    void setHovered(std::optional<QString> id);
    GraphZoom& zoom() { return m_zoom; }
    // The topmost node whose column holds the view point.
    std::optional<QString> nodeAt(QPointF viewPoint) const;

    std::function<void(const std::optional<QString>& hovered)> onHover;
    std::function<void(const QString& id)> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    views::Look m_look;
    std::shared_ptr<const models::LinkGraph> m_graph;
    std::optional<QString> m_hovered;
    QSet<QString> m_joined;
    // The whole graph drawn at the present scale, as it looks with nothing
    // hovered and with everything faded: a pan moves them, a hover draws
    // the faded one and the hovered node's own edges and neighbours on top.
    struct Layers {
        const models::LinkGraph* graph = nullptr;
        GraphLayerSpec spec;
        QImage plain;
        QImage faded;
    };
    void ensureLayers(double ratio);
    // The faded picture a hover lays its node over, drawn on the pool once
    // the graph's first picture shows, so that the first hover finds it.
    void prepareFaded();
    Task<void> drawFaded(std::shared_ptr<const models::LinkGraph> graph, GraphLayerSpec spec);
    Layers m_layers;
    QTimer m_settle;
    QVariantAnimation* m_grow = nullptr;
    double m_grown = 1;
    GraphZoom m_zoom;
    std::optional<QPointF> m_pressAt;
    QPointF m_lastDrag;
    bool m_dragged = false;
};

// ---- the sheet ----

class LinkGraphSheet : public views::DialogFrame {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 740;
    static constexpr int kMaxHeight = 580;
    static constexpr int kMargin = 20;

    // Where the task behind a node lies, for the click.
    struct Place {
        DateTime start;
        bool unscheduled = false;
    };
    struct Shown {
        std::shared_ptr<const models::LinkGraph> graph;
        bool hasLinks = false;
        bool showUnlinked = false;
        QHash<QString, Place> places;
        // The picture of the graph with nothing hovered, and what it fits.
        QImage layer;
        GraphLayerSpec layerSpec;
    };
    struct Input {
        // The tasks that link and are linked to, and the unlinked ones that
        // may show (state::linkGraphRowsIn).
        QList<data::TaskBlock> rows;
        // What the rows link to, by id, when read with them.
        std::optional<QHash<QString, QStringList>> targets;
        QString query;
        std::optional<bool> choice;
        // The canvas's picture is drawn with the graph when given.
        std::optional<GraphLayerSpec> layer;
        views::Look look;
    };
    // Both builds of one input: whether any link exists, then the graph shown.
    static Shown build(const Input& input);

    explicit LinkGraphSheet(QWidget* window);
    ~LinkGraphSheet() override;

    const Shown& shown() const { return m_shown; }
    bool busy() const { return m_reading || m_job.busy(); }
    QString countText() const;
    QString footerText() const;
    QString emptyText() const;
    bool showsCanvas() const;
    bool showUnlinked() const { return m_shown.showUnlinked; }
    QLineEdit* filter() const { return m_filter; }
    LinkGraphCanvas* canvas() const { return m_canvas; }
    SheetBody* header() const { return m_header; }
    // The panel inside the dialog, which covers the window.
    QRectF panelRect() const;
    QWidget* panel() const { return m_panel; }

    void setQuery(const QString& query);
    void toggleUnlinked();
    void reveal(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void request();
    QSizeF canvasSize() const;
    Task<void> readRows();
    void showResult(Shown& result);
    void hoverChanged();
    double layOutHeader(SheetBody& body, double width);

    QImage m_backdrop;
    QWidget* m_panel = nullptr;
    SheetBody* m_header;
    QLineEdit* m_filter;
    QWidget* m_clear;
    QLabel* m_message;
    LinkGraphCanvas* m_canvas;
    PaletteFooter* m_footer;
    QString m_query;
    std::optional<bool> m_choice;
    Shown m_shown;
    views::ViewJob<Input, Shown> m_job;
    Subscription m_tasks;
    bool m_reading = false;
    bool m_readAgain = false;
};

Task<void> showLinkGraph(QWidget* context);

} // namespace tavrin::widgets::palette
