#pragma once

// GET for theme material from the network (catalogue, manifests, images):
// only https or loopback addresses, redirects only within one host and never
// down to plain http, a cap on the body and our own time-out.

#include "platform/base/async.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace tavrin::theme {

struct ThemeFetched {
    int status = 0;
    QByteArray body; // only for status 200
    QString contentType;
};

// Whether theme material may be read from `url` for a source on `host`:
// the same host, over https or over http to the loopback interface.
bool isThemeAddressOn(const QUrl& url, const QString& host);

// Throws Error on a refused address, a transport failure, a time-out or a
// body past `maxBytes`; any status is an answer.
Task<ThemeFetched> fetchThemeMaterial(std::shared_ptr<QNetworkAccessManager> manager, QUrl url, QString host,
                                      qint64 maxBytes, int timeoutMs);

// The body decoded by the charset of its content type; JSON without one is
// UTF-8, anything else without a known one Latin-1.
QString decodeThemeText(const QByteArray& body, const QString& contentType);

} // namespace tavrin::theme
