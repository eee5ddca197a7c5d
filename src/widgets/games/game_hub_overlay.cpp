/*
 * Fills the panel above a game's board. GameHubOverlay keeps one child at a time, the title card
 * or the active game's display, and swaps it when the active game changes. In the title card and
 * both displays, rebuild() reads the providers and copies what it needs into members or child
 * widgets, and painting uses only those stored values. Tapping a card starts its game through
 * state::playGame(). Column positions are worked out again on resize, and two small animations
 * drive the card glow and the combo line by writing a number and asking for a repaint.
 */
#include "widgets/games/game_hub_overlay.h"

#include "state/companion/game_session.h"
#include "state/companion/pop_game.h"
#include "theme/bunny_coat.h"
#include "widgets/companion/companion_view.h"
#include "widgets/games/game_chrome.h"
#include "widgets/games/game_texts.h"
#include "widgets/games/hearts_display.h"
#include "widgets/theme/icon_font.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>

namespace tavrin::widgets::games {

using state::GameKind;

namespace {

constexpr double kHeader = 40;
constexpr char16_t kBubbleGlyph = 0xe6dd, kPlayGlyph = 0xe037, kPauseGlyph = 0xe034;

QColor white(double alpha) { return QColor(255, 255, 255, qRound(alpha * 255)); }

// The alpha byte inside `value` is discarded: setAlphaF() replaces it, so one accent colour can
// serve for outline, fill and tag at different strengths.
QColor argb(quint32 value, double alpha)
{
    QColor c = QColor::fromRgba(value);
    c.setAlphaF(float(alpha));
    return c;
}

// A game with no entry gives nullopt rather than 0, so callers can tell "never scored" from a
// stored zero and show a hint or leave the line out.
std::optional<qint64> bestOf(const QMap<QString, qint64>& scores, GameKind kind)
{
    const auto it = scores.constFind(state::toName(kind));
    return it == scores.cend() ? std::nullopt : std::optional<qint64>(*it);
}

// The dark bar over a display: a title, and the close button at its right.
void paintHeader(QPainter& p, double width, const QString& title, bool icon)
{
    p.fillRect(QRectF(0, 0, width, kHeader), QColor(0, 0, 0, qRound(0.25 * 255)));
    p.fillRect(QRectF(0, kHeader - 1, width, 1), white(0.08));
    double x = 14;
    if (icon) {
        paintGlyph(p, QRectF(x, (kHeader - 16) / 2, 16, 16), Glyph(kBubbleGlyph), QColor::fromRgba(0xFF9AD8FF));
        x += 16 + 6;
    }
    // The title stops 44 px before the right edge, which leaves room for the close button that
    // placeClose() sets there. At width 300 with an icon, x is 36 and the title box ends at 256,
    // while the 36 px button starts at 260.
    drawGameText(p, QRectF(x, 0, width - x - 44, kHeader), title, gameFont(13, 600), Qt::white,
                 Qt::AlignLeft | Qt::AlignVCenter);
}

void placeClose(CloseButton* close, int width)
{
    // The button's 36 px and the 4 px above it fill the 40 px header exactly. Its x depends on the
    // width, so each owner calls this again from its resize path; raise() keeps it above sibling
    // widgets that would otherwise take its clicks.
    const QSize s = close->sizeHint();
    close->setGeometry(width - 4 - s.width(), 4, s.width(), s.height());
    close->raise();
}

} // namespace

// ---- the card ----

GameCard::GameCard(GameKind kind, bool autofocus, std::optional<qint64> best, std::function<void()> onTap,
                   QWidget* parent)
    : QWidget(parent), m_kind(kind), m_autofocus(autofocus), m_best(best), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("GameCard-") + state::toName(kind));
    // Strong focus lets both Tab and a click reach the card; without it keyPressEvent() would
    // never see Return or Space.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The size is set once here, because TitleCard only moves its cards and never resizes them.
    resize(kWidth, kHeight);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(160);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_glow = v.toDouble();
        update();
    });
}

void GameCard::setBest(std::optional<qint64> best)
{
    if (best == m_best)
        return;
    m_best = best;
    update();
}

