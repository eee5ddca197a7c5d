/*
 * Shows the focus timer as a label, a clock with round buttons beside it, and a status line. pull
 * watches the timer and its tick and turns them into two strings; layOut registers the buttons as
 * hits, and paintContent draws from those strings and hits. Painting takes the room for the clock
 * from the hits, so they must be laid out first. Taps go to the timer's notifier, and the pill
 * changes no timer state itself.
 */
#include "widgets/hero/timer_pill.h"

#include "platform/base/async.h"
#include "platform/text/laid_out_text.h"
#include "theme/app_colors.h"
#include "widgets/hero/hero_tile_content.h"

#include <QPainter>

#include <algorithm>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }
QString two(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

constexpr Glyph kPlay = Glyph(0xe037);
constexpr Glyph kPause = Glyph(0xe034);
constexpr Glyph kStop = Glyph(0xe047);
constexpr double kValueHeight = 18; // the buttons' row
constexpr double kLineHeight = 11;

} // namespace

TimerPill::TimerPill(QWidget* parent) : HeroPaintedTile(parent)
{
    setObjectName(QStringLiteral("TimerPill"));
    setFixedSize(StatPillShell::kStandard);
}

// Negative durations show as 00:00. Hours appear once there are some and are not padded: 65
// seconds give "01:05", 3725 give "1:02:05".
QString TimerPill::fmt(Duration duration)
{
    const qint64 total = std::max<qint64>(0, duration.inSeconds());
    const qint64 h = total / 3600, m = total / 60 % 60, sec = total % 60;
    if (h == 0)
        return two(m) + u':' + two(sec);
    return QString::number(h) + u':' + two(m) + u':' + two(sec);
}

// With a phase set, idle and running are ignored, so a paused phase still shows its time left.
// Without one, idle is tested before running.
QString TimerPill::subtitle(const state::TavrixTimerState& timer, const DateTime& now, bool idle, bool running)
{
    if (!timer.phase)
        return idle ? s("start a session") : running ? s("recording…") : s("paused");
    const QString phase = *timer.phase == state::PomodoroPhase::work ? s("Work") : s("Break");
    return phase + s(" · ") + fmt(timer.phaseRemainingAt(now).value_or(Duration::zero())) + s(" left");
}

void TimerPill::pull()
{
    m_timer = watch(state::timerProvider);
    const AsyncValue<DateTime> tick = watch(state::timerTickProvider);
    // Until the tick has a value the current time stands in. Clock and subtitle share this one
    // moment, so they cannot disagree within a pull.
    const DateTime now = tick.hasValue() ? tick.value() : DateTime::now();
    m_clock = fmt(m_timer.elapsedAt(now));
    const bool idle = m_timer.status == state::TimerStatus::idle;
    m_line = subtitle(m_timer, now, idle, m_timer.status == state::TimerStatus::running);
}

double TimerPill::columnTop() const
{
    // The rows and gaps add up to 45 px, so in a height of 66 the column starts at 10.5. layOut
    // and paintContent both build on this, which keeps the buttons level with the clock.
    const double column = StatPillLabel::kHeight + 3 + kValueHeight + 2 + kLineHeight;
    return (height() - column) / 2;
}

// Places buttons from the right edge inwards. An idle timer has no stop button, so the primary one
// takes the corner. Its handler keeps the running flag from this layout, so a change of status
// needs a new layout for the tap to match.
void TimerPill::layOut()
{
    const bool idle = m_timer.status == state::TimerStatus::idle;
    const bool running = m_timer.status == state::TimerStatus::running;
    const double y = columnTop() + StatPillLabel::kHeight + 3;
    double right = width();
    if (!idle) {
        addHit(QStringLiteral("stop"), QRectF(right - kButton, y, kButton, kButton), s("Stop"), [this] {
            (void)container().read(state::timerProvider.notifier()).stop();
        });
        right -= kButton + 4;
    }
    addHit(QStringLiteral("primary"), QRectF(right - kButton, y, kButton, kButton), running ? s("Pause") : s("Start"),
           [this, running] {
               auto& timer = container().read(state::timerProvider.notifier());
               if (running)
                   timer.pause();
               else
                   fireAndLog(s("starting the focus timer"), timer.start());
           });
}

void TimerPill::paintContent(QPainter& p)
{
    const theme::TavrixColors& c = colors();
    double y = columnTop();
    StatPillLabel{heroTileGlyph(models::HeroTile::timer), s("TIMER")}.paint(p, QPointF(0, y), width(), c);
    y += StatPillLabel::kHeight + 3;
    double buttonsLeft = width();
    for (const Hit& h : hits())
        buttonsLeft = std::min(buttonsLeft, h.rect.left());
    // Kept at 1 or more, because the font size below is scaled by it.
    const double free = std::max(1.0, buttonsLeft - 6);
    // The time shrinks to fit beside the buttons.
    QFont font = pill_font::value();
    const double natural = laidOutAdvance(font, m_clock);
    // Scales the 17 px font by the room there is, rounding down: 80 px of text in 60 px gives 12
    // px. The size stops at 6, and drawLine cuts whatever is still too wide.
    if (natural > free)
        font.setPixelSize(std::max(6, int(17 * free / natural)));
    drawLine(p, QRectF(0, y, free, kValueHeight), m_clock, font, theme::color(c.glassInk));
    for (const Hit& h : hits()) {
        p.setPen(Qt::NoPen);
        if (hovered() == h.key) {
            p.setBrush(theme::withOpacity(c.glassInk, 0.08));
            p.drawEllipse(h.rect.center(), 14, 14);
        }
        p.setBrush(theme::withOpacity(c.glassInk, 0.2));
        p.drawEllipse(h.rect);
        const Glyph glyph = h.key == QStringLiteral("stop") ? kStop
                            : m_timer.status == state::TimerStatus::running ? kPause
                                                                             : kPlay;
        paintGlyph(p, QRectF(h.rect.center() - QPointF(6, 6), QSizeF(12, 12)), glyph, theme::color(c.glassInk));
    }
    y += kValueHeight + 2;
    drawLine(p, QRectF(0, y, width(), kLineHeight), m_line, pill_font::caption(), theme::withOpacity(c.glassInk, 0.7));
}

} // namespace tavrin::widgets
