#include "platform/base/errors.h"
#include "platform/docs/pdf_flow.h"
#include "platform/docs/pdf_writer.h"
#include "support/pdf_tools.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::docs;
using tavrin::test::PdfFile;

namespace {

PdfTextStyle style(double size, PdfFont font = PdfFont::helvetica)
{
    PdfTextStyle s;
    s.font = font;
    s.size = size;
    return s;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage solid(int w, int h, QColor color, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(color);
    return image;
}

// Pixel of a page rendered at 72 dpi, at a point of the page.
QColor pixel(const QImage& page, double x, double y) { return page.pixelColor(int(x), int(y)); }

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString words(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(QStringLiteral("w%1").arg(i));
    return out.join(u' ');
}

PdfField field(PdfFieldKind kind, const QString& name, const QString& value = {}, const QStringList& options = {})
{
    PdfField f;
    f.kind = kind;
    f.name = name;
    f.value = value;
    f.options = options;
    return f;
}

PdfPageFormat a4(double margin)
{
    PdfPageFormat f;
    f.margins = QMarginsF(margin, margin, margin, margin);
    return f;
}

} // namespace

// Widths come from the faces' published metrics (AFM units / 1000).
TEST(PdfMetrics, WidthsOfTheStandardFaces)
{
    struct Case {
        PdfFont font;
        QString text;
        double units; // at size 1000
    } cases[] = {
        {PdfFont::helvetica, QStringLiteral("Hello"), 722 + 556 + 222 + 222 + 556},
        {PdfFont::helveticaBold, QStringLiteral("Hello"), 722 + 556 + 278 + 278 + 611},
        {PdfFont::helvetica, QStringLiteral("é ß"), 556 + 278 + 611},
        {PdfFont::courier, QStringLiteral("iiWW"), 4 * 600},
        {PdfFont::courierBoldOblique, QStringLiteral("é"), 600},
        // Characters the faces cannot draw take no room.
        {PdfFont::helvetica, QStringLiteral("a\u20ACb\U0001F600"), 556 + 556},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PdfMetrics::textWidth(c.font, 10, c.text), c.units / 100, 1e-6) << c.text.toStdString();
    EXPECT_NEAR(PdfMetrics::textWidth(PdfFont::courier, 10, QStringLiteral("ab"), 0.5), 13, 1e-9);
    EXPECT_EQ(drawableText(QStringLiteral("Caf\u00E9 \u2615 na\u00EFve \u20AC\t\u0085x")),
              QStringLiteral("Caf\u00E9  na\u00EFve  x"));
}

// Wrapped lines stay within the width, break between words, cut a word
// wider than the line, and start anew at a line feed.
TEST(PdfFlow, TextWrapsByTheMetrics)
{
    const PdfTextStyle s = style(10);
    const double width = 120;
    auto lines = pdfText(words(60), s)->layout(width, 800);
    EXPECT_GT(lines.size(), 5);
    PdfDocumentWriter writer;
    PdfPage& page = writer.addPage(600, 800);
    PdfPaintAt at{writer, page};
    paintSlices(lines, at, 10, 10);
    const QString longWord(200, u'm');
    const int perLine = int(width / (PdfMetrics::charWidth(PdfFont::helvetica, u'm') * 10));
    EXPECT_EQ(pdfText(longWord, s)->layout(width, 800).size(), (200 + perLine - 1) / perLine);
    EXPECT_EQ(pdfText(QStringLiteral("one\ntwo\n\nfour"), s)->layout(width, 800).size(), 4);
    EXPECT_NEAR(pdfText(QStringLiteral("Hello"), s)->naturalWidth(500), 22.78, 0.01);

    PdfFlowDocument doc;
    doc.addFlow({pdfText(words(60), s, PdfAlign::left), pdfText(longWord, s)}, [] {
        PdfPageFormat f;
        f.width = 140;
        f.height = 400;
        f.margins = QMarginsF(10, 10, 10, 10);
        return f;
    }());
    PdfFile file(doc.save());
    const QString text = file.text();
    for (const QString& w : words(60).split(u' '))
        EXPECT_TRUE(text.contains(w)) << w.toStdString();
    // Every drawn line fits: nothing spills past the right margin.
    const QImage rendered = file.render(1);
    for (int y = 0; y < rendered.height(); ++y)
        for (int x = 132; x < rendered.width(); ++x)
            ASSERT_TRUE(near(rendered.pixelColor(x, y), Qt::white, 10)) << x << "," << y;
}

// The footer knows the page count, flows may be followed by pages of any
// size (which carry no footer), outline entries open their pages, and fonts
// are the standard ones, not embedded.
TEST(PdfFlow, FooterOutlineAndPagesOfAnySize)
{
    PdfFlowDocument doc;
    PdfElements flow{pdfHeading(QStringLiteral("First")), pdfText(words(2000), style(11))};
    flow.append(pdfPageBreak());
    flow.append(pdfHeading(QStringLiteral("Second \u2013 caf\u00E9")));
    flow.append(pdfText(QStringLiteral("mono"), style(9, PdfFont::courier)));
    doc.addFlow(flow, a4(40), [](int n, int m) {
        return pdfText(QStringLiteral("Page %1 of %2").arg(n).arg(m), style(8), PdfAlign::right);
    });
    PdfPage& wide = doc.addPage(841.89, 595.28);
    wide.text(20, 40, QStringLiteral("landscape"), style(12));
    PdfFile file(doc.save());
    const int pages = file.pageCount();
    ASSERT_GE(pages, 4); // sheets of text, the page break, the wide page
    for (int n = 1; n < pages; ++n)
        EXPECT_TRUE(file.text(n).contains(QStringLiteral("Page %1 of %2").arg(n).arg(pages))) << n;
    EXPECT_FALSE(file.text(pages).contains(QStringLiteral("Page")));
    EXPECT_TRUE(file.text(pages - 1).contains(QStringLiteral("mono")));
    QStringList sizes(pages - 1, QStringLiteral("595.276 x 841.89"));
    sizes.append(QStringLiteral("841.89 x 595.28"));
    EXPECT_EQ(file.pageSizes(), sizes);
    EXPECT_EQ(file.outline(),
              (QStringList{QStringLiteral("First|1"), QStringLiteral("Second \u2013 caf\u00E9|%1").arg(pages - 1)}));
    QStringList names;
    for (const PdfFile::Font& f : file.fonts()) {
        names.append(f.name);
        EXPECT_EQ(f.embedded, QStringLiteral("no")) << f.name.toStdString();
        EXPECT_EQ(f.type, QStringLiteral("Type 1")) << f.name.toStdString();
    }
    names.sort();
    names.removeDuplicates();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Courier"), QStringLiteral("Helvetica"), QStringLiteral("Helvetica-Bold")}));
}

// A table row taller than a page is split across pages, so the flow always
// ends and every word prints once.
TEST(PdfFlow, TableRowTallerThanAPageSplits)
{
    PdfTable table;
    table.columns = {{60, 0}, {0, 1}};
    table.cellPadding = QMarginsF(0, 3, 0, 3);
    table.border = PdfStroke{PdfRgb{}, 0.5};
    table.rows.append({pdfText(QStringLiteral("left"), style(9)), pdfText(words(3000), style(10))});
    table.rows.append({pdfText(QStringLiteral("after"), style(9)), pdfText(QStringLiteral("last row"), style(10))});
    const auto slices = pdfTable(table)->layout(500, 700);
    ASSERT_GT(slices.size(), 2);
    for (const PdfSlice& s : slices)
        EXPECT_LE(s.height, 700 + 1e-6);

    PdfFlowDocument doc;
    doc.addFlow({pdfTable(table)}, a4(40));
    PdfFile file(doc.save());
    EXPECT_GT(file.pageCount(), 2);
    const QString text = file.text();
    for (const QString& w : QStringList{QStringLiteral("w0"), QStringLiteral("w1499"), QStringLiteral("w2999"),
                                        QStringLiteral("last row")})
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("\\b%1\\b").arg(w))), 1) << w.toStdString();
}

