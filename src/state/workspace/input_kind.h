#pragma once

// How the user is operating the app right now: with a mouse, a finger or
// pen, or the keyboard. One value for the whole process, kept up to date by
// the input scope at the interface's root; controls that appear on hover
// stay visible while it reads touch.
//
//   connect(&inputKind(), &InputKindValue::changed, this, [this] { update(); });
//   if (usingTouch()) ...

#include <QObject>
#include <QString>

#include <functional>

namespace tavrin::state {

enum class InputKind { mouse, touch, keyboard };
// "InputKind.mouse" and so on.
QString toText(InputKind kind);

class InputKindValue : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    InputKind value() const { return m_value; }
    // Tells the listeners only when the value really changes.
    void set(InputKind kind);

signals:
    void changed(tavrin::state::InputKind kind);

private:
    InputKind m_value = InputKind::mouse;
};

// The process's one value, mouse at first; never disposed.
InputKindValue& inputKind();
bool usingTouch();

// Calls the callback with the current kind now and again on every change,
// for as long as the context object lives.
void followInputKind(QObject* context, std::function<void(InputKind)> onKind);

} // namespace tavrin::state
