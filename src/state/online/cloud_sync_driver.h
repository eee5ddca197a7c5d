#pragma once

// Runs the cloud backup in the background while the app is open and someone
// is signed in, keeps its bookkeeping in the settings row, and publishes the
// latest record for the settings panel's backup switch. Draws nothing.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "state/online/cloud_sync.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace tavrin::state {

// None until the run's first pass publishes; the backup switch writes it too.
extern const StateProvider<std::optional<CloudSyncState>> cloudSyncStatusProvider;

class CloudSyncDriver : public QObject {
    Q_OBJECT

public:
    static constexpr int kFirstPassMs = 4'000;
    static constexpr int kIntervalMs = 60'000;

    explicit CloudSyncDriver(ProviderContainer& container, QObject* parent = nullptr, int firstPassMs = kFirstPassMs,
                             int intervalMs = kIntervalMs);
    // Stops both timers; a pass in flight finishes and skips its publish.
    ~CloudSyncDriver() override;

    // One pass: load and publish the record, run the backup unless it is
    // switched off, store what moved (keeping a switch flipped meanwhile).
    // Passes never overlap: a call while one runs makes one more pass after
    // it, however many calls came meanwhile.
    Task<void> _pass();
    bool passing() const { return m_life->passing; }

    const QTimer& repeating() const { return m_repeating; }
    const QTimer& firstPass() const { return m_first; }

private:
    struct Life {
        bool alive = true;
        bool passing = false;
        bool again = false; // asked for while a pass ran
        std::shared_ptr<CloudSync> sync; // made on the first pass that needs it
    };
    static Task<void> passOnce(ProviderContainer* container, std::shared_ptr<Life> life);

    ProviderContainer& m_container;
    QTimer m_repeating;
    QTimer m_first;
    std::shared_ptr<Life> m_life = std::make_shared<Life>();
};

} // namespace tavrin::state
