/*
 * Paints a board's items and connections through one routine that serves both the widget's own
 * paint event and callers with their own painter. The rebuild step reads the colours and each task
 * card's row into members, and painting takes them from there. New data and arriving pictures both
 * end in an update plus repaintWanted.
 */
#include "widgets/board/board_surface.h"

#include "state/workspace/task_streams.h"
#include "theme/app_colors.h"
#include "widgets/board/board_item_view.h"
#include "widgets/board/board_pictures.h"
#include "widgets/board/connection_painter.h"

#include <QPainter>

#include <cmath>

namespace tavrin::widgets::board {

BoardSurface::BoardSurface(QList<data::BoardItem> items, QList<data::BoardConnection> connections,
                           models::BoardRect area, QWidget* parent)
    : ConsumerWidget(parent),
      m_items(models::stackedByDepth(items)),
      m_connections(std::move(connections)),
      m_area(area),
      m_pictures(new BoardPictures(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The update reaches the surface only while it is shown itself; the signal reaches hosts that
    // draw it through paintBoard.
    connect(m_pictures, &BoardPictures::arrived, this, [this] {
        update();
        emit repaintWanted();
    });
    resize(sizeHint());
}

QSize BoardSurface::sizeHint() const
{
    // Rounded up so a fractional edge keeps its pixel: 300.2 gives 301. A negative extent becomes
    // 0.
    return QSize(int(std::ceil(std::max(0.0, m_area.width()))), int(std::ceil(std::max(0.0, m_area.height()))));
}

void BoardSurface::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    m_tasks.clear();
    for (const data::BoardItem& item : m_items) {
        if (models::BoardItemX::itemKind(item) != models::BoardItemKind::task)
            continue;
        const auto value = watch(state::blockStreamProvider(item.content));
        if (value.hasValue())
            m_tasks.insert(item.content, value.value());
    }
    update();
    emit repaintWanted();
}

void BoardSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBoard(p);
}

void BoardSurface::paintBoard(QPainter& p)
{
    if (!m_connections.isEmpty()) {
        // Strings run to the card centres, so they are drawn first and the cards cover their ends.
        BoardItemsById byId;
        for (const data::BoardItem& item : m_items)
            byId.insert(item.id, item);
        paintPlainStrings(p, m_connections, byId, {m_area.left, m_area.top}, theme::withOpacity(m_colors.textFaint, 0.5));
    }
    for (const data::BoardItem& item : m_items) {
        p.save();
        p.translate(item.x - m_area.left, item.y - m_area.top);
        BoardItemView view(item, m_colors);
        const auto kind = models::BoardItemX::itemKind(item);
        if (kind == models::BoardItemKind::task) {
            // No entry means the row has not been read yet; an entry may still hold an empty
            // optional, which is passed on.
            const auto found = m_tasks.constFind(item.content);
            if (found != m_tasks.constEnd())
                view.task(*found);
        } else if (kind == models::BoardItemKind::image) {
            view.picture(m_pictures->picture(item.content));
        }
        view.paint(p);
        p.restore();
    }
}

} // namespace tavrin::widgets::board
