/*
 * Keeps a process-wide registry of quit steps and a count of held work, and drains both at quit. A
 * QuitStep holds just the id of its entry, so the entry goes when the handle is reset, overwritten
 * or destroyed. Held work raises the count while it runs; finishBeforeQuit runs the steps one
 * after another, then suspends until the last held work resumes it. The registry has no lock, so
 * calls must come from one thread.
 */
#include "platform/base/quit_steps.h"

#include "platform/base/debug_log.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace tavrin {

namespace {

struct Step {
    quint64 id;
    QString name;
    std::function<Task<void>()> run;
};

struct Registry {
    quint64 nextId = 1;
    std::vector<Step> steps;
    int held = 0;
    std::vector<std::coroutine_handle<>> waiters;
};

Registry& registry()
{
    static Registry r;
    return r;
}

void release(quint64 id)
{
    auto& steps = registry().steps;
    steps.erase(std::remove_if(steps.begin(), steps.end(), [id](const Step& s) { return s.id == id; }), steps.end());
}

Task<void> runHeld(QString what, Task<void> work)
{
    ++registry().held;
    try {
        co_await std::move(work);
    } catch (...) {
        debugLine(what, std::current_exception());
    }
    Registry& r = registry();
    if (--r.held == 0) {
        // The list is taken out before the loop, since a resumed coroutine may add a new waiter to
        // it.
        for (std::coroutine_handle<> h : std::exchange(r.waiters, {}))
            h.resume();
    }
}

// Resumes once no held work is left.
struct HeldDone {
    bool await_ready() const { return registry().held == 0; }
    void await_suspend(std::coroutine_handle<> h) { registry().waiters.push_back(h); }
    void await_resume() const {}
};

} // namespace

QuitStep::QuitStep(QString name, std::function<Task<void>()> run)
{
    Registry& r = registry();
    m_id = r.nextId++;
    r.steps.push_back({m_id, std::move(name), std::move(run)});
}

QuitStep::~QuitStep() { reset(); }

// Id 0 means no step, so the moved-from handle's destructor releases nothing.
QuitStep::QuitStep(QuitStep&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}

QuitStep& QuitStep::operator=(QuitStep&& other) noexcept
{
    if (this != &other) {
        reset();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void QuitStep::reset()
{
    if (m_id != 0)
        release(std::exchange(m_id, 0));
}

void holdUntilQuit(QString what, Task<void> work) { fireAndLog(what, runHeld(what, std::move(work))); }

bool quitWorkPending() { return !registry().steps.empty() || registry().held > 0; }

Task<void> finishBeforeQuit()
{
    // A step may end others (or itself) while it runs: each is looked up
    // again before it starts.
    std::vector<quint64> ids;
    // A step made after this snapshot is not run by this call.
    for (const Step& s : registry().steps)
        ids.push_back(s.id);
    for (quint64 id : ids) {
        auto& steps = registry().steps;
        const auto found = std::find_if(steps.begin(), steps.end(), [id](const Step& s) { return s.id == id; });
        if (found == steps.end())
            continue;
        // Copied, because the step may change the vector and leave `found` dangling. The copy of
        // `run` also keeps a coroutine lambda's captures alive until the await ends.
        const QString name = found->name;
        const std::function<Task<void>()> run = found->run;
        try {
            co_await run();
        } catch (...) {
            debugLine(name, std::current_exception());
        }
    }
    co_await HeldDone{};
}

} // namespace tavrin
