#pragma once

// The task table of the lower pane: fixed columns, one per custom field in
// use and the tags; a header tap sorts, a row tap selects (and opens a
// scheduled task on the timeline).

#include "data/tables.h"
#include "models/tasks/property_schema.h"
#include "platform/time/date_time.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/task_view_orders.h"
#include "widgets/views/task_view_base.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavrin::widgets::views {

class PaintedArea;

// One row's cells, ready to paint.
struct TableRow {
    QString id;
    quint32 color = 0;
    QString icon;
    QString title; // "Untitled" when blank
    bool struck = false;
    QString scheduled;
    QString due;
    bool dueAlarm = false; // past due now: bold, danger
    QString priority;      // "—" for none
    quint32 priorityColor = 0;
    QString status;
    QList<PropertyCell> fields;
    QString tags; // "#home #deep"
    bool striped = false;

    static TableRow of(const data::TaskBlock& task, const QStringList& fieldNames, const models::PropertySchema& schema,
                       const DateTime& now, bool striped);
    void paint(QPainter& p, const QRectF& rect, const QList<double>& widths, const Look& look) const;
};

class TaskTableView : public TaskViewBase {
    Q_OBJECT

public:
    explicit TaskTableView(QWidget* parent = nullptr);

    static constexpr double kTagsWidth = 90;
    static constexpr double kRowHeight = 36;
    static constexpr double kHeaderHeight = 32;

    // Title, scheduled, due, priority, status, the fields, the tags.
    static QList<double> columnWidths(double width, int fields);
    // The header's cells in order (the last is the blank tags cell).
    QList<HeaderCell> headerCells() const;
    const state::OrderedTasks& rows() const { return *m_rows; }
    const QStringList& fieldNames() const { return m_fields; }
    PaintedArea* area() const { return m_area; }
    // Taps the header cell of that key (as a click would).
    void tapHeader(const QString& key);
    bool busy() const override { return m_busy; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();
    double rowWidth() const;
    void tapRow(int index);

    PaintedArea* m_area;
    std::shared_ptr<const state::OrderedTasks> m_rows = std::make_shared<const state::OrderedTasks>();
    bool m_busy = false;
    QStringList m_fields;
    models::PropertySchema m_schema;
    QString m_sortKey = QStringLiteral("start");
    bool m_ascending = true;
    DateTime m_now;
};

} // namespace tavrin::widgets::views
