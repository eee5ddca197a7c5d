#include "platform/text/laid_out_text.h"

#include "support/pixels.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace tavrin;

namespace {

QFont face(const char* family, int px, int weight = 400, double spacing = 0)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// The picture a paint makes on a transparent image, at a device pixel ratio
// and under a transform.
QImage painted(double ratio, const QTransform& transform, const std::function<void(QPainter&)>& paint)
{
    QImage image(QSize(160, 48) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setTransform(transform);
    p.setPen(QColor(20, 30, 40, 220));
    paint(p);
    return image;
}

struct BoxCase {
    QString text;
    QFont font;
    QRectF box;
    int flags;
};

std::vector<BoxCase> boxCases()
{
    const int line = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const QString label = QStringLiteral("FOCUS TIME");
    const QString clock = QStringLiteral("01:23:45");
    return {
        // The same text in other fonts and boxes: each is its own line.
        {label, face("DejaVu Sans", 10, 600, 0.6), QRectF(15, 7, 100, 11), line},
        {label, face("DejaVu Sans", 13, 700), QRectF(15, 7, 100, 11), line},
        {label, face("DejaVu Sans", 10, 600, 0.6), QRectF(15.25, 7.5, 100, 20), line},
        {label, face("DejaVu Sans", 10, 600, 0.6), QRectF(15, 7, 40, 11), line},
        // Fractional tops and heights, a box lower than the line (clipped).
        {clock, face("DejaVu Sans", 17, 700), QRectF(0, 10.37, 120, 17), line},
        {clock, face("DejaVu Sans", 17, 700), QRectF(0.5, 10.5, 120, 16.2), line},
        {clock, face("DejaVu Sans", 17, 700), QRectF(3.7, 2.49, 120, 9), line},
        {clock, face("DejaVu Sans", 17, 700), QRectF(3.7, 2.49, 120, 9), line | Qt::TextDontClip},
        // Centred, at the top and bottom; text past the box's end.
        {QStringLiteral("12 PM"), face("DejaVu Sans", 11, 500), QRectF(20.3, 4.6, 33.1, 21.7), Qt::AlignCenter},
        {QStringLiteral("Wed 14"), face("DejaVu Sans", 11, 500), QRectF(20.3, 4.6, 33.1, 21.7),
         Qt::AlignHCenter | Qt::AlignTop},
        {QStringLiteral("Über café naïve"), face("DejaVu Serif", 12), QRectF(1, 1, 30, 40), Qt::AlignBottom},
        // Ligatures and marks shaped together; a script the face lacks (a fallback face).
        {QStringLiteral("office ffi e\u0301"), face("DejaVu Sans", 12), QRectF(2, 2, 150, 30), line},
        {QStringLiteral("Ωμέγα жёлтый"), face("DejaVu Sans Mono", 12), QRectF(2, 2, 150, 30), line},
        // Left to QPainter: wrapped, right-aligned, a line break.
        {QStringLiteral("two words"), face("DejaVu Sans", 12), QRectF(2, 2, 40, 40), Qt::TextWordWrap},
        {QStringLiteral("right"), face("DejaVu Sans", 12), QRectF(2, 2, 80, 40), Qt::AlignRight},
        {QStringLiteral("a\nb"), face("DejaVu Sans", 12), QRectF(2, 2, 80, 40), Qt::AlignLeft},
    };
}

} // namespace

// The kept lines draw the glyphs QPainter::drawText draws, where it draws
// them, whether a line is laid out anew or drawn again, at 1x and 2x and
// under a fractional translation or a scale.
TEST(LaidOutText, DrawsWhatDrawTextDraws)
{
    clearLaidOutText();
    const std::pair<double, QTransform> frames[] = {
        {1.0, QTransform()},
        {2.0, QTransform()},
        {1.0, QTransform::fromTranslate(0.3, 0.6)},
        {1.0, QTransform::fromScale(1.5, 1.5)},
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [ratio, transform] : frames)
            for (const BoxCase& c : boxCases()) {
                const QImage want = painted(ratio, transform, [&](QPainter& p) {
                    p.setFont(c.font);
                    p.drawText(c.box, c.flags, c.text);
                });
                const QImage got = painted(ratio, transform, [&](QPainter& p) {
                    p.setFont(c.font);
                    drawLaidOutText(p, c.box, c.flags, c.text);
                });
                ASSERT_GT(test::largestChannelDifference(want, painted(ratio, transform, [](QPainter&) {})), 0) << c.text.toStdString();
                EXPECT_LE(test::largestChannelDifference(want, got), 1) << c.text.toStdString() << " pass " << pass
                                                           << " ratio " << ratio << " box " << c.box.y();
            }

    const QPointF baselines[] = {{10, 20}, {10.4, 20.6}, {-3.5, 31.25}};
    for (int pass = 0; pass < 2; ++pass)
        for (const QPointF& at : baselines)
            for (const QString& text : {QStringLiteral("9 AM"), QStringLiteral("Thu 3"), QStringLiteral("ffi é")}) {
                const QFont font = face("DejaVu Sans", 11, 500);
                const QImage want = painted(1, QTransform(), [&](QPainter& p) {
                    p.setFont(font);
                    p.drawText(at, text);
                });
                const QImage got = painted(1, QTransform(), [&](QPainter& p) {
                    p.setFont(font);
                    drawLaidOutText(p, at, text);
                });
                EXPECT_LE(test::largestChannelDifference(want, got), 1) << text.toStdString() << " at " << at.x();
            }
}

// Nothing is drawn where drawText draws nothing: no text, an empty box, no pen.
TEST(LaidOutText, DrawsNothingWhereDrawTextDrawsNothing)
{
    const QFont font = face("DejaVu Sans", 12);
    const QImage empty = painted(1, QTransform(), [](QPainter&) {});
    const std::function<void(QPainter&)> paints[] = {
        [](QPainter& p) { drawLaidOutText(p, QRectF(2, 2, 100, 20), Qt::AlignLeft, QString()); },
        [](QPainter& p) { drawLaidOutText(p, QRectF(2, 2, 0, 20), Qt::AlignLeft, QStringLiteral("x")); },
        [](QPainter& p) {
            p.setPen(Qt::NoPen);
            drawLaidOutText(p, QRectF(2, 2, 100, 20), Qt::AlignLeft, QStringLiteral("x"));
        },
    };
    for (const auto& paint : paints) {
        const QImage got = painted(1, QTransform(), [&](QPainter& p) {
            p.setFont(font);
            paint(p);
        });
        EXPECT_EQ(test::largestChannelDifference(empty, got), 0);
    }
}

// A repaint finds its line; the lines kept stay within the limit however
// many texts pass; a measure equals QFontMetricsF's.
TEST(LaidOutText, KeepsABoundedNumberOfLines)
{
    clearLaidOutText();
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setFont(face("DejaVu Sans", 12));
    for (int i = 0; i < 3; ++i)
        drawLaidOutText(p, QRectF(0, 0, 200, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("same"));
    EXPECT_EQ(laidOutTextKept(), 1);
    for (int i = 0; i < 3 * kLaidOutTextLimit; ++i)
        drawLaidOutText(p, QRectF(0, 0, 200, 20), Qt::AlignLeft, QString::number(i));
    EXPECT_EQ(laidOutTextKept(), kLaidOutTextLimit);

    const QFont font = face("DejaVu Sans", 13, 700, 0.6);
    for (const QString& text : {QStringLiteral("Longer than the width"), QStringLiteral("ok"), QString()}) {
        for (const double width : {0.0, 30.0, 60.5, 400.0})
            for (int twice = 0; twice < 2; ++twice)
                EXPECT_EQ(laidOutElided(text, font, width),
                          QFontMetricsF(font).elidedText(text, Qt::ElideRight, width));
        EXPECT_EQ(laidOutAdvance(font, text), QFontMetricsF(font).horizontalAdvance(text));
        EXPECT_EQ(laidOutAdvance(font, text), QFontMetricsF(font).horizontalAdvance(text));
    }
}

// Off the UI thread it draws the plain way and keeps nothing.
TEST(LaidOutText, OffTheUiThreadDrawsPlainAndKeepsNothing)
{
    clearLaidOutText();
    const QFont font = face("DejaVu Sans", 12);
    const QRectF box(3, 2.5, 120, 20);
    const QString text = QStringLiteral("from a worker");
    const QImage want = painted(1, QTransform(), [&](QPainter& p) {
        p.setFont(font);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    });
    QImage got;
    std::thread worker([&] {
        got = painted(1, QTransform(), [&](QPainter& p) {
            p.setFont(font);
            drawLaidOutText(p, box, Qt::AlignLeft | Qt::AlignVCenter, text);
        });
    });
    worker.join();
    EXPECT_EQ(test::largestChannelDifference(want, got), 0);
    EXPECT_EQ(laidOutTextKept(), 0);
}
