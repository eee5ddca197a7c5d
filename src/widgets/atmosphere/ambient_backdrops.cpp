#include "widgets/atmosphere/ambient_backdrops.h"

#include "platform/files/web_scenes.h"
#include "theme/theme_assets.h"
#include "widgets/atmosphere/ambient_scene_player.h"
#include "widgets/atmosphere/window_watch.h"
#include "widgets/hero/hero_glass.h"
#include "widgets/theme/themed_surfaces.h"

#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::widgets {

namespace {

constexpr int kFramesPerSecond = 30;
constexpr double kPhasePerSecond = 0.14;
constexpr double kMaxZoom = 1.07;
constexpr double kSceneWash = 0.3;
// What of each channel black at kSceneWash over a picture leaves.
constexpr int kWashKeep = 255 - int(kSceneWash * 255 + 0.5);
// A video's frames are compared in cells of this many pixels a side: a
// frame repaints (and so repaints all that lies over it) only where it
// changes.
constexpr int kVideoCell = 32;
// How far beyond a change the glass over the video may show it: the
// widest blur drawn from the backdrop (3 sigma of 16 px) and the quarter
// copy's pixel it is blurred from, enlarged smoothly.
constexpr int kVideoChangeReach = 64;

QHash<QString, QByteArray>& sceneBytes()
{
    static QHash<QString, QByteArray> bytes;
    return bytes;
}

void fillBlack(QPainter& p, const QRectF& area, double opacity)
{
    if (opacity > 0)
        p.fillRect(area, QColor(0, 0, 0, int(std::round(std::clamp(opacity, 0.0, 1.0) * 255))));
}

// The pixel of a picture shrunk by `step` that the raster engine takes for
// output pixel `i` when drawing it shrunk without smoothing: the one nearest
// its centre, a tie going to the left.
int shrunkFrom(int i, double step, int limit) { return std::clamp(int(std::ceil((i + 0.5) * step - 1)), 0, limit - 1); }

// `in` shrunk into `out`, `in` having `stepX` by `stepY` of its pixels to
// each of those of `out`: what drawing it shrunk gives.
void shrinkNearest(const QImage& in, QImage& out, double stepX, double stepY)
{
    // Sizes in locals: the writes through a row's pointer would make the
    // compiler read them again for every pixel.
    const int width = out.width(), height = out.height(), inWidth = in.width(), inHeight = in.height();
    thread_local std::vector<int> columns;
    columns.resize(size_t(width));
    for (int i = 0; i < width; ++i)
        columns[size_t(i)] = shrunkFrom(i, stepX, inWidth);
    const int* const column = columns.data();
    for (int j = 0; j < height; ++j) {
        const auto* from = reinterpret_cast<const QRgb*>(in.constScanLine(shrunkFrom(j, stepY, inHeight)));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(j));
        for (int i = 0; i < width; ++i)
            to[i] = from[column[i]];
    }
}

// The widgets that blur what lies behind them from the dashboard's
// backdrop (each through a GlassBlurCache): a change of the video within
// their reach shows in them.
constexpr const char* kBlurringClasses[] = {"tavrin::widgets::HeroGlass", "tavrin::widgets::StatPillShell",
                                            "tavrin::widgets::HeroDock", "tavrin::widgets::HeroClockOverlay"};

bool blursBackdrop(const QObject* object)
{
    return std::any_of(std::begin(kBlurringClasses), std::end(kBlurringClasses),
                       [object](const char* name) { return object->inherits(name); });
}

