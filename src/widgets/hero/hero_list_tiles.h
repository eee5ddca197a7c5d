#pragma once

// The dashboard tiles with a short list (on this day, kept postponing,
// recently, today by lane: at most four rows of a title and a detail) or a
// small chart (the four-week focus trend, the 280-day activity grid). They
// show what their holders publish and take no input.

#include "models/dashboard/hero_layout.h"
#include "widgets/hero/activity_graphs.h"
#include "widgets/hero/hero_painted_tile.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::widgets {

struct MiniListRow {
    QString title;
    QString detail;

    bool operator==(const MiniListRow&) const = default;
};

class HeroListTile : public HeroPaintedTile {
    Q_OBJECT

public:
    static constexpr int kWidth = 280;
    static constexpr int kMaxRows = 4;

    explicit HeroListTile(models::HeroTile tile, QWidget* parent = nullptr);
    models::HeroTile tile() const { return m_tile; }
    static bool shows(models::HeroTile tile);

    // As last read.
    const QString& header() const { return m_header; }
    const QList<MiniListRow>& rows() const { return m_rows; }
    const QString& emptyText() const { return m_empty; }
    // The chart of the trend and grid tiles.
    const std::optional<Sparkline>& sparkline() const { return m_spark; }
    const std::optional<ActivityGrid>& grid() const { return m_grid; }
    // Where the chart is drawn.
    QRectF chartRect() const;

    QSize sizeHint() const override;

protected:
    void pull() override;
    void paintContent(QPainter& p) override;

private:
    bool isChart() const { return m_spark || m_grid; }
    double listHeight() const;

    models::HeroTile m_tile;
    QString m_header;
    QString m_empty;
    QList<MiniListRow> m_rows;
    std::optional<Sparkline> m_spark;
    std::optional<ActivityGrid> m_grid;
};

} // namespace tavrin::widgets
