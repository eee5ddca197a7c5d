/*
 * Shows the animated companion and keeps its clock. The assets arrive at once or through load(),
 * and begin() then creates the life that play(), ticks and painting need; until then the view is
 * blank. Time comes from the ticker while the view is visible, or from step() when driven, and
 * both go through advance(), which asks for a repaint when the picture has changed.
 */
#include "widgets/companion/companion_view.h"

#include "platform/base/async.h"
#include "widgets/companion/companion_assets.h"
#include "widgets/companion/companion_painter.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace tavrin::widgets::companion {

CompanionView::CompanionView(const QString& animation, double size, QWidget* parent)
    : QWidget(parent), m_animation(animation), m_size(size),
      m_ticker([this](std::chrono::microseconds sinceStart) {
          // The ticker counts from its own start, so the time from earlier runs is added: hidden
          // at 2 s and shown again, 0.5 s later the clock reads 2.5 s.
          advance(m_before + Duration::fromMicroseconds(sinceStart.count()));
      },
               kFramesPerSecond)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    CompanionAssets& assets = CompanionAssets::instance();
    if (assets.loaded())
        begin(assets.loadedAtlas(), assets.loadedSheet());
    else
        fireAndLog(QStringLiteral("showing the companion"), load(QPointer<CompanionView>(this)));
}

CompanionView::~CompanionView() = default;

Task<void> CompanionView::load(QPointer<CompanionView> view)
{
    AtlasPtr atlas = co_await CompanionAssets::instance().atlas();
    // The view may be destroyed during the wait. The function is static and holds a QPointer,
    // which is then null.
    if (!view)
        co_return;
    QImage sheet = co_await CompanionAssets::instance().sheet();
    if (!view)
        co_return;
    view->begin(std::move(atlas), std::move(sheet));
}

void CompanionView::begin(std::shared_ptr<const models::CompanionAtlas> atlas, QImage sheet)
{
    if (!atlas || sheet.isNull() || m_life)
        return;
    m_life = std::make_unique<models::CompanionLife>(m_animation, std::move(atlas));
    m_sheet = std::move(sheet);
    // A view shown before its assets came got no ticker from showEvent, so it starts here.
    if (isVisible() && !m_driven)
        m_ticker.start();
    update();
}

void CompanionView::play()
{
    if (m_life)
        m_life->play(m_animation, m_returnTo);
}

void CompanionView::setAnimation(const QString& animation, const QString& returnTo)
{
    // Kept even when the animation is unchanged; it then applies from the next play().
    m_returnTo = returnTo;
    if (animation == m_animation)
        return;
    m_animation = animation;
    play();
}

void CompanionView::setCue(int cue)
{
    if (cue == m_cue)
        return;
    // A new number replays the current animation, which setAnimation would ignore.
    m_cue = cue;
    play();
}

void CompanionView::setCoat(quint32 coat)
{
    if (coat == m_coat)
        return;
    m_coat = coat;
    update();
}

void CompanionView::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    update();
}

void CompanionView::setSize(double size)
{
    if (size == m_size)
        return;
    m_size = size;
    setFixedSize(sizeHint());
    update();
}

void CompanionView::advance(Duration elapsed)
{
    m_elapsed = elapsed;
    if (!m_life)
        return;
    m_life->tick(elapsed);
    // Compared with what paintEvent last drew, so ticks within one unchanged frame cost no
    // repaint.
    if (m_shown != Shown{m_life->frame().body, m_life->squash()})
        update();
}

void CompanionView::setDriven(bool driven)
{
    if (driven == m_driven)
        return;
    m_driven = driven;
    if (m_ticker.isRunning())
        m_ticker.stop();
    // Carries the clock over, so switching either way goes on from the same time.
    m_before = m_elapsed;
    if (!m_driven && m_life && isVisible())
        m_ticker.start();
}

void CompanionView::step(Duration by)
{
    if (m_driven)
        advance(m_elapsed + by);
}

QSize CompanionView::sizeHint() const
{
    // Rounds up so a fractional size is not cut off: 40.5 gives 41. A negative size gives 0.
    const int side = int(std::ceil(std::max(0.0, m_size)));
    return {side, side};
}

void CompanionView::paintEvent(QPaintEvent*)
{
    if (!m_life)
        return;
    QPainter p(this);
    CompanionPainter{m_sheet, m_life.get(), m_mirrored, m_coat, m_elapsed}.paint(p, QSizeF(m_size, m_size));
    m_shown = Shown{m_life->frame().body, m_life->squash()};
}

void CompanionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_life && !m_driven && !m_ticker.isRunning())
        m_ticker.start();
}

void CompanionView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_ticker.isRunning()) {
        m_ticker.stop();
        m_before = m_elapsed;
    }
}

} // namespace tavrin::widgets::companion
