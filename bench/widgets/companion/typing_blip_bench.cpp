// The UI thread's part of a typed key's blip: the key filter's checks, then
// the companion's blip on the run's own player with its file already in
// place (every key after the first). The key that makes no text shows what
// the filter alone costs. Read beside barePainterAnchor from the same run.
#include "bare_painter_anchor.h"

#include "audio/touch_sounds.h"
#include "platform/files/app_assets.h"
#include "state/companion/companion_sfx.h"
#include "widgets/companion/global_typing_blips.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

void keyPath(benchmark::State& state, int key, const QString& text)
{
    QTemporaryDir assets;
    QDir(assets.path()).mkpath(QStringLiteral("companion/sfx"));
    QFile blip(QDir(assets.path()).filePath(QStringLiteral("companion/sfx/blip.wav")));
    blip.open(QIODevice::WriteOnly);
    blip.write(audio::companionBlipWav());
    blip.close();
    files::setAppAssetFolder(assets.path());

    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QApplication::processEvents();
    state::CompanionSfx sfx;
    state::CompanionSfx::setInstanceForTests(&sfx);
    widgets::GlobalTypingBlips blips;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    blips._onKey(field, press); // the copy and the player are made here
    for (auto _ : state) {
        blips._onKey(field, press);
        QApplication::processEvents();
    }
    state::CompanionSfx::setInstanceForTests(nullptr);
    files::setAppAssetFolder({});
}

void BM_LetterKeyBlip(benchmark::State& state) { keyPath(state, Qt::Key_A, QStringLiteral("a")); }
void BM_ArrowKeyNoBlip(benchmark::State& state) { keyPath(state, Qt::Key_Left, QString()); }

} // namespace

BENCHMARK(BM_LetterKeyBlip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrowKeyNoBlip)->Unit(benchmark::kMicrosecond);
BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
