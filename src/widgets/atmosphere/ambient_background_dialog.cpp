/*
 * Draws and runs the dialog for picking a wallpaper, a particle layer, a bunny and an ambient
 * sound, and registers it as the opener of its sheet. The body is one hand-painted widget: layOut
 * reads the current state and turns it into paint operations, hit rectangles and slider spots,
 * which paintEvent and the mouse handlers then use until the next layout. Clicks and drags do not
 * alter the picture directly; they write to the task repository or the dialog's busy flag, and the
 * picture follows from a new layout. File picking, scene removal and template saving are
 * coroutines on the dialog, so they hold guarded pointers or their own copies across waits in case
 * the dialog closes meanwhile.
 */
#include "widgets/atmosphere/ambient_background_dialog.h"

#include "exchange/export_service.h"
#include "models/atmosphere/ambient_sound.h"
#include "models/atmosphere/live_scene_kind.h"
#include "platform/desktop/ambient_size_template.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/desktop/video_thumbnail.h"
#include "platform/files/attachment_store.h"
#include "platform/files/web_scenes.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/app_stats_provider.h"
#include "theme/app_colors.h"
#include "theme/bunny_coat.h"
#include "theme/theme_assets.h"
#include "theme/theme_pack_providers.h"
#include "widgets/common/sheets.h"
#include "widgets/common/snack_bar.h"
#include "widgets/atmosphere/ambient_backdrops.h"
#include "widgets/theme/icon_font.h"
#include "widgets/theme/themed_surfaces.h"
#include "widgets/toolbar/toolbar_parts.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImageReader>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::atmosphere {

using models::AmbientScene;
using models::AmbientSceneKind;
using models::AmbientTuning;

