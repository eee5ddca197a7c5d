#pragma once

// The web inbox while the app is open: what forms and outside tools delivered
// becomes tasks, the service is told to drop what was taken, and the
// companion mentions what arrived.

#include "models/online/online_records.h"
#include "platform/base/async.h"
#include "platform/reactive/reactive.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

namespace tavrin::state {

class TaskRepository;
class TavrinApi;

// One pull: each item not adopted before becomes a task (its id stored with
// it); every item that made a task now or earlier is acknowledged. Items
// that cannot be read or adopted stay in the inbox for the next pull.
// Answers the deliveries adopted now.
Task<QList<models::InboxDelivery>> pullInbox(std::shared_ptr<TavrinApi> api,
                                             std::shared_ptr<TaskRepository> repository);

// Invisible: pulls once after the first frame and then every interval while
// it lives. A pull is skipped while another is in flight, without a service
// or without a live sign-in.
class InboxDriver : public QObject {
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 120'000;

    explicit InboxDriver(ProviderContainer& container, int intervalMs = kIntervalMs, QObject* parent = nullptr);
    ~InboxDriver() override;

    // The pull after the first frame.
    void afterFirstFrame();
    Task<void> pull();
    bool pulling() const { return m_life->busy; }
    const QTimer& timer() const { return m_timer; }

private:
    struct Life {
        bool alive = true;
        bool busy = false;
    };

    void pullInBackground();

    ProviderContainer& m_container;
    QTimer m_timer;
    std::shared_ptr<Life> m_life = std::make_shared<Life>();
};

} // namespace tavrin::state
