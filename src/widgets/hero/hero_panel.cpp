/*
 * Builds the dashboard's hero area as a stack of layers: a tinted backdrop, shimmer, particles, a
 * touch layer, media or a companion, and a foreground with tiles, dock and buttons. rebuild()
 * watches the state, condenses it into HeroPanelConditions, creates or removes layers to match,
 * and then places them all. Buttons and the dock handle don't change the layers themselves: they
 * write to providers or the repository, and watched values bring the change back through
 * rebuild(). The panel also hands out small pictures of its backdrop, with a number that tells
 * when a new one is there.
 */
#include "widgets/hero/hero_panel.h"

#include "models/atmosphere/ambient_sound.h"
#include "platform/base/async.h"
#include "state/atmosphere/media_player.h"
#include "state/online/cospaces.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "state/settings/hero_layout_provider.h"
#include "state/workspace/idle_clock.h"
#include "state/workspace/shell_state.h"
#include "theme/app_colors.h"
#include "theme/bunny_coat.h"
#include "theme/theme_assets.h"
#include "theme/theme_pack_providers.h"
#include "theme/ui_metrics.h"
#include "widgets/common/named_views.h"
#include "widgets/common/sheets.h"
#include "widgets/common/top_pane_height.h"
#include "widgets/atmosphere/ambient_backdrops.h"
#include "widgets/atmosphere/asmr_touch_layer.h"
#include "widgets/companion/hero_bunny.h"
#include "widgets/idle_clock/hero_clock_overlay.h"
#include "widgets/hero/hero_dock.h"
#include "widgets/hero/hero_grid.h"
#include "widgets/hero/hero_tile_content.h"
#include "widgets/atmosphere/live_ambient_backdrop.h"
#include "widgets/atmosphere/window_watch.h"
#include "widgets/atmosphere/scenes/live_theme_scene.h"
#include "widgets/atmosphere/media_overlay.h"
#include "widgets/hero/quotes_dialog.h"
#include "widgets/theme/icon_font.h"
#include "widgets/theme/themed_surfaces.h"
#include "widgets/timeline/chrome_support.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace tavrin::widgets {

using models::AmbientTuning;
using models::HeroTile;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The top inset of 52 keeps the tiles below the button row, which starts at 12 and is 27 high, so
// it ends at 39.
constexpr int kInsetLeft = 16, kInsetTop = 52, kInsetRight = 16, kInsetBottom = 16;
constexpr int kEdge = 14;
constexpr int kHandleHeight = 18;
constexpr int kDockBelow = 8;
// The game hub sits this far inside the panel, so its rounded corners show.
constexpr int kHubInset = 8;

namespace glyph {
constexpr char16_t soundOff = 0xe04f, soundOn = 0xe050, clock = 0xe8b5, restore = 0xe8b3, grid = 0xe3ec,
                   expand = 0xf1ce, wallpaper = 0xe1bc, wallpaperOutlined = 0xe3f4;
}

// Holds the one function that shows the clock in the top panel, shared by the setter and the clock
// button. As a static inside a function it has its default from the first use on, whenever that
// comes.
std::function<void(QWidget*)>& topPanelClock()
{
    static std::function<void(QWidget*)> show = [](QWidget* context) {
        state::showTopPanelClock(ProviderScope::of(context).container());
    };
    return show;
}

// Stores the whole settings record. Callers therefore read the current one, change a single field
// and hand everything back.
void storeTuning(ProviderContainer& c, AmbientTuning tuning)
{
    fireAndLog(s("storing the atmosphere settings"), c.read(state::taskRepositoryProvider)->setAmbientTuning(std::move(tuning)));
}

// The layer with the two drifting glows. It lets the pointer through and keeps the position from
// the animation until the next paint.
class Shimmer : public QWidget {
    Q_OBJECT

public:
    explicit Shimmer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    double t = 0;

    // A new value repaints the panel under it too; over a video, whose
    // frames repaint it anyway, a value is shown with the next of them.
    void setValue(double value)
    {
        // The value is kept even when no repaint is asked for, so a paint with another cause shows
        // the latest position. As every paint restarts the clock, steps 16.7 ms apart ask for a
        // repaint about every second time, at 33 ms. Before the first paint the clock is not valid
        // and a repaint is asked for at once.
        t = value;
        if (!m_painted.isValid() || m_painted.elapsed() >= kRepaintMs)
            update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        m_painted.start();
        QPainter p(this);
        // A band of rows at a time: the raster engine would split each fill
        // of the whole panel over its pool's threads.
        drawInPieces(p, event->region(), [&] { m_sprites.paint(p, QSizeF(size()), devicePixelRatioF(), t); });
    }

private:
    // Its glows are faint and wide: 30 pictures a second show them moving
    // as smoothly as the animation's every step.
    static constexpr qint64 kRepaintMs = 33;
    QElapsedTimer m_painted;
    HeroShimmerSprites m_sprites;
};

// The tiles' scroll area: frameless and clear, it draws nothing, so its
// paint (a painter set up over the whole canvas area for each picture of
// the backdrop) is left out.
class TileArea : public QScrollArea {
    Q_OBJECT

public:
    using QScrollArea::QScrollArea;

protected:
    bool event(QEvent* event) override
    {
        // With a frame set, painting goes the usual way, or the frame would be missing.
        if (event->type() == QEvent::Paint && frameShape() == QFrame::NoFrame)
            return true;
        return QScrollArea::event(event);
    }
};

