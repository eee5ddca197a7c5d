/*
 * Installs, lists and removes theme packs on disk, and reads a catalogue of online ones. An
 * install parses the chosen folder, copies it to a staging folder, parses the copy and then swaps
 * it in by renaming, with the earlier copy held aside until the new one has passed a last check.
 * The functions at the end wrap this for the user interface: they turn install and removal errors
 * into messages, refresh the provider of installed packs and then store the choice of pack.
 */
#include "theme/theme_pack_installer.h"

#include "platform/base/debug_log.h"
#include "platform/net/online_addresses.h"
#include "platform/text/json.h"
#include "platform/text/one_line.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "theme/theme_fetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tavrin::theme {

namespace {

constexpr int kRequestTimeoutMs = 8000;
// Bounds the manifest requests a single catalogue can cause, since they are made one after
// another.
constexpr int kMaxCatalogueEntries = 60;
// Applies to the catalogue and to a manifest separately, not to their sum.
constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;

QString appSupportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Could not read \"%1\": %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// One folder name directly inside the themes folder: no separators, no
// drive colon, no "..", not "." itself.
bool isPlainFolderName(const QString& id)
{
    // The id becomes a path component, so whatever could lead elsewhere is refused. The ".." test
    // looks anywhere in the name, which also turns down "a..b".
    return !id.isEmpty() && id != QStringLiteral(".") && !id.contains(u'/') && !id.contains(u'\\') &&
           !id.contains(u':') && !id.contains(QStringLiteral("..")) && !id.contains(QChar(0));
}

void requirePlainFolderName(const QString& id)
{
    if (!isPlainFolderName(id))
        throw ThemePackFormatException(QStringLiteral("\"%1\" can't be used as a folder name.").arg(oneLine(id)));
}

// Copies the regular files lying directly in `from` (no sub-folders, no
// links) into `to`.
void copyPlainFiles(const QString& from, const QString& to)
{
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // QDir::Files also lists links that point to files, hence the separate link test.
        if (entry.isSymLink() || !entry.isFile())
            continue;
        const QString target = QDir(to).filePath(entry.fileName());
        // QFile::copy does not overwrite; an existing target counts as a failure.
        if (!QFile::copy(entry.filePath(), target))
            throw Error(QStringLiteral("Could not copy \"%1\".").arg(oneLine(entry.fileName())));
    }
}

// Whether `path` names an entry directly inside `root`, both compared
// canonically, so that no link or ".." reaches past the themes folder.
bool liesDirectlyIn(const QString& path, const QString& root)
{
    const QFileInfo info(path);
    if (!isPlainFolderName(info.fileName()))
        return false;
    // Only the parent is resolved, not the entry itself, so a link lying in the themes folder
    // still counts as an entry there and can be removed.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    // canonicalFilePath() is empty for a missing path; without the first test two missing folders
    // would compare as equal.
    return !parent.isEmpty() && parent == QFileInfo(root).canonicalFilePath();
}

// A link is removed itself: removing through it would empty its target.
bool removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    // An entry that is already gone counts as removed, so a repeated removal succeeds.
    if (!info.exists())
        return true;
    return info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
}

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, which still occupies the name; the
    // link test covers that case.
    return info.isSymLink() || info.exists();
}

ThemePack parsedFolder(const ThemePack& pack, const QString& folder)
{
    ThemePack out = pack;
    out.folder = folder;
    return out;
}

} // namespace

namespace ThemePackInstaller {

Task<QString> themesDir()
{
    const QString path = QDir(appSupportFolder()).filePath(QStringLiteral("themes"));
    // mkpath also succeeds when the folder is already there, so this can run before each
    // operation.
    if (!QDir().mkpath(path))
        throw Error(QStringLiteral("Could not create the themes folder"));
    co_return path;
}

Task<QList<ThemePack>> loadInstalled()
{
    const QString root = co_await themesDir();
    QList<ThemePack> packs;
    // Unsorted: the packs come in the order the file system gives. That order decides between
    // packs sharing an id, since themePackById() takes the first.
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                           QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString manifest = QDir(entry.filePath()).filePath(QStringLiteral("theme.json"));
        if (!QFileInfo(manifest).isFile())
            continue;
        const QString text = readText(manifest);
        // Only a format fault skips a pack. The manifest is read outside this block, so a read
        // error goes to the caller.
        try {
            packs.append(parsedFolder(co_await ThemePackManifest::parse(text, entry.filePath()), entry.filePath()));
        } catch (const ThemePackFormatException& e) {
            debugLine(QStringLiteral("skipped the theme pack in ") + entry.fileName(), e.message());
        }
    }
    co_return packs;
}

