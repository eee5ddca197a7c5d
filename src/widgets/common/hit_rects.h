#pragma once

// The controls of a painted widget as its last layout placed them: each a
// key, a rect, a tooltip and a tap. A press arms the topmost control under
// the pointer; the release taps it only while the pointer is still on it, so
// a press dragged off a control does nothing.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

namespace tavrin::widgets {

struct HitRect {
    QString key;
    QRectF rect;
    QString tooltip;
    std::function<void()> onTap; // none: drawn inactive, ignores presses
};

class HitRects {
public:
    void clear() { m_hits.clear(); }
    void add(HitRect hit) { m_hits.append(std::move(hit)); }
    const QList<HitRect>& all() const { return m_hits; }
    QStringList keys() const;

    const HitRect* find(const QString& key) const;
    // The topmost (last added) control at the point.
    const HitRect* at(QPointF pos) const;
    // The point is over a control that takes taps.
    bool activeAt(QPointF pos) const;
    // Runs the control's tap as a click would; false when it has none.
    bool tap(const QString& key) const;

    void press(QPointF pos);
    // True when the release tapped the pressed control.
    bool release(QPointF pos);
    // Forgets the press: its release taps nothing.
    void cancel() { m_pressed.clear(); }
    // The control armed by the press, or "".
    const QString& pressed() const { return m_pressed; }

private:
    QList<HitRect> m_hits;
    QString m_pressed;
};

} // namespace tavrin::widgets
