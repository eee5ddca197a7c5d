#pragma once

// A whole board, read-only, at its own size: the cards unrotated and their
// strings as straight lines between centres, for the places that show a
// board small (the inspector's board row, the framed preview). Callers
// scale it, or draw it themselves through paintBoard under their own
// transform and repaint on repaintWanted.

#include "data/tables.h"
#include "models/board/board_item.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QHash>
#include <QList>

#include <optional>

namespace tavrin::widgets::board {

class BoardPictures;

class BoardSurface : public ConsumerWidget {
    Q_OBJECT
public:
    // `area` is the part of the board shown, in board units.
    BoardSurface(QList<data::BoardItem> items, QList<data::BoardConnection> connections, models::BoardRect area,
                 QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The board at the surface's own scale, the area's corner at the origin.
    void paintBoard(QPainter& painter);

signals:
    // A picture arrived or a card's task changed.
    void repaintWanted();

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<data::BoardItem> m_items;
    QList<data::BoardConnection> m_connections;
    models::BoardRect m_area;
    BoardPictures* m_pictures;
    QHash<QString, std::optional<data::TaskBlock>> m_tasks; // the task cards' rows, once read
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

} // namespace tavrin::widgets::board
