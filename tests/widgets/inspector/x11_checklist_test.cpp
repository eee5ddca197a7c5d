// A checklist step typed and ticked by xdotool in a real window on a real X
// server, read back with sqlite3: run by the inspector_x11_checklist check
// under Xvfb, which sets TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "widgets/inspector/x11_inspector_fixture.h"

#include "widgets/inspector/checklist_section.h"
#include "widgets/inspector/task_sections.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>

namespace tavrin::widgets::inspector {
namespace {

// Types a step into the checklist's add field, then ticks it, and checks each result in the task's
// checklist_json column. The tick depends on the first half: the step's id is made by the app, so
// it has to be read from the refreshed list before its box can be found and clicked.
QString s(const char* text) { return QString::fromUtf8(text); }

class X11Checklist : public test::X11InspectorTest {
protected:
    QString flag() const override { return s("TAVRIN_X11_CLICKS"); }
    QString check() const override { return s("inspector_x11_checklist"); }
    QStringList tools() const override { return {s("xdotool"), s("sqlite3")}; }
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
    // xdotool types into whatever has the focus, so typing must wait for it.
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); })) << "the click did not focus the field";
    xdotool({s("type"), s("--delay"), s("20"), s("Buy milk")});
    xdotool({s("key"), s("Return")});
    const QString read = s("SELECT checklist_json FROM task_blocks WHERE id = 't';");
    // The quotes in the pattern demand the whole text as one value; "Buy mil" would not match.
    ASSERT_TRUE(test::waitUntil([&] { return sqlite(dbPath(), read).contains(s("\"Buy milk\"")); }))
        << "sqlite3 reads: " << sqlite(dbPath(), read).toStdString();
    QString id;
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        list->refreshNow();
        if (list->items().size() == 1)
            id = list->items().front().id;
        // The box is looked up by a name built from the id: for an id of "a1" it would be
        // "tick:a1". Waiting for the hit as well makes sure the row is laid out before its
        // rectangle is used.
        return !id.isEmpty() && list->hit(s("tick:") + id);
    }));
    const QRectF box = list->hit(s("tick:") + id)->rect;
    clickAt(list->mapToGlobal(box.center().toPoint()));
    // The list has just one step, so a "done":true anywhere in the column belongs to it.
    EXPECT_TRUE(test::waitUntil([&] { return sqlite(dbPath(), read).contains(s("\"done\":true")); }))
        << "sqlite3 reads: " << sqlite(dbPath(), read).toStdString();
}

} // namespace
} // namespace tavrin::widgets::inspector
