// Real pointer presses on the inspector, made by xdotool on a real X server:
// a press on the panel or the empty column below its sections leaves the
// keyboard focus in the notes or in a field's value, and the value is saved
// by the press (read back with sqlite3). Offscreen events give no focus on
// a press, which is why these run under Xvfb, by the inspector_x11_focus
// check that sets TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "widgets/inspector/x11_inspector_fixture.h"

#include "state/repository/task_repository.h"
#include "widgets/inspector/description_editor.h"
#include "widgets/inspector/inspector_panel.h"
#include "widgets/inspector/notes_sections.h"

#include <QLineEdit>
#include <QScrollArea>

namespace tavrin::widgets::inspector {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11InspectorFocus : public test::X11InspectorTest {
protected:
    QString flag() const override { return s("TAVRIN_X11_CLICKS"); }
    QString check() const override { return s("inspector_x11_focus"); }
    QStringList tools() const override { return {s("xdotool"), s("sqlite3")}; }

    void SetUp() override
    {
        test::X11InspectorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        registerInspectorViews();
        put(s("t"), at(9), at(10));
        wait(repo->setProperty(s("t"), s("weight"), s("12")));
        panel = open(s("t"), 1000);
        ASSERT_TRUE(test::waitUntil([&] {
            settle(panel);
            notes = panel->findChild<DescriptionEditor*>();
            fields = panel->findChild<PropertiesRow*>();
            return notes && notes->field()->isVisible() && fields && fields->valueField(s("weight"));
        }));
    }

    QString read(const char* sql) { return sqlite(dbPath(), s(sql)); }
    // The places a press must leave the focus alone: the header's colour
    // bar, the column's margin beside the notes, and the empty column under
    // the last section.
    QList<QPoint> pressPlaces() const
    {
        auto* area = panel->findChild<QScrollArea*>();
        QWidget* column = area->widget();
        const QPoint beside = notes->mapTo(column, QPoint(0, notes->height() / 2)) - QPoint(6, 0);
        return {panel->mapToGlobal(QPoint(13, 26)), column->mapToGlobal(beside),
                area->viewport()->mapToGlobal(QPoint(area->viewport()->width() / 2, area->viewport()->height() - 8))};
    }

    InspectorPanel* panel = nullptr;
    DescriptionEditor* notes = nullptr;
    PropertiesRow* fields = nullptr;
};

TEST_F(X11InspectorFocus, PressesOnThePanelLeaveTheFocusInTheNotes)
{
    QTextEdit* field = notes->field();
    clickAt(field->mapToGlobal(QPoint(40, field->height() / 2)));
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); })) << "the click did not focus the notes";
    xdotool({s("type"), s("--delay"), s("30"), s("one")});
    for (const QPoint& at : pressPlaces()) {
        clickAt(at);
        test::drainEvents(50);
        EXPECT_TRUE(field->hasFocus()) << "a press at " << at.x() << "," << at.y() << " took the focus to "
                                       << (QApplication::focusWidget()
                                               ? QApplication::focusWidget()->metaObject()->className()
                                               : "nothing");
    }
    // Typing goes on in the notes.
    xdotool({s("type"), s("--delay"), s("30"), s(" two")});
    EXPECT_TRUE(test::waitUntil([&] { return read("SELECT description FROM task_blocks WHERE id = 't';") == s("one two"); }))
        << "sqlite3 reads: " << read("SELECT description FROM task_blocks WHERE id = 't';").toStdString();
}

TEST_F(X11InspectorFocus, APressOnThePanelSavesAFieldsValueAndLeavesTheFocusInIt)
{
    QLineEdit* value = fields->valueField(s("weight"));
    const QList<QPoint> places = pressPlaces();
    int n = 13;
    for (const QPoint& at : places) {
        clickAt(value->mapToGlobal(QPoint(value->width() / 2, value->height() / 2)));
        ASSERT_TRUE(test::waitUntil([&] { return value->hasFocus(); })) << "the click did not focus the value";
        xdotool({s("key"), s("ctrl+a")});
        const QString typed = QString::number(n++);
        xdotool({s("type"), s("--delay"), s("30"), typed});
        clickAt(at);
        EXPECT_TRUE(test::waitUntil([&] {
            return read("SELECT properties_json FROM task_blocks WHERE id = 't';").contains(typed);
        })) << "a press at " << at.x() << "," << at.y() << " saved nothing; sqlite3 reads: "
            << read("SELECT properties_json FROM task_blocks WHERE id = 't';").toStdString();
        EXPECT_TRUE(value->hasFocus()) << "a press at " << at.x() << "," << at.y() << " took the focus";
    }
}

} // namespace
} // namespace tavrin::widgets::inspector
