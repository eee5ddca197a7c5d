// The settings panel on a real X server, worked by xdotool: Escape in a
// card's text field and after a chip, and restoring a local archive from
// the button through the confirmation to the end of the process, after
// which a new start reads the task the archive held. Run by the
// settings_x11 entry under Xvfb; skipped in the offscreen suite.
#include "exchange/backup_service.h"
#include "exchange/fake_dialogs.h"
#include "state/workspace/shell_state.h"
#include "support/x11_tools.h"
#include "widgets/app_scope_fixture.h"
#include "widgets/settings/local_data_actions.h"
#include "widgets/settings/settings_controls.h"
#include "widgets/settings/settings_panel.h"
#include "widgets/views/trash_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace tavrin;
using namespace tavrin::widgets::settings;

QString q(const char* text) { return QString::fromUtf8(text); }

class SettingsX11 : public test::X11Check<test::AppScopeTest> {
protected:
    QString flag() const override { return q("TAVRIN_X11_SETTINGS"); }
    QString check() const override { return q("settings_x11"); }

    void SetUp() override
    {
        // The base fixture settles first whether this run goes ahead. When ready() is false
        // nothing below is replaced, and TearDown() makes the same check before it puts anything
        // back.
        X11Check::SetUp();
        if (!ready())
            return;
        // Replaced before the panel is built, so the appearance card gets a plain text field for
        // its body. The field belongs to the parent handed in; the test only keeps a pointer to
        // it.
        previousCard = setSettingsCardBody(SettingsCard::appearance, [this](QWidget* parent) {
            field = new QLineEdit(parent);
            return field;
        });
        previousEnd = setProcessEnd([this](int code) { ended.append(code); });
        c().read(state::settingsOpenProvider.notifier()).set(true);
        host->setWindowTitle(q("Tavrin settings"));
        host->setGeometry(40, 40, 1360, 900);
        panel = new SettingsPanel(host);
        panel->setGeometry(host->rect());
        host->show();
        host->activateWindow();
        // xdotool sends its keys to the window that has the focus, so no test may type before the
        // host is active.
        ASSERT_TRUE(test::waitUntil([&] { return host->isActiveWindow(); }, 10000));
        test::drainEvents(200);
    }
    void TearDown() override
    {
        if (ready()) {
            setSettingsCardBody(SettingsCard::appearance, previousCard);
            setProcessEnd(previousEnd);
        }
        X11Check::TearDown();
    }

    // The cast is unchecked: it holds as long as the local data card is the last one and its child
    // is a ControlColumn.
    ControlColumn* localData() const { return static_cast<ControlColumn*>(panel->cards().last()->child()); }
    // Scrolls the column into view before it asks for the hit, since the click goes to a real
    // screen position. A failed ASSERT here leaves only this helper, and the calling test runs on.
    void clickControl(ControlColumn* column, const QString& key)
    {
        panel->scrollArea()->ensureWidgetVisible(column);
        test::drainEvents(100);
        const ControlColumn::Hit* hit = column->hit(key);
        ASSERT_TRUE(hit) << key.toStdString();
        test::xClickAt(column->mapToGlobal(hit->rect.center().toPoint()));
    }
    bool open() { return c().read(state::settingsOpenProvider); }

    SettingsPanel* panel = nullptr;
    QLineEdit* field = nullptr;
    CardBodyMaker previousCard;
    ProcessEnd previousEnd;
    QList<int> ended;
};

TEST_F(SettingsX11, EscapeStaysInAFieldAndClosesFromAChip)
{
    ASSERT_TRUE(field);
    test::xClickAt(field->mapToGlobal(field->rect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    test::xdotool({q("type"), q("abc")});
    test::xdotool({q("key"), q("Escape")});
    // That the panel stays open is no event to wait for, so the key gets 200 ms to arrive before
    // the checks.
    test::drainEvents(200);
    EXPECT_TRUE(open());
    EXPECT_EQ(field->text(), q("abc"));

    clickControl(localData(), q("KEEP OLD TASKS/Forever"));
    test::drainEvents(200);
    test::xdotool({q("key"), q("Escape")});
    EXPECT_TRUE(test::waitUntil([&] { return !open(); }));
}

TEST_F(SettingsX11, RestoringAnEarlierArchiveEndsTheRunAndTheNextStartHasItsTask)
{
    // The task is stored, archived and then deleted, so only the archive still holds it undeleted.
    // Finding it at the end therefore proves that the restore took place.
    put(q("from-the-backup"), at(9), at(10));
    QTemporaryDir files;
    const QString zip = files.filePath(q("earlier.zip"));
    exchange::BackupService::writeBackup(exchange::BackupService::supportFolder(), zip, true);
    test::await(repo->deleteBlock(q("from-the-backup")));
    test::InstalledDialogs dialogs;
    // The file dialog is answered with this path, so no real one has to be worked.
    dialogs.fake->openAnswer = {zip};

    clickControl(localData(), q("LOCAL ARCHIVE & RESET/Import local archive"));
    widgets::views::ConfirmDialog* ask = nullptr;
    // The question may come up some time after the click, so the search is repeated until the
    // dialog exists and is visible.
    ASSERT_TRUE(test::waitUntil([&] { return (ask = host->findChild<widgets::views::ConfirmDialog*>()) && ask->isVisible(); }));
    EXPECT_TRUE(ask->text().contains(q("\"earlier.zip\"")));
    test::drainEvents(200);
    test::xClickAt(ask->yesButton()->mapToGlobal(ask->yesButton()->rect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return !ended.isEmpty(); }, 20000));
    // Exactly one entry: the process end was asked for once, with code 0.
    EXPECT_EQ(ended, QList<int>{0});
    EXPECT_TRUE(db->isClosed());

    // A fresh connection plays the next start. It is opened only after the app's own database is
    // seen to be closed.
    auto next = std::make_shared<data::AppDatabase>(data::openAppConnection());
    const auto task = test::await(next->getBlock(q("from-the-backup")));
    test::await(next->close());
    ASSERT_TRUE(task);
    // A row marked as deleted could still be read, so finding the row is not enough.
    EXPECT_FALSE(task->deleted);
}

} // namespace
