#pragma once

// The root of the interface: the main window's content. It builds the frame
// (colours, the app font, the 12-hour clock switch, the compact preset's
// text lift), holds the home screen, runs the 20 s housekeeping pass and,
// after the first frame, the start-up steps that need a window.

#include "state/workspace/housekeeping.h"
#include "theme/ui_metrics.h"
#include "widgets/common/consumer_widget.h"

#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace tavrin {
class ProviderScope;
}

namespace tavrin::widgets {
class ProTourOverlay;
class UpdateReadyPill;
class UpdateRequiredGate;
} // namespace tavrin::widgets

namespace tavrin::screens {

class HomeScreen;

class AppRoot : public ConsumerWidget {
    Q_OBJECT

public:
    struct Options {
        // The tray and the global hotkey after the first frame.
        bool desktopPresence = true;
        // The 20 s pass and the built-in first-frame steps (the app-open
        // count, the MCP restore, the first pass).
        bool housekeeping = true;
        // The list of all tasks is read after the first lanes' rows (see
        // AppDatabase::holdWholeReads), or kWholeReadsAfterMs at the latest.
        bool lanesFirst = true;
    };
    static constexpr int kWholeReadsAfterMs = 1500;

    // Takes the scope (may be null: the app's) as a child.
    explicit AppRoot(ProviderScope* scope = nullptr);
    AppRoot(ProviderScope* scope, Options options);
    ~AppRoot() override;

    // The main window's options: 1360 x 860 centred on the screen, at least
    // 920 x 640, background 0xFF020202, titled "Tavrin".
    static void applyWindowOptions(QWidget& window);

    // A step to run once after the first frame, after the built-in ones, in
    // the order added (background drivers mount here). A failure is printed.
    void addFirstFrameStep(QString name, std::function<void()> step);
    bool firstFrameDone() const { return m_firstFrameDone; }

    HomeScreen* home() const { return m_home; }
    widgets::UpdateReadyPill* pill() const { return m_pill; }
    widgets::UpdateRequiredGate* gate() const { return m_gate; }
    widgets::ProTourOverlay* tour() const { return m_tour; }
    state::Housekeeping* housekeeping() const { return m_housekeeping.get(); }
    // The text scaling that reaches every view.
    theme::TextScale textScale() const { return theme::textScaleOf(this); }
    // Opens quick capture unless the sign-in gate is up or an update is
    // required.
    void openQuickCapture();

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Waits for the quit steps (a note still to be written) before it goes.
    void closeEvent(QCloseEvent* event) override;

private:
    void runFirstFrame();

    Options m_options;
    widgets::UpdateReadyPill* m_pill = nullptr;
    HomeScreen* m_home = nullptr;
    widgets::ProTourOverlay* m_tour = nullptr;
    widgets::UpdateRequiredGate* m_gate = nullptr;
    std::unique_ptr<state::Housekeeping> m_housekeeping;
    QTimer m_timer;
    QList<std::pair<QString, std::function<void()>>> m_steps;
    bool m_firstFrameQueued = false;
    bool m_firstFrameDone = false;
    bool m_compact = false;
};

} // namespace tavrin::screens
