#include "theme/theme_pack_installer.h"

#include "platform/debug_log.h"
#include "platform/json.h"
#include "platform/net/online_addresses.h"
#include "state/task_repository.h"
#include "state/task_repository_provider.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>

namespace tavrin::theme {

namespace {

constexpr int kRequestTimeoutMs = 8000;
constexpr int kMaxCatalogueEntries = 60;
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
    return !id.isEmpty() && id != QStringLiteral(".") && !id.contains(u'/') && !id.contains(u'\\') &&
           !id.contains(u':') && !id.contains(QStringLiteral("..")) && !id.contains(QChar(0));
}

void requirePlainFolderName(const QString& id)
{
    if (!isPlainFolderName(id))
        throw ThemePackFormatException(QStringLiteral("\"%1\" can't be used as a folder name.").arg(id));
}

// Copies the regular files lying directly in `from` (no sub-folders, no
// links) into `to`.
void copyPlainFiles(const QString& from, const QString& to)
{
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile())
            continue;
        const QString target = QDir(to).filePath(entry.fileName());
        if (!QFile::copy(entry.filePath(), target))
            throw Error(QStringLiteral("Could not copy \"%1\".").arg(entry.fileName()));
    }
}

struct Fetched {
    int status = 0;
    QString text;
};

// The body decoded by the charset of its content type; JSON without one is
// UTF-8, anything else without a known one Latin-1.
QString decodeBody(const QByteArray& body, const QString& contentType)
{
    const QStringList parts = contentType.split(u';');
    const QString mime = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        if (!part.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
            continue;
        QString name = part.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    if (mime == QLatin1String("application/json"))
        return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

// GET with an 8 s time-out, following redirects only within `host`;
// throws on transport failures.
Task<Fetched> fetch(std::shared_ptr<QNetworkAccessManager> manager, QUrl url, QString host)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(0);
    QPointer<QNetworkReply> reply = manager->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(),
                                                                    [](QNetworkReply* r) { r->deleteLater(); });
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, host](const QUrl& next) {
        if (next.host() == host)
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64) {
        if (received > kMaxBodyBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply] { reply->abort(); });
    timer.start(kRequestTimeoutMs);
    if (!reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    timer.stop();
    Fetched out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (*tooLarge || (reply->error() != QNetworkReply::NoError && out.status == 0))
        throw Error(QStringLiteral("no usable reply from ") + url.toString());
    if (out.status == 200)
        out.text = decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString());
    co_return out;
}

} // namespace

