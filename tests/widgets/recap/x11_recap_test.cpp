// The recap worked by the X server's own pointer and keyboard: the
// palette's "Recap", the "This month" chip, "Save image", a path typed into
// Qt's save dialog and Enter, and ImageMagick's identify reading the file.
// Run by the widgets_x11_recap check under Xvfb, which sets
// TAVRIN_X11_CLICKS; skipped offscreen.
#include "widgets/share/x11_share_fixture.h"

#include "models/tasks/task_records.h"
#include "widgets/common/snack_bar.h"
#include "widgets/palette/palette_sheets.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/recap/recap_sheet.h"
#include "widgets/share/task_flex_sheet.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11Recap : public test::X11ShareTest {
protected:
    QString check() const override { return s("widgets_x11_recap"); }
    QStringList tools() const override { return {s("xdotool"), s("identify")}; }
    void SetUp() override
    {
        X11ShareTest::SetUp();
        if (!ready())
            return;
        palette::registerPaletteSheets();
        settleBar();
    }
    void TearDown() override
    {
        if (ready())
            palette::unregisterPaletteSheets();
        X11ShareTest::TearDown();
    }
};

TEST_F(X11Recap, ThePalettesRecapSavesTheMonthAsA1080By1920Png)
{
    lane(s("l1"), 0);
    data::TaskBlock done = put(s("d"), at(9, 0, 3), at(10, 0, 3), s("l1"));
    done.title = s("Deep work");
    done.state = s("completed");
    done.completedSegmentsJson =
        models::encodeCompletedSegments({{done.start, done.start + Duration::fromMinutes(135)}});
    put(done);

    const auto search = toolRow().rectOf(s("search"));
    ASSERT_TRUE(search);
    clickAt(toolRow().mapToGlobal(search->center().toPoint()));
    ASSERT_TRUE(until([&] { return palette::paletteOverlayOf(host) != nullptr; })) << "no palette";
    test::xdotool({s("type"), s("--delay"), s("40"), s("Recap")});
    test::drainEvents(150);
    test::xdotool({s("key"), s("Return")});

    QPointer<RecapSheet> sheet = shown<RecapSheet>();
    ASSERT_TRUE(sheet) << "no recap opened";
    EXPECT_TRUE(until([&] { return palette::paletteOverlayOf(host) == nullptr; })) << "the palette closed first";
    ASSERT_TRUE(until([&] { return !sheet->isLoading(); }));
    EXPECT_EQ(sheet->period(), RecapPeriod::week);

    RecapPeriodSwitcher* chips = sheet->periodSwitcher();
    clickAt(chips->mapToGlobal(chips->chipRect(RecapPeriod::month).center().toPoint()));
    ASSERT_TRUE(until([&] { return sheet->period() == RecapPeriod::month && !sheet->isLoading(); }));
    // The task of 3 March is a month back, not a week.
    EXPECT_EQ(sheet->card()->recap().highlights.size(), 1);
    EXPECT_EQ(sheet->highlightButton()->text(), s("Flexing 1 of 4"));

    QTemporaryDir dir;
    const QString path = dir.filePath(s("month.png"));
    auto typing = std::make_unique<SaveDialogTyping>(path);
    clickWidget(sheet->saveButton());
    ASSERT_TRUE(until([&] { return QFileInfo::exists(path) && sheet && !sheet->isSaving(); }, 40000))
        << "no file at " << path.toStdString();
    typing.reset();
    ASSERT_TRUE(until([&] { return shownSnackBar(host) != nullptr; }));
    EXPECT_EQ(shownSnackBar(host)->text(), s("Saved to ") + path);

    QProcess identify;
    identify.start(s("identify"), {s("-format"), s("%m %w %h"), path});
    ASSERT_TRUE(identify.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), s("PNG 1080 1920"))
        << identify.readAllStandardError().toStdString();

    // A click on the dimmed window outside the sheet closes it.
    clickAt(host->mapToGlobal(QPoint(30, host->height() - 30)));
    EXPECT_TRUE(until([&] { return !sheet; })) << "the sheet stayed open";
}

} // namespace
} // namespace tavrin::widgets
