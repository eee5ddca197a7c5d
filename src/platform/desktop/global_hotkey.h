#pragma once

// System-wide hotkeys. On an X11 session they are passive key grabs on the
// root window (one per lock-key variant, so NumLock and CapsLock do not get
// in the way), answered from the native event stream; elsewhere the service
// is absent and says so.

#include <QString>

#include <functional>
#include <memory>

namespace tavrin::desktop {

struct Hotkey {
    // A Latin-1 key symbol (lower case letters: 'n' is the N key).
    quint32 keysym = 0;
    bool control = false;
    bool alt = false;
    bool shift = false;
};

class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys();
    // Calls onKeyDown (on the UI thread) whenever the key is pressed
    // anywhere. Throws with the reason when the key cannot be had.
    virtual void registerHotkey(const Hotkey& key, std::function<void()> onKeyDown) = 0;
    // Releases every key this process holds; never throws.
    virtual void unregisterAll() = 0;

    // The service of this session: X11 on the "xcb" platform with a live
    // display connection, else the absent one. Made at first use.
    static GlobalHotkeys& instance();
    // Replaces the process-wide service (tests); null: decided again.
    static void install(std::unique_ptr<GlobalHotkeys> service);
};

// Refuses every registration with the given reason.
class AbsentHotkeys final : public GlobalHotkeys {
public:
    explicit AbsentHotkeys(QString reason) : m_reason(std::move(reason)) {}
    void registerHotkey(const Hotkey& key, std::function<void()> onKeyDown) override;
    void unregisterAll() override {}

private:
    QString m_reason;
};

} // namespace tavrin::desktop
