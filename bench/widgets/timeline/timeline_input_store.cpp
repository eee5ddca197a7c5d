// Writes the realistic store of N tasks (100,000 unless told) in 20 lanes
// over the five years up to now into the database file given, for the app
// to open as its own (timeline_input_latency.py).
// Usage: bench_timeline_input_store FILE [N]

#include "bench_data.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace tavrin;
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [N]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int tasks = argc > 2 ? std::atoi(argv[2]) : 100'000;
    if (tasks <= 0 || QFile::exists(path)) {
        std::fprintf(stderr, "%s\n", tasks <= 0 ? "N must be a positive number" : "the file exists already");
        return 2;
    }
    const DateTime now = DateTime::now();
    // The store is checkpointed once filled: its file alone holds it.
    bench::Store store([tasks, now](sql::Executor& e) { bench::RealisticRows::fill(e, tasks, 42, now); });
    // Written by SQLite from what it holds: a copy of the file alone missed
    // whatever the log still held when the checkpointer was not done.
    try {
        bench::run(store.db->run([path](sql::Executor& e) {
            e.execute(QStringLiteral("VACUUM INTO ?"), {path}, {}, sql::WriteKind::Custom);
            return 0;
        }));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], error.what());
        return 1;
    }
    std::printf("%d tasks in %s\n", tasks, argv[1]);
    return 0;
}