// The cells a frame changed (of kVideoCell of the picture's pixels), in
// logical pixels, each grown by kVideoChangeReach where it reaches `blurred`
// (in logical pixels; everywhere when null): a change shows beyond itself
// only in the glass that blurs it. Grown cell by cell, so that the region
// is made in one go rather than box by box.
QRegion grownCells(const QRegion& cells, QSize pixels, qreal dpr, const QRegion* blurred)
{
    const int columns = (pixels.width() + kVideoCell - 1) / kVideoCell;
    const int rows = (pixels.height() + kVideoCell - 1) / kVideoCell;
    const int reach = (int(std::ceil(kVideoChangeReach * dpr)) + kVideoCell - 1) / kVideoCell;
    // The cells the glass covers, whole.
    std::vector<char> glass(size_t(columns) * size_t(rows), blurred ? 0 : 1);
    if (blurred)
        for (const QRect& g : *blurred) {
            const QRect at = QRectF(g.x() * dpr, g.y() * dpr, g.width() * dpr, g.height() * dpr).toAlignedRect();
            const int left = std::max(0, at.left() / kVideoCell), right = std::min(columns - 1, at.right() / kVideoCell);
            const int top = std::max(0, at.top() / kVideoCell), bottom = std::min(rows - 1, at.bottom() / kVideoCell);
            for (int y = top; y <= bottom; ++y)
                std::fill(glass.begin() + qsizetype(y) * columns + left, glass.begin() + qsizetype(y) * columns + right + 1,
                          char(1));
        }
    std::vector<char> on(size_t(columns) * size_t(rows), 0);
    for (const QRect& r : cells) {
        const int c0 = r.left() / kVideoCell, c1 = std::min(columns - 1, r.right() / kVideoCell);
        const int r0 = r.top() / kVideoCell, r1 = std::min(rows - 1, r.bottom() / kVideoCell);
        for (int y = r0; y <= r1; ++y)
            std::fill(on.begin() + qsizetype(y) * columns + c0, on.begin() + qsizetype(y) * columns + c1 + 1, char(1));
        const int left = std::max(0, c0 - reach), right = std::min(columns - 1, c1 + reach);
        const int top = std::max(0, r0 - reach), bottom = std::min(rows - 1, r1 + reach);
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                on[size_t(y) * size_t(columns) + size_t(x)] |= glass[size_t(y) * size_t(columns) + size_t(x)];
    }
    std::vector<QRect> bands;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns;) {
            if (!on[size_t(y) * size_t(columns) + size_t(x)]) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < columns && on[size_t(y) * size_t(columns) + size_t(x)])
                ++x;
            bands.emplace_back(from * kVideoCell, y * kVideoCell, (x - from) * kVideoCell, kVideoCell);
        }
    QRegion region;
    if (dpr == 1) {
        if (!bands.empty())
            region.setRects(bands.data(), int(bands.size()));
        return region;
    }
    for (const QRect& r : bands)
        region += QRectF(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr).toAlignedRect();
    return region;
}

} // namespace


// ---- living image ----

LivingImageMotion LivingImageMotion::at(double t)
{
    return {QPointF(std::sin(0.55 * t) * 0.014 * 220, std::cos(0.42 * t) * 0.01 * 140), 1.045 + 0.025 * std::sin(0.8 * t)};
}

bool LivingImageMotion::movesVisibly(double from, double to, QSizeF size)
{
    const LivingImageMotion a = at(from), b = at(to);
    // The corners move the most: by the offset and by the zoom about the centre.
    const double reach = std::hypot(size.width(), size.height()) / 2;
    const double moved = std::hypot(a.offset.x() - b.offset.x(), a.offset.y() - b.offset.y()) +
                         std::abs(a.scale - b.scale) / kMaxZoom * reach;
    // Drawn without smoothing, the picture only ever steps by whole pixels:
    // a repaint (of all that lies over it too) waits until the corners have
    // moved by one.
    return moved >= 1;
}

