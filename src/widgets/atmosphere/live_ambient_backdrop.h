#pragma once

// The liquid-marble backdrop: the marble routine worked at an eighth of the
// size, enlarged, on a 30 fps ticker that makes a new picture once the
// folds have drifted by a few pixels. The time and the flow are banked at
// every stop, so it never jumps back. In compact windows it moves only in
// bursts of 5 s, each press anywhere in the app giving the next one. It
// never takes input.
//
//   auto* marble = new LiveAmbientBackdrop({tuning.waveSpeed, 0, tuning.mono}, dashboard);

#include "platform/time/ticker.h"
#include "theme/enlarge.h"
#include "theme/liquid_marble.h"
#include "widgets/atmosphere/window_watch.h"

#include <QImage>
#include <QWidget>

#include <chrono>

namespace tavrin::widgets {

class LiveAmbientBackdrop : public QWidget {
    Q_OBJECT

public:
    // The routine that paints the marble; none leaves the still gradient.
    using Routine = void (*)(QImage&, const theme::MarbleUniforms&);
    static constexpr std::chrono::microseconds kCompactBurst{5'000'000};

    struct Config {
        double speed = 1.0; // 0.001 or less (or not a number) stands still
        double blur = 0.0;  // sigma in logical pixels
        bool mono = false;
        bool operator==(const Config&) const = default;
    };

    explicit LiveAmbientBackdrop(Config config, QWidget* parent = nullptr, Routine routine = theme::paintLiquidMarble);
    ~LiveAmbientBackdrop() override;

    void setConfig(const Config& config);
    const Config& config() const { return m_config; }
    void setOpacity(double opacity);

    double time() const { return m_time; }
    double flow() const { return m_flow; }
    bool isTicking() const { return m_ticker.isRunning(); }
    bool isCompactWindow() const { return m_compact; }
    bool mayMove() const;

    // One frame, given the ticker's time since its last start.
    void onTick(std::chrono::microseconds sinceStart);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncTicker();
    void bankAndStop();
    void readCompact();
    void onPress();
    // The picture shown, and the one at a flow and time.
    const QImage& frame();
    const QImage& frameAt(double flow, double time);
    void paintInto(QImage& image, double flow, double time) const;

    Config m_config;
    Routine m_routine;
    double m_opacity = 1.0;
    CappedTicker m_ticker;
    bool m_compact = false;
    bool m_watchingApp = false;
    bool m_startedOnce = false;
    double m_banked = 0;
    double m_time = 0;
    double m_flow = 0;
    WindowWatch m_watch{this};
    double m_shownFlow = -1; // the flow and time of the picture shown
    double m_shownTime = 0;
    QImage m_frame;
    double m_frameFlow = -1;
    Config m_frameConfig;
    quint64 m_frameNumber = 0; // of each new m_frame
    QImage m_probe;            // a faint copy's next picture, until it shows
    theme::EnlargedCopy m_full; // m_frame enlarged to the widget's pixels
    quint64 m_fullNumber = 0;   // the frame m_full holds
    QImage m_shown;               // the frame last painted, when faint
    bool m_waitsForSight = false; // stopped while it could not be seen
};

} // namespace tavrin::widgets
