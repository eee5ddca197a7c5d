#pragma once

// Keeps the display from blanking while something plays: a hold on the
// session's screen saver (the freedesktop ScreenSaver service over D-Bus).
// Without a session bus or the service, holding does nothing.

#include <QString>

namespace tavrin::desktop {

class ScreenAwake {
public:
    explicit ScreenAwake(QString reason);
    ~ScreenAwake();
    ScreenAwake(const ScreenAwake&) = delete;
    ScreenAwake& operator=(const ScreenAwake&) = delete;

    // Holds or lets go; repeating either changes nothing.
    void hold(bool on);
    bool holding() const { return m_cookie != 0; }

private:
    QString m_reason;
    quint32 m_cookie = 0;
};

} // namespace tavrin::desktop
