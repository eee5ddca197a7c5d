#pragma once

// One editor for the five chart kinds (bar chart, line chart, pie chart,
// progress, stats): the title, the kind's picture, a label, track and value
// row per bar, and "Add bar"; a chart reading a table shows a note instead
// of the rows. The line and the ring are drawn by their painters. The bar
// rows are painted; one live field stands over the label or value being
// edited, and a click, Tab, Shift+Tab, Up or Down moves it.

#include "widgets/inspector/page_blocks/field_editor.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QRectF>
#include <QStaticText>

QT_FORWARD_DECLARE_CLASS(QScrollBar)

QT_FORWARD_DECLARE_CLASS(QPainter)

namespace tavrin::widgets::page_blocks {

class LineChartPainter {
public:
    LineChartPainter(QList<models::PageBlockBar> bars, quint32 line, quint32 grid);
    void paint(QPainter& painter, const QRectF& box) const;
    // Where the points fall in a box of that size.
    QList<QPointF> points(const QSizeF& size) const;

private:
    QList<models::PageBlockBar> m_bars;
    quint32 m_line;
    quint32 m_grid;
};

class PieChartPainter {
public:
    PieChartPainter(QList<models::PageBlockBar> bars, double total, bool dark, quint32 ring);
    void paint(QPainter& painter, const QRectF& box) const;

private:
    QList<models::PageBlockBar> m_bars;
    double m_total;
    bool m_dark;
    quint32 m_ring;
};

// A bar value from its field: the trimmed text as a finite number, else 0.
double readBarValue(const QString& text);
// The value as its field and a stats tile show it: "" for 0 (the field
// only), a whole number without decimals, else the shortest decimal.
QString barValueText(double value);
// The pie legend's share: the value over the total as a whole percentage,
// halves away from zero.
QString pieShare(double value, double total);

enum class BarPart { label, value };

class ChartEditor : public FieldEditor {
    Q_OBJECT
public:
    ChartEditor(models::PageBlock block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~ChartEditor() override;

    BlockField* titleField() const { return m_title; }
    // The live bar field when it stands at that part of the bar, else null.
    BlockField* labelField(int bar) const { return liveAt(bar, BarPart::label); }
    BlockField* valueField(int bar) const { return liveAt(bar, BarPart::value); }
    // Moves the live bar field over that part of the bar, scrolled into
    // view, and gives it the caret when asked; null without such a row.
    BlockField* openBar(int bar, BarPart part, bool focus = true);
    // A bar row's boxes in the editor, empty without such a row.
    QRect labelRect(int bar) const { return partRect(bar, BarPart::label); }
    QRect valueRect(int bar) const { return partRect(bar, BarPart::value); }
    QRect removeRect(int bar) const;
    GhostButton* addButton() const { return m_add; }
    // The pie legend's scroll bar, shown while the legend is taller than
    // the ring.
    QScrollBar* legendScrollBar() const { return m_legendBar; }
    // The linked note, "" when the chart keeps its own bars.
    QString linkedNote() const;
    // 100 for progress, else the largest value from 0 on.
    double scaleMax() const;
    // The filled share of a bar's track, 0..1.
    double fillOf(int bar) const;
    // The pie legend: (label, share) for each bar above 0.
    QList<std::pair<QString, QString>> legend() const;
    // The stats tiles: (value, label).
    QList<std::pair<QString, QString>> tiles() const;
    QRectF pictureRect() const { return m_picture; }
    void removeBar(int bar);

protected:
    void refresh() override;
    int arrange(int width, bool apply) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set(int index, const models::PageBlockBar& bar);
    int pictureHeight(int width) const;
    QList<QRectF> tileRects(int width) const;
    int barRows() const;
    int rowHeight() const;
    int rowTop(int bar) const;
    // The bar row at that height, else -1.
    int rowAt(double y) const;
    QRect partRect(int bar, BarPart part) const;
    QRectF trackRect(int bar) const;
    BlockField* liveAt(int bar, BarPart part) const;
    BlockFieldParams barParams(int bar, BarPart part);
    void placeLive() const;
    bool step(int key, Qt::KeyboardModifiers modifiers);
    // The bar whose remove glyph's touch area holds the point, else -1.
    int removeAt(const QPointF& at) const;
    QRectF legendRect() const;
    void paintLegend(QPainter& p, double total, bool dark);
    void paintRows(QPainter& p, const QRect& dirty);

    BlockField* m_title = nullptr;
    BlockField* m_live = nullptr;
    int m_liveBar = -1;
    BarPart m_livePart = BarPart::label;
    int m_fieldHeight = 0;
    // Each bar's painted label and value, laid out once while they stay.
    QList<QStaticText> m_labelLines;
    QList<QStaticText> m_valueLines;
    int m_hoveredRemove = -1;
    int m_pressedRemove = -1;
    GhostButton* m_add = nullptr;
    QScrollBar* m_legendBar = nullptr;
    mutable int m_tilesFor = -1;
    mutable QList<QRectF> m_tileRects;
    mutable QRectF m_picture;
    mutable int m_rowsTop = 0;
    mutable double m_noteY = 0;
};

} // namespace tavrin::widgets::page_blocks
