/*
 * Swaps environment variables for the life of an object: the constructor saves the old values and
 * sets new ones, and the destructor puts the old ones back. Objects that overlap must end in
 * reverse order of creation, or the last to end restores a value that is not the original.
 */
#include "support/test_env.h"

#include <QDir>

#include <cstdlib>
#include <ctime>

namespace tavrin::test {
namespace {

void setOrUnset(const char* name, const QByteArray& value)
{
    // Null stands for a variable that was not set, which differs from one set to an empty string.
    if (value.isNull())
        unsetenv(name);
    else
        setenv(name, value.constData(), 1);
}

} // namespace

TempHome::TempHome()
    : m_oldHome(qgetenv("HOME")), m_oldData(qgetenv("XDG_DATA_HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
{
    if (!qEnvironmentVariableIsSet("HOME"))
        m_oldHome = QByteArray();
    if (!qEnvironmentVariableIsSet("XDG_DATA_HOME"))
        m_oldData = QByteArray();
    if (!qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
        m_oldConfig = QByteArray();
    // Only the config folder is created here; the data folder is just named.
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    setenv("HOME", QFile::encodeName(m_dir.path()).constData(), 1);
    setenv("XDG_DATA_HOME", QFile::encodeName(dataHome()).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")).constData(), 1);
}

TempHome::~TempHome()
{
    // The temporary folder still exists here, since members are destroyed after this body.
    setOrUnset("HOME", m_oldHome);
    setOrUnset("XDG_DATA_HOME", m_oldData);
    setOrUnset("XDG_CONFIG_HOME", m_oldConfig);
}

QString TempHome::dataHome() const
{
    return m_dir.path() + QStringLiteral("/data");
}

QString TempHome::appSupport() const
{
    return dataHome() + QStringLiteral("/Tavrin Pro");
}

ScopedTimeZone::ScopedTimeZone(const char* tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
{
    setenv("TZ", tz, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_had)
        setenv("TZ", m_old.constData(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace tavrin::test
