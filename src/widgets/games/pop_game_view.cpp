/*
 * Runs the bubble board on screen: a ticker advances it, and mouse and keyboard input pops bubbles
 * on it. Each kind of input only finds an index; popBubble() then takes the bubble, scores it
 * through the provider's notifier and feeds the combo back to the board. Frames run from show to
 * hide, and changes end in update() rather than in direct painting.
 */
#include "widgets/games/pop_game_view.h"

#include "platform/base/async.h"
#include "state/atmosphere/asmr_sfx.h"
#include "state/companion/pop_game.h"
#include "widgets/games/game_painting.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tavrin::widgets::games {

using models::games::PopSound;

namespace {

void playTouchSound(PopSound sound)
{
    state::AsmrSfx& sfx = state::AsmrSfx::instance();
    switch (sound) {
    case PopSound::none: break;
    case PopSound::chime: fireAndLog(QStringLiteral("a bubble's chime"), sfx.chime()); break;
    case PopSound::pop: fireAndLog(QStringLiteral("a bubble's pop"), sfx.pop()); break;
    case PopSound::drip: fireAndLog(QStringLiteral("a bubble's drip"), sfx.drip()); break;
    }
}

} // namespace

PopGameView::PopGameView(QWidget* parent)
    : ConsumerWidget(parent), m_board(models::games::freshGameSeed()),
      m_ticker([this](std::chrono::microseconds since) { frame(double(since.count()) / 1e6); }, kFramesPerSecond),
      m_sound(playTouchSound)
{
    setObjectName(QStringLiteral("PopGameView"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Qt does not clear the background for such a widget, so paintEvent() has to cover the whole
    // rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PopGameView::~PopGameView() { m_ticker.stop(); }

void PopGameView::frame(double elapsed)
{
    // The size is taken at a frame, not at each resize: a pane passes
    // through passing sizes while it is laid out, and the first real one
    // places the first bubbles.
    m_board.layout(QSizeF(size()));
    // On false the frame ends here: nothing is settled, repainted or focused.
    if (!m_board.tick(elapsed))
        return;
    container().read(state::popGameProvider.notifier()).settle(m_board.clock());
    update();
    if (!m_focusAsked) {
        // After the first frame, as the board is on screen.
        m_focusAsked = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void PopGameView::popBubble(qsizetype index)
{
    // The order matters: the points come from the taken bubble, and burst() needs the combo that
    // scoring returns.
    const models::games::Bubble bubble = m_board.take(index);
    const int combo = container()
                          .read(state::popGameProvider.notifier())
                          .pop(models::games::PopBoard::pointsFor(bubble), m_board.clock());
    const PopSound sound = m_board.burst(bubble, combo);
    // An empty sink is allowed; calling an empty std::function would throw.
    if (sound != PopSound::none && m_sound)
        m_sound(sound);
    update();
}

void PopGameView::pressAt(QPointF point)
{
    if (const auto index = m_board.bubbleAt(point))
        popBubble(*index);
}

void PopGameView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PopPainter(m_board).paint(p, QRectF(rect()));
}

void PopGameView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    pressAt(event->position());
}

void PopGameView::mouseMoveEvent(QMouseEvent* event)
{
    // Moves without a button pop nothing, even if mouse tracking is switched on.
    if (event->buttons() != Qt::NoButton)
        pressAt(event->position());
}

void PopGameView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
        ConsumerWidget::keyPressEvent(event);
        return;
    }
    // Handled even with no bubble; a held key pops one per repeat.
    event->accept();
    if (const auto index = m_board.highestBubble())
        popBubble(*index);
}

void PopGameView::showEvent(QShowEvent*)
{
    // The ticker counts its seconds from its own start, so the board's clock is restarted before
    // each new run.
    m_board.restartClock();
    m_ticker.start();
}

void PopGameView::hideEvent(QHideEvent*) { m_ticker.stop(); }

} // namespace tavrin::widgets::games
