// The anchors of the animated surfaces' figures (animated_surfaces.py): a
// bare Qt window repainting a ready image on a 30 fps ticker, with nothing
// of ours in the way, and a plain video player decoding a file into a
// video sink. Each runs until it is killed.
//
//   bench_bare_repaint full [--maximised]     the image drawn as it is
//   bench_bare_repaint quarter [--maximised]  a quarter-size image scaled up
//   bench_bare_repaint video FILE             QMediaPlayer into a QVideoSink, looped, silent
#include "platform/time/ticker.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoSink>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

QImage readyImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0xFF04060F));
    g.setColorAt(1, QColor(0xFF2A3A80));
    p.fillRect(image.rect(), g);
    return image;
}

class Repainter : public QWidget {
    Q_OBJECT

public:
    explicit Repainter(bool quarter) : m_quarter(quarter)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_ticker.start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QSize want = m_quarter ? (size() + QSize(3, 3)) / 4 : size();
        if (m_image.size() != want)
            m_image = readyImage(want);
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, m_quarter);
        p.drawImage(QRectF(rect()), m_image);
    }

private:
    bool m_quarter;
    QImage m_image;
    tavrin::CappedTicker m_ticker{[this](std::chrono::microseconds) { update(); }, 30};
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "full";
    if (std::strcmp(mode, "video") == 0) {
        if (argc < 3) {
            std::fprintf(stderr, "usage: bench_bare_repaint video FILE\n");
            return 2;
        }
        QVideoSink sink;
        QMediaPlayer player;
        player.setVideoSink(&sink);
        player.setLoops(QMediaPlayer::Infinite);
        player.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])));
        player.play();
        return app.exec();
    }
    Repainter window(std::strcmp(mode, "quarter") == 0);
    window.setWindowTitle(QStringLiteral("bare repaint"));
    window.resize(1360, 860);
    if (argc > 2 && std::strcmp(argv[2], "--maximised") == 0)
        window.showMaximized();
    else
        window.show();
    return app.exec();
}

#include "bare_repaint.moc"