// Pictures decode from their bytes whatever the format; bad bytes give none.
TEST(PdfPicture, DecodesFromBytesOrGivesNothing)
{
    const QByteArray good = png(solid(8, 4, Qt::red));
    ASSERT_TRUE(PdfPicture::fromBytes(good));
    EXPECT_EQ(PdfPicture::fromBytes(good)->width(), 8);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        solid(5, 5, Qt::blue).save(&buffer, "JPG");
    }
    EXPECT_TRUE(PdfPicture::fromBytes(jpeg));
    const QByteArray bad[] = {QByteArray(), good.left(good.size() / 2), QByteArray(300, '\x7f'),
                              QByteArray("\x89PNG\r\n\x1a\n", 8)};
    for (const QByteArray& bytes : bad)
        EXPECT_FALSE(PdfPicture::fromBytes(bytes)) << bytes.size();
}

// A photo with more pixels than the image reader decodes whole (a camera's
// 40 megapixels) still prints, scaled down to the longest side we keep.
TEST(PdfPicture, LargePhotosDecodeScaledDown)
{
    // Just past the reader's limit at four bytes a pixel, three by two.
    const double pixels = QImageReader::allocationLimit() * 1024.0 * 1024.0 / 4 * 1.1;
    const int width = int(std::sqrt(pixels * 1.5)), height = width * 2 / 3;
    ASSERT_GT(width, PdfPicture::kMaxPictureSide);
    QByteArray jpeg;
    {
        QImage photo = solid(width, height, Qt::darkCyan);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(photo.save(&buffer, "JPG", 60));
    }
    const std::optional<PdfPicture> picture = PdfPicture::fromBytes(jpeg);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), PdfPicture::kMaxPictureSide);
    EXPECT_NEAR(picture->height(), PdfPicture::kMaxPictureSide * 2 / 3, 1);

    PdfFlowDocument doc;
    doc.addFlow({pdfPicture(*picture, 200)}, a4(40));
    PdfFile file(doc.save());
    const test::ToolRun images = test::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file.path()});
    const QStringList rows = images.out.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(rows.size(), 1) << images.out.toStdString();
    EXPECT_EQ(rows[0].simplified().section(u' ', 3, 3).toInt(), PdfPicture::kMaxPictureSide);
    EXPECT_TRUE(near(pixel(file.render(1), 300, 140), Qt::darkCyan)) << "the photo is drawn";
}

