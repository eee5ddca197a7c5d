// Every still scene in a grid of preview cells on a real X server: what the
// server shows in each cell is the scene's own render, and a click on a
// cell changes nothing in it. Run by the widgets_x11_scene_grid check,
// which sets TAVRIN_X11_SCENE_GRID; skipped offscreen.
#include "widgets/atmosphere/scenes/live_theme_scene.h"

#include "support/x11_tools.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>

namespace tavrin::widgets {
namespace {

constexpr int kColumns = 6;
constexpr QSize kCell(240, 150);
constexpr int kGap = 10;

class X11SceneGrid : public test::X11Check<testing::Test> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_SCENE_GRID"); }
    QString check() const override { return QStringLiteral("widgets_x11_scene_grid"); }
};

QImage render(models::LiveSceneKind kind)
{
    QImage image(kCell, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    LiveScenePainter{kind, true, true, {}}.paint(p, QSizeF(kCell), 12.4);
    return image;
}

// The largest difference of one channel between the two, and where.
int worstChannel(const QImage& a, const QImage& b, QPoint* at)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d > worst) {
                worst = d;
                *at = QPoint(x, y);
            }
        }
    return worst;
}

TEST_F(X11SceneGrid, EveryStillSceneShowsItsRenderAndIgnoresClicks)
{
    const auto& kinds = models::LiveSceneKindX::all();
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setAutoFillBackground(true);
    window.setGeometry(0, 0, kColumns * (kCell.width() + kGap) + kGap, 4 * (kCell.height() + kGap) + kGap);
    QList<LiveThemeScene*> scenes;
    for (int i = 0; i < kinds.size(); ++i) {
        // What a preview card passes: both layers, still, transparent to the pointer.
        auto* scene = new LiveThemeScene({kinds[i], 1, 0, true, true, true}, &window);
        scene->setAttribute(Qt::WA_TransparentForMouseEvents);
        scene->setGeometry(QRect(QPoint(kGap + (i % kColumns) * (kCell.width() + kGap),
                                        kGap + (i / kColumns) * (kCell.height() + kGap)),
                                 kCell));
        scenes.append(scene);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(500);
    for (const LiveThemeScene* scene : scenes)
        EXPECT_FALSE(scene->isTicking());

    QScreen* screen = QGuiApplication::primaryScreen();
    const auto grab = [&](const LiveThemeScene* scene) {
        const QPoint at = scene->mapToGlobal(QPoint(0, 0));
        return screen->grabWindow(0, at.x(), at.y(), kCell.width(), kCell.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    QList<QImage> shown;
    for (int i = 0; i < kinds.size(); ++i) {
        shown.append(grab(scenes[i]));
        ASSERT_EQ(shown[i].size(), kCell);
        QPoint at;
        const int worst = worstChannel(shown[i], render(kinds[i]), &at);
        EXPECT_LE(worst, 2) << models::toName(kinds[i]).toStdString() << " at " << at.x() << "," << at.y();
    }

    // A click on a cell (the night city's) leaves every cell as it was.
    const int clicked = static_cast<int>(models::LiveSceneKind::noirRain);
    test::xClickAt(scenes[clicked]->mapToGlobal(QPoint(120, 75)));
    QTest::qWait(300);
    for (int i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(scenes[i]->boost(), 0.0);
        EXPECT_EQ(scenes[i]->time(), 12.4);
        EXPECT_EQ(grab(scenes[i]), shown[i]) << models::toName(kinds[i]).toStdString();
    }
}

} // namespace
} // namespace tavrin::widgets
