// The notice bar's lines: one for a short notice, wrapped between words or
// inside a long word, never more than four with the rest cut.
#include "widgets/common/snack_bar.h"

#include "support/wait.h"

#include <QFontMetrics>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::widgets;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

QFont barFont()
{
    QFont font;
    font.setPixelSize(13);
    return font;
}

TEST(SnackBarLines, WrapBetweenWordsOrInsideALongWordAndStopAtFour)
{
    const QFont font = barFont();
    const int width = 528;
    struct Case {
        // A zero in lines leaves the count open, since it depends on the metrics of the font in
        // use; whole says that no text may be lost.
        QString text;
        int lines;
        bool whole;
    };
    const QString path = s("/home/user/") + QString(180, u'p') + s(".json");
    const QString words = QString(s("a notice of many words ")).repeated(12).trimmed();
    const Case cases[] = {
        {s("Copied as Markdown"), 1, true},
        {s("Saved to ") + path, 0, true},
        {words, 0, true},
        {QString(3000, u'x'), 4, false},
    };
    for (const Case& each : cases) {
        const QStringList lines = snackBarLines(each.text, font, width);
        SCOPED_TRACE(each.text.left(30).toStdString());
        if (each.lines > 0)
            EXPECT_EQ(lines.size(), each.lines);
        // Checked for every case, including those whose exact count is left open.
        EXPECT_LE(lines.size(), kSnackBarMaxLines);
        for (const QString& line : lines)
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), width) << line.toStdString();
        QString joined = lines.join(QString());
        if (each.whole) {
            // A break between words drops the space there, so both sides are compared without
            // spaces: what remains must be the same characters in the same order.
            EXPECT_EQ(joined.remove(u' '), QString(each.text).remove(u' '));
            EXPECT_FALSE(lines.last().endsWith(QChar(0x2026)));
        } else {
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << "what passes the fourth line is cut";
        }
    }
    // Between words, a line keeps whole words.
    const QStringList known{s("a"), s("notice"), s("of"), s("many"), s("words")};
    // A word split in two would give a piece outside the known list, and so would a stray space at
    // a line's end, which splits off an empty piece.
    for (const QString& line : snackBarLines(words, font, width))
        for (const QString& word : line.split(u' '))
            EXPECT_TRUE(known.contains(word)) << line.toStdString();
}

TEST(SnackBarLines, ALongNoticeMakesATallerBarAtTheWindowsFoot)
{
    QWidget window;
    window.resize(900, 600);
    window.show();
    const QString path = s("/home/user/") + QString(180, u'p') + s(".json");
    SnackBar* bar = showSnackBar(&window, s("Saved to ") + path);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->width(), 560);
    EXPECT_GE(bar->lines().size(), 2);
    EXPECT_GT(bar->height(), 40);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: in a window 600
    // high the bar ends on row 583, with 16 rows free below it.
    EXPECT_EQ(bar->geometry().bottom(), window.height() - 16 - 1);
    // From here on the second notice counts as the shown one, and the first pointer is not used
    // again.
    SnackBar* small = showSnackBar(&window, s("Copied as Markdown"));
    EXPECT_EQ(small->height(), 40);
    EXPECT_EQ(small->lines(), QStringList{s("Copied as Markdown")});
    EXPECT_EQ(shownSnackBar(&window), small);
}

} // namespace
