// The install of a pack folder: the input is its "theme.json", and after a
// zero byte the bytes of its slice guide "guide.png". An install either puts
// exactly the folder's plain files into themes/<id>, which then loads, or
// fails with a reason in one line and leaves the application's folder as it
// was, the copy installed before included.
#include "fuzz_support.h"

#include "support/wait.h"
#include "theme/theme_pack_installer.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace tavrin;
using namespace tavrin::theme;

namespace {

// Runs one pack install per input and compares listings of the application's data folder taken
// before and after it. Start-up sets the shared paths and lays out the source folder once; each
// run then rewrites only theme.json and guide.png there. A successful install is deleted again at
// the end, so the next run also starts with just the sunny pack in place.
QTemporaryDir* home = nullptr;
QString source, support, themes;

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    fuzz::check(f.open(QIODevice::WriteOnly), "cannot write", path);
    f.write(bytes);
}

QByteArray png(QRgb fill)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(fill);
    image.setPixel(2, 3, 0xFF00FF00);
    QByteArray out;
    QBuffer buffer(&out);
    image.save(&buffer, "PNG");
    return out;
}

// Every entry under the folder: its kind and size by relative path.
QMap<QString, QString> snapshot(const QString& root)
{
    QMap<QString, QString> out;
    // Hidden and System bring in dot files and broken links, so such leftovers show up in the
    // comparison too.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The link test comes first because isDir() and size() follow a link, which would list a
        // linked folder as a plain one.
        const QString kind = info.isSymLink() ? QStringLiteral("link ") + info.symLinkTarget()
                             : info.isDir()   ? QStringLiteral("folder")
                                              : QStringLiteral("file %1").arg(info.size());
        out.insert(QDir(root).relativeFilePath(info.filePath()), kind);
    }
    return out;
}

// The earlier install that a failed one must keep.
void installSunny()
{
    // Clears the folder first, since a pack installed under the same id may have left other files
    // in it.
    QDir(themes + QStringLiteral("/sunny")).removeRecursively();
    write(themes + QStringLiteral("/sunny/theme.json"), R"({"id": "sunny", "name": "Sunny"})");
    write(themes + QStringLiteral("/sunny/keep.txt"), "kept");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    home = new QTemporaryDir;
    // Set before the application starts and before QStandardPaths is asked, so that the data
    // folder resolves inside the temporary one.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(name, QFile::encodeName(home->path()).constData(), 1);
    fuzz::startApp();
    support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    themes = test::await(ThemePackInstaller::themesDir());
    source = home->filePath(QStringLiteral("source"));
    write(source + QStringLiteral("/top.png"), png(0xFF808080));
    write(source + QStringLiteral("/notes.png"), "just text");
    write(source + QStringLiteral("/sub/deep.png"), png(0xFF808080));
    write(home->filePath(QStringLiteral("far.png")), png(0xFF808080));
    // One link leads out of the source and the next stays within it; the expected listing leaves
    // out both, along with the sub folder.
    QFile::link(home->filePath(QStringLiteral("far.png")), source + QStringLiteral("/link.png"));
    QFile::link(source + QStringLiteral("/top.png"), source + QStringLiteral("/alias.png"));
    installSunny();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // For the bytes "{}", zero, "AB" the cut is 2: the manifest is "{}" and the guide "AB".
    // Without a zero byte the cut is -1 and the whole input is the manifest.
    const qsizetype cut = input.indexOf('\0');
    write(source + QStringLiteral("/theme.json"), cut < 0 ? input : input.left(cut));
    // Drops the guide of the run before, so that an input without a zero byte really has none.
    QFile::remove(source + QStringLiteral("/guide.png"));
    if (cut >= 0)
        write(source + QStringLiteral("/guide.png"), input.mid(cut + 1));

    const QMap<QString, QString> before = snapshot(support);
    ThemePack installed;
    try {
        installed = test::await(ThemePackInstaller::installFrom(source));
    } catch (const Error& e) {
        fuzz::check(fuzz::isOneLine(e.message()), "refusal not one line", e.message());
        fuzz::check(snapshot(support) == before, "a failed install changed the folder", e.message());
        return 0;
    }

    // In place: the plain files of the source, and nothing else changed.
    const QString id = installed.id;
    const QString prefix = QStringLiteral("themes/") + id;
    fuzz::check(installed.folder == themes + u'/' + id, "installed elsewhere", installed.folder);
    QMap<QString, QString> expected;
    // Entries under the installed id are replaced as a whole, so keep.txt must vanish when the id
    // is "sunny". The slash keeps neighbours apart: for the id "sun", "themes/sunny" stays
    // expected.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (it.key() != prefix && !it.key().startsWith(prefix + u'/'))
            expected.insert(it.key(), it.value());
    expected.insert(prefix, QStringLiteral("folder"));
    // The listing does not descend into sub-folders, and QDir::Files also returns links to files,
    // hence the test below.
    for (const QFileInfo& f : QDir(source).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!f.isSymLink())
            expected.insert(prefix + u'/' + f.fileName(), QStringLiteral("file %1").arg(f.size()));
    fuzz::check(snapshot(support) == expected, "the install holds other files", id);
    bool listed = false;
    for (const ThemePack& p : test::await(ThemePackInstaller::loadInstalled()))
        listed = listed || (p.id == id && p.folder == installed.folder);
    fuzz::check(listed, "an installed pack does not load", id);

    QDir(installed.folder).removeRecursively();
    // The install took the place of the earlier sunny pack, so that one has to be written anew.
    if (id == QStringLiteral("sunny"))
        installSunny();
    return 0;
}