LivingImageBackdrop::LivingImageBackdrop(Config config, QWidget* parent)
    : QWidget(parent), m_config(std::move(config)),
      m_ticker([this](std::chrono::microseconds e) { onTick(e); }, kFramesPerSecond)
{
    setObjectName(QStringLiteral("LivingImageBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_config.backdrop.hasImage())
        m_image = theme::loadThemeImage(*m_config.backdrop.image);
    syncOpaque();
}

LivingImageBackdrop::~LivingImageBackdrop() { m_ticker.stop(); }

void LivingImageBackdrop::setConfig(const Config& config)
{
    if (config == m_config)
        return;
    const bool newImage = config.backdrop.image != m_config.backdrop.image;
    m_config = config;
    m_shownPhase = -1;
    m_framePhase = -1;
    if (newImage)
        setImage(m_config.backdrop.hasImage() ? theme::loadThemeImage(*m_config.backdrop.image) : QImage());
    syncOpaque();
    syncTicker();
    update();
}

void LivingImageBackdrop::setImage(QImage image)
{
    m_image = std::move(image);
    m_cover = QImage();
    m_framePhase = -1;
    syncOpaque();
    update();
}

// Moved, the picture is its cover on black: every pixel opaque, so what
// lies under it (the wash, the screen) is not painted with each frame.
void LivingImageBackdrop::syncOpaque() { setAttribute(Qt::WA_OpaquePaintEvent, !m_image.isNull() && transforms()); }

bool LivingImageBackdrop::transforms() const { return !m_config.still && m_config.speed > 0.001; }

bool LivingImageBackdrop::animates() const { return transforms() && m_watch.canShowMotion(this); }

void LivingImageBackdrop::syncTicker()
{
    if (animates() && !m_ticker.isRunning()) {
        m_last = std::chrono::microseconds(0);
        m_ticker.start();
    } else if (!animates() && m_ticker.isRunning()) {
        m_ticker.stop();
    }
}

void LivingImageBackdrop::onTick(std::chrono::microseconds sinceStart)
{
    // Covered or scrolled away: it stands still until it is painted again.
    if (m_ticker.isRunning() && !WindowWatch::inSight(this)) {
        m_ticker.stop();
        m_waitsForSight = true;
        return;
    }
    const double frame = m_last.count() == 0 ? 0.016 : std::clamp(double((sinceStart - m_last).count()) / 1e6, 0.0, 0.05);
    m_last = sinceStart;
    m_phase += frame * m_config.speed * kPhasePerSecond;
    // The image sways by a few pixels a minute, drawn without smoothing: a
    // repaint (which repaints all over it) comes once some pixel of it would
    // move by a whole pixel; without an image nothing moves.
    if (m_image.isNull())
        return;
    if (m_shownPhase >= 0 && !LivingImageMotion::movesVisibly(m_shownPhase, m_phase, QSizeF(size())))
        return;
    m_shownPhase = m_phase;
    update();
}

void LivingImageBackdrop::paintFrame(QPainter& p, const QSizeF& size)
{
    const QRectF area(QPointF(0, 0), size);
    if (area.isEmpty())
        return;
    if (!m_image.isNull()) {
        if (!transforms()) {
            drawCover(p, area, m_image);
        } else {
            // Scaled once to cover the area at the largest zoom, so a frame
            // is one plain transformed blit.
            const QSize coverSize(int(std::ceil(size.width() * kMaxZoom)), int(std::ceil(size.height() * kMaxZoom)));
            if (m_cover.size() != coverSize) {
                m_cover = QImage(coverSize, QImage::Format_ARGB32_Premultiplied);
                m_cover.fill(Qt::black);
                QPainter cp(&m_cover);
                drawCover(cp, QRectF(m_cover.rect()), m_image);
            }
            if (m_shownPhase < 0)
                m_shownPhase = m_phase;
            const LivingImageMotion motion = LivingImageMotion::at(m_shownPhase);
            p.save();
            p.setClipRect(area, Qt::IntersectClip);
            p.translate(area.center() + motion.offset);
            p.scale(motion.scale / kMaxZoom, motion.scale / kMaxZoom);
            p.drawImage(QPointF(-m_cover.width() / 2.0, -m_cover.height() / 2.0), m_cover);
            p.restore();
        }
    }
    fillBlack(p, area, m_config.backdrop.imageDarken);
}

void LivingImageBackdrop::paintEvent(QPaintEvent* event)
{
    if (m_waitsForSight) {
        m_waitsForSight = false;
        syncTicker();
    }
    QPainter p(this);
    if (m_image.isNull() || !transforms()) {
        paintFrame(p, size());
        return;
    }
    makeFrame();
    // Drawn shrunk (the glass over it blurs a small copy of the backdrop,
    // asked for again with every frame of what else lies in it): shrunk
    // once per picture, then copied.
    const QTransform device = p.deviceTransform();
    if (device.type() == QTransform::TxScale && device.m11() < 1 && device.m22() < 1) {
        const QPointF scale(device.m11(), device.m22());
        makeSmall(scale);
        p.drawImage(QRectF(rect()), m_small, QRectF(QPointF(0, 0), QSizeF(width() * scale.x(), height() * scale.y())));
        return;
    }
    const qreal dpr = m_frame.devicePixelRatio();
    // Each part of the region copied by itself, a band of rows at a time:
    // most repaints over it are many small cells (the particles), and a
    // clip set for each costs more than its copy.
    for (const QRect& r : event->region())
        for (int y = r.top(); y <= r.bottom(); y += kRowsInOnePiece) {
            const QRect band(r.left(), y, r.width(), std::min(kRowsInOnePiece, r.bottom() + 1 - y));
            p.drawImage(QPointF(band.topLeft()), m_frame,
                        QRectF(QPointF(band.topLeft()) * dpr, QSizeF(band.size()) * dpr));
        }
}

void LivingImageBackdrop::makeFrame()
{
    // Each picture is made once, on a pool thread (a transformed blit of
    // the whole area is otherwise split over the pool's threads), and every
    // repaint of what lies over it copies it where it is needed.
    if (m_shownPhase < 0)
        m_shownPhase = m_phase;
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(std::max(1, int(std::ceil(width() * dpr))), std::max(1, int(std::ceil(height() * dpr))));
    if (m_frame.size() == pixels && m_framePhase == m_shownPhase)
        return;
    // Opaque (the cover reaches past every edge): each repaint over it
    // copies its rows instead of blending them, the latter costing most
    // where many small parts (the particles, the ripples) are repainted.
    if (m_frame.size() != pixels)
        m_frame = QImage(pixels, QImage::Format_RGB32);
    m_frame.setDevicePixelRatio(dpr);
    paintInOneGo([&] {
        m_frame.fill(Qt::black);
        QPainter fp(&m_frame);
        paintFrame(fp, size());
    });
    m_framePhase = m_shownPhase;
    ++m_frameNumber;
    m_small = QImage();
}

void LivingImageBackdrop::makeSmall(QPointF scale)
{
    if (!m_small.isNull() && m_smallScale == scale)
        return;
    const QSizeF shrunk(width() * scale.x(), height() * scale.y());
    m_small = QImage(std::max(1, int(std::ceil(shrunk.width()))), std::max(1, int(std::ceil(shrunk.height()))),
                     QImage::Format_RGB32);
    m_small.fill(Qt::black);
    QPainter sp(&m_small);
    sp.scale(scale.x(), scale.y());
    sp.drawImage(QPointF(0, 0), m_frame);
    m_smallScale = scale;
}

QImage LivingImageBackdrop::shrunkCopy(QSize size)
{
    if (!hasShrunkCopy() || size.isEmpty() || width() <= 0 || height() <= 0)
        return {};
    makeFrame();
    makeSmall(QPointF(double(size.width()) / width(), double(size.height()) / height()));
    return m_small;
}

bool LivingImageBackdrop::event(QEvent* event)
{
    if (WindowWatch::movesWidget(event->type())) {
        m_watch.follow(this);
        syncTicker();
    }
    return QWidget::event(event);
}

bool LivingImageBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    if (m_watch.watches(watched) && WindowWatch::changesSight(event->type())) {
        m_watch.follow(this);
        syncTicker();
    }
    return false;
}

// ---- web scene ----

void forgetWebSceneBytes(const QString& key) { sceneBytes().remove(key); }

WebSceneImage::WebSceneImage(QString sceneKey, QWidget* parent) : QWidget(parent), m_key(std::move(sceneKey))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    read();
}

