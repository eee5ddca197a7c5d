#include "widgets/theme/themed_surfaces.h"

#include "state/read_models/statistics_providers.h"
#include "state/settings/atmosphere_providers.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "theme/gradient_box_border.h"
#include "theme/soft_blur.h"
#include "theme/theme_assets.h"
#include "theme/theme_network_images.h"
#include "theme/theme_pack_providers.h"
#include "theme/ui_metrics.h"
#include "widgets/atmosphere/live_ambient_backdrop.h"
#include "widgets/atmosphere/scenes/live_theme_scene.h"
#include "widgets/atmosphere/window_watch.h"

#include "platform/media/video_player.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tavrin::widgets {

using theme::ThemePack;

namespace {

constexpr qint64 kWaterLoopMs = 70'000;
// A blob drifts at most a few pixels a second under a blur of hundreds of
// pixels: the water's picture moves by a shade in seconds. Each redraw
// repaints the popup and all that lies on it, so once a second keeps the
// water moving at a hundredth of the cost of every frame.
constexpr int kWaterTickMs = 1000;

struct Blob {
    quint32 color;
    double x, y, drift, speedX, speedY, phase, radius, opacity;
};

constexpr std::array<Blob, 4> kBlobs{{
    {0xFF0F0A18, 0.24, 0.28, 0.10, 1.0, 1.35, 0.0, 0.66, 0.75},
    {0xFF130A10, 0.76, 0.6, 0.12, 1.22, 0.85, 0.31, 0.72, 0.7},
    {0xFF07090C, 0.52, 0.86, 0.09, 0.78, 1.6, 0.58, 0.62, 0.68},
    {0xFF0C0A14, 0.16, 0.78, 0.08, 1.5, 1.05, 0.82, 0.55, 0.62},
}};

QLinearGradient diagonal(const QRectF& rect, const QList<quint32>& colors)
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    for (qsizetype i = 0; i < colors.size(); ++i)
        g.setColorAt(colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1), QColor::fromRgba(colors[i]));
    return g;
}

// The image; one still on its way over the network rebuilds `widget` when
// it arrives.
QImage imageFor(ConsumerWidget* widget, const std::optional<theme::ThemeImageRef>& image)
{
    if (!theme::hasImage(image))
        return {};
    QImage out = theme::loadThemeImage(*image);
    if (out.isNull() && image->url && !image->assetName && !image->filePath)
        theme::whenThemeImageArrives(widget, *image->url, [widget] { widget->requestRebuild(); });
    return out;
}

void darken(QPainter& p, const QPainterPath& area, double opacity)
{
    if (opacity > 0)
        p.fillPath(area, theme::withOpacity(0xFF000000, opacity));
}

} // namespace

void WaterPainter::paint(QPainter& p, const QSizeF& size) const
{
    const double w = size.width();
    const double h = size.height();
    const double s = std::min(w, h);
    p.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(0xFF08070C));
    constexpr double tau = 2 * std::numbers::pi;
    for (const Blob& b : kBlobs) {
        const double cx = b.x * w + std::sin(tau * (b.speedX * t + b.phase)) * b.drift * s;
        const double cy = b.y * h + std::sin(tau * (b.speedY * t + 1.4 * b.phase + 0.6)) * b.drift * s;
        theme::drawBlurredCircle(p, QPointF(cx, cy), b.radius * s, 0.85 * b.radius * s,
                                 theme::withOpacity(b.color, b.opacity));
    }
}

PopupFill popupFillFor(const ThemePack& pack, theme::Brightness brightness)
{
    if (pack.popup.hasImage())
        return PopupFill::image;
    if (pack.popup.gradientColors)
        return PopupFill::gradient;
    return brightness == theme::Brightness::dark ? PopupFill::water : PopupFill::tokenGradient;
}

QGradientStops buttonChromeStops(quint32 color, const theme::ChromeDepth& depth)
{
    return {{0.0, QColor::fromRgba(theme::blend(color, 0xFFFFFFFF, depth.highlightOpacity))},
            {0.5, QColor::fromRgba(color)},
            {1.0, QColor::fromRgba(theme::blend(color, 0xFF000000, depth.shadowOpacity))}};
}

