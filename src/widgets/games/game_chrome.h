#pragma once

// The pieces the game hub and boards share: the painted close button, the
// pause layer and the game-over banner.

#include "models/games/lane_faller_engine.h"
#include "widgets/common/consumer_widget.h"

#include <QFont>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace tavrin::widgets::games {

QFont gameFont(double pixelSize, int weight);
// One line of plain text centred in `box` (or aligned as given).
void drawGameText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment align = Qt::AlignCenter);

// Closes the hub and its game.
class CloseButton : public QWidget {
    Q_OBJECT

public:
    explicit CloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hover = false;
};

// Black at 55 % with "Paused"; the pointer goes through it.
class PausedBanner : public QWidget {
    Q_OBJECT

public:
    explicit PausedBanner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Over the board once a run ends: the score, the best or the new-best
// badge, and "Play again".
class GameOverBanner : public ConsumerWidget {
    Q_OBJECT

public:
    GameOverBanner(const models::games::LaneFallerEngine& engine, std::function<void()> playAgain,
                   QWidget* parent = nullptr);
    void setNewBest(bool isNewBest);
    bool isNewBest() const { return m_newBest; }
    QRectF playAgainRect() const { return m_button; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const models::games::LaneFallerEngine& m_engine;
    std::function<void()> m_playAgain;
    bool m_newBest = false;
    std::optional<qint64> m_best;
    QRectF m_button;
};

} // namespace tavrin::widgets::games
