#pragma once

// The outside programs the X11 checks drive: xdotool for the pointer and
// keys, sqlite3 to read back what the app stored.
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tavrin::test {

inline void xdotool(const QStringList& args)
{
    QProcess run;
    run.start(QStringLiteral("xdotool"), args);
    ASSERT_TRUE(run.waitForFinished(10000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
}

// `clicks` clicks `delayMs` apart at a screen point, with a pause either side.
inline void xClickAt(QPoint global, int clicks = 1, int delayMs = 100)
{
    const auto n = [](int value) { return QString::number(value); };
    xdotool({QStringLiteral("mousemove"), n(global.x()), n(global.y()), QStringLiteral("sleep"), QStringLiteral("0.2"),
             QStringLiteral("click"), QStringLiteral("--repeat"), n(clicks), QStringLiteral("--delay"), n(delayMs),
             QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2")});
}

// What sqlite3 prints for the statement, trimmed.
inline QString sqliteRead(const QString& file, const QString& sql)
{
    QProcess run;
    run.start(QStringLiteral("sqlite3"), {file, sql});
    run.waitForFinished(10000);
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

} // namespace tavrin::test
