/*
 * Lays a clock with a date, a status line and a fading bar of buttons over the hero panel. A
 * self-renewing timer sets m_now and asks for a rebuild; rebuild() reads the settings, and
 * layOut() places everything and drops the kept picture. When painting, keep() renews that picture
 * if needed, takeBehind() refreshes the copy of the backdrop and tileCard() joins its blur with
 * the kept pieces of a glass tile, so a moving backdrop does not redraw the clock. paintOverlay()
 * draws it all directly when the pieces cannot be kept. placeHeroClock() creates and removes the
 * overlay.
 */
#include "widgets/idle_clock/hero_clock_overlay.h"

#include "state/settings/atmosphere_providers.h"
#include "state/workspace/focus_timer.h"
#include "state/workspace/idle_clock.h"
#include "state/workspace/input_kind.h"
#include "theme/app_colors.h"
#include "theme/soft_blur.h"
#include "widgets/atmosphere/window_watch.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/idle_clock/idle_clock_watcher.h"
#include "widgets/theme/icon_font.h"
#include "widgets/timeline/chrome_support.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

namespace glyph {
constexpr char16_t timer = 0xe425, schedule = 0xe8b5, soundOn = 0xe050, soundOff = 0xe04f, pin = 0xf10d,
                   tiles = 0xe9b0;
}

constexpr double kBarHeight = 30, kBarPad = 8, kIconButton = 26, kDividerGap = 4;

QFont barFont() { return clockFont(false, 11, 500, 0.3); }
QFont whisperFont() { return clockFont(false, 12, 500, 0.2); }

// Turns a shadow's blur radius into a Gaussian sigma: 28 gives about 16.7, and zero stays zero.
double sigmaOf(double blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }

} // namespace

