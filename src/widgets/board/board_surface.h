#pragma once

// A whole board, read-only, at its own size: the cards unrotated and their
// strings as straight lines between centres, for the places that show a
// board small (the inspector's board row, the framed preview). Callers
// scale it.

#include "data/tables.h"
#include "models/board/board_item.h"
#include "widgets/common/consumer_widget.h"

#include <QList>

namespace tavrin::widgets::board {

class BoardPictures;

class BoardSurface : public ConsumerWidget {
    Q_OBJECT
public:
    // `area` is the part of the board shown, in board units.
    BoardSurface(QList<data::BoardItem> items, QList<data::BoardConnection> connections, models::BoardRect area,
                 QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<data::BoardItem> m_items;
    QList<data::BoardConnection> m_connections;
    models::BoardRect m_area;
    BoardPictures* m_pictures;
};

} // namespace tavrin::widgets::board
