#pragma once

// The Zedoz Oraz board: the lane board under the running companion, the
// pause layer and the game-over banner. While shown it ticks the session
// at 60 frames a second; hidden, the run stands still.

#include "models/games/game_loop.h"
#include "platform/time/ticker.h"
#include "state/companion/game_session.h"
#include "widgets/common/consumer_widget.h"

#include <QPointer>

class QPropertyAnimation;

namespace tavrin::widgets::companion {
class CompanionView;
}

namespace tavrin::widgets::games {

class GameOverBanner;
class PausedBanner;

// The lanes and blocks, repainted on every notification of the session; a
// tap in the upper half moves up, in the lower half down.
class LaneBoard : public ConsumerWidget {
    Q_OBJECT

public:
    explicit LaneBoard(QWidget* parent = nullptr);
    companion::CompanionView* bunny() const { return m_bunny; }
    // The companion's side: the lane height within 28..90 px.
    double bunnySize() const;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Snapshot {
        int lane = -1;
        int reactionCount = -1;
        bool running = false;
        bool operator==(const Snapshot&) const = default;
    };
    void placeBunny(bool animate);
    void dressBunny();

    companion::CompanionView* m_bunny = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    Snapshot m_snapshot;
};

class DodgeGameView : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kFramesPerSecond = 60;

    explicit DodgeGameView(QWidget* parent = nullptr);
    ~DodgeGameView() override;

    LaneBoard* board() const { return m_board; }
    PausedBanner* pausedBanner() const { return m_paused; }
    GameOverBanner* overBanner() const { return m_over; }
    bool ticking() const { return m_ticker.isRunning(); }
    // One ticker frame at `elapsed` seconds since its start.
    void frame(double elapsed);

protected:
    void rebuild() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    state::DodgeSession& session();
    static bool isGameKey(const QKeyEvent& event);

    LaneBoard* m_board = nullptr;
    PausedBanner* m_paused = nullptr;
    GameOverBanner* m_over = nullptr;
    models::games::GameLoop m_loop;
    CappedTicker m_ticker;
};

} // namespace tavrin::widgets::games
