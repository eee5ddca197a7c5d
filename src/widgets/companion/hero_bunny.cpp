/*
 * Runs a small animated companion as a state machine on its own clock, together with the speech
 * bubble above it. Each tick moves that clock, expires speech, advances a walk and, once the
 * current move has run out, picks the next by weighted draws; taps, holds and finished tasks cut
 * in with moves of their own. All of them write to one HeroBunnyState and end in layOut(), which
 * pushes it to the sprite, the bubble and the shadow. State that affects the picture, such as the
 * direction, must therefore be set before play() or say() is called.
 */
#include "widgets/companion/hero_bunny.h"

#include "platform/base/async.h"
#include "platform/files/app_assets.h"
#include "platform/time/clock.h"
#include "state/atmosphere/asmr_sfx.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/bunny_coat.h"
#include "theme/theme_pack_providers.h"
#include "widgets/companion/bunny_coat_dialog.h"
#include "widgets/companion/companion_view.h"
#include "widgets/atmosphere/asmr_touch_layer.h"

#include <QEasingCurve>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using models::BunnyMoment;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kPadX = 12, kPadY = 8;
constexpr double kRadius = 6;
constexpr double kFontPx = 12, kLineHeight = 1.35;
constexpr double kEmoji = 18, kEmojiGap = 4;
// Room around the box for its shadow.
constexpr int kMargin = 14;
// Share of the box's height that a hidden bubble sits lower. It equals the initial m_shift in the
// header, so the first line rises the same distance as later ones.
constexpr double kSink = 0.15;

QFont bubbleFont()
{
    QFont font(s("SpaceGrotesk"));
    font.setPixelSize(int(kFontPx));
    font.setWeight(QFont::Medium);
    return font;
}

// Lines broken to fit `width`, with the widest line's width.
std::pair<QList<QString>, double> breakLines(const QString& text, double width)
{
    QList<QString> lines;
    double widest = 0;
    QTextLayout layout(text, bubbleFont());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // A line's length is known only after its width is set, so textStart() and textLength() are
    // read after setLineWidth(). Trimming drops the space left at a break, which would push the
    // centred text off the middle.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // The list is never empty: measure() calls back() on it.
    if (lines.isEmpty())
        lines.push_back(QString());
    return {lines, widest};
}

} // namespace

// Failed loads are cached too, as null images, so a missing file is looked up only once. Copies of
// a cached image share its cacheKey(), which lets setSpeech() tell cheaply whether the emoji
// changed.
QImage bunnyEmojiImage(const QString& code)
{
    static QHash<QString, QImage> cache;
    if (auto it = cache.constFind(code); it != cache.constEnd())
        return *it;
    QImage image;
    if (const std::optional<QByteArray> bytes = files::readAppAsset(s("companion/emoji/") + code + s(".webp")))
        image.loadFromData(*bytes, "WEBP");
    cache.insert(code, image);
    return image;
}

// ---- SpeechBubble ----

SpeechBubble::SpeechBubble(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(QEasingCurve::Linear);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        update();
    });
    m_rise = new QVariantAnimation(this);
    m_rise->setDuration(kFadeMs);
    m_rise->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_rise, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shift = v.toDouble();
        update();
    });
    // Gives m_lines its one empty line and m_box a real size before the first setSpeech(): 24 x 33
    // px, from the padding and one 16.2 px line.
    measure();
}

// Animates only when the bubble goes from empty to filled or back; one line replacing another
// swaps at once. HeroBunny calls this on every layout, so the early return for an unchanged line
// and emoji matters.
void SpeechBubble::setSpeech(const QString& line, const std::optional<QString>& emoji)
{
    const QImage image = line.isEmpty() || !emoji ? QImage() : bunnyEmojiImage(*emoji);
    const bool wasShown = !m_line.isEmpty();
    if (line == m_line && image.cacheKey() == m_emoji.cacheKey())
        return;
    m_line = line;
    m_emoji = image;
    measure();
    const bool shown = !m_line.isEmpty();
    if (shown != wasShown) {
        auto run = [](QVariantAnimation* animation, double from, double to) {
            animation->stop();
            animation->setStartValue(from);
            animation->setEndValue(to);
            animation->start();
        };
        // Both runs start from the present values, so a bubble caught halfway through a fade turns
        // round from there without a jump.
        run(m_fade, m_opacity, shown ? 1.0 : 0.0);
        run(m_rise, m_shift, shown ? 0.0 : kSink);
    }
    updateGeometry();
    update();
}

