#pragma once

// What a painted widget drew, kept where it was drawn until its content
// changes: a repaint for what lies under it (a moving backdrop behind a
// translucent panel) copies it instead of laying its text out again.
//
//   void paintEvent(QPaintEvent* e) override
//   {
//       m_kept.paint(*this, e->region(), [&](QPainter& p, const QRect& part) { drawAll(p, part); });
//   }
//   void contentChanged() { m_kept.forget(); update(); }

#include <QImage>
#include <QRegion>

#include <functional>

class QPainter;
class QWidget;

namespace tavrin::widgets {

class KeptDrawing {
public:
    // The next paint draws everything it shows again.
    void forget() { m_where = QRegion(); }
    // Draws into the kept image, with `draw`, what of `region` it does not
    // hold (`draw` gets a painter clipped there, set up as one on the widget,
    // and the bounds of that part), then copies `region` onto the widget.
    void paint(QWidget& widget, const QRegion& region, const std::function<void(QPainter&, const QRect&)>& draw);
    // The same for a drawing that sets clips of its own, which would reach
    // past the part missing: whenever some of `region` is missing, all of
    // the widget is drawn again, with no clip.
    void paintWhole(QWidget& widget, const QRegion& region, const std::function<void(QPainter&)>& draw);
    // Whether the next paint of `region` draws nothing (for tests).
    bool holds(const QRegion& region) const { return (region - m_where).isEmpty(); }

private:
    // A kept image of the widget's size and pixel ratio, emptied when new.
    void fit(const QWidget& widget);
    // A painter on the kept image, set up as one on the widget.
    static void begin(QPainter& kp, const QWidget& widget);
    void show(QWidget& widget, const QRegion& region) const;

    QImage m_image;
    QRegion m_where; // where m_image holds the present content
};

} // namespace tavrin::widgets
