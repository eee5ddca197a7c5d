#pragma once

// The painters of the two game boards, run on any paint device: the lane
// board of Zedoz Oraz (dividers, the hit zone, blocks easing in, hit bursts)
// and the bubble board of Redare Dev (backdrop, glow blobs, soap bubbles,
// bursts with droplets and labels). They only read the games' state; what
// repeats from frame to frame (a bubble, a block, a droplet, the backdrop)
// is drawn once into a picture of the thread's sprite cache and copied.

#include "models/games/lane_faller_engine.h"
#include "models/games/pop_board.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace tavrin::widgets::games {

// Four lines between the five lanes.
void paintLaneDividers(QPainter& p, const QSizeF& size);
// A soft vertical band over the full height, centred at `centreX`.
void paintHitZone(QPainter& p, const QSizeF& size, double centreX, double halfWidth);
// A glossy rounded block, resized about its centre by `scale`.
void paintGameBlock(QPainter& p, const QRectF& rect, QColor color, double opacity, double scale);
// A hit's ring widening and fading over its life, with a faint core.
void paintBurst(QPainter& p, QPointF centre, QColor color, bool good, double size, double life);

struct BurstRing {
    double radius = 0;
    double stroke = 0;
    double alpha = 0;
};
// The ring of a burst of block side `size` at `life`.
BurstRing burstRing(double size, double life);

// Where a piece's block lies on a board of `size`, and its ease (size and
// opacity); none while it is more than a block beyond either edge.
struct PlacedBlock {
    QRectF square;
    double ease = 0;
};
std::optional<PlacedBlock> placeBlock(const QSizeF& size, const models::games::FallingPiece& piece);
// The hit zone's left and right edges on a board `width` wide.
std::pair<double, double> hitZoneSpan(double width);

// Copied from cached pictures, or each shape drawn anew (what a painter
// that is rotated or scaled gets anyway).
enum class GameDrawing { cached, direct };

class LaneBoardPainter {
public:
    explicit LaneBoardPainter(const models::games::LaneFallerEngine& engine, GameDrawing drawing = GameDrawing::cached)
        : m_engine(engine), m_drawing(drawing)
    {
    }
    void paint(QPainter& p, const QRectF& rect) const;

private:
    const models::games::LaneFallerEngine& m_engine;
    GameDrawing m_drawing;
};

struct BurstLabel {
    QString text;
    double pixelSize = 0;
};
// "+5" on a special burst, "×" and the combo from a combo of 3.
std::optional<BurstLabel> burstLabel(const models::games::Burst& burst);

class PopPainter {
public:
    explicit PopPainter(const models::games::PopBoard& board, GameDrawing drawing = GameDrawing::cached)
        : m_board(board), m_drawing(drawing)
    {
    }
    void paint(QPainter& p, const QRectF& rect) const;

private:
    static const QImage& backdrop(QSizeF size, double dpr, double clock);
    static void paintBubble(QPainter& p, QPointF centre, bool special, double r, double hue, double wobble);
    static void blitBubble(QPainter& p, QPointF centre, bool special, double r, double hue, double wobble);
    static void paintPop(QPainter& p, const models::games::Burst& burst, bool cached);

    const models::games::PopBoard& m_board;
    GameDrawing m_drawing;
};

} // namespace tavrin::widgets::games
