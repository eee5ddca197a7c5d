/*
 * Supplies the small and large forms of a dashboard tile, the frame that holds one of them, and
 * the short texts they print. HeroTileContent builds a form from its placement's state and wraps
 * it in glass. The icon form caches a glance figure in rebuild() and paints it under the glyph. A
 * tap doesn't swap the form directly: it stores a new layout, and the frame builds the other form
 * once setPlacement() brings the changed state.
 */
#include "widgets/hero/hero_tile_content.h"

#include "models/time/formatting.h"
#include "platform/base/async.h"
#include "platform/text/laid_out_text.h"
#include "state/atmosphere/media_player.h"
#include "state/read_models/insight_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_focus.h"
#include "state/repository/task_repository_insights.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/app_stats_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "state/workspace/focus_timer.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/task_streams.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/hero/hero_full_tiles.h"
#include "widgets/hero/hero_glass.h"
#include "widgets/timeline/chrome_support.h"
#include "widgets/timeline/timeline_painters.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <iterator>

namespace tavrin::widgets {

using models::HeroTile;
using models::HeroTileState;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// One row of the table below, found by using the kind's enum value as the index.
struct KindFace {
    const char* title;
    char16_t glyph;
};

// In kind order: the title and the glyph of each kind.
constexpr KindFace kKinds[] = {
    {"Timer", 0xe425},           {"Focused time", 0xe88b},   {"Consistency", 0xeb58},    {"Daily streak", 0xea0b},
    {"Task streaks", 0xef55},    {"Level", 0xea3f},          {"Showed up", 0xe838},      {"Pinned notes", 0xf10d},
    {"Now and next", 0xe1c4},    {"Unscheduled", 0xe156},    {"On this day", 0xe889},    {"Today's load", 0xe836},
    {"Kept postponing", 0xe0b2}, {"Trend", 0xe6e1},          {"Activity grid", 0xe9b0},  {"Recent activity", 0xe8b0},
    {"By lane", 0xe0b6},         {"Personal best", 0xea23},  {"Last finished", 0xe86c},  {"Focus session", 0xe918},
    {"Second clock", 0xe8b5},    {"Backup", 0xe2c3},         {"Storage", 0xe1c2},        {"Today's note", 0xe430},
    {"Moodboard", 0xe99b},       {"Media", 0xe63a},          {"Quotes", 0xe244},         {"Games", 0xea28},
    {"Habits", 0xeb7b},          {"Friends", 0xe7fb},        {"Phone", 0xe0cd},          {"Status", 0xe0ca},
};
// Catches a missing or extra row when the kinds change. It can't catch rows in the wrong order,
// which would give tiles each other's title and glyph.
static_assert(std::size(kKinds) == models::kHeroTileCount);

// Gives null for a value outside the table, such as a bad cast from a number. Callers turn that
// into an empty name or a stand-by glyph.
const KindFace* faceOf(HeroTile tile)
{
    const int i = int(tile);
    return i >= 0 && i < models::kHeroTileCount ? &kKinds[i] : nullptr;
}

// Having no value, instead of "0", makes the icon form draw its glyph alone and centre it.
std::optional<QString> countOrNone(qint64 n)
{
    if (n <= 0)
        return std::nullopt;
    return QString::number(n);
}

// Rounds half away from zero, as the figures of the tiles do.
qint64 roundAway(double v) { return qint64(std::round(v)); }

} // namespace

// Takes the layout by value and moves it on, so a caller that passes a copy keeps its own.
void storeHeroLayout(ProviderContainer& c, models::HeroLayout layout)
{
    fireAndLog(s("storing the dashboard layout"), c.read(state::taskRepositoryProvider)->setHeroLayout(std::move(layout)));
}

QString heroTileName(HeroTile tile)
{
    const KindFace* face = faceOf(tile);
    return face ? s(face->title) : QString();
}

