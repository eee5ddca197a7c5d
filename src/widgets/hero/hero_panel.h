#pragma once

// The dashboard: the home screen's top pane whenever nothing else takes it.
// From the bottom up: the atmosphere backdrop under its tint (a colour
// matrix), the shimmer over an ambient photo, a particle overlay, the touch
// effects, the media overlay while the queue has items, and the foreground
// with the tile canvas (over the tap catcher), the dock and the panel
// buttons. The layers of the bunny, the idle clock and the game hub come
// with their own parts.

#include "models/atmosphere/ambient_records.h"
#include "models/atmosphere/live_scene_kind.h"
#include "models/dashboard/hero_layout.h"
#include "theme/theme_pack.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/hero/hero_glass.h"
#include "widgets/theme/color_matrix_effect.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <array>
#include <functional>
#include <optional>

class QScrollArea;
class QVariantAnimation;
class QPropertyAnimation;

namespace tavrin::widgets {

class AmbientBackdrop;
class AsmrTapCatcher;
class AsmrTouchLayer;
class HeroBunny;
class HeroClockOverlay;
class HeroDock;
class HeroGrid;
class LiveAmbientBackdrop;
class LiveThemeScene;
class LivingImageBackdrop;
class MediaOverlay;
class ThemedEdgeStrip;

enum class HeroBackdropKind { ambient, themeImage, themeScene, liveAmbient };

// What the panel shows, worked out from what it reads.
struct HeroPanelConditions {
    bool ambient = false;
    bool mediaOn = false;
    bool imax = false;
    bool gameOpen = false;
    bool clockShown = false;
    bool shimmerOn = false;
    double speed = 1;
    std::optional<models::LiveSceneKind> particleKind;
    bool sceneDrawsParticles = false;
    bool particleLayer = false;
    HeroBackdropKind backdrop = HeroBackdropKind::liveAmbient;
    bool foreground = true;

    static HeroPanelConditions from(const models::AmbientTuning& tuning, const theme::HeroBackdrop& backdrop,
                                    bool ambient, bool mediaOn, bool imax, bool gameOpen, bool idleClockActive);
};

// The backdrop's tint, innermost first: the bunny's hue shift (beyond one
// degree), then the tuning's hue and saturation; none when neither applies.
std::optional<ColorMatrix> heroTint(double hueShiftDegrees, const models::AmbientTuning& tuning);

// Two soft white glows circling the panel once per 14 s (t in 0..1).
struct HeroShimmerPainter {
    struct Glow {
        QPointF centre;
        double radius, opacity;
    };
    double t = 0;
    void paint(QPainter& p, const QSizeF& size) const;
    std::array<Glow, 2> glows(const QSizeF& size) const;
};

// The same glows placed each frame from pictures made once per size: the
// gradients worked anew over the whole panel thirty times a second cost
// more than the video under them. A glow's centre falls on a whole pixel,
// so a frame differs from the painter's by at most a level.
class HeroShimmerSprites {
public:
    void paint(QPainter& p, const QSizeF& size, double dpr, double t);

private:
    QSizeF m_size;
    double m_dpr = 0;
    std::array<QImage, 2> m_glows;
};

// The idle clock's faces in turn: editorial, minimal, glass, bold; an
// unknown face gives editorial.
QString nextClockStyle(const QString& style);
// The clock overlay's controls: each stores the tuning with one field changed.
void toggleClockSound(ProviderContainer& container);
void toggleClock24h(ProviderContainer& container);
void nextClockFace(ProviderContainer& container);
// The aesthetic clock of the top panel; the clock button is drawn disabled
// until the idle clock installs it.
void setShowTopPanelClock(std::function<void(QWidget* context)> show);

// The buttons at the top right, drawn on the pack's chrome.
class HeroPanelButtons : public ConsumerWidget {
    Q_OBJECT

public:
    struct Button {
        QString key;
        QString tooltip;
        char16_t glyph = 0;
        std::function<void()> onTap; // none: drawn disabled
        QRectF rect;
    };

    explicit HeroPanelButtons(QWidget* parent = nullptr);
    void setButtons(QList<Button> buttons);
    const QList<Button>& buttons() const { return m_buttons; }
    const Button* button(const QString& key) const;
    // Shown while the pointer is over the row or the dock is open.
    void setForcedShown(bool shown);
    bool isShown() const { return m_hover || m_forced; }
    // Fades over 200 ms as it is shown and hidden.
    double opacity() const { return m_opacity; }
    bool tap(const QString& key);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    const Button* at(QPointF point) const;
    void fade();

