#include "widgets/atmosphere/live_ambient_backdrop.h"

#include "theme/soft_blur.h"
#include "theme/ui_metrics.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

constexpr int kFramesPerSecond = 30;
// The marble is worked at a quarter of the width and of the height; a
// wide blur (the wash's) at a twelfth, which it cannot tell apart.
constexpr int kReduction = 4;
constexpr int kBlurredReduction = 12;
constexpr double kWideBlur = 8.0;

int reductionFor(double blur) { return blur > kWideBlur ? kBlurredReduction : kReduction; }

bool isPress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::TouchBegin ||
           type == QEvent::TabletPress;
}

} // namespace

LiveAmbientBackdrop::LiveAmbientBackdrop(Config config, QWidget* parent, Routine routine)
    : QWidget(parent), m_config(config), m_routine(routine),
      m_ticker([this](std::chrono::microseconds e) { onTick(e); }, kFramesPerSecond)
{
    setObjectName(QStringLiteral("LiveAmbientBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

LiveAmbientBackdrop::~LiveAmbientBackdrop()
{
    m_ticker.stop();
    if (m_watchingApp && qApp)
        qApp->removeEventFilter(this);
}

void LiveAmbientBackdrop::setConfig(const Config& config)
{
    if (config == m_config)
        return;
    m_config = config;
    syncTicker();
    update();
}

void LiveAmbientBackdrop::setOpacity(double opacity)
{
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

bool LiveAmbientBackdrop::mayMove() const
{
    if (!m_routine || !std::isfinite(m_config.speed) || !(m_config.speed > 0.001))
        return false;
    return m_watch.canShowMotion(this);
}

void LiveAmbientBackdrop::onTick(std::chrono::microseconds sinceStart)
{
    // Covered or scrolled away: it stands still until it is painted again.
    if (m_ticker.isRunning() && !WindowWatch::inSight(this)) {
        m_time = m_banked + double(sinceStart.count()) / 1e6;
        bankAndStop();
        m_waitsForSight = true;
        return;
    }
    const double next = m_banked + double(sinceStart.count()) / 1e6;
    const double speed = std::isfinite(m_config.speed) ? std::max(m_config.speed, 0.0) : 0.0;
    if (next > m_time)
        m_flow += speed * (next - m_time);
    m_time = next;
    if (m_compact && sinceStart > kCompactBurst)
        bankAndStop();
    // A faint copy repaints (and so repaints all over it) only once the
    // change shows.
    if (m_opacity < 1 && m_routine && !m_shown.isNull() && !changesOnScreen(m_shown, frame(), m_opacity))
        return;
    update();
}

void LiveAmbientBackdrop::bankAndStop()
{
    m_banked = m_time;
    m_ticker.stop();
}

void LiveAmbientBackdrop::syncTicker()
{
    const bool move = mayMove();
    // The first run is shown in a compact window too: 5 s of motion.
    if (move && !m_ticker.isRunning() && (!m_compact || !m_startedOnce)) {
        m_startedOnce = true;
        m_ticker.start();
    }
    else if (!move && m_ticker.isRunning())
        bankAndStop();
}

void LiveAmbientBackdrop::onPress()
{
    if (m_compact && !m_ticker.isRunning() && mayMove()) {
        m_startedOnce = true;
        m_ticker.start();
    }
}

void LiveAmbientBackdrop::readCompact()
{
    const bool compact = theme::isCompact(this);
    m_compact = compact;
    // Presses anywhere in the app matter only to a compact marble.
    if (compact != m_watchingApp && qApp) {
        if (compact)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
        m_watchingApp = compact;
    }
}

bool LiveAmbientBackdrop::event(QEvent* event)
{
    if (WindowWatch::movesWidget(event->type())) {
        m_watch.follow(this);
        readCompact();
        syncTicker();
    }
    return QWidget::event(event);
}

bool LiveAmbientBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_watchingApp && isPress(type)) {
        onPress();
        return false;
    }
    if (!m_watch.watches(watched))
        return false;
    if (type == QEvent::Resize) {
        readCompact();
        syncTicker();
    } else if (WindowWatch::changesSight(type)) {
        m_watch.follow(this);
        syncTicker();
    }
    return false;
}

const QImage& LiveAmbientBackdrop::frame()
{
    const int reduction = reductionFor(m_config.blur);
    const QSize pixels(std::max(1, (width() + reduction - 1) / reduction),
                       std::max(1, (height() + reduction - 1) / reduction));
    if (m_frame.size() == pixels && m_frameFlow == m_flow && m_frameConfig.mono == m_config.mono &&
        m_frameConfig.blur == m_config.blur)
        return m_frame;
    if (m_frame.size() != pixels)
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_routine(m_frame, {double(width()), double(height()), m_time, m_config.speed, m_config.mono, m_flow});
    if (m_config.blur > 0)
        theme::blurImageInPlace(m_frame, m_config.blur / reduction);
    m_frameFlow = m_flow;
    m_frameConfig = m_config;
    return m_frame;
}

void LiveAmbientBackdrop::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0 || m_opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    const QRectF area(rect());
    if (!m_routine) {
        QLinearGradient still(area.topLeft(), area.bottomRight());
        still.setColorAt(0, QColor::fromRgba(m_config.mono ? 0xFF050505 : 0xFF04060F));
        still.setColorAt(1, QColor::fromRgba(m_config.mono ? 0xFF1A1A1A : 0xFF0B1030));
        p.fillRect(area, still);
        return;
    }
    if (m_waitsForSight) {
        m_waitsForSight = false;
        syncTicker();
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage& shown = frame();
    p.drawImage(area, shown);
    if (m_opacity < 1)
        keepShown(m_shown, shown);
    else
        m_shown = QImage();
}

} // namespace tavrin::widgets
