// A checklist step typed and ticked by xdotool in a real window on a real X
// server, read back with sqlite3: run by the inspector_x11_checklist check
// under Xvfb, which sets TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "widgets/inspector/inspector_fixture.h"

#include "widgets/inspector/checklist_section.h"
#include "widgets/inspector/task_sections.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>

namespace tavrin::widgets::inspector {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11Checklist : public test::InspectorTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("TAVRIN_X11_CLICKS") != s("1"))
            GTEST_SKIP() << "runs under Xvfb as inspector_x11_checklist";
        ASSERT_FALSE(QStandardPaths::findExecutable(s("xdotool")).isEmpty()) << "xdotool is missing (scripts/setup)";
        ASSERT_FALSE(QStandardPaths::findExecutable(s("sqlite3")).isEmpty()) << "sqlite3 is missing (scripts/setup)";
        InspectorTest::SetUp();
        registerTaskSections();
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
        using IS = InspectorSection;
        for (IS section : {IS::checklist, IS::timeLog, IS::subtasks, IS::comments, IS::taskStack, IS::board, IS::recurrence,
                            IS::collection, IS::voice, IS::attachments})
            setSectionMaker(section, nullptr);
        InspectorTest::TearDown();
    }
    static void xdotool(const QStringList& args)
    {
        QProcess run;
        run.start(s("xdotool"), args);
        ASSERT_TRUE(run.waitForFinished(10000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }
    static void clickAt(QPoint at)
    {
        xdotool({s("mousemove"), QString::number(at.x()), QString::number(at.y()), s("sleep"), s("0.2"), s("click"),
                 s("1"), s("sleep"), s("0.2")});
    }
    static QString sqlite(const QString& file, const QString& sql)
    {
        QProcess run;
        run.start(s("sqlite3"), {file, sql});
        run.waitForFinished(10000);
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }
};

TEST_F(X11Checklist, AStepTypedWithEnterAndTickedByItsBoxIsStoredDone)
{
    put(s("t"), at(9), at(10));
    InspectorPanel* panel = open(s("t"), 1000);
    ChecklistSection* list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return (list = panel->findChild<ChecklistSection*>()) != nullptr && list->addField()->isVisible();
    }));
    QLineEdit* field = list->addField();
    clickAt(field->mapToGlobal(QPoint(field->width() / 2, field->height() / 2)));
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); })) << "the click did not focus the field";
    xdotool({s("type"), s("--delay"), s("20"), s("Buy milk")});
    xdotool({s("key"), s("Return")});
    const QString read = s("SELECT checklist_json FROM task_blocks WHERE id = 't';");
    ASSERT_TRUE(test::waitUntil([&] { return sqlite(dbPath(), read).contains(s("\"Buy milk\"")); }))
        << "sqlite3 reads: " << sqlite(dbPath(), read).toStdString();
    QString id;
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        list->refreshNow();
        if (list->items().size() == 1)
            id = list->items().front().id;
        return !id.isEmpty() && list->hit(s("tick:") + id);
    }));
    const QRectF box = list->hit(s("tick:") + id)->rect;
    clickAt(list->mapToGlobal(box.center().toPoint()));
    EXPECT_TRUE(test::waitUntil([&] { return sqlite(dbPath(), read).contains(s("\"done\":true")); }))
        << "sqlite3 reads: " << sqlite(dbPath(), read).toStdString();
}

} // namespace
} // namespace tavrin::widgets::inspector