// The strip along the bottom that opens the dock when hovered or tapped.
class DockHandle : public ConsumerWidget {
    Q_OBJECT

public:
    explicit DockHandle(QWidget* parent) : ConsumerWidget(parent)
    {
        setObjectName(QStringLiteral("HeroDockHandle"));
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const theme::TavrixColors colors = watch(theme::appColorsProvider);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(colors.text, 0.28));
        p.drawRoundedRect(QRectF((width() - 46) / 2.0, (height() - 4) / 2.0, 46, 4), 2, 2);
    }
    void enterEvent(QEnterEvent*) override { open(); }
    void mousePressEvent(QMouseEvent* event) override
    {
        open();
        event->accept();
    }

private:
    // Only sets the state. The panel's rebuild then hides this handle and slides the dock in.
    void open() { container().read(state::heroDockOpenProvider.notifier()).set(true); }
};

} // namespace

// ---- pure parts ----

HeroPanelConditions HeroPanelConditions::from(const AmbientTuning& tuning, const theme::HeroBackdrop& backdrop,
                                              bool ambient, bool mediaOn, bool imax, bool gameOpen, bool idleClockActive)
{
    // Works from its arguments alone, reading no providers. Later fields build on earlier ones, so
    // their order matters.
    HeroPanelConditions c;
    c.ambient = ambient;
    c.mediaOn = mediaOn;
    // The large display mode counts only while media is on; left set with an empty queue, it must
    // not hide the foreground.
    c.imax = mediaOn && imax;
    c.gameOpen = gameOpen;
    c.clockShown = idleClockActive && tuning.clockWidgetEnabled && !mediaOn && !gameOpen;
    c.shimmerOn = ambient && !tuning.staticWallpaper && !mediaOn;
    // A static wallpaper sets the speed to 0, and this one value is handed to the scenes, the
    // image backdrop and the particles.
    c.speed = tuning.staticWallpaper ? 0.0 : tuning.waveSpeed;
    const std::optional<models::LiveSceneKind> override =
        tuning.particleOverride ? models::LiveSceneKindX::fromName(*tuning.particleOverride) : std::nullopt;
    // A stored name that matches no scene kind counts as no override, and the theme's own scene
    // gives the particles.
    c.particleKind = override ? override : backdrop.scene;
    // True when the theme's scene is the backdrop and also supplies the particles, so the separate
    // layer below stays off and nothing is drawn twice. With an override the scene leaves its
    // particles out and the layer draws the chosen kind instead. Over a theme image it is also the
    // layer that draws them.
    c.sceneDrawsParticles = !ambient && tuning.useThemeBackground && !backdrop.hasImage() && backdrop.scene &&
                            tuning.useThemeParticles && !override;
    c.particleLayer = !mediaOn && tuning.useThemeParticles && c.particleKind && !c.sceneDrawsParticles;
    // The first match wins: an ambient background, then the theme's image, then its scene. The
    // live backdrop is what remains, also whenever theme backgrounds are turned off.
    if (ambient)
        c.backdrop = HeroBackdropKind::ambient;
    else if (tuning.useThemeBackground && backdrop.hasImage())
        c.backdrop = HeroBackdropKind::themeImage;
    else if (tuning.useThemeBackground && backdrop.scene)
        c.backdrop = HeroBackdropKind::themeScene;
    else
        c.backdrop = HeroBackdropKind::liveAmbient;
    c.foreground = !c.imax && !gameOpen;
    return c;
}

std::optional<ColorMatrix> heroTint(double hueShiftDegrees, const AmbientTuning& tuning)
{
    std::optional<ColorMatrix> out;
    // A shift of up to one degree either way, or one that is not a finite number, counts as none.
    // The matrix takes radians, so 90 degrees goes in as about 1.571.
    if (std::isfinite(hueShiftDegrees) && std::abs(hueShiftDegrees) > 1)
        out = AmbientTuning::_hueMatrix(hueShiftDegrees * std::numbers::pi / 180.0);
    // With both a filter and a shift, the two matrices are combined. Matrix products depend on
    // their order, so the filter must stay the first argument. With neither, the result is empty
    // and the backdrop has no colour matrix.
    if (const auto filter = tuning.colorFilter())
        out = out ? AmbientTuning::_compose(*filter, *out) : *filter;
    return out;
}

std::array<HeroShimmerPainter::Glow, 2> HeroShimmerPainter::glows(const QSizeF& size) const
{
    // One run of t from 0 to 1 is a full turn, so the endlessly repeated animation has no jump
    // where it starts over.
    const double a = 2 * std::numbers::pi * t;
    const double shorter = std::min(size.width(), size.height());
    struct Orbit {
        double cx, cy, radius, opacity;
    };
    const Orbit orbits[] = {
        {1.1 * std::cos(a), 0.8 * std::sin(a), 0.7, 0.05},
        {1.1 * std::cos(a + std::numbers::pi), 0.8 * std::sin(a + std::numbers::pi), 0.55, 0.035},
    };
    std::array<Glow, 2> out;
    for (size_t i = 0; i < out.size(); ++i) {
        const Orbit& o = orbits[i];
        // The orbit runs in coordinates from -1 to 1 across the panel, and 1.1 reaches just past
        // the sides. In 800 by 400 at t = 0 the first glow sits at x = 2.1 / 2 * 800 = 840 and y =
        // 200 with radius 0.7 * 400 = 280. The second is half a turn on, at x = -40, with radius
        // 220.
        out[i] = {QPointF((o.cx + 1) / 2 * size.width(), (o.cy + 1) / 2 * size.height()), o.radius * shorter, o.opacity};
    }
    return out;
}

