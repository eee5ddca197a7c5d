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
#include <QStringList>

namespace tavrin::test {

class X11InspectorTest : public X11Check<InspectorTest> {
protected:
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        widgets::inspector::registerTaskSections();
        host->setGeometry(100, 100, 1000, 700);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        QApplication::setActiveWindow(host);
    }

    void TearDown() override
    {
        if (ready()) {
            using IS = widgets::inspector::InspectorSection;
            for (IS section : {IS::checklist, IS::timeLog, IS::subtasks, IS::comments, IS::taskStack, IS::board,
                               IS::recurrence, IS::collection, IS::voice, IS::attachments})
                widgets::inspector::setSectionMaker(section, nullptr);
        }
        X11Check::TearDown();
    }

    static void xdotool(const QStringList& args) { test::xdotool(args); }

    static void clickAt(QPoint at) { test::xClickAt(at); }

    static QString sqlite(const QString& file, const QString& sql) { return test::sqliteRead(file, sql); }
};

} // namespace tavrin::test
