#pragma once

// The common body of the dashboard's painted tile contents: the figures are
// read from the holders in a build pass (pull), the tap targets and their
// tooltips laid out over the current size, and everything painted from what
// pull kept. A tap runs a target's action; a target's tooltip shows after
// the pointer rests on it. What the content draws is kept until it changes:
// the backdrop moving under the glass only copies it.

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/common/hit_rect_input.h"
#include "widgets/common/kept_drawing.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace tavrin::widgets {

class HeroPaintedTile : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kTipDelayMs = 400;
    // How far a header row keeps its first and last items from the sides:
    // the placed tile's drag handle and dock button sit over its top corners.
    static constexpr double kCornerClear = 12;

    // A target without a tap shows its tooltip when tapped.
    using Hit = HitRect;

    explicit HeroPaintedTile(QWidget* parent = nullptr);

    const QList<Hit>& hits() const { return m_hits.all(); }
    const Hit* hit(const QString& key) const;
    // Runs a target's action as a click would; false when it has none.
    bool tap(const QString& key);
    QString tooltipOf(const QString& key) const;
    // The target under the pointer, or "".
    const QString& hovered() const { return m_hover; }
    // The tooltip on show (a tap on a target without an action shows it, a
    // tap elsewhere puts it away).
    const QString& shownTip() const { return m_shownTip; }
    // How often the figures were read (each read repaints).
    int pulls() const { return m_pulls; }
    // Whether a repaint now copies what was drawn instead of drawing it.
    bool keepsDrawing() const { return m_drawn.holds(rect()); }

protected:
    // Reads the figures (watching the holders); the colours are read first.
    virtual void pull() = 0;
    // Adds the targets for the current size.
    virtual void layOut() {}
    virtual void paintContent(QPainter& p) = 0;

    const theme::TavrixColors& colors() const { return m_colors; }
    void addHit(const QString& key, const QRectF& rect, QString tooltip, std::function<void()> onTap);
    // Lays the targets out again and repaints.
    void relayout();
    // Repaints after something paintContent shows changed outside pull and
    // layOut (a plain update() would show the kept drawing again).
    void redraw();
    // How long the pointer rests before a tooltip shows (kTipDelayMs unless set).
    void setTipDelay(int ms);
    // After the size hint changed: the placed tile around takes the new size.
    void refitTile();

    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void showTip(const QString& key);
    void hideTip();

    theme::TavrixColors m_colors;
    // Presses off the targets belong to the placed tile (select, carry).
    HitRectInput m_hits{{.buttons = Qt::LeftButton, .leavesMisses = true}};
    QString m_hover;
    QString m_shownTip;
    std::optional<QPointF> m_hoverPos;
    QTimer* m_tipTimer = nullptr;
    int m_pulls = 0;
    KeptDrawing m_drawn;
};

} // namespace tavrin::widgets
