#pragma once

// The picture backdrops behind the dashboard: the theme pack's image with a
// slow sway and breathing zoom, a web scene's image from the scene store,
// and the user's own photo or video scene under a black wash. A video
// plays on the one shared AmbientScenePlayer and is published, once the
// frame that showed it is done, for other views (the app-wide wash) to
// draw without a second decoder.

#include "platform/media/video_player.h"
#include "platform/time/ticker.h"
#include "state/settings/atmosphere_providers.h"
#include "theme/theme_pack.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/atmosphere/window_watch.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace tavrin::widgets {

class AmbientScenePlayer;

// A backdrop that keeps a shrunk copy of its picture (the glass over the
// dashboard blurs one, asked for with every frame of what lies in it),
// given straight rather than the backdrop drawn again for it.
class ShrunkBackdrop {
public:
    virtual ~ShrunkBackdrop() = default;
    // Whether it has a picture to give now.
    virtual bool hasShrunkCopy() const = 0;
    // The picture shown now shrunk to `size` (each pixel the one nearest its
    // centre); null when there is none.
    virtual QImage shrunkCopy(QSize size) = 0;
    // Changes with every new picture.
    virtual quint64 pictureNumber() const = 0;
};

// Where the living image is at a phase: offset in logical pixels, applied
// after the scale about the centre.
struct LivingImageMotion {
    QPointF offset;
    double scale = 1;

    static LivingImageMotion at(double phase);
    // Whether going from one phase to the other moves some pixel of an
    // image covering `size` by a whole pixel or more.
    static bool movesVisibly(double from, double to, QSizeF size);
};

// The theme pack's backdrop image covering the area, moving on a 30 fps
// ticker unless it is still (or too slow to see), darkened by the pack.
class LivingImageBackdrop : public QWidget, public ShrunkBackdrop {
    Q_OBJECT

public:
    struct Config {
        theme::HeroBackdrop backdrop;
        double speed = 1; // 0 for a static wallpaper, else the tuning's waveSpeed
        bool still = false;
        bool operator==(const Config&) const = default;
    };

    explicit LivingImageBackdrop(Config config, QWidget* parent = nullptr);
    ~LivingImageBackdrop() override;

    void setConfig(const Config& config);
    const Config& config() const { return m_config; }
    // For tests and benchmarks: the image to show instead of the pack's.
    void setImage(QImage image);

    double phase() const { return m_phase; }
    bool isTicking() const { return m_ticker.isRunning(); }
    // Not still, faster than 0.001, and allowed to move here.
    bool animates() const;
    // Whether the image is drawn moved (not still and not too slow).
    bool transforms() const;

    // One frame, given the ticker's time since its last start.
    void onTick(std::chrono::microseconds sinceStart);
    // The picture as painted, into `painter` over `size`.
    void paintFrame(QPainter& painter, const QSizeF& size);

    // Moving, its picture is kept; still, it is drawn straight.
    bool hasShrunkCopy() const override { return !m_image.isNull() && transforms(); }
    QImage shrunkCopy(QSize size) override;
    quint64 pictureNumber() const override { return m_frameNumber; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncTicker();
    void syncOpaque();
    // m_frame made for the phase shown, when it is not yet.
    void makeFrame();
    // m_small made at `scale` of m_frame, when it is not yet.
    void makeSmall(QPointF scale);

    Config m_config;
    QImage m_image;
    QImage m_cover; // m_image covering the widget at the largest zoom
    QImage m_frame; // the moved picture of m_framePhase, darkened
    double m_framePhase = -1;
    quint64 m_frameNumber = 0;
    QImage m_small; // m_frame shrunk by m_smallScale; none until asked for
    QPointF m_smallScale;
    CappedTicker m_ticker;
    std::chrono::microseconds m_last{0};
    double m_phase = 0;
    double m_shownPhase = -1; // the phase painted; none before the first paint
    WindowWatch m_watch{this};
    bool m_waitsForSight = false; // stopped while it could not be seen
};

// Drops a web scene's bytes from the process's cache.
void forgetWebSceneBytes(const QString& key);

// An image scene kept in the web-scene store, by its "web:" key; nothing
// (no size) while it is read, when the store has no bytes for it, or when
// they do not decode.
class WebSceneImage : public QWidget {
    Q_OBJECT

public:
    explicit WebSceneImage(QString sceneKey, QWidget* parent = nullptr);

    void setSceneKey(const QString& key);
    const QString& sceneKey() const { return m_key; }
    bool hasImage() const { return !m_image.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void read();

    QString m_key;
    QImage m_image;
    quint64 m_generation = 0;
};

// A video scene: the shared player's picture covering the area, black
// where it does not reach, without controls.
class AmbientVideoLayer : public ConsumerWidget, public ShrunkBackdrop {
    Q_OBJECT

public:
    AmbientVideoLayer(QString path, bool muted, QWidget* parent = nullptr);
    ~AmbientVideoLayer() override;

    void setVideo(const QString& path, bool muted);
    const std::shared_ptr<media::VideoPlayer>& controller() const { return m_controller; }

    bool hasShrunkCopy() const override;
    QImage shrunkCopy(QSize size) override;
    quint64 pictureNumber() const override { return m_coverNumber; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    // m_cover sampled from the frame shown, when it is stale; whether it
    // holds that frame. Given `changed`, the part of the layer (in its own
    // coordinates) the new picture changes goes there: all of it when
    // there was none to compare with.
    bool makeCover(QRegion* changed = nullptr);
    // m_small made from m_cover at `size`, `step` of its pixels to each.
    void makeSmall(QSize size, QPointF step);
    // Where the widgets that blur the backdrop lie over the layer (in its
    // coordinates); none known outside a panel.
    std::optional<QRegion> blurredOver() const;

    QString m_path;
    bool m_muted;
    std::shared_ptr<AmbientScenePlayer> m_scene;
    std::shared_ptr<media::VideoPlayer> m_controller;
    QPointer<ProviderScope> m_scopeSeen; // where the holders were set
    QMetaObject::Connection m_frames;
    QImage m_cover; // the frame covering the layer, under its wash
    media::SampledFrames m_sampled; // what m_cover was sampled from
    bool m_coverStale = true;
    quint64 m_coverNumber = 0;
    QImage m_small; // m_cover shrunk, for a shrunk copy of the layer; none until asked for
    QPointF m_smallStep; // of m_cover's pixels to each of m_small's
    bool m_smallStale = true;
};

// The user's active scene: a video layer, or the photo covering the area
// (nothing when it does not load, and the file is told unplayable), and
// over either black at 0.3.
class AmbientBackdrop : public QWidget, public ShrunkBackdrop {
    Q_OBJECT

public:
    explicit AmbientBackdrop(state::AmbientBackground background, QWidget* parent = nullptr);

    void setBackground(const state::AmbientBackground& background);
    const state::AmbientBackground& background() const { return m_background; }
    AmbientVideoLayer* videoLayer() const { return m_video; }

    // The video's shrunk copy; a photo is drawn straight.
    bool hasShrunkCopy() const override { return m_video && m_video->hasShrunkCopy(); }
    QImage shrunkCopy(QSize size) override { return m_video ? m_video->shrunkCopy(size) : QImage(); }
    quint64 pictureNumber() const override { return m_video ? m_video->pictureNumber() : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tellUnreadable(const QString& path);

    state::AmbientBackground m_background;
    QImage m_photo;
    AmbientVideoLayer* m_video = nullptr;
};

} // namespace tavrin::widgets
