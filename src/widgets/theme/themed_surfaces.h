#pragma once

// The chrome a theme pack dresses: popup fills, small round buttons, icon
// tints, textured strips along the bars, the timeline's tiled texture, and
// the faint wash behind the whole home screen. Each falls back to the
// colour tokens or a built-in look when the pack leaves its part empty.

#include "theme/enlarge.h"
#include "theme/tavrix_colors.h"
#include "theme/theme_pack.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/theme/color_matrix_effect.h"

#include <QElapsedTimer>
#include <QGradientStops>
#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace tavrin::media {
class VideoPlayer;
}

namespace tavrin::widgets {

// ---- painters (run on a QImage in tests) ----

// The drifting dark blots behind popups of dark packs without a fill.
struct WaterPainter {
    double t = 0; // 0..1 through the 70 s loop

    void paint(QPainter& painter, const QSizeF& size) const;
};

enum class PopupFill { image, gradient, water, tokenGradient };
PopupFill popupFillFor(const theme::ThemePack& pack, theme::Brightness brightness);

// Stops at 0, 0.5 and 1: the colour lifted towards white by the highlight,
// the colour, and the colour sunk towards black by the shadow.
QGradientStops buttonChromeStops(quint32 color, const theme::ChromeDepth& depth);
// A themed button's rounded fill over `rect` (the pack's image, gradient,
// depth gradient or plain colour).
void paintButtonChrome(QPainter& painter, const QRectF& rect, const theme::ThemePack& pack, quint32 color,
                       double radius);

// The pack's icon tint, else the caller's colour.
QColor themedIconColor(const theme::ThemePack& pack, quint32 fallback);

// Tiles `image` at its own size over (0, 0, size): one tile centred, the
// rest repeated out from it.
void paintTiledFromCentre(QPainter& painter, const QSizeF& size, const QImage& image);

// Draws `image` to cover `rect`, centred, cropping what overflows.
void drawCover(QPainter& painter, const QRectF& rect, const QImage& image);

// ---- elements ----

// A popup's background: the pack's fill under `child`, with its border.
class ThemedPopupSurface : public ConsumerWidget {
    Q_OBJECT

public:
    ThemedPopupSurface(QWidget* child, double borderRadius, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
    double m_radius;
    theme::ThemePack m_pack;
    theme::TavrixColors m_colors;
    QImage m_image; // the fill's image, when it has one
    QElapsedTimer m_clock; // the loop runs for the popup's whole life
    QTimer m_tick;         // redraws the water, while the fill is water
};

// A texture strip (top bar, toolbar, dashboard edges): the image at its own
// size repeated along the width; no image takes no room.
class ThemedEdgeStrip : public ConsumerWidget {
    Q_OBJECT

public:
    using Pick = std::function<theme::EdgeTexture(const theme::ThemePack&)>;
    ThemedEdgeStrip(Pick pick, int height, QWidget* parent = nullptr);
    bool hasTexture() const { return !m_image.isNull(); }
    void setStripHeight(int height);

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    Pick m_pick;
    int m_height;
    QImage m_image;
};

// The texture behind the timeline, tiled both ways from the centre.
class ThemedTiledBackground : public ConsumerWidget {
    Q_OBJECT

public:
    using Pick = ThemedEdgeStrip::Pick;
    explicit ThemedTiledBackground(Pick pick, QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    Pick m_pick;
    QImage m_image;
};

// The lowest layer of the home screen: a faint blurred scene behind it all,
// gone entirely while the ambient glow is off.
class LiveThemeScene;
class LiveAmbientBackdrop;

// The wash's media layer: the ambient video's frames, or the active
// scene's still, heavily blurred and colour-filtered (worked small: a blur
// of that width shows nothing finer).
class BackdropWashMedia : public QWidget {
    Q_OBJECT

public:
    explicit BackdropWashMedia(QWidget* parent);
    ~BackdropWashMedia() override;

    // A video to follow (its frames), else a still's path; neither clears.
    void setSource(std::shared_ptr<media::VideoPlayer> video, std::optional<QString> stillPath);
    void setFilter(std::optional<ColorMatrix> filter);
    // The layer's opacity; a video fades to it over 420 ms.
    void setTargetOpacity(double opacity);
    double shownOpacity() const { return m_opacity; }
    double targetOpacity() const { return m_target; }
    bool hasPicture() const { return !m_small.isNull(); }
    // The blurred, filtered picture as drawn (scaled up) over the layer.
    const QImage& picture() const { return m_small; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void remake(bool onlyWhatShows = false);

    std::shared_ptr<media::VideoPlayer> m_video;
    QMetaObject::Connection m_frames;
    std::optional<QString> m_stillPath;
    QImage m_still;
    std::optional<ColorMatrix> m_filter;
    QImage m_small;
    QImage m_shown; // what the screen shows of m_small, once the opacity settled
    theme::EnlargedCopy m_full; // m_small enlarged over the layer
    QElapsedTimer m_remade; // since the picture was last worked
    QTimer m_later;         // works a frame that came too soon after it
    double m_opacity = 0;
    double m_target = 0;
    QVariantAnimation* m_fade = nullptr;
};

class AppBackdropWash : public ConsumerWidget {
    Q_OBJECT

public:
    explicit AppBackdropWash(QWidget* parent = nullptr);

    // Whether anything is drawn now (the glow is on and there is a layer).
    bool drawsScene() const;
    double strength() const { return m_strength; }
    // The media layer, while the glow is on and there is a video or still.
    BackdropWashMedia* mediaLayer() const { return m_media; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_glow = true;
    double m_strength = 0.22;
    QImage m_source; // the pack's backdrop, when it has one and it is used
    QImage m_scene;  // m_source covering the screen, blurred
    LiveThemeScene* m_live = nullptr; // the pack's live scene, when it has no image
    LiveAmbientBackdrop* m_marble = nullptr; // the marble, when neither an image nor a scene is used
    BackdropWashMedia* m_media = nullptr;
};

} // namespace tavrin::widgets
