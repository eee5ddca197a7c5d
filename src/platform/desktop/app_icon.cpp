/*
 * Maps an icon id to a file of the catalogue, copies that file out of the assets and passes the
 * copy's path to the window's setter, then the tray's. One process-wide state holds both setters
 * and the id tried last, which lets repeated calls return early. A setter installed after an icon
 * was applied is not called for it; it hears of the next different id.
 */
#include "platform/desktop/app_icon.h"

#include "platform/base/errors.h"
#include "platform/files/app_assets.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QStandardPaths>

#include <optional>

namespace tavrin {

namespace {

// Part of the copies' file names, so raising it makes apply write to and read from new paths.
constexpr int kIconSetVersion = 1;

struct State {
    std::optional<QString> applied;
    AppIcon::Setter window;
    AppIcon::Setter tray;
};

State& state()
{
    static State s;
    return s;
}

QString copyName(const QString& id)
{
    return QStringLiteral("app_icons/v%1-%2.ico").arg(kIconSetVersion).arg(id);
}

void setAppWindowIcon(const QString& path)
{
    const QIcon icon(path);
    // A QIcon made from an unreadable file need not be null, so the sizes it offers are checked as
    // well.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        throw BadState(QStringLiteral("the icon file cannot be read: ") + path);
    QGuiApplication::setWindowIcon(icon);
}

} // namespace

const QStringList& AppIcon::ids()
{
    static const QStringList all{QStringLiteral("default"), QStringLiteral("midnight"), QStringLiteral("pastel"),
                                 QStringLiteral("ocean"),   QStringLiteral("rose"),     QStringLiteral("mint"),
                                 QStringLiteral("sunset")};
    return all;
}

QString AppIcon::known(const QString& iconId)
{
    return ids().contains(iconId) ? iconId : ids().first();
}

QString AppIcon::copyPath(const QString& iconId)
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return support.isEmpty() ? QString() : QDir(support).filePath(copyName(known(iconId)));
}

// QCoro tasks start at once and nothing is awaited here, so the attempt is over when the call
// returns.
Task<void> AppIcon::apply(QString iconId)
{
    const QString id = known(iconId);
    State& s = state();
    // Compares the mapped id: after "default", an unknown id changes nothing.
    if (s.applied == id)
        co_return;
    // Remembered before trying: a failure is not tried again for this id.
    s.applied = id;
    try {
        // Written under a temporary name and renamed: a copy torn by a crash
        // never stands in for the icon.
        const std::optional<QString> path =
            files::copyAppAsset(QStringLiteral("app_icons/") + id + QStringLiteral(".ico"), copyName(id));
        if (!path)
            co_return;
        (s.window ? s.window : Setter(&setAppWindowIcon))(*path);
        // A throw from the window's setter skips this, so the tray does not get a file the window
        // refused.
        if (s.tray)
            s.tray(*path);
    } catch (...) {
        // The icon stays as it was.
    }
}

void AppIcon::setWindowSetter(Setter setter) { state().window = std::move(setter); }

void AppIcon::setTraySetter(Setter setter) { state().tray = std::move(setter); }

// The setters stay; the next apply runs even for the same id.
void AppIcon::_forget() { state().applied.reset(); }

} // namespace tavrin
