/*
 * Turns theme image references into decoded pictures and keeps them in one memory cache.
 * loadThemeImage is the way in: a URL goes to the network images, a file path straight to the
 * decoder, and an asset name first to a shipped file. Failing that, a built-in pack's backdrop is
 * read from the generated folder, or drawn and stored there. A null result is never cached, so the
 * next call tries again. The cache has no lock, so calls must not overlap across threads.
 */
#include "theme/theme_assets.h"

#include "platform/files/app_assets.h"
#include "theme/soft_blur.h"
#include "theme/theme_network_images.h"

#include <QCache>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace tavrin::theme {

namespace {

constexpr QSize kLockupSize(1941, 290);
constexpr QSize kBackdropSize(960, 540);

// A small deterministic generator for the drawings (xorshift).
class Dice {
public:
    // Hashes the string's raw bytes, two per QChar, with a fixed seed instead of the per-process
    // one, so a pack's drawing doesn't change from run to run.
    explicit Dice(const QString& seed) : m_state(0x2545F4914F6CDD1Dull ^ qHashBits(seed.data(), seed.size() * 2, 7)) {}
    double next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, giving a
        // value from 0 up to but not including 1.
        return static_cast<double>(m_state >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    quint64 m_state;
};

QImage decodeFile(const QString& path, int cacheWidth)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (cacheWidth > 0) {
        // The size is asked for before decoding so that the reader can scale while it reads.
        // 4000x3000 with a cacheWidth of 1000 becomes 1000x750; 5000x2 at 100 would round down to
        // height 0, hence the minimum of 1. Narrower images are never enlarged, and when the size
        // is unknown the image is decoded in full.
        const QSize size = reader.size();
        if (size.isValid() && size.width() > cacheWidth)
            reader.setScaledSize(QSize(cacheWidth, std::max(1, size.height() * cacheWidth / size.width())));
    }
    return reader.read();
}

// A built-in asset name's file among the app's own assets, if one ships:
// "assets/<key>" is <key> in the folder the build writes beside the program.
QString shippedAsset(const QString& name)
{
    // The override folder is tried first and holds the full name, "assets/" included; a file
    // missing there still falls through to the app's own folder.
    const QString root = qEnvironmentVariable("TAVRIN_ASSETS");
    if (!root.isEmpty() && QFileInfo::exists(QDir(root).filePath(name)))
        return QDir(root).filePath(name);
    const QString prefix = QStringLiteral("assets/");
    // A name containing ".." could climb out of the asset folder, so it isn't looked up there.
    if (name.startsWith(prefix) && !name.contains(QStringLiteral(".."))) {
        const QString path = QDir(files::appAssetFolder()).filePath(name.mid(prefix.size()));
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

const ThemePack* builtInWithBackdrop(const QString& assetName)
{
    // Anchored at both ends, so only a plain lower-case id fits. generatedAsset builds its file
    // path from names that passed this test.
    static const QRegularExpression pattern(QStringLiteral("^assets/themes/([a-z]+)/backdrop\\.webp$"));
    const auto match = pattern.match(assetName);
    if (!match.hasMatch())
        return nullptr;
    for (const ThemePack& pack : builtInThemePacks()) {
        if (pack.id == match.captured(1))
            return &pack;
    }
    return nullptr;
}

QImage generatedAsset(const QString& assetName)
{
    const ThemePack* pack = builtInWithBackdrop(assetName);
    if (!pack)
        return {};
    // The stored file is found by asset name alone. After a change to generatedBackdrop or a
    // pack's colours, the old picture keeps being used until that file is deleted.
    const QString path = QDir(generatedAssetFolder()).filePath(assetName);
    if (QFileInfo::exists(path)) {
        QImage stored(path);
        // A file that exists but can't be decoded falls through, to be drawn again and
        // overwritten.
        if (!stored.isNull())
            return stored;
    }
    QImage image = generatedBackdrop(*pack);
    // Storing is optional: without WebP support or a writable folder the picture is still
    // returned, and is simply drawn again when next needed.
    if (QImageWriter::supportedImageFormats().contains("webp") && QDir().mkpath(QFileInfo(path).path()))
        image.save(path, "WEBP", 90);
    return image;
}

} // namespace

QString generatedAssetFolder()
{
    const QString over = qEnvironmentVariable("TAVRIN_GENERATED_ASSETS");
    if (!over.isEmpty())
        return over;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("generated"));
}

// Drawn on the first call, which needs a running QGuiApplication for the font, then kept for the
// program's life.
const QImage& wordmarkLockup()
{
    static const QImage lockup = [] {
        QImage image(kLockupSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("Manrope"));
        font.setWeight(QFont::ExtraBold);
        font.setPixelSize(kLockupSize.height());
        font.setLetterSpacing(QFont::PercentageSpacing, 104);
        QPainterPath text;
        text.addText(0, 0, font, QStringLiteral("tavrin"));
        // Fit the word to the lockup's box, centred, keeping its proportions.
        const QRectF box = text.boundingRect();
        // The margin is 8% of the height on all four sides: 23.2 pixels, leaving 1894.6 by 243.6
        // for the word.
        const QRectF room(kLockupSize.height() * 0.08, kLockupSize.height() * 0.08,
                          kLockupSize.width() - kLockupSize.height() * 0.16, kLockupSize.height() * 0.84);
        const double scale = std::min(room.width() / box.width(), room.height() / box.height());
        // Painter transforms reach the points in reverse order: the word's centre moves to the
        // origin, is scaled there, and then moves to the middle of the room.
        p.translate(room.center());
        p.scale(scale, scale);
        p.translate(-box.center());
        p.fillPath(text, Qt::white);
        return image;
    }();
    return lockup;
}

QImage generatedBackdrop(const ThemePack& pack)
{
    QImage image(kBackdropSize, QImage::Format_ARGB32_Premultiplied);
    const double w = kBackdropSize.width();
    const double h = kBackdropSize.height();
    const QList<quint32> stops =
        pack.backdrop.gradientColors.value_or(QList<quint32>{pack.tokens().background, pack.tokens().surfaceRaised});
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    // Spreads the stops evenly, so three land at 0, 0.5 and 1. A single stop is placed at 0 to
    // avoid dividing zero by zero.
    for (qsizetype i = 0; i < stops.size(); ++i)
        sky.setColorAt(stops.size() == 1 ? 0.0 : double(i) / double(stops.size() - 1), QColor::fromRgba(stops[i]));
    p.fillRect(image.rect(), sky);

    // One sequence feeds the lights and then the ridges, so adding or removing a draw changes
    // everything painted after it.
    Dice dice(pack.id);
    const QColor glow = QColor::fromRgba(pack.blockAccent.value_or(pack.tokens().accent));
    // A few soft lights high up, then rolling ridges towards the bottom.
    for (int i = 0; i < 5; ++i) {
        QColor c = glow;
        c.setAlphaF(static_cast<float>(0.10 + 0.12 * dice.next()));
        drawBlurredCircle(p, QPointF(dice.next() * w, dice.next() * h * 0.5), 30 + dice.next() * 70, 28, c);
    }
    const QColor ground = QColor::fromRgba(pack.tokens().background);
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath ridge(QPointF(0, h));
        // Each layer starts lower (about 335, 400 and 464 of 540) and is more opaque (0.35, 0.60,
        // 0.85), so nearer ridges cover farther ones.
        const double base = h * (0.62 + 0.12 * layer);
        const double phase = dice.next() * 6.28;
        const double amplitude = 18 + dice.next() * 30;
        // The width is a multiple of the step, so the last point falls exactly on the right edge;
        // another width could leave a slanted gap there.
        for (double x = 0; x <= w; x += 8)
            ridge.lineTo(x, base + amplitude * std::sin(x / (90 + 40 * layer) + phase));
        ridge.lineTo(w, h);
        ridge.closeSubpath();
        QColor c = ground;
        c.setAlphaF(static_cast<float>(0.35 + 0.25 * layer));
        p.fillPath(ridge, c);
    }
    return image;
}