Task<ThemePack> installFrom(QString folder)
{
    const QString sourceManifest = QDir(folder).filePath(QStringLiteral("theme.json"));
    if (!QFileInfo(folder).isDir() || !QFileInfo(sourceManifest).isFile())
        throw ThemePackFormatException(QStringLiteral("That folder doesn't have a theme.json in it."));
    // Parsed before anything is written, because the id found here decides the target folder.
    const ThemePack source = co_await ThemePackManifest::parse(readText(sourceManifest), folder);
    // themePackById() looks among the built-in packs first, so an installed pack with such an id
    // could never be selected.
    if (isBuiltInThemePackId(source.id)) {
        throw ThemePackFormatException(QStringLiteral("\"%1\" is a built-in pack id and can't be replaced by an install.")
                                           .arg(oneLine(source.id)));
    }
    // Must come before the id is joined to the themes folder below.
    requirePlainFolderName(source.id);

    const QString root = co_await themesDir();
    const QString target = QDir(root).filePath(source.id);
    // Staged beside the themes folder, on the same file system, so that the
    // swap is two renames and a failure leaves the old copy alone.
    const QString support = appSupportFolder();
    // Both folders delete themselves when this coroutine ends. After a successful swap the staged
    // folder has already been renamed away, and whatever remains of the earlier copy goes with
    // `aside`.
    QTemporaryDir staging(QDir(support).filePath(QStringLiteral(".theme-install-XXXXXX")));
    QTemporaryDir aside(QDir(support).filePath(QStringLiteral(".theme-previous-XXXXXX")));
    if (!staging.isValid() || !aside.isValid())
        throw Error(QStringLiteral("Could not make a folder to install into"));
    copyPlainFiles(folder, staging.path());
    // The result is dropped; the point is to find a fault in the copy while the target is still
    // untouched.
    co_await ThemePackManifest::parse(readText(QDir(staging.path()).filePath(QStringLiteral("theme.json"))),
                                      staging.path());
    std::exception_ptr failure;
    ThemePack installed;
    try {
        installed = co_await replaceFolder(staging.path(), target, aside.path(), [](QString path) {
            return ThemePackManifest::parse(readText(QDir(path).filePath(QStringLiteral("theme.json"))), path);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // The destructor of `aside` would otherwise delete the only earlier copy. The name "previous"
    // must match the one replaceFolder() uses.
    if (failure) {
        // An earlier copy that could not be put back stays where it was moved.
        if (entryExists(QDir(aside.path()).filePath(QStringLiteral("previous"))))
            aside.setAutoRemove(false);
        std::rethrow_exception(failure);
    }
    co_return parsedFolder(installed, target);
}

// Works in three moves: target to `aside`, `staged` to target, then `check` on the target. A
// failure in the second or third puts the earlier copy back before the error is thrown. The
// renames need all three places on one file system.
Task<ThemePack> replaceFolder(QString staged, QString target, QString aside, FolderCheck check)
{
    const QString previous = QDir(aside).filePath(QStringLiteral("previous"));
    // Counts a dangling link as well, since it would also be in the way of the rename.
    const bool hadPrevious = entryExists(target);
    if (hadPrevious && !QDir().rename(target, previous))
        throw Error(QStringLiteral("Could not move the installed copy in \"%1\" aside").arg(oneLine(target)));
    // Does nothing on a first install, when there is no earlier copy. If the restore itself fails,
    // its error is thrown in place of the original one and names where the copy is kept.
    const auto putBack = [&] {
        if (hadPrevious && !QDir().rename(previous, target))
            throw Error(QStringLiteral("Could not put the earlier copy back into \"%1\"; it is kept in \"%2\"")
                            .arg(oneLine(target), oneLine(previous)));
    };
    if (!QDir().rename(staged, target)) {
        putBack();
        throw Error(QStringLiteral("Could not move the new copy into \"%1\"").arg(oneLine(target)));
    }
    std::exception_ptr failure;
    ThemePack pack;
    try {
        // Runs on the final path rather than the staged one, so the pack returned was read from
        // where it will stay.
        pack = co_await check(target);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The target name has to be free before the earlier copy can be renamed back. If this
        // removal fails, that copy remains in `aside`.
        if (!removeEntry(target))
            throw Error(QStringLiteral("Could not take the failed copy out of \"%1\"").arg(oneLine(target)));
        putBack();
        std::rethrow_exception(failure);
    }
    // The new copy is already in place and checked, so a leftover is only logged and does not fail
    // the install.
    if (hadPrevious && !removeEntry(previous))
        debugLine(QStringLiteral("could not delete the replaced theme pack"), previous);
    co_return pack;
}

Task<void> uninstall(ThemePack pack)
{
    if (pack.folder.isEmpty())
        co_return;
    const QString root = co_await themesDir();
    // The folder comes from the pack's own field and is about to be deleted recursively, so its
    // place is checked first: "themes/neon" passes, "themes/neon/images" does not.
    if (!liesDirectlyIn(pack.folder, root))
        throw Error(QStringLiteral("\"%1\" isn't a folder in the themes folder").arg(oneLine(pack.folder)));
    if (!removeEntry(pack.folder))
        throw Error(QStringLiteral("Could not delete everything in \"%1\"").arg(oneLine(pack.folder)));
}

} // namespace ThemePackInstaller

Task<QList<RemoteTheme>> fetchRemoteThemes(QString base)
{
    // Failures are not thrown: an unusable catalogue gives an empty list, and a bad entry costs
    // only itself.
    QList<RemoteTheme> out;
    const std::optional<QUrl> catalogue =
        base.isEmpty() ? std::nullopt : net::usableAddress(base, QStringLiteral("/themes/catalog.json"));
    if (!catalogue)
        co_return out;
    auto manager = std::make_shared<QNetworkAccessManager>();
    const QString host = catalogue->host();
    json::Json entries;
    try {
        const ThemeFetched document =
            co_await fetchThemeMaterial(manager, *catalogue, host, kMaxBodyBytes, kRequestTimeoutMs);
        if (document.status != 200)
            co_return out;
        const std::optional<json::Json> root = json::tryParse(decodeThemeText(document.body, document.contentType));
        // Tested in this order so that the lookup by key runs only on an object that has the key.
        if (!root || !root->is_object() || !root->contains("themes") || !(*root)["themes"].is_array())
            co_return out;
        entries = (*root)["themes"];
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("could not read the theme catalogue"), QString::fromUtf8(e.what()));
        co_return out;
    }
    QSet<QString> seen;
    // Counts entries looked at, not packs accepted: of 200 listed, the first 60 are examined even
    // if some of them are skipped.
    const size_t count = std::min<size_t>(entries.size(), kMaxCatalogueEntries);
    for (size_t i = 0; i < count; ++i) {
        const json::Json& entry = entries[i];
        if (!entry.is_object() || !entry.contains("manifest") || !entry["manifest"].is_string())
            continue;
        const QString manifest = QString::fromStdString(entry["manifest"].get<std::string>());
        // Tested on the raw text, because resolving the URL would fold ".." away.
        if (manifest.contains(QStringLiteral("..")))
            continue;
        // For a catalogue at "/themes/catalog.json", "neon/theme.json" becomes
        // "/themes/neon/theme.json". An absolute address replaces the base altogether, which is
        // why the host is checked next.
        const QUrl url = catalogue->resolved(QUrl(manifest));
        if (!isThemeAddressOn(url, host))
            continue;
        try {
            const ThemeFetched reply = co_await fetchThemeMaterial(manager, url, host, kMaxBodyBytes, kRequestTimeoutMs);
            if (reply.status != 200)
                continue;
            // Resolving "." drops the file name: "/themes/neon/theme.json" gives "/themes/neon/",
            // which stands where an installed pack passes its folder.
            const QString folder = url.resolved(QUrl(QStringLiteral("."))).toString();
            ThemePack pack = co_await ThemePackManifest::parse(decodeThemeText(reply.body, reply.contentType), folder);
            if (isBuiltInThemePackId(pack.id) || seen.contains(pack.id))
                continue;
            // Recorded only once the manifest has parsed, so a broken entry does not block a later
            // one with the same id; among good ones the first wins.
            seen.insert(pack.id);
            out.append(RemoteTheme{std::move(pack)});
        } catch (const std::exception& e) {
            debugLine(QStringLiteral("skipped a theme catalogue entry"), QString::fromUtf8(e.what()));
        }
    }
    co_return out;
}

Task<std::optional<QString>> installThemePack(ProviderContainer& container, FolderPicker pickFolder)
{
    const std::optional<QString> folder = co_await pickFolder();
    // No value means the picker was cancelled and there is nothing to report; other outcomes
    // return a message to show.
    if (!folder)
        co_return std::nullopt;
    ThemePack pack;
    try {
        pack = co_await ThemePackInstaller::installFrom(*folder);
    } catch (const std::exception& e) {
        co_return QStringLiteral("Couldn't install that pack: ") + QString::fromUtf8(e.what());
    }
    // Refreshed before the new id is stored, because an id missing from the installed list
    // resolves to the default pack.
    container.invalidate(installedThemePacksProvider);
    co_await container.read(state::taskRepositoryProvider)->setThemePack(pack.id);
    co_return QStringLiteral("Installed \"%1\"").arg(pack.name);
}

Task<QString> removeThemePack(ProviderContainer& container, ThemePack pack, bool wasActive)
{
    std::optional<QString> failure;
    try {
        co_await ThemePackInstaller::uninstall(pack);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Done after a failure too, since a recursive delete may have removed part of the pack before
    // it stopped.
    container.invalidate(installedThemePacksProvider);
    if (failure)
        co_return QStringLiteral("Couldn't remove \"%1\": %2").arg(pack.name, *failure);
    // Reached only when the removal succeeded; storing no id makes the default pack the current
    // one.
    if (wasActive)
        co_await container.read(state::taskRepositoryProvider)->setThemePack(std::nullopt);
    co_return QStringLiteral("Removed \"%1\"").arg(pack.name);
}

} // namespace tavrin::theme