namespace {

QRadialGradient glowGradient(const QPointF& centre, const HeroShimmerPainter::Glow& g)
{
    QRadialGradient gradient(centre, g.radius);
    gradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(g.opacity)));
    gradient.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    // Beyond the radius the last stop goes on, which is fully transparent, so filling a larger
    // area adds nothing outside the glow.
    gradient.setSpread(QGradient::PadSpread);
    return gradient;
}

} // namespace

void HeroShimmerPainter::paint(QPainter& p, const QSizeF& size) const
{
    // Written as a negated comparison so that a size that is not a number is turned away along
    // with zero and negative ones.
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    p.save();
    p.setPen(Qt::NoPen);
    for (const Glow& g : glows(size))
        p.fillRect(QRectF(QPointF(0, 0), size), glowGradient(g.centre, g));
    p.restore();
}

void HeroShimmerSprites::paint(QPainter& p, const QSizeF& size, double dpr, double t)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    const std::array<HeroShimmerPainter::Glow, 2> glows = HeroShimmerPainter{t}.glows(size);
    // The radii and opacities depend on the size and not on t, so the pictures serve every step of
    // the animation and are drawn again only when the size or the pixel ratio changes.
    if (size != m_size || dpr != m_dpr) {
        // Each glow about the centre of its own square, beyond which it is
        // wholly transparent.
        for (size_t i = 0; i < glows.size(); ++i) {
            // The side is even and leaves a margin of one around the glow: a radius of 280 gives
            // 562, with the centre at 281. At a pixel ratio of 2 the image has 1124 pixels a side,
            // while the painter still works in the 562 units.
            const int side = 2 * int(std::ceil(glows[i].radius)) + 2;
            QImage glow(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
            glow.setDevicePixelRatio(dpr);
            // A new QImage holds undefined pixels, and the gradient is blended over what is there,
            // so it has to be cleared first.
            glow.fill(Qt::transparent);
            QPainter gp(&glow);
            gp.fillRect(QRectF(0, 0, side, side), glowGradient(QPointF(side / 2, side / 2), glows[i]));
            m_glows[i] = glow;
        }
        m_size = size;
        m_dpr = dpr;
    }
    for (size_t i = 0; i < glows.size(); ++i) {
        // Back from pixels to units: 1124 / 2 / 2 = 281, the centre of the square.
        const double half = m_glows[i].width() / dpr / 2;
        // Whole positions keep the picture on the pixel grid at whole pixel ratios, so it can be
        // copied without resampling.
        p.drawImage(QPointF(std::round(glows[i].centre.x() - half), std::round(glows[i].centre.y() - half)), m_glows[i]);
    }
}

QString nextClockStyle(const QString& style)
{
    static const QStringList faces{s("editorial"), s("minimal"), s("glass"), s("bold")};
    const qsizetype i = faces.indexOf(style);
    // After "bold", at index 3, (3 + 1) % 4 leads back to "editorial". A style not in the list
    // also gives "editorial".
    return i < 0 ? faces.first() : faces.at((i + 1) % faces.size());
}

void toggleClockSound(ProviderContainer& c)
{
    // Read at the moment of the click rather than taken from the last rebuild, so other settings
    // changed since then are not written back with old values.
    AmbientTuning t = c.read(state::ambientTuningProvider);
    t.useThemeSound = !t.useThemeSound;
    storeTuning(c, t);
}

void toggleClock24h(ProviderContainer& c)
{
    AmbientTuning t = c.read(state::ambientTuningProvider);
    t.clock24h = !t.clock24h;
    storeTuning(c, t);
}

void nextClockFace(ProviderContainer& c)
{
    AmbientTuning t = c.read(state::ambientTuningProvider);
    t.clockStyle = nextClockStyle(t.clockStyle);
    storeTuning(c, t);
}

// An empty function is allowed: at the next rebuild the clock button then has no action and is
// drawn faint.
void setShowTopPanelClock(std::function<void(QWidget*)> show) { topPanelClock() = std::move(show); }

// ---- the buttons ----

HeroPanelButtons::HeroPanelButtons(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("HeroPanelButtons"));
    setAttribute(Qt::WA_Hover);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(200);
    // The opacity lives in a member, so paintEvent() can draw the row at any point of the fade and
    // fade() can turn around from there.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        update();
    });
}

