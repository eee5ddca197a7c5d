// Writes the backdrop of every built-in pack that names one, as
// themes/<id>/backdrop.webp under the folder given as its one argument: a
// still of a live scene's background layer (the pack's own particles are
// drawn over it at run time), toned towards the pack's backdrop colours.
// A file whose bytes are already right is left alone.
#include "theme/theme_pack.h"
#include "widgets/atmosphere/scenes/live_scene_painter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr QSize kSize(1920, 1080);
// How far the still leans to the pack's colours.
constexpr double kTone = 0.35;
// The scene clock of the still: a calm moment of every scene.
constexpr double kMoment = 4.0;

QColor along(const QList<quint32>& stops, double f)
{
    if (stops.isEmpty())
        return Qt::black;
    if (stops.size() == 1)
        return QColor::fromRgba(stops.first());
    const double at = std::clamp(f, 0.0, 1.0) * double(stops.size() - 1);
    const int i = std::min(int(at), int(stops.size()) - 2);
    const double u = at - i;
    const QColor a = QColor::fromRgba(stops[i]), b = QColor::fromRgba(stops[i + 1]);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * u), float(a.greenF() + (b.greenF() - a.greenF()) * u),
                            float(a.blueF() + (b.blueF() - a.blueF()) * u));
}

// Each pixel keeps its lightness and takes, by kTone, the hue and
// saturation of the pack's colour at its height.
void tone(QImage& image, const QList<quint32>& stops)
{
    for (int y = 0; y < image.height(); ++y) {
        const QColor row = along(stops, double(y) / double(image.height() - 1));
        const float hue = std::max(0.0f, row.hslHueF());
        const float sat = row.hslSaturationF();
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = QColor::fromRgb(line[x]);
            const QColor tinted = QColor::fromHslF(hue, sat, px.lightnessF());
            auto mix = [](int a, int b) { return int(std::lround(a + (b - a) * kTone)); };
            line[x] = qRgb(mix(px.red(), tinted.red()), mix(px.green(), tinted.green()), mix(px.blue(), tinted.blue()));
        }
    }
}

// The scene whose background the still shows: the pack's own, but for a
// pack whose scene another photo pack already shows.
tavrin::models::LiveSceneKind stillScene(const tavrin::theme::ThemePack& pack)
{
    // Its live scene is the cloud kingdom's, which Cloud Kingdom's backdrop
    // shows; its field of lavender is the meadow's, toned lilac.
    if (pack.id == QStringLiteral("marshmallow"))
        return tavrin::models::LiveSceneKind::bunnyMeadow;
    return *pack.backdrop.scene;
}

QImage still(const tavrin::theme::ThemePack& pack)
{
    QImage image(kSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const tavrin::widgets::LiveScenePainter painter{stillScene(pack), true, false, {}};
        painter.paint(p, QSizeF(kSize), kMoment);
    }
    tone(image, pack.backdrop.gradientColors.value_or(QList<quint32>{}));
    return image;
}

bool writeIfChanged(const QString& path, const QByteArray& bytes)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return true;
    old.close();
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_theme_backdrops FOLDER\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!QImageWriter::supportedImageFormats().contains("webp")) {
        std::fprintf(stderr, "make_theme_backdrops: this Qt cannot write WebP\n");
        return 1;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const QString prefix = QStringLiteral("assets/");
    for (const tavrin::theme::ThemePack& pack : tavrin::theme::builtInThemePacks()) {
        const auto& ref = pack.backdrop.image;
        if (!ref || !ref->assetName || !ref->assetName->startsWith(prefix) || !pack.backdrop.scene)
            continue;
        const QString key = ref->assetName->mid(prefix.size());
        const QString path = root.filePath(key);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!QDir().mkpath(QFileInfo(path).path()) || !still(pack).save(&buffer, "WEBP", 88) ||
            !writeIfChanged(path, bytes)) {
            std::fprintf(stderr, "make_theme_backdrops: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