void GameCard::setHighlighted(bool on)
{
    if (on == m_highlighted)
        return;
    m_highlighted = on;
    m_fade->stop();
    // The fade starts from the glow shown now, not from 0 or 1, so a reversal halfway does not
    // jump: leaving at 0.4 runs from 0.4 down to 0.
    m_fade->setStartValue(m_glow);
    m_fade->setEndValue(on ? 1.0 : 0.0);
    m_fade->start();
}

void GameCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const GameCardTexts t = gameCardTexts(m_kind, m_best);
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_glow > 0) {
        // A soft glow: a few widening, fading outlines.
        for (int i = 3; i >= 1; --i) {
            // The widest outline goes first and is the faintest. At full glow the passes are 6 px
            // at alpha 0.083, 4 px at 0.125 and 2 px at 0.25, so the light builds up towards the
            // card's edge.
            p.setPen(QPen(argb(t.accent, 0.25 * m_glow / i), 2.0 * i));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(card, 14, 14);
        }
    }
    QLinearGradient g(card.topLeft(), card.bottomRight());
    g.setColorAt(0, QColor::fromRgba(t.gradientFrom));
    g.setColorAt(1, QColor::fromRgba(t.gradientTo));
    p.setBrush(g);
    p.setPen(QPen(argb(t.accent, 0.25 + 0.45 * m_glow), 1));
    p.drawRoundedRect(card, 14, 14);

    const double x = kPadding;
    double y = kPadding;
    paintGlyph(p, QRectF(x, y, 18, 18), m_kind == GameKind::pop ? Glyph(kBubbleGlyph) : Glyph::bolt,
               QColor::fromRgba(t.accent));
    const QFont titleFont = gameFont(14, 700);
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(t.title);
    drawGameText(p, QRectF(x + 24, y - 2, titleWidth + 2, 22), t.title, titleFont, Qt::white,
                 Qt::AlignLeft | Qt::AlignVCenter);
    if (!t.tag.isEmpty()) {
        const QFont tagFont = gameFont(9, 700);
        // Ten extra pixels give the tag's text 5 px of air on either side, as drawGameText()
        // centres it in the pill.
        const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(t.tag) + 10;
        const QRectF tag(x + 24 + titleWidth + 6, y + 1, tagWidth, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(argb(t.accent, 0.2));
        p.drawRoundedRect(tag, 5, 5);
        drawGameText(p, tag, t.tag, tagFont, QColor::fromRgba(t.accent));
    }
    // The description's box runs from y 42 to 82 at the card's fixed height, 4 px above the
    // footer's top at 86. Text that needs a taller box would run into the footer.
    y += 28;
    p.setFont(gameFont(12, 400));
    p.setPen(white(0.62));
    p.drawText(QRectF(x, y, width() - 2 * x, 40), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, t.description);
    drawGameText(p, footerRect(), t.footer, footerFont(), QColor::fromRgba(t.footerColor),
                 Qt::AlignLeft | Qt::AlignVCenter);
}

QRectF GameCard::footerRect() const
{
    return QRectF(kPadding, height() - kPadding - 18, width() - 2 * kPadding, 18);
}

QFont GameCard::footerFont() const
{
    // A hint wider than the card's inner width is set smaller, never past
    // the padding.
    const QString footer = gameCardTexts(m_kind, m_best).footer;
    QFont font = gameFont(11, m_best ? 700 : 400);
    const double room = footerRect().width();
    // Each turn tries one pixel less until the text fits. The last size tried is 8 px, and a text
    // still too wide at 8 keeps that size. The weight must match the one chosen above, since bold
    // text is wider.
    for (int px = 11; px > 8 && QFontMetricsF(font).horizontalAdvance(footer) > room; --px)
        font = gameFont(px - 1, m_best ? 700 : 400);
    return font;
}

void GameCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the rect test lets the user cancel by dragging off. Calling an empty std::function would
    // throw, hence the last condition.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void GameCard::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Auto-repeat is left out so that holding the key starts the game once. Nothing touches the
    // card after m_onTap() returns; keep it so, as the overlay deletes the title card and its
    // children when the active game changes.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && !event->isAutoRepeat()) {
        event->accept();
        if (m_onTap)
            m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GameCard::enterEvent(QEnterEvent*) { setHighlighted(true); }
