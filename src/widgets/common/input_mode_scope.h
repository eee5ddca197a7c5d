#pragma once

// Keeps the process's input kind up to date from the events of one window:
// a finger or pen press or hover reads as touch, a mouse or touchpad as
// mouse, Tab and the arrow keys as keyboard. It only looks: every event
// goes on to its receiver.
//
//   new InputModeScope(root, [root] { root->requestRebuild(); });

#include "state/workspace/input_kind.h"

#include <QInputDevice>
#include <QObject>
#include <QPointer>
#include <QPointingDevice>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin::widgets {

// The kind a pointer of that device and tip stands for; none for a device
// of unknown kind.
std::optional<state::InputKind> inputKindForPointer(QInputDevice::DeviceType device,
                                                    QPointingDevice::PointerType pointer);

class InputModeScope : public QObject {
    Q_OBJECT

public:
    // onTouchChanged runs when the kind turns to touch or away from it, so
    // the interface can take or drop its larger hit areas.
    InputModeScope(QWidget* root, std::function<void()> onTouchChanged = {});
    ~InputModeScope() override;

    // Tab and the four arrows.
    static bool isNavKey(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_root;
    std::function<void()> m_onTouchChanged;
};

} // namespace tavrin::widgets