namespace {

// Goes through UTF-8 because several literals hold characters outside ASCII, such as the degree
// sign, the multiplication sign and the middle dot.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kMaxWidth = 440, kMaxHeight = 680;
constexpr double kPad = 20;

namespace icon {
constexpr Glyph film = Glyph(0xe02c);
constexpr Glyph play = Glyph(0xe037);
constexpr Glyph photo = Glyph(0xe43e);
constexpr Glyph video = Glyph(0xe04a);
constexpr Glyph live = Glyph(0xe9c1);
constexpr Glyph still = Glyph(0xe034);
constexpr Glyph volumeOff = Glyph(0xe04f);
constexpr Glyph volumeOn = Glyph(0xe050);
constexpr Glyph wallpaper = Glyph(0xe1bc);
constexpr Glyph particles = Glyph(0xe65f);
constexpr Glyph bunny = Glyph(0xe91d);
constexpr Glyph music = Glyph(0xe405);
constexpr Glyph ruler = Glyph(0xe41c);
} // namespace icon

// Multiplies the colour's own alpha by the opacity instead of replacing it, so a half-transparent
// colour at opacity 0.5 ends up at about a quarter. Opacities outside 0 to 1 are clamped first.
QColor rgba(quint32 argb, double opacity = 1)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(c.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QFont fontOf(double px, int weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(int(std::round(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Draws on one line, cut with an ellipsis to fit the width of r, unless the flags ask for word
// wrap. Wrapped text is passed on whole, so its caller must have measured a tall enough rectangle.
void text(QPainter& p, const QRectF& r, const QString& t, const QFont& f, const QColor& c,
          int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(f);
    p.setPen(c);
    const QString shown = (flags & Qt::TextWordWrap) ? t : QFontMetricsF(f).elidedText(t, Qt::ElideRight, r.width());
    p.drawText(r, flags, shown);
}

// What one build reads, in one place.
struct Reading {
    QList<AmbientScene> scenes;
    // Empty when no custom photo or video is showing; the theme wallpaper or the marble is then
    // chosen by tuning.useThemeBackground.
    std::optional<state::AmbientBackground> active;
    AmbientTuning tuning;
    theme::ThemePack pack;
    double volume = 0.5;
    bool bunnyOn = false;
    theme::TavrixColors colors;
};

// Stores the tuning with only the named fields changed.
void storeTuning(ProviderContainer& c, const AmbientTuning::Changes& changes)
{
    const AmbientTuning next = c.read(state::ambientTuningProvider).copyWith(changes);
    fireAndLog(s("storing the atmosphere settings"), c.read(state::taskRepositoryProvider)->setAmbientTuning(next));
}

// The dialog's busy flag for the life of a scene action, cleared however
// the action ends (unless the dialog has gone).
class BusyWhile {
public:
    explicit BusyWhile(QPointer<AmbientBackgroundDialog> dialog) : m_dialog(std::move(dialog))
    {
        if (m_dialog)
            m_dialog->setBusy(true);
    }
    ~BusyWhile()
    {
        if (m_dialog)
            m_dialog->setBusy(false);
    }
    // A copy would clear the flag when it died, while the action was still running.
    BusyWhile(const BusyWhile&) = delete;
    BusyWhile& operator=(const BusyWhile&) = delete;

private:
    QPointer<AmbientBackgroundDialog> m_dialog;
};

// Clears the active scene, then stores the tuning, each awaited in turn.
Task<void> clearSceneThenStore(std::shared_ptr<state::TaskRepository> repository, AmbientTuning tuning)
{
    co_await repository->setActiveAmbientScene(std::nullopt);
    co_await repository->setAmbientTuning(std::move(tuning));
}

} // namespace

// ---- texts ----

QString percentText(double value) { return QString::number(std::lround(value * 100)) + s("%"); }

QString hueText(double value) { return QString::number(std::lround(value)) + s("°"); }

// The word appears at exactly zero, which a drag to the left end of the track reaches because
// slideAt clamps there. A tiny speed such as 0.04 still reads as 0.0×.
QString motionSpeedText(double value)
{
    if (value == 0)
        return s("Still");
    return QString::number(value, 'f', 1) + s("×");
}

// Follows the same precedence as the tiles: a custom scene wins whatever useThemeBackground says,
// and that flag decides between theme and marble once no scene is active.
QString themeBackgroundSubtitle(const std::optional<state::AmbientBackground>& active, const AmbientTuning& tuning,
                                const theme::ThemePack& pack)
{
    if (active)
        return s("Replaced by your custom ") + (active->kind == AmbientSceneKind::video ? s("video") : s("photo"));
    if (tuning.useThemeBackground)
        return s("Using ") + pack.name + s(" backdrop");
    return s("Using classic liquid marble");
}

QString themeParticlesSubtitle(const AmbientTuning& tuning, const theme::ThemePack& pack)
{
    if (!tuning.useThemeParticles)
        return s("Particles hidden");
    // An override name that fromName cannot resolve gives no kind, so the text falls through to
    // the pack's own scene and then to the general hint.
    if (const auto kind = tuning.particleOverride ? models::LiveSceneKindX::fromName(*tuning.particleOverride) : std::nullopt)
        return s("Overlay: ") + models::LiveSceneKindX::particleLabel(*kind);
    if (pack.backdrop.scene)
        return s("Matching ") + pack.name + s(" (") + models::LiveSceneKindX::particleLabel(*pack.backdrop.scene) + s(")");
    return s("Pick any live particle overlay below");
}

QString bunnySubtitle(bool on)
{
    return on ? s("The evil little overlord is in the scene · hold it to dress it") : s("Off · put the bunny in this scene");
}

// While the sound is on, names what plays: the override if its id resolves, otherwise the pack's
// sound. While it is off, names the pack's sound as the suggestion, even if an override is stored.
QString themeSoundSubtitle(const AmbientTuning& tuning, const theme::ThemePack& pack)
{
    if (tuning.useThemeSound) {
        const models::AmbientSound playing = models::AmbientSoundX::fromId(tuning.soundOverride).value_or(pack.sound);
        return s("Playing ") + models::AmbientSoundX::label(playing);
    }
    return s("Off · ") + pack.name + s(" pairs with ") + models::AmbientSoundX::label(pack.sound);
}

// Gives back at least two colours. The theme tile spaces its gradient stops by dividing by the
// count less one, so a list of one would divide by zero there; three colours land at 0, 0.5 and 1.
QList<quint32> themeTileColors(const theme::HeroBackdrop& backdrop)
{
    if (backdrop.gradientColors && backdrop.gradientColors->size() >= 2)
        return *backdrop.gradientColors;
    return {0xFF141418, 0xFF2D2D38};
}

// Reached through a provider so that the frame grabber can be replaced.
// AmbientBackgroundDialog::pick tests the function before calling it, so an empty one simply means
// videos are added without a thumbnail.
const Provider<VideoThumbnailMaker> videoThumbnailMakerProvider(
    [](Ref&) -> VideoThumbnailMaker { return [](QString path) { return desktop::captureVideoThumbnail(std::move(path)); }; },
    QStringLiteral("videoThumbnailMaker"));

// ---- body ----

AmbientDialogBody::AmbientDialogBody(AmbientBackgroundDialog* dialog, QWidget* parent)
    : ConsumerWidget(parent), m_dialog(dialog)
{
    setObjectName(QStringLiteral("AmbientDialogBody"));
    // Without tracking, move events arrive just while a button is held, which is what dragging a
    // slider needs.
    setMouseTracking(false);
    m_spin.setInterval(33);
    // Twelve degrees every 33 ms makes a full turn in 30 ticks, about one second. A repaint is
    // enough, since the spinner's paint operation reads m_spinAngle when it runs and needs no new
    // layout.
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = std::fmod(m_spinAngle + 12, 360);
        update();
    });
}

QSize AmbientDialogBody::sizeHint() const { return QSize(int(kMaxWidth), int(std::ceil(m_height))); }

// Ignores the width it is asked about and reports the height of the last layout, because finding
// the height for another width would mean laying out again.
int AmbientDialogBody::heightForWidth(int) const { return int(std::ceil(m_height)); }

// Lays out at the current width, or at the dialog's full width before the widget has one. The
// minimum height is what makes the resizable scroll area scroll instead of squeezing the body, so
// it must follow the laid-out height; changes of half a pixel or less are ignored unless the
// rounded-up minimum differs.
void AmbientDialogBody::rebuild()
{
    const double h = layOut(width() > 0 ? width() : kMaxWidth);
    if (std::abs(h - m_height) > 0.5 || minimumHeight() != int(std::ceil(h))) {
        m_height = h;
        setMinimumHeight(int(std::ceil(h)));
        updateGeometry();
    }
    update();
}

// Positions are fixed at layout, so a new width needs a new layout. The height is not an input to
// layOut, so the resize that a new minimum height may cause settles by itself.
void AmbientDialogBody::resizeEvent(QResizeEvent*) { rebuildNow(); }

// The pointer leads into m_sliders, which layOut clears and refills. Look it up again by key after
// a layout instead of keeping it.
const TuningSliderSpot* AmbientDialogBody::slider(const QString& key) const
{
    for (const TuningSliderSpot& spot : m_sliders)
        if (spot.key == key)
            return &spot;
    return nullptr;
}

// Sets a slider by key without a mouse, limiting the value to the slider's range. Returns false
// when the last layout did not place that slider, for example the volume while the theme sound is
// off.
bool AmbientDialogBody::slide(const QString& key, double value)
{
    const TuningSliderSpot* spot = slider(key);
    if (!spot)
        return false;
    spot->onChange(std::clamp(value, 0.0, spot->max));
    return true;
}

// Turns a horizontal position into a value along the track. At a body width of 440 the hue track
// starts at 26 and is 388 wide, so x = 123 gives 97 / 388 = 0.25 and a hue of 90. Positions past
// the ends are clamped, and the lower bound of 1 on the width avoids a division by zero in a very
// narrow body.
void AmbientDialogBody::slideAt(const TuningSliderSpot& spot, double x)
{
    const double f = std::clamp((x - spot.track.left()) / std::max(1.0, spot.track.width()), 0.0, 1.0);
    spot.onChange(f * spot.max);
}

// Layouts happen often, on wheel steps and on slider changes among others, so decoded tile
// pictures are kept by key. A null result is kept too, which means an unreadable file is not
// decoded again at the next layout.
QImage AmbientDialogBody::tileImage(const QString& key, const std::function<QImage()>& load)
{
    if (const auto hit = m_tileImages.constFind(key); hit != m_tileImages.constEnd())
        return *hit;
    const QImage image = load();
    m_tileImages.insert(key, image);
    return image;
}

// Queues one notice when the stored active scene is on the unplayable list. It runs in every
// layout, so m_toldUnplayable remembers the paths already announced; clicking a scene's tile takes
// its path off that list, and a second failure is then announced again.
void AmbientDialogBody::tellUnplayable(const QList<AmbientScene>& scenes, const AmbientTuning& tuning)
{
    const QStringList unplayable = watch(state::unplayableAmbientScenesProvider);
    const std::optional<QString> active = watch(state::storedActiveScenePathProvider);
    if (!active || !unplayable.contains(*active) || m_toldUnplayable.contains(*active))
        return;
    m_toldUnplayable.append(*active);
    const bool video = std::any_of(scenes.begin(), scenes.end(), [&](const AmbientScene& scene) {
        return scene.path == *active && scene.kind == AmbientSceneKind::video;
    });
    const QString instead = tuning.useThemeBackground ? s("the theme's backdrop") : s("the liquid marble");
    const QString notice = (video ? s("This video could not be played, so ") : s("This photo could not be read, so ")) +
                           instead + s(" shows instead.");
    // After this layout: a notice is a window of its own.
    QPointer<QWidget> anchor(m_dialog ? (m_dialog->parentWidget() ? m_dialog->parentWidget() : m_dialog)
                                      : static_cast<QWidget*>(this));
    // Passing this as context drops the call if the body is destroyed first, and the guarded
    // anchor covers the parent going away.
    QTimer::singleShot(0, this, [anchor, notice] {
        if (anchor)
            showSnackBar(anchor, notice, 6000);
    });
}

// Places everything from top to bottom with y as the running cursor and returns the total height.
// Blocks that do not apply are skipped and add no height. Paint operations run later in the order
// they were added, so what is added later lies on top. They capture by value: k is a reference
// into the local r, and a [=] capture copies the colours themselves, so the operations stay valid
// after r is gone.
double AmbientDialogBody::layOut(double width)
{
    m_ops.clear();
    m_hits.clear();
    m_sliders.clear();
    m_texts.clear();

    Reading r;
    r.scenes = watch(state::ambientScenesProvider);
    r.active = watch(state::ambientBackgroundProvider);
    r.tuning = watch(state::ambientTuningProvider);
    r.pack = watch(theme::activeThemePackProvider);
    // Narrows the statistics to the volume, the one value used here. Without a row the slider
    // starts at half.
    r.volume = watch(state::appStatsProvider.select([](const state::AppStatsValue& v) {
        const data::AppStat* row = state::appStatsRow(v);
        return row ? row->ambientVolume : 0.5;
    }));
    r.bunnyOn = watch(theme::bunnyOnProvider);
    r.colors = watch(theme::appColorsProvider);
    tellUnplayable(r.scenes, r.tuning);
    const theme::TavrixColors& k = r.colors;
    const AmbientTuning tuning = r.tuning;
    const bool custom = r.active.has_value();
    // Held as a plain pointer by the click handlers, which read through it when clicked. The
    // container therefore has to outlive the body.
    ProviderContainer* c = &container();
    QPointer<AmbientBackgroundDialog> dialog(m_dialog);
    auto repository = [c] { return c->read(state::taskRepositoryProvider); };
    // Builds a click handler that applies the given changes to the tuning current at the click,
    // through storeTuning. The target values inside the changes are fixed at layout.
    auto store = [c](AmbientTuning::Changes changes) { return [c, changes] { storeTuning(*c, changes); }; };

    const double left = kPad, inner = width - 2 * kPad;
    double y = kPad;
    auto addText = [this](const QString& t) { m_texts.append(t); };

    // 1. Title and close.
    {
        const QRectF title(left, y, inner - 32, 26);
        const QString t = s("Ambient scene & atmosphere");
        addText(t);
        m_ops.push_back([=](QPainter& p) { text(p, title, t, fontOf(16, QFont::Bold), rgba(k.text)); });
        // The title's width stops 32 px short of the right margin, which leaves this 26 px button
        // and a 6 px gap.
        const QRectF close(width - kPad - 26, y, 26, 26);
        m_ops.push_back([=](QPainter& p) { paintGlyph(p, close.adjusted(4, 4, -4, -4), Glyph::close, rgba(k.textMuted)); });
        m_hits.add({s("close"), close, s("Close"), [dialog] {
                        if (dialog)
                            dialog->reject();
                    }});
        y += 32;
    }
    // 2. The line under it.
    {
        const QString t = s("Mix and match your wallpaper (live, static, photo, or video), particle layer, and ambient sound "
                            "independently.");
        addText(t);
        const QFont f = fontOf(12);
        // Measured with a rectangle far taller than the text needs, so that the width alone
        // decides the wrapping; the resulting height sets both the drawn area and the next y.
        const QRectF box = QFontMetricsF(f).boundingRect(QRectF(left, y, inner, 1000), Qt::TextWordWrap, t);
        const QRectF area(left, y, inner, box.height());
        m_ops.push_back([=](QPainter& p) { text(p, area, t, f, rgba(k.textMuted), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap); });
        y += box.height() + 14;
    }
    // 3. Busy: a spinner instead of the rest.
    if (m_dialog && m_dialog->busy()) {
        const QRectF ring(width / 2 - 14, y + 20, 28, 28);
        // Captures this on purpose, to read the angle at paint time. drawArc counts in sixteenths
        // of a degree and runs counter-clockwise, so the minus sign makes the three-quarter ring
        // turn clockwise.
        m_ops.push_back([=, this](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(rgba(k.accent), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(ring, int(-m_spinAngle * 16), 270 * 16);
        });
        if (!m_spin.isActive())
            m_spin.start();
        return y + 88;
    }
    // Reached once the busy state is over; otherwise the timer would go on repainting a body that
    // has no spinner.
    m_spin.stop();

    auto caption = [&](const QString& t) {
        addText(t);
        const QRectF area(left, y, inner, 16);
        m_ops.push_back([=](QPainter& p) {
            QFont f = fontOf(10.5, QFont::DemiBold);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
            text(p, area, t, f, rgba(k.textFaint));
        });
        y += 22;
    };
    auto tileBorder = [k](QPainter& p, const QRectF& r, bool selected, double radius) {
        p.setBrush(Qt::NoBrush);
        p.setPen(selected ? QPen(rgba(k.accent), 2) : QPen(rgba(k.border), 1));
        // Half the pen's width, so the stroke lies wholly inside the tile: 1 for the 2 px selected
        // border, 0.5 for the 1 px plain one.
        const double in = selected ? 1 : 0.5;
        p.drawRoundedRect(r.adjusted(in, in, -in, -in), radius, radius);
    };
    // Sized to its text with 5 px on each side and centred near the tile's lower edge. The tile's
    // clip must be in force so that a long label cannot spill over.
    auto badge = [](QPainter& p, const QRectF& tile, const QString& t, double opacity) {
        const QFont f = fontOf(10, QFont::DemiBold);
        const double w = QFontMetricsF(f).horizontalAdvance(t) + 10;
        const QRectF b(tile.center().x() - w / 2, tile.bottom() - 18, w, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(std::round(opacity * 255))));
        p.drawRoundedRect(b, 4, 4);
        text(p, b, t, f, Qt::white, Qt::AlignCenter);
    };

    // 4. The background strip.
    caption(s("BACKGROUND"));
    {
        const double stripTop = y, stripHeight = 62;
        m_tileStrip = QRectF(left, stripTop, inner, stripHeight);
        // Scrolling is built into the positions: the strip starts m_tileOffset to the left, so
        // tiles and their hit rectangles move together. This is why wheelEvent needs a new layout
        // and not just a repaint.
        double x = left - m_tileOffset;
        const bool themeSelected = !custom && tuning.useThemeBackground;
        const bool marbleSelected = !custom && !tuning.useThemeBackground;
        // Collected apart from m_ops so that the whole strip can be drawn under one clip further
        // down.
        std::vector<Op> tiles;
        {
            const QRectF tile(x, stripTop + 3, 64, 56);
            const QList<quint32> colors = themeTileColors(r.pack.backdrop);
            const theme::HeroBackdrop backdrop = r.pack.backdrop;
            // Loaded at 128, twice the tile's 64 px width. If the pack has no image, or loading
            // gives none, the gradient painted beneath stays visible.
            const QImage image = backdrop.hasImage() ? tileImage(s("pack:") + r.pack.id, [backdrop] {
                return theme::loadThemeImage(*backdrop.image, 128);
            })
                                                     : QImage();
            tiles.push_back([=](QPainter& p) {
                QPainterPath shape;
                shape.addRoundedRect(tile, 10, 10);
                QLinearGradient g(tile.topLeft(), tile.bottomRight());
                for (qsizetype i = 0; i < colors.size(); ++i)
                    g.setColorAt(double(i) / double(colors.size() - 1), QColor::fromRgba(colors[i]));
                p.save();
                p.setClipPath(shape);
                p.fillPath(shape, g);
                if (!image.isNull())
                    drawCover(p, tile, image);
                badge(p, tile, s("Theme"), 0.62);
                p.restore();
                tileBorder(p, tile, themeSelected, 10);
            });
            auto repo = repository;
            // Stores the whole tuning read by this layout with one field changed, after clearing
            // any custom scene; with a scene still active the theme wallpaper would not count as
            // selected.
            m_hits.add({s("tile:theme"), tile, r.pack.name + s(" theme wallpaper"), [repo, tuning] {
                            AmbientTuning next = tuning;
                            next.useThemeBackground = true;
                            fireAndLog(s("choosing the theme wallpaper"), clearSceneThenStore(repo(), next));
                        }});
            x += 64 + 8;
        }
        {
            const QRectF tile(x, stripTop + 3, 64, 56);
            tiles.push_back([=](QPainter& p) {
                QPainterPath shape;
                shape.addRoundedRect(tile, 10, 10);
                QLinearGradient g(tile.topLeft(), tile.bottomRight());
                g.setColorAt(0, QColor::fromRgba(0xFF0E0E12));
                g.setColorAt(0.5, QColor::fromRgba(0xFF2B2B34));
                g.setColorAt(1, QColor::fromRgba(0xFF07070A));
                p.save();
                p.setClipPath(shape);
                p.fillPath(shape, g);
                badge(p, tile, s("Liquid"), 0.55);
                p.restore();
                tileBorder(p, tile, marbleSelected, 10);
            });
            auto repo = repository;
            m_hits.add({s("tile:marble"), tile, s("Liquid marble — Tavrin's classic shader"), [repo, tuning] {
                            AmbientTuning next = tuning;
                            next.useThemeBackground = false;
                            fireAndLog(s("choosing the liquid marble"), clearSceneThenStore(repo(), next));
                        }});
            x += 64 + 8;
        }
        for (qsizetype i = 0; i < r.scenes.size(); ++i) {
            const AmbientScene scene = r.scenes[i];
            // These tiles sit 3 px lower than the two before them, which leaves room for the
            // remove button rising 6 px above the tile while staying inside the strip.
            const QRectF tile(x, stripTop + 6, 56, 56);
            const bool selected = r.active && r.active->path == scene.path;
            const bool video = scene.kind == AmbientSceneKind::video;
            const bool web = isWebSceneKey(scene.path);
            // Chooses the file to decode for the tile. A web scene's path is a key and not a file,
            // so it has none; a video uses its thumbnail, which may be missing; a photo uses
            // itself.
            const std::optional<QString> stillPath = web ? std::nullopt : video ? scene.thumbPath : std::optional(scene.path);
            // Shrunk to cover 112 px, twice the tile's size, so the cache does not hold full-size
            // photos. A null image is passed back untouched.
            const QImage still = stillPath ? tileImage(s("file:") + *stillPath, [path = *stillPath] {
                const QImage full(path);
                return full.isNull() ? full : full.scaled(112, 112, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            })
                                           : QImage();
            tiles.push_back([=](QPainter& p) {
                QPainterPath shape;
                shape.addRoundedRect(tile, 10, 10);
                p.save();
                p.setClipPath(shape);
                p.fillPath(shape, rgba(k.surface));
                // A web video gets a film glyph in place of a picture. Where there is no still
                // otherwise, the plain surface colour remains, and a video keeps its small play
                // mark in either case.
                if (web && video)
                    paintGlyph(p, QRectF(tile.center() - QPointF(11, 11), QSizeF(22, 22)), icon::film, rgba(k.textMuted));
                else if (!still.isNull())
                    drawCover(p, tile, still);
                if (video)
                    paintGlyph(p, QRectF(tile.left() + 4, tile.bottom() - 18, 14, 14), icon::play, Qt::white);
                p.restore();
                tileBorder(p, tile, selected, 10);
                // Drawn after restore, because it reaches 6 px beyond the tile's top and right
                // edges and the rounded clip would cut it. The hit rectangle for removal below
                // repeats these numbers, so change both together.
                const QRectF remove(tile.right() - 12, tile.top() - 6, 18, 18);
                p.setPen(Qt::NoPen);
                p.setBrush(rgba(k.danger));
                p.drawEllipse(remove);
                paintGlyph(p, QRectF(remove.center() - QPointF(6, 6), QSizeF(12, 12)), Glyph::close, Qt::white);
            });
            auto repo = repository;
            const QString path = scene.path;
            QPointer<AmbientDialogBody> body(this);
            m_hits.add({s("tile:scene:") + QString::number(i), tile, video ? s("Video scene") : s("Photo scene"),
                        [repo, path, c, body] {
                            // Chosen again: its file gets another try.
                            if (body)
                                body->m_toldUnplayable.removeAll(path);
                            // Forgotten before the scene is made active, so the old failure does
                            // not still stand against the path when it becomes the active one.
                            state::forgetAmbientSceneUnplayable(*c, path);
                            fireAndLog(s("choosing an ambient scene"), repo()->setActiveAmbientScene(path));
                        }});
            m_hits.add({s("remove:") + QString::number(i), QRectF(tile.right() - 12, tile.top() - 6, 18, 18),
                        s("Remove"), [dialog, scene] {
                            if (dialog)
                                fireAndLog(s("removing an ambient scene"), dialog->removeScene(scene));
                        }});
            x += 56 + 8;
        }
        const QList<std::tuple<QString, Glyph, QString>> adds{{s("add:photo"), icon::photo, s("Add a photo")},
                                                               {s("add:video"), icon::video, s("Add a video")}};
        for (const auto& [key, glyph, tip] : adds) {
            const QRectF tile(x, stripTop + 6, 56, 56);
            tiles.push_back([=](QPainter& p) {
                tileBorder(p, tile, false, 10);
                paintGlyph(p, QRectF(tile.center() - QPointF(9, 9), QSizeF(18, 18)), glyph, rgba(k.textMuted));
            });
            // Both tiles share this loop, and the key tells the handler which picker to open.
            const bool photo = key == s("add:photo");
            m_hits.add({key, tile, tip, [dialog, photo] {
                            if (dialog)
                                fireAndLog(s("adding ambient scenes"), photo ? dialog->pickImages() : dialog->pickVideos());
                        }});
            x += 56 + 8;
        }
        // Takes the scroll offset and the left margin back out of x and drops the last gap,
        // leaving the full width of the tiles. Without scenes that is 64 + 8 + 64 + 8 + 56 + 8 +
        // 56 = 264, which fits a 400 px strip; each scene adds 64, so three make 456 and the strip
        // can scroll by 56.
        m_tileExtent = x + m_tileOffset - left - 8;
        const QRectF clip = m_tileStrip.adjusted(-2, -2, 2, 2);
        m_ops.push_back([tiles = std::move(tiles), clip](QPainter& p) {
            p.save();
            p.setClipRect(clip);
            p.setRenderHint(QPainter::Antialiasing);
            for (const Op& op : tiles)
                op(p);
            p.restore();
        });
        y += stripHeight + 12;
    }

    // Draws a rounded button with a glyph and a label, and registers its hit under the given key.
    // It leaves y alone, because two of them share a row and the caller moves on afterwards.
    auto pill = [&](const QRectF& box, Glyph glyph, const QString& label, bool selected, const QString& key,
                    std::function<void()> onTap) {
        addText(label);
        m_ops.push_back([=](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(selected ? rgba(k.accent, 0.16) : rgba(k.surfaceRaised, 0.8));
            p.setPen(selected ? QPen(rgba(k.accent), 1.4) : QPen(rgba(k.border), 1));
            p.drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), box.height() / 2, box.height() / 2);
            paintGlyph(p, QRectF(box.left() + 12, box.center().y() - 8, 16, 16), glyph,
                       selected ? rgba(k.accent) : rgba(k.textMuted));
            text(p, QRectF(box.left() + 34, box.top(), box.width() - 44, box.height()), label,
                 fontOf(12, selected ? QFont::DemiBold : QFont::Medium), selected ? rgba(k.text) : rgba(k.textMuted));
        });
        m_hits.add({key, box, label, std::move(onTap)});
    };

    // 5. Live or static, without a custom scene.
    if (!custom) {
        const double w = (inner - 8) / 2;
        AmbientTuning::Changes live;
        live.staticWallpaper = false;
        // Going from static to live also turns the particles on. When the wallpaper is live
        // already, pressing the pill leaves the particle choice as it is.
        if (tuning.staticWallpaper)
            live.useThemeParticles = true;
        AmbientTuning::Changes still;
        still.staticWallpaper = true;
        pill(QRectF(left, y, w, 34), icon::live, s("Live wallpaper"), !tuning.staticWallpaper, s("pill:live"), store(live));
        pill(QRectF(left + w + 8, y, w, 34), icon::still, s("Static wallpaper"), tuning.staticWallpaper, s("pill:static"),
             store(still));
        y += 34 + 12;
    }
    // 6. The video's sound.
    if (r.active && r.active->kind == AmbientSceneKind::video) {
        const bool muted = r.active->muted;
        const QString t = muted ? s("Video audio muted") : s("Video audio playing");
        addText(t);
        const QRectF row(left, y, inner, 30);
        m_ops.push_back([=](QPainter& p) {
            paintGlyph(p, QRectF(row.left(), row.center().y() - 9, 18, 18), muted ? icon::volumeOff : icon::volumeOn,
                       rgba(k.textMuted));
            text(p, row.adjusted(26, 0, 0, 0), t, fontOf(12), rgba(k.text));
        });
        auto repo = repository;
        // The handler stores the opposite of the state drawn in this layout, and the row's text
        // changes once the new state is read back.
        m_hits.add({s("mute"), row, t, [repo, muted] {
                        fireAndLog(s("muting the ambient video"), repo()->setAmbientBackgroundMuted(!muted));
                    }});
        y += 30 + 8;
    }

    // 7. Theme layers.
    caption(s("THEME LAYERS"));
    // Adds one 48 px row whose whole area is the button, not just the switch drawn at its right
    // end. The caller passes a handler with the new state already worked out; the row itself keeps
    // none. The first row of a block goes without the dividing line above it.
    auto switchRow = [&](Glyph glyph, const QString& title, const QString& subtitle, bool on, const QString& key,
                         std::function<void()> onTap, bool first) {
        addText(title);
        addText(subtitle);
        const QRectF row(left, y, inner, 48);
        m_ops.push_back([=](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            if (!first) {
                p.setPen(QPen(rgba(k.border), 1));
                p.drawLine(QPointF(row.left() + 12, row.top() + 0.5), QPointF(row.right() - 12, row.top() + 0.5));
            }
            paintGlyph(p, QRectF(row.left() + 12, row.center().y() - 9, 18, 18), glyph,
                       on ? rgba(k.accent) : rgba(k.textMuted));
            const double textLeft = row.left() + 40, textWidth = row.width() - 40 - 56;
            text(p, QRectF(textLeft, row.top() + 7, textWidth, 17), title, fontOf(12, QFont::DemiBold), rgba(k.text));
            text(p, QRectF(textLeft, row.top() + 25, textWidth, 15), subtitle, fontOf(11), rgba(k.textMuted));
            // The switch at 0.82 of its size.
            const QRectF track(row.right() - 12 - 0.82 * 40, row.center().y() - 0.82 * 12, 0.82 * 40, 0.82 * 24);
            p.setPen(on ? Qt::NoPen : QPen(rgba(k.textFaint), 1.2));
            p.setBrush(on ? rgba(k.accent) : rgba(k.surface));
            p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
            const double d = track.height() - 6;
            const QRectF thumb(on ? track.right() - 3 - d : track.left() + 3, track.top() + 3, d, d);
            p.setPen(Qt::NoPen);
            p.setBrush(on ? rgba(k.background) : rgba(k.textMuted));
            p.drawEllipse(thumb);
        });
        m_hits.add({key, row, title, std::move(onTap)});
        y += 48;
    };
    // Paints into the vector it is given, so the particle chips can be clipped as a group, while
    // its hit goes straight to m_hits. The caller moves x, and y if need be.
    auto chip = [&](QRectF box, const QString& label, bool selected, const QString& key, std::function<void()> onTap,
                    std::vector<Op>& into) {
        into.push_back([=](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(selected ? rgba(k.accent, 0.2) : rgba(k.surfaceRaised, 0.8));
            p.setPen(selected ? QPen(rgba(k.accent), 1.2) : QPen(rgba(k.border), 0.8));
            p.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), box.height() / 2, box.height() / 2);
            text(p, box, label, fontOf(11, selected ? QFont::DemiBold : QFont::Normal),
                 selected ? rgba(k.text) : rgba(k.textMuted), Qt::AlignCenter);
        });
        m_hits.add({key, box, label, std::move(onTap)});
    };
    // Widths are measured in the heavier face of a selected chip, so choosing another one does not
    // shift its neighbours. The added 22 is 11 px of room on each side.
    const QFont chipFont = fontOf(11, QFont::DemiBold);
    auto chipWidth = [&](const QString& label) { return QFontMetricsF(chipFont).horizontalAdvance(label) + 22; };
    // Adds a label, a value and a track, 44 px in all. The knob is drawn from the value passed in
    // and not from the mouse, so during a drag it follows the stored value as it is read back.
    auto slider = [&](const QString& key, const QString& label, double value, double max, const QString& valueText,
                      std::function<void(double)> onChange) {
        addText(label);
        addText(valueText);
        const QRectF head(left, y, inner, 18);
        const QRectF track(left + 6, y + 26, inner - 12, 2.5);
        // A value that is not finite is drawn at zero, since clamp would let NaN through, and one
        // past the range is held at the end. With a range of 2, a saturation of 1 puts the knob
        // halfway.
        const double shown = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, max);
        m_ops.push_back([=](QPainter& p) {
            text(p, head, label, fontOf(12), rgba(k.text));
            const QFont digits = fontOf(12); // the default face has tabular digits
            text(p, head, valueText, digits, rgba(k.textMuted), Qt::AlignRight | Qt::AlignVCenter);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(rgba(k.border));
            p.drawRoundedRect(track, 1.25, 1.25);
            const double at = track.left() + track.width() * (max > 0 ? shown / max : 0);
            p.setBrush(rgba(k.accent));
            p.drawRoundedRect(QRectF(track.left(), track.top(), at - track.left(), track.height()), 1.25, 1.25);
            p.drawEllipse(QPointF(at, track.center().y()), 6, 6);
        });
        m_sliders.append({key, track, max, std::move(onChange)});
        // Has no action of its own: the entry carries the label for the tooltip, and
        // mousePressEvent looks for a slider before it asks m_hits.
        m_hits.add({key, QRectF(left, y + 18, inner, 18), label, {}});
        y += 44;
    };

    {
        const double panelTop = y;
        // The frame's height is known after the last row, but it has to be painted before the
        // rows. This remembers the place for it as an index, which stays valid while m_ops grows.
        const std::size_t panelOps = m_ops.size();
        auto repo = repository;
        auto backgroundSwitch = [repo, tuning](bool on) {
            return [repo, tuning, on] {
                AmbientTuning next = tuning;
                next.useThemeBackground = on;
                fireAndLog(s("switching the theme background"), clearSceneThenStore(repo(), next));
            };
        };
        const bool themeSelected = !custom && tuning.useThemeBackground;
        // The switch is off while a custom scene shows, even if useThemeBackground is set. Turning
        // it on then stores true and clears the scene, which brings the theme back; turning it off
        // with the theme showing leads to the marble.
        switchRow(icon::wallpaper, s("Theme background"), themeBackgroundSubtitle(r.active, tuning, r.pack), themeSelected,
                  s("switch:background"), backgroundSwitch(!themeSelected), true);
        AmbientTuning::Changes particles;
        particles.useThemeParticles = !tuning.useThemeParticles;
        switchRow(icon::particles, s("Theme particles"), themeParticlesSubtitle(tuning, r.pack), tuning.useThemeParticles,
                  s("switch:particles"), store(particles), false);
        if (tuning.useThemeParticles) {
            std::vector<Op> chips;
            const double stripTop = y + 2;
            m_chipStrip = QRectF(left + 8, stripTop, inner - 16, 28);
            // Scrolled in the same way as the tiles, by moving the starting x. The extent below
            // likewise takes the offset and the last 6 px gap back out.
            double x = left + 8 - m_chipOffset;
            AmbientTuning::Changes match;
            // Leaving the override unset in a change would mean keeping it, so going back to the
            // theme's particles takes a flag of its own.
            match.clearParticleOverride = true;
            const QString matchLabel = s("Match theme");
            chip(QRectF(x, stripTop, chipWidth(matchLabel), 26), matchLabel, !tuning.particleOverride,
                 s("chip:particles:match"), store(match), chips);
            x += chipWidth(matchLabel) + 6;
            for (models::LiveSceneKind kind : models::LiveSceneKindX::all()) {
                const QString label = models::LiveSceneKindX::particleLabel(kind);
                AmbientTuning::Changes pick;
                pick.particleOverride = models::toName(kind);
                chip(QRectF(x, stripTop, chipWidth(label), 26), label,
                     tuning.particleOverride && *tuning.particleOverride == models::toName(kind),
                     s("chip:particles:") + models::toName(kind), store(pick), chips);
                x += chipWidth(label) + 6;
            }
            m_chipExtent = x + m_chipOffset - (left + 8) - 6;
            const QRectF clip = m_chipStrip.adjusted(0, -1, 0, 1);
            m_ops.push_back([chips = std::move(chips), clip](QPainter& p) {
                p.save();
                p.setClipRect(clip);
                for (const Op& op : chips)
                    op(p);
                p.restore();
            });
            y += 36;
        } else {
            // An empty rectangle contains no point, so the wheel no longer scrolls a strip that is
            // not there and the page moves instead.
            m_chipStrip = QRectF();
        }
        AmbientTuning::Changes bunny;
        // The current state comes from bunnyOnProvider and not from the tuning, so the opposite of
        // what the row shows is stored.
        bunny.bunny = !r.bunnyOn;
        switchRow(icon::bunny, s("Bunny"), bunnySubtitle(r.bunnyOn), r.bunnyOn, s("switch:bunny"), store(bunny), false);
        AmbientTuning::Changes sound;
        sound.useThemeSound = !tuning.useThemeSound;
        switchRow(icon::music, s("Theme sound"), themeSoundSubtitle(tuning, r.pack), tuning.useThemeSound,
                  s("switch:sound"), store(sound), false);
        if (tuning.useThemeSound) {
            std::vector<Op> chips;
            double x = left + 8;
            const double right = left + inner - 8;
            AmbientTuning::Changes match;
            match.clearSoundOverride = true;
            const QString matchLabel = s("Match theme");
            chip(QRectF(x, y + 2, chipWidth(matchLabel), 26), matchLabel, !tuning.soundOverride, s("chip:sound:match"),
                 store(match), chips);
            y += 34;
            const QList<std::pair<models::SoundGroup, QString>> groups{
                {models::SoundGroup::focus, s("FOCUS")},          {models::SoundGroup::weather, s("WEATHER")},
                {models::SoundGroup::nature, s("NATURE & PLACES")}, {models::SoundGroup::beats, s("LO-FI BEATS")},
                {models::SoundGroup::music, s("CHILL MUSIC")}};
            for (const auto& [group, label] : groups) {
                addText(label);
                const QRectF head(left + 8, y, inner - 16, 14);
                chips.push_back([=](QPainter& p) { text(p, head, label, fontOf(9.5, QFont::DemiBold), rgba(k.textFaint)); });
                y += 18;
                x = left + 8;
                for (models::AmbientSound each : models::AmbientSoundX::inGroup(group)) {
                    const QString name = models::AmbientSoundX::label(each);
                    const double w = chipWidth(name);
                    // Starts a new row when the chip would cross the right edge. The second test
                    // keeps a chip wider than the whole row on its line instead of leaving an
                    // empty line above it.
                    if (x + w > right && x > left + 8) {
                        x = left + 8;
                        y += 30;
                    }
                    AmbientTuning::Changes pick;
                    pick.soundOverride = models::AmbientSoundX::id(each);
                    chip(QRectF(x, y, w, 26), name,
                         tuning.soundOverride && *tuning.soundOverride == models::AmbientSoundX::id(each),
                         s("chip:sound:") + models::AmbientSoundX::id(each), store(pick), chips);
                    x += w + 6;
                }
                // Closes the group's last row: 26 px of chip and 8 px before the next heading.
                // Rows inside a group are 30 px apart.
                y += 34;
            }
            m_ops.push_back([chips = std::move(chips)](QPainter& p) {
                for (const Op& op : chips)
                    op(p);
            });
            y += 4;
            // The volume is kept outside the tuning, so it has its own repository call. A drag
            // stores a value on each mouse move.
            slider(s("slider:volume"), s("Sound volume"), r.volume, 1, percentText(r.volume), [c](double v) {
                fireAndLog(s("storing the ambient volume"), c->read(state::taskRepositoryProvider)->setAmbientVolume(v));
            });
        }
        const QRectF panel(left - 6, panelTop - 4, inner + 12, y - panelTop + 8);
        // The frame goes under the rows it holds.
        m_ops.insert(m_ops.begin() + std::ptrdiff_t(panelOps), [=](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(rgba(k.border), 1));
            p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        });
        y += 18;
    }

    // 8. Adjust, with Reset.
    {
        const QString t = s("ADJUST");
        caption(t);
        // Offered when there is something to reset. It stores the default tuning and makes no call
        // for the active scene or the volume, which are stored separately.
        if (!tuning.isDefault()) {
            const QString reset = s("Reset");
            addText(reset);
            // The caption has already moved y down by 22, so stepping back by that much puts the
            // link on the caption's line.
            const QRectF link(left + inner - 50, y - 22, 50, 16);
            m_ops.push_back([=](QPainter& p) {
                text(p, link, reset, fontOf(11.5, QFont::DemiBold), rgba(k.accent), Qt::AlignRight | Qt::AlignVCenter);
            });
            m_hits.add({s("reset"), link, reset, [c] {
                            fireAndLog(s("storing the atmosphere settings"),
                                       c->read(state::taskRepositoryProvider)->setAmbientTuning(AmbientTuning::defaults()));
                        }});
        }
    }
    // Turns a function from slider value to changes into a handler that stores them over the
    // tuning current at that moment.
    auto tuningSlider = [c](std::function<AmbientTuning::Changes(double)> changes) {
        return [c, changes](double v) { storeTuning(*c, changes(v)); };
    };
    slider(s("slider:opacity"), s("Opacity"), tuning.opacity, 1, percentText(tuning.opacity), tuningSlider([](double v) {
               AmbientTuning::Changes ch;
               ch.opacity = v;
               return ch;
           }));
    slider(s("slider:hue"), s("Hue"), tuning.hue, 360, hueText(tuning.hue), tuningSlider([](double v) {
               AmbientTuning::Changes ch;
               ch.hue = v;
               // Choosing a hue turns black and white off, as does the saturation slider below.
               // Opacity leaves it alone.
               ch.mono = false;
               return ch;
           }));
    slider(s("slider:saturation"), s("Saturation"), tuning.saturation, 2, percentText(tuning.saturation),
           tuningSlider([](double v) {
               AmbientTuning::Changes ch;
               ch.saturation = v;
               ch.mono = false;
               return ch;
           }));
    // 12. The marble's black and white, only while the marble is the wallpaper.
    if (!custom && !tuning.useThemeBackground) {
        AmbientTuning::Changes mono;
        mono.mono = !tuning.mono;
        switchRow(Glyph::visibility, s("Black & white marble"), tuning.mono ? s("On") : s("Off"), tuning.mono,
                  s("switch:mono"), store(mono), true);
        y += 4;
    }
    // 13. Motion speed.
    if (!tuning.staticWallpaper && (!custom || tuning.useThemeParticles)) {
        slider(s("slider:speed"), s("Motion speed"), tuning.waveSpeed, 3, motionSpeedText(tuning.waveSpeed),
               tuningSlider([](double v) {
                   AmbientTuning::Changes ch;
                   ch.waveSpeed = v;
                   return ch;
               }));
    }
    // 14. The size template.
    {
        const QString t = s("Get a size template, for making your own");
        addText(t);
        const QRectF link(left, y + 2, inner, 22);
        m_ops.push_back([=](QPainter& p) {
            paintGlyph(p, QRectF(link.left(), link.center().y() - 8, 16, 16), icon::ruler, rgba(k.accent));
            text(p, link.adjusted(22, 0, 0, 0), t, fontOf(12, QFont::Medium), rgba(k.accent));
        });
        m_hits.add({s("template"), link, t, [dialog] {
                        if (dialog)
                            fireAndLog(s("saving the size template"), dialog->saveTemplate());
                    }});
        y += 30;
    }
    return y + kPad - 8;
}

