/*
 * Paints two groups of dashboard contents: openers, with a glyph beside a title and a status, and
 * cards for retired kinds, which are a stat pill or a centred notice with a hint. In both, pull()
 * turns provider values into members and paintContent() draws only from those. The media opener
 * also keeps a subscription to the player, whose play and pause changes ask for another rebuild
 * and so another pull(). The backup card alone has a tap target, which starts an export of every
 * task.
 */
#include "widgets/hero/hero_openers.h"

#include "exchange/export_service.h"
#include "platform/base/async.h"
#include "platform/text/laid_out_text.h"
#include "state/atmosphere/media_player.h"
#include "state/read_models/insight_providers.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/app_stats_provider.h"
#include "state/workspace/moodboard_state.h"
#include "theme/app_colors.h"
#include "widgets/hero/hero_stat_tiles.h"
#include "widgets/hero/hero_tile_content.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using models::HeroTile;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kPauseCircle = Glyph(0xe035);
constexpr Glyph kPlayCircle = Glyph(0xe038);
constexpr Glyph kMediaEmpty = Glyph(0xe63a);

// Reads every task, saves them as JSON where the user picks, and notes the
// export when a file was written.
Task<void> exportEverything(std::shared_ptr<state::TaskRepository> repo)
{
    // The repository comes in by value, so the coroutine holds its own share of it and keeps it
    // alive across the awaits, even if the tile that started the export is gone by then.
    QList<data::TaskBlock> tasks = co_await repo->getAllBlocks();
    const std::optional<QString> path = co_await exchange::ExportService::exportToFile(std::move(tasks), exchange::ExportFormat::json);
    if (path)
        co_await repo->recordExport();
}

} // namespace

// ---- openers ----

