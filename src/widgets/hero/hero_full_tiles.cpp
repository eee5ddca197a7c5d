/*
 * Chooses and builds the widget that fills a tile in its full form. The kinds are tested one after
 * another and the first match returns, so a test placed earlier wins over later ones; what matches
 * nothing gets a HeroFullTile.
 */
#include "widgets/hero/hero_full_tiles.h"

#include "widgets/hero/daily_note_tile.h"
#include "widgets/hero/day_brief_panel.h"
#include "widgets/hero/habits_tile.h"
#include "widgets/hero/hero_list_tiles.h"
#include "widgets/hero/hero_openers.h"
#include "widgets/hero/hero_stat_tiles.h"
#include "widgets/hero/hero_tile_content.h"
#include "widgets/hero/pin_board.h"
#include "widgets/hero/quote_tile.h"
#include "widgets/hero/stat_pill.h"
#include "widgets/hero/timer_pill.h"
#include "widgets/hero/unscheduled_tray.h"

namespace tavrin::widgets {

using models::HeroTile;

// Returns a new widget without a parent on each call, so the caller has to give it one or delete
// it.
QWidget* makeFullTileContent(HeroTile tile)
{
    if (tile == HeroTile::timer)
        return new StatPillShell(new TimerPill, StatPillShell::kStandard.width(), StatPillShell::kStandard.height());
    if (HeroStatTile::shows(tile)) {
        // The shell takes its size from the tile's kind here, not from kStandard as for the timer.
        const QSize size = HeroStatTile::cardSize(tile);
        return new StatPillShell(new HeroStatTile(tile), size.width(), size.height());
    }
    if (HeroListTile::shows(tile))
        return new HeroListTile(tile);
    if (HeroOpenerTile::shows(tile))
        return new HeroOpenerTile(tile);
    if (tile == HeroTile::nowNext)
        return new NowNextTile;
    if (tile == HeroTile::unscheduled)
        return new UnscheduledTray;
    if (tile == HeroTile::dailyNote)
        return new DailyNoteTile;
    if (tile == HeroTile::habits)
        return new HabitsTile;
    if (tile == HeroTile::pins)
        return new PinBoard;
    if (tile == HeroTile::quotes)
        return new StatPillShell(new QuoteTile);
    if (HeroRetiredTile::shows(tile)) {
        auto* card = new HeroRetiredTile(tile);
        // Of the retired kinds, these two sit in a shell of the standard size; the others are
        // returned bare.
        if (tile == HeroTile::backupNudge || tile == HeroTile::storage)
            return new StatPillShell(card, StatPillShell::kStandard.width(), StatPillShell::kStandard.height());
        return card;
    }
    return new HeroFullTile(tile);
}

} // namespace tavrin::widgets
