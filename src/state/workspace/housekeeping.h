#pragma once

// The periodic housekeeping pass of the running app: task states follow the
// clock, old attachments and tasks are cleared by the stored policies, due
// reminders go to the reminder service, and the timeline may follow the
// present again.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state {

class Housekeeping {
public:
    struct Step {
        QString name;
        std::function<Task<void>()> run;
    };

    static constexpr int kIntervalMs = 20000;

    // The five steps over the container's repository and viewport, and the
    // app-open count as the day counter.
    explicit Housekeeping(ProviderContainer& container);
    Housekeeping(QList<Step> steps, std::function<Task<void>()> recordAppOpen);

    // Starts every step whose run from an earlier pass has ended; none is
    // awaited, and a failure of one (printed) stops no other. A pass that
    // sees a new local date also counts the app as opened today.
    void pass();
    // Counts today as an opening day (after the first frame).
    void recordOpen();

    bool running(const QString& step) const;

private:
    struct Running {
        Step step;
        std::shared_ptr<bool> busy = std::make_shared<bool>(false);
    };
    static Task<void> runGuarded(QString name, std::function<Task<void>()> run, std::shared_ptr<bool> busy);

    QList<Running> m_steps;
    std::function<Task<void>()> m_recordAppOpen;
    std::shared_ptr<bool> m_openBusy = std::make_shared<bool>(false);
    std::optional<DateTime> m_openDay;
};

} // namespace tavrin::state
