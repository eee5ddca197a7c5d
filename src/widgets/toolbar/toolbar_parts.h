#pragma once

// The small parts every group of the tool bar is made of, as painters that
// run on a QImage: the tool icon in its looks, the divider, the bar's fill,
// the fades at the row's hidden edges and the popover action; and the pure
// arithmetic of the row's sideways scroll.

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/theme/icon_font.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace tavrin::widgets {

// ---- the tool icon ----

struct ToolIconState {
    bool enabled = false; // it has a tap handler
    bool active = false;
    bool danger = false;
    std::optional<quint32> tint;
    bool pressed = false;
};

struct ToolIconLook {
    QColor fillFrom;  // top-left
    QColor fillTo;    // bottom-right
    QColor border;
    double borderWidth = 1;
    bool glow = false; // the lit border's glow
    bool pressHighlight = false; // the round highlight of a press
    QColor glyph;
};

ToolIconLook toolIconLook(const ToolIconState& state, const theme::TavrixColors& colors);
// The icon's square box with its corners, fill, border, glyph and, when
// lit, the glow around it (outside the box only); while pressed, the round
// press highlight around the box.
void paintToolIcon(QPainter& painter, const QRectF& box, const IconGlyph& glyph, double glyphSize,
                   const ToolIconLook& look, const theme::TavrixColors& colors);

inline constexpr double kToolIconRadius = 6;
inline constexpr double kPressHighlightRadius = 16;

// A small painting made once per key and kept (rings under a clip or a
// soft shadow cost more to draw than the rest of the bar): a transparent
// image of `size` at `dpr` that `draw` fills.
QImage keptPainting(const QString& key, QSizeF size, qreal dpr, const std::function<void(QPainter&)>& draw);

// ---- the bar ----

// The divider's slot: 6 px, the 1 x 16 px line, 6 px.
inline constexpr int kDividerSlot = 13;
void paintToolbarDivider(QPainter& painter, const QRectF& slot, const theme::TavrixColors& colors);
// The surface colour at 75 % over whatever lies behind.
void paintToolbarFill(QPainter& painter, const QRectF& rect, const theme::TavrixColors& colors);

// ---- the scrolling row ----

inline constexpr int kRowPadding = 8;
inline constexpr int kRowFadeWidth = 22;

struct RowEdges {
    bool startHidden = false;
    bool endHidden = false;

    bool operator==(const RowEdges&) const = default;
};

// How far a row of controls `content` wide (padding not counted) scrolls in
// a viewport `viewport` wide.
double rowScrollExtent(double content, double viewport);
// The flags with 2 px of slack at either end.
RowEdges rowEdges(double offset, double min, double max);
// The offset after a scroll of `delta` (positive scrolls forward): the
// larger of its two parts, the vertical one on a tie, clamped to 0..max.
double rowWheelOffset(double offset, double max, QPointF delta);
void paintRowFades(QPainter& painter, const QRectF& row, const RowEdges& edges);

// ---- the popover action ----

void paintPopoverAction(QPainter& painter, const QRectF& rect, const QString& label, bool enabled,
                        const theme::TavrixColors& colors);

// A full-width outlined text button inside a popover; no handler draws it
// dim and makes it do nothing.
class PopoverAction : public ConsumerWidget {
    Q_OBJECT

public:
    PopoverAction(QString label, std::function<void()> onTap, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool isActionEnabled() const { return bool(m_onTap); }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    std::function<void()> m_onTap;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

// A tooltip as the tool tip window takes it: the text shown as it is, never
// read as markup.
QString plainToolTip(const QString& text);

} // namespace tavrin::widgets