Glyph heroTileGlyph(HeroTile tile)
{
    const KindFace* face = faceOf(tile);
    return Glyph(face ? face->glyph : 0xe5d3);
}

namespace hero_text {

// Picks the unit by size: 45 minutes print "45m", 150 print "2.5h", and 630 make 10.5 and print
// "11h". A missing duration and an exact zero both give "0h".
QString hours(std::optional<Duration> duration)
{
    if (!duration || *duration == Duration::zero())
        return s("0h");
    const qint64 m = duration->inMinutes();
    const double h = double(m) / 60.0;
    // The absolute value keeps short negative durations in minutes too: -30 prints "-30m".
    if (std::abs(h) < 1)
        return QString::number(m) + u'm';
    if (h >= 10)
        return QString::number(roundAway(h)) + u'h';
    return QString::number(h, 'f', 1) + u'h';
}

// 1023 prints "1023B", 1536 is 1.5 units of 1024 and prints "2KB", and 1572864 prints "1.5MB". MB
// is the largest unit, so bigger counts just get longer numbers.
QString bytes(qint64 count)
{
    if (count < 1024)
        return QString::number(count) + u'B';
    if (count >= 1048576)
        return QString::number(double(count) / 1048576.0, 'f', 1) + s("MB");
    return QString::number(roundAway(double(count) / 1024.0)) + s("KB");
}

QString offsetLabel(qint64 minutes)
{
    // The sign is kept apart because the magnitude below is unsigned. Zero takes the plus and
    // reads "+0h from here".
    const QString sign = minutes < 0 ? s("-") : s("+");
    // The magnitude of the most negative offset still fits unsigned.
    const quint64 magnitude = minutes < 0 ? quint64(-(minutes + 1)) + 1 : quint64(minutes);
    // For -90 the magnitude is 89 + 1 = 90, which splits into 1 and 30 and reads "-1:30 from
    // here".
    const quint64 h = magnitude / 60, r = magnitude % 60;
    if (r == 0)
        return sign + QString::number(h) + s("h from here");
    // Minutes are padded to two digits, so 65 reads "+1:05" and not "+1:5".
    return sign + QString::number(h) + u':' + QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0')) + s(" from here");
}

// Names the distance in years when the calendar day is the same in an earlier year, and in rounded
// weeks otherwise.
QString agoLabel(const DateTime& past, const DateTime& now)
{
    // Both go to local time first, so the day and month compared are the ones on the user's
    // calendar.
    const DateTime when = past.toLocal(), today = now.toLocal();
    if (when.month() == today.month() && when.day() == today.day() && when.year() < today.year()) {
        const int n = today.year() - when.year();
        return n == 1 ? s("a year ago") : QString::number(n) + s(" years ago");
    }
    const qint64 days = today.difference(when).inDays();
    // Ten days make 1.43 and round to 1, "a week ago"; eleven make 1.57 and round to "2 weeks
    // ago". Shorter distances, even the same day, also read "a week ago".
    const qint64 n = roundAway(double(days) / 7.0);
    return n > 1 ? QString::number(n) + s(" weeks ago") : s("a week ago");
}

} // namespace hero_text

// ---- icon form ----

HeroIconTile::HeroIconTile(HeroTile tile, QWidget* parent) : ConsumerWidget(parent), m_tile(tile)
{
    setObjectName(QStringLiteral("HeroIconTile"));
    setFixedSize(kSide, kSide);
    setAttribute(Qt::WA_Hover);
}

QString HeroIconTile::tooltipText() const { return heroTileName(m_tile) + s(" — tap to expand"); }

