// A widget's drawing kept between repaints: a repaint for what lies under
// it copies it, a change of content draws it again.
#include "widgets/common/kept_drawing.h"

#include <QPainter>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tavrin::widgets {
namespace {

// Draws a translucent band with a clip of its own, as contents clipped to
// a part of themselves do.
class ClippedBand : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    int drawn = 0;
    QColor fill = QColor(255, 0, 0, 128);
    KeptDrawing kept;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        kept.paintWhole(*this, event->region(), [&](QPainter& p) {
            ++drawn;
            p.setClipRect(QRect(0, 0, width(), 20));
            p.fillRect(rect(), fill);
        });
    }
};

// The widget as it draws itself, over nothing.
QImage shown(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

TEST(KeptDrawing, AWholeDrawingIsCopiedUntilForgottenAndNeverLaidTwiceOverItself)
{
    QWidget window;
    window.resize(120, 60);
    auto* band = new ClippedBand(&window);
    band->setGeometry(0, 0, 100, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    band->repaint();
    const int drawn = band->drawn;
    ASSERT_GT(drawn, 0);
    EXPECT_TRUE(band->kept.holds(band->rect()));
    // Repaints of a part, and of all: copies, the band as drawn once.
    band->repaint(QRect(0, 0, 10, 10));
    band->repaint();
    EXPECT_EQ(band->drawn, drawn);
    const QImage first = shown(band);
    EXPECT_EQ(first.pixel(50, 5), qPremultiply(qRgba(255, 0, 0, 128)));
    EXPECT_EQ(qAlpha(first.pixel(50, 30)), 0) << "outside the drawing's own clip";

    // A part missing after a forget draws all of it again, not only the part
    // asked for: the clip the drawing sets would reach past that part.
    band->fill = QColor(0, 0, 255, 128);
    band->kept.forget();
    band->repaint(QRect(0, 0, 10, 10));
    EXPECT_EQ(band->drawn, drawn + 1);
    const QImage next = shown(band);
    EXPECT_EQ(band->drawn, drawn + 1);
    EXPECT_EQ(next.pixel(5, 5), qPremultiply(qRgba(0, 0, 255, 128)));
    EXPECT_EQ(next.pixel(50, 5), qPremultiply(qRgba(0, 0, 255, 128))) << "laid once, not over the band before";

    // A new size is a new drawing.
    band->resize(80, 40);
    band->repaint();
    EXPECT_EQ(band->drawn, drawn + 2);
}

} // namespace
} // namespace tavrin::widgets

#include "kept_drawing_test.moc"
