/*
 * Lays out and paints a strip that holds a range bar and a zoom slider, and fades and slides that
 * strip in and out. PoppingNavigator follows navigatorPeekProvider: rebuild turns a change of the
 * peek into a run of one 0-to-1 animation, whose steps set opacity and slide and pass them to
 * apply. Control also flows back, as its event filter counts mouse presses on itself and its
 * descendants and calls hold and release on the same provider's notifier.
 */
#include "widgets/timeline/timeline_navigator.h"

#include "state/workspace/timeline_chrome_state.h"
#include "theme/app_colors.h"
#include "theme/ui_metrics.h"
#include "widgets/timeline/range_bar.h"
#include "widgets/timeline/zoom_slider.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

NavigatorLayout navigatorLayout(QSizeF strip, bool compact)
{
    const double inset = 8, vertical = compact ? 6 : 4, gap = 10;
    const QRectF row(inset, vertical, std::max(0.0, strip.width() - 2 * inset),
                     std::max(0.0, strip.height() - 2 * vertical));
    // The slider gives way on narrow strips: a 1000 px strip leaves a row of 984, so the slider
    // gets 240 and the bar 734, while a 316 px strip leaves 300 and they get 126 and 164.
    const double slider = std::min(compact ? 150.0 : 240.0, 0.42 * row.width());
    const double bar = std::max(0.0, row.width() - gap - slider);
    return {QRectF(row.left(), row.top(), bar, row.height()),
            QRectF(row.right() - slider, row.top(), slider, row.height())};
}

// ---- the strip ----

TimelineNavigator::TimelineNavigator(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("TimelineNavigator"));
    m_rangeBar = new RangeBar(this);
    m_slider = new ZoomSlider(this);
}

void TimelineNavigator::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    m_compact = theme::metricsOf(this).compact;
    // A switch to or from compact moves the children without any resize event, so the row is laid
    // out here as well.
    layoutRow();
    update();
}

void TimelineNavigator::layoutRow()
{
    // The row runs over the slider's buttons too: the slider's own area is
    // between them.
    const NavigatorLayout layout = navigatorLayout(QSizeF(size()), m_compact);
    m_rangeBar->setGeometry(layout.rangeBar.toAlignedRect());
    m_slider->setGeometry(layout.zoomSlider.toAlignedRect());
}

void TimelineNavigator::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    layoutRow();
}

void TimelineNavigator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), theme::withOpacity(m_colors.surface, 0.75));
    p.fillRect(QRectF(0, 0, width(), 1), theme::color(m_colors.borderSoft));
}

// ---- showing and hiding ----

PoppingNavigator::PoppingNavigator(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("PoppingNavigator"));
    m_strip = new TimelineNavigator(this);
    m_effect = new QGraphicsOpacityEffect(m_strip);
    m_effect->setOpacity(0);
    m_strip->setGraphicsEffect(m_effect);
    m_strip->hide();
    setAttribute(Qt::WA_TransparentForMouseEvents, true);

    // The animation runs over the fraction done, not over opacity itself, so one 0-to-1 run serves
    // both showing and hiding.
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kNavigatorAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        const double toOpacity = m_shown ? 1 : 0, toSlide = m_shown ? 0 : 1;
        m_opacity = m_fromOpacity + (toOpacity - m_fromOpacity) * t;
        m_slide = m_fromSlide + (toSlide - m_fromSlide) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        apply();
    });
    // Comes after the strip is built, so that the search for children finds it and the widgets
    // inside it.
    watchPresses(this);
}

PoppingNavigator::~PoppingNavigator() { releaseHolds(); }

void PoppingNavigator::watchPresses(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void PoppingNavigator::rebuild()
{
    const bool shown = watch(state::navigatorPeekProvider);
    if (shown == m_shown)
        return;
    // m_shown and both starting values must be set before the animation starts, because its steps
    // read them. Starting from the current values avoids a jump on reversal: a hide that begins at
    // opacity 0.4 is at 0.2 halfway through.
    m_shown = shown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_fromOpacity = m_opacity;
    m_fromSlide = m_slide;
    m_animation->stop();
    m_animation->start();
    if (shown)
        m_strip->show();
}

void PoppingNavigator::apply()
{
    m_effect->setOpacity(m_opacity);
    m_strip->setGeometry(0, int(std::round(m_slide * height())), width(), height());
    // While hiding, the strip stays visible until the last step brings the opacity to exactly 0.
    m_strip->setVisible(m_shown || m_opacity > 0);
}

void PoppingNavigator::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    apply();
}

bool PoppingNavigator::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ChildAdded) {
        // A widget added later gets the filter too, so its own new children are reported here in
        // turn.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->installEventFilter(this);
    } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Seen seen{type, mouse->timestamp(), mouse->button()};
        // A press the range bar ignores reaches the strip with the same type, timestamp and
        // button, and must not add a second hold.
        if (seen == m_lastSeen)
            return false;
        m_lastSeen = seen;
        auto& peek = container().read(state::navigatorPeekProvider.notifier());
        if (type == QEvent::MouseButtonPress) {
            ++m_holds;
            peek.hold();
        } else if (m_holds > 0) {
            // Releases without a counted press are dropped, such as the second one of a double
            // click, whose press arrives as MouseButtonDblClick.
            --m_holds;
            peek.release();
        }
    }
    return ConsumerWidget::eventFilter(watched, event);
}

// Gives back the holds still open when the widget is destroyed mid-press, so that each hold() has
// its release().
void PoppingNavigator::releaseHolds()
{
    if (m_holds == 0)
        return;
    auto& peek = container().read(state::navigatorPeekProvider.notifier());
    for (; m_holds > 0; --m_holds)
        peek.release();
}

} // namespace tavrin::widgets
