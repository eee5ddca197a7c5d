#pragma once

// A scroll area that paints its content itself, only the part in view. The
// content is addressed in its own coordinates; the area translates.

#include <QAbstractScrollArea>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace tavrin::widgets::views {

class PaintedArea : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PaintedArea(QWidget* parent = nullptr);

    // What the area shows: its size, the painter of a visible part (in
    // content coordinates), the tap at a content point and the tooltip at
    // one (empty for none).
    std::function<void(QPainter& p, const QRectF& visible)> paintContent;
    std::function<void(QPointF at)> tapAt;
    std::function<QString(QPointF at)> tooltipAt;
    // A wheel turn over a content point; true when it was used.
    std::function<bool(QPointF at, QPoint angleDelta)> wheelAt;

    void setContentSize(QSize size);
    QSize contentSize() const { return m_content; }
    QPoint offset() const;
    // The content rectangle now in view.
    QRectF visibleRect() const;
    // A view point in content coordinates.
    QPointF toContent(QPointF viewPoint) const { return viewPoint + offset(); }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateBars();

    QSize m_content;
    QPointF m_pressAt{-1, -1};
};

} // namespace tavrin::widgets::views
