// A pack's "theme.json", read as an installed pack (against a folder with
// images, a slice guide, a sub-folder and links out of it and within it) and
// as an online pack: it gives a pack or a ThemePackFormatException of one
// line, and every image a pack names lies inside its folder, or under the
// online pack's address.
#include "fuzz_support.h"

#include "support/wait.h"
#include "theme/theme_pack_manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace tavrin;
using namespace tavrin::theme;

namespace {

QTemporaryDir* folder = nullptr;
QString pack, packReal;
const QString kOnline = QStringLiteral("https://themes.example/packs/one");

void png(const QString& path, QRgb fill, bool marked = false)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(fill);
    if (marked)
        image.setPixel(3, 4, 0xFF00FF00);
    image.save(path, "PNG");
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Every image of the pack, with the key path it came from.
QList<std::pair<const char*, ThemeImageRef>> images(const ThemePack& p)
{
    QList<std::pair<const char*, ThemeImageRef>> out;
    const auto add = [&out](const char* key, const std::optional<ThemeImageRef>& ref) {
        if (ref)
            out.append({key, *ref});
    };
    add("backdrop.image", p.backdrop.image);
    add("heroEdges.top", p.heroTopEdge.image);
    add("heroEdges.bottom", p.heroBottomEdge.image);
    add("topBarBackground", p.topBarEdge.image);
    add("toolbarBackground", p.toolbarEdge.image);
    add("timelineBackground", p.timelineEdge.image);
    add("popup.image", p.popup.image);
    add("buttonBackground.image", p.buttonFill.image);
    return out;
}

void read(const QString& text, const QString& base)
{
    ThemePack p;
    try {
        p = test::await(ThemePackManifest::parse(text, base));
    } catch (const ThemePackFormatException& e) {
        fuzz::check(fuzz::isOneLine(e.message()), "refusal not one line", e.message());
        return;
    }
    fuzz::check(!p.id.isEmpty() && !p.name.isEmpty(), "pack without an id or a name", text);
    const bool online = base == kOnline;
    for (const auto& [key, ref] : images(p)) {
        if (online) {
            fuzz::check(ref.url && ref.url->startsWith(kOnline + u'/') && !ref.url->contains(QStringLiteral("..")),
                        key, ref.url.value_or(QString()));
            continue;
        }
        fuzz::check(ref.filePath.has_value() && !ref.url && !ref.assetName, key);
        const QString real = QFileInfo(*ref.filePath).canonicalFilePath();
        fuzz::check(real.startsWith(packReal + u'/') && QFileInfo(real).isFile(), key, *ref.filePath);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    folder = new QTemporaryDir;
    pack = folder->filePath(QStringLiteral("pack"));
    QDir().mkpath(pack + QStringLiteral("/sub"));
    packReal = QFileInfo(pack).canonicalFilePath();
    png(pack + QStringLiteral("/top.png"), 0xFF808080);
    png(pack + QStringLiteral("/guide.png"), 0xFF00FE00, true);
    png(pack + QStringLiteral("/blank.png"), 0xFF00FE00);
    png(pack + QStringLiteral("/sub/deep.png"), 0xFF808080, true);
    write(pack + QStringLiteral("/notes.png"), "just text");
    png(folder->filePath(QStringLiteral("far.png")), 0xFF00FE00, true);
    QFile::link(folder->filePath(QStringLiteral("far.png")), pack + QStringLiteral("/link.png"));
    QFile::link(pack + QStringLiteral("/guide.png"), pack + QStringLiteral("/alias.png"));
    QFile::link(folder->path(), pack + QStringLiteral("/up"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzz::text(data, size);
    read(text, pack);
    read(text, kOnline);
    return 0;
}
