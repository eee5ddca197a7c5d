// What the sheets say and show where a plain widget would cut or stay
// silent: a sound that cannot play says so, a hint too long for one line
// takes two rather than being cut, and an empty body's message keeps its
// padding below the line above it.
#include "widgets/app_scope_fixture.h"

#include "support/fake_clip_player.h"
#include "state/workspace/task_streams.h"
#include "widgets/palette/command_palette.h"
#include "widgets/palette/file_viewer.h"
#include "widgets/palette/files_sheet.h"
#include "widgets/palette/link_graph_sheet.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/palette/rewards_sheet.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets::palette {
namespace {

// Measures palette sheets as live widgets instead of comparing pictures. Two tests need no window:
// one fails a clip by hand through a fake player, the other asks a footer for its height at two
// widths. The fixture test shows the host and opens four sheets in turn, brings each to its empty
// message, finds the label and measures the free space above its text. A section closes its sheet
// before the next one opens, and the link graph section counts on the task stored by the files
// section.
QString s(const char* text) { return QString::fromUtf8(text); }

TEST(SheetLooks, ASoundThatCannotPlaySaysSoAndATryAgainClearsIt)
{
    auto player = std::make_unique<test::FakeClipPlayer>();
    // Taken before the move empties the unique_ptr, because the test still has to emit the
    // player's signal after handing it over.
    test::FakeClipPlayer* clip = player.get();
    AudioPreview audio(s("/nowhere/broken.wav"), std::move(player), views::Look{}, nullptr);
    audio.resize(400, 300);
    audio.toggle();
    ASSERT_TRUE(audio.playing());
    // The fake never fails by itself, so the signal is sent by hand. The assertion before it makes
    // the stopped state below a real change.
    emit clip->failed(s("Could not open file"));
    EXPECT_FALSE(audio.playing());
    EXPECT_EQ(audio.errorText(), s("That sound could not be played."));
    audio.toggle();
    EXPECT_TRUE(audio.errorText().isEmpty()) << "a new try starts without the old message";
}

TEST(SheetLooks, AFooterTooLongForOneLineTakesTwo)
{
    const views::Look look;
    PaletteFooter footer(s("\u2191\u2193 to move \u00b7 Enter to run \u00b7 Esc to close"), look, nullptr);
    const int one = footer.heightForWidth(kPanelMaxWidth);
    // One line of text with 8 px above and 8 px below: a font 14 px high would give 30.
    EXPECT_EQ(one, 8 + QFontMetrics(look.font(11)).height() + 8);
    footer.setText(s("Say a date, time or duration and it's scheduled that way \u2014 the rest becomes the title, and "
                     "the recording stays attached"));
    // 360 px is narrower than the width measured above, so a footer that ignored its width would
    // return the same height and fail here.
    EXPECT_GT(footer.heightForWidth(360), one) << "the voice sheet's hint is cut";
    // Layouts ask for a height by width only when this is true; without it the second line would
    // get no room.
    EXPECT_TRUE(footer.hasHeightForWidth());
}

class SheetLooksTest : public test::AppScopeTest {
protected:
    void SetUp() override
    {
        test::AppScopeTest::SetUp();
        host->show();
        // A failed assertion in SetUp keeps the test body from running, so no gap is measured in a
        // window that was not shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    }
    void TearDown() override
    {
        // An assertion that fails returns from the test at once and can leave a sheet open. It is
        // dismissed here, and its events run before the base fixture takes its own things down.
        if (PaletteOverlay* overlay = paletteOverlayOf(host))
            overlay->dismiss();
        test::drainEvents(5);
        test::AppScopeTest::TearDown();
    }
    static QLabel* shownLabel(QWidget* in, const QString& text)
    {
        // The search goes through nested children and wants the exact text. Visibility is judged
        // relative to the sheet, so a hidden label with the same words is passed over; with no
        // match the result is null, which callers assert on.
        for (QLabel* label : in->findChildren<QLabel*>())
            if (label->isVisibleTo(in) && label->text() == text)
                return label;
        return nullptr;
    }
    // From the foot of the widget above the message, in its column, to the
    // top of the message's first line.
    static int gapAboveText(QLabel* label)
    {
        // The walk stops at the label, so the last visible widget before it is the one above.
        // Spacers and nested layouts have no widget and are skipped, which is why their height
        // counts as part of the gap.
        QLayout* column = label->parentWidget()->layout();
        QWidget* above = nullptr;
        for (int i = 0; i < column->count() && column->itemAt(i)->widget() != label; ++i)
            if (QWidget* w = column->itemAt(i)->widget(); w && w->isVisibleTo(label->parentWidget()))
                above = w;
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. The code
        // therefore goes on, and the last line has to allow for null.
        EXPECT_TRUE(above);
        const QRect box = label->contentsRect();
        // Measures the text as it wraps in the label's own width. The 10000 is only spare height,
        // so that a long message is not limited.
        const int lines = QFontMetrics(label->font())
                              .boundingRect(QRect(0, 0, box.width(), 10000),
                                            Qt::AlignCenter | (label->wordWrap() ? Qt::TextWordWrap : 0), label->text())
                              .height();
        // Takes the text as centred vertically in its label. With the label at y 100, contents 80
        // high from 0 and text 20 high, the first line starts at 100 + 0 + 30 = 130.
        const int textTop = label->y() + box.top() + (box.height() - lines) / 2;
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. A widget at y 70
        // that is 32 high has its bottom at 101 and its foot at 102, so text at 130 leaves 28.
        return textTop - (above ? above->geometry().bottom() + 1 : 0);
    }
};

TEST_F(SheetLooksTest, EmptyMessagesSitTheirPaddingBelowTheLineAbove)
{
    // The command palette's "Nothing matches …", 28 px.
    {
        auto* palette = new CommandPalette(host);
        fireAndLog(s("palette"), openPalette(host, palette));
        test::drainEvents(5);
        // The query is typed as key events, which go to the field, so it takes the focus first.
        palette->field()->setFocus();
        QTest::keyClicks(palette->field(), s("qqzzxx"));
        test::drainEvents(10);
        QLabel* message = shownLabel(palette, palette->emptyMessage());
        ASSERT_TRUE(message);
        EXPECT_EQ(gapAboveText(message), 28) << "the palette's message";
        // A label squeezed below its hint could still centre its text at the right distance, so
        // the gap alone would not show the cut.
        EXPECT_GE(message->height(), message->sizeHint().height()) << "squeezed";
        // Closed before the next section, so that paletteOverlayOf finds the next sheet's overlay
        // and not this one.
        paletteOverlayOf(host)->dismiss();
        test::drainEvents(5);
    }
    // The files sheet's "Nothing matches that.", 34 px below the chips.
    {
        // One attachment gives the sheet something to filter, so the message comes from the search
        // and not from having no files. Only the path is stored; the test makes no such file.
        data::TaskBlock t = block(s("f"), at(9), at(10));
        t.attachmentsJson = models::encodeAttachments({s("/nowhere/a.txt")});
        put(t);
        auto* files = new FilesSheet(host);
        fireAndLog(s("files"), openPalette(host, files));
        // Typing waits until the sheet has finished loading, so the message belongs to the query
        // and not to a list still on its way.
        ASSERT_TRUE(test::waitUntil([&] { return !files->pending(); }));
        files->field()->setFocus();
        QTest::keyClicks(files->field(), s("qqzzxx"));
        test::drainEvents(10);
        ASSERT_EQ(files->emptyMessage(), s("Nothing matches that."));
        QLabel* message = shownLabel(files, files->emptyMessage());
        ASSERT_TRUE(message);
        EXPECT_EQ(gapAboveText(message), 34) << "the files sheet's message";
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "squeezed";
        paletteOverlayOf(host)->dismiss();
        test::drainEvents(5);
    }
    // The link graph's "No notes match …", 56 px.
    {
        // The task put for the files sheet is still stored. Waiting until the provider reports
        // that one row keeps the graph from opening on an older, empty list.
        ASSERT_TRUE(test::waitUntil([&] {
            const auto rows = c().read(state::allBlocksProvider).valueOrNull();
            return rows && rows->size() == 1;
        }));
        // This sheet opens as a window of its own and not in the palette overlay, so it is waited
        // for as a window and closed with reject().
        auto* graph = new LinkGraphSheet(host);
        graph->setAttribute(Qt::WA_DeleteOnClose);
        graph->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graph));
        graph->filter()->setText(s("qqzzxx"));
        // Both conditions matter: the work has to be over, and the canvas has to have given way to
        // the message.
        ASSERT_TRUE(test::waitUntil([&] { return !graph->busy() && !graph->showsCanvas(); }));
        test::drainEvents(10);
        auto* message = graph->findChild<QLabel*>(s("LinkGraphMessage"));
        ASSERT_TRUE(message && message->isVisibleTo(graph));
        EXPECT_EQ(gapAboveText(message), 56) << "the graph's message";
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "squeezed";
        graph->reject();
        test::drainEvents(5);
    }
    // The rewards sheet's "Nothing to redeem yet…", 26 px below the list.
    {
        auto* rewards = new RewardsSheet(host);
        fireAndLog(s("rewards"), openPalette(host, rewards));
        ASSERT_TRUE(test::waitUntil([&] { return rewards->showsEmptyMessage(); }));
        test::drainEvents(10);
        QLabel* message = nullptr;
        // Matched by its beginning because the message goes on after these words, which
        // shownLabel's exact comparison would refuse.
        for (QLabel* l : rewards->findChildren<QLabel*>())
            if (l->text().startsWith(s("Nothing to redeem yet")) && l->isVisibleTo(rewards))
                message = l;
        ASSERT_TRUE(message);
        EXPECT_EQ(gapAboveText(message), 26) << "the rewards sheet's message";
        paletteOverlayOf(host)->dismiss();
        test::drainEvents(5);
    }
}

} // namespace
} // namespace tavrin::widgets::palette