void HeroPanelButtons::fade()
{
    const double target = isShown() ? 1.0 : 0.0;
    // Already on the way to this target, so the running fade is left to finish instead of starting
    // over.
    if (m_fade->state() == QAbstractAnimation::Running && m_fade->endValue().toDouble() == target)
        return;
    m_fade->stop();
    if (m_opacity == target)
        return;
    // Starts from the opacity reached so far. If the pointer leaves at 0.4, the row fades from 0.4
    // to 0 without jumping to full first.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

namespace {
// A glyph of 15 with a padding of 6 on each side, 27 in all; paintEvent() takes the same 6 off
// again.
constexpr double kButton = 15 + 2 * 6;
constexpr double kButtonGap = 6;
} // namespace

void HeroPanelButtons::setButtons(QList<Button> buttons)
{
    double x = 0;
    for (Button& b : buttons) {
        // Positions are assigned here whatever the caller passed in. The buttons start at 0, 33,
        // 66 and so on.
        b.rect = QRectF(x, 0, kButton, kButton);
        x += kButton + kButtonGap;
    }
    m_buttons = std::move(buttons);
    updateGeometry();
    update();
}

QSize HeroPanelButtons::sizeHint() const
{
    const double n = double(m_buttons.size());
    // Six buttons take 6 * 27 + 5 * 6 = 192. With none the sum would be -6, hence the lower bound
    // of 0.
    return QSizeF(std::max(0.0, n * kButton + (n - 1) * kButtonGap), kButton).toSize();
}

const HeroPanelButtons::Button* HeroPanelButtons::button(const QString& key) const
{
    for (const Button& b : m_buttons)
        if (b.key == key)
            return &b;
    return nullptr;
}

const HeroPanelButtons::Button* HeroPanelButtons::at(QPointF point) const
{
    // The gaps between the buttons belong to none of them, so a point there gives null.
    for (const Button& b : m_buttons)
        if (b.rect.contains(point))
            return &b;
    return nullptr;
}

bool HeroPanelButtons::tap(const QString& key)
{
    const Button* b = button(key);
    if (!b || !b->onTap)
        return false;
    // The action is copied before it runs, as it may lead to setButtons(), which replaces the list
    // and destroys the function stored in it. For the same reason b is not used afterwards.
    const std::function<void()> run = b->onTap;
    run();
    return true;
}

void HeroPanelButtons::setForcedShown(bool shown)
{
    // Called at every panel rebuild, mostly with the same value, so an unchanged one returns
    // early.
    if (shown == m_forced)
        return;
    m_forced = shown;
    fade();
}

void HeroPanelButtons::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0)
        return;
    // Read rather than watched, as painting should not subscribe. The panel watches the theme pack
    // and its rebuild ends in setButtons(), which repaints the row.
    const theme::ThemePack pack = read(theme::activeThemePackProvider);
    const theme::TavrixColors colors = read(theme::appColorsProvider);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    for (const Button& b : m_buttons) {
        paintButtonChrome(p, b.rect, pack, 0x38000000, 8);
        QColor ink = theme::color(colors.text);
        // A button without an action stays in the row with its ink at 40 percent of its opacity.
        if (!b.onTap)
            ink.setAlphaF(ink.alphaF() * 0.4);
        paintGlyph(p, b.rect.adjusted(6, 6, -6, -6), Glyph(b.glyph), ink);
    }
}

void HeroPanelButtons::enterEvent(QEnterEvent*)
{
    m_hover = true;
    fade();
}

void HeroPanelButtons::leaveEvent(QEvent*)
{
    m_hover = false;
    fade();
}

void HeroPanelButtons::mousePressEvent(QMouseEvent* event)
{
    // Invisible, the row lets the press through.
    const Button* b = isShown() ? at(event->position()) : nullptr;
    // The key is remembered, not the button's address, as a rebuild between press and release
    // replaces the list.
    m_pressed = b ? b->key : QString();
    event->setAccepted(b != nullptr);
}

void HeroPanelButtons::mouseReleaseEvent(QMouseEvent* event)
{
    const QString pressed = m_pressed;
    m_pressed.clear();
    const Button* b = at(event->position());
    // Acts only when the release is on the button that was pressed, so sliding off it calls the
    // click off. After a press beside the buttons the remembered key is empty and matches none of
    // them.
    if (b && b->key == pressed)
        tap(pressed);
}

bool HeroPanelButtons::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const Button* b = isShown() ? at(help->pos()) : nullptr)
            showPlainToolTip(help->globalPos(), b->tooltip, this);
        return true;
    }
    return ConsumerWidget::event(event);
}

// ---- the panel ----

