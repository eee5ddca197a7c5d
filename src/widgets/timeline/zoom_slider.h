#pragma once

// The navigator's logarithmic zoom slider with its month, week and day
// marks, between a zoom-out and a zoom-in button.

#include "state/workspace/timeline_viewport.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QList>
#include <QString>

#include <functional>

namespace tavrin::widgets {

// The slider's right end: 80 px/s (0.25 with touch), capped at the zoom at
// which a 1,000 px view shows 15 minutes.
inline constexpr double kZoomSliderCap = 1.1111111111111112;
double zoomSliderMax(bool touch);

struct ZoomMark {
    QString label;
    double position = 0; // 0..1 of the slider's travel
};
// Month, Week and Day, where the zoom shows that span across a view of the
// reference width (1,000 px while the width is unknown).
QList<ZoomMark> zoomMarks(double viewportWidth, double sliderMax);

// The slider's travel inside an area `width` wide: 12 px in from each end.
inline constexpr double kZoomSliderInset = 12;
double zoomSliderX(double position, double width);
double zoomSliderPositionAt(double x, double width);

// A small round icon button: a minus or a plus.
class ZoomButton : public QWidget {
    Q_OBJECT

public:
    enum class Icon { minus, plus };
    ZoomButton(Icon icon, QString tooltip, std::function<void()> onTap, QWidget* parent = nullptr);

    void setLook(double iconSize, quint32 ink);
    double iconSize() const { return m_iconSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Icon m_icon;
    std::function<void()> m_onTap;
    double m_iconSize = 13;
    quint32 m_ink = 0;
    bool m_hovered = false;
    bool m_pressed = false;
};

class ZoomSlider : public ConsumerWidget {
    Q_OBJECT

public:
    explicit ZoomSlider(QWidget* parent = nullptr);

    double sliderMax() const { return m_max; }
    double position() const;
    // The area between the buttons.
    QRectF sliderArea() const;
    ZoomButton* zoomOutButton() const { return m_out; }
    ZoomButton* zoomInButton() const { return m_in; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutButtons();
    void slideTo(double x);

    state::TimelineViewport m_viewport;
    theme::TavrixColors m_colors;
    bool m_compact = false;
    double m_max = kZoomSliderCap;
    bool m_pressed = false;
    ZoomButton* m_out = nullptr;
    ZoomButton* m_in = nullptr;
};

} // namespace tavrin::widgets
