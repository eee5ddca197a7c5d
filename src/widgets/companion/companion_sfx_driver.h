#pragma once

// Passes the sound switches and the sound level of the companion settings
// to the companion's blip and to the touch sounds, after the first frame and
// after every change. Shows nothing: a zero-size child of the app root.

#include "widgets/common/consumer_widget.h"

namespace tavrin::state {
class AsmrSfx;
class CompanionSfx;
} // namespace tavrin::state

namespace tavrin::widgets {

class CompanionSfxDriver : public ConsumerWidget {
    Q_OBJECT

public:
    // Null: the run's own players.
    explicit CompanionSfxDriver(QWidget* parent = nullptr, state::CompanionSfx* blip = nullptr,
                                state::AsmrSfx* touch = nullptr);

protected:
    void rebuild() override;

private:
    state::CompanionSfx* m_blip;
    state::AsmrSfx* m_touch;
};

} // namespace tavrin::widgets