HeroClockOverlay::HeroClockOverlay(QWidget* parent) : ConsumerWidget(parent), m_now(DateTime::now())
{
    setObjectName(s("HeroClockOverlay"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Presses on the clock are its own: the idle watcher leaves them to it.
    setProperty(IdleClockWatcher::kClockSelf, true);
    m_barFade = new QVariantAnimation(this);
    m_barFade->setDuration(180);
    m_barFade->setEasingCurve(QEasingCurve::Linear);
    // The fade changes just the opacity, so a repaint is enough and the layout and kept picture
    // stay valid.
    connect(m_barFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_barOpacity = v.toDouble();
        update();
    });
    // Touch has no hover to bring the bar up, so a change of input kind decides anew whether it
    // shows.
    state::followInputKind(this, [this](state::InputKind) { fadeBar(); });
    // Starts without seconds; rebuild() reschedules once it has read the setting.
    _scheduleTick(false);
}

// The fade is a child object and is destroyed after this class's own members, so it is stopped
// while the members its callback writes still exist.
HeroClockOverlay::~HeroClockOverlay()
{
    m_tick.cancel();
    m_barFade->stop();
}

void HeroClockOverlay::_scheduleTick(bool withSeconds)
{
    // Cancelling first leaves at most one tick pending, also when a change of the seconds setting
    // comes in mid-wait.
    m_tick.cancel();
    m_secondsMode = withSeconds;
    const auto timers = read(state::idleClockTimersProvider);
    // The delay is worked out from the current time for every tick, so lateness in one does not
    // add up over the next. The guarded pointer covers a tick that fires after the overlay is
    // gone.
    m_tick = timers->after(clockTickDelay(DateTime::now(), withSeconds), [self = QPointer<HeroClockOverlay>(this)] {
        if (!self)
            return;
        self->m_now = DateTime::now();
        self->requestRebuild();
        // The timer fires once, so the tick arms the next one itself, in whichever mode is set by
        // then.
        self->_scheduleTick(self->m_secondsMode);
    });
}

// Picks the status line by priority: a running focus timer wins over any task, and without a timer
// both a title and a start are needed. The flag in the result selects the accent border and timer
// icon in paintColumn().
std::optional<ClockWhisper> HeroClockOverlay::whisperFor(bool timerRunning, Duration elapsed,
                                                        const std::optional<QString>& title,
                                                        const std::optional<DateTime>& start, const DateTime& now,
                                                        bool twentyFour)
{
    if (timerRunning)
        return ClockWhisper{s("Focus session  \u00b7  ") + formatElapsed(elapsed), true};
    if (!title || !start)
        return std::nullopt;
    // A title of nothing but spaces counts as blank; any other is shown as it stands, untrimmed.
    const QString name = title->trimmed().isEmpty() ? s("Untitled") : *title;
    // A task that starts exactly now is already under way and reads "Now".
    if (start->isAfter(now))
        return ClockWhisper{s("Up next  \u00b7  ") + name + s(" at ") + formatShortTime(*start, twentyFour), false};
    return ClockWhisper{s("Now  \u00b7  ") + name, false};
}

void HeroClockOverlay::rebuild()
{
    const models::AmbientTuning tuning = watch(state::ambientTuningProvider);
    m_style = tuning.clockStyle;
    m_twentyFour = tuning.clock24h;
    m_sound = tuning.useThemeSound;
    m_pinned = watch(state::idleClockPinnedProvider);
    // Must come before layOut(), which reads m_secondsMode: _scheduleTick() both sets the mode and
    // brings the next tick forward to the next second.
    if (tuning.clockShowSeconds != m_secondsMode)
        _scheduleTick(tuning.clockShowSeconds);
    const state::TavrixTimerState timer = watch(state::timerProvider);
    const AsyncValue<std::optional<data::TaskBlock>> next = watch(state::idleClockUpNextProvider);
    // While the next task is loading or has failed there is no task, and the line is left out
    // unless the timer runs.
    const std::optional<data::TaskBlock> task = next.hasValue() ? next.value() : std::nullopt;
    m_whisperInput = whisperFor(timer.status == state::TimerStatus::running, timer.elapsedAt(m_now),
                                task ? std::optional<QString>(task->title) : std::nullopt,
                                task ? std::optional<DateTime>(task->start) : std::nullopt, m_now, m_twentyFour);
    m_ink = ClockInk::of(watch(theme::appColorsProvider));
    // Comes last, because the layout reads the style, hour format, pin, sound and ink set above.
    layOut();
    update();
}

void HeroClockOverlay::layOut()
{
    const double h = height();
    ClockColumnLayout col;
    col.face = layoutClockFace(m_style, clockParts(m_now, m_twentyFour, m_secondsMode), m_ink);
    double width = col.face.size.width();
    double y = col.face.size.height();
    const bool editorial = m_style == u"editorial";
    if (h >= 150) {
        y += editorial ? 14 : 16;
        const QFont font = editorial ? clockFont(true, 11.5, 400, 3.8) : clockFont(false, 11, 500, 3.2);
        const QFontMetricsF fm(font);
        const QString text = clockDateLine(m_now);
        const double w = fm.horizontalAdvance(text);
        // y is already 14 past the face here, so the line lies 2 px below it.
        if (editorial)
            col.hairline = QRectF(-22, y - 11 - 1, 44, 1); // x from the centre line
        col.date = ClockText{text, font, m_ink.secondary, QPointF(-w / 2, y + fm.ascent()), false, true};
        y += fm.height();
        width = std::max(width, w);
    }
    if (h >= 210 && m_whisperInput) {
        y += 12;
        const QFontMetricsF fm(whisperFont());
        // The width adds up 12 of padding, a 12 px icon, a 6 px gap, the text and 14 of padding.
        // paintColumn() places the icon and text by the same numbers.
        const double w = 12 + 12 + 6 + fm.horizontalAdvance(m_whisperInput->text) + 14;
        const double ph = std::max(12.0, fm.height()) + 12;
        col.whisper = m_whisperInput;
        col.whisperRect = QRectF(-w / 2, y, w, ph);
        y += ph;
        width = std::max(width, w);
    }
    col.size = QSizeF(width, y);
    m_column = col;
    // A new layout makes the kept picture out of date; keep() paints it again at the next paint.
    m_keptValid = false;
    layOutBar();
}

// Lays the buttons out from the bar's own left edge first, since the bar's width depends on its
// labels, and then moves them all into place. The right end stays 12 px from the widget's edge, so
// a longer label makes the bar grow to the left.
void HeroClockOverlay::layOutBar()
{
    const QFontMetricsF fm(barFont());
    m_actions.clear();
    m_dividers.clear();
    double x = kBarPad;
    auto text = [&](QString key, QString label, QString tip) {
        const double w = fm.horizontalAdvance(label) + 16;
        m_actions.push_back({std::move(key), std::move(label), 0, false, std::move(tip), QRectF(x, 2, w, kBarHeight - 4)});
        x += w;
    };
    auto icon = [&](QString key, char16_t g, bool active, QString tip) {
        m_actions.push_back({std::move(key), {}, g, active, std::move(tip), QRectF(x, 2, kIconButton, kBarHeight - 4)});
        x += kIconButton;
    };
    // A divider takes 4 + 1 + 4 = 9 px.
    auto divider = [&] {
        x += kDividerGap;
        m_dividers.push_back(QRectF(x, (kBarHeight - 12) / 2, 1, 12));
        x += 1 + kDividerGap;
    };
    text(s("style"), clockStyleLabel(m_style), s("Switch clock typeface"));
    divider();
    text(s("hours"), m_twentyFour ? s("24H") : s("12H"), s("Toggle 12-hour / 24-hour"));
    divider();
    icon(s("sound"), m_sound ? glyph::soundOn : glyph::soundOff, m_sound,
         m_sound ? s("Mute ambient sound") : s("Play ambient sound"));
    icon(s("pin"), glyph::pin, m_pinned,
         m_pinned ? s("Pinned on top panel (click to unpin)") : s("Pin clock while working on timeline"));
    icon(s("tiles"), glyph::tiles, false, s("Show hero widgets"));
    x += kBarPad;
    m_barRect = QRectF(width() - 12 - x, 10, x, kBarHeight);
    for (Action& a : m_actions)
        a.rect.translate(m_barRect.topLeft());
    for (QRectF& d : m_dividers)
        d.translate(m_barRect.topLeft());
}

// The pointer leads into m_actions and dies when layOutBar() fills that list again; callers must
// not hold it over a relayout.
const HeroClockOverlay::Action* HeroClockOverlay::action(const QString& key) const
{
    for (const Action& a : m_actions)
        if (a.key == key)
            return &a;
    return nullptr;
}

bool HeroClockOverlay::barShown() const { return m_hovering || state::usingTouch(); }

void HeroClockOverlay::fadeBar()
{
    const double target = barShown() ? 1.0 : 0.0;
    // A fade already on its way to the same end is left alone, because restarting it would stretch
    // it to another 180 ms.
    if (m_barFade->state() == QAbstractAnimation::Running && m_barFade->endValue().toDouble() == target)
        return;
    m_barFade->stop();
    // Starting from the present opacity lets a fade turn round midway without a jump.
    m_barFade->setStartValue(m_barOpacity);
    m_barFade->setEndValue(target);
    m_barFade->start();
}

// A bar that is hidden, or already fading out, takes no clicks and shows no tooltips.
const HeroClockOverlay::Action* HeroClockOverlay::actionAt(QPointF at) const
{
    if (!barShown())
        return nullptr;
    for (const Action& a : m_actions)
        if (a.rect.contains(at))
            return &a;
    return nullptr;
}

bool HeroClockOverlay::tap(const QString& key)
{
    ProviderContainer& c = container();
    if (key == u"style")
        nextClockFace(c);
    else if (key == u"hours")
        toggleClock24h(c);
    else if (key == u"sound")
        toggleClockSound(c);
    else if (key == u"pin") {
        // Flipping the provider is enough: rebuild() watches it and lays the bar out again with
        // the new state.
        auto& pinned = c.read(state::idleClockPinnedProvider.notifier());
        pinned.set(!pinned.state());
    } else if (key == u"tiles")
        state::exitIdleClock(c);
    else
        return false;
    return true;
}

// ---- painting ----

QImage HeroClockOverlay::textLayer(double scale, double dpr)
{
    // Renders the texts and their shadows into one picture and reuses it while the texts, scale
    // and pixel ratio are the same. The equality of ClockText takes in its font, colour and place.
    QList<ClockText> texts;
    const double faceLeft = -m_column.face.size.width() / 2;
    for (ClockText t : m_column.face.texts) {
        // Face texts count from the face's left edge and the date from the centre line; the shift
        // brings both into column coordinates.
        t.baseline += QPointF(faceLeft, 0);
        texts.push_back(t);
    }
    if (m_column.date)
        texts.push_back(*m_column.date);
    if (texts == m_layerTexts && scale == m_layerScale && dpr == m_layerDpr && !m_layer.isNull())
        return m_layer;
    m_layerTexts = texts;
    m_layerScale = scale;
    m_layerDpr = dpr;
    // The picture gets a margin as wide as the farthest-reaching shadow, its blur plus its offset,
    // so that no shadow is cut off at the edge.
    double spread = 0;
    for (const ClockShadow& sh : m_ink.shadows)
        spread = std::max(spread, theme::blurSpread(sigmaOf(sh.blur)) + std::abs(sh.dy));
    const QRectF box(-m_column.size.width() / 2 - spread, -spread, m_column.size.width() + 2 * spread,
                     m_column.size.height() + 2 * spread);
    // Picture pixels per column unit: a column scaled to 0.5 on a screen of ratio 2 is drawn at 1.
    const double k = scale * dpr;
    const QSize px(std::max(1, int(std::ceil(box.width() * k))), std::max(1, int(std::ceil(box.height() * k))));
    auto draw = [&](const QList<ClockText>& list) {
        QImage image(px, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(k, k);
        p.translate(-box.topLeft());
        paintClockTexts(p, list);
        return image;
    };
    QList<ClockText> shadowed;
    for (const ClockText& t : texts)
        if (t.shadowed)
            shadowed.push_back(t);
    QImage layer(px, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    if (!shadowed.isEmpty()) {
        const QImage shape = draw(shadowed);
        for (const ClockShadow& sh : m_ink.shadows) {
            QImage tinted = shape;
            {
                // SourceIn swaps the colour and keeps the shape's alpha. The inner block ends this
                // painter before the blur works on the same pixels.
                QPainter tp(&tinted);
                tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tp.fillRect(tinted.rect(), sh.color);
            }
            // The blur counts in picture pixels, so sigma and offset are both multiplied by k.
            theme::blurImageInPlace(tinted, sigmaOf(sh.blur) * k);
            p.drawImage(QPointF(0, sh.dy * k), tinted);
        }
    }
    p.drawImage(QPointF(0, 0), draw(texts));
    p.end();
    // The ratio is set after painting because the painter above worked in raw pixels; set earlier,
    // it would have scaled the coordinates a second time.
    layer.setDevicePixelRatio(dpr);
    m_layer = layer;
    m_layerOrigin = box.topLeft();
    return m_layer;
}

// Gives the column's place in the widget, or nothing if the padded box or the column has no area;
// the callers then skip the column and its tiles.
std::optional<HeroClockOverlay::ColumnPlace> HeroClockOverlay::columnPlace() const
{
    const QRectF r(rect());
    // The column, centred and scaled down to fit its padded box.
    const double vpad = r.height() < 210 ? 14 : 24;
    const QRectF box = r.adjusted(28, vpad, -28, -vpad);
    const QSizeF size = m_column.size;
    if (!(box.width() > 0 && box.height() > 0 && size.width() > 0 && size.height() > 0))
        return std::nullopt;
    ColumnPlace at;
    // The column may shrink but not grow. In a widget 200 high the box is 200 - 28 = 172, so a
    // column 215 high is drawn at 0.8.
    at.scale = std::min({1.0, box.width() / size.width(), box.height() / size.height()});
    at.origin = QPointF(box.center().x(), box.center().y() - size.height() * at.scale / 2);
    // The steps apply to a point in reverse: half the face's width to the left, then the scale,
    // then the move to the origin. That matches the painter set-up in paintColumn(), so tile
    // rectangles mapped with this meet the tiles as drawn.
    at.face.translate(at.origin.x(), at.origin.y());
    at.face.scale(at.scale, at.scale);
    at.face.translate(-m_column.face.size.width() / 2, 0);
    return at;
}

void HeroClockOverlay::paintVignette(QPainter& p) const
{
    const QRectF r(rect());
    QRadialGradient vignette(r.center(), 0.92 * std::max(r.width(), r.height()) / 2);
    if (m_ink.dark) {
        vignette.setColorAt(0, QColor(0, 0, 0, 66));
        vignette.setColorAt(1, QColor(0, 0, 0, 36));
    } else {
        vignette.setColorAt(0, QColor(255, 255, 255, 61));
        vignette.setColorAt(1, QColor(255, 255, 255, 20));
    }
    p.fillRect(r, vignette);
}

void HeroClockOverlay::paintColumn(QPainter& p, const ColumnPlace& at, const TileBlur& blur)
{
    p.save();
    p.translate(at.origin);
    p.scale(at.scale, at.scale);
    // Column coordinates: x from the centre line, y from the top.
    p.save();
    // The face counts from its own left edge, unlike the rest of the column, so it alone is
    // shifted by half its width.
    p.translate(-m_column.face.size.width() / 2, 0);
    paintClockShapes(p, m_column.face, m_ink, blur);
    p.restore();
    if (m_column.hairline) {
        QLinearGradient g(m_column.hairline->topLeft(), m_column.hairline->topRight());
        const QColor mid = [&] {
            QColor c = m_ink.secondary;
            c.setAlphaF(c.alphaF() * 0.65f);
            return c;
        }();
        QColor clear = mid;
        clear.setAlpha(0);
        g.setColorAt(0, clear);
        g.setColorAt(0.5, mid);
        g.setColorAt(1, clear);
        p.fillRect(*m_column.hairline, g);
    }
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QImage layer = textLayer(at.scale, dpr);
    // Dividing by scale and ratio gives the picture's size in column units, which the painter
    // scales up again, so one picture pixel meets one device pixel. m_layerOrigin is valid because
    // textLayer() has just run.
    p.drawImage(QRectF(m_layerOrigin, QSizeF(layer.size()) / (at.scale * dpr)), layer);
    if (m_column.whisper) {
        const QRectF pill = m_column.whisperRect;
        const QColor accent = theme::color(m_ink.colors.accent);
        p.setPen(m_column.whisper->focus ? QPen(accent, 1) : Qt::NoPen);
        p.setBrush(m_ink.dark ? QColor(0, 0, 0, 77) : QColor(255, 255, 255, 133));
        p.drawRoundedRect(pill, 16, 16);
        QColor ink = m_ink.secondary;
        ink.setAlphaF(ink.alphaF() * 0.92f);
        const QRectF icon(pill.left() + 12, pill.center().y() - 6, 12, 12);
        paintGlyph(p, icon, Glyph(m_column.whisper->focus ? glyph::timer : glyph::schedule),
                   m_column.whisper->focus ? accent : ink);
        p.setFont(whisperFont());
        p.setPen(ink);
        p.drawText(QRectF(icon.right() + 6, pill.top(), pill.right() - icon.right() - 6, pill.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_column.whisper->text);
    }
    p.restore();
}

void HeroClockOverlay::paintBar(QPainter& p, double opacity, bool blurred)
{
    if (opacity <= 0.001)
        return;
    p.save();
    p.setOpacity(opacity);
    QPainterPath path;
    path.addRoundedRect(m_barRect, 18, 18);
    // The fourth blur cache belongs to the bar; the first three serve the tiles. keep() asks for
    // the bar unblurred, as the blur is put beneath it later in tileCard().
    const BlurredBehind behind = blurred ? m_blur[3].behind(this, m_barRect, 14) : BlurredBehind{};
    if (!behind.image.isNull()) {
        p.save();
        p.setClipPath(path);
        p.drawImage(behind.rect, behind.image);
        p.restore();
    }
    p.fillPath(path, m_ink.dark ? QColor(0, 0, 0, 117) : QColor(255, 255, 255, 184));
    p.setPen(QPen(m_ink.dark ? QColor(255, 255, 255, 36) : theme::withOpacity(m_ink.colors.border, 0.6), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const QColor ink = theme::withOpacity(m_ink.colors.text, 0.9);
    p.setFont(barFont());
    for (const Action& a : m_actions) {
        if (!a.label.isEmpty()) {
            p.setPen(ink);
            p.drawText(a.rect, Qt::AlignCenter, a.label);
        } else {
            const QRectF icon(a.rect.center().x() - 7, a.rect.center().y() - 7, 14, 14);
            const QColor c = a.active ? theme::color(m_ink.colors.accent) : theme::withOpacity(m_ink.colors.text, 0.82);
            if (a.key == u"pin" && !a.active) {
                // The outlined pin: the glyph's edge only.
                p.save();
                // Multiplied into the current opacity, so an unpinned icon still fades with the
                // bar: at half a fade it is drawn at 0.3.
                p.setOpacity(p.opacity() * 0.6);
                paintGlyph(p, icon, Glyph(a.glyph), c);
                p.restore();
            } else {
                paintGlyph(p, icon, Glyph(a.glyph), c);
            }
        }
    }
    for (const QRectF& d : m_dividers)
        p.fillRect(d, theme::withOpacity(m_ink.colors.text, 0.25));
    p.restore();
}

HeroBackdropSource* HeroClockOverlay::panelSource() const
{
    return parentWidget() ? HeroBackdropSource::of(parentWidget()) : nullptr;
}

// Hands out the panel's own picture or the small one that takeBehind() paints, as
// m_behindFromPanel says. backdropGeneration() follows the same flag, so the number belongs to the
// picture it is read with.
QImage HeroClockOverlay::backdropImage() const
{
    if (m_behindFromPanel) {
        HeroBackdropSource* panel = panelSource();
        return panel ? panel->backdropImage() : QImage();
    }
    return m_behind;
}

quint64 HeroClockOverlay::backdropGeneration() const
{
    if (m_behindFromPanel) {
        HeroBackdropSource* panel = panelSource();
        return panel ? panel->backdropGeneration() : 0;
    }
    return m_behindGeneration;
}

QWidget* HeroClockOverlay::backdropOrigin()
{
    HeroBackdropSource* panel = panelSource();
    return panel ? panel->backdropOrigin() : nullptr;
}

namespace {

// All a blur of the widest glass here reads beside its tile: three sigmas,
// and a pixel of the small picture more for its smooth scaling.
constexpr int kBehindReduction = 4;
constexpr int kBehindMargin = 3 * 16 + 2 * kBehindReduction;

// The rectangles of `region` grown to whole pixels of the small picture.
QRegion onSmallPixels(const QRegion& region)
{
    auto down = [](int v) {
        // Rounds down to a multiple of 4 for negative numbers too, where plain division would
        // round towards zero: 7 becomes 4 and -3 becomes -4.
        return v >= 0 ? v / kBehindReduction * kBehindReduction
                      : -((-v + kBehindReduction - 1) / kBehindReduction) * kBehindReduction;
    };
    QRegion out;
    // QRect::right() is the last pixel inside, so adding 4 and rounding down gives the end just
    // past it: pixels 5 to 9 grow to 4 to 11.
    for (const QRect& r : region)
        out += QRect(QPoint(down(r.left()), down(r.top())),
                     QPoint(down(r.right() + kBehindReduction), down(r.bottom() + kBehindReduction)) - QPoint(1, 1));
    return out;
}

} // namespace

// Notes which part of the backdrop was repainted, so that takeBehind() can refresh that part
// alone. The region comes in widget coordinates and is stored in those of the backdrop's origin.
void HeroClockOverlay::markBehindStale(const QRegion& region)
{
    if (m_behindFromPanel)
        return;
    HeroBackdropSource* panel = panelSource();
    QWidget* origin = panel ? panel->backdropOrigin() : nullptr;
    if (!origin)
        return;
    // Only near the glass: elsewhere the backdrop is never taken.
    QRegion reach;
    for (const KeptTile& tile : m_keptTiles)
        reach += tile.rect.adjusted(-kBehindMargin, -kBehindMargin, kBehindMargin, kBehindMargin);
    reach += m_barRect.toAlignedRect().adjusted(-kBehindMargin, -kBehindMargin, kBehindMargin, kBehindMargin);
    // Without kept tiles their places are not known here, so the whole widget counts as near the
    // glass.
    if (m_keptTiles.isEmpty())
        reach = rect();
    const QPoint offset = origin->mapFrom(window(), mapTo(window(), QPoint()));
    // Adds to what is already stale; takeBehind() takes out the parts it has painted.
    m_behindStale += (region & reach).translated(offset);
}

void HeroClockOverlay::takeBehind(const QList<QRectF>& parts)
{
    HeroBackdropSource* panel = panelSource();
    QWidget* origin = panel ? panel->backdropOrigin() : nullptr;
    // Untinted, the panel's picture is its backdrop painted again at a
    // quarter of the size, whole, whenever it is asked for after a new
    // frame; tinted, it is the frame the tint already made.
    const auto* tint = origin ? qobject_cast<const ColorMatrixEffect*>(origin->graphicsEffect()) : nullptr;
    // The overlay paints its own copy only if the origin carries a colour effect that is at full
    // opacity with no matrix, lies in the same window and has an area. A missing origin also ends
    // up here as no effect, which is why the code past the return can use origin unchecked.
    const bool fromPanel = !tint || tint->matrix() || tint->tintOpacity() < 1.0 || origin->window() != window() ||
                           origin->size().isEmpty();
    // After a change of source nothing in the small picture can be relied on, so all of it is
    // marked to be taken again.
    if (fromPanel != m_behindFromPanel)
        m_behindStale = origin ? origin->rect() : QRect();
    m_behindFromPanel = fromPanel;
    if (m_behindFromPanel || m_takingBehind)
        return;
    const QSize size = origin->size();
    // Rounded up, so a width of 1001 gives 251 pixels and no edge of the origin is lost.
    const QSize small((size.width() + kBehindReduction - 1) / kBehindReduction,
                      (size.height() + kBehindReduction - 1) / kBehindReduction);
    if (m_behind.size() != small) {
        m_behind = QImage(small, QImage::Format_ARGB32_Premultiplied);
        m_behind.fill(Qt::transparent);
        m_behindStale = origin->rect();
    }
    // What the glass reads and the window repainted since it was taken.
    const QPoint offset = origin->mapFrom(window(), mapTo(window(), QPoint()));
    QRegion near;
    for (const QRectF& part : parts)
        near += part.toAlignedRect().adjusted(-kBehindMargin, -kBehindMargin, kBehindMargin, kBehindMargin).translated(offset);
    // Widened to whole small pixels because those are erased before being repainted; a pixel taken
    // in part would lose the rest of its content.
    const QRegion wanted = onSmallPixels(near & m_behindStale) & origin->rect();
    if (wanted.isEmpty())
        return;
    m_behindStale -= wanted;
    // Close to a quarter but not exact when the size was rounded up, as with 251 / 1001, so the
    // picture still spans the whole origin.
    const double sx = double(small.width()) / size.width(), sy = double(small.height()) / size.height();
    QPainter p(&m_behind);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Erased first, since translucent content drawn over the old pixels would build up.
    for (const QRect& r : wanted)
        p.fillRect(QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy).toAlignedRect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.scale(sx, sy);
    // render() can come back to this overlay's paintEvent(), which returns at once while the flag
    // is set.
    m_takingBehind = true;
    // The target offset equals the region's corner, which leaves the painted part in its own place
    // in the scaled picture. DrawChildren alone leaves out the origin's window background.
    origin->render(&p, wanted.boundingRect().topLeft(), wanted, QWidget::DrawChildren);
    m_takingBehind = false;
    // The blur caches compare the pixels they read: one whose part is as
    // it was keeps its blur.
    ++m_behindGeneration;
}

// Paints the whole overlay straight to the painter, for when keep() has no usable pieces. The
// backdrop is taken before anything is drawn because the blurs below read it.
void HeroClockOverlay::paintOverlay(QPainter& p)
{
    if (rect().isEmpty())
        return;
    {
        QList<QRectF> parts;
        if (const std::optional<ColumnPlace> at = columnPlace())
            for (const GlassTile& glass : m_column.face.tiles)
                parts.push_back(at->face.mapRect(glass.rect));
        if (m_barOpacity > 0.001)
            parts.push_back(m_barRect);
        // Drawn straight, perhaps outside a paint: all of it is taken anew.
        markBehindStale(rect());
        takeBehind(parts);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintVignette(p);
    if (const std::optional<ColumnPlace> at = columnPlace()) {
        // Counts the tiles as they are painted, so that each of the first three has its own blur
        // cache; any beyond them would share the third.
        int tile = 0;
        const TileBlur blur = [&](const QRectF& tileRect, QRectF* drawnAt) -> QImage {
            // The painter already carries the column's place and scale, so the tile is mapped to
            // widget coordinates for the blur, and the rectangle that comes back is mapped into
            // the tile's coordinates again.
            const QTransform toWidget = p.transform();
            const BlurredBehind behind = m_blur[std::min(tile++, 2)].behind(this, toWidget.mapRect(tileRect), 16);
            *drawnAt = toWidget.inverted().mapRect(behind.rect);
            return behind.image;
        };
        paintColumn(p, *at, blur);
    }
    paintBar(p, m_barOpacity, true);
    p.restore();
}

namespace {

QSize pixelsOf(QSize size, double dpr)
{
    // Rounded up to cover a partial last pixel: 301 px at a ratio of 1.25 is 376.25 and takes 377.
    return QSize(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr))));
}

// A blank picture of a part of the widget at the pixel ratio.
QImage blankPicture(QSize size, double dpr)
{
    QImage image(pixelsOf(size, dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// Rows of a band the raster engine draws without splitting it over the
// pool's threads.
int bandRows(double dpr) { return std::max(1, int(kRowsInOnePiece / std::ceil(dpr))); }

// Copies `from` (a picture of the widget's part at `at`) onto the part of
// `region` it covers, a band at a time.
void copyInBands(QPainter& p, const QRegion& region, const QImage& from, QPoint at)
{
    const double dpr = from.devicePixelRatio();
    const int rows = bandRows(dpr);
    for (const QRect& r : region)
        for (int y = r.top(); y <= r.bottom(); y += rows) {
            // QRect::bottom() is the last row inside, hence the + 1; the last band is shorter if
            // the rows do not divide evenly.
            const QRect band(r.left(), y, r.width(), std::min(rows, r.bottom() + 1 - y));
            const QPoint in = band.topLeft() - at;
            // The target is in widget units and the source in image pixels, so just the source is
            // multiplied by the ratio.
            p.drawImage(QRectF(band), from, QRectF(in.x() * dpr, in.y() * dpr, band.width() * dpr, band.height() * dpr));
        }
}

QRect pixelsIn(const QRect& part, double dpr)
{
    // A tile's pieces are all cut to the size pixelsOf() gives, so that they lie on each other
    // pixel for pixel in tileCard().
    return QRect(QPoint(int(std::lround(part.x() * dpr)), int(std::lround(part.y() * dpr))), pixelsOf(part.size(), dpr));
}

// Where a blur drawn through the clip `path` (in the widget) shows, over
// the widget's `part`: the clip's own edge, just as far as it covers.
QImage clipMask(const QRect& part, double dpr, const QPainterPath& path)
{
    QImage mask = blankPicture(part.size(), dpr);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-part.topLeft());
    p.setClipPath(path);
    // Filled 1 px beyond the part, so that the rectangle's own smoothed edge stays out of the mask
    // and only the clip's edge shows in it.
    p.fillRect(QRectF(part).adjusted(-1, -1, 1, 1), Qt::white);
    return mask;
}

} // namespace

// Makes the pieces paintEvent() puts together, and returns whether they can be used. They last
// until layOut() drops them or the size or pixel ratio changes.
bool HeroClockOverlay::keep()
{
    const double dpr = devicePixelRatioF();
    // A failed attempt is remembered as a null picture, so tiles that overlap are not worked
    // through again on every frame.
    if (m_keptValid && m_keptDpr == dpr && m_keptPixels == pixelsOf(size(), dpr))
        return !m_kept.isNull();
    m_keptValid = true;
    m_keptDpr = dpr;
    m_keptPixels = pixelsOf(size(), dpr);
    m_keptTiles.clear();
    m_keptBar.reset();
    const std::optional<ColumnPlace> at = columnPlace();
    // The vignette and the column apart first: a tile's part of each is
    // cut from them (a picture painted at an offset of its own could round
    // the texts' places otherwise).
    QImage column = blankPicture(size(), dpr);
    if (at) {
        QPainter p(&column);
        p.setRenderHint(QPainter::Antialiasing);
        // Painted without a blur: the column's picture holds the tint, sheen, border and texts
        // that belong over it.
        paintColumn(p, *at, {});
    }
    m_kept = blankPicture(size(), dpr);
    {
        QPainter p(&m_kept);
        p.setRenderHint(QPainter::Antialiasing);
        paintVignette(p);
    }
    QRegion taken;
    for (const GlassTile& glass : at ? m_column.face.tiles : QList<GlassTile>()) {
        KeptTile tile;
        tile.cache = std::min(int(m_keptTiles.size()), 2);
        tile.tile = at->face.mapRect(glass.rect);
        // One pixel wider on every side for the border, half of which lies outside the tile, and
        // for its smoothed edge.
        tile.rect = tile.tile.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
        if (tile.rect.isEmpty())
            continue;
        // Tiles drawn this small could share a pixel, which each would
        // then cover with its own picture.
        if (taken.intersects(tile.rect)) {
            m_kept = QImage();
            m_keptTiles.clear();
            return false;
        }
        taken += tile.rect;
        // m_kept holds just the vignette at this point, which is what lies under the tile; the
        // column's part is cut separately to go over the blur.
        tile.under = m_kept.copy(pixelsIn(tile.rect, dpr));
        tile.over = column.copy(pixelsIn(tile.rect, dpr));
        QPainterPath path;
        path.addRoundedRect(glass.rect, glass.radius, glass.radius);
        tile.mask = clipMask(tile.rect, dpr, at->face.map(path));
        m_keptTiles.push_back(tile);
    }
    // Merged in after the loop, because the tiles' lower pieces had to be cut without the column.
    QPainter(&m_kept).drawImage(QPointF(), column);

    // The bar, wholly shown, over all of that; one that meets a tile is
    // drawn over the frame instead.
    KeptTile bar;
    bar.tile = m_barRect;
    bar.rect = m_barRect.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
    bar.cache = 3;
    bar.sigma = 14;
    bar.smooth = false;
    // If the bar meets a tile, m_keptBar stays unset and paintEvent() draws the bar over the
    // finished frame.
    if (!bar.rect.isEmpty() && !taken.intersects(bar.rect)) {
        QImage pieces = blankPicture(size(), dpr);
        {
            QPainter p(&pieces);
            p.setRenderHint(QPainter::Antialiasing);
            paintBar(p, 1.0, false);
        }
        // Cut after the merge, so what lies under the bar includes any part of the column there.
        bar.under = m_kept.copy(pixelsIn(bar.rect, dpr));
        bar.over = pieces.copy(pixelsIn(bar.rect, dpr));
        QPainterPath path;
        path.addRoundedRect(m_barRect, 18, 18);
        bar.mask = clipMask(bar.rect, dpr, path);
        m_keptBar = bar;
    }
    return true;
}

// Brings a tile's card up to date for the part about to be shown and returns it. tile.fresh is the
// region already composed over the current blur; whatever else is asked for is composed now and
// added to it.
const QImage& HeroClockOverlay::tileCard(KeptTile& tile, const QRegion& part)
{
    const BlurredBehind behind = m_blur[tile.cache].behind(this, tile.tile, tile.sigma);
    if (behind.image.isNull())
        return m_kept;
    // A card that is new or has changed size holds nothing usable yet.
    if (tile.card.size() != tile.under.size()) {
        tile.card = blankPicture(tile.rect.size(), tile.under.devicePixelRatio());
        tile.fresh = QRegion();
    }
    // If the blur has moved, or is neither the picture this card used nor one worked out from it,
    // none of the card can stay.
    if (tile.blurAt != behind.rect || (tile.blurKey != behind.image.cacheKey() && tile.blurKey != behind.after)) {
        tile.fresh = QRegion();
    } else if (tile.blurKey != behind.image.cacheKey()) {
        // The blur worked again only where the backdrop changed: the card
        // stays over the rest, and is composed anew where the changed
        // pixels reach once scaled (a pixel of theirs more for the
        // smoothing).
        const double kx = behind.rect.width() / behind.image.width();
        const double ky = behind.rect.height() / behind.image.height();
        const QRectF on(behind.rect.x() + (behind.changed.x() - 1) * kx, behind.rect.y() + (behind.changed.y() - 1) * ky,
                        (behind.changed.width() + 2) * kx, (behind.changed.height() + 2) * ky);
        tile.fresh -= on.toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    // A moving backdrop repaints a few cells a frame: only the tile's part
    // among them is composed over the new blur, the rest when it is shown.
    const QRegion todo = (part & tile.rect) - tile.fresh;
    if (todo.isEmpty()) {
        // The key is noted even with nothing to compose. Otherwise the next partial change would
        // not follow on from the noted blur, and the whole card would be thrown away.
        tile.blurKey = behind.image.cacheKey();
        return tile.card;
    }
    QPainter p(&tile.card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform, tile.smooth);
    p.translate(-tile.rect.topLeft());
    // The blur's soft edges make up to three spans a row, which the raster
    // engine counts for its split over the pool's threads.
    const int rows = std::max(1, bandRows(tile.card.devicePixelRatio()) / 3);
    // A band at a time, all of the band that the cells in it span: a
    // composition's setup costs as much as a few thousand pixels of it.
    const QRect bounds = todo.boundingRect();
    QRegion composed;
    for (int y = bounds.top(); y <= bounds.bottom(); y += rows) {
        // The cells of a band are joined into one rectangle, which may take in cells that were
        // still fresh; composing those again gives the same pixels.
        const QRect r = (todo & QRect(bounds.left(), y, bounds.width(), std::min(rows, bounds.bottom() + 1 - y))).boundingRect();
        if (r.isEmpty())
            continue;
        composed += r;
        p.setClipRect(r);
        // The band is emptied first, since the translucent layers would otherwise add to the last
        // composition.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(tile.rect, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(behind.rect, behind.image);
        // The blur within the rounded tile, what lies under it and the
        // tile's own pieces over it, as a direct paint lays them.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // Keeps the blur just where the mask is filled, which rounds its corners. It must come
        // before the layer beneath is added, or that would be trimmed as well.
        p.drawImage(tile.rect.topLeft(), tile.mask);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        // DestinationOver slips the vignette in behind the blur already drawn, so it also shows
        // through where the mask removed it.
        p.drawImage(tile.rect.topLeft(), tile.under);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(tile.rect.topLeft(), tile.over);
    }
    // Records the rectangles really composed, which can be more than was asked for.
    tile.fresh += composed;
    tile.blurKey = behind.image.cacheKey();
    tile.blurAt = behind.rect;
    return tile.card;
}

void HeroClockOverlay::paintEvent(QPaintEvent* event)
{
    // Not a part of the backdrop its own glass blurs.
    if (m_takingBehind)
        return;
    // Noted before keep() and on both paths, so that a repaint is not forgotten while the overlay
    // is drawn directly.
    markBehindStale(event->region());
    QPainter p(this);
    // The backdrop moves beneath thirty times a second; the clock changes
    // once a minute (or second). A frame copies the kept picture and, for
    // a new blur behind a tile, composes that tile again.
    if (!keep()) {
        paintOverlay(p);
        return;
    }
    const QRegion region = event->region() & rect();
    QList<KeptTile*> cards;
    for (KeptTile& tile : m_keptTiles)
        cards.push_back(&tile);
    // The bar's card is made at full opacity, so while the bar fades it is drawn live at the end.
    const bool barKept = m_keptBar && m_barOpacity >= 1.0;
    if (barKept)
        cards.push_back(&*m_keptBar);
    QRegion apart;
    for (const KeptTile* tile : cards)
        apart += tile->rect;
    // The cards' places are left out: the kept picture is partly transparent, and a card laid over
    // it would show the vignette and tint twice.
    copyInBands(p, region - apart, m_kept, QPoint());
    QList<QRectF> blurred;
    for (const KeptTile* tile : cards)
        if (region.intersects(tile->rect))
            blurred.push_back(tile->tile);
    if (!barKept && m_barOpacity > 0.001)
        blurred.push_back(m_barRect);
    // Has to run before tileCard() asks for the blurs, and is given just the glass that this
    // repaint touches.
    takeBehind(blurred);
    for (KeptTile* tile : cards) {
        const QRegion part = region & tile->rect;
        if (part.isEmpty())
            continue;
        const QImage& card = tileCard(*tile, part);
        // The kept picture starts at the widget's corner and a card at its tile's, so the address
        // tells which offset to use.
        copyInBands(p, part, card, &card == &m_kept ? QPoint() : tile->rect.topLeft());
    }
    if (!barKept) {
        p.setRenderHint(QPainter::Antialiasing);
        paintBar(p, m_barOpacity, true);
    }
}

void HeroClockOverlay::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    // The height decides which lines the column has and the width where the bar sits, so both are
    // laid out again.
    layOut();
}

void HeroClockOverlay::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    fadeBar();
}

void HeroClockOverlay::leaveEvent(QEvent*)
{
    m_hovering = false;
    fadeBar();
}

void HeroClockOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Action* a = actionAt(event->position());
    // Keeps the key and not the pointer, because a rebuild between press and release fills
    // m_actions anew.
    m_pressed = a ? a->key : QString();
    // A press on the visible bar between its buttons counts as neither a button nor the outside,
    // so it does nothing.
    m_pressedOutside = !a && !(barShown() && m_barRect.contains(event->position()));
    event->accept();
}

void HeroClockOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Both notes are cleared as they are read, so a release without a fresh press does nothing.
    const QString pressed = std::exchange(m_pressed, {});
    const bool outside = std::exchange(m_pressedOutside, false);
    const Action* a = actionAt(event->position());
    // The button acts only if the release is on the one pressed, so dragging off it cancels the
    // click.
    if (!pressed.isEmpty() && a && a->key == pressed)
        tap(pressed);
    else if (outside && rect().contains(event->position().toPoint()) && !a)
        state::exitIdleClock(container());
}

bool HeroClockOverlay::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const Action* a = actionAt(help->pos()))
            showPlainToolTip(help->globalPos(), a->tooltip, this);
        // Tooltip events end here even away from a button.
        return true;
    }
    return ConsumerWidget::event(event);
}

