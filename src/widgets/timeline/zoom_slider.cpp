/*
 * Shows the timeline's zoom as a thumb on a track with marks for three time spans, and lets the
 * user change it by dragging or with two step buttons. rebuild() copies the viewport, colours and
 * limits out of the providers, and painting, marks and tooltips work from those copies. A drag or
 * a tap on a button goes the other way, through the viewport notifier; the handlers don't move the
 * thumb themselves, as it is drawn from the copied viewport.
 */
#include "widgets/timeline/zoom_slider.h"

#include "models/time/magnets.h"
#include "models/time/time_scale.h"
#include "theme/app_colors.h"
#include "theme/ui_metrics.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

double zoomSliderMax(bool touch) { return std::min(touch ? models::kMaxTouchZoom : models::kMaxZoom, kZoomSliderCap); }

QList<ZoomMark> zoomMarks(double viewportWidth, double sliderMax)
{
    struct Span {
        const char* label;
        double k; // px/s for a 1,000 px view of the span
    };
    // 1,000 px divided by the span in seconds: 1000 / 86,400 is about 0.01157 for the day. The
    // month counts as 30 days.
    static constexpr Span spans[] = {
        {"Month", 0.00038580246913580245},
        {"Week", 0.0016534391534391533},
        {"Day", 0.011574074074074073},
    };
    const double reference = viewportWidth > 0 ? viewportWidth : 1000;
    const double lo = std::log(models::kMinZoom), hi = std::log(sliderMax);
    QList<ZoomMark> marks;
    for (const Span& span : spans) {
        // A span outside the slider's range ends up at one of its ends. Otherwise the zoom grows
        // with the view: at 500 px the day needs half of k.
        const double zoom = std::clamp(span.k * reference / 1000, models::kMinZoom, sliderMax);
        // Logarithms turn equal zoom ratios into equal distances. The range must not be empty, or
        // hi − lo is 0.
        marks.append({QString::fromLatin1(span.label), std::clamp((std::log(zoom) - lo) / (hi - lo), 0.0, 1.0)});
    }
    return marks;
}

double zoomSliderX(double position, double width)
{
    // At a width of 224 the travel is 200, so 0.5 lands on 112. Below 24 px there is no travel and
    // each position gives 12.
    return position * std::max(width - 2 * kZoomSliderInset, 0.0) + kZoomSliderInset;
}

double zoomSliderPositionAt(double x, double width)
{
    const double travel = width - 2 * kZoomSliderInset;
    // The inverse of zoomSliderX(): 112 of 224 gives 0.5, and points in the insets give 0 or 1.
    // Without travel the answer is 0, which avoids dividing by zero.
    return travel > 0 ? std::clamp((x - kZoomSliderInset) / travel, 0.0, 1.0) : 0.0;
}

// ---- buttons ----

ZoomButton::ZoomButton(Icon icon, QString tooltip, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_onTap(std::move(onTap))
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
}

void ZoomButton::setLook(double iconSize, quint32 ink)
{
    m_iconSize = iconSize;
    m_ink = ink;
    update();
}

void ZoomButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    if (m_hovered || m_pressed) { // the splash, as wide as the icon is tall
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(m_ink, m_pressed ? 0.22 : 0.12));
        p.drawEllipse(c, m_iconSize, m_iconSize);
    }
    const double arm = m_iconSize * 0.35;
    p.setPen(QPen(theme::color(m_ink), std::max(1.2, m_iconSize / 9), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c - QPointF(arm, 0), c + QPointF(arm, 0));
    if (m_icon == Icon::plus)
        p.drawLine(c - QPointF(0, arm), c + QPointF(0, arm));
}

void ZoomButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void ZoomButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    // A release outside the button cancels the tap. m_pressed is already cleared, so the callback
    // finds the button at rest.
    if (rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void ZoomButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void ZoomButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

// ---- the slider ----

ZoomSlider::ZoomSlider(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("ZoomSlider"));
    auto step = [this](bool in) {
        auto& viewport = container().read(state::timelineViewportProvider.notifier());
        in ? viewport.zoomInStep() : viewport.zoomOutStep();
    };
    m_out = new ZoomButton(ZoomButton::Icon::minus, QStringLiteral("Show more time"), [step] { step(false); }, this);
    m_in = new ZoomButton(ZoomButton::Icon::plus, QStringLiteral("Show less time, closer"), [step] { step(true); }, this);
}

