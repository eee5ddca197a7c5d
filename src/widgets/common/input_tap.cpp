/*
 * Runs key and pointer events past a process-wide list of listeners, in the order they were added,
 * until one takes the event. Events arrive through TavrinApplication::notify() or, without that
 * application object, through a FallbackFilter that add() installs. The applicationHears() flag
 * chooses between the two, so that both do not hear the same delivery.
 */
#include "widgets/common/input_tap.h"

#include "platform/base/debug_log.h"

#include <QPointer>
#include <QThread>

#include <utility>
#include <vector>

namespace tavrin::widgets {

namespace {

struct Entry {
    QPointer<QObject> owner;
    InputTap::Listener listener;
};

// Built at first use, so it is ready even for a caller that runs during static initialization.
std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

bool& applicationHears()
{
    static bool hears = false;
    return hears;
}

// Under a plain QApplication: an ordinary application filter.
class FallbackFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return InputTap::hear(watched, event); }
};

QPointer<FallbackFilter>& fallback()
{
    // The filter is a child of qApp and goes with it; the pointer then turns null and a later
    // application can get a new one.
    static QPointer<FallbackFilter> filter;
    return filter;
}

void dropGone()
{
    auto& list = entries();
    std::erase_if(list, [](const Entry& e) { return !e.owner; });
}

} // namespace

void InputTap::add(QObject* owner, Listener listener)
{
    if (!owner || !listener)
        return;
    dropGone();
    entries().push_back({owner, std::move(listener)});
    // Qt clears the QPointers to an object before it emits destroyed, so dropGone() already sees
    // this owner as gone.
    QObject::connect(owner, &QObject::destroyed, [] { dropGone(); });
    if (!applicationHears() && qApp && !fallback()) {
        fallback() = new FallbackFilter(qApp);
        qApp->installEventFilter(fallback());
    }
}

void InputTap::remove(QObject* owner)
{
    std::erase_if(entries(), [owner](const Entry& e) { return !e.owner || e.owner == owner; });
}

bool InputTap::isTapped(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove: return true;
    default: return false;
    }
}

bool InputTap::hear(QObject* receiver, QEvent* event)
{
    if (!receiver || !event || !isTapped(event->type()) || entries().empty())
        return false;
    // notify() also runs in other threads for the objects living there; listeners are called in
    // the application's thread alone.
    if (!qApp || QThread::currentThread() != qApp->thread())
        return false;
    // A copy: a listener may add or remove listeners, or end an owner.
    const std::vector<Entry> now = entries();
    for (const Entry& e : now) {
        // An earlier listener in this same pass may have ended this owner.
        if (!e.owner)
            continue;
        // Qt does not support exceptions passing through its event delivery, so a failing listener
        // is logged and the next one still hears the event.
        try {
            if (e.listener(receiver, event))
                return true;
        } catch (...) {
            debugLine(QStringLiteral("hearing the input"), std::current_exception());
        }
    }
    return false;
}

bool InputTap::heardByApplication() { return applicationHears(); }

TavrinApplication::TavrinApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    applicationHears() = true;
    // A listener added while the base constructor ran may have installed the fallback, which would
    // hear events a second time.
    if (fallback())
        delete fallback().data();
}

TavrinApplication::~TavrinApplication() { applicationHears() = false; }

bool TavrinApplication::notify(QObject* receiver, QEvent* event)
{
    // Returning true reports the event as handled, and no filter or widget receives it.
    if (InputTap::hear(receiver, event))
        return true;
    return QApplication::notify(receiver, event);
}

} // namespace tavrin::widgets

#include "input_tap.moc"