void paintButtonChrome(QPainter& p, const QRectF& rect, const ThemePack& pack, quint32 color, double radius)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const theme::SurfaceFill& fill = pack.buttonFill;
    const QImage image = fill.hasImage() ? theme::loadThemeImage(*fill.image) : QImage();
    if (!image.isNull()) {
        p.setClipPath(shape);
        drawCover(p, rect, image);
        darken(p, shape, fill.imageDarken);
    } else if (fill.gradientColors) {
        p.fillPath(shape, diagonal(rect, *fill.gradientColors));
    } else if (pack.buttonDepth.highlightOpacity > 0 || pack.buttonDepth.shadowOpacity > 0) {
        QLinearGradient g(rect.topLeft(), rect.bottomRight());
        g.setStops(buttonChromeStops(color, pack.buttonDepth));
        p.fillPath(shape, g);
    } else {
        p.fillPath(shape, QColor::fromRgba(color));
    }
    p.restore();
}

QColor themedIconColor(const ThemePack& pack, quint32 fallback)
{
    return QColor::fromRgba(pack.iconTint.value_or(fallback));
}

void drawCover(QPainter& p, const QRectF& rect, const QImage& image)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const double scale = std::max(rect.width() / image.width(), rect.height() / image.height());
    const QSizeF shown(rect.width() / scale, rect.height() / scale);
    const QRectF source(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect, image, source);
    p.restore();
}

// ---- popup surface ----

ThemedPopupSurface::ThemedPopupSurface(QWidget* child, double borderRadius, QWidget* parent)
    : ConsumerWidget(parent), m_child(child), m_radius(borderRadius), m_colors(theme::TavrixColors::dark())
{
    if (m_child)
        m_child->setParent(this);
    m_clock.start();
    m_tick.setInterval(kWaterTickMs);
    connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QSize ThemedPopupSurface::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize(0, 0);
}

void ThemedPopupSurface::rebuild()
{
    m_pack = watch(theme::activeThemePackProvider);
    m_colors = watch(theme::appColorsProvider);
    m_image = imageFor(this, m_pack.popup.image);
    // Only the water moves.
    if (popupFillFor(m_pack, m_colors.brightness) == PopupFill::water)
        m_tick.start();
    else
        m_tick.stop();
    update();
}

void ThemedPopupSurface::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

void ThemedPopupSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, m_radius, m_radius);
    p.save();
    p.setClipPath(shape);
    const theme::SurfaceFill& fill = m_pack.popup;
    switch (popupFillFor(m_pack, m_colors.brightness)) {
    case PopupFill::image:
        drawCover(p, box, m_image);
        darken(p, shape, fill.imageDarken);
        break;
    case PopupFill::gradient:
        p.fillPath(shape, diagonal(box, *fill.gradientColors));
        break;
    case PopupFill::water:
        WaterPainter{double(m_clock.elapsed() % kWaterLoopMs) / double(kWaterLoopMs)}.paint(p, box.size());
        break;
    case PopupFill::tokenGradient:
        p.fillPath(shape, diagonal(box, {m_colors.background, m_colors.surfaceRaised}));
        break;
    }
    p.restore();
    if (m_colors.brightness == theme::Brightness::light) {
        p.setPen(QPen(QColor::fromRgba(m_colors.borderSoft), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    } else {
        theme::GradientBoxBorder::popup().paint(p, box, theme::BoxShape::rectangle, m_radius);
    }
}

// ---- strips and tiles ----

ThemedEdgeStrip::ThemedEdgeStrip(Pick pick, int height, QWidget* parent)
    : ConsumerWidget(parent), m_pick(std::move(pick)), m_height(height)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThemedEdgeStrip::rebuild()
{
    m_image = imageFor(this, m_pick(watch(theme::activeThemePackProvider)).image);
    setFixedHeight(m_image.isNull() ? 0 : m_height);
    update();
}

void ThemedEdgeStrip::setStripHeight(int height)
{
    m_height = height;
    setFixedHeight(m_image.isNull() ? 0 : m_height);
}

void ThemedEdgeStrip::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(rect());
    for (int x = 0; x < width(); x += m_image.width())
        p.drawImage(QPoint(x, 0), m_image);
}

