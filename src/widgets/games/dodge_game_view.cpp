/*
 * Runs the lane game on screen: a ticker drives the session, the session's notifications repaint
 * the board and move the companion, and keys or taps go back to the session as moves. The outer
 * view owns the clock, the keyboard and the two banners, while the board draws the lanes and
 * places the companion as a child widget over them. Both work on the one session found through the
 * provider container, so neither keeps game state beyond a small snapshot for spotting changes.
 * Showing the view starts the ticker and hiding it stops it.
 */
#include "widgets/games/dodge_game_view.h"

#include "theme/bunny_coat.h"
#include "widgets/companion/companion_view.h"
#include "widgets/games/game_chrome.h"
#include "widgets/games/game_painting.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

namespace tavrin::widgets::games {

using models::games::GameReaction;

namespace {

// A reaction takes precedence over walking or idling. The last return covers a value outside the
// three cases.
QString animationFor(const std::optional<GameReaction>& reaction, bool running)
{
    const QString base = running ? QStringLiteral("walk") : QStringLiteral("idle");
    if (!reaction)
        return base;
    switch (*reaction) {
    case GameReaction::good: return QStringLiteral("happy");
    case GameReaction::great: return QStringLiteral("cheer");
    case GameReaction::bad: return QStringLiteral("flail");
    }
    return base;
}

} // namespace

LaneBoard::LaneBoard(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("LaneBoard"));
    m_bunny = new companion::CompanionView(QStringLiteral("walk"), 28, this);
    // The companion lies over the board, so without this a tap on it would not reach the board's
    // own handler.
    m_bunny->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_slide = new QPropertyAnimation(m_bunny, "pos", this);
    m_slide->setDuration(110);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // Every notification repaints the lanes, but the companion is touched only when the lane, the
    // reaction count or the running state differs from the snapshot. The count is compared so that
    // two equal reactions in a row still register as two.
    listen(state::dodgeSessionProvider, [this](const state::GameSessionState&) {
        update();
        const state::GameSessionState now = read(state::dodgeSessionProvider);
        const Snapshot next{now.lane, now.reactionCount, !now.paused && !now.over};
        if (next != m_snapshot) {
            const bool laneChanged = next.lane != m_snapshot.lane;
            m_snapshot = next;
            dressBunny();
            if (laneChanged)
                placeBunny(true);
        }
    });
}

// A fifth of the height, within limits: a height of 300 gives 60, 100 gives 28 rather than 20, and
// 600 gives 90 rather than 120.
double LaneBoard::bunnySize() const { return std::clamp(height() / 5.0, 28.0, 90.0); }

// Takes a fresh snapshot and puts the companion straight in its lane, without a slide. It also
// runs again when the watched coat changes.
void LaneBoard::rebuild()
{
    (void)watch(theme::companionCoatProvider);
    const state::GameSessionState now = read(state::dodgeSessionProvider);
    m_snapshot = {now.lane, now.reactionCount, !now.paused && !now.over};
    dressBunny();
    placeBunny(false);
}

void LaneBoard::dressBunny()
{
    const auto& engine = state::gameSessionOf(container()).engine();
    const QString base = m_snapshot.running ? QStringLiteral("walk") : QStringLiteral("idle");
    m_bunny->setAnimation(animationFor(engine.reaction, m_snapshot.running), base);
    m_bunny->setCue(m_snapshot.reactionCount);
    m_bunny->setCoat(theme::companionCoatFor(read(theme::companionCoatProvider), theme::GameCoat::tintFor(engine.score)));
}

// Lane 0 is at the top and the companion is centred in its lane. At height 600 a lane is 120 high
// and the companion 90, so lane 1 puts its top at 120 + 60 - 45 = 135.
void LaneBoard::placeBunny(bool animate)
{
    const double size = bunnySize();
    const double lane = height() / 5.0;
    m_bunny->setSize(size);
    m_bunny->resize(int(size), int(size));
    const QPoint target(int(width() * 0.1), int(m_snapshot.lane * lane + lane / 2 - size / 2));
    // A slide still running would overwrite the new position with its own next step, so it is
    // stopped before either branch.
    m_slide->stop();
    if (animate && isVisible()) {
        // Starting from the present position lets a quick second move carry on from mid-slide
        // instead of jumping back to a lane.
        m_slide->setStartValue(m_bunny->pos());
        m_slide->setEndValue(target);
        m_slide->start();
    } else {
        m_bunny->move(target);
    }
}

void LaneBoard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    LaneBoardPainter(state::gameSessionOf(container()).engine()).paint(p, QRectF(rect()));
}

// The session speaks of left and right; on this board left is up and right is down. A tap exactly
// on the middle line goes down.
void LaneBoard::mousePressEvent(QMouseEvent* event)
{
    state::DodgeSession& session = state::gameSessionOf(container());
    if (event->position().y() < height() / 2.0)
        session.moveLeft();
    else
        session.moveRight();
}

