/*
 * Finds the icon font file, registers it with Qt once and paints single glyphs from it. The
 * painting and the queries about the font go through one cached family name, and an empty name
 * means there is no font: painting then draws an outlined square instead. Fonts are kept by whole
 * pixel size for later paints.
 */
#include "widgets/theme/icon_font.h"

#include "platform/text/laid_out_text.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QStandardPaths>

namespace tavrin::widgets {

namespace {

constexpr char kFontFile[] = "fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

const QString& loadedFamily()
{
    // Set on the first call and kept for the process. A failed search or load is kept too, so a
    // font installed later is not picked up while the app runs.
    static const QString family = [] {
        const QString path = iconFontPath();
        if (path.isEmpty())
            return QString();
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

// Without the font: a small rounded square, the shape of a button's face.
void paintStandIn(QPainter& p, const QRectF& box, const QColor& color)
{
    // A box 20 high gives a mark of 11.2 with a stroke of 2; under 12 high the stroke stays at
    // 1.2.
    const double side = box.height() * 0.56;
    const QRectF mark(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, std::max(1.2, box.height() / 10)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(mark, side / 4, side / 4);
    p.restore();
}

} // namespace

QString iconFontPath()
{
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QString::fromLatin1(kFontFile));
    if (!found.isEmpty())
        return found;
    // Tried after the standard data directories, which may be set so that they leave out this one.
    const QString system = QStringLiteral("/usr/share/") + QString::fromLatin1(kFontFile);
    return QFile::exists(system) ? system : QString();
}

bool iconFontLoaded()
{
    return !loadedFamily().isEmpty();
}

QString iconFontFamily()
{
    return loadedFamily();
}

void paintGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& color)
{
    const QString& family = loadedFamily();
    if (family.isEmpty()) {
        paintStandIn(p, box, color);
        return;
    }
    // A handful of sizes are in use; a font made per glyph costs more than
    // drawing it.
    static QHash<int, QFont> fonts;
    // The height alone sets the size: 23.6 and 24 share the 24 px font. An empty box gives 1, as
    // setPixelSize needs a size above zero.
    const int px = std::max(1, qRound(box.height()));
    auto font = fonts.constFind(px);
    if (font == fonts.cend()) {
        QFont made(family);
        made.setPixelSize(px);
        made.setHintingPreference(QFont::PreferNoHinting);
        font = fonts.insert(px, made);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(*font);
    p.setPen(color);
    drawLaidOutText(p, box, Qt::AlignCenter, QString(QChar(char16_t(glyph))));
    p.restore();
}

IconGlyph iconGlyph(Glyph glyph)
{
    return [glyph](QPainter& p, const QRectF& box, const QColor& color) { paintGlyph(p, box, glyph, color); };
}

} // namespace tavrin::widgets
