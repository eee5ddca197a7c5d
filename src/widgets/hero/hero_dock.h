#pragma once

// The dock at the foot of the dashboard: one small icon per tile that is
// off the canvas, the most used first, on a frosted strip. A click puts the
// tile back at a free place, selects it and counts one use.

#include "models/dashboard/hero_layout.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/hero/hero_glass.h"

#include <QList>
#include <QMap>
#include <QRectF>

#include <optional>

class QVariantAnimation;

namespace tavrin::widgets {

// Puts a docked tile back on `layout` (placed where there is room), stores
// that, records the use and selects the tile. The writes are not awaited.
void putHeroTileBack(ProviderContainer& container, const models::HeroLayout& layout, models::HeroTile tile);

class HeroDock : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr double kIcon = 34;
    static constexpr double kIconGap = 3;   // each side
    static constexpr double kPadX = 8;
    static constexpr double kPadY = 6;
    static constexpr double kAbove = 6;
    static constexpr double kSigma = 14;

    explicit HeroDock(QList<models::HeroTile> tiles, QWidget* parent = nullptr);
    void setTiles(QList<models::HeroTile> tiles);

    // The offered tiles in dock order, as laid out now.
    const QList<models::HeroTile>& shown() const { return m_order; }
    // The icon's square (not grown), in this widget's coordinates.
    std::optional<QRectF> iconRect(models::HeroTile tile) const;
    QString tooltipOf(models::HeroTile tile) const;
    // What a click on the icon does.
    void putBack(models::HeroTile tile);

    QSize sizeHint() const override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF stripRect() const;
    double rowWidth() const;
    std::optional<models::HeroTile> tileAt(QPointF at) const;
    void clampScroll();
    void setHover(std::optional<models::HeroTile> tile);
    double grown(models::HeroTile tile) const { return m_grow.value(tile, 0.0); }

    QList<models::HeroTile> m_tiles;
    QList<models::HeroTile> m_order;
    models::HeroLayout m_layout;
    std::optional<models::HeroTile> m_hover;
    std::optional<models::HeroTile> m_pressed;
    double m_scroll = 0;
    GlassBlurCache m_cache;
    // How far each icon has grown towards its hovered size (0..1), eased
    // over 130 ms from where the last change left it.
    QMap<models::HeroTile, double> m_grow;
    QMap<models::HeroTile, double> m_growFrom;
    QVariantAnimation* m_growth = nullptr;
};

} // namespace tavrin::widgets
