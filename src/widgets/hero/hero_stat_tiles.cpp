/*
 * Turns one dashboard figure into a small painted card. pull() reads the providers for the card's
 * kind and leaves ready-made text in the members; layOut() and paintContent() then work from those
 * members, so a new figure has to go through pull() first. Two kinds are drawn their own way, the
 * show-up stars and the last finished task, while the others share the pill painter. A tap on the
 * second clock writes the next offset to the repository, and pull() reads it back from the stats
 * row.
 */
#include "widgets/hero/hero_stat_tiles.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/async.h"
#include "state/read_models/insight_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/task_repository_focus.h"
#include "state/repository/task_repository_insights.h"
#include "state/repository/task_repository_provider.h"
#include "state/repository/task_repository_recurrence.h"
#include "state/settings/app_stats_provider.h"
#include "state/workspace/focus_timer.h"
#include "theme/app_colors.h"
#include "widgets/common/frame_trace.h"
#include "widgets/hero/hero_tile_content.h"
#include "widgets/hero/show_up_stars.h"

#include <QPainter>

#include <array>
#include <cmath>

namespace tavrin::widgets {

using models::HeroTile;

namespace {

// Decodes as UTF-8 because some of the literals hold characters outside ASCII, such as "—" and
// "·".
QString s(const char* text) { return QString::fromUtf8(text); }

// The order here is the order of the taps. Values must stay unique: the search stops at the first
// match, so a repeated one would send the cycle back to an earlier place.
constexpr std::array<qint64, 8> kOffsets{0, -480, -300, -60, 60, 330, 480, 540};

QString percentOf(const std::optional<double>& ratio)
{
    return QString::number(qint64(std::round(*ratio * 100))) + u'%';
}

} // namespace

// The remainder keeps the sign of the offset, so the result lies between -1439 and 1439: 1500
// gives 60 and -1500 gives -60.
qint64 clockShift(qint64 minutes) { return minutes % (24 * 60); }

qint64 nextSecondClockOffset(qint64 minutes)
{
    // 330 sits at index 5 and leads to 480; 540 sits at index 7, and (7 + 1) % 8 wraps to index 0.
    for (std::size_t i = 0; i < kOffsets.size(); ++i)
        if (kOffsets[i] == minutes)
            return kOffsets[(i + 1) % kOffsets.size()];
    return 0;
}

QString loadHours(Duration load)
{
    // Works from whole minutes: 150 gives 2.5 and prints "2.5h", while 630 gives 10.5, passes the
    // limit below and rounds up to "11h".
    const double hours = double(load.inMinutes()) / 60.0;
    if (load < state::kOverloadedDay)
        return QString::number(hours, 'f', 1) + u'h';
    return QString::number(qint64(std::round(hours))) + u'h';
}

HeroStatTile::HeroStatTile(HeroTile tile, QWidget* parent) : HeroPaintedTile(parent), m_tile(tile)
{
    setObjectName(QStringLiteral("HeroStatTile"));
    setFixedSize(cardSize(tile));
}

// Keep this list in step with the switch in pull(): a kind accepted here without a case there
// would get a card with a glyph and no text.
bool HeroStatTile::shows(HeroTile tile)
{
    switch (tile) {
    case HeroTile::focused:
    case HeroTile::consistency:
    case HeroTile::dailyStreak:
    case HeroTile::taskStreaks:
    case HeroTile::level:
    case HeroTile::companion:
    case HeroTile::dayLoad:
    case HeroTile::personalBest:
    case HeroTile::lastCompleted:
    case HeroTile::sessionRing:
    case HeroTile::secondClock:
        return true;
    default:
        return false;
    }
}

QSize HeroStatTile::cardSize(HeroTile tile)
{
    if (tile == HeroTile::companion)
        return StatPillShell::kShowUp;
    if (tile == HeroTile::lastCompleted)
        return StatPillShell::kLastFinished;
    return StatPillShell::kStandard;
}

void HeroStatTile::pull()
{
    // Starting from a fresh pill keeps an earlier warning colour, caption or progress from staying
    // on after the figure changes.
    StatPill pill;
    pill.glyph = heroTileGlyph(m_tile);
    switch (m_tile) {
    case HeroTile::focused: {
        const auto stats = watch(state::focusStatsProvider);
        // Without stats both figures go to hero_text::hours() as nullopt, which prints "0h".
        const bool known = stats.hasValue();
        pill.label = s("FOCUSED");
        pill.value = hero_text::hours(known ? std::optional(stats.value().total) : std::nullopt);
        pill.caption = s("today ") + hero_text::hours(known ? std::optional(stats.value().today) : std::nullopt);
        break;
    }
    case HeroTile::consistency: {
        const auto ratio = watch(state::consistencyProvider);
        // Two things can be missing: the provider's value, and the ratio inside it. A ratio of 0.0
        // is present all the same and shows as "0%".
        const bool known = ratio.hasValue() && ratio.value();
        pill.label = s("CONSISTENCY");
        pill.value = known ? percentOf(ratio.value()) : s("—");
        pill.caption = known ? s("last 30 days") : s("no results yet");
        break;
    }
    case HeroTile::dailyStreak: {
        const auto row = watch(state::appStatsProvider);
        const bool known = row.hasValue() && row.value();
        pill.label = s("DAILY");
        pill.value = QString::number(known ? row.value()->openStreak : 0);
        pill.caption = s("best ") + QString::number(known ? row.value()->bestOpenStreak : 0);
        break;
    }
    case HeroTile::taskStreaks: {
        const auto best = watch(state::bestStreakProvider);
        pill.label = s("TASK STREAKS");
        pill.value = QString::number(watch(state::combinedTaskStreakProvider).valueOr(0));
        if (best.hasValue() && best.value()) {
            const QString title = best.value()->title.isEmpty() ? s("Untitled") : best.value()->title;
            pill.caption = s("best ") + QString::number(best.value()->streak) + s(" · ") + title;
        } else {
            pill.caption = s("all repeats combined");
        }
        break;
    }
    case HeroTile::level: {
        const auto level = watch(state::levelProgressProvider);
        pill.label = s("LEVEL");
        pill.value = s("Lv ") + QString::number(level.hasValue() ? level.value().level : 1);
        // Until the progress is known the card shows level 1 with an empty bar.
        pill.progress = level.hasValue() ? level.value().fractionToNext() : 0.0;
        break;
    }
    case HeroTile::companion: {
        // This kind leaves the pill's label and value unset, since paintShowUp() draws m_lines by
        // position. m_showUp is kept too, for the star shape and its tooltip.
        m_showUp = watch(state::showUpProgressProvider);
        m_lines = {ShowUpStars::starsText(m_showUp.stars),
                   QString::number(m_showUp.thisWeek) + s("/5 this week · ") + QString::number(m_showUp.towardNext) +
                       s("/5 weeks"),
                   ShowUpStars::captionFor(m_showUp)};
        break;
    }
    case HeroTile::dayLoad: {
        const auto load = watch(state::todayLoadProvider);
        const state::TodayLoad figure = load.hasValue() ? load.value() : state::TodayLoad{};
        pill.label = s("TODAY'S LOAD");
        pill.value = loadHours(figure.load);
        pill.caption = figure.over ? s("more than fits") : s("scheduled");
        // The flag comes with the figure and is not worked out from the printed hours, so the
        // ten-hour limit in loadHours() has no part in it.
        if (figure.over)
            pill.captionColor = theme::color(kWarningColor);
        break;
    }
    case HeroTile::personalBest: {
        const auto best = watch(state::personalBestProvider);
        const bool known = best.hasValue() && best.value();
        pill.label = s("BEST DAY");
        pill.value = known ? hero_text::hours(best.value()->focused) : s("—");
        pill.caption = known ? models::formatDate(best.value()->day) : s("no focus logged yet");
        break;
    }
    case HeroTile::lastCompleted: {
        const auto last = watch(state::lastCompletedProvider);
        const bool known = last.hasValue() && last.value();
        pill.label = s("LAST FINISHED");
        pill.value = known ? titleOrUntitled(last.value()->title) : s("Nothing yet");
        // A missing rating and a rating of 0 both count as none. Capping at 10 before the cast
        // bounds the string: 3 gives three stars, 14 gives ten.
        const qint64 rating = known ? last.value()->rating.value_or(0) : 0;
        m_stars = rating > 0 ? QString(int(std::min<qint64>(rating, 10)), QChar(0x2605)) : QString();
        break;
    }
    case HeroTile::sessionRing: {
        const auto live = watch(state::liveSessionProvider);
        // A session with a total of 0 counts as none running, so the card doesn't print "0/0".
        const bool known = live.hasValue() && live.value() && live.value()->total > 0;
        pill.label = s("SESSION");
        pill.value = known ? QString::number(live.value()->done) + u'/' + QString::number(live.value()->total) : s("—");
        pill.caption = known ? s("rounds done") : s("none running");
        break;
    }
    case HeroTile::secondClock: {
        const auto row = watch(state::appStatsProvider);
        const AsyncValue<DateTime> tick = watch(state::timerTickProvider);
        const DateTime now = tick.hasValue() ? tick.value() : DateTime::now();
        // Keeps the stored offset whole, because the label and the tap cycle need it. With 1500
        // the clock moves by 60 minutes while the label reads "+25h from here".
        m_offset = row.hasValue() && row.value() ? row.value()->secondClockOffsetMinutes.value_or(0) : 0;
        pill.label = s("ELSEWHERE");
        pill.value = models::formatClock(now + Duration::fromMinutes(clockShift(m_offset)));
        pill.caption = m_offset == 0 ? s("tap to set an offset") : hero_text::offsetLabel(m_offset);
        break;
    }
    default: break;
    }
    m_pill = pill;
}

void HeroStatTile::layOut()
{
    // The whole card takes the tap. The name "offset" must match the one paintContent() compares
    // with hovered(), or the hover tint is lost.
    if (m_tile == HeroTile::secondClock)
        addHit(QStringLiteral("offset"), QRectF(rect()), {}, [this] { cycleOffset(); });
    // The stars get a tooltip but no tap action. The rectangle repeats the place where
    // paintShowUp() draws them, so move both together.
    if (m_tile == HeroTile::companion)
        addHit(QStringLiteral("stars"), QRectF(0, (height() - ShowUpStars::kSize) / 2, ShowUpStars::kSize, ShowUpStars::kSize),
               ShowUpStars::tooltipFor(m_showUp), {});
}

void HeroStatTile::cycleOffset()
{
    // m_offset stays as it is here; pull() sets it from the stats row.
    const qint64 next = nextSecondClockOffset(m_offset);
    fireAndLog(s("setting the second clock"), container().read(state::taskRepositoryProvider)->setSecondClockOffset(next));
}

void HeroStatTile::paintContent(QPainter& p)
{
    // The trace text is built only while tracing is on. The last finished card sets no caption, so
    // its stars stand in for one.
    if (framesTraced())
        traceFrame("hero-tile", models::toName(m_tile) + u' ' +
                                    (m_tile == HeroTile::companion ? m_lines.join(u'|')
                                                                   : m_pill.value + u'|' + m_pill.caption.value_or(m_stars)));
    if (m_tile == HeroTile::companion)
        return paintShowUp(p);
    if (m_tile == HeroTile::lastCompleted)
        return paintLastFinished(p);
    // Drawn before the pill so that the tint lies beneath the text.
    if (m_tile == HeroTile::secondClock && hovered() == QStringLiteral("offset")) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(colors().glassInk, 0.06));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    m_pill.paint(p, QRectF(rect()), colors());
}

