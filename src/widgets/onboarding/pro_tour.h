#pragma once

// The first-run walk through the planner in ten stops: a full-window
// overlay that dims the window, lights the part a stop is about and shows
// a card with a demo. It starts by itself once per run while the stored
// marker says the tour was not finished, and on every startProTour.

#include "state/workspace/shell_state.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/onboarding/tour_demo.h"

#include <QEasingCurve>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QVariantAnimation>

#include <optional>

class QPainter;

namespace tavrin::widgets::companion {
class CompanionView;
}

namespace tavrin::widgets {

struct TourStop {
    QString title;
    QString body;
    TourDemo demo;
    QStringList keyHints;
    std::optional<state::TourTarget> target;
};

inline constexpr int kTourStops = 10;
const QList<TourStop>& tourStops();

// The dim layer with its lit hole (none: unbroken). Pure in hole and colour.
struct SpotlightPainter {
    static constexpr quint32 kScrim = 0xB8070910;
    std::optional<QRectF> hole;
    quint32 accent = 0;

    void paint(QPainter& painter, QSizeF size) const;
    bool operator==(const SpotlightPainter&) const = default;
};

// The lit hole around an anchor (overlay coordinates): inflated by 8 and
// kept inside the window; none when nothing is left.
std::optional<QRectF> tourHole(std::optional<QRectF> anchor, QSizeF window);

// Where the card goes: its left, top and width; its height is the card's
// own except across the bottom of a narrow window, where it is pinned 20 px
// above the bottom edge (cardHeight tells how tall it is there).
QRectF placeTourCard(std::optional<QRectF> hole, QSizeF window, double cardHeight);

class TourCard : public QWidget {
    Q_OBJECT

public:
    TourCard(int index, QWidget* parent);

    // Laid out for a width; returns the height the content needs.
    int heightFor(int width);
    int index() const { return m_index; }
    // The buttons' rectangles, none when a button is absent.
    std::optional<QRect> skipRect() const { return m_skip; }
    std::optional<QRect> backRect() const { return m_back; }
    QRect primaryRect() const { return m_primary; }
    QString primaryLabel() const;
    TourDemoView* demo() const { return m_demo; }
    // The companion standing in the first stop's demo; none on the others.
    companion::CompanionView* companion() const { return m_companion; }

    void setColors(const theme::TavrixColors& colors);
    void setCoat(quint32 coat);

signals:
    void nextClicked();
    void backClicked();
    void skipClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layOut(int width);

    struct Chip {
        QString text;
        QRectF rect;
    };

    int m_index;
    theme::TavrixColors m_colors;
    TourDemoView* m_demo;
    companion::CompanionView* m_companion = nullptr;
    double m_entry = 0;
    QVariantAnimation m_entryAnimation;
    // Laid out by layOut.
    int m_height = 0;
    QRectF m_titleRect, m_bodyRect;
    QList<Chip> m_chips;
    std::optional<QRect> m_skip, m_back;
    QRect m_primary;
    QRectF m_dots;
};

class ProTourOverlay : public ConsumerWidget {
    Q_OBJECT

public:
    explicit ProTourOverlay(QWidget* parent = nullptr);
    ~ProTourOverlay() override;

    bool tourVisible() const { return m_visible; }
    int index() const { return m_index; }
    TourCard* card() const { return m_card; }
    // The hole as it is drawn now (the animation's value), if any.
    std::optional<QRectF> drawnHole() const;
    // True when the process runs under our test runner.
    static bool inTest();

    void start();
    void next();
    void back();
    void close();

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    static bool tourKey(int key);
    // Right, Enter and Space go on, Left goes back, Escape closes; true
    // when the key was the tour's.
    bool onKey(QKeyEvent& event);
    void showStop();
    void place(bool animate);
    std::optional<QRectF> anchorFor(const TourStop& stop) const;

    bool m_visible = false;
    bool m_autoStartConsidered = false;
    int m_index = 0;
    TourCard* m_card = nullptr;
    state::TourAnchors m_anchors;
    quint32 m_accent = 0;
    quint32 m_coat = 0xFFFFFFFF;
    theme::TavrixColors m_colors;
    std::optional<QRectF> m_hole;
    QRectF m_holeFrom, m_holeTo, m_holeNow;
    QVariantAnimation m_holeAnimation;
    QRectF m_cardFrom, m_cardTo;
    QVariantAnimation m_cardAnimation;
};

} // namespace tavrin::widgets
