#pragma once

// The lane gutter at the left of the timeline: its header cell beside the
// ruler (the "Timeline" label and the collapse chevron) and its body beside
// the lane bands (one header tile per lane and the "Add lane" row).

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/timeline/track_bands.h"

#include <QHash>

namespace tavrin::widgets {

class TrackHeaderTile;

inline constexpr double kAddLaneRowHeight = 34;

class TrackGutterHeader : public ConsumerWidget {
    Q_OBJECT

public:
    explicit TrackGutterHeader(QWidget* parent = nullptr);

    bool collapsed() const { return m_collapsed; }
    // The chevron's round tap target.
    QPointF chevronCenter() const;
    static constexpr double kChevronRadius = 12;
    QString chevronToolTip() const;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool onChevron(const QPointF& at) const;

    theme::TavrixColors m_colors;
    bool m_collapsed = true;
    bool m_pressed = false;
};

// The "Add lane" row.
class AddTrackButton : public ConsumerWidget {
    Q_OBJECT

public:
    explicit AddTrackButton(QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    theme::TavrixColors m_colors;
    bool m_pressed = false;
};

class TrackHeaderGutter : public ConsumerWidget {
    Q_OBJECT

public:
    explicit TrackHeaderGutter(QWidget* parent = nullptr);

    // The canvas's bands and how far its lanes are scrolled.
    void setBands(const TrackBands& bands);
    void setScroll(double offset);

    bool collapsed() const { return m_collapsed; }
    TrackHeaderTile* tile(const QString& laneId) const { return m_tiles.value(laneId); }
    QList<TrackHeaderTile*> tiles() const;
    AddTrackButton* addButton() const { return m_add; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();

    theme::TavrixColors m_colors;
    bool m_collapsed = true;
    bool m_shared = false;
    TrackBands m_bands;
    double m_scroll = 0;
    QHash<QString, TrackHeaderTile*> m_tiles;
    AddTrackButton* m_add = nullptr;
};

} // namespace tavrin::widgets
