#pragma once

// The dashboard's free-placement canvas: every shown tile at its stored
// pixel place, moved by its handle or a long press, resized by its grips
// (quotes and habits), docked by its close button. A move or a resize is
// held here until it ends; then one new layout is stored. A canvas too
// narrow for the stored places shows the tiles flowed from the top left
// without storing it.
//
// The arithmetic lives in hero_grid:: functions, tested without events.

#include "models/dashboard/hero_layout.h"
#include "widgets/common/consumer_widget.h"

#include <QImage>
#include <QMap>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <limits>
#include <optional>

class QVariantAnimation;

namespace tavrin::widgets {

class HeroTileContent;

namespace hero_grid {

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();
inline constexpr qint64 kMaxTop = 1048576;
inline constexpr int kMaxRows = 24;

using Narrow = QMap<models::HeroTile, models::HeroTilePlacement>;

// floor(W / 68) clamped to 1..999 (999 while W is unbounded).
int columnsFor(double width);
// W less the box's width, never below 0; the largest finite number while W
// is unbounded.
double maxLeft(double width, const QSizeF& box);
// The widths capped at W, the heights kept.
models::HeroTileSizes cappedTo(const models::HeroTileSizes& sizes, double width);

struct Drawn {
    QList<models::HeroTilePlacement> tiles;
    Narrow narrow; // empty unless the canvas is too narrow for the stored places
};
// What the canvas draws: nothing before the row has loaded; the shown,
// placed tiles that fit the space; flowed from the top left when one of
// them would overflow W.
Drawn drawnTiles(const models::HeroLayout& layout, bool loaded, bool inClanMode, const models::HeroTileSizes& sizes,
                 double width);
// The lowest tile bottom plus one row band; 74 for none.
double canvasHeight(const QList<models::HeroTilePlacement>& drawn, const models::HeroTileSizes& sizes);
// Whether the room below the tiles (the pane less 68 px, less the content)
// is enough for the dock.
bool roomForDock(double paneHeight, double contentHeight);
// Whether a layout opens the dock by itself: room has just opened up
// because the pane grew by more than a pixel, and the dock is closed.
bool opensDock(bool room, bool hadRoom, std::optional<double> lastPane, double pane, bool dockOpen);
// The canvas's own height: the content, or the visible height less 18.
double canvasExtent(double paneHeight, double contentHeight);

// The layout a move of `drawn` by `offset` stores, or none when nothing
// moved. Other tiles take their narrow places when the narrow arrangement
// is shown.
std::optional<models::HeroLayout> dropCarried(const models::HeroLayout& layout, const models::HeroTilePlacement& drawn,
                                              QPointF offset, double width, const models::HeroTileSizes& sizes,
                                              const Narrow& narrow);
// The layout a resize of `drawn` by `delta` pixels stores.
models::HeroLayout endResize(const models::HeroLayout& layout, const models::HeroTilePlacement& drawn, QPointF delta,
                             int columns);

// quotes and habits, in full.
bool isResizable(const models::HeroTilePlacement& placement);
// The fixed pixel size of a resizable tile with an override or in a resize;
// none for a tile that takes its content's size.
std::optional<QSizeF> fixedSize(const models::HeroTilePlacement& placement, bool resizing, QPointF delta);

// "HeroTile.quotes" and kin: how a tile's view is found.
QString tileKey(models::HeroTile tile);

} // namespace hero_grid

// A small control of a tile (the handle, the dock button, a grip): painted
// by `paint`, it reports a press, each pointer movement and the release.
class HeroTileControl : public QWidget {
    Q_OBJECT

public:
    struct Hooks {
        std::function<void()> press;
        std::function<void(QPointF step)> move;
        std::function<void()> release;
        std::function<void()> tap; // a release without movement
    };
    using Paint = std::function<void(QPainter&, const QRectF&, bool hover)>;
    HeroTileControl(Paint paint, Hooks hooks, QString tooltip, QWidget* parent);
    bool active() const { return m_active; }
    // Shown and taking the pointer, or fading out and inert (120 ms).
    void setActive(bool active);
    QString tooltip() const { return m_tooltip; }
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    Paint m_paint;
    Hooks m_hooks;
    QString m_tooltip;
    bool m_active = false;
    bool m_hover = false;
    double m_opacity = 0;
    QVariantAnimation* m_fade = nullptr;
    std::optional<QPointF> m_last;
    bool m_moved = false;
};

// One drawn tile: its content in the glass, the selection ring, and the
// handle, dock button and grips that show on hover or selection.
class HeroPlacedTile : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> tap, doubleTap, moveStart;
        std::function<void(QPointF total)> moveUpdate;
        std::function<void()> moveEnd, dock, resizeStart;
        std::function<void(QPointF step)> resizeUpdate;
        std::function<void()> resizeEnd;
        std::function<void(QSize)> measured;
    };

    HeroPlacedTile(const models::HeroTilePlacement& placement, Actions actions, QWidget* parent = nullptr);

    struct Look {
        bool selected = false;
        bool carried = false;
        bool resizing = false;
        QPointF resizeDelta;
        double maxWidth = hero_grid::kUnbounded;
        bool touch = false;
    };
    void setPlacement(const models::HeroTilePlacement& placement, const Look& look);
    const models::HeroTilePlacement& placement() const { return m_placement; }
    const Look& look() const { return m_look; }
    // The size the tile takes now.
    QSize tileSize() const;
    bool controlsShown() const;
    HeroTileContent* content() const { return m_content; }
    // The handle, dock button and grips, by name ("move", "dock", "right",
    // "bottom", "corner").
    // Takes the size its content asks for now (after the content changed).
    void refit();
    QWidget* control(const QString& name) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void syncControls();
    void layoutChildren();
    // Lifts the tile (grown, with a shadow) or sets it down, over 140 ms.
    void lift(bool carried);

    models::HeroTilePlacement m_placement;
    Actions m_actions;
    Look m_look;
    bool m_hover = false;
    HeroTileContent* m_content = nullptr;
    QWidget* m_ring = nullptr;
    QMap<QString, QWidget*> m_controls;
    QSize m_reported;
    // A press on the tile's body: where it began, and whether it became a move.
    std::optional<QPointF> m_pressAt;
    bool m_pressMoves = false;
    QObject* m_hold = nullptr;
    QVariantAnimation* m_lift = nullptr;
};

