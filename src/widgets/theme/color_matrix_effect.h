#pragma once

// Our colour-matrix pass: a 4 x 5 matrix (rows R, G, B, A; the fifth
// column an offset in 0..255) and an opacity laid over everything a widget
// paints, as a graphics effect. It keeps the last picture it drew, so that
// what sits above (the dashboard's glass) can blur it. With nothing to
// change it draws the widget straight (no copy of it every frame) and makes
// that picture, at a quarter of the size, only when it is asked for.
//
//   auto* tint = new ColorMatrixEffect(backdrop);   // owned by backdrop
//   tint->setTint(tuning.colorFilter(), tuning.opacity);

#include <QGraphicsEffect>
#include <QImage>
#include <QPointer>

#include <array>
#include <optional>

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
    // Changes with every new picture (untinted: every picture that differs
    // from the last one asked for, known once lastFrame() is asked).
    quint64 generation() const { return m_generation; }

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    bool changesNothing() const { return !m_matrix && m_opacity >= 1.0; }

    QPointer<QWidget> m_target;
    std::optional<ColorMatrix> m_matrix;
    double m_opacity = 1.0;
    mutable QImage m_frame;
    mutable QImage m_spare; // the picture before m_frame, its buffer reused
    mutable bool m_frameStale = false; // drawn straight since m_frame was made
    mutable bool m_copying = false;
    qint64 m_sourceKey = 0;
    mutable quint64 m_generation = 0;
};

} // namespace tavrin::widgets
