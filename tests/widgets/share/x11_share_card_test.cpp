// "Share as image" worked by the X server's own pointer and keyboard: the
// share popover of a completed task, the luxe swatch, "Save image", a path
// typed into Qt's save dialog and Enter. Run by the widgets_x11_share_card
// check under Xvfb, which sets TAVRIN_X11_CLICKS; skipped offscreen.
#include "widgets/share/x11_share_fixture.h"

#include "widgets/common/snack_bar.h"
#include "widgets/share/card_background_picker.h"
#include "widgets/share/task_flex_sheet.h"
#include "widgets/toolbar/share_popover.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11ShareCard : public test::X11ShareTest {
protected:
    QString check() const override { return s("widgets_x11_share_card"); }
};

TEST_F(X11ShareCard, ACompletedTaskIsSavedAsAPngThroughTheSaveDialog)
{
    lane(s("l1"), 0);
    data::TaskBlock done = put(s("d"), at(9), at(10), s("l1"));
    done.title = s("Ship: v2");
    done.state = s("completed");
    put(done);
    c().read(state::selectionProvider.notifier()).selectOnly(s("d"));
    ASSERT_TRUE(until([&] {
        settleBar();
        return tip(s("flexSlot")) == s("Share, export, or back up this task");
    }));
    const auto slot = toolRow().rectOf(s("flexSlot"));
    ASSERT_TRUE(slot);
    clickAt(toolRow().mapToGlobal(slot->center().toPoint()));
    auto* share = shown<SharePopover>();
    ASSERT_TRUE(share);
    clickWidget(share->action(s("Share as image")));

    QPointer<TaskFlexSheet> sheet = shown<TaskFlexSheet>();
    ASSERT_TRUE(sheet) << "no sheet opened";
    EXPECT_FALSE(shown<SharePopover>() && shown<SharePopover>()->isVisible()) << "the popover closed first";
    EXPECT_EQ(sheet->background(), CardBackground(CardLuxeBackground{0, 0}));
    CardBackgroundPicker* picker = sheet->picker();
    clickAt(picker->mapToGlobal(picker->swatchRect(CardBackgroundPicker::luxe).center().toPoint()));
    ASSERT_TRUE(until([&] { return sheet->background() == CardBackground(CardLuxeBackground{1, 0x9e3779b9LL}); }));

    QTemporaryDir dir;
    const QString path = dir.filePath(s("shipped.png"));
    auto typing = std::make_unique<SaveDialogTyping>(path);
    clickWidget(sheet->saveButton());
    ASSERT_TRUE(until([&] { return QFileInfo::exists(path) && sheet && !sheet->isSaving(); }, 40000))
        << "no file at " << path.toStdString();
    typing.reset();
    EXPECT_EQ(sheet->saveButton()->text(), s("Save image"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    const QImage saved = QImageReader(path).read();
    EXPECT_EQ(saved.size(), QSize(1080, 1920));
    ASSERT_TRUE(until([&] { return shownSnackBar(host) != nullptr; }));
    EXPECT_EQ(shownSnackBar(host)->text(), s("Saved to ") + path);

    // A click on the dimmed window outside the sheet closes it.
    clickAt(host->mapToGlobal(QPoint(30, host->height() - 30)));
    EXPECT_TRUE(until([&] { return !sheet; })) << "the sheet stayed open";
}

} // namespace
} // namespace tavrin::widgets
