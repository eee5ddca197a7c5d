#include "shell_fixture.h"
#include "state/repository/repository_fixture.h"

#include "models/time/time_scale.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/common/sheets.h"
#include "widgets/common/shortcuts.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(ShortcutTable, RowsGroupsAndKeyMatching)
{
    const auto& rows = kShortcuts();
    ASSERT_EQ(rows.size(), 24);
    EXPECT_EQ(shortcutGroups(), (QStringList{q("Creating"), q("Editing"), q("Moving"), q("Getting around")}));
    EXPECT_EQ(rows[22].keys, q("Ctrl+\u2212"));
    EXPECT_EQ(rows[12].keys, q("Shift+→"));
    int typingSafe = 0;
    for (const auto& row : rows)
        typingSafe += row.typingSafe;
    EXPECT_EQ(typingSafe, 12);

    const ShortcutEntry& right = rows[10];
    const ShortcutEntry& shiftRight = rows[12];
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QKeyEvent keypad(QEvent::KeyPress, Qt::Key_Right, Qt::KeypadModifier);
    EXPECT_TRUE(right.matches(plain));
    EXPECT_TRUE(right.matches(repeat));
    EXPECT_TRUE(right.matches(keypad));
    EXPECT_FALSE(right.matches(shifted));
    EXPECT_FALSE(right.matches(ctrl)); // a further modifier: no match
    EXPECT_TRUE(shiftRight.matches(shifted));

    QLineEdit field;
    QLineEdit readOnly;
    readOnly.setReadOnly(true);
    QWidget marked;
    marked.setProperty("tavrinEditableText", true);
    QWidget child(&marked);
    EXPECT_FALSE(right.accepts(plain, &field));
    EXPECT_TRUE(right.accepts(plain, &readOnly));
    EXPECT_FALSE(right.accepts(plain, &child));
    EXPECT_TRUE(right.accepts(plain, nullptr));
    // Ctrl+N is not typing-safe: it works from a text field.
    QKeyEvent ctrlN(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(rows[0].accepts(ctrlN, &field));
}

class ShortcutKeys : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        host = std::make_unique<test::ShellHost>(
            std::vector<Override>{state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo))},
            QSize(1200, 630), AsyncValue<bool>::data(true), false);
        host->window.show();
        host->settle();
    }
    void TearDown() override
    {
        host.reset();
        RepoTest::TearDown();
    }
    ProviderContainer& c() { return host->container(); }
    // Key events go to the widget with the focus.
    void press(QWidget* at, Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        at->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : at, key, mods);
    }

    std::unique_ptr<test::ShellHost> host;
};

TEST_F(ShortcutKeys, ShiftRightAtTheHoursZoomMovesTheSelectionFiveHoursAsOneStep)
{
    put(q("a"), at(9), at(10));
    put(q("b"), at(11), at(12));
    c().read(state::timelineViewportProvider.notifier()).zoomToPps(models::zoomPresets()[2].pixelsPerSecond);
    ASSERT_EQ(models::zoomPresets()[2].label, q("Hours"));
    c().read(state::selectionProvider.notifier()).selectMany({q("a"), q("b")});
    press(host->home, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(test::waitUntil([&] { return row(q("a"))->start == at(14); }));
    EXPECT_EQ(row(q("b"))->start, at(16));
    EXPECT_EQ(row(q("b"))->end, at(17));
    EXPECT_EQ(undo->state().undoLabel, q("Move 2 blocks"));
    test::await(undo->undo());
    EXPECT_EQ(row(q("a"))->start, at(9));
    EXPECT_EQ(row(q("b"))->start, at(11));
}

TEST_F(ShortcutKeys, TypedKeysReachATextFieldAndTheTimelineStaysPut)
{
    put(q("a"), at(9), at(10));
    auto* field = new QLineEdit(host->home);
    field->show();
    field->setFocus();
    c().read(state::timelineViewportProvider.notifier()).panByPixels(4000);
    ASSERT_FALSE(c().read(state::timelineViewportProvider).autoFollow);
    c().read(state::selectionProvider.notifier()).selectOnly(q("a"));
    press(field, Qt::Key_T);
    press(field, Qt::Key_Right);
    press(field, Qt::Key_Backspace);
    press(field, Qt::Key_T);
    host->settle();
    EXPECT_EQ(field->text(), q("t"));
    EXPECT_FALSE(c().read(state::timelineViewportProvider).autoFollow);
    EXPECT_EQ(row(q("a"))->start, at(9));
    EXPECT_FALSE(row(q("a"))->deleted);
    // Away from the field, T goes back to today.
    press(host->home, Qt::Key_T);
    EXPECT_TRUE(c().read(state::timelineViewportProvider).autoFollow);
}

TEST_F(ShortcutKeys, DeleteDuplicateEscapeAndTheSheets)
{
    put(q("a"), at(9), at(10));
    put(q("b"), at(11), at(12));
    QStringList opened;
    setSheetOpener(Sheet::quickCapture, [&](QWidget*) { opened.append(q("capture")); });
    setSheetOpener(Sheet::shortcutSheet, [&](QWidget*) { opened.append(q("sheet")); });
    press(host->home, Qt::Key_N, Qt::ControlModifier);
    press(host->home, Qt::Key_F1);
    EXPECT_EQ(opened, (QStringList{q("capture"), q("sheet")}));

    // Ctrl+D with two selected does nothing; with one it selects the copy.
    c().read(state::selectionProvider.notifier()).selectMany({q("a"), q("b")});
    press(host->home, Qt::Key_D, Qt::ControlModifier);
    host->settle();
    EXPECT_EQ(rows().size(), 2);
    c().read(state::selectionProvider.notifier()).selectOnly(q("a"));
    press(host->home, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 3; }));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).ids != QStringList{q("a")}; }));
    const QString copy = c().read(state::selectionProvider).ids.value(0);
    EXPECT_NE(copy, q("a"));

    // A task deleted elsewhere leaves the selection.
    c().read(state::selectionProvider.notifier()).selectMany({q("a"), q("b")});
    test::await(repo->deleteBlocks({q("b")}));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).ids == QStringList{q("a")}; }));

    press(host->home, Qt::Key_Delete);
    ASSERT_TRUE(test::waitUntil([&] { return row(q("a"))->deleted; }));
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());

    c().read(state::gameHubOpenProvider.notifier()).set(true);
    c().read(state::activeGameProvider.notifier()).set(state::GameKind::pop);
    c().read(state::selectionProvider.notifier()).selectOnly(copy);
    press(host->home, Qt::Key_Escape);
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());
    EXPECT_FALSE(c().read(state::gameHubOpenProvider));
    EXPECT_EQ(c().read(state::activeGameProvider), std::nullopt);
    setSheetOpener(Sheet::quickCapture, nullptr);
    setSheetOpener(Sheet::shortcutSheet, nullptr);
}

} // namespace
} // namespace tavrin::widgets
