/*
 * Supplies the parts the game views share: text helpers, a round close button, the paused layer
 * and the game-over panel. All of them paint by hand, with sizes and positions worked out in the
 * paint code. The game-over panel combines the engine's score with a best score watched from a
 * provider and a new-best flag set by its owner. Its button is just a painted rectangle,
 * remembered during painting so that a mouse release can be tested against it.
 */
#include "widgets/games/game_chrome.h"

#include "platform/reactive/provider_scope.h"
#include "state/companion/game_session.h"
#include "state/companion/pop_game.h"
#include "widgets/games/game_texts.h"
#include "widgets/theme/icon_font.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrin::widgets::games {

QFont gameFont(double pixelSize, int weight)
{
    QFont font;
    // QFont does not accept a pixel size of zero or less, so small results are raised to 1: 0.3
    // rounds to 0 and becomes 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Leaves the font and pen set on the painter. Code that draws a shape afterwards has to choose its
// own pen, or the shape gets an outline in the text colour.
void drawGameText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment align)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, int(align) | Qt::TextSingleLine, text);
}

CloseButton::CloseButton(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GameCloseButton"));
    setToolTip(QStringLiteral("Close"));
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

void CloseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 20));
        // The hover disc is inset by 2 px on each side, which keeps its smooth edge within the
        // widget.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    // Half of 18 is 9, so the icon sits centred whatever the button's size.
    const QRectF icon(QRectF(rect()).center() - QPointF(9, 9), QSizeF(18, 18));
    paintGlyph(p, icon, Glyph::close, QColor(255, 255, 255, qRound(0.6 * 255)));
}

// Acts on release and only inside the button, so a press can be taken back by dragging off before
// letting go.
void CloseButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        state::closeGames(ProviderScope::of(this).container());
}

void CloseButton::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void CloseButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

PausedBanner::PausedBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PausedBanner"));
    // The layer covers the board, but mouse events pass through to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PausedBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.55 * 255)));
    const QPointF c = QRectF(rect()).center();
    drawGameText(p, QRectF(0, c.y() - 28, width(), 30), QStringLiteral("Paused"), gameFont(22, 600), Qt::white);
    drawGameText(p, QRectF(0, c.y() + 4, width(), 18), QStringLiteral("Space to resume"), gameFont(12, 400),
                 QColor(255, 255, 255, qRound(0.54 * 255)));
}

GameOverBanner::GameOverBanner(const models::games::LaneFallerEngine& engine, std::function<void()> playAgain,
                               QWidget* parent)
    : ConsumerWidget(parent), m_engine(engine), m_playAgain(std::move(playAgain))
{
    setObjectName(QStringLiteral("GameOverBanner"));
    setCursor(Qt::ArrowCursor);
}

void GameOverBanner::setNewBest(bool isNewBest)
{
    // An unchanged flag causes no repaint, so the owner can pass it on every rebuild.
    if (isNewBest == m_newBest)
        return;
    m_newBest = isNewBest;
    update();
}

void GameOverBanner::rebuild()
{
    // Watching the scores keeps the best line up to date. A missing entry becomes an empty
    // optional, which keeps "no best yet" apart from a best of 0.
    const QMap<QString, qint64> scores = watch(state::gameHighScoresProvider);
    const auto it = scores.constFind(state::toName(state::GameKind::dodge));
    m_best = it == scores.cend() ? std::nullopt : std::optional<qint64>(*it);
    update();
}

void GameOverBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.74 * 255)));
    const BannerBest best = bannerBest(m_newBest, m_best);
    // The column's height: title, score, "SCORE", the best line, the button.
    const double bestHeight = best.badge ? 10 + 24 : best.text.isEmpty() ? 0 : 8 + 18;
    // The total is 148 without a best line, 174 with plain text and 182 with the badge; at height
    // 300 the badge layout starts at y = 59. These numbers repeat the steps added to y below, so a
    // change in one place needs the same change in the other, or the column is no longer centred.
    const double total = 28 + 10 + 40 + 2 + 14 + bestHeight + 18 + 36;
    double y = (height() - total) / 2;
    const double w = width();
    drawGameText(p, QRectF(0, y, w, 28), QStringLiteral("Out of hearts"), gameFont(22, 700), Qt::white);
    y += 28 + 10;
    drawGameText(p, QRectF(0, y, w, 40), QString::number(m_engine.score), gameFont(40, 800), Qt::white);
    y += 40 + 2;
    QFont small = gameFont(10, 700);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    drawGameText(p, QRectF(0, y, w, 14), QStringLiteral("SCORE"), small, QColor(255, 255, 255, qRound(0.38 * 255)));
    y += 14;
    if (best.badge) {
        y += 10;
        QFont badge = gameFont(11, 800);
        // The spacing is set before the text is measured, as it adds to the width the badge has to
        // hold.
        badge.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
        const double textWidth = QFontMetricsF(badge).horizontalAdvance(best.text);
        // The box leaves 10 px on either side of the text. The corner radius of 12 is half its
        // height and gives round ends, as 18 does for the 36 px button.
        const QRectF box((w - textWidth - 20) / 2, y, textWidth + 20, 24);
        QColor gold = QColor::fromRgba(0xFFFFD93D);
        QColor fill = gold;
        fill.setAlphaF(0.18);
        QColor border = gold;
        border.setAlphaF(0.7);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 12, 12);
        drawGameText(p, box, best.text, badge, gold);
        y += 24;
    } else if (!best.text.isEmpty()) {
        y += 8;
        drawGameText(p, QRectF(0, y, w, 18), best.text, gameFont(13, 400), QColor(255, 255, 255, qRound(0.54 * 255)));
        y += 18;
    }
    y += 18;
    const QFont label = gameFont(14, 600);
    const double labelWidth = QFontMetricsF(label).horizontalAdvance(QStringLiteral("Play again"));
    // Stored for mouseReleaseEvent(), so the clickable area is the one last painted and follows
    // changes in size or in the best line.
    m_button = QRectF((w - labelWidth - 40) / 2, y, labelWidth + 40, 36);
    // Clears the pen left by the text drawing above, which would otherwise outline the button.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFFF8A65));
    p.drawRoundedRect(m_button, 18, 18);
    drawGameText(p, m_button, QStringLiteral("Play again"), label, QColor::fromRgba(0xFF1A1014));
}

// The rest of the panel does not react to a click, and an empty callback makes the button do
// nothing.
void GameOverBanner::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_button.contains(event->position()) && m_playAgain)
        m_playAgain();
}

} // namespace tavrin::widgets::games