void GameCard::leaveEvent(QEvent*) { setHighlighted(false); }
void GameCard::focusInEvent(QFocusEvent*) { setHighlighted(true); }
void GameCard::focusOutEvent(QFocusEvent*) { setHighlighted(false); }

void GameCard::showEvent(QShowEvent*)
{
    if (!m_autofocus)
        return;
    // Cleared before the timer is set, so only the first show takes the focus; hiding and showing
    // the card later leaves the focus where it is.
    m_autofocus = false;
    QPointer<GameCard> self(this);
    // A zero timer waits for the event loop, when the show has been dealt with. The card may have
    // been hidden again by then, so visibility is checked at that point.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->setFocus(Qt::OtherFocusReason);
    });
}

// ---- the title card ----

TitleCard::TitleCard(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("GameTitleCard"));
    m_bunny = new companion::CompanionView(QStringLiteral("happy"), 52, this);
    m_bunny->setAnimation(QStringLiteral("happy"), QStringLiteral("idle"));
    // Clicks on the companion fall through to the title card instead of ending in the picture.
    m_bunny->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPointer<TitleCard> self(this);
    // Makes the tap callback for one game. The container is looked up at the time of the tap, not
    // during construction, and the QPointer turns the callback into a no-op once the title card is
    // gone.
    auto play = [self](GameKind kind) {
        return [self, kind] {
            if (self)
                state::playGame(self->container(), kind);
        };
    };
    // Both cards start without a best; rebuild() supplies it. Only this one asks for the focus, as
    // two would compete for it.
    m_pop = new GameCard(GameKind::pop, true, std::nullopt, play(GameKind::pop), this);
    m_dodge = new GameCard(GameKind::dodge, false, std::nullopt, play(GameKind::dodge), this);
    setTabOrder(m_pop, m_dodge);
    m_close = new CloseButton(this);
}

GameCard* TitleCard::card(GameKind kind) const { return kind == GameKind::pop ? m_pop : m_dodge; }

void TitleCard::rebuild()
{
    const QMap<QString, qint64> scores = watch(state::gameHighScoresProvider);
    m_bunny->setCoat(watch(theme::bunnyCoatProvider));
    m_pop->setBest(bestOf(scores, GameKind::pop));
    m_dodge->setBest(bestOf(scores, GameKind::dodge));
}

void TitleCard::layoutColumn()
{
    const int inset = 16;
    const int space = 10;
    const int available = width() - 2 * inset;
    // Side by side the cards need 2 × 190 + 10 = 390 px, so with the insets the row appears from a
    // width of 422; anything narrower stacks them.
    const bool oneRow = available >= 2 * GameCard::kWidth + space;
    const int cardsWidth = oneRow ? 2 * GameCard::kWidth + space : GameCard::kWidth;
    const int cardsHeight = oneRow ? GameCard::kHeight : 2 * GameCard::kHeight + space;
    // Companion, gap, title, gap and cards: 208 px in one row, 336 stacked. In a pane 300 px high
    // the row starts at y 46, while the stack would start at -18 and is held at 16.
    const int total = 52 + 6 + 20 + 12 + cardsHeight;
    // Centred when it fits; from the top inset when it does not.
    int y = std::max(inset, (height() - total) / 2);
    m_bunny->setGeometry((width() - 52) / 2, y, 52, 52);
    y += 52 + 6;
    // Kept for paintEvent(), since the title is painted on this widget and has no child of its own
    // to move.
    m_titleY = y;
    y += 20 + 12;
    const int x = (width() - cardsWidth) / 2;
    m_pop->move(x, y);
    if (oneRow)
        m_dodge->move(x + GameCard::kWidth + space, y);
    else
        m_dodge->move(x, y + GameCard::kHeight + space);
    placeClose(m_close, width());
}

void TitleCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawGameText(p, QRectF(0, m_titleY, width(), 20), QStringLiteral("Pick a game"), gameFont(15, 700), white(0.9));
}