// Works out the short figure under the glyph, reading only the providers of this tile's kind.
// nullopt means the glyph stands alone. Missing data is handled per kind: streaks fall back to
// "0", consistency to a dash, and the counts to nothing.
std::optional<QString> HeroIconTile::glanceValue()
{
    switch (m_tile) {
    case HeroTile::timer: {
        const state::TavrixTimerState timer = watch(state::timerProvider);
        const AsyncValue<DateTime> tick = watch(state::timerTickProvider);
        const DateTime now = tick.hasValue() ? tick.value() : DateTime::now();
        const qint64 minutes = timer.elapsedAt(now).inMinutes();
        // Tests the exact duration and not the minutes, so a timer that has run for 20 seconds
        // already shows "0m".
        if (timer.elapsedAt(now) == Duration::zero())
            return std::nullopt;
        return QString::number(minutes) + u'm';
    }
    case HeroTile::focused: {
        const auto stats = watch(state::focusStatsProvider);
        // The glance is today's focus, while the stat card for this kind puts the total first.
        return hero_text::hours(stats.hasValue() ? std::optional(stats.value().today) : std::nullopt);
    }
    case HeroTile::consistency: {
        const auto ratio = watch(state::consistencyProvider);
        if (!ratio.hasValue() || !ratio.value())
            return s("—");
        return QString::number(roundAway(*ratio.value() * 100)) + u'%';
    }
    case HeroTile::dailyStreak: {
        const auto row = watch(state::appStatsProvider);
        return QString::number(row.hasValue() && row.value() ? row.value()->openStreak : 0);
    }
    case HeroTile::taskStreaks: return QString::number(watch(state::combinedTaskStreakProvider).valueOr(0));
    case HeroTile::level: {
        const auto level = watch(state::levelProgressProvider);
        return u'L' + QString::number(level.hasValue() ? level.value().level : 1);
    }
    case HeroTile::companion: return QString::number(watch(state::showUpProgressProvider).stars) + s("★");
    case HeroTile::pins: return countOrNone(watch(state::pinsProvider).valueOr({}).size());
    case HeroTile::unscheduled: return countOrNone(watch(state::unscheduledProvider).valueOr({}).size());
    case HeroTile::onThisDay: return countOrNone(watch(state::onThisDayProvider).valueOr({}).size());
    case HeroTile::pushed: return countOrNone(watch(state::chronicallyPushedProvider).valueOr({}).size());
    case HeroTile::dayLoad: {
        const auto load = watch(state::todayLoadProvider);
        if (!load.hasValue() || load.value().load == Duration::zero())
            return std::nullopt;
        // Whole hours only, to stay short: 90 minutes make 1.5 and print "2h".
        return QString::number(roundAway(double(load.value().load.inMinutes()) / 60.0)) + u'h';
    }
    case HeroTile::trend: {
        const auto days = watch(state::dailyActivityProvider);
        // last() needs a non-empty list, so the empty check has to come first.
        if (!days.hasValue() || days.value().isEmpty())
            return std::nullopt;
        return hero_text::hours(days.value().last().focused);
    }
    case HeroTile::heatmap: {
        const auto days = watch(state::dailyActivityProvider).valueOr({});
        qint64 n = 0;
        // Counts days with something completed, not the completions: days of 3, 0 and 5 give 2.
        for (const auto& day : days)
            n += day.completed > 0 ? 1 : 0;
        return countOrNone(n);
    }
    case HeroTile::personalBest: {
        const auto best = watch(state::personalBestProvider);
        if (!best.hasValue() || !best.value())
            return std::nullopt;
        return hero_text::hours(best.value()->focused);
    }
    case HeroTile::sessionRing: {
        const auto live = watch(state::liveSessionProvider);
        if (!live.hasValue() || !live.value())
            return std::nullopt;
        return QString::number(live.value()->done) + u'/' + QString::number(live.value()->total);
    }
    case HeroTile::secondClock: {
        const auto row = watch(state::appStatsProvider);
        const AsyncValue<DateTime> tick = watch(state::timerTickProvider);
        const DateTime now = tick.hasValue() ? tick.value() : DateTime::now();
        const qint64 offset = row.hasValue() && row.value() ? row.value()->secondClockOffsetMinutes.value_or(0) : 0;
        // Dropping whole days is the same step as clockShift() in the stat tiles, so both forms
        // show the same time. An offset of 1500 adds 60 minutes.
        return models::formatClock(now + Duration::fromMinutes(offset % (24 * 60)));
    }
    case HeroTile::backupNudge: {
        const auto row = watch(state::appStatsProvider);
        const std::optional<DateTime> last = row.hasValue() && row.value() ? row.value()->lastExportedAt : std::nullopt;
        // The mark stands for no recorded export, and also shows while the stats row isn't there
        // yet.
        if (!last)
            return s("!");
        const qint64 days = DateTime::now().difference(*last).inDays();
        // An export 20 hours old reads "ok"; one 50 hours old reads "2d".
        return days < 1 ? s("ok") : QString::number(days) + u'd';
    }
    case HeroTile::storage: {
        const auto usage = watch(state::voiceStorageProvider);
        if (!usage.hasValue() || usage.value().files < 1)
            return std::nullopt;
        return hero_text::bytes(usage.value().bytes);
    }
    case HeroTile::dailyNote: {
        const auto note = watch(state::dailyNoteProvider);
        // Text made only of white space counts as no note.
        if (note.hasValue() && note.value() && !note.value()->description.trimmed().isEmpty())
            return s("✓");
        return std::nullopt;
    }
    case HeroTile::moodboard: return countOrNone(watch(state::boardItemsProvider).valueOr({}).size());
    case HeroTile::ambientVideo: {
        const QList<state::MediaQueueItem> queue = watch(state::mediaPlayerControllerProvider);
        // Leaving early here means that an empty queue doesn't reach ensurePlayer() below. With a
        // queue but no player, the pause mark shows.
        if (queue.isEmpty())
            return std::nullopt;
        const auto player = read(state::mediaPlayerControllerProvider.notifier()).ensurePlayer();
        return player && player->playing() ? s("▶") : s("❚❚");
    }
    default: return std::nullopt;
    }
}

