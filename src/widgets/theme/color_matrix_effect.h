#pragma once

// Our colour-matrix pass: a 4 x 5 matrix (rows R, G, B, A; the fifth
// column an offset in 0..255) and an opacity laid over everything a widget
// paints, as a graphics effect. It keeps the last picture it drew, so that
// what sits above (the dashboard's glass) can blur it. With nothing to
// change it draws the widget straight (no copy of it every frame) and keeps
// that picture at a quarter of the size: taken from the window's pixels as
// the widget is drawn there within the parts asked for lately, and drawn
// again when asked for only where the widget was drawn otherwise since.
//
//   auto* tint = new ColorMatrixEffect(backdrop);   // owned by backdrop
//   tint->setTint(tuning.colorFilter(), tuning.opacity);

#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRegion>

#include <array>
#include <optional>
#include <vector>

namespace tavrin::widgets {

using ColorMatrix = std::array<double, 20>;

// Applies the matrix to every pixel of a premultiplied ARGB32 image, on
// straight colour as an SVG feColorMatrix does.
void applyColorMatrix(QImage& image, const ColorMatrix& matrix);

class ColorMatrixEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    explicit ColorMatrixEffect(QWidget* target);

    // No matrix and an opacity of 1 draw the widget unchanged.
    void setTint(std::optional<ColorMatrix> matrix, double opacity);
    const std::optional<ColorMatrix>& matrix() const { return m_matrix; }
    double tintOpacity() const { return m_opacity; }

    // The widget's picture as last drawn, with the tint (opacity aside),
    // covering the widget at full size or (without a tint) a quarter of it;
    // null before the first paint.
    QImage lastFrame() const;
    // The same, untinted brought up to date only within `within` (in the
    // widget) and the other parts asked for lately: the rest may be older.
    // Those who ask one after another each frame (the glass cards) are so
    // taken in one go.
    QImage lastFrame(const QRect& within) const;
    // Changes with every new picture (untinted: every picture that differs
    // from the last one asked for, known once lastFrame() is asked).
    quint64 generation() const { return m_generation; }

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool changesNothing() const { return !m_matrix && m_opacity >= 1.0; }
    // Hears the paints of `object` and all the widgets in it, now and later.
    void watch(QObject* object);
    // Takes the picture again within `wanted` (in the widget), made of
    // whole pixels of it.
    QImage refresh(const QRegion& wanted) const;
    // Takes the picture from what a paint into the window just drew within
    // `clip` (in the window's pixels), within the parts asked for lately;
    // what it took (in the widget).
    QRegion takeDrawn(QPainter& painter, const QRegion& clip);
    // Keeps `area` among those asked for lately, and lets go of those not
    // asked for a while.
    void noteAsked(const QRect& area) const;

    QPointer<QWidget> m_target;
    std::optional<ColorMatrix> m_matrix;
    double m_opacity = 1.0;
    mutable QImage m_frame;
    mutable QImage m_spare; // where a part is taken before it goes into m_frame
    mutable QSize m_frameFor; // the widget's size the reduced m_frame was taken at
    // The parts asked for lately (in the widget), and when each was last.
    struct Asked {
        QRect area;
        qint64 at = 0;
    };
    mutable QList<Asked> m_asked;
    mutable QRegion m_watched; // all of them
    mutable QElapsedTimer m_clock;
    // Painted since m_frame was taken there, within m_watched; and whether
    // anything beyond was painted since m_frame was last taken whole.
    mutable QRegion m_stale;
    mutable bool m_staleBeyond = false;
    mutable bool m_copying = false;
    // Set when a paint took something new into the picture: it is a new
    // picture once asked for.
    mutable bool m_drawnChanged = false;
    // The widget's pixels each column and row of the reduced picture shows.
    QSize m_samplesFor;
    std::vector<int> m_columns, m_rows;
    qint64 m_sourceKey = 0;
    mutable quint64 m_generation = 0;
};

} // namespace tavrin::widgets