ThemedTiledBackground::ThemedTiledBackground(Pick pick, QWidget* parent) : ConsumerWidget(parent), m_pick(std::move(pick))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThemedTiledBackground::rebuild()
{
    m_image = imageFor(this, m_pick(watch(theme::activeThemePackProvider)).image);
    update();
}

void ThemedTiledBackground::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    paintTiledFromCentre(p, size(), m_image);
}

void paintTiledFromCentre(QPainter& p, const QSizeF& size, const QImage& image)
{
    if (image.isNull())
        return;
    const int width = int(std::ceil(size.width())), height = int(std::ceil(size.height()));
    const int tw = image.width();
    const int th = image.height();
    const int ox = ((width - tw) / 2) % tw - tw;
    const int oy = ((height - th) / 2) % th - th;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int y = oy; y < height; y += th)
        for (int x = ox; x < width; x += tw)
            p.drawImage(QPoint(x, y), image);
    p.restore();
}

// ---- backdrop wash ----

AppBackdropWash::AppBackdropWash(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("AppBackdropWash"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppBackdropWash::rebuild()
{
    const ThemePack pack = watch(theme::activeThemePackProvider);
    const models::AmbientTuning tuning = watch(state::ambientTuningProvider);
    const std::optional<state::AmbientBackground> background = watch(state::ambientBackgroundProvider);
    std::shared_ptr<media::VideoPlayer> video = watch(state::ambientVideoControllerProvider);
    m_glow = watch(state::ambientGlowEnabledProvider);
    m_strength = watch(state::bottomInspectorProvider) ? 0.13 : 0.22;
    std::optional<QString> still = background ? background->stillPath() : std::nullopt;
    if (still && !QFileInfo::exists(*still))
        still.reset();
    if (m_glow && (video || still)) {
        if (!m_media) {
            m_media = new BackdropWashMedia(this);
            m_media->setGeometry(rect());
            m_media->show();
        }
        m_media->raise();
        m_media->setFilter(tuning.colorFilter());
        m_media->setSource(video, video ? std::nullopt : still);
        m_media->setTargetOpacity(m_strength * tuning.opacity);
    } else if (m_media) {
        delete m_media;
        m_media = nullptr;
    }
    const bool useImage = m_glow && pack.backdrop.hasImage() && tuning.useThemeBackground;
    // A pack without an image but with a live scene shows the scene's
    // background, faint and blurred; anything else shows the marble.
    const bool useLive = m_glow && !pack.backdrop.hasImage() && tuning.useThemeBackground && pack.backdrop.scene;
    const bool useMarble = m_glow && !useImage && !useLive;
    const double speed = tuning.staticWallpaper ? 0.0 : 0.6 * tuning.waveSpeed;
    if (useLive) {
        const LiveThemeScene::Config config{*pack.backdrop.scene, speed, 18, true, false, tuning.staticWallpaper};
        if (!m_live) {
            m_live = new LiveThemeScene(config, this);
            m_live->setOpacity(0.08);
            m_live->lower();
        }
        m_live->setConfig(config);
    } else if (m_live) {
        delete m_live;
        m_live = nullptr;
    }
    if (useMarble) {
        // Under a video's frames the marble shows through at under a
        // sixteenth: its slow drift there shows nothing worth repainting
        // the panes over it for, so it stands where it is.
        const bool underVideo = m_media && video;
        const LiveAmbientBackdrop::Config config{underVideo ? 0.0 : speed, 18, tuning.mono};
        if (!m_marble) {
            m_marble = new LiveAmbientBackdrop(config, this);
            m_marble->setOpacity(0.08);
            m_marble->lower();
        }
        m_marble->setConfig(config);
    } else if (m_marble) {
        delete m_marble;
        m_marble = nullptr;
    }
    QImage source = useImage ? imageFor(this, pack.backdrop.image) : QImage();
    if (source.cacheKey() != m_source.cacheKey() || source.isNull() != m_source.isNull()) {
        m_source = source;
        m_scene = QImage();
    }
    resizeEvent(nullptr);
    update();
}

void AppBackdropWash::resizeEvent(QResizeEvent*)
{
    if (m_media)
        m_media->setGeometry(rect());
    if (m_live) {
        m_live->setGeometry(rect());
        m_live->setVisible(!theme::isCompact(this));
    }
    if (m_marble) {
        m_marble->setGeometry(rect());
        m_marble->setVisible(!theme::isCompact(this));
    }
    if (m_source.isNull() || size().isEmpty()) {
        m_scene = QImage();
        return;
    }
    if (m_scene.size() == size())
        return;
    QImage cover(size(), QImage::Format_ARGB32_Premultiplied);
    cover.fill(Qt::transparent);
    {
        QPainter p(&cover);
        drawCover(p, QRectF(cover.rect()), m_source);
    }
    m_scene = theme::blurredImage(cover, 18);
}

bool AppBackdropWash::drawsScene() const
{
    // The scene layer is left out of compact windows.
    return m_glow && (!m_scene.isNull() || m_live || m_marble) && !theme::isCompact(this);
}

void AppBackdropWash::paintEvent(QPaintEvent* event)
{
    if (!drawsScene())
        return;
    if (m_scene.isNull())
        return;
    // The toolkit paints it under opaque layers stacked over the panes (a
    // moving backdrop repainted under a layer over it); they hide it there.
    const QRegion region = event->region() - WindowWatch::coveredAbove(this);
    if (region.isEmpty())
        return;
    QPainter p(this);
    p.setOpacity(0.08);
    drawInPieces(p, region, [&] { p.drawImage(QPoint(0, 0), m_scene); });
}

// ---- the wash's media layer ----

namespace {

constexpr double kMediaBlur = 70;
constexpr int kMediaReduction = 8; // worked at an eighth of each side
constexpr int kMediaFadeMs = 420;
constexpr int kMediaSourceWidth = 480;
// The least time between two of a video's pictures. Blurred this widely
// and this faint, a picture shows little change the next would within
// 0.4 s, and each one repaints the panes over it (the timeline and its
// bars, some 2.5 ms at 1920 x 1080).
constexpr int kMediaFrameMs = 400;
// How long past that interval a paused video's last frame waits for a next.
constexpr int kMediaLateMs = 60;
constexpr int kMediaCell = 8;      // of the small picture's pixels, compared and repainted together

// A photo read at the width it is shown at: the decoder scales a large JPEG
// as it reads, so a camera's picture neither costs its full decode nor its
// full size in memory.
QImage smallStill(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.width() > kMediaSourceWidth && size.height() > 0) {
        const double height = double(size.height()) * kMediaSourceWidth / size.width();
        reader.setScaledSize(QSize(kMediaSourceWidth, std::max(1, int(std::lround(height)))));
    }
    QImage image = reader.read();
    if (image.width() > kMediaSourceWidth)
        image = image.scaledToWidth(kMediaSourceWidth, Qt::SmoothTransformation);
    return image;
}

} // namespace

BackdropWashMedia::BackdropWashMedia(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BackdropWashMedia"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kMediaFadeMs);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, [this] {
        if (m_video && WindowWatch::inSight(this))
            remake(true);
    });
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        update();
    });
}

