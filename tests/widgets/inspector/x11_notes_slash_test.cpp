// A "/" typed into the notes by the X server's own keyboard, in the
// inspector over a real database (read back with sqlite3): at a line start
// it asks for a block kind, and the chosen heading is stored first on the
// page with the "/" gone; inside a line it is plain text. Run by the
// inspector_x11_notes_slash check under Xvfb, which sets TAVRIN_X11_CLICKS;
// skipped in the offscreen suite. The kind picker is the app's own, answered
// with Enter on its first row ("Title & text").
#include "widgets/inspector/x11_inspector_fixture.h"

#include "widgets/common/pickers.h"
#include "widgets/inspector/description_editor.h"
#include "widgets/inspector/inspector_panel.h"
#include "widgets/palette/block_kind_picker.h"
#include "widgets/palette/palette_shell.h"

#include <QTextEdit>

namespace tavrin::widgets::inspector {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11NotesSlash : public test::X11InspectorTest {
protected:
    QString flag() const override { return s("TAVRIN_X11_CLICKS"); }
    QString check() const override { return s("inspector_x11_notes_slash"); }
    QStringList tools() const override { return {s("xdotool"), s("sqlite3")}; }

    void SetUp() override
    {
        test::X11InspectorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        registerInspectorViews();
        m_previous = setBlockKindPicker([this](QWidget* context) {
            ++asked;
            return palette::showBlockKindPicker(context);
        });
    }
    void TearDown() override
    {
        setBlockKindPicker(std::move(m_previous));
        test::X11InspectorTest::TearDown();
    }

    // The notes field of task "t", focused by a click.
    QTextEdit* focusedNotes()
    {
        put(s("t"), at(9), at(10));
        InspectorPanel* panel = open(s("t"), 1000);
        DescriptionEditor* editor = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            settle(panel);
            return (editor = panel->findChild<DescriptionEditor*>()) != nullptr && editor->field()->isVisible();
        }));
        if (!editor)
            return nullptr;
        QTextEdit* field = editor->field();
        clickAt(field->mapToGlobal(QPoint(40, field->height() / 2)));
        EXPECT_TRUE(test::waitUntil([&] { return field->hasFocus(); })) << "the click did not focus the notes";
        return field->hasFocus() ? field : nullptr;
    }
    QString read(const char* column) { return sqlite(dbPath(), s("SELECT %1 FROM task_blocks WHERE id = 't';").arg(s(column))); }

    int asked = 0;

private:
    BlockKindPicker m_previous;
};

TEST_F(X11NotesSlash, ASlashAtALineStartStoresTheChosenHeadingFirstWithoutTheSlash)
{
    QTextEdit* field = focusedNotes();
    ASSERT_NE(field, nullptr);
    xdotool({s("type"), s("--delay"), s("40"), s("Plan")});
    xdotool({s("key"), s("Return")});
    xdotool({s("type"), s("/")});
    ASSERT_TRUE(test::waitUntil([&] { return palette::paletteOverlayOf(field->window()) != nullptr; }))
        << "no kind picker opened";
    test::drainEvents(100);
    xdotool({s("key"), s("Return")});
    ASSERT_TRUE(test::waitUntil([&] { return read("page_blocks_json").contains(s("\"heading\"")); }))
        << "sqlite3 reads: " << read("page_blocks_json").toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(test::waitUntil([&] { return read("description") == s("Plan"); }))
        << "sqlite3 reads: " << read("description").toStdString();
    EXPECT_FALSE(field->toPlainText().contains(u'/'));
}

TEST_F(X11NotesSlash, ASlashInsideALineIsPlainText)
{
    QTextEdit* field = focusedNotes();
    ASSERT_NE(field, nullptr);
    xdotool({s("type"), s("--delay"), s("40"), s("a/b")});
    ASSERT_TRUE(test::waitUntil([&] { return read("description") == s("a/b"); }))
        << "sqlite3 reads: " << read("description").toStdString();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(read("page_blocks_json").contains(s("\"heading\"")));
}

} // namespace
} // namespace tavrin::widgets::inspector
