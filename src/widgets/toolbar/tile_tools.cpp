/*
 * Adds the selected tile's controls to a ToolbarBuild while the bar rebuilds. What is read with
 * build.watch brings the next rebuild when it changes; the player is not a provider here, so
 * MediaPlaybackState listens to it and asks the bar for a rebuild itself. Taps run long after the
 * build that made them, so they hold a guarded pointer to the row and fetch the container again.
 * Layout changes are worked out from the layout at the moment of the tap and stored in one call.
 */
#include "widgets/toolbar/tile_tools.h"

#include "platform/reactive/provider_scope.h"
#include "state/settings/hero_layout_provider.h"
#include "theme/app_theme.h"
#include "widgets/hero/hero_tile_content.h"
#include "widgets/toolbar/block_faces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace tavrin::widgets {

using models::HeroTile;
using models::HeroTileState;
using state::MediaDisplayMode;
using state::MediaLoopMode;

namespace {

// Labels hold dashes and middle dots, so the literals are read as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }
IconGlyph glyph(char16_t code) { return iconGlyph(Glyph(code)); }

namespace cp {
constexpr char16_t arrowBack = 0xe5c4, openInFull = 0xf1ce, closeFullscreen = 0xf1cf, skipPrevious = 0xe045,
                   play = 0xe037, pause = 0xe034, skipNext = 0xe044, volumeOff = 0xe04f, volumeUp = 0xe050,
                   repeat = 0xe040, repeatOne = 0xe041, clear = 0xe14c, addCircle = 0xe148;
}

struct DisplayLook {
    const char* name;
    char16_t glyph;
};
// Indexed by int(MediaDisplayMode), so the rows must stand in the order of the enum. The assert
// below stops a mode without a row from building, but it compares counts only: the order is kept
// by hand.
constexpr DisplayLook kDisplayLooks[] = {
    {"Normal — dimmed behind the tiles", 0xe30c},
    {"Imax — full size, reframed to a real IMAX ratio", 0xe85b},
    {"Blur", 0xe3a5},
    {"Pixelated", 0xe3ec},
    {"CRT — scanlines and vignette", 0xe333},
    {"Black and white", 0xe3db},
    {"Sepia", 0xe3e3},
    {"Audio only — frame hidden", 0xe01d},
};
static_assert(std::size(kDisplayLooks) == state::kMediaDisplayModeCount);

// The 12 px added to the text's advance are the 6 px insets taken off each side when painting: an
// 80 px text makes a 92 px control and is drawn in exactly 80.
void addText(ToolbarBuild& build, const QString& key, const QString& text)
{
    QFont font = theme::AppTheme::bodyFont(12);
    const double width = QFontMetricsF(font).horizontalAdvance(text) + 12;
    build.add(std::make_shared<PaintedControl>(
        key, QSizeF(width, build.look().metrics->toolButtonSize),
        [text, font](QPainter& p, const QRectF& r, const ToolbarLook& look, bool) {
            p.setFont(font);
            p.setPen(QColor::fromRgba(look.colors.textMuted));
            p.drawText(r.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        }));
}

void addMediaLink(ToolbarBuild& build, std::function<void()> onTap)
{
    const QString text = s("Add a media");
    QFont font = theme::AppTheme::bodyFont(12);
    font.setWeight(QFont::DemiBold);
    // Left inset 8, glyph 14, gap 5, the text, right inset 8. The painter repeats these numbers,
    // so both change together: the text starts at 8 + 14 + 5 = 27, and a 70 px text makes a
    // control 105 px wide.
    const double width = 8 + 14 + 5 + QFontMetricsF(font).horizontalAdvance(text) + 8;
    build.add(std::make_shared<PaintedControl>(
        s("tile:addMedia"), QSizeF(width, build.look().metrics->toolButtonSize),
        [text, font](QPainter& p, const QRectF& r, const ToolbarLook& look, bool pressed) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(look.colors.accent, pressed ? 0.2 : 0.1));
            p.drawRoundedRect(r, 8, 8);
            const QColor ink = QColor::fromRgba(look.colors.accent);
            paintGlyph(p, QRectF(r.left() + 8, r.center().y() - 7, 14, 14), Glyph(cp::addCircle), ink);
            p.setFont(font);
            p.setPen(ink);
            p.drawText(r.adjusted(8 + 14 + 5, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
            p.restore();
        },
        text, std::move(onTap)));
}

void buildMediaControls(ToolbarBuild& build)
{
    ProviderContainer& c = build.container();
    const QList<state::MediaQueueItem> queue = build.watch(state::mediaPlayerControllerProvider);
    auto& controller = c.read(state::mediaPlayerControllerProvider.notifier());
    // The bar keeps this widget under its key between rebuilds, so its subscriptions last while
    // attach() is called again on each one.
    auto* media = build.widget<MediaPlaybackState>(s("tile:media"), [&build] { return new MediaPlaybackState(&build.row()); });
    // It has nothing to show, so it is listed with no width.
    build.add(std::make_shared<WidgetControl>(s("tile:media"), media, QSize(0, build.look().metrics->toolButtonSize)));
    // Attached before anything below reads it: play, scrub and mute take their faces from the
    // values copied here.
    media->attach(controller.ensurePlayer());

    QPointer<ToolbarRow> row(&build.row());
    // Wraps a controller method as a tap. The controller is looked up through the row when the tap
    // comes, not captured, and a tap after the row is gone does nothing.
    auto on = [row](void (state::MediaPlayerController::*method)()) -> std::function<void()> {
        return [row, method] {
            if (row)
                (ProviderScope::of(row).container().read(state::mediaPlayerControllerProvider.notifier()).*method)();
        };
    };
    // An empty queue has nothing to play, so the link stands in for all the controls that follow.
    if (queue.isEmpty()) {
        addMediaLink(build, [row] {
            if (row)
                state::pickAndOpenMedia(ProviderScope::of(row).container(), row->window());
        });
        return;
    }
    // Previous and next need at least two items in the queue.
    const bool several = queue.size() > 1;
    if (several)
        build.icon(s("tile:previous"), {glyph(cp::skipPrevious), s("Previous"), on(&state::MediaPlayerController::previous)});
    build.icon(s("tile:play"), {glyph(media->playing() ? cp::pause : cp::play), media->playing() ? s("Pause") : s("Play"),
                                on(&state::MediaPlayerController::playPause)});
    if (several)
        build.icon(s("tile:next"), {glyph(cp::skipNext), s("Next"), on(&state::MediaPlayerController::next)});
    QPointer<MediaPlaybackState> guard(media);
    // The track and the state are separate widgets, so the seek goes through a guarded pointer in
    // case the state is deleted first.
    auto* track = build.widget<MediaScrubTrack>(s("tile:scrub"), [&build, guard] {
        return new MediaScrubTrack(0, [guard](double f) {
            if (guard)
                guard->seekTo(f);
        }, &build.row());
    });
    // Set on each build rather than in the factory, because a kept track has to follow the theme
    // and the playback position.
    track->setHighlight(build.look().colors.highlight);
    track->setValue(scrubFraction(media->position(), media->duration()));
    build.add(std::make_shared<WidgetControl>(s("tile:scrub"), track, QSize(140, build.look().metrics->toolButtonSize)));
    // Mute is read from the volume alone: 0 shows Unmute, anything else Mute.
    const bool muted = media->volume() == 0;
    build.icon(s("tile:mute"), {glyph(muted ? cp::volumeOff : cp::volumeUp), muted ? s("Unmute") : s("Mute"),
                                on(&state::MediaPlayerController::toggleMute)});
    const MediaLoopMode loop = controller.loopMode();
    ToolIcon loopIcon{glyph(loop == MediaLoopMode::single ? cp::repeatOne : cp::repeat), loopTooltip(loop),
                      [row, cycle = on(&state::MediaPlayerController::cycleLoop)] {
                          // Cycled first, so the rebuild asked for next reads the new mode.
                          cycle();
                          // The mode is not the queue: ask for the new face.
                          if (row)
                              if (auto* bar = qobject_cast<ConsumerWidget*>(row->parentWidget()))
                                  bar->requestRebuild();
                      }};
    loopIcon.active = loop != MediaLoopMode::none;
    build.icon(s("tile:loop"), loopIcon);
    // Watched, so the tap's own write brings the new face, with no request as for the loop. The
    // tap steps on from the mode this build showed.
    const MediaDisplayMode mode = build.watch(state::mediaDisplayModeProvider);
    ToolIcon look{glyph(kDisplayLooks[int(mode)].glyph), displayModeTooltip(mode), [row, mode] {
                      if (row)
                          ProviderScope::of(row).container().read(state::mediaDisplayModeProvider.notifier())
                              .set(state::nextDisplayMode(mode));
                  }};
    look.active = mode != MediaDisplayMode::normal;
    build.icon(s("tile:look"), look);
    build.icon(s("tile:clear"), {glyph(cp::clear), s("Clear"), on(&state::MediaPlayerController::clear)});
}

} // namespace

// The casts matter: whole-number division would give 0 until the end. 30000 of 120000 ms gives
// 0.25, a position past the end gives 1, and a negative duration counts as 0 does.
double scrubFraction(qint64 positionMs, qint64 durationMs)
{
    if (durationMs <= 0)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

QString loopTooltip(MediaLoopMode mode)
{
    // Each text names the present mode and what the next tap brings. The last mode leaves the
    // switch and takes the final return, so every path returns a text.
    switch (mode) {
    case MediaLoopMode::none:
        return s("Loop off · tap to loop all");
    case MediaLoopMode::loop:
        return s("Looping all · tap for one");
    case MediaLoopMode::single:
        break;
    }
    return s("Looping this one · tap for off");
}

QString displayModeLookName(MediaDisplayMode mode)
{
    // A value outside the table reads as its nearest end: with eight rows, -1 gives the first name
    // and 8 the last.
    return s(kDisplayLooks[std::clamp(int(mode), 0, state::kMediaDisplayModeCount - 1)].name);
}

QString displayModeTooltip(MediaDisplayMode mode)
{
    return displayModeLookName(mode) + s(" — tap for the next look");
}

void buildTileTools(ToolbarBuild& build)
{
    const std::optional<HeroTile> tile = build.watch(state::heroSelectedTileProvider);
    if (!tile)
        return;
    const models::HeroLayout layout = build.watch(state::heroLayoutProvider);
    const bool icon = layout.stateOf(*tile) == HeroTileState::icon;
    QPointer<ToolbarRow> row(&build.row());
    // Null once the row is gone; each tap checks it before touching a provider.
    auto container = [row]() -> ProviderContainer* { return row ? &ProviderScope::of(row).container() : nullptr; };

    build.icon(s("tile:done"), {glyph(cp::arrowBack), s("Done"), [container] {
                                    // The bar watches this provider too, so clearing it makes the
                                    // bar choose its group again.
                                    if (ProviderContainer* c = container())
                                        c->read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
                                }});
    build.divider();
    if (*tile == HeroTile::ambientVideo)
        buildMediaControls(build);
    else
        addText(build, s("tile:name"), heroTileName(*tile));
    build.icon(s("tile:size"),
               {glyph(icon ? cp::openInFull : cp::closeFullscreen), icon ? s("Show it full size") : s("Shrink to an icon"),
                [container, tile = *tile, icon] {
                    ProviderContainer* c = container();
                    if (!c)
                        return;
                    // The direction was fixed when the button was built, but the layout is read
                    // now, so changes made since then are kept. The state is set before autoPlace,
                    // which therefore places the tile in its new form.
                    const models::HeroLayout now = c->read(state::heroLayoutProvider);
                    const models::HeroLayout next =
                        now.setState(tile, icon ? HeroTileState::full : HeroTileState::icon)
                            .autoPlace(c->read(state::heroTileSizesProvider), c->read(state::heroCanvasWidthProvider));
                    storeHeroLayout(*c, next);
                }});
    build.icon(s("tile:dock"), {iconGlyph(Glyph::deleteBin), s("Dock"), [container, tile = *tile] {
                                    ProviderContainer* c = container();
                                    if (!c)
                                        return;
                                    // The tile was copied into the tap, so clearing the selection
                                    // afterwards does not affect what is docked.
                                    storeHeroLayout(*c, c->read(state::heroLayoutProvider).dock(tile));
                                    c->read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
                                }});
}

// ---- the media controls' state ----

MediaPlaybackState::MediaPlaybackState(QWidget* row) : QWidget(row)
{
    // A child of the row could otherwise take clicks meant for the controls.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MediaPlaybackState::attach(std::shared_ptr<state::MediaPlayer> player)
{
    // Every rebuild of the media controls comes through here; without this each one would
    // subscribe afresh.
    if (player == m_player)
        return;
    // Cancelled before the swap, so the old player's values cannot land among the new one's.
    m_positions.cancel();
    m_durations.cancel();
    m_playingChanges.cancel();
    m_volumes.cancel();
    m_player = std::move(player);
    if (!m_player)
        return;
    m_position = m_player->position();
    m_duration = m_player->duration();
    m_playing = m_player->playing();
    m_volume = m_player->volume();
    // The streams replay their latest value at once: no rebuild for those.
    m_attaching = true;
    QPointer<MediaPlaybackState> self(this);
    m_positions = m_player->positions().listen([self](const qint64& v) {
        if (self) {
            self->m_position = v;
            self->changed();
        }
    });
    m_durations = m_player->durations().listen([self](const qint64& v) {
        if (self) {
            self->m_duration = v;
            self->changed();
        }
    });
    m_playingChanges = m_player->playingChanges().listen([self](const bool& v) {
        if (self) {
            self->m_playing = v;
            self->changed();
        }
    });
    m_volumes = m_player->volumes().listen([self](const int& v) {
        if (self) {
            self->m_volume = v;
            self->changed();
        }
    });
    m_attaching = false;
}

// The reverse of scrubFraction: 0.25 of 120000 ms seeks to 30000, rounded to the nearest
// millisecond. Fractions outside 0..1 go to the start or the end.
void MediaPlaybackState::seekTo(double fraction) const
{
    if (!m_player || m_duration <= 0)
        return;
    m_player->seek(qint64(std::llround(double(m_duration) * std::clamp(fraction, 0.0, 1.0))));
}

// The parent is the row and the row's parent is the bar. Under any other parent the cast gives
// null and nothing is asked for.
void MediaPlaybackState::changed()
{
    if (m_attaching)
        return;
    if (auto* row = parentWidget())
        if (auto* bar = qobject_cast<ConsumerWidget*>(row->parentWidget()))
            bar->requestRebuild();
}

} // namespace tavrin::widgets
