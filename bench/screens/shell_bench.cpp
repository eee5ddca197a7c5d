// Start to first frame inside one process: a bare window with the main
// window's options beside the app root (home screen, panes, the first-frame
// steps: the app-open count, the MCP restore, the first housekeeping pass)
// over an empty store, from construction until the first frame is painted.
// The process-level figure (program start to a mapped window on an X server)
// comes from start_to_window.sh.
#include "platform/reactive/provider_scope.h"
#include "screens/app_root.h"
#include "screens/home_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

// Quits the loop at the first paint of the watched widget.
class FirstPaint : public QObject {
    Q_OBJECT

public:
    FirstPaint(QWidget* watched, QEventLoop* loop) : m_loop(loop) { watched->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, m_loop, &QEventLoop::quit);
        }
        return false;
    }

private:
    QEventLoop* m_loop;
};

void waitForFirstPaint(QWidget* painted)
{
    QEventLoop loop;
    FirstPaint watch(painted, &loop);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_BareWindowFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        QWidget window;
        screens::AppRoot::applyWindowOptions(window);
        window.show();
        waitForFirstPaint(&window);
    }
}
BENCHMARK(BM_BareWindowFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppRootFirstFrame(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    for (auto _ : state) {
        auto* scope = new ProviderScope();
        auto root = std::make_unique<screens::AppRoot>(scope, screens::AppRoot::Options{false, true});
        screens::AppRoot::applyWindowOptions(*root);
        root->show();
        waitForFirstPaint(root->home());
        state.PauseTiming();
        // The first-frame steps start the database; let them end before the
        // next round takes a fresh one.
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
        root.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppRootFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Pro"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "shell_bench.moc"