HeroPanel::HeroPanel(double contentHeight, QWidget* parent) : ConsumerWidget(parent), m_contentHeight(contentHeight)
{
    setObjectName(QStringLiteral("HeroPanel"));
    // Sibling widgets stack in the order they are created, the last on top: backdrop, shimmer,
    // touch layer, foreground. Layers that rebuild() adds later would land above all of these and
    // have to be moved down.
    m_backdrop = new QWidget(this);
    m_backdrop->setObjectName(QStringLiteral("HeroBackdrop"));
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The tint sits on the container rather than on the backdrop inside it, so it stays in place
    // when buildBackdrop() exchanges that child.
    m_tint = new ColorMatrixEffect(m_backdrop);

    auto* shimmer = new Shimmer(this);
    shimmer->hide();
    m_shimmer = shimmer;
    m_shimmerAnimation = new QVariantAnimation(this);
    m_shimmerAnimation->setStartValue(0.0);
    m_shimmerAnimation->setEndValue(1.0);
    m_shimmerAnimation->setDuration(14000);
    m_shimmerAnimation->setLoopCount(-1);
    connect(m_shimmerAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        static_cast<Shimmer*>(m_shimmer)->setValue(v.toDouble());
    });

    // Over the backdrop and its overlays, under the foreground; presses
    // pass through it, and the catcher under the tiles forwards the ones
    // that hit no tile.
    m_touch = new AsmrTouchLayer(theme::ThemePack{}, false, this);
    m_touch->setObjectName(QStringLiteral("AsmrTouchLayer"));

    m_foreground = new QWidget(this);
    m_foreground->setObjectName(QStringLiteral("HeroForeground"));
    m_area = new TileArea(m_foreground);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidgetResizable(true);
    // The backdrop shows through the canvas area.
    for (QWidget* w : {static_cast<QWidget*>(m_area), m_area->viewport()}) {
        QPalette clear = w->palette();
        clear.setColor(QPalette::Window, Qt::transparent);
        clear.setColor(QPalette::Base, Qt::transparent);
        w->setPalette(clear);
        w->setAutoFillBackground(false);
    }
    // Parented at once: the canvas finds its holders through its parents.
    // The catcher fills the canvas area under the tiles: a press the canvas
    // passes on (empty space) lands on it.
    m_catcher = new AsmrTapCatcher(m_area);
    m_grid = new HeroGrid(m_catcher);
    auto* stack = new QVBoxLayout(m_catcher);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_grid);
    m_area->setWidget(m_catcher);
    m_catcher->setAutoFillBackground(false); // setWidget turns it on

    m_topEdge = new ThemedEdgeStrip([](const theme::ThemePack& p) { return p.heroTopEdge; }, kEdge, m_foreground);
    m_bottomEdge = new ThemedEdgeStrip([](const theme::ThemePack& p) { return p.heroBottomEdge; }, kEdge, m_foreground);
    m_topEdge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bottomEdge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_handle = new DockHandle(m_foreground);
    m_dock = new HeroDock({}, m_foreground);
    // Animates the dock's position within the foreground; placeDock() sets both ends each time it
    // starts the slide.
    m_dockSlide = new QPropertyAnimation(m_dock, "pos", this);
    m_dockSlide->setDuration(260);
    m_dockSlide->setEasingCurve(QEasingCurve::OutCubic);
    m_buttons = new HeroPanelButtons(m_foreground);
}

HeroPanel::~HeroPanel()
{
    // Child objects are deleted only after this body, in the base class. Stopping both animations
    // here means neither moves a widget while the panel is being taken apart.
    m_shimmerAnimation->stop();
    m_dockSlide->stop();
}

void HeroPanel::setContentHeight(double height)
{
    m_contentHeight = height;
    requestRebuild();
}

namespace {

// Untinted, a backdrop that keeps a shrunk copy gives it straight: the
// glass asks with every frame, and drawing the backdrop again for it costs
// more than the copy. Its numbers are kept apart from the tint's.
ShrunkBackdrop* ownCopy(QWidget* child, const ColorMatrixEffect& tint)
{
    auto* own = dynamic_cast<ShrunkBackdrop*>(child);
    // A null child or one that keeps no copy gives null, as does any tint or an opacity below 1,
    // because the backdrop's own picture would then lack what the panel shows. Callers turn to the
    // tint's picture instead.
    return own && !tint.matrix() && tint.tintOpacity() >= 1 && own->hasShrunkCopy() ? own : nullptr;
}

// The top bit marks numbers of the backdrop's own copies. Picture 5 from there and generation 5 of
// the tint thus differ, and going from one source to the other is noticed as a new picture.
constexpr quint64 kOwnCopy = quint64(1) << 63;

} // namespace

QImage HeroPanel::backdropImage() const
{
    // The size is rounded up, so a width of 801 gives 201 and a very small panel still gets at
    // least one pixel.
    if (ShrunkBackdrop* own = ownCopy(m_backdropChild, *m_tint)) {
        // The size the tint's copy has: a quarter of each side.
        const QImage copy = own->shrunkCopy(QSize((m_backdrop->width() + 3) / 4, (m_backdrop->height() + 3) / 4));
        if (!copy.isNull())
            return copy;
    }
    return m_tint->lastFrame();
}

QImage HeroPanel::backdropImageWithin(const QRect& part) const
{
    // The backdrop's own copy is made whole, and only once per picture.
    if (ownCopy(m_backdropChild, *m_tint))
        return backdropImage();
    return m_tint->lastFrame(part);
}

quint64 HeroPanel::backdropGeneration() const
{
    // Makes the same choice as backdropImage(), so the number belongs to the source the picture
    // comes from.
    if (ShrunkBackdrop* own = ownCopy(m_backdropChild, *m_tint))
        return kOwnCopy | own->pictureNumber();
    return m_tint->generation();
}

bool HeroPanel::shimmerRunning() const { return m_shimmerAnimation->state() == QAbstractAnimation::Running; }

double HeroPanel::shimmerValue() const { return static_cast<Shimmer*>(m_shimmer)->t; }

QList<HeroTile> HeroPanel::dockedHere() const { return m_docked; }

HeroClockOverlay* HeroPanel::clock() const { return m_clock; }