void WebSceneImage::setSceneKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    read();
}

QSize WebSceneImage::sizeHint() const { return m_image.isNull() ? QSize(0, 0) : m_image.size(); }

void WebSceneImage::read()
{
    m_image = QImage();
    update();
    const quint64 generation = ++m_generation;
    if (const auto hit = sceneBytes().constFind(m_key); hit != sceneBytes().constEnd()) {
        m_image.loadFromData(*hit);
        return;
    }
    QPointer<WebSceneImage> self(this);
    auto task = [](QPointer<WebSceneImage> self, QString key, quint64 generation) -> Task<void> {
        const std::optional<WebSceneBytes> bytes = co_await webSceneGet(key);
        if (!self || self->m_generation != generation || !bytes)
            co_return;
        self->m_image.loadFromData(*bytes);
        self->updateGeometry();
        self->update();
    };
    fireAndLog(QStringLiteral("reading a web scene"), task(self, m_key, generation));
}

void WebSceneImage::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    drawCover(p, QRectF(rect()), m_image);
}

// ---- video layer ----

AmbientVideoLayer::AmbientVideoLayer(QString path, bool muted, QWidget* parent)
    : ConsumerWidget(parent), m_path(std::move(path)), m_muted(muted)
{
    setObjectName(QStringLiteral("AmbientVideoLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Black where the video does not reach: wholly opaque, so what lies
    // under it (the wash's copy of the same video) is not painted with it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_scene = container().read(ambientScenePlayerProvider);
    m_controller = m_scene->show(m_path, m_muted);
    follow();
}

AmbientVideoLayer::~AmbientVideoLayer()
{
    disconnect(m_frames);
    m_scene->hide();
    // Once this frame is done, the holders let go of this layer's video,
    // unless a newer layer has put its own there meanwhile.
    if (ProviderScope* scope = m_scopeSeen) {
        QPointer<ProviderScope> guard(scope);
        std::shared_ptr<media::VideoPlayer> mine = m_controller;
        QTimer::singleShot(0, scope, [guard, mine] {
            if (!guard)
                return;
            try {
                ProviderContainer& c = guard->container();
                if (c.read(state::ambientVideoControllerProvider) == mine) {
                    c.read(state::ambientVideoPlayerProvider.notifier()).set(nullptr);
                    c.read(state::ambientVideoControllerProvider.notifier()).set(nullptr);
                }
            } catch (const BadState&) {
                // the container is already going
            }
        });
    }
}

void AmbientVideoLayer::setVideo(const QString& path, bool muted)
{
    if (path == m_path && muted == m_muted)
        return;
    m_path = path;
    m_muted = muted;
    m_controller = m_scene->open(m_path, m_muted);
    follow();
    rebuild();
}

void AmbientVideoLayer::follow()
{
    disconnect(m_frames);
    // The video plays on unseen (its sound may be on); only a seen layer
    // draws its frames.
    if (m_controller)
        m_frames = connect(m_controller.get(), &media::VideoPlayer::frameChanged, this, [this] {
            m_coverStale = true;
            if (!WindowWatch::inSight(this))
                return;
            // Worked as it comes: only what it changes is repainted.
            QRegion changed;
            if (!makeCover(&changed))
                update();
            else if (!changed.isEmpty())
                update(changed);
        });
    m_coverStale = true;
    update();
}

void AmbientVideoLayer::rebuild()
{
    m_scopeSeen = &ProviderScope::of(this);
    QPointer<AmbientVideoLayer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_scopeSeen)
            return;
        try {
            ProviderContainer& c = self->m_scopeSeen->container();
            c.read(state::ambientVideoPlayerProvider.notifier()).set(self->m_scene->player());
            c.read(state::ambientVideoControllerProvider.notifier()).set(self->m_controller);
        } catch (const BadState&) {
            // the container is already going
        }
    });
}

