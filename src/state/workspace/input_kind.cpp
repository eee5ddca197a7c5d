/*
 * Holds the process's one input kind and passes its changes on to listeners through a Qt signal.
 */
#include "state/workspace/input_kind.h"

namespace tavrin::state {

QString toText(InputKind kind)
{
    switch (kind) {
    case InputKind::mouse: return QStringLiteral("InputKind.mouse");
    case InputKind::touch: return QStringLiteral("InputKind.touch");
    case InputKind::keyboard: return QStringLiteral("InputKind.keyboard");
    }
    return {};
}

void InputKindValue::set(InputKind kind)
{
    if (kind == m_value)
        return;
    // Stored before the signal, so a listener that reads value() sees the new kind.
    m_value = kind;
    emit changed(kind);
}

InputKindValue& inputKind()
{
    // Lives for the whole process: leaked on purpose, so no listener outlives it.
    static auto* value = new InputKindValue;
    return *value;
}

bool usingTouch() { return inputKind().value() == InputKind::touch; }

void followInputKind(QObject* context, std::function<void(InputKind)> onKind)
{
    // The first call must come before the connect, which moves the callback away.
    onKind(inputKind().value());
    QObject::connect(&inputKind(), &InputKindValue::changed, context, std::move(onKind));
}

} // namespace tavrin::state