void HeroIconTile::rebuild()
{
    // The figure is cached so that paintEvent() needn't work it out on each repaint.
    m_glance = glanceValue();
    update();
}

void HeroIconTile::expand()
{
    ProviderContainer& c = container();
    // The state is set before autoPlace(), so the placing already counts this tile at its full
    // size. Sizes and canvas width are read at the moment of the tap.
    const models::HeroLayout layout = c.read(state::heroLayoutProvider)
                                          .setState(m_tile, HeroTileState::full)
                                          .autoPlace(c.read(state::heroTileSizesProvider), c.read(state::heroCanvasWidthProvider));
    storeHeroLayout(c, layout);
}

void HeroIconTile::paintEvent(QPaintEvent*)
{
    const theme::TavrixColors colors = read(theme::appColorsProvider);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px outline inside the widget and lined up with whole
    // pixels.
    const QRectF box(0.5, 0.5, kSide - 1, kSide - 1);
    p.setBrush(theme::withOpacity(colors.text, 0.10));
    p.setPen(QPen(theme::withOpacity(colors.text, 0.18), 1));
    p.drawRoundedRect(box, 14, 14);
    const QFont font = tabularFont(11, QFont::Bold);
    const double valueHeight = m_glance ? QFontMetricsF(font).height() : 0;
    // Glyph, gap and text are centred as one column. The 16 and 3 here are the 19 added to top for
    // the text line, so change them together.
    const double column = 16 + (m_glance ? 3 + valueHeight : 0);
    const double top = (kSide - column) / 2;
    paintGlyph(p, QRectF((kSide - 16) / 2.0, top, 16, 16), heroTileGlyph(m_tile), theme::withOpacity(colors.text, 0.9));
    if (m_glance) {
        p.setFont(font);
        p.setPen(theme::color(colors.text));
        const QRectF line(3, top + 19, kSide - 6, valueHeight);
        drawLaidOutText(p, line, Qt::AlignCenter, laidOutElided(*m_glance, font, line.width()));
    }
}

