#pragma once

// The app's one screen: a top bar over two panes stacked vertically, the
// resize divider and the timeline tool bar between them. The upper pane shows
// the active surface, the lower one the workspace in its current view. The
// screen binds the keyboard shortcuts and keeps the selection in step with
// the stored tasks.

#include "state/workspace/shell_state.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/common/kept_drawing.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <tuple>

class QKeyEvent;
class QPainter;

namespace tavrin::theme {
struct TextScale;
}

namespace tavrin::widgets {
class AlertOverlay;
class ResizeDivider;
}

namespace tavrin::widgets::account {
class SignInGateHost;
}

namespace tavrin::screens {

class PaneFrame;
class EmptyStateHint;

class HomeScreen : public ConsumerWidget {
    Q_OBJECT

public:
    explicit HomeScreen(QWidget* parent = nullptr);
    ~HomeScreen() override;

    // Below the top bar: the space the panes share.
    double paneAreaHeight() const;
    QRect topPaneRect() const;
    QRect bottomPaneRect() const;
    QRect dividerRect() const;
    state::ActiveSurface surface() const { return m_surface; }
    // The names of the views the panes hold now ("HeroPanel", "TimelineCanvas"...).
    QString topViewName() const { return m_topName; }
    QString bottomViewName() const { return m_bottomName; }
    bool emptyHintShown() const;
    widgets::ResizeDivider* divider() const { return m_divider; }
    widgets::AlertOverlay* alertOverlay() const { return m_alerts; }
    widgets::account::SignInGateHost* signInGateHost() const { return m_gateHost; }

    // Runs the shortcut row that takes the key, given the focus; false when
    // none does (or the sign-in gate is up).
    bool handleKey(const QKeyEvent& event, QWidget* focus);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void listenOnce();
    void layoutPanes();
    void onDrag(double dy);
    void onDoubleTap();

    bool m_listening = false;
    theme::TavrixColors m_colors;
    state::ActiveSurface m_surface = state::ActiveSurface::hero;
    bool m_gateUp = false;
    QString m_topName, m_topKey, m_bottomName, m_bottomKey;
    QWidget* m_interactive = nullptr;
    QWidget* m_wash = nullptr;
    QWidget* m_topBar = nullptr;
    PaneFrame* m_top = nullptr;
    widgets::ResizeDivider* m_divider = nullptr;
    QWidget* m_toolbar = nullptr;
    PaneFrame* m_bottom = nullptr;
    EmptyStateHint* m_hint = nullptr;
    widgets::AlertOverlay* m_alerts = nullptr;
    widgets::account::SignInGateHost* m_gateHost = nullptr;
    bool m_fitQueued = false;
};

// A pane: its content clipped to rounded corners, the outline drawn over it.
class PaneFrame : public QWidget {
    Q_OBJECT

public:
    PaneFrame(double radius, bool outlined, QWidget* parent);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setColors(const theme::TavrixColors& colors);
    // Raises an overlay (the empty-state hint) above the content, under the outline.
    void addOverlay(QWidget* overlay);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    double m_radius;
    QPointer<QWidget> m_content;
    QWidget* m_outline = nullptr;
    QList<QPointer<QWidget>> m_overlays;
};

// "Create your first block" over an empty timeline.
class EmptyStateHint : public QWidget {
    Q_OBJECT

public:
    explicit EmptyStateHint(QWidget* parent);
    void setColors(const theme::TavrixColors& colors);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The bounds of what it drew.
    QRect draw(QPainter& p, const theme::TextScale& scale, int ruler) const;

    theme::TavrixColors m_colors;
    widgets::KeptDrawing m_kept;
    std::tuple<QString, double, int, quint32> m_shows{};
    QSize m_inkSize;
    QRect m_ink;
};

} // namespace tavrin::screens
