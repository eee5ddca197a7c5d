#pragma once

// Runs a task to its end on a local event loop (no busy spinning, so the
// main thread's CPU time stays honest) and gives its value or rethrows.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QCoroTask>
#include <QEventLoop>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace tavrin::bench {

template <class T>
T run(QCoro::Task<T>&& task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(t));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    }(std::move(task));
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

// The process's resident memory.
inline double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The heap in use: unlike the resident figure it leaves out the mapped
// database file, which grows with the rows a run adds.
inline double heapMiB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// The heap in use, large blocks (mapped on their own) included.
inline double heapInUseMiB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Samples the heap every millisecond while it lives; extra() is the most
// seen beyond what it was at the start.
class HeapPeak {
public:
    HeapPeak() : m_start(heapInUseMiB()), m_peak(m_start), m_thread([this] { sample(); }) {}
    ~HeapPeak()
    {
        m_done = true;
        m_thread.join();
    }
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;
    double extra() const { return std::max(m_peak.load(), heapInUseMiB()) - m_start; }

private:
    void sample()
    {
        while (!m_done) {
            const double now = heapInUseMiB();
            if (now > m_peak)
                m_peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const double m_start;
    std::atomic<double> m_peak;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// CPU time of every thread of the process so far: on a busy machine a
// steadier figure than wall time for work spread over several threads.
inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Work to do while the Qt application still lives, such as closing a store
// kept between benchmarks: its close needs an event loop.
inline std::vector<std::function<void()>>& beforeAppEnds()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}
inline void runBeforeAppEnds()
{
    for (auto& step : beforeAppEnds())
        step();
    beforeAppEnds().clear();
}

// The body of a benchmark program's main: the Qt application (named as the
// app, so that its folders are the app's) and the benchmark runner.
template <typename App = QCoreApplication>
int runBenchmarks(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin Pro"));
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    runBeforeAppEnds();
    return 0;
}

} // namespace tavrin::bench
