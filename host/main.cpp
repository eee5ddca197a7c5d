#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include "utils/sodium_protector.h"

// The tavrix program. For now it opens the bare main window; the app's real
// start-up plugs in here.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Pro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));

    tavrin::utils::installDefaultSecretProtector();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tavrin"));
    window.setMinimumSize(920, 640);
    window.resize(1360, 860);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF020202));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
    }
    window.show();
    return app.exec();
}