bool AmbientVideoLayer::makeCover(QRegion* changed)
{
    const QSize frame = m_controller && !m_controller->disposed() ? m_controller->frameSize() : QSize();
    // Worked once per frame at the layer's pixels (the frame covering it,
    // centred, under the black wash), so that every paint over it (the
    // glass, the tiles) is a plain copy. Low filter quality: a moving
    // picture hides it, and it is cheap.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(std::max(1, int(std::ceil(width() * dpr))), std::max(1, int(std::ceil(height() * dpr))));
    if (m_cover.size() != pixels) {
        // Opaque: drawn as a copy of its rows, not blended pixel by pixel.
        m_cover = QImage(pixels, QImage::Format_RGB32);
        m_coverStale = true;
    }
    if (m_coverStale && !frame.isEmpty()) {
        const double scale = std::max(double(pixels.width()) / frame.width(), double(pixels.height()) / frame.height());
        const QSizeF shown(pixels.width() / scale, pixels.height() / scale);
        const QRectF source(QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2), shown);
        // Into the picture before: only the cells the frame changes are
        // worked again.
        QRegion cells;
        if (m_controller->sampleFramesInto(m_cover, source, kWashKeep, kVideoCell, m_sampled, cells)) {
            m_coverStale = false;
            if (changed) {
                const std::optional<QRegion> glass = blurredOver();
                *changed = grownCells(cells, pixels, dpr, glass ? &*glass : nullptr) & rect();
            }
            // The same picture again is no new picture for those who copy it.
            if (!cells.isEmpty()) {
                m_smallStale = true;
                ++m_coverNumber;
            }
        }
    }
    m_cover.setDevicePixelRatio(dpr);
    return !frame.isEmpty() && !m_coverStale;
}

std::optional<QRegion> AmbientVideoLayer::blurredOver() const
{
    // The glass blurs the backdrop of the panel it lies in, the layer lying
    // in that backdrop; outside a panel nothing says where glass may lie.
    auto* source = dynamic_cast<QWidget*>(HeroBackdropSource::of(parentWidget()));
    if (!source)
        return std::nullopt;
    QRegion blurred;
    for (QWidget* w : source->findChildren<QWidget*>()) {
        if (!w->isVisible() || !blursBackdrop(w))
            continue;
        blurred += QRect(w->mapTo(source, QPoint(0, 0)) - mapTo(source, QPoint(0, 0)), w->size());
    }
    return blurred;
}

