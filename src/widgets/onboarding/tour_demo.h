#pragma once

// The small animated pictures at the top of the tour's cards: ten scenes
// drawn from rectangles, lines, text and one arrow, each looping every
// 3.6 s and fading at the seam. Decorative: no input, no accessibility.

#include "platform/time/ticker.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;

namespace tavrin::widgets {

enum class TourDemo { hello, create, resize, page, zoom, tools, top, search, themes, done };
// "TourDemo.hello" and so on.
QString toText(TourDemo value);

// The easings the scenes and the tour use (standard cubic Béziers).
double easeInOutCubic(double v);
double easeInOut(double v);
double easeOutCubic(double v);

// The contrast colour for text on a fill.
quint32 contrastOn(quint32 fill);

// What one frame drew, for tests and checks: the texts in order and the
// number of blocks.
struct DemoFrameLog {
    QStringList texts;
    int blocks = 0;
};

// One frame of a scene at a phase in [0, 1); pure in phase and colours.
struct DemoPainter {
    TourDemo demo = TourDemo::hello;
    double phase = 0;
    quint32 background = 0xFF020202;
    quint32 line = 0;
    quint32 ink = 0;
    quint32 muted = 0;
    quint32 accent = 0;
    DemoFrameLog* log = nullptr;

    static DemoPainter from(TourDemo demo, double phase, const theme::TavrixColors& colors);
    void paint(QPainter& painter, QSizeF size) const;
};

// The phase reduced motion holds: one still frame late in the scene.
inline constexpr double kStillPhase = 0.72;
// One loop of a scene.
inline constexpr std::int64_t kDemoLoopUs = 3'600'000;
double demoPhaseAt(std::int64_t elapsedUs);

class TourDemoView : public ConsumerWidget {
    Q_OBJECT

public:
    TourDemoView(TourDemo demo, int height, QWidget* parent = nullptr);
    ~TourDemoView() override;

    TourDemo demo() const { return m_demo; }
    double phase() const { return m_phase; }
    bool ticking() const;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setPhase(double phase);

    TourDemo m_demo;
    double m_phase = 0;
    theme::TavrixColors m_colors;
    std::unique_ptr<CappedTicker> m_ticker;
};

} // namespace tavrin::widgets