// Replays the list in order and works nothing out, so a repaint between layouts is cheap.
// Operations run on one shared painter and set the pen, brush and font they need instead of
// relying on what the one before left behind.
void AmbientDialogBody::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Op& op : m_ops)
        op(p);
}

void AmbientDialogBody::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    for (const TuningSliderSpot& spot : m_sliders) {
        // The track is 2.5 px high, so the grab area is widened by 12 px above and below and 8 px
        // at the ends, which also covers the 6 px knob when it stands at an end.
        if (spot.track.adjusted(-8, -12, 8, 12).contains(at) && event->button() == Qt::LeftButton) {
            // Remembers the key and not the spot, because the value being stored can bring a new
            // layout that replaces m_sliders in the middle of the drag.
            m_dragging = spot.key;
            slideAt(spot, at.x());
            return;
        }
    }
    m_hits.press(event);
}

void AmbientDialogBody::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging.isEmpty())
        return;
    // A slider that has gone from the layout since the press is not found, and the move does
    // nothing.
    if (const TuningSliderSpot* spot = slider(m_dragging))
        slideAt(*spot, event->position().x());
}

void AmbientDialogBody::mouseReleaseEvent(QMouseEvent* event)
{
    // The press that began the drag was not passed to m_hits, so its release is not passed on
    // either.
    if (event->button() == Qt::LeftButton && !m_dragging.isEmpty()) {
        m_dragging.clear();
        return;
    }
    m_hits.release(event);
}