BackdropWashMedia::~BackdropWashMedia() { disconnect(m_frames); }

void BackdropWashMedia::setSource(std::shared_ptr<media::VideoPlayer> video, std::optional<QString> stillPath)
{
    if (video == m_video && stillPath == m_stillPath)
        return;
    if (video != m_video) {
        disconnect(m_frames);
        m_video = std::move(video);
        if (m_video)
            m_frames = connect(m_video.get(), &media::VideoPlayer::frameChanged, this, [this] {
                // Too soon: the first frame after the interval is worked, as it
                // comes, so that its repaint joins the video's own. Should no
                // frame come (the video paused), the latest is worked a frame
                // or two late.
                if (m_remade.isValid() && m_remade.elapsed() < kMediaFrameMs) {
                    if (!m_later.isActive())
                        m_later.start(int(kMediaFrameMs - m_remade.elapsed()) + kMediaLateMs);
                    return;
                }
                m_later.stop();
                // The video plays on unseen; only what can be seen is drawn.
                if (WindowWatch::inSight(this))
                    remake(true);
            });
    }
    if (stillPath != m_stillPath) {
        m_stillPath = std::move(stillPath);
        // An image that fails to load shows nothing. Kept small: it is only
        // ever shown blurred.
        m_still = m_stillPath ? smallStill(*m_stillPath) : QImage();
    }
    remake();
}

