#pragma once

// The outside programs the X11 checks drive: xdotool for the pointer and
// keys, sqlite3 to read back what the app stored.
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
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

namespace tavrin::test {

// A fixture's X11 form: skipped unless the CTest entry that runs it under
// Xvfb set its variable, the programs it drives found, and the fixture's
// own tear-down run only when its set-up did.
template <typename Base>
class X11Check : public Base {
protected:
    // The variable that must be "1", the CTest entry that sets it, and the
    // programs the test runs.
    virtual QString flag() const = 0;
    virtual QString check() const = 0;
    virtual QStringList tools() const { return {QStringLiteral("xdotool")}; }

    void SetUp() override
    {
        if (qEnvironmentVariable(flag().toUtf8().constData()) != QStringLiteral("1"))
            GTEST_SKIP() << "runs under Xvfb as " << check().toStdString();
        for (const QString& tool : tools())
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
                << tool.toStdString() << " is missing (scripts/setup)";
        Base::SetUp();
        m_setUp = true;
    }
    void TearDown() override
    {
        if (m_setUp)
            Base::TearDown();
    }
    // Whether the fixture's own set-up ran (its tear-down is due).
    bool ready() const { return m_setUp; }

private:
    bool m_setUp = false;
};

} // namespace tavrin::test
