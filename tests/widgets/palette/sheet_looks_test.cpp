// What the sheets say and show where a plain widget would cut or stay
// silent: a sound that cannot play says so, and a hint too long for one
// line takes two rather than being cut.
#include "support/fake_clip_player.h"
#include "widgets/palette/file_viewer.h"
#include "widgets/palette/palette_shell.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace tavrin::widgets::palette {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

TEST(SheetLooks, ASoundThatCannotPlaySaysSoAndATryAgainClearsIt)
{
    auto player = std::make_unique<test::FakeClipPlayer>();
    test::FakeClipPlayer* clip = player.get();
    AudioPreview audio(s("/nowhere/broken.wav"), std::move(player), views::Look{}, nullptr);
    audio.resize(400, 300);
    audio.toggle();
    ASSERT_TRUE(audio.playing());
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
    EXPECT_EQ(one, 8 + QFontMetrics(look.font(11)).height() + 8);
    footer.setText(s("Say a date, time or duration and it's scheduled that way \u2014 the rest becomes the title, and "
                     "the recording stays attached"));
    EXPECT_GT(footer.heightForWidth(360), one) << "the voice sheet's hint is cut";
    EXPECT_TRUE(footer.hasHeightForWidth());
}

} // namespace
} // namespace tavrin::widgets::palette
