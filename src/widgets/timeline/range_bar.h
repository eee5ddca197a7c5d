#pragma once

// The navigator's range bar: a stretch of time around now on which the
// visible window is a thumb. Dragging the thumb pans, dragging one of its
// ends moves that edge of the window, a tap centres the window.

#include "platform/time/date_time.h"
#include "state/workspace/timeline_viewport.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QSizeF>

#include <optional>

class QPainter;

namespace tavrin::widgets {

// The scale of the bar: x = 0 is start, the bar's width start + span.
struct NavigatorRange {
    double spanSeconds = 0;
    DateTime start;

    bool operator==(const NavigatorRange&) const = default;
    // The moment at x of a bar `width` wide (whole microseconds).
    DateTime timeAt(double x, double width) const;
    double xFor(const DateTime& time, double width) const;
};

// Centred on now, at least six visible spans wide, with a visible span of
// margin beyond each edge of the window.
NavigatorRange navigatorRange(const state::TimelineViewport& viewport, const DateTime& now);

// dx px on a bar `width` wide, as time on that range (whole microseconds).
Duration rangeDuration(double dx, double width, const NavigatorRange& range);

struct RangeBarSizes {
    double minThumb = 22;
    double grip = 7;
    double gripMark = 6;

    static RangeBarSizes of(bool compact);
};

struct ThumbEdges {
    double left = 0;
    double right = 0;
};
// The thumb of the window [viewStart, viewEnd] on a bar `width` wide: never
// narrower than the minimum, widened about its middle, kept on the bar. On a
// bar narrower than the minimum thumb it covers the whole bar.
ThumbEdges thumbEdges(const NavigatorRange& range, const DateTime& viewStart, const DateTime& viewEnd, double width,
                      double minThumb);

struct RangeBarPicture {
    QSizeF size;
    NavigatorRange range;
    DateTime now;
    ThumbEdges thumb;
    bool dragging = false;
    RangeBarSizes sizes;
    quint32 ink = 0;
    quint32 accent = 0;
    bool showNow = true;
    bool showThumb = true;
};
// Track, now line and thumb with its grips, at the painter's origin.
void paintRangeBar(QPainter& p, const RangeBarPicture& picture);

class RangeBar : public ConsumerWidget {
    Q_OBJECT

public:
    enum class Grip { start, body, end };

    explicit RangeBar(QWidget* parent = nullptr);

    // What the next paint shows (the frozen range while a drag runs).
    RangeBarPicture picture() const;
    std::optional<Grip> gripAt(double x) const;
    bool dragging() const { return m_grip.has_value(); }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    NavigatorRange currentRange() const;
    void startDrag(Grip grip);
    void dragBy(double dx);
    void endDrag();
    void updateCursorAt(double x);

    state::TimelineViewport m_viewport;
    theme::TavrixColors m_colors;
    DateTime m_now;
    bool m_compact = false;

    // The press under way: where it went down and what it pressed.
    std::optional<double> m_pressX;
    std::optional<Grip> m_pressGrip;
    double m_lastX = 0;

    // Set at the start of each drag.
    std::optional<NavigatorRange> m_frozen;
    std::optional<Grip> m_grip;
    DateTime m_workStart, m_workEnd;
};

} // namespace tavrin::widgets
