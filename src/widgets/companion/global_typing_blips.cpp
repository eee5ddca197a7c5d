#include "widgets/companion/global_typing_blips.h"

#include "platform/base/async.h"
#include "state/companion/companion_sfx.h"
#include "widgets/common/input_tap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace tavrin::widgets {

GlobalTypingBlips::GlobalTypingBlips(QObject* parent, std::function<void()> blip)
    : QObject(parent), m_blip(blip ? std::move(blip) : std::function<void()>([] {
          fireAndLog(QStringLiteral("a typing blip"), state::CompanionSfx::instance().typing());
      }))
{
    InputTap::add(this, [this](QObject* receiver, QEvent* event) {
        if (event->type() == QEvent::KeyPress)
            _onKey(receiver, *static_cast<QKeyEvent*>(event));
        return false;
    });
}

GlobalTypingBlips::~GlobalTypingBlips() { InputTap::remove(this); }

bool GlobalTypingBlips::_someoneIsTyping(const QWidget* focus)
{
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        if (!w->testAttribute(Qt::WA_InputMethodEnabled))
            continue;
        // Qt's fields and ours name it so; a widget without it is writable.
        const QVariant readOnly = w->property("readOnly");
        if (!readOnly.isValid() || !readOnly.toBool())
            return true;
    }
    return false;
}

bool GlobalTypingBlips::_makesText(const QKeyEvent& key)
{
    if (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete)
        return true;
    const QString text = key.text();
    for (const QChar c : text) {
        if (c.isPrint())
            return true;
    }
    return false;
}

bool GlobalTypingBlips::_onKey(QObject* receiver, const QKeyEvent& key)
{
    if (key.isAutoRepeat())
        return false;
    // The key reaches the window first and may climb to the focus widget's
    // parents after it: only its delivery to the focus widget counts. The
    // window's own focus, as a window that was never activated (no window
    // manager) still types into its field.
    auto* target = qobject_cast<QWidget*>(receiver);
    QWidget* focus = target ? target->window()->focusWidget() : nullptr;
    if (!focus || target != focus)
        return false;
    if (!_someoneIsTyping(focus) || !_makesText(key))
        return false;
    m_blip();
    return false;
}

} // namespace tavrin::widgets