// Scrolls the strip of tiles or chips under the pointer, and otherwise lets the event go so that
// the scroll area moves the page.
void AmbientDialogBody::wheelEvent(QWheelEvent* event)
{
    const QPointF at = event->position();
    // Adds both axes so that a plain wheel can move a horizontal strip. One usual notch down is
    // -120, which gives a step of 60 px to the right.
    const double step = -(event->angleDelta().y() + event->angleDelta().x()) / 2.0;
    auto scroll = [&](const QRectF& strip, double& offset, double extent) {
        // A strip whose content fits does not take the wheel. One that can scroll takes it even at
        // its end, so the page does not start moving under the pointer.
        if (!strip.contains(at) || extent <= strip.width())
            return false;
        offset = std::clamp(offset + step, 0.0, extent - strip.width());
        rebuildNow();
        return true;
    };
    if (scroll(m_tileStrip, m_tileOffset, m_tileExtent) || scroll(m_chipStrip, m_chipOffset, m_chipExtent)) {
        event->accept();
        return;
    }
    event->ignore();
}

// Child controls do not exist here, so tooltips are looked up in the hit rectangles. Passing the
// rectangle to showText makes Qt hide the tip when the pointer leaves it.
bool AmbientDialogBody::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const HitRect* h = m_hits.at(help->pos()); h && !h->tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), plainToolTip(h->tooltip), this, h->rect.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return ConsumerWidget::event(event);
}

