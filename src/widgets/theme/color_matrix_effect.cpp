#include "widgets/theme/color_matrix_effect.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavrin::widgets {

void applyColorMatrix(QImage& image, const ColorMatrix& m)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    float k[20];
    for (int i = 0; i < 20; ++i)
        k[i] = std::isfinite(m[std::size_t(i)]) ? float(m[std::size_t(i)]) : 0.0f;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb px = row[x];
            const int a = qAlpha(px);
            if (a == 0 && k[19] <= 0)
                continue;
            // Straight colour in 0..255.
            const float inv = a > 0 ? 255.0f / float(a) : 0.0f;
            const float r = float(qRed(px)) * inv, g = float(qGreen(px)) * inv, b = float(qBlue(px)) * inv;
            const float fa = float(a);
            auto out = [&](int i) {
                const float v = k[i * 5] * r + k[i * 5 + 1] * g + k[i * 5 + 2] * b + k[i * 5 + 3] * fa + k[i * 5 + 4];
                return std::clamp(v, 0.0f, 255.0f);
            };
            const float na = out(3);
            const float scale = na / 255.0f;
            row[x] = qRgba(int(out(0) * scale + 0.5f), int(out(1) * scale + 0.5f), int(out(2) * scale + 0.5f),
                           int(na + 0.5f));
        }
    }
}

ColorMatrixEffect::ColorMatrixEffect(QWidget* target) : QGraphicsEffect(target), m_target(target)
{
    if (target)
        target->setGraphicsEffect(this);
}

void ColorMatrixEffect::setTint(std::optional<ColorMatrix> matrix, double opacity)
{
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (matrix == m_matrix && opacity == m_opacity)
        return;
    m_matrix = std::move(matrix);
    m_opacity = opacity;
    m_sourceKey = 0;
    update();
}

void ColorMatrixEffect::sourceChanged(ChangeFlags flags)
{
    m_sourceKey = 0;
    QGraphicsEffect::sourceChanged(flags);
}

void ColorMatrixEffect::draw(QPainter* painter)
{
    if (changesNothing()) {
        // Straight into the window, and only where it was dirty.
        drawSource(painter);
        // Whether the picture changed is told when it is next asked for:
        // a repaint for what lies over the widget changes nothing in it.
        if (!m_copying)
            m_frameStale = true;
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    // A partial repaint of a widget that did not change reuses the picture.
    if (m_sourceKey == 0 || source.cacheKey() != m_sourceKey || m_frame.isNull()) {
        QImage frame = source.toImage();
        if (m_matrix)
            applyColorMatrix(frame, *m_matrix);
        m_frame = frame;
        m_sourceKey = source.cacheKey();
        ++m_generation;
    }
    m_frameStale = false;
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->drawImage(offset, m_frame);
    painter->restore();
}

QImage ColorMatrixEffect::lastFrame() const
{
    if (m_copying || !m_target || m_target->size().isEmpty() || !changesNothing())
        return m_frame;
    // Those who ask blur it widely: a quarter of the size loses nothing
    // they show, and costs a sixteenth of a full copy.
    constexpr int kReduction = 4;
    const QSize size = m_target->size();
    const QSize small((size.width() + kReduction - 1) / kReduction, (size.height() + kReduction - 1) / kReduction);
    if (!m_frameStale && m_frame.size() == small)
        return m_frame;
    // Made in the spare buffer of the last call, unless someone still
    // holds it: a new picture each frame would map fresh pages each frame.
    if (m_spare.size() != small || !m_spare.isDetached())
        m_spare = QImage(small, QImage::Format_ARGB32_Premultiplied);
    QImage& copy = m_spare;
    copy.fill(Qt::transparent);
    {
        QPainter p(&copy);
        p.scale(double(copy.width()) / size.width(), double(copy.height()) / size.height());
        m_copying = true;
        m_target->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        m_copying = false;
    }
    m_frameStale = false;
    if (copy != m_frame) {
        std::swap(m_frame, m_spare);
        ++m_generation;
    }
    return m_frame;
}

} // namespace tavrin::widgets