void LaneBoard::resizeEvent(QResizeEvent*)
{
    // The snapshot's lane is -1 until the first rebuild, and before that there is no lane to place
    // the companion in.
    if (m_snapshot.lane >= 0)
        placeBunny(false);
}

DodgeGameView::DodgeGameView(QWidget* parent)
    : ConsumerWidget(parent),
      m_ticker([this](std::chrono::microseconds since) { frame(double(since.count()) / 1e6); }, kFramesPerSecond)
{
    setObjectName(QStringLiteral("DodgeGameView"));
    setFocusPolicy(Qt::StrongFocus);
    setProperty("tavrinClaimsKeys", true);
    m_board = new LaneBoard(this);
    m_paused = new PausedBanner(this);
    m_paused->hide();
    // The callback can outlive this view in principle, so it holds a QPointer and does nothing
    // once the view is gone.
    QPointer<DodgeGameView> self(this);
    m_over = new GameOverBanner(session().engine(), [self] {
        if (self)
            self->session().restart();
    }, this);
    m_over->hide();
}

// Stops the ticker before the members go, as its callback calls into this object.
DodgeGameView::~DodgeGameView() { m_ticker.stop(); }

state::DodgeSession& DodgeGameView::session() { return state::gameSessionOf(container()); }

// The loop decides whether a frame yields a step. When it returns nothing, the session is not
// ticked for that frame.
void DodgeGameView::frame(double elapsed)
{
    if (const auto step = m_loop.step(elapsed))
        session().tick(*step);
}

void DodgeGameView::rebuild()
{
    const bool paused = watch(state::dodgeSessionProvider.select([](const state::GameSessionState& s) { return s.paused; }));
    const bool over = watch(state::dodgeSessionProvider.select([](const state::GameSessionState& s) { return s.over; }));
    const bool newBest =
        watch(state::dodgeSessionProvider.select([](const state::GameSessionState& s) { return s.newBest; }));
    // Game over wins over paused, so the two banners are never asked to show together.
    m_paused->setVisible(paused && !over);
    m_over->setVisible(over);
    m_over->setNewBest(newBest);
    // The board was created first and fills the same rectangle, so the banners are raised above
    // it, the game-over one last and therefore on top.
    m_paused->raise();
    m_over->raise();
}

bool DodgeGameView::isGameKey(const QKeyEvent& event)
{
    const int key = event.key();
    const bool ours = key == Qt::Key_Up || key == Qt::Key_W || key == Qt::Key_Down || key == Qt::Key_S ||
                      key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    // Ctrl, Alt and Meta combinations are left to the rest of the app. Shift and the keypad flag
    // are not tested, so Shift+W and the keypad's Enter still count.
    return ours && !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool DodgeGameView::event(QEvent* event)
{
    // The arrows are the board's, not the shortcuts' (which nudge cards).
    if (event->type() == QEvent::ShortcutOverride && isGameKey(*static_cast<QKeyEvent*>(event))) {
        // Accepting a ShortcutOverride tells Qt to deliver the key as an ordinary press, which
        // then arrives in keyPressEvent().
        event->accept();
        return true;
    }
    return ConsumerWidget::event(event);
}

void DodgeGameView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!isGameKey(*event)) {
        ConsumerWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the auto-repeat check, so that repeats of a held key are swallowed here and
    // do not travel on to the parent.
    event->accept();
    if (event->isAutoRepeat()) // a held key acts once
        return;
    state::DodgeSession& s = session();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_W: s.moveLeft(); break;
    case Qt::Key_Down:
    case Qt::Key_S: s.moveRight(); break;
    case Qt::Key_Space: s.togglePause(); break;
    // Only Return and Enter get here, since isGameKey() has filtered out all other keys. They
    // restart a finished run and do nothing during one.
    default:
        if (s.engine().over)
            s.restart();
        break;
    }
}

// The three layers share the full rectangle; there is no layout to do this for them.
void DodgeGameView::resizeEvent(QResizeEvent*)
{
    for (QWidget* w : {static_cast<QWidget*>(m_board), static_cast<QWidget*>(m_paused), static_cast<QWidget*>(m_over)})
        w->setGeometry(rect());
}

void DodgeGameView::showEvent(QShowEvent*)
{
    // The loop's clock is reset along with the ticker, whose elapsed time counts from its start.
    // Otherwise the first frame would be measured against a time from the previous showing.
    m_loop.restartClock();
    m_ticker.start();
    QPointer<DodgeGameView> self(this);
    // Focus is taken on the next pass of the event loop, once the show event has been dealt with.
    // The view may have been hidden again by then, hence the visibility check.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->setFocus(Qt::OtherFocusReason);
    });
}

void DodgeGameView::hideEvent(QHideEvent*) { m_ticker.stop(); }

} // namespace tavrin::widgets::games
