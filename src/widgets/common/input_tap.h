#pragma once

// App-wide listeners that hear every key and pointer event before any event
// filter or widget does, whatever an overlay filters for itself: the typing
// blips and the idle clock's watcher. They run first in the application
// object's notify (TavrinApplication); under a plain QApplication they fall
// back to an application event filter, which filters installed after it
// run before.
//
//   InputTap::add(this, [this](QObject* receiver, QEvent* event) { return onInput(receiver, event); });

#include <QApplication>

#include <functional>

namespace tavrin::widgets {

class InputTap {
public:
    // True takes the event: nothing after the listener sees it.
    using Listener = std::function<bool(QObject* receiver, QEvent* event)>;

    // Hears until the owner goes or remove() is called; later listeners
    // hear after earlier ones.
    static void add(QObject* owner, Listener listener);
    static void remove(QObject* owner);

    // Key presses, presses, moves, hovers and the wheel; nothing else is
    // passed on to the listeners.
    static bool isTapped(QEvent::Type type);
    // Runs the listeners over one event; whether one took it.
    static bool hear(QObject* receiver, QEvent* event);
    // Whether the application object runs the listeners itself.
    static bool heardByApplication();
};

// The application object of the program and the test programs.
class TavrinApplication : public QApplication {
    Q_OBJECT

public:
    TavrinApplication(int& argc, char** argv);
    ~TavrinApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tavrin::widgets
