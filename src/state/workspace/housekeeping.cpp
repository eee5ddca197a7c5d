#include "state/workspace/housekeeping.h"

#include "platform/base/debug_log.h"
#include "platform/time/clock.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"

namespace tavrin::state {

namespace {

// A plain call as a finished step.
Task<void> finished(std::function<void()> f)
{
    f();
    co_return;
}

} // namespace

Housekeeping::Housekeeping(ProviderContainer& container)
{
    // Each step reads the repository when it starts, so a pass after the
    // container was torn down fails that step alone.
    auto repo = [&container] { return container.read(taskRepositoryProvider); };
    m_recordAppOpen = [repo] { return repo()->recordAppOpen(); };
    const QList<Step> steps{
        {QStringLiteral("syncAutoStates"), [repo] { return repo()->syncAutoStates(); }},
        {QStringLiteral("sweepAttachmentClearing"), [repo] { return repo()->sweepAttachmentClearing(); }},
        {QStringLiteral("applyRetention"), [repo] { return repo()->applyRetention(); }},
        {QStringLiteral("sweepNotifications"), [repo] { return repo()->sweepNotifications(); }},
        {QStringLiteral("recheckAutoFollow"),
         [&container] {
             return finished([&container] { container.read(timelineViewportProvider.notifier()).recheckAutoFollow(); });
         }},
    };
    for (const Step& s : steps)
        m_steps.append(Running{s});
}

Housekeeping::Housekeeping(QList<Step> steps, std::function<Task<void>()> recordAppOpen)
    : m_recordAppOpen(std::move(recordAppOpen))
{
    for (Step& s : steps)
        m_steps.append(Running{std::move(s)});
}

Task<void> Housekeeping::runGuarded(QString name, std::function<Task<void>()> run, std::shared_ptr<bool> busy)
{
    *busy = true;
    try {
        co_await run();
    } catch (...) {
        debugLine(QStringLiteral("housekeeping step ") + name, std::current_exception());
    }
    *busy = false;
}

void Housekeeping::pass()
{
    if (m_openDay && !m_openDay->isSameDay(Clock::current().now()))
        recordOpen();
    for (const Running& r : m_steps) {
        // A step still running from an earlier pass is skipped, so two runs
        // of one sweep never overlap.
        if (*r.busy)
            continue;
        runGuarded(r.step.name, r.step.run, r.busy);
    }
}

void Housekeeping::recordOpen()
{
    m_openDay = Clock::current().now();
    if (*m_openBusy || !m_recordAppOpen)
        return;
    runGuarded(QStringLiteral("recordAppOpen"), m_recordAppOpen, m_openBusy);
}

bool Housekeeping::running(const QString& step) const
{
    for (const Running& r : m_steps)
        if (r.step.name == step)
            return *r.busy;
    return false;
}

} // namespace tavrin::state
