/*
 * Each time the watched settings change, passes the stored icon id to the apply callable from a
 * zero-delay timer.
 */
#include "widgets/theme/app_icon_driver.h"

#include "platform/desktop/app_icon.h"
#include "state/settings/companion_settings_provider.h"

#include <QTimer>

namespace tavrin::widgets {

AppIconDriver::AppIconDriver(QWidget* parent, Apply apply)
    : ConsumerWidget(parent), m_apply(apply ? std::move(apply) : Apply(&AppIcon::apply))
{
    setObjectName(QStringLiteral("AppIconDriver"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
}

void AppIconDriver::rebuild()
{
    if (!watch(state::companionSettingsLoadedProvider))
        return;
    const QString icon = watch(state::companionSettingsProvider).appIcon;
    // Runs from the event loop once the rebuild has returned; with this as context, destroying the
    // driver first drops the call.
    QTimer::singleShot(0, this, [this, icon] { fireAndLog(QStringLiteral("applying the app icon"), m_apply(icon)); });
}

} // namespace tavrin::widgets
