// Voice capture opened from the command palette on a real X server, with
// the machine's own recorder and no sound server to record from: run by
// the palette_x11_voice check under Xvfb, which sets TAVRIN_X11_VOICE;
// skipped in the offscreen suite.
#include "widgets/app_scope_fixture.h"
#include "support/x11_tools.h"

#include "platform/media/voice_transcriber.h"
#include "widgets/common/sheets.h"
#include "widgets/palette/command_palette.h"
#include "widgets/palette/palette_sheets.h"
#include "widgets/palette/sheet_pieces.h"
#include "widgets/palette/voice_capture.h"

#include <QApplication>
#include <QTest>

namespace tavrin::widgets::palette {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11VoiceCapture : public test::X11Check<test::AppScopeTest> {
protected:
    QString flag() const override { return s("TAVRIN_X11_VOICE"); }
    QString check() const override { return s("palette_x11_voice"); }
};

TEST_F(X11VoiceCapture, WithoutAMicrophoneItCannotRecordAndDiscardCloses)
{
    registerPaletteSheets();
    host->setGeometry(100, 100, 1360, 860);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    host->activateWindow();
    QApplication::setActiveWindow(host);
    fireAndLog(s("palette"), showCommandPalette(host));
    ASSERT_TRUE(test::waitUntil([&] { return paletteOverlayOf(host) != nullptr; }));
    test::drainEvents(50);
    test::xdotool({s("type"), s("--delay"), s("30"), s("Speak a task")});
    test::drainEvents(100);
    test::xdotool({s("key"), s("Return")});

    VoiceCapture* sheet = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        PaletteOverlay* overlay = paletteOverlayOf(host);
        sheet = overlay ? qobject_cast<VoiceCapture*>(overlay->sheet()) : nullptr;
        return sheet && sheet->error();
    }, 15000));
    EXPECT_EQ(sheet->statusText(), s("Can't record"));
    // No sound server: no input at all, which is not a refused one.
    EXPECT_EQ(sheet->detailText(), s("There is no microphone to record from."));
    EXPECT_FALSE(sheet->stopButton()->isEnabled());
    test::drainEvents(50);
    const QPoint discard = sheet->discardButton()->mapToGlobal(sheet->discardButton()->rect().center());
    test::xClickAt(discard);
    ASSERT_TRUE(test::waitUntil([&] { return paletteOverlayOf(host) == nullptr; }, 10000));
    EXPECT_TRUE(rows().isEmpty());
    setSheetOpener(Sheet::voiceCapture, nullptr);
}

} // namespace
} // namespace tavrin::widgets::palette