void BackdropWashMedia::setFilter(std::optional<ColorMatrix> filter)
{
    if (filter == m_filter)
        return;
    m_filter = std::move(filter);
    remake();
}

void BackdropWashMedia::setTargetOpacity(double opacity)
{
    if (opacity == m_target)
        return;
    m_target = opacity;
    if (!m_video) {
        m_fade->stop();
        m_opacity = opacity;
        update();
        return;
    }
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(opacity);
    m_fade->start();
}

void BackdropWashMedia::resizeEvent(QResizeEvent*) { remake(); }

void BackdropWashMedia::remake(bool onlyWhatShows)
{
    if (width() <= 0 || height() <= 0) {
        m_small = QImage();
        update();
        return;
    }
    const QSize small((width() + kMediaReduction - 1) / kMediaReduction, (height() + kMediaReduction - 1) / kMediaReduction);
    QImage out(small, QImage::Format_ARGB32_Premultiplied);
    bool drawn = false;
    if (m_video && !m_video->disposed()) {
        // Sampled at the small size straight from the player: the whole
        // frame in 32 bits (a fresh 3.6 MB picture of a 720p video, ten
        // times a second) is not made for a picture blurred this widely.
        const QSize frame = m_video->frameSize();
        if (!frame.isEmpty()) {
            const double scale = std::max(double(small.width()) / frame.width(), double(small.height()) / frame.height());
            const QSizeF shown(small.width() / scale, small.height() / scale);
            drawn = m_video->sampleFrame(
                out, QRectF(QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2), shown));
        }
    } else if (!m_still.isNull()) {
        out.fill(Qt::black);
        QPainter p(&out);
        drawCover(p, QRectF(out.rect()), m_still);
        drawn = true;
    }
    if (!drawn) {
        m_small = QImage();
        update();
        return;
    }
    theme::blurImageInPlace(out, kMediaBlur / kMediaReduction);
    if (m_filter)
        applyColorMatrix(out, *m_filter);
    m_remade.start();
    if (onlyWhatShows && m_opacity == m_target && m_shown.size() == out.size() && m_shown.format() == out.format()) {
        // A repaint of the wash repaints all that lies over it: a new frame
        // repaints only the cells where a change shows at this faint
        // opacity, and not where opaque layers over it (the dashboard's
        // video) hide it.
        QRegion area = scaledUp(changedCells(m_shown, out, unseenChange(m_opacity), kMediaCell, 1), out.size(), size());
        if (!area.isEmpty())
            area -= WindowWatch::coveredAbove(this);
        if (area.isEmpty())
            return;
        m_small = std::move(out);
        m_full.forget();
        update(area);
        return;
    }
    m_small = std::move(out);
    m_full.forget();
    update();
}

void BackdropWashMedia::paintEvent(QPaintEvent* event)
{
    if (m_small.isNull() || m_opacity <= 0)
        return;
    // What opaque layers over it hide (the dashboard's video) is not drawn
    // again under them.
    const QRegion region = event->region() - WindowWatch::coveredAbove(this);
    if (region.isEmpty())
        return;
    // Enlarged once per picture, so each paint over it is a plain copy, and
    // only where it is painted: a new frame repaints a few cells.
    const QImage& full = m_full.within(m_small, size(), region, devicePixelRatioF());
    QPainter p(this);
    p.setOpacity(m_opacity);
    drawInPieces(p, region, [&] { p.drawImage(QPointF(0, 0), full); });
    // What the screen shows now, for the next frame to be compared with.
    if (m_opacity != m_target)
        m_shown = QImage(); // the next frame repaints it all
    else
        keepShownWithin(m_shown, m_small, event->region(), this);
}

} // namespace tavrin::widgets
