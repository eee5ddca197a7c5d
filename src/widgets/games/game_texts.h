#pragma once

// The words of the game hub, its cards, heads-up displays and banners,
// apart from the widgets that paint them.

#include "models/games/lane_faller_engine.h"
#include "state/workspace/shell_state.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::widgets::games {

QString gameTitle(state::GameKind kind);

// Redare Dev's stats line: the stored best and the longest run from ×2,
// joined by a spaced dot; empty when neither is there.
QString popStatsLine(std::optional<qint64> best, int bestCombo);
// "×4 combo"; none below 2 (the line is then hidden).
std::optional<QString> comboLine(int combo);

enum class HeartFill { full, half, outline };
// One icon per two half-hearts.
QList<HeartFill> heartFills(const models::games::GameHearts& hearts);

// What the game-over banner shows under the score.
struct BannerBest {
    bool badge = false;  // "NEW BEST"
    QString text;        // "NEW BEST", "Best 31" or empty
};
BannerBest bannerBest(bool isNewBest, std::optional<qint64> best);

struct GameCardTexts {
    QString title;
    QString tag;  // "ASMR" for Redare Dev
    QString description;
    QString footer;  // "Best 31", or the hint
    quint32 footerColor = 0;
    quint32 accent = 0;
    quint32 gradientFrom = 0;
    quint32 gradientTo = 0;
};
GameCardTexts gameCardTexts(state::GameKind kind, std::optional<qint64> best);

} // namespace tavrin::widgets::games
