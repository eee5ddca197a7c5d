#pragma once

// The bare QPainter anchor of the widget benchmarks: 1,000 antialiased,
// rounded, labelled rectangles at 1360 × 860, what a frame of blocks costs
// with nothing of ours in the way. A figure is read beside it, from the
// same run.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <benchmark/benchmark.h>

namespace tavrin::bench {

inline void barePainterAnchor(benchmark::State& state)
{
    constexpr int kWidth = 1360, kHeight = 860;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QFont font;
    font.setPixelSize(12);
    QList<QRectF> rects;
    QList<QString> titles;
    for (int i = 0; i < 1000; ++i) {
        const double x = 22 + (i * 37) % (kWidth - 160), w = 40 + (i * 13) % 80;
        rects.append(QRectF(x, 34 + (i % 14) * 58 + 3, w, 52));
        titles.append(QStringLiteral("Write the report %1").arg(i));
    }
    for (auto _ : state) {
        image.fill(0xFF020202);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font);
        for (int i = 0; i < rects.size(); ++i) {
            p.setPen(QColor(0xFF444444));
            p.setBrush(QColor::fromRgba(0xFF000000 | quint32(i * 2654435761u)));
            p.drawRoundedRect(rects[i], 9, 9);
            p.setPen(Qt::white);
            p.drawText(rects[i].adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter, titles[i]);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace tavrin::bench