void HeroPanel::rebuild()
{
    const theme::ThemePack pack = watch(theme::activeThemePackProvider);
    const AmbientTuning tuning = watch(state::ambientTuningProvider);
    const bool inClan = watch(state::inClanModeProvider);
    // In clan mode the ambient background counts as absent and is not watched, so changes to it
    // cause no rebuild there.
    const std::optional<state::AmbientBackground> ambient = inClan ? std::nullopt : watch(state::ambientBackgroundProvider);
    const bool mediaOn = !watch(state::mediaPlayerControllerProvider).isEmpty();
    const bool imax = watch(state::mediaDisplayModeProvider) == state::MediaDisplayMode::imax;
    const bool gameOpen = watch(state::gameHubOpenProvider);
    // Worked out before any layer is touched, since the rest of this pass and buildBackdrop() and
    // buildButtons() go by m_conditions.
    m_conditions = HeroPanelConditions::from(tuning, pack.backdrop, ambient.has_value(), mediaOn, imax, gameOpen,
                                             watch(state::idleClockActiveProvider));

    buildBackdrop(pack, tuning);
    m_tint->setTint(heroTint(watch(theme::bunnyHueShiftProvider), tuning), tuning.opacity);

    m_shimmer->setVisible(m_conditions.shimmerOn);
    // The animation runs just while the layer is shown, so a hidden shimmer costs no steps.
    if (m_conditions.shimmerOn && !shimmerRunning())
        m_shimmerAnimation->start();
    else if (!m_conditions.shimmerOn && shimmerRunning())
        m_shimmerAnimation->stop();

    if (m_conditions.particleLayer) {
        // The kind can be dereferenced here because particleLayer is set only when there is one.
        const LiveThemeScene::Config config{*m_conditions.particleKind, m_conditions.speed, 0, false, true,
                                            tuning.staticWallpaper};
        if (!m_particles) {
            m_particles = new LiveThemeScene(config, this);
            // Created after the touch layer and the foreground, it would cover both, so it is put
            // beneath the touch layer.
            m_particles->stackUnder(m_touch);
            m_particles->show();
        }
        m_particles->setConfig(config);
    } else if (m_particles) {
        delete m_particles;
        m_particles = nullptr;
    }

    m_touch->setPack(pack);
    // Touches take effect only over a moving theme backdrop: not with a static wallpaper, with
    // theme backgrounds off or over an ambient background.
    m_touch->setActive(!tuning.staticWallpaper && tuning.useThemeBackground && !m_conditions.ambient);
    m_touch->setVisible(!m_conditions.mediaOn && !m_conditions.gameOpen);
    if (m_conditions.mediaOn && !m_media) {
        // The overlay exists just while something is queued. It too is created late and has to go
        // below the foreground, or it would cover the tiles.
        m_media = new MediaOverlay(this);
        m_media->stackUnder(m_foreground);
        m_media->show();
    } else if (!m_conditions.mediaOn && m_media) {
        delete m_media;
        m_media = nullptr;
    }
    // The bunny stands still over a static wallpaper.
    if (!m_conditions.mediaOn && !m_conditions.gameOpen && watch(theme::bunnyOnProvider)) {
        // Whether the companion is on is watched only when media and game are both off. That is
        // enough, as a change in either of those rebuilds the panel and leads back here.
        if (!m_bunny) {
            m_bunny = new HeroBunny(!tuning.staticWallpaper, this);
            m_bunny->stackUnder(m_foreground);
            m_bunny->show();
        }
        m_bunny->setAnimated(!tuning.staticWallpaper);
    } else if (m_bunny) {
        delete m_bunny;
        m_bunny = nullptr;
    }

    const models::HeroLayout layout = watch(state::heroLayoutProvider);
    // The dock gets only the tiles that fit the current space, clan or not. placeDock() later
    // checks this list to see whether there is anything to show.
    m_docked.clear();
    for (HeroTile t : layout.docked())
        if (models::HeroTileX::fitsSpace(t, inClan))
            m_docked.push_back(t);
    m_dock->setTiles(m_docked);
    m_foreground->setVisible(m_conditions.foreground);
    if (gameOpen && !m_hub) {
        m_hub = makeView(s("GameHubOverlay"), {}, this);
        m_hub->show();
    } else if (!gameOpen && m_hub) {
        delete m_hub;
    }
    buildButtons(pack, tuning);
    // Comes after setTiles() and setButtons(), because it reads the size hints of the dock and the
    // button row. A change in the dock's state may slide here, unlike in a resize.
    layoutLayers(true);
    placeHeroClock(this, m_foreground, m_clock, m_conditions.clockShown);
}

