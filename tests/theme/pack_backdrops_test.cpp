#include "platform/files/app_assets.h"
#include "support/test_env.h"
#include "theme/theme_assets.h"
#include "theme/theme_pack.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace tavrin::theme {
namespace {

// A backdrop as a small copy: its colours, and its lightness as a layout.
struct Look {
    std::vector<double> rgb, light;
};

Look lookOf(const QImage& image)
{
    const QImage small =
        image.scaled(QSize(64, 36), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    Look look;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            const QRgb p = small.pixel(x, y);
            look.rgb.insert(look.rgb.end(), {double(qRed(p)), double(qGreen(p)), double(qBlue(p))});
            look.light.push_back(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
        }
    return look;
}

// The mean difference per channel, 0 to 255.
double colourDistance(const Look& a, const Look& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::abs(a.rgb[i] - b.rgb[i]);
    return sum / double(a.rgb.size());
}

// How far the lightness of one follows the other's, -1 to 1: near 1 is the
// same picture, whatever its colours.
double layoutLikeness(const Look& a, const Look& b)
{
    const auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); };
    const double ma = mean(a.light), mb = mean(b.light);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.light.size(); ++i) {
        ab += (a.light[i] - ma) * (b.light[i] - mb);
        aa += (a.light[i] - ma) * (a.light[i] - ma);
        bb += (b.light[i] - mb) * (b.light[i] - mb);
    }
    return ab / std::sqrt(aa * bb + 1e-9);
}

TEST(PackBackdrops, EveryPhotoPackShipsABackdropOfItsOwnAndNoTwoAreAlike)
{
    test::TempHome home; // a backdrop drawn on first use would land in its cache
    QList<std::pair<QString, QImage>> shown;
    for (const ThemePack& pack : builtInThemePacks()) {
        if (!pack.backdrop.hasImage())
            continue;
        const QString key = pack.backdrop.image->assetName->mid(QStringLiteral("assets/").size());
        EXPECT_TRUE(QFileInfo::exists(QDir(files::appAssetFolder()).filePath(key)))
            << "the build ships " << key.toStdString();
        const QImage image = loadThemeImage(*pack.backdrop.image);
        ASSERT_FALSE(image.isNull()) << pack.id.toStdString();
        EXPECT_GE(image.width(), 1920) << pack.id.toStdString() << " fills a wide window";
        shown.append({pack.id, image});
    }
    ASSERT_EQ(shown.size(), 15);
    // Alike: the same picture in other colours, or nearly the same colours.
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            const Look a = lookOf(shown[i].second), b = lookOf(shown[j].second);
            const std::string pair = (shown[i].first + QStringLiteral(" and ") + shown[j].first).toStdString();
            EXPECT_LT(layoutLikeness(a, b), 0.95) << pair << " are one picture";
            EXPECT_GT(colourDistance(a, b), 6) << pair << " are one colour";
        }
}

} // namespace
} // namespace tavrin::theme
