// The frames the animated surfaces show, against reference frames kept
// beside this test: every live scene kind sharp at two sizes and as the
// wash's blurred copy, and the marble in colour and grey, each at a fixed
// clock. The references were painted by the surfaces' first, plain
// routines; a cheaper way of painting must stay within a small tolerance
// of them. Set TAVRIN_WRITE_SCENE_FRAMES to a folder to write the frames
// of this build there instead (after a deliberate change of a picture).
#include "models/atmosphere/live_scene_kind.h"
#include "widgets/atmosphere/live_ambient_backdrop.h"
#include "widgets/atmosphere/scenes/live_theme_scene.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace tavrin::widgets {
namespace {

using models::LiveSceneKind;
using std::chrono::microseconds;

// A widget's frame as it paints it, over transparency.
QImage shot(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Kept small: the mean of each cell of factor × factor pixels.
QImage reduce(const QImage& image, int factor)
{
    const QImage in = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(in.width() / factor, in.height() / factor, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < factor; ++j) {
                const auto* line = reinterpret_cast<const QRgb*>(in.constScanLine(y * factor + j));
                for (int i = 0; i < factor; ++i) {
                    const QRgb px = line[x * factor + i];
                    sum[0] += qAlpha(px), sum[1] += qRed(px), sum[2] += qGreen(px), sum[3] += qBlue(px);
                }
            }
            const int n = factor * factor;
            auto c = [&](int k) { return (sum[k] + n / 2) / n; };
            out.setPixel(x, y, qRgba(c(1), c(2), c(3), c(0)));
        }
    return out;
}

struct Difference {
    double mean = 0;  // per channel, over every pixel
    int p99 = 0;      // the largest channel difference of the 99th percentile pixel
    int worst = 0;
};

Difference compare(const QImage& a, const QImage& b)
{
    std::vector<int> most;
    most.reserve(size_t(a.width()) * size_t(a.height()));
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d[4] = {std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                              std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))};
            total += d[0] + d[1] + d[2] + d[3];
            most.push_back(*std::max_element(d, d + 4));
        }
    std::sort(most.begin(), most.end());
    Difference out;
    out.mean = total / (4.0 * double(most.size()));
    out.p99 = most[most.size() * 99 / 100];
    out.worst = most.back();
    return out;
}

// Compares `frame` (reduced by `factor`) with the kept reference `name`,
// or writes it when asked to.
void expectFrame(const QString& name, const QImage& frame, int factor, int p99Limit = 14)
{
    const QImage small = reduce(frame, factor);
    if (const char* out = std::getenv("TAVRIN_WRITE_SCENE_FRAMES")) {
        QDir().mkpath(QString::fromLocal8Bit(out));
        ASSERT_TRUE(small.save(QString::fromLocal8Bit(out) + u'/' + name + QStringLiteral(".png")));
        return;
    }
    QImage reference(QStringLiteral(":/scene-frames/") + name + QStringLiteral(".png"));
    ASSERT_FALSE(reference.isNull()) << name.toStdString();
    reference = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(reference.size(), small.size()) << name.toStdString();
    const Difference d = compare(small, reference);
    // Soft things may be worked at another resolution and edges fall a
    // little differently; nothing may go missing or shift.
    EXPECT_LT(d.mean, 1.2) << name.toStdString() << " p99 " << d.p99 << " worst " << d.worst;
    EXPECT_LE(d.p99, p99Limit) << name.toStdString() << " mean " << d.mean << " worst " << d.worst;
}

struct SceneCase {
    const char* label;
    QSize size;
    double speed; // the first tick moves the clock on by 0.016 × speed
    double blur;
    bool particles;
    int factor;
    int p99Limit; // the wash is shown at 8 % opacity: 20 levels there are under 2 on screen
};

// Small and sharp at the first clock; large and sharp a little later; the
// wash's blurred copy without particles (as the wash shows it).
constexpr SceneCase kSceneCases[] = {
    {"small", {480, 300}, 0, 0, true, 2, 14},
    {"large", {1200, 720}, 50, 0, true, 4, 14},
    {"wash", {1200, 720}, 25, 18, false, 8, 20},
};

TEST(SceneFrames, EveryKindPaintsItsReferenceFramesAtTwoSizesAndAsTheWash)
{
    for (const LiveSceneKind kind : models::LiveSceneKindX::all())
        for (const SceneCase& c : kSceneCases) {
            // Still: painted once, at the clock the tick set.
            LiveThemeScene scene({kind, c.speed, c.blur, true, c.particles, false});
            scene.resize(c.size);
            if (c.speed > 0)
                scene.onTick(microseconds(0));
            ASSERT_NEAR(scene.time(), 12.4 + 0.016 * c.speed, 1e-9);
            expectFrame(models::toName(kind) + u'-' + QLatin1String(c.label), shot(scene), c.factor, c.p99Limit);
        }
}

TEST(SceneFrames, TheMarbleInColourAndGreyAtTwoSizesAndAsTheWash)
{
    struct Case {
        const char* label;
        QSize size;
        bool mono;
        microseconds at;
        double blur = 0;
        int factor = 4;
    };
    for (const Case& c : {Case{"colour-small", {480, 300}, false, microseconds(2'000'000)},
                          Case{"grey-large", {1360, 860}, true, microseconds(7'500'000)},
                          Case{"colour-large", {1360, 860}, false, microseconds(31'000'000)},
                          // The wash's copy, blurred.
                          Case{"grey-wash", {1360, 860}, true, microseconds(7'500'000), 18, 8},
                          Case{"colour-wash", {1200, 720}, false, microseconds(31'000'000), 18, 8}}) {
        LiveAmbientBackdrop marble({1.0, c.blur, c.mono});
        marble.resize(c.size);
        marble.onTick(c.at);
        expectFrame(QStringLiteral("marble-") + QLatin1String(c.label), shot(marble), c.factor, c.blur > 0 ? 20 : 14);
    }
}

} // namespace
} // namespace tavrin::widgets
