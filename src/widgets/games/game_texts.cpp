/*
 * Turns game values into the strings, heart states and card colours that widgets show. The
 * functions keep no state, and an absent best score leads to a shorter line, a hint or an empty
 * text rather than a zero.
 */
#include "widgets/games/game_texts.h"

#include <QStringList>

namespace tavrin::widgets::games {

QString gameTitle(state::GameKind kind)
{
    return kind == state::GameKind::pop ? QStringLiteral("Redare Dev") : QStringLiteral("Zedoz Oraz");
}

QString popStatsLine(std::optional<qint64> best, int bestCombo)
{
    QStringList parts;
    // The test is for presence, so a stored best of 0 is still shown. With best 31 and a run of 4
    // both parts are joined; with one part no dot appears.
    if (best)
        parts.append(QStringLiteral("best ") + QString::number(*best));
    if (bestCombo >= 2)
        parts.append(QStringLiteral("longest run ×") + QString::number(bestCombo));
    return parts.join(QStringLiteral("  ·  "));
}

std::optional<QString> comboLine(int combo)
{
    if (combo < 2)
        return std::nullopt;
    return QStringLiteral("×") + QString::number(combo) + QStringLiteral(" combo");
}

QList<HeartFill> heartFills(const models::games::GameHearts& hearts)
{
    QList<HeartFill> fills;
    // Counts are in half-hearts. With current 3 and max 6, whole is 1: the first icon is full, the
    // second is half if hasHalfHeart() says so, and the third is an outline.
    const int whole = hearts.current / 2;
    for (int i = 0; i < hearts.max / 2; ++i) {
        if (i < whole)
            fills.append(HeartFill::full);
        else if (i == whole && hearts.hasHalfHeart())
            fills.append(HeartFill::half);
        else
            fills.append(HeartFill::outline);
    }
    return fills;
}

BannerBest bannerBest(bool isNewBest, std::optional<qint64> best)
{
    // A new best wins over the stored number, so the banner never shows both.
    if (isNewBest)
        return {true, QStringLiteral("NEW BEST")};
    if (best)
        return {false, QStringLiteral("Best ") + QString::number(*best)};
    return {};
}

GameCardTexts gameCardTexts(state::GameKind kind, std::optional<qint64> best)
{
    const bool pop = kind == state::GameKind::pop;
    GameCardTexts t;
    t.title = gameTitle(kind);
    t.tag = pop ? QStringLiteral("ASMR") : QString();
    t.description = pop ? QStringLiteral("Pop soap bubbles. Nothing to lose, just the sound.")
                        : QStringLiteral("Blocks come at you. Three hearts. Keep moving.");
    // A stored best replaces the control hint in the footer, and the footer colour changes with
    // it.
    if (best) {
        t.footer = QStringLiteral("Best ") + QString::number(*best);
        t.footerColor = 0xFFFFD93D;
    } else {
        t.footer = pop ? QStringLiteral("click, drag or space to pop") : QStringLiteral("↑ ↓ to move · space to pause");
        t.footerColor = 0x66FFFFFF;
    }
    t.accent = pop ? 0xFF9AD8FF : 0xFFFF8A65;
    t.gradientFrom = pop ? 0xFF2A2F55 : 0xFF3A2420;
    t.gradientTo = pop ? 0xFF3A2650 : 0xFF2A1A22;
    return t;
}

} // namespace tavrin::widgets::games