// Wraps the text and sizes the box, and must run after each change of m_line or m_emoji. With an
// emoji every line gets 200 - 24 - 22 = 154 px, not just the last, so the image always fits behind
// the last line within kMaxWidth.
void SpeechBubble::measure()
{
    const bool withEmoji = !m_emoji.isNull();
    const double room = kMaxWidth - 2 * kPadX - (withEmoji ? kEmoji + kEmojiGap : 0);
    auto [lines, widest] = breakLines(m_line, room);
    m_lines = std::move(lines);
    const double lineHeight = kFontPx * kLineHeight;
    double textWidth = widest;
    if (withEmoji) {
        // The emoji widens only the last line: with a widest line of 150 px and a last one of 140,
        // the text width is 140 + 4 + 18 = 162.
        const double last = QFontMetricsF(bubbleFont()).horizontalAdvance(m_lines.back());
        textWidth = std::max(widest, last + kEmojiGap + kEmoji);
    }
    m_box = QSizeF(std::ceil(textWidth + 2 * kPadX), std::ceil(m_lines.size() * lineHeight + 2 * kPadY));
}

QRectF SpeechBubble::boxRect() const { return QRectF(QPointF(kMargin, kMargin), m_box); }

QSize SpeechBubble::sizeHint() const
{
    // Leaves room below for the sunken position; the extra pixel makes up for the fraction that
    // int() cuts off.
    return QSize(int(m_box.width()) + 2 * kMargin, int(m_box.height() * (1 + kSink)) + 2 * kMargin + 1);
}

void SpeechBubble::paintEvent(QPaintEvent*)
{
    // HeroBunny keeps the widget shown even without a line, so zero opacity is what makes it
    // invisible.
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    p.translate(0, m_shift * m_box.height());
    const QRectF box = boxRect();

    // The soft shadow: stacked, widening rounded boxes 4 px down.
    p.setPen(Qt::NoPen);
    // Spreads run from 1 to 5 px, each ring with alpha 34 / 5 = 6, so the shadow is darkest where
    // all five overlap. It reaches at most 5 + 4 = 9 px beyond the box, inside kMargin.
    constexpr int kRings = 5;
    for (int i = 0; i < kRings; ++i) {
        const double spread = 10.0 * (i + 1) / kRings / 2;
        p.setBrush(QColor(0, 0, 0, 0x22 / kRings));
        p.drawRoundedRect(box.translated(0, 4).adjusted(-spread, -spread, spread, spread), kRadius + spread,
                          kRadius + spread);
    }

    // A pen is centred on its path; insetting by half its width keeps the whole border inside the
    // box, and the smaller radius keeps the outer corner at kRadius.
    const double half = kBorder / 2;
    p.setBrush(QColor::fromRgba(kFill));
    p.setPen(QPen(QColor::fromRgba(kInk), kBorder));
    p.drawRoundedRect(box.adjusted(half, half, -half, -half), kRadius - half, kRadius - half);

    p.setFont(bubbleFont());
    p.setPen(QColor::fromRgba(kInk));
    const QFontMetricsF metrics(bubbleFont());
    const double lineHeight = kFontPx * kLineHeight;
    double top = box.top() + kPadY;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const bool last = i == m_lines.size() - 1;
        const double textWidth = metrics.horizontalAdvance(m_lines[i]);
        // The last line is centred together with its emoji, so its text sits left of the middle.
        const double width = textWidth + (last && !m_emoji.isNull() ? kEmojiGap + kEmoji : 0);
        const double left = box.left() + (box.width() - width) / 2;
        const double baseline = top + (lineHeight - metrics.height()) / 2 + metrics.ascent();
        p.drawText(QPointF(left, baseline), m_lines[i]);
        if (last && !m_emoji.isNull()) {
            // The emoji is taller than the line, so it starts (16.2 - 18) / 2 = 0.9 px above it
            // and reaches into the padding.
            const QRectF target(left + textWidth + kEmojiGap, top + (lineHeight - kEmoji) / 2, kEmoji, kEmoji);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, m_emoji);
        }
        top += lineHeight;
    }
}

