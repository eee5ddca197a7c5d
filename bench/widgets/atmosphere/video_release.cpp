// What the ambient video's player holds, and whether letting go of it gives
// that back: the process's threads and resident memory before the video,
// while the shared scene player plays it (every frame turned into the image
// a layer draws), and after release() (once as it is, once after the
// allocator hands back what it keeps). Figures, not a pass or a fail.
//
//   bench_video_release FILE [SECONDS]     (animated_surfaces.py makes a FILE)
#include "platform/media/video_player.h"
#include "widgets/atmosphere/ambient_scene_player.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Usage {
    double rssMiB = 0;
    double anonMiB = 0; // the heap and such, without the libraries mapped in
    int threads = 0;
};

Usage usage()
{
    QFile status(QStringLiteral("/proc/self/status"));
    Usage out;
    if (!status.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            out.rssMiB = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        else if (line.startsWith("RssAnon:"))
            out.anonMiB = line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
        else if (line.startsWith("Threads:"))
            out.threads = line.mid(8).trimmed().toInt();
    }
    return out;
}

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

void show(const char* label, const Usage& u)
{
    std::printf("%-34s rss %7.1f MiB (anonymous %6.1f)  threads %3d\n", label, u.rssMiB, u.anonMiB, u.threads);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_video_release FILE [SECONDS]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    runFor(1.0);
    show("before the video", usage());
    // Twice: the first play also loads the media backend for good (its
    // libraries, registry and devices), which a second one reuses.
    for (int round = 1; round <= 2; ++round) {
        const Usage before = usage();
        Usage playing;
        {
            tavrin::widgets::AmbientScenePlayer scene(tavrin::media::makeVideoPlayer);
            std::shared_ptr<tavrin::media::VideoPlayer> video = scene.show(path, true);
            int frames = 0;
            QObject::connect(video.get(), &tavrin::media::VideoPlayer::frameChanged, [&] {
                if (!video->frame().isNull())
                    ++frames;
            });
            runFor(seconds);
            playing = usage();
            show("playing", playing);
            std::printf("%-34s %d in %.0f s\n", "frames drawn", frames, seconds);
            scene.hide();
            scene.release();
            video.reset();
            runFor(3.0);
        }
        show("released, 3 s later", usage());
        malloc_trim(0);
        const Usage trimmed = usage();
        show("released, allocator trimmed", trimmed);
        std::printf("round %d: given back %.1f of %.1f MiB, %d of %d threads; left over %.1f MiB (%.1f anonymous, "
                    "the rest libraries mapped in), %+d threads\n",
                    round, playing.rssMiB - trimmed.rssMiB, playing.rssMiB - before.rssMiB,
                    playing.threads - trimmed.threads, playing.threads - before.threads, trimmed.rssMiB - before.rssMiB,
                    trimmed.anonMiB - before.anonMiB, trimmed.threads - before.threads);
        std::fflush(stdout);
    }
    return 0;
}