namespace {

// Fades from the effect's present opacity. The animation deletes itself when it stops, and goes
// with its owner if that is destroyed first.
QPropertyAnimation* fadeTo(QGraphicsOpacityEffect* effect, double to, int ms, QObject* owner)
{
    auto* fade = new QPropertyAnimation(effect, "opacity", owner);
    fade->setDuration(ms);
    fade->setStartValue(effect->opacity());
    fade->setEndValue(to);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return fade;
}

} // namespace

// The mouse attribute doubles as the record that the tiles are faded out, so placeHeroClock()
// needs no flag of its own.
bool tilesUnderClock(const QWidget* tiles)
{
    return tiles && tiles->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// Brings the panel into the wanted state and may be called again with the same one: the clock is
// made only if there is none, and the tiles are faded only if they are not already.
void placeHeroClock(QWidget* panel, QWidget* tiles, QPointer<HeroClockOverlay>& clock, bool shown)
{
    if (!shown) {
        delete clock.data();
        clock = nullptr;
        if (tilesUnderClock(tiles)) {
            tiles->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            // Removing the effect destroys it, and with it a fade still running, since the effect
            // owns that fade.
            tiles->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (!clock) {
        clock = new HeroClockOverlay(panel);
        clock->setGeometry(panel->rect());
        auto* in = new QGraphicsOpacityEffect(clock);
        in->setOpacity(0);
        clock->setGraphicsEffect(in);
        // Drawn straight again once in: the effect would cost every frame.
        QObject::connect(fadeTo(in, 1.0, 360, clock), &QPropertyAnimation::finished, clock, [c = clock] {
            if (c)
                c->setGraphicsEffect(nullptr);
        });
        clock->show();
    }
    if (tiles && !tilesUnderClock(tiles)) {
        tiles->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // Faded right out, the effect draws nothing at all.
        auto* out = new QGraphicsOpacityEffect(tiles);
        // The widget takes ownership of the effect.
        tiles->setGraphicsEffect(out);
        fadeTo(out, 0.0, 320, out);
    }
    // Done on every call that shows the clock, so it also rises above siblings added since the
    // last one.
    clock->raise();
}

} // namespace tavrin::widgets