// ---- HeroBunny ----

HeroBunny::HeroBunny(bool animated, QWidget* parent, std::shared_ptr<Ticker> ticker, Draw draw, Draw voiceDraw)
    : ConsumerWidget(parent),
      m_animated(animated),
      m_ticker(ticker ? std::move(ticker) : std::make_shared<TimerTicker>()),
      m_draw(std::move(draw)),
      m_voice(std::move(voiceDraw))
{
    if (!m_draw) {
        // Held by shared pointer so that copies of the function go on drawing from one generator
        // instead of repeating each other's numbers.
        auto rng = std::make_shared<QRandomGenerator>(QRandomGenerator::global()->generate());
        m_draw = [rng] { return rng->generateDouble(); };
    }
    // Taps and holds come through the touch layer's notifiers only.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The dialog gets a QPointer, which turns null if the widget is destroyed while the task still
    // runs.
    m_openCoat = [](QWidget* context) {
        fireAndLog(s("the coat dialog"), companion::showBunnyCoatDialog(QPointer<QWidget>(context)));
    };
    // Created with size 0 and hidden; layOut() sizes and shows it once the widget has an area.
    m_sprite = new companion::CompanionView(m_state.animation, bunnySize(0), this);
    m_sprite->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sprite->hide();
    m_bubble = new SpeechBubble(this);
    m_bubble->hide();

    connect(&asmrTaps(), &AsmrPoints::published, this, [this](QPointF global) { onTap(global); });
    connect(&asmrHolds(), &AsmrPoints::published, this, [this](QPointF global) { onHold(global); });
    connect(&state::AsmrSfx::instance(), &state::AsmrSfx::taskDoneChanged, this, [this](int) { onTaskDone(); });
    // Comes last because start() already uses the sprite.
    if (m_animated)
        start();
}

// The tick's callback holds a bare this, and the ticker may be shared and outlive the bunny.
HeroBunny::~HeroBunny() { m_tick.cancel(); }

void HeroBunny::setAnimated(bool animated)
{
    m_animated = animated;
    if (animated) {
        start();
    } else {
        // The bunny's clock stops with the tick, so a move or a spoken line keeps its remaining
        // time until it is animated again.
        m_tick.cancel();
        // Standing still, the sprite keeps its own clock.
        m_sprite->setDriven(false);
    }
}

void HeroBunny::start()
{
    // A repeated setAnimated(true) keeps the running subscription.
    if (!m_tick.active())
        m_tick = m_ticker->every(kPeriod, [this] { tick(); });
    // The walk moves the sprite each tick; its frames change with the same
    // ticks, so that a move and a new frame are one repaint.
    m_sprite->setDriven(true);
}

// The cap is reached at a height of 240 px.
double HeroBunny::bunnySize(double height) { return std::min(0.3 * height, 72.0); }

int HeroBunny::partOfDay(int hour)
{
    if (hour >= 6 && hour <= 11)
        return 1;
    if (hour >= 12 && hour <= 16)
        return 2;
    if (hour >= 17 && hour <= 21)
        return 3;
    // Night runs from 22:00 to 5:59.
    return 0;
}

// Goes by the wall clock, whereas moves, speech and idle time are measured on m_state.clock.
bool HeroBunny::night() const { return partOfDay(Clock::current().now().hour()) == 0; }

models::CompanionEdge HeroBunny::edge() { return read(state::companionSettingsProvider).edge; }

models::BunnyContext HeroBunny::context()
{
    const DateTime now = Clock::current().now();
    models::BunnyContext ctx;
    ctx.weekday = now.weekday();
    // Whole minutes of the bunny's own clock, so time spent not animated is not counted.
    ctx.minutesOn = int(std::floor(m_state.clock / 60));
    ctx.hour = now.hour();
    ctx.themeId = read(theme::activeThemePackProvider).id;
    ctx.tasksDone = m_state.tasksDone;
    ctx.minutesIdle = int(std::floor((m_state.clock - m_state.lastActivity) / 60));
    return ctx;
}