    QList<Button> m_buttons;
    bool m_hover = false;
    bool m_forced = false;
    double m_opacity = 0;
    QVariantAnimation* m_fade = nullptr;
    QString m_pressed;
};

class HeroPanel : public ConsumerWidget, public HeroBackdropSource {
    Q_OBJECT

public:
    explicit HeroPanel(double contentHeight, QWidget* parent = nullptr);
    ~HeroPanel() override;

    // The home screen's content height, used by "Resize panel".
    void setContentHeight(double height);
    double contentHeight() const { return m_contentHeight; }

    const HeroPanelConditions& conditions() const { return m_conditions; }
    // The tiles the dock offers: the docked kinds that fit the space.
    QList<models::HeroTile> dockedHere() const;
    HeroGrid* grid() const { return m_grid; }
    HeroDock* dock() const { return m_dock; }
    HeroPanelButtons* buttons() const { return m_buttons; }
    QWidget* backdropLayer() const { return m_backdrop; }
    LiveThemeScene* scene() const { return m_scene; }
    LiveThemeScene* particleLayer() const { return m_particles; }
    LiveAmbientBackdrop* marble() const { return m_marble; }
    AmbientBackdrop* ambientBackdrop() const { return m_ambient; }
    LivingImageBackdrop* livingImage() const { return m_livingImage; }
    AsmrTouchLayer* touchLayer() const { return m_touch; }
    AsmrTapCatcher* tapCatcher() const { return m_catcher; }
    MediaOverlay* mediaOverlay() const { return m_media; }
    // The bunny while it is in the scene, else null.
    HeroBunny* bunny() const { return m_bunny; }
    ColorMatrixEffect* tint() const { return m_tint; }
    bool shimmerRunning() const;
    QWidget* foreground() const { return m_foreground; }
    bool dockInPlace() const { return m_dockInPlace; }
    // The idle clock while it shows, else null.
    HeroClockOverlay* clock() const;
    // The game hub while it is open, else null.
    QWidget* gameHub() const { return m_hub; }

    QImage backdropImage() const override;
    QImage backdropImageWithin(const QRect& part) const override;
    quint64 backdropGeneration() const override;
    QWidget* backdropOrigin() override { return m_backdrop; }

    // Where the shimmer and the dock's slide are now, for tests.
    double shimmerValue() const;

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildBackdrop(const theme::ThemePack& pack, const models::AmbientTuning& tuning);
    void buildButtons(const theme::ThemePack& pack, const models::AmbientTuning& tuning);
    void layoutLayers(bool animateDock);
    void placeDock(bool animate);

    double m_contentHeight;
    HeroPanelConditions m_conditions;
    QWidget* m_backdrop = nullptr;
    ColorMatrixEffect* m_tint = nullptr;
    QWidget* m_backdropChild = nullptr;
    LiveThemeScene* m_scene = nullptr;
    QWidget* m_shimmer = nullptr;
    LiveAmbientBackdrop* m_marble = nullptr;
    AmbientBackdrop* m_ambient = nullptr;
    LivingImageBackdrop* m_livingImage = nullptr;
    LiveThemeScene* m_particles = nullptr;
    AsmrTouchLayer* m_touch = nullptr;
    MediaOverlay* m_media = nullptr;
    HeroBunny* m_bunny = nullptr;
    QWidget* m_foreground = nullptr;
    QScrollArea* m_area = nullptr;
    AsmrTapCatcher* m_catcher = nullptr;
    HeroGrid* m_grid = nullptr;
    ThemedEdgeStrip* m_topEdge = nullptr;
    ThemedEdgeStrip* m_bottomEdge = nullptr;
    QWidget* m_handle = nullptr;
    HeroDock* m_dock = nullptr;
    HeroPanelButtons* m_buttons = nullptr;
    QPointer<HeroClockOverlay> m_clock;
    QPointer<QWidget> m_hub;
    QVariantAnimation* m_shimmerAnimation = nullptr;
    QPropertyAnimation* m_dockSlide = nullptr;
    bool m_dockInPlace = false;
    QString m_backdropKey;
    QList<models::HeroTile> m_docked;
};

void registerHeroViews();

} // namespace tavrin::widgets
