#pragma once

// Processes a test starts and does not wait for (a browser visit run by curl,
// say): they are waited for and freed when the owner goes, so none outlives
// the test or leaks when its finish never reaches the event loop.

#include <QObject>
#include <QPointer>
#include <QProcess>

#include <vector>

namespace tavrin::test {

class ChildProcesses {
public:
    ChildProcesses() = default;
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;
    ~ChildProcesses()
    {
        for (const QPointer<QProcess>& p : m_started) {
            if (!p)
                continue;
            // Nothing the test connected may run (and start more) from here.
            QObject::disconnect(p.data(), nullptr, nullptr, nullptr);
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(1000);
            delete p.data();
        }
    }

    QProcess* make()
    {
        auto* p = new QProcess();
        m_started.emplace_back(p);
        return p;
    }

private:
    std::vector<QPointer<QProcess>> m_started;
};

} // namespace tavrin::test