void HeroIconTile::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to the base class, which ignores them, so the parent can still handle them.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    event->accept();
}

void HeroIconTile::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs a left press that began here and a release inside the tile, so dragging off
    // before letting go cancels it.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap)
        expand();
    event->accept();
}

bool HeroIconTile::event(QEvent* event)
{
    // The text is made when the tooltip is asked for, and returning true keeps QWidget from
    // handling the event as well.
    if (event->type() == QEvent::ToolTip) {
        showPlainToolTip(static_cast<QHelpEvent*>(event)->globalPos(), tooltipText(), this);
        return true;
    }
    return ConsumerWidget::event(event);
}

// ---- full form ----

HeroFullTile::HeroFullTile(HeroTile tile, QWidget* parent) : ConsumerWidget(parent), m_tile(tile)
{
    setObjectName(QStringLiteral("HeroFullTile"));
}

QSize HeroFullTile::sizeHint() const
{
    // The kind's grid size, so that the card fills the box the layout counts.
    const models::GridSize g = models::HeroTileX::gridSize(m_tile, HeroTileState::full);
    // The casts drop any fraction of a pixel.
    return {int(g.w * models::HeroLayout::kColumnWidth), int(g.h * models::HeroLayout::kRowHeight)};
}

void HeroFullTile::paintEvent(QPaintEvent*)
{
    const theme::TavrixColors colors = read(theme::appColorsProvider);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, QRectF(0, 0, 14, 14), heroTileGlyph(m_tile), theme::withOpacity(colors.text, 0.9));
    QFont font = theme::AppTheme::bodyFont(12);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(theme::color(colors.text));
    // The text starts 6 px after the 14 px glyph. Running from -2 to 16, the line has its middle
    // at 7, level with the glyph's.
    const QRectF line(20, -2, width() - 20, 18);
    drawLaidOutText(p, line, Qt::AlignLeft | Qt::AlignVCenter, laidOutElided(heroTileName(m_tile), font, line.width()));
}

// ---- the frame ----

HeroTileContent::HeroTileContent(const models::HeroTilePlacement& placement, QWidget* parent)
    : QWidget(parent), m_placement(placement)
{
    setObjectName(QStringLiteral("HeroTileContent"));
    build();
}

void HeroTileContent::setPlacement(const models::HeroTilePlacement& placement)
{
    // Compared before m_placement is overwritten. A placement that only moves the tile keeps the
    // present form, along with its cached figure and any press under way.
    const bool rebuild = placement.tile != m_placement.tile || placement.state != m_placement.state;
    m_placement = placement;
    if (rebuild)
        build();
}

void HeroTileContent::build()
{
    // Deleting null does nothing, so the first build from the constructor is fine. Both pointers
    // are cleared before the switch, which leaves a hidden tile with neither.
    delete m_glass;
    m_glass = nullptr;
    m_form = nullptr;
    switch (m_placement.state) {
    case HeroTileState::hidden: break;
    case HeroTileState::icon: m_form = new HeroIconTile(m_placement.tile); break;
    case HeroTileState::full: m_form = makeFullTileContent(m_placement.tile); break;
    }
    // Also covers a null from makeFullTileContent(): the frame then stays empty.
    if (m_form) {
        m_glass = new HeroGlass(m_form, this);
        m_glass->setGeometry(rect());
        // A child added to a parent that is already visible stays hidden until shown, which
        // matters when setPlacement() rebuilds.
        m_glass->show();
    }
    // sizeHint() follows m_glass, so the surrounding layout has to be told that it may have
    // changed.
    updateGeometry();
}

QSize HeroTileContent::sizeHint() const { return m_glass ? m_glass->sizeHint() : QSize(0, 0); }

void HeroTileContent::resizeEvent(QResizeEvent*)
{
    // No layout manages the glass, so it is fitted by hand on each resize; a hidden tile has none.
    if (m_glass)
        m_glass->setGeometry(rect());
}

} // namespace tavrin::widgets
