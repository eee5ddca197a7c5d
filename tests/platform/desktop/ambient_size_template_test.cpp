/*
 * Checks the generated template picture in two ways. The encoded bytes must repeat exactly and be
 * read as a 1920x1080 PNG by both Qt and an outside program. The drawn image is then sampled pixel
 * by pixel to fix the background, the dash colour and where the dashes fall on each side.
 */
#include "platform/desktop/ambient_size_template.h"

#include "support/wait.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::desktop {
namespace {

QString hex(QRgb px) { return QColor(px).name(); }

TEST(AmbientSizeTemplate, APngOfTheDesktopSizeTheSameOnEveryCall)
{
    const QByteArray first = test::await(generateAmbientSizeTemplate());
    const QByteArray second = test::await(generateAmbientSizeTemplate());
    EXPECT_EQ(first, second) << "byte for byte";
    QBuffer buffer;
    buffer.setData(first);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.size(), QSize(1920, 1080));

    // What another program reads in it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("template.png"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(first);
    // Closing flushes the buffered bytes, so the other process reads the whole file.
    out.close();
    QProcess identify;
    identify.start(QStringLiteral("identify"), {path});
    ASSERT_TRUE(identify.waitForFinished(20000)) << "identify (imagemagick) is installed by scripts/setup";
    EXPECT_TRUE(QString::fromUtf8(identify.readAllStandardOutput()).contains(QStringLiteral("PNG 1920x1080")));
}

TEST(AmbientSizeTemplate, TheSafeAreaIsDashedFromEachStartingCorner)
{
    const QImage image = drawAmbientSizeTemplate();
    ASSERT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(hex(image.pixel(10, 10)), QStringLiteral("#0b0b12"));
    // White at 40 % over the near black: about #6D6D71.
    const QRgb dash = image.pixel(390, 215);
    // Red is 0.4 * 255 + 0.6 * 11 = 108.6, near 0x6D; blue starts from 18 and gives 112.8, near
    // 0x71.
    EXPECT_NEAR(qRed(dash), 0x6D, 1);
    EXPECT_NEAR(qBlue(dash), 0x71, 1);
    struct Case {
        QPoint at;
        bool dash;
        const char* why;
    };
    // The pattern repeats every 24 px, 14 drawn and 10 empty, measured from each side's starting
    // corner. At x 403 the top is 19 px in, a gap; at y 220 the left side, climbing from 864, is
    // 644 px in, and 644 mod 24 = 20 is a gap too.
    for (const Case& c : {Case{{403, 215}, false, "top: the first gap after 14 px"},
                          Case{{1530, 863}, true, "bottom: runs right to left from its corner"},
                          Case{{1535, 220}, true, "right: runs down from the top corner"},
                          Case{{383, 220}, false, "left: runs up, ending in a 10 px gap"},
                          Case{{1530, 215}, false, "top: ends in a 10 px gap"},
                          Case{{384, 860}, true, "left: starts with a dash at the bottom"}})
        EXPECT_EQ(image.pixel(c.at) == dash, c.dash) << c.why;
    // 48 dashes along the top.
    int dashes = 0;
    // Counts changes from other colours to the dash colour; 1152 px / 24 gives 48.
    for (int x = 384; x < 1536; ++x)
        if (image.pixel(x, 215) == dash && image.pixel(x - 1, 215) != dash)
            ++dashes;
    EXPECT_EQ(dashes, 48);
    int down = 0;
    for (int y = 216; y < 862; ++y) // the bottom side begins at 863
        if (image.pixel(1535, y) == dash && image.pixel(1535, y - 1) != dash)
            ++down;
    // The side is 648 px high, and 648 / 24 = 27.
    EXPECT_EQ(down, 27);
}

} // namespace
} // namespace tavrin::desktop