void TitleCard::resizeEvent(QResizeEvent*) { layoutColumn(); }

// ---- Redare Dev's display ----

PopHud::PopHud(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("PopHud"));
    m_close = new CloseButton(this);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(200);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_comboOpacity = v.toDouble();
        update();
    });
}

void PopHud::rebuild()
{
    m_score = watch(state::popGameProvider.select([](const state::PopGameScore& s) { return s.score; }));
    const int combo = watch(state::popGameProvider.select([](const state::PopGameScore& s) { return s.combo; }));
    const int bestCombo =
        watch(state::popGameProvider.select([](const state::PopGameScore& s) { return s.bestCombo; }));
    const std::optional<qint64> best = bestOf(watch(state::gameHighScoresProvider), GameKind::pop);
    m_stats = popStatsLine(best, bestCombo);
    const std::optional<QString> line = comboLine(combo);
    if (line)
        m_comboText = *line; // kept while it fades out
    const double target = line ? 1.0 : 0.0;
    // A fade already on its way to this target is left to finish. Without this test, each new
    // combo value during the fade in would start the 200 ms over and the line would lag behind the
    // streak.
    const bool heading = m_fade->state() == QAbstractAnimation::Running && m_fade->endValue().toDouble() == target;
    if (!heading && m_comboOpacity != target) {
        m_fade->stop();
        m_fade->setStartValue(m_comboOpacity);
        m_fade->setEndValue(target);
        m_fade->start();
    }
    update();
}

void PopHud::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHeader(p, width(), gameTitle(GameKind::pop), true);
    // The rows and gaps drawn below, 108 px in sum; change one and this must follow, or the column
    // is off centre. At height 200 it starts at 40 + (160 - 108) / 2 = 66.
    const double total = 42 + 16 + 10 + 18 + 6 + 16;
    double y = kHeader + std::max(0.0, (height() - kHeader - total) / 2);
    const double w = width();
    drawGameText(p, QRectF(0, y, w, 42), QString::number(m_score), gameFont(34, 800), Qt::white);
    y += 42;
    drawGameText(p, QRectF(0, y, w, 16), QStringLiteral("popped"), gameFont(11, 400), white(0.5));
    y += 16 + 10;
    if (m_comboOpacity > 0) {
        p.setOpacity(m_comboOpacity);
        drawGameText(p, QRectF(0, y, w, 18), m_comboText, gameFont(13, 700), QColor::fromRgba(0xFF9AD8FF));
        p.setOpacity(1);
    }
    // The combo's row keeps its height even when nothing is drawn in it, so the stats line does
    // not jump as the combo comes and goes.
    y += 18 + 6;
    drawGameText(p, QRectF(0, y, w, 16), m_stats, gameFont(11, 400), white(0.38));
}

void PopHud::resizeEvent(QResizeEvent*) { placeClose(m_close, width()); }

// ---- Zedoz Oraz's display ----

CompactHud::CompactHud(GameKind kind, QWidget* parent) : ConsumerWidget(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("CompactHud"));
    m_close = new CloseButton(this);
    m_hearts = new HeartsDisplay({}, 26, this);
    setMouseTracking(true);
}

QString CompactHud::pauseTooltip() const { return m_paused ? QStringLiteral("Resume") : QStringLiteral("Pause"); }

void CompactHud::rebuild()
{
    m_score = watch(state::dodgeSessionProvider.select([](const state::GameSessionState& s) { return s.score; }));
    const int hearts = watch(state::dodgeSessionProvider.select([](const state::GameSessionState& s) { return s.hearts; }));
    m_paused = watch(state::dodgeSessionProvider.select([](const state::GameSessionState& s) { return s.paused; }));
    m_over = watch(state::dodgeSessionProvider.select([](const state::GameSessionState& s) { return s.over; }));
    m_best = bestOf(watch(state::gameHighScoresProvider), m_kind);
    // A copy of the engine's hearts supplies the remaining fields, and the watched count then
    // overwrites `current`, so the display follows the provider's value.
    models::games::GameHearts shown = state::gameSessionOf(container()).engine().hearts;
    shown.current = hearts;
    m_hearts->setHearts(shown);
    // A first best score adds a 16 px row, and the hearts' size hint may differ, so the column is
    // laid out again and not just repainted.
    layoutColumn();
    update();
}

