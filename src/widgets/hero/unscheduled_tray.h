#pragma once

// The "Unscheduled" tile: the tasks meant to be done but not yet placed on
// the timeline, oldest first. The header's button adds an untitled one and
// opens it; a click on a row opens that task; a row's button puts it on the
// timeline at the next half or full hour. More rows than fit in 150 px
// scroll inside the tile.

#include "data/tables.h"
#include "widgets/hero/hero_painted_tile.h"

#include <QList>
#include <QString>

namespace tavrin::widgets {

class UnscheduledTray : public HeroPaintedTile {
    Q_OBJECT

public:
    static constexpr int kWidth = 300;
    static constexpr double kRowsMaxHeight = 150;
    static constexpr double kRowHeight = 18;
    static constexpr double kRowGap = 4;

    explicit UnscheduledTray(QWidget* parent = nullptr);

    // As last read.
    const QString& countLine() const { return m_count; }
    // The shown titles ("Untitled" for a blank one), in tray order.
    QStringList titles() const;
    double scrollOffset() const { return m_scroll; }
    double maxScroll() const;

    // What the buttons do.
    void addTask();
    void scheduleTask(const QString& id);
    void openTask(const QString& id);

    QSize sizeHint() const override;

protected:
    void pull() override;
    void layOut() override;
    void paintContent(QPainter& p) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double rowsHeight() const;
    QRectF rowsRect() const;

    QList<data::TaskBlock> m_tasks;
    QString m_count;
    double m_scroll = 0;
};

} // namespace tavrin::widgets