void HeroBunny::play(const QString& name, double seconds, const QString& returnTo)
{
    m_state.animation = name;
    m_state.returnTo = returnTo;
    // The count goes up even when the name stays the same; through setCue() that asks the sprite
    // to play it again.
    ++m_state.plays;
    m_state.moveEnd = m_state.clock + seconds;
    layOut();
}

// Replaces whatever is being said. Without a hold, the line stays longer the longer it is: 40
// characters give 3.6 + 1.8 = 5.4 s.
void HeroBunny::say(BunnyMoment moment, bool done, std::optional<double> hold)
{
    const models::CompanionEdge e = edge();
    const QString line = m_voice.say(moment, e, context());
    m_state.speech = line;
    m_state.speechEmoji = m_voice.emojiFor(e, done);
    m_state.speechEnd = m_state.clock + (hold ? *hold : 3.6 + 0.045 * double(line.size()));
    m_state.lastMoment = moment;
    layOut();
}

// The order matters: speech expires before the chat check, so a chat due on the same tick can take
// its place, and the sprite steps last, with any move chosen on this tick.
void HeroBunny::tick()
{
    HeroBunnyState& st = m_state;
    st.clock += kStep;

    const int part = partOfDay(Clock::current().now().hour());
    // greetedPart starts empty, so the first greeting comes just after 1.5 s and later ones
    // whenever the part of the day changes.
    if (st.greetedPart != part && st.clock > 1.5) {
        st.greetedPart = part;
        say(BunnyMoment::greeting, false, 5);
    }
    if (st.speech && st.clock >= st.speechEnd) {
        st.speech.reset();
        st.speechEmoji.reset();
        layOut();
    }
    if (st.clock >= st.nextChat) {
        const qint64 chat = read(state::companionSettingsProvider).bunnyChat;
        // With chat off, nextChat stays in the past, so turning it on can bring a line on the next
        // tick. Setting 2 waits 20 to 50 s, other positive ones 45 to 100 s. A chat that falls due
        // during speech or a celebration is dropped, not put off.
        if (chat > 0) {
            st.nextChat = st.clock + (chat == 2 ? 20 + 30 * draw() : 45 + 55 * draw());
            if (!st.speech && st.clock >= st.celebrationEnd)
                say(BunnyMoment::idle);
        }
    }
    if (st.walking && st.area.width() > 0 && st.area.height() > 0) {
        // Position is a fraction of the width, so the speed in pixels is the same in any scene: by
        // day 46 x 0.033 = 1.518 px a tick, or 0.002 of a 759 px width.
        const double step = (night() ? 25.3 : 46.0) * kStep / st.area.width();
        if (!st.walkTarget) {
            st.position += st.direction * step;
            if (st.position < 0.06 || st.position > 0.94) {
                st.direction = -st.direction;
                st.position = std::clamp(st.position, 0.06, 0.94);
            }
        } else if (std::abs(*st.walkTarget - st.position) > step) {
            st.position += *st.walkTarget > st.position ? step : -step;
        } else {
            // Less than a step is left: landing exactly on the target avoids stepping back and
            // forth across it. play() also replaces the long time limit set in onTap().
            st.position = *st.walkTarget;
            st.walkTarget.reset();
            st.walking = false;
            play(s("curious"), 2.4);
        }
        layOut();
    }
    if (st.clock >= st.moveEnd)
        next();
    // The driven sprite moves only here, by the same 33 ms as kStep.
    m_sprite->step(Duration::fromMilliseconds(kPeriod.count()));
}