// ---- dialog ----

AmbientBackgroundDialog::AmbientBackgroundDialog(QWidget* parent) : views::DialogFrame(parent, 18)
{
    setObjectName(QStringLiteral("AmbientBackgroundDialog"));
    setWindowTitle(s("Ambient scene & atmosphere"));
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The transparent backgrounds let the themed surface around the scroll area show through.
    m_scroll->setStyleSheet(s("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                              "QScrollBar:vertical { width: 6px; background: transparent; }"
                              "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 3px; }"
                              "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    m_body = new AmbientDialogBody(this);
    m_scroll->setWidget(m_body);
    m_surface = new ThemedPopupSurface(m_scroll, 18, this);
    // The body has to be laid out before the size is taken, as its size hint is the height of the
    // last layout. The surface is made before the resize because resizeEvent uses it.
    m_body->rebuildNow();
    resize(int(kMaxWidth), int(std::min<double>(kMaxHeight, m_body->sizeHint().height() + 4)));
}

void AmbientBackgroundDialog::resizeEvent(QResizeEvent*) { m_surface->setGeometry(rect()); }

// With a parent, replaces the constructor's size by one fitted to the parent's window and centres
// the dialog on it. The height is the window's less 40, kept between 200 and 680: a window 600
// high gives 560, one 900 high gives 680. Without a parent the earlier size stays.
void AmbientBackgroundDialog::showEvent(QShowEvent* event)
{
    views::DialogFrame::showEvent(event);
    if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect frame = host->geometry();
        const int h = std::min(int(kMaxHeight), std::max(200, frame.height() - 40));
        resize(int(kMaxWidth), h);
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}

// The flag is not something the body watches, so the body is refreshed by hand. It must be set
// before that, because layOut asks busy() to choose between the spinner and the controls.
void AmbientBackgroundDialog::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_body->refreshNow();
}

Task<void> AmbientBackgroundDialog::pickImages() { return pick(AmbientSceneKind::image); }

Task<void> AmbientBackgroundDialog::pickVideos() { return pick(AmbientSceneKind::video); }

// Lets the user choose several files, then stores and adds them one after the other. The dialog
// may close during a wait, so self is tested before members are used again; closing ends the run
// and leaves the scenes added so far.
Task<void> AmbientBackgroundDialog::pick(AmbientSceneKind kind)
{
    QPointer<AmbientBackgroundDialog> self(this);
    const bool video = kind == AmbientSceneKind::video;
    desktop::OpenRequest request;
    request.title = video ? s("Add background videos") : s("Add background images");
    request.extensions = video ? QStringList{s("mp4"), s("mov"), s("m4v"), s("webm"), s("mkv"), s("avi")}
                               : QStringList{s("png"), s("jpg"), s("jpeg"), s("webp"), s("gif"), s("bmp")};
    request.multiple = true;
    QStringList chosen = co_await desktop::FileDialogs::current()->open(request);
    chosen.removeAll(QString());
    if (chosen.isEmpty() || !self)
        co_return;
    // Taken as a shared pointer so that the repository stays alive through the waits, whatever
    // happens to the dialog.
    std::shared_ptr<state::TaskRepository> repository = self->repository();
    const VideoThumbnailMaker thumbnail = self->container().read(videoThumbnailMakerProvider);
    // Made after the file dialog returns, so the spinner stands for the storing and not for the
    // time spent choosing.
    const BusyWhile busy(self);
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        // From here on the stored path is used, not the chosen one: for the thumbnail, the
        // unplayable mark and the scene itself.
        const QString stored = co_await AttachmentStore::keep(chosen[i]);
        // A file that is no picture is kept, but not shown as one.
        if (!video && self && !QImageReader(stored).canRead())
            state::markAmbientSceneUnplayable(self->container(), stored);
        std::optional<QString> thumb;
        if (video && thumbnail)
            thumb = co_await thumbnail(stored);
        if (!self)
            co_return;
        co_await repository->addAmbientScene(video ? s("video") : s("image"), stored, i == 0, thumb);
    }
}