class HeroGrid : public ConsumerWidget {
    Q_OBJECT

public:
    explicit HeroGrid(QWidget* parent = nullptr);

    // The drawn tiles as laid out now.
    const hero_grid::Drawn& drawn() const { return m_drawn; }
    HeroPlacedTile* tileView(models::HeroTile tile) const { return m_views.value(tile); }
    std::optional<models::HeroTile> carried() const { return m_carried; }
    double canvasWidth() const { return m_width; }
    const models::HeroTileSizes& measuredSizes() const { return m_sizes; }

    // The tile actions, as its gestures run them.
    void tap(models::HeroTile tile);
    void doubleTap(models::HeroTile tile);
    void moveStart(models::HeroTile tile);
    void moveUpdate(models::HeroTile tile, QPointF total);
    void dropCarried(models::HeroTile tile);
    void dockTile(models::HeroTile tile);
    void resizeStart(models::HeroTile tile);
    void resizeUpdate(models::HeroTile tile, QPointF step);
    void endResize(models::HeroTile tile);
    void record(models::HeroTile tile, QSizeF size);

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const models::HeroLayout& shownLayout() const;
    void store(models::HeroLayout layout);
    void placeViews();
    void afterFrame(std::function<void()> work);
    void reveal(models::HeroTile tile, int triesLeft);
    std::optional<models::HeroTilePlacement> drawnOf(models::HeroTile tile) const;

    models::HeroLayout m_layout;
    std::optional<models::HeroLayout> m_pending; // stored, not yet echoed
    bool m_loaded = false;
    bool m_inClan = false;
    std::optional<models::HeroTile> m_selected;
    std::optional<models::HeroTile> m_resizing;
    QPointF m_resizeDelta;
    std::optional<models::HeroTile> m_carried;
    QPointF m_carriedOffset;
    double m_width = hero_grid::kUnbounded;
    bool m_room = false;
    std::optional<double> m_lastPane;
    hero_grid::Drawn m_drawn;
    models::HeroTileSizes m_sizes;
    QMap<models::HeroTile, HeroPlacedTile*> m_views;
    QVariantAnimation* m_scroll = nullptr;
    bool m_pressedEmpty = false;
    QImage m_guide; // one period of the guide grid
    quint32 m_guideColour = 0;
};

} // namespace tavrin::widgets
