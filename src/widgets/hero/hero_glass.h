#pragma once

// The dashboard's frosted glass: a card that blurs the panel's backdrop
// behind it and lays a faint diagonal sheen and a hairline over it. The
// blur is of the panel's last painted backdrop, cropped to the card, worked
// at a reduced scale and kept until the backdrop or the card's place
// changes.
//
//   auto* card = new HeroGlass(content, parent);   // padding 12 x 10

#include "theme/tavrix_colors.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <tuple>
#include <vector>

namespace tavrin::widgets {

// The widget that owns the backdrop the glass cards blur (the panel).
class HeroBackdropSource {
public:
    virtual ~HeroBackdropSource() = default;
    // The backdrop as last painted, covering backdropOrigin(); null before
    // the first paint.
    virtual QImage backdropImage() const = 0;
    // The same, brought up to date only within `part` (in backdropOrigin());
    // what lies beyond may be older.
    virtual QImage backdropImageWithin(const QRect& part) const
    {
        Q_UNUSED(part);
        return backdropImage();
    }
    // Changes with every new picture.
    virtual quint64 backdropGeneration() const = 0;
    virtual QWidget* backdropOrigin() = 0;
    // The nearest owner above the widget, or null.
    static HeroBackdropSource* of(QWidget* widget);
};

// What lies behind a card, blurred: the image and the part of the card it
// covers (the card less what lies beyond the backdrop), in the card's own
// coordinates. No image without a backdrop.
struct BlurredBehind {
    QImage image;
    QRectF rect;
    // The image's cache key this one was made from by working again only
    // `parts` (in its own pixels, within their bounds `changed`); 0 for one
    // made whole.
    qint64 after = 0;
    QRect changed;
    QRegion parts;
};

// The blurred crop behind one card, kept per picture and place.
class GlassBlurCache {
public:
    // What lies behind `rect` of `self`, blurred with sigma. Only the part
    // over the backdrop is worked, however large the card.
    BlurredBehind behind(QWidget* self, const QRectF& rect, double sigma);

    static QImage blurCrop(const QImage& backdrop, const QRectF& cropInBackdrop, double sigma);

private:
    // Where the crop's blur is worked: at a reduced scale, with a margin.
    struct Work {
        double scale = 1;
        double sigma = 0; // in the work's pixels
        QPointF origin;   // the work's top left, in the backdrop's pixels
        QSize size;
        QRect inner; // the crop, in the work's pixels
    };
    static Work workFor(const QRectF& crop, double sigma);
    // The backdrop laid into the work (at its scale, unblurred), within `part`.
    static void layIn(QImage& work, const Work& w, const QImage& backdrop, const QRegion& part);
    // The pixels of `read` that differ from the kept source, a few rows
    // and runs of a row together.
    QRegion changedSince(const QImage& backdrop, const QRect& read) const;
    // Works again only what a change of `changed` (backdrop pixels) reaches;
    // the parts of m_image made again.
    QRegion reblur(const QImage& backdrop, const QRegion& changed);

    quint64 m_generation = 0;
    QRect m_rect; // the worked part, in the backdrop owner's coordinates
    double m_sigma = 0;
    QImage m_image;
    QImage m_work; // the crop laid in at the work's scale, before the blur
    Work m_workAt;
    // The backdrop's pixels the blur was worked from: a new picture that
    // leaves them as they were keeps the blur (and the card made from it).
    QImage m_source;
    QRect m_sourceRect;
    QSize m_backdropSize;
};

// The sheen, hairline and blurred backdrop of a card, on any painter.
struct HeroGlassPainter {
    theme::TavrixColors colors;
    double radius = 12;
    double firstOpacity = 0.7; // of the fill colour's own, at the top left
    double lastOpacity = 0.4;  // at the bottom right
    double borderOpacity = 0.14;

    void paint(QPainter& p, const QRectF& rect, const BlurredBehind& behind = {}) const;
};

class HeroGlass : public QWidget {
    Q_OBJECT

public:
    static constexpr double kSigma = 6;
    static constexpr int kPadX = 12;
    static constexpr int kPadY = 10;

    explicit HeroGlass(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    // Whether this card sits in another one (then it draws nothing).
    bool nested() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* m_child;
    GlassBlurCache m_cache;
    QImage m_pieces; // the sheen and hairline, clipped round
    QImage m_mask;   // the rounded clip
    QRegion m_maskEdges; // where it is not opaque
    // The same in the card's pixels, a run of a row each, row by row.
    struct EdgeRun {
        int y, from, to;
    };
    std::vector<EdgeRun> m_edgeRuns;
    // Lays the rounded clip on the card's pixels within `band` (at a pixel
    // ratio of one).
    void clipEdges(const QRect& band);
    std::tuple<quint32, quint32> m_piecesKey{0, 0};
    QImage m_card;   // the card composed over the last blurred backdrop
    struct CardKey {
        qint64 behind = 0;
        QRectF rect;
        QSize pixels;
        std::tuple<quint32, quint32> pieces{0, 0};
        bool operator==(const CardKey&) const = default;
    };
    CardKey m_cardKey;
};

// Whether a widget lies inside a glass card: the statistic pieces then
// draw no frame of their own.
struct InheritedHeroGlass {
    static bool of(const QWidget* widget);
};

} // namespace tavrin::widgets
