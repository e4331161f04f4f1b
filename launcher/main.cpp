/*
 * Registers the static Qt plugins while globals are constructed, then opens the launcher centred
 * on the primary screen and runs the event loop.
 */
#include "launcher.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFontDatabase>
#include <QRect>
#include <QtPlugin>

#include <windows.h>

#include "static_plugins.h"

namespace {

// Plugins of a static Qt are found only once registered, and they must be before the
// application object exists.
void registerStaticPlugins()
{
    for (auto plugin : staticPlugins) {
        qRegisterStaticPluginFunction(plugin());
    }
}

struct StaticPluginRegistration {
    StaticPluginRegistration() { registerStaticPlugins(); }
} staticPluginRegistration;

} // namespace

int main(int argc, char *argv[])
{
    // Qt reads this attribute when the application object is made, so it has to be set first.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    QFontDatabase::addApplicationFont(":/font.ttf");

    Launcher window;
    window.setGeometry(QRect(100, 100, 664, 447));
    QRect screen = QApplication::desktop()->screenGeometry(-1);
    QRect frame = window.geometry();
    // A 664 by 447 window on a 1920 by 1080 screen lands at (628, 316).
    int x = (screen.width() - frame.width()) / 2;
    int y = (screen.height() - frame.height()) / 2;
    AllowSetForegroundWindow(ASFW_ANY);
    window.move(x, y);
    window.show();

    return app.exec();
}
