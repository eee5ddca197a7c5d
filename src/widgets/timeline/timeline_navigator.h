#pragma once

// The navigator strip along the bottom of the timeline: the range bar and
// the zoom slider. PoppingNavigator slides it up while the navigator peek
// is shown and away when it hides; a press on the strip holds it up.

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QEvent>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace tavrin::widgets {

class RangeBar;
class ZoomSlider;

inline constexpr int kNavigatorHeight = 18;
inline constexpr int kNavigatorHeightCompact = 26;
inline constexpr int kNavigatorAnimationMs = 200;

struct NavigatorLayout {
    QRectF rangeBar;
    QRectF zoomSlider;
};
// Insets of 8 px at the sides and 4 px (compact 6) above and below; the
// range bar takes what the slider and the 10 px gap leave.
NavigatorLayout navigatorLayout(QSizeF strip, bool compact);

class TimelineNavigator : public ConsumerWidget {
    Q_OBJECT

public:
    explicit TimelineNavigator(QWidget* parent = nullptr);

    RangeBar* rangeBar() const { return m_rangeBar; }
    ZoomSlider* zoomSlider() const { return m_slider; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutRow();

    theme::TavrixColors m_colors;
    bool m_compact = false;
    RangeBar* m_rangeBar = nullptr;
    ZoomSlider* m_slider = nullptr;
};

class PoppingNavigator : public ConsumerWidget {
    Q_OBJECT

public:
    explicit PoppingNavigator(QWidget* parent = nullptr);
    ~PoppingNavigator() override;

    TimelineNavigator* strip() const { return m_strip; }
    bool shown() const { return m_shown; }
    double opacity() const { return m_opacity; }
    // 0 in place, 1 shifted down by the strip's height.
    double slide() const { return m_slide; }

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void watchPresses(QWidget* widget);
    void releaseHolds();

    TimelineNavigator* m_strip = nullptr;
    QGraphicsOpacityEffect* m_effect = nullptr;
    QVariantAnimation* m_animation = nullptr;
    bool m_shown = false;
    double m_opacity = 0, m_slide = 1;
    double m_fromOpacity = 0, m_fromSlide = 1;
    int m_holds = 0; // presses on the strip not yet released
    // The last press or release counted: an event a child ignores comes
    // again to its parent.
    struct Seen {
        QEvent::Type type = QEvent::None;
        quint64 stamp = 0;
        Qt::MouseButton button = Qt::NoButton;
        bool operator==(const Seen&) const = default;
    };
    Seen m_lastSeen;
};

} // namespace tavrin::widgets
