#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tavrin::test {

// Points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME at a fresh temporary folder
// for the life of the object, so that nothing a test writes reaches the real
// user's folders.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString dataHome() const;
    // The app's own support folder under the temporary data home.
    QString appSupport() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldData, m_oldConfig;
};

// Sets TZ for the life of the object and re-reads the zone rules.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz);
    ~ScopedTimeZone();

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace tavrin::test