// Chooses a move by priority: celebration, then eight idle minutes, then night, then day. The
// single draw r picks the branch, with thresholds that add up: by night 22 % sleepy, 30 % walk, 48
// % a calm move. coin() and range() draw again.
void HeroBunny::next()
{
    HeroBunnyState& st = m_state;
    const double r = draw();
    st.walking = false;
    if (st.clock < st.celebrationEnd) {
        if (r < 0.4) {
            st.walking = true;
            st.direction = coin() ? 1 : -1;
            play(s("walk"), 1.6, s("walk"));
        } else if (r < 0.7) {
            play(s("jump"), 1.1);
        } else {
            play(coin() ? s("dance") : s("excited"), 2.4);
        }
        return;
    }
    if (context().minutesIdle >= 8) {
        if (r < 0.6)
            play(s("sleepy"), range(12, 22), s("sleepy"));
        else
            play(s("bored"), range(12, 22), s("idle"));
        return;
    }
    if (night()) {
        if (r < 0.22) {
            play(s("sleepy"), range(8, 16), s("sleepy"));
        } else if (r < 0.52) {
            st.walking = true;
            if (coin())
                st.direction = -st.direction;
            play(s("walk"), range(2, 5), s("walk"));
        } else {
            static const QStringList calm{s("idle"), s("sway"), s("curious"), s("bored")};
            const QString name = calm[std::min<qsizetype>(qsizetype(draw() * calm.size()), calm.size() - 1)];
            play(name, range(3, 7));
        }
        return;
    }
    if (r < 0.45) {
        st.walking = true;
        if (draw() < 0.5)
            st.direction = -st.direction;
        play(s("walk"), range(2.5, 6), s("walk"));
    } else if (r < 0.58) {
        play(s("jump"), 1.2);
    } else {
        static const QStringList day{s("idle"), s("sway"), s("bored"), s("curious"), s("vibing"), s("sway")};
        // The min() keeps the index valid should a supplied draw return 1.0. "sway" is listed
        // twice and so comes up twice as often as each of the others.
        const QString name = day[std::min<qsizetype>(qsizetype(draw() * day.size()), day.size() - 1)];
        play(name, range(2.5, 6));
    }
}

void HeroBunny::touch()
{
    const double minutes = std::floor((m_state.clock - m_state.lastActivity) / 60);
    m_state.lastActivity = m_state.clock;
    // More than 7 whole minutes means 8 or more, the same limit at which next() turns sleepy. A
    // tap on the bunny replaces this welcome at once with its own reaction; after a tap beside it
    // the line stays.
    if (minutes > 7) {
        m_state.walking = false;
        m_state.walkTarget.reset();
        play(s("hello"), 1.8);
        say(BunnyMoment::welcomeBack);
    }
}

bool HeroBunny::hits(QPointF local) const
{
    const QSizeF area = m_state.area;
    if (!(area.width() > 0 && area.height() > 0))
        return false;
    const double size = bunnySize(area.height());
    const QPointF centre(m_state.position * area.width(), 0.94 * area.height() - size / 2);
    // A circle wider than the sprite, for easier hits: at size 72 the radius is 61.2 px against a
    // half side of 36.
    return std::hypot(local.x() - centre.x(), local.y() - centre.y()) <= 0.85 * size;
}

std::optional<QPointF> HeroBunny::toLocal(QPointF global) const
{
    // Also protects onTap(), which divides by the area's width.
    if (!(m_state.area.width() > 0 && m_state.area.height() > 0))
        return std::nullopt;
    return mapFromGlobal(global);
}

void HeroBunny::onTap(QPointF global)
{
    const std::optional<QPointF> local = toLocal(global);
    if (!local)
        return;
    // Any tap that arrives counts as activity, even far from the bunny.
    touch();
    HeroBunnyState& st = m_state;
    if (hits(*local)) {
        st.walking = false;
        st.walkTarget.reset();
        st.tapTimes.push_back(st.clock);
        st.tapTimes.removeIf([&](double t) { return st.clock - t > 6; });
        // The fourth tap within 6 s sets off the flail; clearing the list makes the next one need
        // four new taps.
        if (st.tapTimes.size() >= 4) {
            play(s("flail"), 2.2);
            say(BunnyMoment::tapSpam, false, 3);
            st.tapTimes.clear();
        } else {
            play(coin() ? s("hello") : s("happy"), 1.6);
            say(BunnyMoment::tap, false, 3);
        }
        return;
    }
    // A tap beside the bunny draws it over 70 % of the time by day, and 0.4 x 0.7 = 28 % by night.
    if (night() && draw() >= 0.4)
        return;
    if (draw() >= 0.7)
        return;
    const double target = std::clamp(local->x() / st.area.width(), 0.06, 0.94);
    if (std::abs(target - st.position) <= 0.04)
        return;
    st.walkTarget = target;
    // Only turns the sprite to face the target; tick() works out the way to go from the target
    // itself.
    st.direction = target > st.position ? 1 : -1;
    st.walking = true;
    // The 20 s are an upper limit, as arriving ends the walk sooner.
    play(s("walk"), 20, s("walk"));
}

