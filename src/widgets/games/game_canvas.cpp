/*
 * Hosts the board of one game on a dimmed background and registers the factories that create the
 * game views by name. The kind is fixed at construction and decides which board is built.
 */
#include "widgets/games/game_canvas.h"

#include "widgets/common/named_views.h"
#include "widgets/games/dodge_game_view.h"
#include "widgets/games/game_hub_overlay.h"
#include "widgets/games/pop_game_view.h"

#include <QPainter>

namespace tavrin::widgets::games {

// Every kind other than pop gets the dodge board, so a further kind would need its own branch
// here.
GameCanvas::GameCanvas(state::GameKind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("GameCanvas"));
    if (kind == state::GameKind::pop)
        m_view = new PopGameView(this);
    else
        m_view = new DodgeGameView(this);
}

void GameCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // 0.18 * 255 is 45.9, which rounds to an alpha of 46.
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.18 * 255)));
}

void GameCanvas::resizeEvent(QResizeEvent*) { m_view->setGeometry(rect()); }

void registerGameViews()
{
    registerView(QStringLiteral("GameCanvas"), [](const ViewArgs& args, QWidget* parent) -> QWidget* {
        // The home screen names the view "game-" and the kind.
        const bool pop = args.key == QStringLiteral("game-") + state::toName(state::GameKind::pop);
        return new GameCanvas(pop ? state::GameKind::pop : state::GameKind::dodge, parent);
    });
    registerView(QStringLiteral("GameHubOverlay"),
                 [](const ViewArgs&, QWidget* parent) -> QWidget* { return new GameHubOverlay(parent); });
}

} // namespace tavrin::widgets::games
