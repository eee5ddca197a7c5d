#pragma once

// A thin playback position bar: taps and drags seek to a fraction.

#include "theme/tavrix_colors.h"

#include <QWidget>

#include <functional>

namespace tavrin::widgets {

struct ScrubTrackPainter {
    double value = 0;
    quint32 highlight = 0xFFF3EDE0;
    void paint(QPainter& painter, const QSizeF& size) const;
};

class ScrubTrack : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 16;
    // Without onSeek the track is inert.
    explicit ScrubTrack(double value, std::function<void(double)> onSeek = {}, QWidget* parent = nullptr);
    void setValue(double value);
    void setHighlight(quint32 highlight);
    // Seeks to x / width clamped to 0..1; nothing without onSeek or width.
    void seekAt(double x, double width) const;
    QSize sizeHint() const override { return {140, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ScrubTrackPainter m_painter;
    std::function<void(double)> m_onSeek;
};

} // namespace tavrin::widgets