void CompactHud::layoutColumn()
{
    // The column is 130 px high, or 146 with a best. At height 240 without one, m_top is 75 and
    // the pause button's top is 75 + 130 - 40 = 165. paintEvent() steps through the same heights,
    // so the two must change together.
    const double total = 26 + 10 + 40 + (m_best ? 16 : 0) + 14 + 40;
    m_top = kHeader + std::max(0.0, (height() - kHeader - total) / 2);
    const QSize row = m_hearts->sizeHint();
    m_hearts->setGeometry((width() - row.width()) / 2, int(m_top), row.width(), row.height());
    m_pause = QRectF((width() - 40) / 2.0, m_top + total - 40, 40, 40);
    placeClose(m_close, width());
}

void CompactHud::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHeader(p, width(), gameTitle(m_kind), false);
    const double w = width();
    double y = m_top + 26 + 10;
    drawGameText(p, QRectF(0, y, w, 40), QString::number(m_score), gameFont(32, 800), Qt::white);
    y += 40;
    if (m_best)
        drawGameText(p, QRectF(0, y, w, 16), QStringLiteral("best ") + QString::number(*m_best), gameFont(11, 400),
                     white(0.38));
    // Once the run is over the button is dimmed, matching mouseReleaseEvent(), which then ignores
    // it. The opacity is not reset, so anything painted after the button would be dimmed too.
    p.setOpacity(m_over ? 0.38 : 1);
    p.setPen(Qt::NoPen);
    p.setBrush(argb(0xFFFF8A65, 0.22));
    p.drawEllipse(m_pause);
    paintGlyph(p, m_pause.adjusted(10, 10, -10, -10), Glyph(m_paused ? kPlayGlyph : kPauseGlyph),
               QColor::fromRgba(0xFFFFD2C2));
}

void CompactHud::resizeEvent(QResizeEvent*) { layoutColumn(); }

void CompactHud::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_over && m_pause.contains(event->position()))
        state::gameSessionOf(container()).togglePause();
}

bool CompactHud::event(QEvent* event)
{
    // The tip belongs to the button's square alone, which a tooltip set on the whole widget could
    // not express. Passing that square to showText() also lets Qt hide the tip when the pointer
    // leaves it.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (m_pause.contains(help->pos()))
            QToolTip::showText(help->globalPos(), pauseTooltip(), this, m_pause.toRect());
        else
            QToolTip::hideText();
        return true;
    }
    return ConsumerWidget::event(event);
}

// ---- the overlay ----

GameHubOverlay::GameHubOverlay(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("GameHubOverlay"));
}

void GameHubOverlay::rebuild()
{
    const std::optional<GameKind> active = watch(state::activeGameProvider);
    // The outer optional is empty until the first build; the inner one is empty for the title
    // card. This keeps a first run with no active game from looking like "nothing changed". Later
    // runs with the same game return here and keep the display with its running fade.
    if (m_shown && *m_shown == active)
        return;
    m_shown = active;
    delete m_content;
    if (!active)
        m_content = new TitleCard(this);
    else if (*active == GameKind::pop)
        m_content = new PopHud(this);
    else
        m_content = new CompactHud(*active, this);
    // A child created after its parent is on screen stays hidden until show() is called. The
    // geometry comes first so that it opens at the panel's size.
    m_content->setGeometry(rect());
    m_content->show();
}

void GameHubOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor::fromRgba(0xFF14121C));
    g.setColorAt(1, QColor::fromRgba(0xFF0B0A10));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

void GameHubOverlay::resizeEvent(QResizeEvent*)
{
    // The content is clipped to the panel's rounded corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    // The radius must equal the one in paintEvent(), or the mask would cut the painted corners or
    // leave gaps beside them. A mask has whole pixels only, and it also keeps clicks in the cut
    // corners from reaching the panel.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    if (m_content)
        m_content->setGeometry(rect());
}

} // namespace tavrin::widgets::games
