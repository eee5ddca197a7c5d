/*
 * Builds one process-wide set of service addresses from the defaults and the settings file, and
 * decides which URLs may be used. The set is read on the first call to current() and kept in a
 * static slot that install() overwrites. usableAddress() joins a base and a path, then lets
 * isUsableBase() judge the joined URL.
 */
#include "platform/net/online_addresses.h"

#include <QHostAddress>
#include <QSettings>

namespace tavrin::net {

namespace {

std::optional<OnlineAddresses>& installedAddresses()
{
    static std::optional<OnlineAddresses> addresses;
    return addresses;
}

} // namespace

OnlineAddresses OnlineAddresses::fromSettings()
{
    OnlineAddresses out;
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tavrin Pro"), QStringLiteral("online"));
    // The field's own default is the fallback: a missing key leaves it alone, while a key stored
    // with an empty value empties it.
    const auto take = [&settings](const char* key, QString& field) {
        field = settings.value(QString::fromLatin1(key), field).toString();
    };
    take("account_service", out.accountService);
    take("account_project", out.accountProject);
    take("product_site", out.productSite);
    take("google_client_id", out.googleClientId);
    take("google_client_secret", out.googleClientSecret);
    take("google_auth_endpoint", out.googleAuthEndpoint);
    take("google_token_endpoint", out.googleTokenEndpoint);
    take("web_api", out.webApi);
    take("share_origin", out.shareOrigin);
    take("sync_service", out.syncService);
    take("config_host", out.configHost);
    take("download_host", out.downloadHost);
    take("download_page", out.downloadPage);
    take("theme_catalogue", out.themeCatalogue);
    take("sticker_host", out.stickerHost);
    take("privacy_page", out.privacyPage);
    return out;
}

const OnlineAddresses& OnlineAddresses::current()
{
    auto& addresses = installedAddresses();
    // Settings are read once; later edits of the file go unseen unless install() puts new
    // addresses here.
    if (!addresses)
        addresses = fromSettings();
    return *addresses;
}

QString OnlineAddresses::shareHost() const { return QUrl(productSite).host(); }

void OnlineAddresses::install(const OnlineAddresses& addresses) { installedAddresses() = addresses; }

bool isUsableBase(const QUrl& base)
{
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty())
        return false;
    if (base.scheme() == QLatin1String("https"))
        return true;
    if (base.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress host(base.host());
    return host.isLoopback();
}

std::optional<QUrl> usableAddress(const QString& base, const QString& path)
{
    // The path must bring its own slash: "app//" with "/v1" gives "app/v1", but with "v1" it gives
    // "appv1". An empty base leaves no host, so the result is none.
    QString text = base;
    while (text.endsWith(u'/'))
        text.chop(1);
    const QUrl url(text + path, QUrl::StrictMode);
    if (!isUsableBase(url))
        return std::nullopt;
    return url;
}

} // namespace tavrin::net
