#include "widgets/atmosphere/live_ambient_backdrop.h"

#include "theme/soft_blur.h"
#include "theme/ui_metrics.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

constexpr int kFramesPerSecond = 30;
// The marble's folds and veins scale with the area, the narrowest about a
// fortieth of its longer side: it is worked on a grid of kGridSide samples
// along that side (an eighth of a 1360 px panel) and enlarged; a wide blur
// (the wash's) at a twelfth of each side, which it cannot tell apart.
constexpr int kGridSide = 170;
constexpr int kBlurredReduction = 12;
constexpr double kWideBlur = 8.0;
// How far the folds drift per unit of flow, as a share of the longer side
// (about 80 px a second across a 1360 px panel at the default speed), and
// the drift that makes a new picture: a tick that moves the marble by less
// shows the picture before it.
constexpr double kDriftPerFlow = 0.06;
constexpr double kStepPixels = 4.0;
// A faint copy compares and repaints in cells of this many of its pixels.
constexpr int kFaintCell = 8;

QSize gridFor(QSize area, double blur)
{
    const int w = std::max(1, area.width()), h = std::max(1, area.height());
    if (blur > kWideBlur)
        return {(w + kBlurredReduction - 1) / kBlurredReduction, (h + kBlurredReduction - 1) / kBlurredReduction};
    const int longer = std::max(w, h);
    if (longer <= kGridSide)
        return {w, h};
    return {std::max(1, int(std::ceil(double(w) * kGridSide / longer))),
            std::max(1, int(std::ceil(double(h) * kGridSide / longer)))};
}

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
    // Wholly opaque, so what lies under it is not painted with it.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    m_shownFlow = -1; // the next paint shows where the flow is
    syncTicker();
    update();
}

void LiveAmbientBackdrop::setOpacity(double opacity)
{
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    setAttribute(Qt::WA_OpaquePaintEvent, m_opacity >= 1);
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
    // A repaint repaints all that lies over the marble: a new picture only
    // once the folds have drifted by a few pixels, and on a faint copy only
    // once the change shows through its opacity.
    const double side = std::max(width(), height());
    // A blurred picture shows a drift of half its blur no more than a sharp one a few pixels.
    const double step = std::max(kStepPixels, m_config.blur / 2);
    if (m_shownFlow >= 0 && std::abs(m_flow - m_shownFlow) * kDriftPerFlow * side < step)
        return;
    if (m_opacity < 1 && m_routine && !m_shown.isNull() && m_shownFlow >= 0 &&
        m_frame.size() == gridFor(size(), m_config.blur)) {
        // Worked aside: the picture shown stays whole for paints meanwhile.
        paintInto(m_probe, m_flow, m_time);
        if (m_shown.size() != m_probe.size() || m_shown.format() != m_probe.format()) {
            m_shown = QImage();
        } else {
            // A faint copy under the whole window repaints, and so repaints
            // all that lies over it, only where a change shows, and not
            // where opaque layers over it hide it (the dashboard's marble).
            QRegion area = scaledUp(changedCells(m_shown, m_probe, unseenChange(m_opacity), kFaintCell, 1),
                                    m_probe.size(), size());
            if (!area.isEmpty())
                area -= WindowWatch::coveredAbove(this);
            if (area.isEmpty())
                return;
            std::swap(m_frame, m_probe);
            m_frameFlow = m_flow;
            m_frameConfig = m_config;
            ++m_frameNumber;
            m_shownFlow = m_flow;
            m_shownTime = m_time;
            update(area);
            return;
        }
    }
    m_shownFlow = m_flow;
    m_shownTime = m_time;
    update();
}

void LiveAmbientBackdrop::bankAndStop()
{
    m_banked = m_time;
    m_ticker.stop();
    // Standing still, it shows where it stopped.
    if (m_shownFlow >= 0 && m_shownFlow != m_flow) {
        m_shownFlow = -1;
        update();
    }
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
    if (m_shownFlow < 0) {
        m_shownFlow = m_flow;
        m_shownTime = m_time;
    }
    return frameAt(m_shownFlow, m_shownTime);
}

void LiveAmbientBackdrop::paintInto(QImage& image, double flow, double time) const
{
    const QSize pixels = gridFor(size(), m_config.blur);
    if (image.size() != pixels || image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_routine(image, {double(width()), double(height()), time, m_config.speed, m_config.mono, flow});
    if (m_config.blur > 0)
        theme::blurImageInPlace(image, m_config.blur * pixels.width() / std::max(1, width()));
}

const QImage& LiveAmbientBackdrop::frameAt(double flow, double time)
{
    if (m_frame.size() == gridFor(size(), m_config.blur) && m_frameFlow == flow && m_frameConfig.mono == m_config.mono &&
        m_frameConfig.blur == m_config.blur)
        return m_frame;
    paintInto(m_frame, flow, time);
    ++m_frameNumber;
    m_frameFlow = flow;
    m_frameConfig = m_config;
    return m_frame;
}

void LiveAmbientBackdrop::paintEvent(QPaintEvent* event)
{
    if (width() <= 0 || height() <= 0 || m_opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    const QRectF area(rect());
    if (!m_routine) {
        p.setClipRegion(event->region());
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
    const QImage& shown = frame();
    // Copied smaller (the glass's reduced copy of what lies under it): the
    // picture itself is drawn scaled, no enlargement made for it.
    const QTransform toDevice = p.deviceTransform();
    if (std::abs(toDevice.m11()) / devicePixelRatioF() < 0.75 && toDevice.type() <= QTransform::TxScale) {
        p.setClipRegion(event->region());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(area, shown);
        return;
    }
    // A faint copy under the whole window: what opaque layers over it hide
    // (the dashboard's own marble) it does not draw again with them.
    QRegion region = event->region();
    if (m_opacity < 1) {
        region -= WindowWatch::coveredAbove(this);
        if (region.isEmpty())
            return;
    }
    p.setClipRegion(region);
    // Enlarged once per picture and drawn unscaled: a scaled draw costs
    // several plain ones, and every repaint over the marble draws it again.
    // Enlarged where it is painted: a faint copy repaints a few cells.
    if (m_fullNumber != m_frameNumber) {
        m_fullNumber = m_frameNumber;
        m_full.forget();
    }
    const QImage& full = m_full.within(shown, size(), region, devicePixelRatioF());
    drawInPieces(p, region, [&] { p.drawImage(QPointF(0, 0), full); });
    // Taken whole: kept only where painted, the drift left under a level
    // is repainted wherever it adds up to one, a third more work here.
    if (m_opacity < 1)
        keepShown(m_shown, shown);
    else
        m_shown = QImage();
}

} // namespace tavrin::widgets
