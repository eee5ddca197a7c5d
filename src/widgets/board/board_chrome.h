#pragma once

// What the moodboard canvas draws around its cards: the dotted grid, the
// artboards with their name tags, the outline and grip of the selected
// card, the outlines of a multi-selection, the marquee, the empty board's
// hint and the zoom badge. All are painters over the view in screen
// pixels; none takes input.

#include "data/tables.h"
#include "models/board/board_layout.h"
#include "models/board/board_viewport.h"
#include "theme/tavrix_colors.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace tavrin::widgets::board {

struct BoardGridPainter {
    models::BoardViewport viewport;
    QColor dot;
    QColor background;
    bool lines = false;
    QColor line;

    void paint(QPainter& p, QSizeF view) const;
};

struct BoardArtboardPainter {
    const QList<models::Artboard>* artboards = nullptr;
    models::BoardViewport viewport;
    QColor fill;
    QColor border;
    QColor innerGrid;
    QColor label;

    void paint(QPainter& p, QSizeF view) const;
};

// An item's rectangle on screen; rotation ignored.
QRectF screenRect(const data::BoardItem& item, const models::BoardViewport& viewport);
// An artboard's rectangle on screen.
QRectF artboardScreenRect(const models::Artboard& artboard, const models::BoardViewport& viewport);
// The area of an artboard's name tag that a press picks it up by.
QRectF artboardTagArea(const models::Artboard& artboard, qsizetype index, const models::BoardViewport& viewport);
// The artboard whose name tag holds the screen point, the last one first.
std::optional<qsizetype> artboardTagAt(const QList<models::Artboard>& artboards, const models::BoardViewport& viewport,
                                       QPointF screen);

// The one selected card: its outline and resize grip.
void paintSelectionChrome(QPainter& p, const QRectF& rect, const theme::TavrixColors& colors);
// One card of a multi-selection.
void paintMultiSelectionOutline(QPainter& p, const QRectF& rect, const theme::TavrixColors& colors);
void paintMarquee(QPainter& p, QPointF a, QPointF b, const theme::TavrixColors& colors);
void paintEmptyBoardHint(QPainter& p, QSizeF view, const theme::TavrixColors& colors);

// "80%" for 0.8; none within 0.01 of 1.
std::optional<QString> zoomBadgeText(double scale);
void paintZoomBadge(QPainter& p, QSizeF view, const QString& text, const theme::TavrixColors& colors);

} // namespace tavrin::widgets::board