// Boxes fill with rounded corners, clipping cuts a cover-fitted picture to
// its box, a transparent picture keeps what lies under it, and paths fill.
TEST(PdfFlow, BoxesClipsPicturesAndPathsRender)
{
    PdfDocumentWriter writer;
    PdfPage& page = writer.addPage(300, 300);
    page.box(QRectF(10, 10, 100, 100), 30, PdfRgb{0, 0, 1}, PdfStroke{PdfRgb{}, 1});
    // A wide red picture covering a 60 x 60 box: it must not leak out.
    const auto wide = PdfPicture::fromBytes(png(solid(300, 100, Qt::red)));
    ASSERT_TRUE(wide);
    PdfPaintAt at{writer, page};
    paintSlices(pdfPicture(*wide, 60, 60.0, PdfFit::cover)->layout(280, 280), at, 150, 20);
    // Half transparent: the left half is see-through.
    QImage half = solid(20, 20, Qt::green, QImage::Format_ARGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            half.setPixelColor(x, y, Qt::transparent);
    const auto halfPicture = PdfPicture::fromBytes(png(half));
    ASSERT_TRUE(halfPicture);
    page.picture(*halfPicture, QRectF(10, 200, 80, 80));
    PdfPath triangle;
    triangle.moveTo(200, 200);
    triangle.lineTo(290, 200);
    triangle.lineTo(200, 290);
    triangle.close();
    page.fill(triangle, PdfRgb{1, 0.5, 0});

    PdfFile file(writer.save());
    const QImage img = file.render(1);
    ASSERT_EQ(img.width(), 300);
    EXPECT_TRUE(near(pixel(img, 60, 60), Qt::blue));
    EXPECT_TRUE(near(pixel(img, 12, 12), Qt::white)) << "rounded corner";
    EXPECT_TRUE(near(pixel(img, 180, 50), Qt::red));
    EXPECT_TRUE(near(pixel(img, 145, 50), Qt::white)) << "cover picture leaks left";
    EXPECT_TRUE(near(pixel(img, 215, 50), Qt::white)) << "cover picture leaks right";
    EXPECT_TRUE(near(pixel(img, 25, 240), Qt::white)) << "transparent half";
    EXPECT_TRUE(near(pixel(img, 75, 240), Qt::green));
    EXPECT_TRUE(near(pixel(img, 210, 210), QColor(255, 128, 0)));
    EXPECT_TRUE(near(pixel(img, 285, 285), Qt::white));
}

// Form fields carry their names and values, and the form brings no font of
// its own: only the standard Helvetica, not embedded.
TEST(PdfWriter, FormFieldsWithoutAnEmbeddedFont)
{
    PdfFlowDocument doc;
    PdfElements flow;
    flow.append(pdfText(QStringLiteral("Form"), style(12)));
    flow.append(pdfField(field(PdfFieldKind::text, QStringLiteral("name"), QStringLiteral("Ana \u00E9")), 20, 200.0));
    flow.append(pdfField(field(PdfFieldKind::multilineText, QStringLiteral("notes"), QStringLiteral("a\nb")), 60));
    flow.append(pdfField(field(PdfFieldKind::choice, QStringLiteral("pick"), QStringLiteral("Two"),
                               {QStringLiteral("One"), QStringLiteral("Two")}),
                         20, 120.0));
    PdfField box = field(PdfFieldKind::checkBox, QStringLiteral("agree"));
    box.checked = true;
    flow.append(pdfField(box, 14, 14.0));
    doc.addFlow(flow, a4(40));
    PdfFile file(doc.save());
    const auto fields = test::runPypdf(
        QStringLiteral("f = r.get_fields()\n"
                       "for k in sorted(f):\n"
                       "    print(k + '=' + str(f[k].get('/V')).replace('\\n', '|'))\n"),
        file.path());
    ASSERT_EQ(fields.exitCode, 0) << fields.err.toStdString();
    EXPECT_EQ(fields.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("agree=/Yes"), QStringLiteral("name=Ana \u00E9"), QStringLiteral("notes=a|b"),
                           QStringLiteral("pick=Two")}));
    for (const PdfFile::Font& f : file.fonts()) {
        EXPECT_TRUE(f.name == QStringLiteral("Helvetica") || f.name == QStringLiteral("ZapfDingbats")) << f.name.toStdString();
        EXPECT_EQ(f.embedded, QStringLiteral("no"));
    }
    // A viewer that makes the fields' looks itself finds every font it is told of.
    const auto render = test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), file.path()});
    EXPECT_EQ(render.exitCode, 0);
    EXPECT_FALSE(render.err.contains(QStringLiteral("Error"))) << render.err.toStdString();
}

