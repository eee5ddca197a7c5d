#pragma once

// The dashboard tiles that show one figure each (focused time, consistency,
// streaks, level, show-up stars, today's load, best day, last finished, the
// focus session and the second clock): a fixed card in the pill layout, fed
// by the figure holders. The second clock takes a tap: the next offset.

#include "models/dashboard/hero_layout.h"
#include "models/habits/habit_progress.h"
#include "widgets/hero/hero_painted_tile.h"
#include "widgets/hero/stat_pill.h"

#include <QSize>
#include <QStringList>

#include <optional>

namespace tavrin::widgets {

// The second clock's offsets in minutes, tapped through in this order; an
// offset off the cycle goes back to 0.
qint64 nextSecondClockOffset(qint64 minutes);

// What the clock adds for a stored offset: only the time of day shows, so
// whole days drop out (a stored offset of any size still draws a time).
qint64 clockShift(qint64 minutes);

// Today's load as the card shows it: "2.5h" below ten hours, "11h" from then.
QString loadHours(Duration load);

// The warning colour of an over-full day.
inline constexpr quint32 kWarningColor = 0xFFFFB4A2;

class HeroStatTile : public HeroPaintedTile {
    Q_OBJECT

public:
    explicit HeroStatTile(models::HeroTile tile, QWidget* parent = nullptr);
    models::HeroTile tile() const { return m_tile; }
    // Whether the kind is one of these cards.
    static bool shows(models::HeroTile tile);
    // The card's size: 128 × 66, 168 × 66 for the last finished task, 204 ×
    // 66 for the show-up stars.
    static QSize cardSize(models::HeroTile tile);

    // What the card shows, as last read.
    const StatPill& pill() const { return m_pill; }
    // The show-up card's three lines and its stars.
    const QStringList& lines() const { return m_lines; }
    const models::ShowUpProgress& showUp() const { return m_showUp; }
    // The last finished task's rating as "★" marks ("" without one).
    const QString& ratingStars() const { return m_stars; }

    QSize sizeHint() const override { return cardSize(m_tile); }

protected:
    void pull() override;
    void layOut() override;
    void paintContent(QPainter& p) override;

private:
    void cycleOffset();
    void paintShowUp(QPainter& p);
    void paintLastFinished(QPainter& p);

    models::HeroTile m_tile;
    StatPill m_pill;
    QStringList m_lines;
    models::ShowUpProgress m_showUp;
    QString m_stars;
    qint64 m_offset = 0;
};

} // namespace tavrin::widgets
