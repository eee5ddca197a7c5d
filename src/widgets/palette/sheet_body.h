#pragma once

// The painted body of the planning sheets: one layout pass lists what to
// draw and the hit rect of each control; presses run over that list. A
// control whose call is still running ignores further presses, so a double
// click never makes two copies or grades twice.

#include "platform/base/async.h"
#include "widgets/common/hit_rect_input.h"
#include "widgets/common/kept_drawing.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/theme/icon_font.h"
#include "widgets/views/view_cells.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace tavrin::widgets::palette {

class SheetBody : public QWidget {
    Q_OBJECT

public:
    using Hit = HitRect;
    // Lists the steps and hits for the width; returns the height.
    using LayOut = std::function<double(SheetBody& body, double width)>;

    SheetBody(const views::Look& look, LayOut layOut, QWidget* parent);

    const views::Look& look() const { return m_look; }
    const QList<Hit>& hits() const { return m_hits.all(); }
    const Hit* hit(const QString& key) const { return m_hits.find(key); }
    // Runs the control as a click would; false when there is none or it is
    // inactive.
    bool tap(const QString& key) { return m_hits.tap(key); }
    // Lays out again at the present width (after the sheet's data changed).
    void relayout();
    // Draws the steps again at the next paint, the layout as it is (what a
    // step shows changed).
    void redraw();

    // During a layout pass.
    void paintWith(std::function<void(QPainter&)> step) { m_steps.push_back(std::move(step)); }
    void addHit(const QString& key, const QRectF& rect, std::function<void()> onTap);

    // An action that ignores presses while the call it started runs; the
    // key names the control (a row's button by the row's id).
    std::function<void()> once(const QString& key, QString what, std::function<Task<void>()> call);
    bool running(const QString& key) const { return m_hits.running(key); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    static Task<void> runOnce(QPointer<SheetBody> self, QString key, std::function<Task<void>()> call);
    double layOutAt(double width);

    views::Look m_look;
    LayOut m_layOut;
    HitRectInput m_hits;
    std::vector<std::function<void(QPainter&)>> m_steps;
    KeptDrawing m_drawn; // the steps as drawn, until the next layout
    int m_height = 0;
    double m_laidWidth = -1;
};

// A scroll area around a body that asks for the body's height up to a cap,
// so the panel grows with it and scrolls past it.
class SheetScroll : public QScrollArea {
    Q_OBJECT

public:
    SheetScroll(SheetBody* body, int cap, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    SheetBody* body() const { return m_body; }

private:
    SheetBody* m_body;
    int m_cap;
};

// The sheet's column: no margins, no spacing; the pieces stack edge to edge.
QVBoxLayout* sheetColumn(QWidget* sheet);

// ---- painting helpers of the sheets ----

// A glyph centred in a square of that size.
void paintGlyphIn(QPainter& p, const QRectF& square, Glyph glyph, const QColor& color);
// A small outlined text button; its width for that label.
double miniButtonWidth(const views::Look& look, const QString& label);
void paintMiniButton(QPainter& p, const QRectF& rect, const views::Look& look, const QString& label, quint32 ink,
                     bool active = true, double fill = 0);
// A small bold letter-spaced label.
QFont sectionFont(const views::Look& look);
double textWidth(const QString& text, const QFont& font);
// The plain-text label of a header or message (never read as markup).
QLabel* plainLabel(const QString& text, const QFont& font, quint32 ink, QWidget* parent);

} // namespace tavrin::widgets::palette