void HeroBunny::onHold(QPointF global)
{
    const std::optional<QPointF> local = toLocal(global);
    // Unlike a tap, a hold that misses does not count as activity.
    if (!local || !hits(*local))
        return;
    touch();
    m_state.walking = false;
    m_state.walkTarget.reset();
    play(s("curious"), 2);
    if (m_openCoat)
        m_openCoat(this);
}

void HeroBunny::onTaskDone()
{
    HeroBunnyState& st = m_state;
    // Set directly and not through touch(), so that a task finished after a long pause gets its
    // own line and no welcome.
    st.lastActivity = st.clock;
    ++st.tasksDone;
    st.completionTimes.push_back(st.clock);
    st.completionTimes.removeIf([&](double t) { return st.clock - t > 150; });
    st.walking = false;
    st.walkTarget.reset();
    // The times are not cleared, so each further task with three in the last 150 s renews the
    // celebration. Tasks at 0, 60 and 140 s start one; at 155 s the first has dropped out, but
    // three remain.
    if (st.completionTimes.size() < 3) {
        play(s("cheer"), 1.8);
    } else {
        st.celebrationEnd = st.clock + 9;
        play(coin() ? s("dance") : s("excited"), 3);
    }
    say(BunnyMoment::done, true, 4);
}

void HeroBunny::rebuild()
{
    m_coat = watch(theme::bunnyCoatProvider);
    layOut();
}

void HeroBunny::resizeEvent(QResizeEvent*) { layOut(); }

// Brings the children in line with the state, and runs on every tick of a walk. Without an area it
// hides them and empties the shadow, which paintEvent() takes as nothing to draw.
void HeroBunny::layOut()
{
    const QRectF oldShadow = m_shadow;
    m_state.area = QSizeF(size());
    const double w = m_state.area.width(), h = m_state.area.height();
    if (!(w > 0 && h > 0)) {
        m_sprite->hide();
        m_bubble->hide();
        m_shadow = QRectF();
        update(oldShadow.toAlignedRect());
        return;
    }
    const double size = bunnySize(h);
    const double x = m_state.position * w;
    const double feet = 0.94 * h;
    m_shadow = QRectF(x - 0.3 * size, feet - 0.06 * size, 0.6 * size, 0.12 * size);

    m_sprite->setAnimation(m_state.animation, m_state.returnTo);
    m_sprite->setCue(m_state.plays);
    m_sprite->setSize(size);
    m_sprite->setCoat(m_coat);
    m_sprite->setMirrored(m_state.direction == -1);
    const int side = int(std::ceil(size));
    m_sprite->setGeometry(int(std::lround(x - size / 2)), int(std::lround(feet - size)), side, side);
    m_sprite->show();

    m_bubble->setSpeech(m_state.speech.value_or(QString()), m_state.speechEmoji);
    // Left edge of a 200 px column centred on the bunny and kept 8 px from the sides: in a 600 px
    // scene, x = 580 gives 392 instead of 480. The inner max() keeps the clamp's bounds in order
    // below 216 px, where the left margin wins.
    const double column = std::clamp(x - 100, 8.0, std::max(8.0, w - 208));
    const double bottom = feet - size - 6;
    const QSizeF box = m_bubble->boxSize();
    const QSize hint = m_bubble->sizeHint();
    // Centres the box in its column, 6 px above the sprite; kMargin is taken off because the box
    // starts that far inside the widget.
    m_bubble->setGeometry(int(std::lround(column + (SpeechBubble::kMaxWidth - box.width()) / 2)) - kMargin,
                          int(std::lround(bottom - box.height())) - kMargin, hint.width(), hint.height());
    // Shown even without a line, or the fade out would never be seen.
    m_bubble->show();
    m_bubble->raise();

    if (oldShadow != m_shadow) {
        // Both the old and the new place need repainting; the extra pixel covers the antialiased
        // edge.
        update(oldShadow.toAlignedRect().adjusted(-1, -1, 1, 1));
        update(m_shadow.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

void HeroBunny::paintEvent(QPaintEvent*)
{
    if (m_shadow.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x22));
    const double r = m_shadow.height() / 2;
    p.drawRoundedRect(m_shadow, r, r);
}

} // namespace tavrin::widgets
