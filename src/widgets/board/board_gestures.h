#pragma once

// The moodboard canvas's input rules as plain functions: snapping to the
// 40-unit grid, the double click, the resize grip, what a drag starts and
// what a marquee selects. The canvas only routes pointer input to these.

#include "data/tables.h"
#include "models/board/board_item.h"
#include "models/board/board_viewport.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::widgets::board {

inline constexpr double kBoardSnap = 40.0;
inline constexpr qint64 kDoubleClickMs = 300;
inline constexpr double kDoubleClickPx = 20.0;
inline constexpr double kGripPx = 16.0;
inline constexpr double kConnectionHitPx = 10.0;

// 40 × the nearest integer to v / 40, halves away from zero.
double snapValue(double v);
// Each coordinate on its own, so the corner lands on the grid; as given
// without snapping.
models::CanvasPoint snapOffset(models::CanvasPoint p, bool snapping);
// Each side snapped and then at least 40; as given without snapping.
models::BoardSize snapSize(models::BoardSize size, bool snapping);

// A press that may make half of a double click: its time and screen point.
struct TapPress {
    qint64 ms = 0;
    QPointF at;
};
// Less than 300 ms and less than 20 px (screen) after the previous press.
bool isDoubleClick(const std::optional<TapPress>& previous, const TapPress& now);

// The 16-px square (in screen pixels) centred on the card's bottom-right
// corner, left and top edges in; rotation ignored.
bool inResizeGrip(const data::BoardItem& item, models::CanvasPoint board, double scale);

enum class DragMode { none, pan, move, resize, marquee, moveGroup, moveArtboard };

struct DragStart {
    DragStart(DragMode mode = DragMode::pan, QString itemId = {}, bool selectPressed = false)
        : mode(mode), itemId(std::move(itemId)), selectPressed(selectPressed)
    {
    }
    DragMode mode;
    QString itemId;     // move, resize, moveGroup: the pressed card
    bool selectPressed; // move: the card is selected with its group first
    bool operator==(const DragStart&) const = default;
};

// What a drag from the board point starts. `onArtboardTag` says whether the
// press lies on an artboard's name tag.
DragStart dragStartFor(const QList<data::BoardItem>& items, const QStringList& selected, bool connecting,
                       models::CanvasPoint board, double scale, bool onArtboardTag, bool shift);

// The unlocked selected cards that still exist, in selection order: what a
// group drag moves.
QList<data::BoardItem> groupDragItems(const QList<data::BoardItem>& items, const QStringList& selected);

// Every card but sections whose rectangle shares a positive extent on both
// axes with the rectangle of the two points; locked cards too.
QStringList marqueeSelection(const QList<data::BoardItem>& items, models::CanvasPoint a, models::CanvasPoint b);

// The zoom of a Ctrl-wheel step: 0.9 scrolling down (a positive delta),
// else 1.1.
double wheelZoomFactor(QPointF scrollPixels);

} // namespace tavrin::widgets::board
