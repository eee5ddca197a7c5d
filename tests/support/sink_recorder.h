#pragma once

// Records what the private sound server's default sink plays (parec of the
// monitor of "tavrin_out", see pulse_source.h) and gives its RMS level in dB
// as sox measures it.

#include "support/pulse_source.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tavrin::test {

class SinkRecorder {
public:
    explicit SinkRecorder(QString folder) : m_file(QDir(folder).filePath(QStringLiteral("sink.raw"))) {}

    // The RMS level in dB of what the default sink played while `act` ran
    // and for `listenMs` after.
    double levelDuring(const std::function<void()>& act, int listenMs)
    {
        if (!record(act, listenMs))
            return NAN;
        QProcess sox;
        sox.start(QStringLiteral("sox"), {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                                          QStringLiteral("22050"), QStringLiteral("-e"), QStringLiteral("signed"),
                                          QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"),
                                          QStringLiteral("1"), m_file, QStringLiteral("-n"), QStringLiteral("stats")});
        sox.waitForFinished(10000);
        const QString stats = QString::fromUtf8(sox.readAllStandardError());
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("RMS lev dB\\s+(\\S+)")).match(stats);
        if (!m.hasMatch())
            return NAN;
        const QString value = m.captured(1);
        return value == QStringLiteral("-inf") ? -INFINITY : value.toDouble();
    }

    // The same span as 16-bit mono samples at 22050 Hz; empty on failure.
    QByteArray samplesDuring(const std::function<void()>& act, int listenMs)
    {
        if (!record(act, listenMs))
            return {};
        QFile raw(m_file);
        return raw.open(QIODevice::ReadOnly) ? raw.readAll() : QByteArray();
    }

private:
    bool record(const std::function<void()>& act, int listenMs)
    {
        QFile::remove(m_file);
        QProcess parec;
        parec.setStandardOutputFile(m_file);
        parec.start(QStringLiteral("parec"),
                    {QStringLiteral("--device=tavrin_out.monitor"), QStringLiteral("--format=s16le"),
                     QStringLiteral("--rate=22050"), QStringLiteral("--channels=1"), QStringLiteral("--raw"),
                     QStringLiteral("--latency-msec=20")});
        if (!parec.waitForStarted(5000))
            return false;
        // Recording has begun once the monitor's first bytes have arrived.
        if (!test::waitUntil([&] { return QFileInfo(m_file).size() > 0; }, 8000))
            return false;
        act();
        test::drainEvents(listenMs);
        const bool stillRunning = parec.state() == QProcess::Running;
        parec.terminate();
        parec.waitForFinished(3000);
        if (QFileInfo(m_file).size() < 2000) {
            ADD_FAILURE() << "parec recorded " << QFileInfo(m_file).size() << " bytes, running " << stillRunning
                          << " exit " << parec.exitCode() << ": " << parec.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    QString m_file;
};

// Why the sink checks cannot run here (parec, sox or the daemon missing),
// or "" when they can.
inline QString sinkToolsMissing()
{
    for (const char* tool : {"parec", "sox"}) {
        if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty())
            return QString::fromUtf8(tool) + QStringLiteral(" is missing (scripts/setup)");
    }
    return PulseSource::missing();
}

// Starts the daemon with its null sink as the default output: "" or what
// went wrong. Before anything in the process opens the sound server.
inline QString beginSinkChecks(PulseSource& pulse)
{
    if (const QString error = pulse.begin(); !error.isEmpty())
        return error;
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("tavrin_out")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return QStringLiteral("pactl set-default-sink failed");
    return {};
}

} // namespace tavrin::test