void ZoomSlider::rebuild()
{
    m_viewport = watch(state::timelineViewportProvider);
    m_colors = watch(theme::appColorsProvider);
    m_compact = theme::metricsOf(this).compact;
    m_max = zoomSliderMax(container().read(state::timelineViewportProvider.notifier()).touch());
    const double icon = m_compact ? 15 : 13;
    // The looks come before layoutButtons(), which takes the buttons' width from the icon size.
    m_out->setLook(icon, m_colors.textFaint);
    m_in->setLook(icon, m_colors.textFaint);
    layoutButtons();
    update();
}

double ZoomSlider::position() const { return models::zoomSliderValue(m_viewport.pixelsPerSecond, m_max); }

QRectF ZoomSlider::sliderArea() const
{
    const double button = m_out->iconSize() + 4;
    // For a 13 px icon each button takes 17 px, so a 200 px widget leaves an area 166 wide
    // starting at 17.
    return QRectF(button, 0, std::max(0.0, width() - 2 * button), height());
}

void ZoomSlider::layoutButtons()
{
    const int button = int(std::ceil(m_out->iconSize() + 4));
    m_out->setGeometry(0, 0, button, height());
    m_in->setGeometry(std::max(0, width() - button), 0, button, height());
}

void ZoomSlider::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    layoutButtons();
}

void ZoomSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = sliderArea();
    const double w = area.width(), cy = area.center().y();
    // From here x counts from the area's left, as zoomSliderX() returns it.
    p.translate(area.left(), 0);
    p.setPen(Qt::NoPen);
    const double markH = m_compact ? 7 : 6;
    for (const ZoomMark& mark : zoomMarks(m_viewport.viewportWidth, m_max))
        p.fillRect(QRectF(zoomSliderX(mark.position, w) - 1, cy - markH / 2, 2, markH),
                   theme::withOpacity(m_colors.textFaint, 0.6));
    const double thumbX = zoomSliderX(position(), w);
    // right never falls left of the inset, so a narrow widget gets an empty track and not a
    // negative width.
    const double left = kZoomSliderInset, right = std::max(left, w - kZoomSliderInset);
    p.fillRect(QRectF(left, cy - 1, thumbX - left, 2), theme::withOpacity(m_colors.text, 0.5));
    p.fillRect(QRectF(thumbX, cy - 1, right - thumbX, 2), theme::withOpacity(m_colors.text, 0.15));
    const double r = m_compact ? 6 : 4.5;
    p.setBrush(QColor(0, 0, 0, m_pressed ? 70 : 40)); // its elevation
    p.drawEllipse(QPointF(thumbX, cy + (m_pressed ? 1.5 : 0.5)), r + 0.5, r + 0.5);
    p.setBrush(theme::color(m_colors.text));
    p.drawEllipse(QPointF(thumbX, cy), r, r);
}

void ZoomSlider::slideTo(double x)
{
    const QRectF area = sliderArea();
    const double pos = zoomSliderPositionAt(x - area.left(), area.width());
    // Must use the same m_max as position(), or the thumb would come to rest away from the
    // pointer.
    container().read(state::timelineViewportProvider.notifier()).zoomToPps(models::zoomFromSlider(pos, m_max));
}

void ZoomSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !sliderArea().contains(event->position()))
        return;
    m_pressed = true;
    slideTo(event->position().x());
    update();
}

void ZoomSlider::mouseMoveEvent(QMouseEvent* event)
{
    // No area check here: a drag that runs past an end goes on, held at 0 or 1 by
    // zoomSliderPositionAt().
    if (m_pressed)
        slideTo(event->position().x());
}

void ZoomSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
    }
}

bool ZoomSlider::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // A mark names its span.
        auto* help = static_cast<QHelpEvent*>(event);
        const QRectF area = sliderArea();
        for (const ZoomMark& mark : zoomMarks(m_viewport.viewportWidth, m_max)) {
            // Within 3 px either side, in widget coordinates. Where marks lie closer together than
            // that, the first match wins, month before week before day.
            if (std::abs(area.left() + zoomSliderX(mark.position, area.width()) - help->pos().x()) <= 3) {
                QToolTip::showText(help->globalPos(), mark.label, this);
                return true;
            }
        }
        // Handled here even off the marks, so a label left over from a mark goes away.
        QToolTip::hideText();
        return true;
    }
    return ConsumerWidget::event(event);
}

} // namespace tavrin::widgets
