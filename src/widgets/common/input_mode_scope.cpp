/*
 * Listens to the whole application's events and turns presses, hovers and navigation keys into the
 * shared input kind. eventFilter() narrows them by type and then by window, maps pointers through
 * inputKindForPointer() and keys through isNavKey(), and sets the state. The state's changed
 * signal then reaches the constructor's lambda, which calls back when touch begins or ends.
 */
#include "widgets/common/input_mode_scope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QTouchEvent>

namespace tavrin::widgets {

using state::InputKind;

std::optional<InputKind> inputKindForPointer(QInputDevice::DeviceType device, QPointingDevice::PointerType pointer)
{
    // The tip decides before the device: a pen reported by a device of type Mouse still reads as
    // touch.
    if (pointer == QPointingDevice::PointerType::Pen || pointer == QPointingDevice::PointerType::Eraser)
        return InputKind::touch;
    switch (device) {
    case QInputDevice::DeviceType::TouchScreen:
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush: return InputKind::touch;
    case QInputDevice::DeviceType::Mouse:
    case QInputDevice::DeviceType::TouchPad:
    case QInputDevice::DeviceType::Puck: return InputKind::mouse;
    default: break;
    }
    // Reached for devices not listed above; a finger on a touchpad has already returned as mouse.
    if (pointer == QPointingDevice::PointerType::Finger)
        return InputKind::touch;
    return std::nullopt;
}

InputModeScope::InputModeScope(QWidget* root, std::function<void()> onTouchChanged)
    : QObject(root), m_root(root), m_onTouchChanged(std::move(onTouchChanged))
{
    setObjectName(QStringLiteral("InputModeScope"));
    // The lambda keeps the last touch state itself, so mouse to keyboard runs nothing while touch
    // to mouse runs the callback.
    connect(&state::inputKind(), &state::InputKindValue::changed, this, [this, was = state::usingTouch()](InputKind kind) mutable {
        const bool touch = kind == InputKind::touch;
        if (touch != was) {
            was = touch;
            if (m_onTouchChanged)
                m_onTouchChanged();
        }
    });
    // A filter on the root alone would miss the events sent to its child widgets.
    qApp->installEventFilter(this);
}

InputModeScope::~InputModeScope() { qApp->removeEventFilter(this); }

bool InputModeScope::isNavKey(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
           key == Qt::Key_Right;
}

bool InputModeScope::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    bool pointer = false;
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: pointer = true; break;
    case QEvent::MouseMove:
        // A hover, not a drag.
        pointer = static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
        break;
    case QEvent::TabletMove: pointer = static_cast<QTabletEvent*>(event)->buttons() == Qt::NoButton; break;
    case QEvent::KeyPress: break;
    default: return false;
    }
    // Window objects receive these events too and are not widgets, so the type is checked before
    // the cast.
    if (!m_root || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != m_root->window())
        return false;
    if (pointer) {
        const QPointingDevice* device = static_cast<QPointerEvent*>(event)->pointingDevice();
        if (!device)
            return false;
        // An unknown device leaves the present kind as it is.
        if (const auto kind = inputKindForPointer(device->type(), device->pointerType()))
            state::inputKind().set(*kind);
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // A held key counts once, at its first press.
    if (!key->isAutoRepeat() && isNavKey(key->key()))
        state::inputKind().set(InputKind::keyboard);
    return false;
}

} // namespace tavrin::widgets
