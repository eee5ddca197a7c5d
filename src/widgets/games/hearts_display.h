#pragma once

// A row of hearts: whole ones filled, a half one faint, the lost ones
// outlined. Each icon is followed by a 2 px gap.

#include "models/games/lane_faller_engine.h"

#include <QWidget>

namespace tavrin::widgets::games {

class HeartsDisplay : public QWidget {
    Q_OBJECT

public:
    HeartsDisplay(models::games::GameHearts hearts, double iconSize, QWidget* parent = nullptr);
    void setHearts(models::games::GameHearts hearts);
    const models::games::GameHearts& hearts() const { return m_hearts; }
    QSize sizeHint() const override;

    // The row at `origin`, without a widget.
    static void paintRow(QPainter& p, QPointF origin, const models::games::GameHearts& hearts, double iconSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    models::games::GameHearts m_hearts;
    double m_iconSize;
};

} // namespace tavrin::widgets::games
