#pragma once

// The Redare Dev board: bubbles rise while it is shown (a 60 fps ticker),
// a press or a drag with a button held pops the bubble under the pointer,
// Space or Enter the highest one. Every pop scores, leaves a burst and,
// at most once per 45 ms, makes a soft sound.

#include "models/games/pop_board.h"
#include "platform/time/ticker.h"
#include "widgets/common/consumer_widget.h"

#include <functional>

namespace tavrin::widgets::games {

class PopGameView : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kFramesPerSecond = 60;
    using SoundSink = std::function<void(models::games::PopSound)>;

    explicit PopGameView(QWidget* parent = nullptr);
    ~PopGameView() override;

    const models::games::PopBoard& board() const { return m_board; }
    models::games::PopBoard& boardForTest() { return m_board; }
    // Where the sounds go (the touch sounds by default).
    void setSoundSink(SoundSink sink) { m_sound = std::move(sink); }
    bool ticking() const { return m_ticker.isRunning(); }
    // One ticker frame at `elapsed` seconds since its start.
    void frame(double elapsed);
    // Pops the bubble at `index`.
    void popBubble(qsizetype index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void pressAt(QPointF point);

    models::games::PopBoard m_board;
    CappedTicker m_ticker;
    SoundSink m_sound;
    bool m_focusAsked = false;
};

} // namespace tavrin::widgets::games
