#pragma once

// The pictures of a board's image cards, read and decoded on the thread
// pool at 720 px wide and kept by path; a view asks for one while painting
// and repaints when it arrives.

#include "widgets/board/board_item_view.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace tavrin::widgets::board {

class BoardPictures : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The picture as far as it is known; the first ask starts its reading.
    const ItemPicture* picture(const QString& path);

signals:
    void arrived();

private:
    QHash<QString, ItemPicture> m_pictures;
};

} // namespace tavrin::widgets::board