// Takes the scene by value and the repository into a local, so nothing after the first wait
// touches the dialog, which may be gone by then.
Task<void> AmbientBackgroundDialog::removeScene(AmbientScene scene)
{
    std::shared_ptr<state::TaskRepository> repository = this->repository();
    // A web scene has content of its own behind its key. That is deleted and its loaded bytes
    // forgotten before the entry goes; if the deletion throws, the scene stays in the list.
    if (isWebSceneKey(scene.path)) {
        co_await webSceneDelete(scene.path);
        forgetWebSceneBytes(scene.path);
    }
    co_await repository->removeAmbientScene(scene.path);
}

Task<void> AmbientBackgroundDialog::saveTemplate()
{
    QPointer<AmbientBackgroundDialog> self(this);
    // Covers both the drawing of the picture and the save step, and ends with the coroutine.
    const BusyWhile busy(self);
    QByteArray bytes = co_await desktop::generateAmbientSizeTemplate();
    const std::optional<QString> path = co_await exchange::ExportService::writeBytes(
        std::move(bytes), s("Save the size template"), s("png"), s("tavrin-ambient-template"));
    // Without a path there is nothing to report, so no notice appears. If the dialog has closed by
    // now, the saved file is not announced either.
    if (path && self)
        showSnackBar(self->parentWidget() ? self->parentWidget() : self.data(), s("Saved to ") + *path, 4000);
}

// Completes when the dialog is answered. The dialog deletes itself on closing, so its pointer must
// not be used after the wait.
Task<void> showAmbientBackgroundDialog(QWidget* context)
{
    auto* dialog = new AmbientBackgroundDialog(context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, unlike exec, so the wait below is left to the coroutine and no nested event
    // loop runs.
    dialog->open();
    co_await views::DialogAnswer(dialog);
}

void registerAmbientBackgroundDialog()
{
    // The opener is an ordinary function and cannot wait, so the coroutine is started here and a
    // failure goes to the log.
    setSheetOpener(Sheet::ambientScene, [](QWidget* context) {
        fireAndLog(s("opening the atmosphere dialog"), showAmbientBackgroundDialog(context));
    });
}

} // namespace tavrin::widgets::atmosphere
