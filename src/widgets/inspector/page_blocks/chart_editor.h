#pragma once

// One editor for the five chart kinds (bar chart, line chart, pie chart,
// progress, stats): the title, the kind's picture, a label, track and value
// row per bar, and "Add bar"; a chart reading a table shows a note instead
// of the rows. The line and the ring are drawn by their painters.

#include "widgets/inspector/page_blocks/field_editor.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QRectF>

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

class ChartEditor : public FieldEditor {
    Q_OBJECT
public:
    ChartEditor(models::PageBlock block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~ChartEditor() override;

    BlockField* titleField() const { return m_title; }
    BlockField* labelField(int bar) const { return m_labels.value(bar); }
    BlockField* valueField(int bar) const { return m_values.value(bar); }
    GhostButton* addButton() const { return m_add; }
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

private:
    void set(int index, const models::PageBlockBar& bar);
    int pictureHeight(int width) const;
    QList<QRectF> tileRects(int width) const;

    BlockField* m_title = nullptr;
    QList<BlockField*> m_labels;
    QList<BlockField*> m_values;
    QList<IconButton*> m_removes;
    GhostButton* m_add = nullptr;
    mutable QRectF m_picture;
    mutable QList<QRectF> m_tracks;
    mutable double m_noteY = 0;
};

} // namespace tavrin::widgets::page_blocks
