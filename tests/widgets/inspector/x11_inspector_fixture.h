#pragma once

// The opening the inspector's X11 checks share: skipped unless their check
// runs them under Xvfb, the task sections registered, a real window shown
// and active, and the outside tools they drive found.
#include "widgets/inspector/inspector_fixture.h"

#include "widgets/inspector/task_sections.h"

#include "support/x11_tools.h"

#include <QApplication>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace tavrin::test {

class X11InspectorTest : public InspectorTest {
protected:
    // The environment variable that must be "1", the check that sets it,
    // and the programs the test runs.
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
        InspectorTest::SetUp();
        widgets::inspector::registerTaskSections();
        host->setGeometry(100, 100, 1000, 700);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        QApplication::setActiveWindow(host);
    }

    void TearDown() override
    {
        if (!host)
            return;
        using IS = widgets::inspector::InspectorSection;
        for (IS section : {IS::checklist, IS::timeLog, IS::subtasks, IS::comments, IS::taskStack, IS::board, IS::recurrence,
                           IS::collection, IS::voice, IS::attachments})
            widgets::inspector::setSectionMaker(section, nullptr);
        InspectorTest::TearDown();
    }

    static void xdotool(const QStringList& args) { test::xdotool(args); }

    static void clickAt(QPoint at) { test::xClickAt(at); }

    static QString sqlite(const QString& file, const QString& sql) { return test::sqliteRead(file, sql); }
};

} // namespace tavrin::test
