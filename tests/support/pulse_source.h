#pragma once

// A private PulseAudio daemon for the recorder checks: its sockets under a
// temporary folder, one source as the default microphone (and no other, so
// that nothing takes over a recording when it goes), and
// PULSE_SERVER pointed at it for this process and its children. Start it
// before anything in the process opens the sound server. It ends itself once
// idle, so a crashed test leaves none behind.
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <utility>

namespace tavrin::test {

class PulseSource {
public:
    PulseSource() = default;
    PulseSource(const PulseSource&) = delete;
    PulseSource& operator=(const PulseSource&) = delete;
    ~PulseSource() { end(); }

    // Why the checks cannot run here, or "" when they can.
    static QString missing()
    {
        for (const char* tool : {"pulseaudio", "pactl", "ffprobe"}) {
            if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty())
                return QString::fromUtf8(tool) + QStringLiteral(" is missing (scripts/setup)");
        }
        return {};
    }

    // Starts the daemon and the microphone; "" or what went wrong.
    QString begin()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=10"),
                        QStringLiteral("--disable-shm=true"), QStringLiteral("--use-pid-file=false"),
                        QStringLiteral("--log-target=stderr"),
                        QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        if (!m_daemon.waitForStarted(5000))
            return QStringLiteral("pulseaudio did not start");
        m_server = QStringLiteral("unix:") + socket;
        qputenv("PULSE_SERVER", m_server.toUtf8());
        QDeadlineTimer deadline(10000);
        while (!pactl({QStringLiteral("info")})) {
            if (deadline.hasExpired() || m_daemon.waitForFinished(50))
                return QStringLiteral("pulseaudio did not answer: ") + m_output + QString::fromUtf8(m_daemon.readAll());
        }
        return addMicrophone() ? QString() : QStringLiteral("no microphone: ") + m_output;
    }

    // The microphone: a source remapped from a null sink's monitor (Qt lists
    // no monitors; PulseAudio's sine source runs far slower than real time).
    bool addMicrophone()
    {
        if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=tavrin_out"), QStringLiteral("rate=44100")}))
            return false;
        m_modules = {m_output.trimmed()};
        if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                    QStringLiteral("source_name=tavrin_mic"), QStringLiteral("master=tavrin_out.monitor")}))
            return false;
        m_modules.prepend(m_output.trimmed());
        return pactl({QStringLiteral("set-default-source"), QStringLiteral("tavrin_mic")});
    }

    // The microphone is unplugged, and nothing is left to fall back to.
    bool removeMicrophone()
    {
        if (m_modules.isEmpty())
            return false;
        bool ok = true;
        for (const QString& module : std::exchange(m_modules, {}))
            ok = pactl({QStringLiteral("unload-module"), module}) && ok;
        return ok;
    }

    // White noise into the microphone for up to half a minute (bounded, so
    // a crashed test does not keep the daemon alive).
    bool playNoise()
    {
        m_noise.start(QStringLiteral("timeout"),
                      {QStringLiteral("30"), QStringLiteral("pacat"), QStringLiteral("--raw"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                       QStringLiteral("--device=tavrin_out"), QStringLiteral("/dev/urandom")});
        return m_noise.waitForStarted(5000);
    }

    void end()
    {
        if (m_noise.state() != QProcess::NotRunning) {
            m_noise.kill();
            m_noise.waitForFinished(2000);
        }
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
            m_daemon.waitForFinished(1000);
        }
        if (!m_server.isEmpty())
            qunsetenv("PULSE_SERVER");
        m_server.clear();
    }

private:
    bool pactl(const QStringList& args)
    {
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("pactl"), args);
        const bool ok = run.waitForFinished(5000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
        m_output = QString::fromUtf8(run.readAll());
        return ok;
    }

    // Short and without blanks: it names the socket in a module argument.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/tavrin-pulse-XXXXXX")};
    QProcess m_daemon;
    QProcess m_noise;
    QString m_server;
    QStringList m_modules;
    QString m_output;
};

// One daemon for a whole suite. A suite that needs more than the daemon's own
// tools names what is missing in a static `alsoMissing()`.
template <class Suite>
class PulseTest : public ::testing::Test {
protected:
    static QString alsoMissing() { return {}; }

    static void SetUpTestSuite()
    {
        skipWhy = PulseSource::missing();
        if (skipWhy.isEmpty())
            skipWhy = Suite::alsoMissing();
        if (!skipWhy.isEmpty())
            return;
        pulse = new PulseSource();
        const QString error = pulse->begin();
        if (!error.isEmpty()) {
            failWhy = error;
            delete pulse;
            pulse = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete pulse;
        pulse = nullptr;
    }
    void SetUp() override
    {
        if (!skipWhy.isEmpty())
            GTEST_SKIP() << skipWhy.toStdString();
        ASSERT_TRUE(pulse) << failWhy.toStdString();
        ASSERT_TRUE(dir.isValid());
    }

    static inline QString skipWhy;
    static inline QString failWhy;
    static inline PulseSource* pulse = nullptr;
    QTemporaryDir dir;
};

} // namespace tavrin::test
