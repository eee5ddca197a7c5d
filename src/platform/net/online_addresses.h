#pragma once

// Where the online services live. Each address is a setting (the "online"
// group of the app's settings file) with a built-in default; tests install
// their own loopback addresses.

#include <QString>
#include <QUrl>

#include <optional>

namespace tavrin::net {

struct OnlineAddresses {
    QString accountService = QStringLiteral("https://accounts.tavrin.app");
    QString accountProject = QStringLiteral("tavrin");
    QString productSite = QStringLiteral("https://tavrin.app");
    QString googleClientId;     // empty: Google sign-in is off
    QString googleClientSecret; // empty for client types without one
    QString googleAuthEndpoint = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    QString googleTokenEndpoint = QStringLiteral("https://oauth2.googleapis.com/token");
    QString webApi = QStringLiteral("https://api.tavrin.app");
    // Where share links are sent and read; empty: "https://" + shareHost().
    QString shareOrigin;
    // The backup's sync service, on the product site's origin.
    QString syncService = QStringLiteral("https://tavrin.app");
    // Where the remote configuration document is read.
    QString configHost = QStringLiteral("https://config.tavrin.app");
    // The download host of the updates, and the page the update gate opens.
    QString downloadHost = QStringLiteral("https://download.tavrin.app");
    QString downloadPage = QStringLiteral("https://tavrin.app/download");
    // The theme catalogue's base; empty: no catalogue is fetched.
    QString themeCatalogue;
    // The image host of the moodboard's stickers; empty: none is fetched.
    QString stickerHost;
    // The account service's privacy page, opened from the sign-in form.
    QString privacyPage = QStringLiteral("https://tavrin.app/privacy");

    // The product site's host name, under which share links are published.
    QString shareHost() const;

    // The defaults overlaid with the settings file's values.
    static OnlineAddresses fromSettings();
    // The installed addresses (fromSettings() until something is installed).
    static const OnlineAddresses& current();
    static void install(const OnlineAddresses& addresses);
};

// The address below a base when the base is one we send to: https, or http to
// the loopback interface; none otherwise.
std::optional<QUrl> usableAddress(const QString& base, const QString& path);
bool isUsableBase(const QUrl& base);

} // namespace tavrin::net
