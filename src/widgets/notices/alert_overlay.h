#pragma once

// The in-app alert cards: the newest three alerts in the lower right corner
// of the home screen, each going by itself after 14 s unless the pointer
// rests on it, with a close button, two snooze chips and, for a task
// reminder, a chip that selects the task. One painted widget over the
// corner the cards take.

#include "models/notices/app_alert.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QList>
#include <QRectF>
#include <QTimer>

#include <memory>
#include <optional>

namespace tavrin::state {
class NotificationService;
}

namespace tavrin::widgets {

// What a card shows, laid out once for its width.
struct AlertCardLayout {
    QStringList titleLines;
    QStringList bodyLines;
    double height = 0;
    QRectF tile, close;
    struct Chip {
        QString label;
        QRectF rect;
        bool emphasised = false;
        bool operator==(const Chip&) const = default;
    };
    QList<Chip> chips;
};

class AlertOverlay : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr double kCardWidth = 320;
    static constexpr int kMargin = 18;
    static constexpr int kGap = 10;
    static constexpr int kLifeMs = 14000;

    // Follows the given service's alerts (null: the app's one).
    explicit AlertOverlay(QWidget* parent, std::shared_ptr<state::NotificationService> service = nullptr);
    ~AlertOverlay() override;

    // The keys of the cards shown, oldest first.
    QStringList shownKeys() const;
    // A card's rectangle in this widget's coordinates, at rest.
    QRectF cardRect(int index) const;
    // 0 at birth, 1 at the end of its life.
    double lifeOf(int index) const;
    // Places the widget in its parent's lower right corner for the cards shown.
    void place();
    // One animation step at the clock's now: lives end, entrances move.
    void tick();

    static AlertCardLayout layoutCard(const models::AppAlert& alert, bool canOpen);
    // One card at rest in `rect` (its height from the layout); life in 0..1.
    static void paintCard(QPainter& p, const QRectF& rect, const models::AppAlert& alert,
                          const AlertCardLayout& layout, const theme::TavrixColors& colors, double life,
                          int hoveredPart = -1);

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Card {
        models::AppAlert alert;
        AlertCardLayout layout;
        Duration banked;                    // life lived before the current run
        std::optional<DateTime> runningSince; // none while the pointer rests on it
        DateTime shownAt;
    };
    enum Part { none = -1, closePart = 0, chip0 = 1 };

    void follow(const QList<models::AppAlert>& alerts);
    void setHovered(int card, int part);
    std::pair<int, int> hit(QPointF pos) const;
    void activate(int card, int part);
    double columnHeight() const;
    QPointF origin() const;

    std::shared_ptr<state::NotificationService> m_service;
    Subscription m_follow;
    QList<Card> m_cards;
    theme::TavrixColors m_colors;
    QTimer m_frames;
    int m_hoverCard = -1;
    int m_hoverPart = none;
    std::pair<int, int> m_pressed{-1, none};
};

} // namespace tavrin::widgets
