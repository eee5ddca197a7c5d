/*
 * Compares the running build with the watched app config and has the companion mention a waiting
 * update. A rebuild tries the outdated line first, then the new-build line, and hands its choice
 * to _sayOnce, which speaks from a timer and then stores the announced build. The two members stop
 * repeats within a run; the stored build number stops the new-build line across runs.
 */
#include "widgets/companion/update_notice_driver.h"

#include "state/companion/companion_controller.h"
#include "state/online/app_config.h"
#include "state/online/auto_updater.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/companion_settings_provider.h"

#include <QPointer>
#include <QTimer>

namespace tavrin::widgets {

const QString& UpdateNoticeDriver::outdatedLine()
{
    static const QString line =
        QString::fromUtf8("there's a newer version of me \u2014 I'll pick it up the next time you open me.");
    return line;
}

const QString& UpdateNoticeDriver::newBuildLine()
{
    static const QString line = QString::fromUtf8(
        "a little something new landed for me \u2014 I'll be up to date whenever you next open me.");
    return line;
}

UpdateNoticeDriver::UpdateNoticeDriver(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("UpdateNoticeDriver"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
}

void UpdateNoticeDriver::rebuild()
{
    const state::AppConfig config = watch(state::appConfigProvider);
    // Before the settings are loaded the stored build can't be compared, and a build announced in
    // an earlier run could be announced again.
    if (!watch(state::companionSettingsLoadedProvider))
        return;
    const std::optional<qint64> installed = state::InstallFacts::runningBuild();
    if (!installed || !config.latestBuild)
        return;
    const qint64 latest = *config.latestBuild;
    if (config.isOutdated(installed) && !m_saidOutdated) {
        m_saidOutdated = true;
        _sayOnce(outdatedLine());
        return;
    }
    if (*installed < latest && m_noticedBuild != latest &&
        read(state::companionSettingsProvider).updateNoticeBuild != latest) {
        // Set before the line is spoken, so a rebuild that comes before the timer fires doesn't
        // queue it twice. With 41 installed and 42 latest it speaks once, then again if the config
        // moves to 43.
        m_noticedBuild = latest;
        _sayOnce(newBuildLine(), latest);
    }
}

void UpdateNoticeDriver::_sayOnce(QString line, std::optional<qint64> thenRecordBuild)
{
    // The timer has this widget as its context: if the widget is destroyed first, nothing is said
    // and the build isn't recorded.
    QTimer::singleShot(0, this, [this, line, thenRecordBuild] {
        container().read(state::companionProvider.notifier()).remark(line, std::nullopt, QStringLiteral("content"));
        if (!thenRecordBuild)
            return;
        // Only this key: a whole cached copy would undo changes made meanwhile.
        const std::shared_ptr<state::TaskRepository> repo = read(state::taskRepositoryProvider);
        if (repo)
            fireAndLog(QStringLiteral("remembering the announced build"),
                       repo->updateCompanionSettings(
                           [build = *thenRecordBuild](models::CompanionSettings& s) { s.updateNoticeBuild = build; }));
    });
}

} // namespace tavrin::widgets
