#pragma once

// The large ambient clock over the dashboard's top panel while the idle
// clock shows: a face, the date and one quiet line about what the user is
// doing or doing next, over a soft vignette. A small bar of actions at the
// top right (shown while hovered, or always with touch) switches the face,
// the hour display, the ambient sound and the pin, and goes back to the
// tiles; a tap anywhere else closes the clock. It refreshes once a minute,
// or once a second with seconds shown.

#include "platform/reactive/stream.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/idle_clock/clock_faces.h"
#include "widgets/hero/hero_glass.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QTransform>

#include <array>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace tavrin::widgets {

// The schedule line: an icon and a text in a pill.
struct ClockWhisper {
    QString text;
    bool focus = false; // a running focus session: highlighted, timer icon
    bool operator==(const ClockWhisper&) const = default;
};

// What the overlay shows of its column, decided from its height.
struct ClockColumnLayout {
    ClockFaceLayout face;
    std::optional<ClockText> date;
    std::optional<QRectF> hairline; // the editorial face's, above the date
    std::optional<ClockWhisper> whisper;
    QRectF whisperRect;
    QSizeF size;
};

// The overlay is its own tiles' backdrop source: it takes the panel's
// backdrop only where its glass blurs it (see takeBehind).
class HeroClockOverlay : public ConsumerWidget, public HeroBackdropSource {
    Q_OBJECT

public:
    explicit HeroClockOverlay(QWidget* parent = nullptr);
    ~HeroClockOverlay() override;

    struct Action {
        QString key; // "style", "hours", "sound", "pin", "tiles"
        QString label;    // text buttons
        char16_t glyph = 0; // icon buttons
        bool active = false;
        QString tooltip;
        QRectF rect;
    };

    DateTime now() const { return m_now; }
    bool hovering() const { return m_hovering; }
    bool secondsMode() const { return m_secondsMode; }
    // The bar's items as laid out now (dividers left out).
    const QList<Action>& actions() const { return m_actions; }
    const Action* action(const QString& key) const;
    // Whether the bar takes the pointer (hovered, or with touch).
    bool barShown() const;
    double barOpacity() const { return m_barOpacity; }
    QRectF barRect() const { return m_barRect; }
    // Runs an action as a click would.
    bool tap(const QString& key);

    // The schedule line from the focus timer and the up-next task; none
    // shows no line.
    static std::optional<ClockWhisper> whisperFor(bool timerRunning, Duration elapsed,
                                                  const std::optional<QString>& title,
                                                  const std::optional<DateTime>& start, const DateTime& now,
                                                  bool twentyFour);
    ClockColumnLayout column() const { return m_column; }
    std::optional<ClockWhisper> whisper() const { return m_column.whisper; }
    QString style() const { return m_style; }

    // The whole overlay drawn afresh onto any painter: what its paint event
    // shows, which copies most of it from a kept picture.
    void paintOverlay(QPainter& p);

    QImage backdropImage() const override;
    quint64 backdropGeneration() const override;
    QWidget* backdropOrigin() override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Where the column stands: its scale, and the face's coordinates
    // (x from its left end) mapped into the widget's.
    struct ColumnPlace {
        double scale = 1;
        QPointF origin;
        QTransform face;
    };
    // A glass tile (or the bar) of the kept picture: the blurred backdrop
    // goes between what lies under it and what lies over it.
    struct KeptTile {
        QRectF tile; // in the widget
        QRect rect;  // its bounds and a pixel more
        QImage under, over, mask;
        QImage card; // the three over the last blur
        QRegion fresh; // where the card is composed over that blur yet
        qint64 blurKey = 0;
        QRectF blurAt;
        int cache = 0; // of m_blur
        double sigma = 16;
        bool smooth = true;
    };

    void _scheduleTick(bool withSeconds);
    void layOut();
    void layOutBar();
    void fadeBar();
    const Action* actionAt(QPointF at) const;
    QImage textLayer(double scale, double dpr);
    std::optional<ColumnPlace> columnPlace() const;
    void paintVignette(QPainter& p) const;
    void paintColumn(QPainter& p, const ColumnPlace& at, const TileBlur& blur);
    void paintBar(QPainter& p, double opacity, bool blurred);
    // Draws the kept pictures again if the size or the layout changed;
    // false when they cannot stand in for a direct paint.
    bool keep();
    // The tile's card over the current blur, composed at least over `part`.
    const QImage& tileCard(KeptTile& tile, const QRegion& part);
    // Paints the panel's backdrop again, at the reduced size the panel's
    // own picture has, around `parts` (in the widget) only: a moving
    // backdrop is then copied where the glass blurs it, not whole.
    void takeBehind(const QList<QRectF>& parts);
    // Where the window repainted (in the widget), near the glass: the
    // backdrop may have changed there since it was last taken.
    void markBehindStale(const QRegion& region);
    HeroBackdropSource* panelSource() const;

    DateTime m_now;
    bool m_hovering = false;
    bool m_secondsMode = false;
    Subscription m_tick;
    QString m_style;
    bool m_twentyFour = false;
    bool m_sound = false;
    bool m_pinned = false;
    std::optional<ClockWhisper> m_whisperInput;
    ClockInk m_ink;
    ClockColumnLayout m_column;
    QList<Action> m_actions;
    QList<QRectF> m_dividers;
    QRectF m_barRect;
    double m_barOpacity = 0;
    QVariantAnimation* m_barFade = nullptr;
    QString m_pressed;
    bool m_pressedOutside = false;
    // The texts with their shadows, kept until they change.
    QList<ClockText> m_layerTexts;
    double m_layerScale = 0, m_layerDpr = 0;
    QImage m_layer;
    QPointF m_layerOrigin;
    std::array<GlassBlurCache, 4> m_blur;
    // Everything but the bar with no blur behind the tiles, and the tiles
    // apart; drawn again only for a new layout (the time shown) or size.
    QImage m_kept;
    QList<KeptTile> m_keptTiles;
    std::optional<KeptTile> m_keptBar; // shown whole
    bool m_keptValid = false;
    QSize m_keptPixels;
    double m_keptDpr = 0;
    // The backdrop around the glass, when the panel's would be a reduced
    // copy made on request; otherwise the panel's own is used.
    QImage m_behind;
    quint64 m_behindGeneration = 0;
    QRegion m_behindStale; // in the backdrop's coordinates
    bool m_behindFromPanel = true;
    bool m_takingBehind = false;
};

// Puts the clock over the whole panel, fading in over 360 ms while the
// tiles fade out (320 ms) and stop taking the pointer; or takes it away and
// gives the tiles back.
void placeHeroClock(QWidget* panel, QWidget* tiles, QPointer<HeroClockOverlay>& clock, bool shown);
// Whether the tiles are faded out under the clock.
bool tilesUnderClock(const QWidget* tiles);

} // namespace tavrin::widgets
