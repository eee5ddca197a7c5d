#pragma once

// The work a view does over the whole task list (grouping, sorting,
// counting), done on the thread pool. One job runs at a time; inputs asked
// for meanwhile wait, and only the newest of them runs next. Each input gets
// a generation, and a result reaches the view only when it is newer than the
// one shown, so an older answer never overwrites a newer one. What a result
// replaces is destroyed on the pool too: the UI thread only swaps.

#include "platform/base/async.h"
#include "platform/base/debug_log.h"
#include "platform/base/off_thread.h"

#include <QHash>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin::widgets::views {

// Lets go of a value on a pool thread: the last reference to a list of
// 100,000 tasks takes milliseconds to free.
template <typename T>
void destroyOnPool(T value)
{
    auto holder = std::make_shared<std::optional<T>>(std::move(value));
    QThreadPool::globalInstance()->start([holder]() { holder->reset(); });
}

// Answers asked for by key (a row's count) that may come back out of order:
// each ask gets a generation, and an answer is taken only when it is newer
// than the one taken last for its key.
class AnswerOrder {
public:
    quint64 ask(const QString& key) { return ++m_keys[key].asked; }
    bool take(const QString& key, quint64 generation)
    {
        Generations& g = m_keys[key];
        if (generation <= g.taken)
            return false;
        g.taken = generation;
        return true;
    }

private:
    struct Generations {
        quint64 asked = 0;
        quint64 taken = 0;
    };
    QHash<QString, Generations> m_keys;
};

template <typename Input, typename Result>
class ViewJob {
public:
    // work runs on a pool thread over its own copy of the input; apply runs
    // on the UI thread and swaps the result into the view, leaving what it
    // replaced in the argument.
    using Work = std::function<Result(const Input&)>;
    using Apply = std::function<void(Result&)>;

    ViewJob(QString what, Work work, Apply apply) : m_core(std::make_shared<Core>())
    {
        m_core->what = std::move(what);
        m_core->work = std::move(work);
        m_core->apply = std::move(apply);
    }
    ~ViewJob() { m_core->alive = false; }
    ViewJob(const ViewJob&) = delete;
    ViewJob& operator=(const ViewJob&) = delete;

    void request(Input input)
    {
        m_core->waiting.emplace(std::move(input));
        ++m_core->requested;
        if (!m_core->running)
            fireAndLog(m_core->what, run(m_core));
    }
    // A job runs or waits.
    bool busy() const { return m_core->running || m_core->waiting.has_value(); }
    // The generation of the newest input asked for and of the result shown.
    quint64 requested() const { return m_core->requested; }
    quint64 shown() const { return m_core->shown; }

private:
    struct Core {
        QString what;
        Work work;
        Apply apply;
        std::optional<Input> waiting;
        quint64 requested = 0;
        quint64 shown = 0;
        bool running = false;
        bool alive = true;
    };

    static Task<void> run(std::shared_ptr<Core> core)
    {
        core->running = true;
        while (core->alive && core->waiting) {
            Input input = std::move(*core->waiting);
            core->waiting.reset();
            const quint64 generation = core->requested;
            std::optional<Result> out;
            try {
                out.emplace(co_await offThread([work = core->work, input = std::move(input)] { return work(input); }));
            } catch (...) {
                debugLine(core->what, std::current_exception());
            }
            if (out && core->alive && generation > core->shown) {
                core->shown = generation;
                try {
                    core->apply(*out);
                } catch (...) {
                    debugLine(core->what, std::current_exception());
                }
            }
            if (out)
                destroyOnPool(std::move(*out));
        }
        core->running = false;
    }

    std::shared_ptr<Core> m_core;
};

} // namespace tavrin::widgets::views