HeroOpenerTile::HeroOpenerTile(HeroTile tile, QWidget* parent) : HeroPaintedTile(parent), m_tile(tile)
{
    setObjectName(QStringLiteral("HeroOpenerTile"));
    // Every click belongs to the placed tile: it opens what this names.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool HeroOpenerTile::shows(HeroTile tile)
{
    // Matches the cases in pull(); another kind would leave the glyph, title and status at their
    // defaults.
    return tile == HeroTile::moodboard || tile == HeroTile::games || tile == HeroTile::ambientVideo;
}

QSize HeroOpenerTile::sizeHint() const
{
    // The wider of the two texts sets the width. With a text of 60 the tile is 12 + 16 + 9 + 60 +
    // 12 = 109 wide and 48 high. The fonts must be the ones paintContent() uses.
    const double text = std::max(QFontMetricsF(pill_font::body(12, 600)).horizontalAdvance(m_title),
                                 QFontMetricsF(pill_font::body(10)).horizontalAdvance(m_status));
    return {int(std::ceil(12 + 16 + 9 + text + 12)), 10 + 15 + 13 + 10};
}

void HeroOpenerTile::follow(std::shared_ptr<state::MediaPlayer> player)
{
    // pull() calls this again after each play or pause change, mostly with the same player.
    // Returning here keeps the subscription from being cancelled and renewed from within its own
    // notification.
    if (player == m_player)
        return;
    // The old subscription ends before the player is exchanged, so the previous player can no
    // longer cause rebuilds.
    m_playing.cancel();
    m_player = std::move(player);
    if (!m_player)
        return;
    // The callback holds a guarded pointer, which turns null if the tile is destroyed first. It
    // ignores the value it is sent, as pull() asks the player itself.
    QPointer<HeroOpenerTile> self(this);
    m_playing = m_player->playingChanges().listen([self](const bool&) {
        if (self)
            self->requestRebuild();
    });
}

void HeroOpenerTile::pull()
{
    switch (m_tile) {
    case HeroTile::moodboard: {
        const qsizetype n = watch(state::boardItemsProvider).valueOr({}).size();
        m_glyph = heroTileGlyph(m_tile);
        m_title = s("Moodboard");
        // Gives "double-click to open" for 0, "1 thing on it" for 1 and "3 things on it" for 3.
        m_status = n == 0 ? s("double-click to open")
                          : QString::number(n) + s(" thing") + (n == 1 ? QString() : s("s")) + s(" on it");
        break;
    }
    case HeroTile::games:
        m_glyph = heroTileGlyph(m_tile);
        m_title = s("Games");
        m_status = s("click to play");
        break;
    case HeroTile::ambientVideo: {
        const QList<state::MediaQueueItem> queue = watch(state::mediaPlayerControllerProvider);
        if (queue.isEmpty()) {
            // With nothing queued the tile lets go of both the player and its subscription.
            follow(nullptr);
            m_glyph = kMediaEmpty;
            m_title = s("No media set");
            m_status = s("double-click to add");
            break;
        }
        // The player is asked for only once something is queued. Without one, the tile reads as
        // paused.
        follow(read(state::mediaPlayerControllerProvider.notifier()).ensurePlayer());
        const bool playing = m_player && m_player->playing();
        m_glyph = playing ? kPauseCircle : kPlayCircle;
        m_title = s("Media");
        m_status = playing ? s("playing") : s("paused");
        break;
    }
    default: break;
    }
    // The texts decide the width in sizeHint(), so the layout has to ask for it again.
    updateGeometry();
}

void HeroOpenerTile::paintContent(QPainter& p)
{
    const theme::TavrixColors& c = colors();
    const double column = 15 + 13;
    // Centres the two text rows, 28 high together; in the hinted height of 48 they start at 10.
    const double top = (height() - column) / 2;
    paintGlyph(p, QRectF(12, (height() - 16) / 2.0, 16, 16), m_glyph, theme::withOpacity(c.glassInk, 0.85));
    // The same 12, 16 and 9 as in sizeHint(). Narrower than 49, the tile leaves no room for text
    // and the width stops at 0.
    const double left = 12 + 16 + 9, w = std::max(0.0, width() - left - 12);
    drawLine(p, QRectF(left, top, w, 15), m_title, pill_font::body(12, 600), theme::withOpacity(c.glassInk, 0.92));
    drawLine(p, QRectF(left, top + 15, w, 13), m_status, pill_font::body(10), theme::withOpacity(c.glassInk, 0.6));
}

// ---- retired kinds ----

HeroRetiredTile::HeroRetiredTile(HeroTile tile, QWidget* parent) : HeroPaintedTile(parent), m_tile(tile)
{
    setObjectName(QStringLiteral("HeroRetiredTile"));
    // The two pill kinds have a fixed size. sizeHint() and paintContent() test for the same pair,
    // so the three places must change together.
    if (tile == HeroTile::backupNudge || tile == HeroTile::storage)
        setFixedSize(StatPillShell::kStandard);
}

bool HeroRetiredTile::shows(HeroTile tile) { return models::HeroTileX::isRetired(tile); }

QSize HeroRetiredTile::sizeHint() const
{
    if (m_tile == HeroTile::backupNudge || m_tile == HeroTile::storage)
        return StatPillShell::kStandard;
    return {240, 8 + 30 + 4 + 14 + 8};
}

void HeroRetiredTile::pull()
{
    // Starts from a blank pill, so nothing set by an earlier pull stays behind.
    m_pill = {};
    m_pill.glyph = heroTileGlyph(m_tile);
    switch (m_tile) {
    case HeroTile::backupNudge: {
        const auto row = watch(state::appStatsProvider);
        // A row that has not loaded, a missing row and a row without an export date all end up as
        // no date, shown as "Never".
        const std::optional<DateTime> last = row.hasValue() && row.value() ? row.value()->lastExportedAt : std::nullopt;
        const qint64 days = last ? DateTime::now().difference(*last).inDays() : 0;
        m_pill.label = s("BACKUP");
        m_pill.value = !last ? s("Never") : days == 0 ? s("Today") : QString::number(days) + s("d ago");
        m_pill.caption = s("tap to export");
        // Plain figures, warm when no export is recent.
        m_pill.plainFigures = true;
        // The colour turns to the warning from day 14 on: 13 days still shows in the text colour.
        m_pill.valueColor = theme::color(!last || days > 13 ? kWarningColor : colors().text);
        break;
    }
    case HeroTile::storage: {
        const auto usage = watch(state::voiceStorageProvider);
        m_pill.label = s("VOICE FILES");
        // Until the usage is known, the pill shows a dash and no caption.
        m_pill.value = usage.hasValue() ? hero_text::bytes(usage.value().bytes) : s("—");
        m_pill.caption = usage.hasValue() ? QString::number(usage.value().files) + s(" on disk") : QString();
        break;
    }
    case HeroTile::friends:
        m_notice = s("nobody yet. anyone who writes to you shows up here.");
        m_hint = s("reach somebody anywhere with @@their-name");
        break;
    case HeroTile::phone:
        m_notice = s("open a clan and everyone in it shows up here.");
        m_hint = s("calling is a clan thing — one person is @@name");
        break;
    case HeroTile::teamStatus:
        m_notice = s("open a clan to see what everyone is up to.");
        m_hint = s("type your own with: status <what you are doing>");
        break;
    default: break;
    }
}

void HeroRetiredTile::layOut()
{
    if (m_tile != HeroTile::backupNudge)
        return;
    // The target covers the whole card. It is added again at each relayout, so it follows a
    // resize. The repository is looked up when the card is tapped, not when the target is laid
    // out.
    addHit(QStringLiteral("export"), QRectF(rect()), {}, [this] {
        fireAndLog(s("exporting a backup"), exportEverything(container().read(state::taskRepositoryProvider)));
    });
}

void HeroRetiredTile::paintContent(QPainter& p)
{
    const theme::TavrixColors& c = colors();
    if (m_tile == HeroTile::backupNudge || m_tile == HeroTile::storage) {
        m_pill.paint(p, QRectF(rect()), c);
        return;
    }
    const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
    QFont main = pill_font::body(11);
    QFont hint = pill_font::body(10);
    hint.setItalic(true);
    p.setPen(theme::color(c.textMuted));
    p.setFont(main);
    // The lower 18 are kept for the hint, 14 high with a gap of 4. In the hinted 240 by 64 the box
    // is 224 by 48, the notice gets 30 and the hint runs from 42 to 56.
    const QRectF top(box.left(), box.top(), box.width(), box.height() - 18);
    p.drawText(top, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, m_notice);
    p.setFont(hint);
    drawLaidOutText(p, QRectF(box.left(), top.bottom() + 4, box.width(), 14), Qt::AlignCenter | Qt::TextSingleLine,
                    elidedTo(m_hint, hint, box.width()));
}

} // namespace tavrin::widgets
