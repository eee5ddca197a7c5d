// Draws each emoji the bunny's voice can show from the Noto colour emoji
// font, trims it to its ink, fits it into a 72 px square and writes it as a
// lossless WebP. Drawing text needs the GUI side of Qt, offscreen here.
#include "make_emoji_assets.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Every code of the voice's soft, sly, wild and completion lists, once.
constexpr const char* kCodes[] = {"1f608", "1f60f", "1f9d0", "1f3ad", "1f52e", "2728",  "1f407",
                                  "1f60e", "1f644", "1f480", "1f923", "1f47f", "1f92a", "1f92c",
                                  "1f92f", "1f525", "1f4a5", "1f973", "1f44f", "1f4af"};
// The finished square, larger than the ink so that a clear margin of at least (72 - 64) / 2 = 4 px
// stays on each side.
constexpr int kSide = 72;
constexpr int kInk = 64;
// The font's own bitmap strike, so the glyph is drawn without scaling.
constexpr int kStrikePx = 109;

const char* const kFontFiles[] = {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
                                  "/usr/share/fonts/noto/NotoColorEmoji.ttf"};

// Finds the smallest rectangle holding every pixel that isn't fully clear. The edges start inside
// out, left and top past the image and right and bottom at -1, so the first inked pixel sets all
// four. A right edge still at -1 means no ink, which gives a null rectangle. Rows are read as
// QRgb, so the image must have 32-bit pixels.
QRect inkBounds(const QImage& image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Gives the WebP bytes of one emoji, or nothing when the code isn't hexadecimal, the font leaves
// no ink or the encoder fails.
std::optional<QByteArray> drawEmoji(const QString& family, const QString& code)
{
    bool ok = false;
    // The code is read in base 16, so "1f608" becomes U+1F608. That is beyond 16 bits, hence the
    // char32_t and fromUcs4 below.
    const char32_t point = char32_t(code.toUInt(&ok, 16));
    if (!ok)
        return std::nullopt;
    // Twice the font size each way, 218 px, so the centred glyph has room around it before it is
    // trimmed.
    QImage canvas(2 * kStrikePx, 2 * kStrikePx, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is read.
        QPainter p(&canvas);
        QFont font(family);
        font.setPixelSize(kStrikePx);
        p.setFont(font);
        p.drawText(canvas.rect(), Qt::AlignCenter, QString::fromUcs4(&point, 1));
    }
    const QRect ink = inkBounds(canvas);
    if (ink.isEmpty())
        return std::nullopt;
    // The longer side becomes 64 px and the shape is kept: ink of 128 by 64 becomes 64 by 32 and
    // lands at (4, 20) in the square.
    const QImage glyph = canvas.copy(ink).scaled(kInk, kInk, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage out(kSide, kSide, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.drawImage(QPoint((kSide - glyph.width()) / 2, (kSide - glyph.height()) / 2), glyph);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100 makes Qt's WebP writer encode without loss.
    if (!out.save(&buffer, "WEBP", 100))
        return std::nullopt;
    return bytes;
}

} // namespace

bool makeEmojiAssets(const QDir& root)
{
    if (!root.mkpath(QStringLiteral("companion/emoji"))) {
        std::fprintf(stderr, "make_assets: cannot make companion/emoji\n");
        return false;
    }
    std::unique_ptr<QGuiApplication> app;
    // Fonts and text need a GUI application. One that already runs is used; a plain core
    // application can't be joined by a second one, so that case fails.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QCoreApplication::instance()) {
            std::fprintf(stderr, "make_assets: the emoji need a GUI application\n");
            return false;
        }
        // Set before the application is built, since the platform is chosen in its constructor.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because Qt keeps referring to argc and argv for as long as the application lives.
        static int argc = 1;
        static char name[] = "make_assets";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    QString family;
    // The first file that loads wins; a failed load gives the id -1.
    for (const char* file : kFontFiles)
        if (const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(file)); id >= 0) {
            family = QFontDatabase::applicationFontFamilies(id).value(0);
            break;
        }
    if (family.isEmpty()) {
        std::fprintf(stderr, "make_assets: no colour emoji font (fonts-noto-color-emoji)\n");
        return false;
    }
    for (const char* code : kCodes) {
        const QString key = QStringLiteral("companion/emoji/") + QString::fromUtf8(code) + QStringLiteral(".webp");
        const std::optional<QByteArray> bytes = drawEmoji(family, QString::fromUtf8(code));
        if (!bytes) {
            std::fprintf(stderr, "make_assets: cannot draw the emoji %s\n", code);
            return false;
        }
        const QString path = root.filePath(key);
        QFile old(path);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == *bytes)
            continue;
        old.close();
        // The bytes go to a temporary file that commit() renames into place, so a failed write
        // leaves the old image whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
            std::fprintf(stderr, "make_assets: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}
