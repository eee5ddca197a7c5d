#pragma once

// One-shot timers behind a port: the app uses Qt's; tests put a
// ManualOneShotTimers in their place and fire what is pending by hand.

#include "platform/reactive/stream.h"
#include "platform/time/date_time.h"

#include <QList>

#include <functional>
#include <map>
#include <memory>

namespace tavrin {

class OneShotTimers {
public:
    virtual ~OneShotTimers();
    // Calls onFire once after the delay, unless the subscription is dropped first.
    virtual Subscription after(Duration delay, std::function<void()> onFire) = 0;
};

class QtOneShotTimers final : public OneShotTimers {
public:
    Subscription after(Duration delay, std::function<void()> onFire) override;
};

class ManualOneShotTimers final : public OneShotTimers {
public:
    struct Pending {
        std::uint64_t id = 0;
        Duration delay;
    };

    Subscription after(Duration delay, std::function<void()> onFire) override;
    // The timers not yet fired nor cancelled, oldest first.
    QList<Pending> pending() const;
    // Fires the oldest pending timer whose delay is the given one; false when none is.
    bool fire(Duration delay);

private:
    struct Entry {
        Duration delay;
        std::function<void()> onFire;
    };
    std::shared_ptr<std::map<std::uint64_t, Entry>> m_entries = std::make_shared<std::map<std::uint64_t, Entry>>();
    std::uint64_t m_next = 0;
};

} // namespace tavrin
