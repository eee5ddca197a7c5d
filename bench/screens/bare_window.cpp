// A bare Qt window with the main window's options and nothing in it: the
// baseline of start_to_window.sh.
#include "screens/app_root.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    tavrin::screens::AppRoot::applyWindowOptions(window);
    window.show();
    return app.exec();
}
