#pragma once

// A soft blip for each key that types into a text field: it hears keys on
// the app-wide input tap, before any filter or the focus widget, and never
// consumes one.

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

namespace tavrin::widgets {

class GlobalTypingBlips : public QObject {
    Q_OBJECT

public:
    // Null: the companion's typing blip.
    explicit GlobalTypingBlips(QObject* parent = nullptr, std::function<void()> blip = nullptr);
    ~GlobalTypingBlips() override;

    // A field of ours or of Qt's that takes text and is not read-only holds
    // the focus, or is an ancestor of the widget that does.
    static bool _someoneIsTyping(const QWidget* focus);
    // Backspace, Delete, or a key whose text is printable.
    static bool _makesText(const QKeyEvent& key);

    // Always false: the key goes on to its widget.
    bool _onKey(QObject* receiver, const QKeyEvent& key);

private:
    std::function<void()> m_blip;
};

} // namespace tavrin::widgets