namespace ThemePackInstaller {

Task<QString> themesDir()
{
    const QString path = QDir(appSupportFolder()).filePath(QStringLiteral("themes"));
    if (!QDir().mkpath(path))
        throw Error(QStringLiteral("Could not create the themes folder"));
    co_return path;
}

Task<QList<ThemePack>> loadInstalled()
{
    const QString root = co_await themesDir();
    QList<ThemePack> packs;
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                           QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString manifest = QDir(entry.filePath()).filePath(QStringLiteral("theme.json"));
        if (!QFileInfo(manifest).isFile())
            continue;
        const QString text = readText(manifest);
        try {
            packs.append(co_await ThemePackManifest::parse(text, entry.filePath()));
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
    const ThemePack source = co_await ThemePackManifest::parse(readText(sourceManifest), folder);
    if (isBuiltInThemePackId(source.id)) {
        throw ThemePackFormatException(
            QStringLiteral("\"%1\" is a built-in pack id and can't be replaced by an install.").arg(source.id));
    }
    requirePlainFolderName(source.id);

    const QString root = co_await themesDir();
    const QString target = QDir(root).filePath(source.id);
    // Staged beside the themes folder, on the same file system, so that the
    // swap is a rename and a failure leaves the old copy alone.
    QTemporaryDir staging(QDir(appSupportFolder()).filePath(QStringLiteral(".theme-install-XXXXXX")));
    if (!staging.isValid())
        throw Error(QStringLiteral("Could not make a folder to install into"));
    copyPlainFiles(folder, staging.path());
    co_await ThemePackManifest::parse(readText(QDir(staging.path()).filePath(QStringLiteral("theme.json"))),
                                      staging.path());

    if (QFileInfo(target).isSymLink() ? !QFile::remove(target)
                                      : QFileInfo::exists(target) && !QDir(target).removeRecursively())
        throw Error(QStringLiteral("Could not replace the installed copy of \"%1\"").arg(source.id));
    if (!QDir().rename(staging.path(), target))
        throw Error(QStringLiteral("Could not move \"%1\" into the themes folder").arg(source.id));
    staging.setAutoRemove(false);
    co_return co_await ThemePackManifest::parse(readText(QDir(target).filePath(QStringLiteral("theme.json"))),
                                                target);
}

Task<void> uninstall(QString id)
{
    if (!isPlainFolderName(id))
        co_return;
    const QString target = QDir(co_await themesDir()).filePath(id);
    // A link is removed itself: removing through it would empty its target.
    const QFileInfo info(target);
    if (info.isSymLink())
        QFile::remove(target);
    else if (info.isDir())
        QDir(target).removeRecursively();
}

} // namespace ThemePackInstaller

Task<QList<RemoteTheme>> fetchRemoteThemes(QString base)
{
    QList<RemoteTheme> out;
    const std::optional<QUrl> catalogue =
        base.isEmpty() ? std::nullopt : net::usableAddress(base, QStringLiteral("/themes/catalog.json"));
    if (!catalogue)
        co_return out;
    auto manager = std::make_shared<QNetworkAccessManager>();
    const QString host = catalogue->host();
    json::Json entries;
    try {
        const Fetched document = co_await fetch(manager, *catalogue, host);
        if (document.status != 200)
            co_return out;
        const std::optional<json::Json> root = json::tryParse(document.text);
        if (!root || !root->is_object() || !root->contains("themes") || !(*root)["themes"].is_array())
            co_return out;
        entries = (*root)["themes"];
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("could not read the theme catalogue"), QString::fromUtf8(e.what()));
        co_return out;
    }
    QSet<QString> seen;
    const size_t count = std::min<size_t>(entries.size(), kMaxCatalogueEntries);
    for (size_t i = 0; i < count; ++i) {
        const json::Json& entry = entries[i];
        if (!entry.is_object() || !entry.contains("manifest") || !entry["manifest"].is_string())
            continue;
        const QString manifest = QString::fromStdString(entry["manifest"].get<std::string>());
        if (manifest.contains(QStringLiteral("..")))
            continue;
        const QUrl url = catalogue->resolved(QUrl(manifest));
        if (!url.isValid() || url.host() != host)
            continue;
        try {
            const Fetched reply = co_await fetch(manager, url, host);
            if (reply.status != 200)
                continue;
            const QString folder = url.resolved(QUrl(QStringLiteral("."))).toString();
            ThemePack pack = co_await ThemePackManifest::parse(reply.text, folder);
            if (isBuiltInThemePackId(pack.id) || seen.contains(pack.id))
                continue;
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
    if (!folder)
        co_return std::nullopt;
    ThemePack pack;
    try {
        pack = co_await ThemePackInstaller::installFrom(*folder);
    } catch (const std::exception& e) {
        co_return QStringLiteral("Couldn't install that pack: ") + QString::fromUtf8(e.what());
    }
    container.invalidate(installedThemePacksProvider);
    co_await container.read(state::taskRepositoryProvider)->setThemePack(pack.id);
    co_return QStringLiteral("Installed \"%1\"").arg(pack.name);
}

Task<QString> removeThemePack(ProviderContainer& container, ThemePack pack, bool wasActive)
{
    co_await ThemePackInstaller::uninstall(pack.id);
    container.invalidate(installedThemePacksProvider);
    if (wasActive)
        co_await container.read(state::taskRepositoryProvider)->setThemePack(std::nullopt);
    co_return QStringLiteral("Removed \"%1\"").arg(pack.name);
}

} // namespace tavrin::theme