void HeroPanel::buildBackdrop(const theme::ThemePack& pack, const AmbientTuning& tuning)
{
    // Reading is enough here: rebuild() already watches this provider in every case where the
    // ambient condition is set.
    const std::optional<state::AmbientBackground> ambient =
        m_conditions.ambient ? read(state::ambientBackgroundProvider) : std::nullopt;
    QString key;
    switch (m_conditions.backdrop) {
    case HeroBackdropKind::ambient: key = s("ambient"); break;
    case HeroBackdropKind::themeImage: key = s("image:") + pack.id; break;
    case HeroBackdropKind::themeScene: key = s("scene"); break;
    case HeroBackdropKind::liveAmbient: key = s("marble"); break;
    }
    // The key says which backdrop widget is needed. Image backdrops include the pack's id, so
    // going from one image theme to another builds a new widget. Two scene themes share "scene",
    // so the same widget stays and only takes a new configuration below.
    if (key != m_backdropKey) {
        m_backdropKey = key;
        // The old backdrop goes first, and all typed pointers are cleared with it. Exactly one is
        // then set again, so the configuration steps at the end reach only the live widget.
        delete m_backdropChild;
        m_backdropChild = nullptr;
        m_scene = nullptr;
        m_marble = nullptr;
        m_ambient = nullptr;
        m_livingImage = nullptr;
        switch (m_conditions.backdrop) {
        case HeroBackdropKind::ambient:
            m_ambient = new AmbientBackdrop(ambient.value_or(state::AmbientBackground{}), m_backdrop);
            m_backdropChild = m_ambient;
            break;
        case HeroBackdropKind::themeImage:
            m_livingImage = new LivingImageBackdrop({pack.backdrop, m_conditions.speed, tuning.staticWallpaper}, m_backdrop);
            m_backdropChild = m_livingImage;
            break;
        case HeroBackdropKind::themeScene:
            m_scene = new LiveThemeScene({*pack.backdrop.scene, m_conditions.speed, 0, true, m_conditions.sceneDrawsParticles,
                                          tuning.staticWallpaper},
                                         m_backdrop);
            m_backdropChild = m_scene;
            break;
        case HeroBackdropKind::liveAmbient:
            m_marble = new LiveAmbientBackdrop({m_conditions.speed, 0, tuning.mono}, m_backdrop);
            m_backdropChild = m_marble;
            break;
        }
        // A child added to a window already on screen stays hidden until shown, and without this
        // geometry it would not fill the panel before the next layout.
        m_backdropChild->setGeometry(m_backdrop->rect());
        m_backdropChild->show();
    }
    if (m_ambient && ambient)
        m_ambient->setBackground(*ambient);
    if (m_livingImage)
        m_livingImage->setConfig({pack.backdrop, m_conditions.speed, tuning.staticWallpaper});
    if (m_marble)
        m_marble->setConfig({m_conditions.speed, 0, tuning.mono});
    // m_scene is set only for the scene backdrop, which is chosen only when the pack has a scene,
    // so the dereference holds.
    if (m_scene)
        m_scene->setConfig({*pack.backdrop.scene, m_conditions.speed, 0, true, m_conditions.sceneDrawsParticles,
                            tuning.staticWallpaper});
}

void HeroPanel::buildButtons(const theme::ThemePack& pack, const AmbientTuning& tuning)
{
    QPointer<HeroPanel> self(this);
    // Wraps an action in a guarded pointer to the panel, so a call after the panel is gone does
    // nothing. The actions are lambdas without captures, as they must convert to a plain function
    // pointer, and they reach everything through the panel they are given.
    auto run = [self](void (*action)(HeroPanel&)) -> std::function<void()> {
        return [self, action] {
            if (self)
                action(*self);
        };
    };
    QList<HeroPanelButtons::Button> buttons;
    // A chosen sound comes before the theme's own. The tooltip tells what a click will do, while
    // the glyph shows the present state: with sound on it says "Mute" next to the sound-on glyph.
    const models::AmbientSound sound = models::AmbientSoundX::fromId(tuning.soundOverride).value_or(pack.sound);
    buttons.push_back({s("sound"), (tuning.useThemeSound ? s("Mute ") : s("Play ")) + models::AmbientSoundX::label(sound),
                       tuning.useThemeSound ? glyph::soundOn : glyph::soundOff,
                       run([](HeroPanel& panel) { toggleClockSound(panel.container()); }), {}});
    if (tuning.clockWidgetEnabled)
        buttons.push_back({s("clock"), s("Show aesthetic clock in top panel"), glyph::clock,
                           topPanelClock() ? run([](HeroPanel& panel) {
                               // Checked again at the click, since the function may have been
                               // replaced by an empty one after the buttons were built.
                               if (topPanelClock())
                                   topPanelClock()(&panel);
                           })
                                           : std::function<void()>(),
                           {}});
    buttons.push_back({s("restore"), s("Clear the canvas — everything back to the dock"), glyph::restore,
                       run([](HeroPanel& panel) {
                           ProviderContainer& c = panel.container();
                           // Only the layout is stored through the repository; the selection and
                           // the open dock are interface state and are reset separately.
                           fireAndLog(s("storing the dashboard layout"), c.read(state::taskRepositoryProvider)->resetHeroLayout());
                           c.read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
                           c.read(state::heroDockOpenProvider.notifier()).set(false);
                       }),
                       {}});
    buttons.push_back({s("tidy"), s("Tidy up — line the widgets back up"), glyph::grid,
                       run([](HeroPanel& panel) {
                           ProviderContainer& c = panel.container();
                           // Lines the widgets up using the tile sizes and canvas width held at
                           // the time of the click, so a resize after the last rebuild is taken
                           // into account.
                           const models::HeroLayout tidy = c.read(state::heroLayoutProvider)
                                                               .arrange(c.read(state::heroTileSizesProvider),
                                                                        c.read(state::heroCanvasWidthProvider));
                           storeHeroLayout(c, tidy);
                           c.read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
                           c.read(state::heroDockOpenProvider.notifier()).set(false);
                       }),
                       {}});
    buttons.push_back({s("resize"), s("Resize panel"), glyph::expand,
                       run([](HeroPanel& panel) {
                           panel.container().read(topPaneHeightProvider.notifier()).snapToHalf(panel.contentHeight(),
                                                                                              &theme::metricsOf(&panel));
                       }),
                       {}});
    const bool ambient = m_conditions.ambient;
    buttons.push_back({s("wallpaper"), ambient ? s("Change ambient scene") : s("Set an ambient photo or video"),
                       ambient ? glyph::wallpaper : glyph::wallpaperOutlined,
                       hasSheetOpener(Sheet::ambientScene) ? run([](HeroPanel& panel) { showSheet(Sheet::ambientScene, &panel); })
                                                           : std::function<void()>(),
                       {}});
    m_buttons->setButtons(std::move(buttons));
    // This watch also drives the dock. placeDock() merely reads the same provider, so without it,
    // opening or closing the dock would not rebuild the panel, and neither the slide nor the
    // handle would follow.
    m_buttons->setForcedShown(watch(state::heroDockOpenProvider));
}

