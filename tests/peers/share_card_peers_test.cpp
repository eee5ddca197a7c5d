// The share card's PNG as ImageMagick reads it: 1080 x 1920 with an alpha
// channel, clear at the corner on the transparent ground and opaque on the
// luxe one.
#include "widgets/share/task_flex_card.h"
#include "widgets/share/share_image.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Runs ImageMagick's identify on one file and returns what the format string prints, trimmed. A
// failed run is reported through EXPECT, so the caller still gets a string and its own comparison
// fails as well.
QString identify(const QString& path, const QString& format)
{
    QProcess p;
    p.start(q("identify"), {q("-format"), format, path});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(ShareCardPeers, ImageMagickReadsTheSavedCardWithItsAlpha)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(q("identify")).isEmpty()) << "identify is missing (scripts/setup)";
    data::TaskBlock task;
    task.id = q("t");
    task.title = q("Ship the release");
    task.state = q("completed");
    task.rating = 5;
    QTemporaryDir dir;
    struct Case {
        const char* name;
        CardBackground background;
        QString corner;
    };
    // The corner is the alpha expected at pixel 0,0 as identify prints it, on a scale from 0 for
    // clear to 1 for opaque.
    const QList<Case> cases = {
        {"transparent", CardTransparentBackground{}, q("0")},
        {"luxe", CardLuxeBackground{0, 0}, q("1")},
    };
    for (const Case& c : cases) {
        TaskFlexCard card(task, c.background, 0xFFF3EDE0, 0xFF2DD4C7);
        const QByteArray png = encodePng(card.capture(true));
        ASSERT_FALSE(png.isEmpty());
        const QString path = dir.filePath(QString::fromUtf8(c.name) + q(".png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
        // Closing flushes the buffered bytes; identify is another process and would otherwise read
        // a short file.
        file.close();
        EXPECT_EQ(identify(path, q("%m %w %h")), q("PNG 1080 1920")) << c.name;
        // The word for an alpha channel that is present differs between ImageMagick releases, so
        // only "false" is ruled out.
        EXPECT_NE(identify(path, q("%A")).toLower(), q("false")) << c.name;
        // The fx expression reads the alpha of the top left pixel, which lies outside what the
        // card draws on a transparent ground.
        EXPECT_EQ(identify(path, q("%[fx:p{0,0}.a]")), c.corner) << c.name;
    }
}

} // namespace
} // namespace tavrin::widgets
