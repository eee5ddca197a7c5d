// Typing into the inspector's title on a real X server sounds the
// companion's blip through the real media backend into a private
// PulseAudio daemon (its null sink the default output, recorded with
// parec); arrow keys alone stay silent. Runs under Xvfb with
// TAVRIN_X11_BLIPS=1 (companion_x11_typing_blips); skipped otherwise, and
// where pulseaudio, parec or sox is missing.
#include "widgets/inspector/x11_inspector_fixture.h"

#include "platform/files/app_assets.h"
#include "state/companion/companion_sfx.h"
#include "widgets/companion/global_typing_blips.h"
#include "widgets/inspector/title_field.h"

#include "support/sink_recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

namespace tavrin::widgets::inspector {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11TypingBlips : public test::X11InspectorTest {
protected:
    QString flag() const override { return s("TAVRIN_X11_BLIPS"); }
    QString check() const override { return s("companion_x11_typing_blips"); }

    void SetUp() override
    {
        if (qEnvironmentVariable("TAVRIN_X11_BLIPS") == s("1")) {
            if (const QString why = test::sinkToolsMissing(); !why.isEmpty())
                GTEST_SKIP() << why.toStdString();
            ASSERT_TRUE(QFileInfo::exists(QDir(files::appAssetFolder()).filePath(s("companion/sfx/blip.wav"))))
                << "the blip is made by the build (app_assets)";
            // Before anything opens the sound server.
            const QString error = test::beginSinkChecks(m_pulse);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        X11InspectorTest::SetUp();
    }

    test::PulseSource m_pulse;
    QTemporaryDir m_dir;
};

TEST_F(X11TypingBlips, TypedLettersBlipAndArrowKeysDoNot)
{
    // Its player closes before the daemon ends.
    auto sfx = std::make_unique<state::CompanionSfx>();
    sfx->setLevel(1.0);
    state::CompanionSfx::setInstanceForTests(sfx.get());
    GlobalTypingBlips blips;

    put(s("t"), at(14), at(16));
    clock.fixed().set(at(14, 1));
    InspectorPanel* panel = open(s("t"), 1000);
    TitleField* field = panel->titleField();
    ASSERT_TRUE(field);
    clickAt(field->mapToGlobal(QPoint(field->width() - 10, field->height() / 2)));
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); })) << "the click did not focus the title";

    test::SinkRecorder recorder(m_dir.path());
    const double arrows = recorder.levelDuring([&] { xdotool({s("key"), s("Left"), s("Right")}); }, 1000);
    EXPECT_TRUE(std::isinf(arrows) || arrows < -60) << arrows;
    // The backend's first sound can start late on a loaded machine.
    const double typed = recorder.levelDuring([&] { xdotool({s("type"), s("--delay"), s("60"), s("hello")}); }, 3000);
    EXPECT_GT(typed, -60) << typed;
    EXPECT_TRUE(test::waitUntil([&] { return field->text().endsWith(s("hello")); })) << field->text().toStdString();

    state::CompanionSfx::setInstanceForTests(nullptr);
    sfx.reset();
}

} // namespace
} // namespace tavrin::widgets::inspector
