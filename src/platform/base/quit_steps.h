#pragma once

// What must finish before the app ends: named steps (a note still waiting
// for its timer is written now) and writes already under way. The tray's
// "Quit" and closing the main window both await them, so the last words
// typed reach the store before the process goes.

#include "platform/base/async.h"

#include <QString>

#include <functional>

namespace tavrin {

// A step kept from its making until it goes (or reset); run at quit.
class QuitStep {
public:
    QuitStep() = default;
    QuitStep(QString name, std::function<Task<void>()> run);
    ~QuitStep();
    QuitStep(QuitStep&& other) noexcept;
    QuitStep& operator=(QuitStep&& other) noexcept;
    QuitStep(const QuitStep&) = delete;
    QuitStep& operator=(const QuitStep&) = delete;

    void reset();
    bool active() const { return m_id != 0; }

private:
    quint64 m_id = 0;
};

// Starts the work now; quitting waits for it to end. A failure is written
// to the debug line under `what`.
void holdUntilQuit(QString what, Task<void> work);

// Whether a step is kept or held work is still running.
bool quitWorkPending();
// Runs the kept steps in the order they were made (a failure is written to
// the debug line and the next one runs), then waits for every held work.
// Never fails.
Task<void> finishBeforeQuit();

} // namespace tavrin