void AmbientVideoLayer::makeSmall(QSize size, QPointF step)
{
    if (!m_smallStale && m_small.size() == size && m_smallStep == step)
        return;
    // Made anew while someone holds the last one: written over, it would
    // first be copied for them.
    if (m_small.size() != size || !m_small.isDetached())
        m_small = QImage(size, QImage::Format_RGB32);
    m_smallStale = false;
    m_smallStep = step;
    shrinkNearest(m_cover, m_small, step.x(), step.y());
}

bool AmbientVideoLayer::hasShrunkCopy() const
{
    return m_controller && !m_controller->disposed() && !m_controller->frameSize().isEmpty();
}

QImage AmbientVideoLayer::shrunkCopy(QSize size)
{
    if (size.isEmpty() || width() <= 0 || height() <= 0 || !makeCover())
        return {};
    // The steps a paint shrunk to that size takes, so that either gives the same copy.
    const qreal dpr = m_cover.devicePixelRatio();
    makeSmall(size, QPointF(dpr / (double(size.width()) / width()), dpr / (double(size.height()) / height())));
    return m_small;
}

void AmbientVideoLayer::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (!makeCover()) {
        // Black where there is no picture, and the wash over it is black too.
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Drawn shrunk (the glass blurs a small copy of the backdrop, asked for
    // with each frame): taken from the cover once per frame, each pixel the
    // one nearest its centre, rather than the cover drawn scaled again.
    const QTransform device = p.deviceTransform();
    if (device.type() == QTransform::TxScale && device.m11() > 0 && device.m11() < 1 && device.m22() > 0 &&
        device.m22() < 1) {
        const QSizeF shrunk(width() * device.m11(), height() * device.m22());
        const qreal dpr = m_cover.devicePixelRatio();
        // Less a hair: a size times the scale of a whole number of pixels
        // may come out a hair above it.
        makeSmall(QSize(std::max(1, int(std::ceil(shrunk.width() - 1e-6))),
                        std::max(1, int(std::ceil(shrunk.height() - 1e-6)))),
                  QPointF(dpr / device.m11(), dpr / device.m22()));
        p.drawImage(QRectF(rect()), m_small, QRectF(QPointF(0, 0), shrunk));
        return;
    }
    // A band of rows at a time: the raster engine would split a copy of the
    // whole layer over its pool's threads, waking each of them per frame.
    drawInPieces(p, event->region(), [&] { p.drawImage(QPointF(0, 0), m_cover); });
}

// ---- user scene ----

AmbientBackdrop::AmbientBackdrop(state::AmbientBackground background, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AmbientBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_background.path = QStringLiteral("\n"); // differs from any path, so the first set builds
    setBackground(background);
}

void AmbientBackdrop::setBackground(const state::AmbientBackground& background)
{
    const state::AmbientBackground before = m_background;
    m_background = background;
    if (background.kind == models::AmbientSceneKind::video) {
        m_photo = QImage();
        if (!m_video) {
            m_video = new AmbientVideoLayer(background.path, background.muted, this);
            m_video->setGeometry(rect());
            m_video->show();
        } else {
            m_video->setVideo(background.path, background.muted);
        }
    } else {
        delete m_video;
        m_video = nullptr;
        if (before.path != background.path || before.kind != background.kind) {
            m_photo = isWebSceneKey(background.path) ? QImage() : QImage(background.path);
            if (m_photo.isNull() && !background.path.isEmpty() && !isWebSceneKey(background.path))
                tellUnreadable(background.path);
        }
    }
    update();
}

void AmbientBackdrop::tellUnreadable(const QString& path)
{
    // After this frame: the holders change only outside a build.
    QPointer<AmbientBackdrop> self(this);
    QTimer::singleShot(0, this, [self, path] {
        if (!self)
            return;
        try {
            state::markAmbientSceneUnplayable(ProviderScope::of(self).container(), path);
        } catch (const BadState&) {
            // the container is already going
        }
    });
}

void AmbientBackdrop::resizeEvent(QResizeEvent*)
{
    if (m_video)
        m_video->setGeometry(rect());
}

void AmbientBackdrop::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF area(rect());
    if (m_video)
        return;
    if (!m_photo.isNull())
        drawCover(p, area, m_photo);
    fillBlack(p, area, kSceneWash);
}

} // namespace tavrin::widgets

