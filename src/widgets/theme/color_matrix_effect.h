#pragma once

// Our colour-matrix pass: a 4 x 5 matrix (rows R, G, B, A; the fifth
// column an offset in 0..255) and an opacity laid over everything a widget
// paints, as a graphics effect. It keeps the last picture it drew, so that
// what sits above (the dashboard's glass) can blur it.
//
//   auto* tint = new ColorMatrixEffect(backdrop);   // owned by backdrop
//   tint->setTint(tuning.colorFilter(), tuning.opacity);

#include <QGraphicsEffect>
#include <QImage>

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

    // The widget's picture as last drawn, with the tint (opacity aside);
    // null before the first paint.
    QImage lastFrame() const { return m_frame; }
    // Changes with every new picture.
    quint64 generation() const { return m_generation; }

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    std::optional<ColorMatrix> m_matrix;
    double m_opacity = 1.0;
    QImage m_frame;
    qint64 m_sourceKey = 0;
    quint64 m_generation = 0;
};

} // namespace tavrin::widgets
