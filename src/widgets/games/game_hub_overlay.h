#pragma once

// The game hub over the dashboard: with no game chosen a title card (the
// companion, "Pick a game" and a card per game), else the chosen game's
// heads-up display while its board fills the pane below.

#include "state/workspace/shell_state.h"
#include "widgets/common/consumer_widget.h"

#include <QFont>
#include <QRectF>

#include <optional>

class QVariantAnimation;

namespace tavrin::widgets::companion {
class CompanionView;
}

namespace tavrin::widgets::games {

class CloseButton;
class HeartsDisplay;

// One game to choose: its title, a line about it and its best or a hint.
class GameCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 190;
    static constexpr int kHeight = 118;
    static constexpr int kPadding = 14;

    GameCard(state::GameKind kind, bool autofocus, std::optional<qint64> best, std::function<void()> onTap,
             QWidget* parent = nullptr);
    state::GameKind kind() const { return m_kind; }
    void setBest(std::optional<qint64> best);
    bool highlighted() const { return m_highlighted; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }
    // Where the best or the hint is written, inside the padding, and in
    // what font: the hint is set smaller when it would pass the padding.
    QRectF footerRect() const;
    QFont footerFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setHighlighted(bool on);

    state::GameKind m_kind;
    bool m_autofocus;
    std::optional<qint64> m_best;
    std::function<void()> m_onTap;
    bool m_highlighted = false;
    double m_glow = 0;  // 0..1, follows the highlight over 160 ms
    QVariantAnimation* m_fade = nullptr;
};

class TitleCard : public ConsumerWidget {
    Q_OBJECT

public:
    explicit TitleCard(QWidget* parent = nullptr);
    GameCard* card(state::GameKind kind) const;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutColumn();

    companion::CompanionView* m_bunny = nullptr;
    GameCard* m_pop = nullptr;
    GameCard* m_dodge = nullptr;
    CloseButton* m_close = nullptr;
    double m_titleY = 0;
};

// Redare Dev's score, streak and stats.
class PopHud : public ConsumerWidget {
    Q_OBJECT

public:
    explicit PopHud(QWidget* parent = nullptr);
    // The combo line's opacity now (it fades over 200 ms).
    double comboOpacity() const { return m_comboOpacity; }
    QString statsLine() const { return m_stats; }
    int score() const { return m_score; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CloseButton* m_close = nullptr;
    QVariantAnimation* m_fade = nullptr;
    int m_score = 0;
    QString m_comboText;
    QString m_stats;
    double m_comboOpacity = 0;
};

// Zedoz Oraz's hearts, score, best and pause button.
class CompactHud : public ConsumerWidget {
    Q_OBJECT

public:
    explicit CompactHud(state::GameKind kind, QWidget* parent = nullptr);
    HeartsDisplay* hearts() const { return m_hearts; }
    QRectF pauseRect() const { return m_pause; }
    QString pauseTooltip() const;
    bool pauseEnabled() const { return !m_over; }
    int score() const { return m_score; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutColumn();

    state::GameKind m_kind;
    CloseButton* m_close = nullptr;
    HeartsDisplay* m_hearts = nullptr;
    int m_score = 0;
    bool m_paused = false;
    bool m_over = false;
    std::optional<qint64> m_best;
    double m_top = 0;
    QRectF m_pause;
};

class GameHubOverlay : public ConsumerWidget {
    Q_OBJECT

public:
    explicit GameHubOverlay(QWidget* parent = nullptr);
    // The title card, or the display of the active game.
    QWidget* content() const { return m_content; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<std::optional<state::GameKind>> m_shown;
    QWidget* m_content = nullptr;
};

} // namespace tavrin::widgets::games
