/*
 * Waits until a queued share link may be imported, fetches it and adds its template to the
 * repository as a task. Changes in the watched providers lead to rebuild(), which asks ready() and
 * defers the import to the event loop. The import keeps what it needs in local copies and consults
 * the shared Life record before showing a notice, as the driver may be destroyed during a wait.
 */
#include "state/online/share_import_driver.h"

#include "models/companion/companion_state.h"
#include "state/online/account_providers.h"
#include "state/online/share_host.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/companion_settings_provider.h"
#include "state/workspace/shell_flags.h"

#include <QTimer>

namespace tavrin::state {

ShareImportDriver::ShareImportDriver(ProviderContainer& container, ShowNotice notice, QObject* parent)
    : QObject(parent), m_container(container), m_notice(std::move(notice))
{
    const auto again = [this](const auto&) { rebuild(); };
    m_listens.push_back(m_container.listen(importLinkProvider, again));
    m_listens.push_back(m_container.listen(companionSettingsLoadedProvider, again));
    m_listens.push_back(m_container.listen(companionSettingsProvider, again));
    m_listens.push_back(m_container.listen(loginRequirementProvider, again));
    m_listens.push_back(m_container.listen(tourRunningProvider, again));
    m_listens.push_back(m_container.listen(introOnScreenProvider, again));
    // Covers a link that was queued before the listeners existed.
    rebuild();
}

ShareImportDriver::~ShareImportDriver() { m_life->alive = false; }

bool ShareImportDriver::ready()
{
    // The id is tested first, which lets rebuild() dereference it once ready() is true.
    if (!m_container.read(importLinkProvider) || !m_container.read(companionSettingsLoadedProvider))
        return false;
    try {
        if (m_container.read(companionSettingsProvider).onboarding.step != models::OnboardingStep::settled)
            return false;
    } catch (...) {
        return false; // the row could not be read: onboarding may not be over
    }
    return !m_container.read(introOnScreenProvider) && !m_container.read(tourRunningProvider)
        && m_container.read(loginRequirementProvider) != LoginRequirement::required;
}

void ShareImportDriver::rebuild()
{
    if (!ready())
        return;
    const QString id = *m_container.read(importLinkProvider);
    // After the frame, and only while the same id waits: the queue is cleared
    // before the fetch, so one queued id is imported once.
    QTimer::singleShot(0, this, [this, id] {
        // Several changes in a row can schedule several of these calls for one id. The first
        // clears the queue; the rest find a different value and stop.
        if (m_container.read(importLinkProvider) != id)
            return;
        m_container.read(importLinkProvider.notifier()).set(std::nullopt);
        fireAndLog(QStringLiteral("importing a share link"), import(id));
    });
}

Task<void> ShareImportDriver::import(QString id)
{
    // Nothing after the first await may touch members, so the notice, host and repository are
    // copied beforehand.
    const std::shared_ptr<Life> life = m_life;
    const ShowNotice notice = m_notice;
    const std::shared_ptr<ShareHost> host = m_container.read(shareHostProvider);
    const std::shared_ptr<TaskRepository> repository = m_container.read(taskRepositoryProvider);
    std::optional<models::ShareLink> link;
    try {
        link = co_await host->fetchLink(id);
    } catch (...) {
        link.reset(); // gone, whatever the reason
    }
    if (!link) {
        if (life->alive && notice)
            notice(QStringLiteral("That link's gone — it may have expired."), kGoneNoticeMs);
        co_return;
    }
    // The task is added even if the driver has gone meanwhile; only the notice depends on it being
    // alive.
    const data::TaskBlock row = co_await repository->applyTemplate(link->taskTemplate);
    if (life->alive && notice)
        notice(u'"' + row.title + QStringLiteral("\" is in your tray."), kImportedNoticeMs);
}

} // namespace tavrin::state