void HeroPanel::layoutLayers(bool animateDock)
{
    // Places every layer that exists at the moment; the optional ones are skipped while absent.
    // rebuild() and resizeEvent() both come through here, so a new layer needs its geometry set in
    // this one place.
    const QRect r = rect();
    m_backdrop->setGeometry(r);
    if (m_backdropChild)
        m_backdropChild->setGeometry(m_backdrop->rect());
    m_shimmer->setGeometry(r);
    if (m_particles)
        m_particles->setGeometry(r);
    m_touch->setGeometry(r);
    if (m_media)
        m_media->setGeometry(r);
    if (m_bunny)
        m_bunny->setGeometry(r);
    m_foreground->setGeometry(r);
    m_area->setGeometry(r.adjusted(kInsetLeft, kInsetTop, -kInsetRight, -kInsetBottom));
    // An edge without a texture in the current theme is folded to a height of 0.
    m_topEdge->setGeometry(0, 0, r.width(), m_topEdge->hasTexture() ? kEdge : 0);
    m_bottomEdge->setGeometry(0, r.height() - (m_bottomEdge->hasTexture() ? kEdge : 0), r.width(),
                              m_bottomEdge->hasTexture() ? kEdge : 0);
    const QSize buttons = m_buttons->sizeHint();
    m_buttons->setGeometry(r.width() - 12 - buttons.width(), 12, buttons.width(), buttons.height());
    // Raised above the tile area. placeDock() then raises the dock above the buttons, and the game
    // hub comes last, over the whole foreground.
    m_buttons->raise();
    placeDock(animateDock);
    if (m_clock)
        m_clock->setGeometry(r);
    if (m_hub) {
        m_hub->setGeometry(r.adjusted(kHubInset, kHubInset, -kHubInset, -kHubInset));
        m_hub->raise();
    }
}

void HeroPanel::placeDock(bool animate)
{
    const bool open = read(state::heroDockOpenProvider);
    // An open dock without tiles stays out of sight below the edge.
    const bool inPlace = open && !m_docked.isEmpty();
    const QSize hint = m_dock->sizeHint();
    const int w = std::min(width(), hint.width());
    const int h = hint.height();
    // In a panel of 800 by 400, a dock of 300 by 40 rests at x = 250 and y = 400 - 8 - 40 = 352.
    // Put away, it moves down by 42 + 8 to y = 402, just past the lower edge.
    const QPoint home((width() - w) / 2, height() - kDockBelow - h);
    const QPoint away(home.x(), home.y() + int(std::ceil(1.05 * h)) + kDockBelow);
    m_dock->resize(w, h);
    // Out of place the dock takes no presses, so it can't catch any while it slides away.
    m_dock->setAttribute(Qt::WA_TransparentForMouseEvents, !inPlace);
    m_handle->setGeometry(0, height() - kHandleHeight, width(), kHandleHeight);
    m_handle->setVisible(!open);
    m_dock->raise();
    const QPoint target = inPlace ? home : away;
    // Compared with the last call, so rebuilds for other reasons don't start the slide again.
    const bool changed = inPlace != m_dockInPlace;
    m_dockInPlace = inPlace;
    if (animate && changed && isVisible()) {
        m_dockSlide->stop();
        // Starts where the dock is now, so opening it while it is still sliding away turns it
        // around without a jump.
        m_dockSlide->setStartValue(m_dock->pos());
        m_dockSlide->setEndValue(target);
        m_dockSlide->start();
    } else if (m_dockSlide->state() != QAbstractAnimation::Running || m_dockSlide->endValue().toPoint() != target) {
        // Reached only if no slide is running or the running one leads elsewhere, as after a
        // resize. A slide already heading for the target is left alone; otherwise a rebuild in the
        // middle of it would snap the dock to its end.
        m_dockSlide->stop();
        m_dock->move(target);
    }
}

// The dock keeps its place at the lower edge without sliding, as dragging the window's size would
// otherwise set off a slide at each step.
void HeroPanel::resizeEvent(QResizeEvent*) { layoutLayers(false); }

void registerHeroViews()
{
    // Makes the panel available by name to code that doesn't include this class. The height
    // argument becomes the content height that the resize button passes to snapToHalf().
    registerView(s("HeroPanel"), [](const ViewArgs& args, QWidget* parent) { return new HeroPanel(args.height, parent); });
    setSheetOpener(Sheet::quotes, showQuotesDialog);
}

} // namespace tavrin::widgets

#include "hero_panel.moc"
