#pragma once

// What the home screen's lower pane shows while a game is active: the
// game's board on black at 18 %.

#include "state/workspace/shell_state.h"

#include <QWidget>

namespace tavrin::widgets::games {

class GameCanvas : public QWidget {
    Q_OBJECT

public:
    GameCanvas(state::GameKind kind, QWidget* parent = nullptr);
    state::GameKind kind() const { return m_kind; }
    QWidget* view() const { return m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    state::GameKind m_kind;
    QWidget* m_view = nullptr;
};

// "GameCanvas" for the home screen and "GameHubOverlay" for the dashboard.
void registerGameViews();

} // namespace tavrin::widgets::games