void HeroStatTile::paintShowUp(QPainter& p)
{
    const double side = ShowUpStars::kSize;
    ShowUpStars{m_showUp, theme::color(colors().glassInk)}.paint(p, QRectF(0, (height() - side) / 2, side, side));
    const double left = side + 6, w = width() - left;
    const double first = 16.5, line = 11.5; // 15 px at 1.1, 10 px at 1.15
    // Centres the three lines as one block: 16.5 + 2 × 11.5 is 39.5, so on a card 66 high the
    // first line starts at 13.25.
    double y = (height() - (first + 2 * line)) / 2;
    // value() gives an empty string for a missing index, so painting with no lines pulled yet
    // doesn't read past the list.
    drawLine(p, QRectF(left, y, w, first), m_lines.value(0), pill_font::body(15, QFont::Bold), theme::color(colors().glassInk));
    y += first;
    drawLine(p, QRectF(left, y, w, line), m_lines.value(1), pill_font::caption(), theme::withOpacity(colors().glassInk, 0.75));
    y += line;
    drawLine(p, QRectF(left, y, w, line), m_lines.value(2), pill_font::caption(), theme::withOpacity(colors().glassInk, 0.55));
}

void HeroStatTile::paintLastFinished(QPainter& p)
{
    const double titleHeight = 14.3, starsHeight = 11;
    // The gaps of 3 and 2 counted here are the ones added again while drawing. Without stars the
    // column is 13 shorter, so the title block starts 6.5 lower.
    const double column = StatPillLabel::kHeight + 3 + titleHeight + (m_stars.isEmpty() ? 0 : 2 + starsHeight);
    double y = (height() - column) / 2;
    StatPillLabel{m_pill.glyph, m_pill.label}.paint(p, QPointF(0, y), width(), colors());
    y += StatPillLabel::kHeight + 3;
    drawLine(p, QRectF(0, y, width(), titleHeight), m_pill.value, pill_font::body(13, QFont::Bold),
             theme::color(colors().glassInk));
    y += titleHeight;
    if (!m_stars.isEmpty())
        drawLine(p, QRectF(0, y + 2, width(), starsHeight), m_stars, pill_font::caption(), theme::color(0xFFFFD66B));
}

} // namespace tavrin::widgets