QImage loadThemeImage(const ThemeImageRef& ref, int cacheWidth)
{
    // Costs are counted in KiB, so the limit is 64 MiB of pixels. A 960x540 backdrop costs 2025,
    // and about 32 of them fit.
    static QCache<QString, QImage> cache(64 * 1024);
    if (ref.url && !ref.assetName && !ref.filePath) {
        // The prefix keeps URLs, assets and files with the same text apart, and the width is in
        // the key because each width is a separate picture.
        const QString key = QStringLiteral("n:") + *ref.url + u'@' + QString::number(cacheWidth);
        if (const QImage* hit = cache.object(key))
            return *hit;
        QImage image = NetworkThemeImages::instance().image(*ref.url);
        if (image.isNull())
            return image;
        if (cacheWidth > 0 && image.width() > cacheWidth)
            image = image.scaledToWidth(cacheWidth, Qt::SmoothTransformation);
        // The cache owns the new QImage, which shares its pixels with `image`. An entry over the
        // whole limit is deleted at once by insert, so the local copy is what gets returned.
        cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
        return image;
    }
    const bool asset = ref.assetName.has_value();
    const QString name = asset ? *ref.assetName : ref.filePath.value_or(QString());
    if (name.isEmpty())
        return {};
    const QString key = (asset ? QStringLiteral("a:") : QStringLiteral("f:")) + name + u'@' + QString::number(cacheWidth);
    if (const QImage* hit = cache.object(key))
        return *hit;
    QImage image;
    if (asset) {
        const QString shipped = shippedAsset(name);
        image = shipped.isEmpty() ? generatedAsset(name) : decodeFile(shipped, cacheWidth);
        // Generated pictures arrive at full size, as does a shipped file whose size the reader
        // couldn't tell in advance, so the width limit is applied here.
        if (cacheWidth > 0 && image.width() > cacheWidth)
            image = image.scaledToWidth(cacheWidth, Qt::SmoothTransformation);
    } else {
        image = decodeFile(name, cacheWidth);
    }
    if (!image.isNull())
        cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

} // namespace tavrin::theme
