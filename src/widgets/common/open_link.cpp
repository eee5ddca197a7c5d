/*
 * Checks whether a text is a web link and opens it in the browser, telling the user when either
 * step fails.
 */
#include "widgets/common/open_link.h"

#include "platform/desktop/platform_profile.h"
#include "widgets/common/snack_bar.h"

#include <QUrl>
#include <QWidget>

namespace tavrin::widgets {

namespace {

QUrl parsed(const QString& text) { return QUrl(text.trimmed()); }

bool openable(const QUrl& url)
{
    // Needs both a web scheme and a host, so "example.com" and "mailto:" links are refused.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

void notify(QWidget* view, const QString& text)
{
    // Without a visible view the message is dropped, and the caller has just openLink's false to
    // go by.
    if (view && view->isVisible())
        showSnackBar(view, text);
}

} // namespace

bool isOpenableLink(const QString& text) { return openable(parsed(text)); }

bool openLink(QWidget* view, const QString& text)
{
    const QUrl url = parsed(text);
    if (!openable(url)) {
        notify(view, QStringLiteral("Only http and https links can be opened"));
        return false;
    }
    if (!desktop::PlatformProfile::current().openInBrowser(url.toString(QUrl::FullyEncoded))) {
        notify(view, QStringLiteral("Could not open that link"));
        return false;
    }
    return true;
}

} // namespace tavrin::widgets