TEST(PdfWriter, SavesOnce)
{
    PdfDocumentWriter writer;
    writer.addPage(100, 100);
    EXPECT_FALSE(writer.save().isEmpty());
    EXPECT_THROW(writer.save(), BadState);
}

// Side-by-side elements wrap into runs at their natural widths; boxes take
// their padding and fixed sizes; a column splits between its children; a
// box taller than a page is shown cut to the page, and the flow ends.
TEST(PdfFlow, WrapsBoxesColumnsAndOversizeSlices)
{
    auto box = [](double w, double h) {
        PdfBox b;
        b.width = w;
        b.height = h;
        b.fill = PdfRgb{0.2, 0.6, 0.2};
        return pdfBox(b);
    };
    const auto runs = pdfWrap({box(100, 20), box(100, 30), box(100, 10), box(240, 5)}, 10, 4)->layout(250, 800);
    // [100 + 10 + 100] [100] [240], with the run spacing between.
    ASSERT_EQ(runs.size(), 5);
    EXPECT_DOUBLE_EQ(runs[0].height, 30);
    EXPECT_DOUBLE_EQ(runs[2].height, 10);
    EXPECT_DOUBLE_EQ(runs[4].height, 5);

    PdfBox padded;
    padded.child = pdfText(QStringLiteral("Hello"), style(10));
    padded.padding = QMarginsF(6, 4, 6, 4);
    padded.radius = 4;
    padded.border = PdfStroke{PdfRgb{}, 1};
    const PdfElementPtr paddedBox = pdfBox(padded);
    EXPECT_NEAR(paddedBox->naturalWidth(500), 22.78 + 12, 0.01);
    const auto one = paddedBox->layout(300, 800);
    ASSERT_EQ(one.size(), 1);
    EXPECT_DOUBLE_EQ(one[0].height, PdfMetrics::lineHeight(10) + 8);

    const auto column = pdfColumn({pdfText(QStringLiteral("a\nb"), style(10)), pdfText(QStringLiteral("c"), style(10))}, 6)
                            ->layout(300, 800);
    EXPECT_EQ(column.size(), 4); // two lines, the spacing, one line

    PdfFlowDocument doc;
    doc.addFlow({pdfText(QStringLiteral("before"), style(10)), box(300, 2000), pdfText(QStringLiteral("after"), style(10))},
                a4(40));
    PdfFile file(doc.save());
    EXPECT_EQ(file.pageCount(), 3);
    EXPECT_TRUE(file.text(3).contains(QStringLiteral("after")));
    // The tall box stops at the bottom margin of its page.
    const QImage page = file.render(2);
    EXPECT_TRUE(near(pixel(page, 100, 400), QColor(51, 153, 51)));
    EXPECT_TRUE(near(pixel(page, 100, 841.89 - 20), Qt::white));
}
