#include "foundation/widgets/NoDisplay.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace Helper {

namespace {

const char* g_Program = "";
QtMessageHandler g_Previous = nullptr;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Say(const std::string& failed) {
    const std::string text = std::string(g_Program) + ": " + failed +
                             ". Запустите программу в сеансе рабочего стола, через ssh -X или под Xvfb "
                             "(Xvfb :99 -screen 0 1600x1000x24 &, затем DISPLAY=:99 " + g_Program + ")\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// The platforms that draw without a display of a window system.
bool NeedsDisplay(const std::string& platform) {
    if (platform.empty()) return true;
    for (const char* own : {"offscreen", "minimal", "minimalegl", "vnc", "linuxfb", "eglfs", "vkkhrdisplay"})
        if (platform.rfind(own, 0) == 0) return false;
    return true;
}

// The toolkit's platform that could not be made is a fatal message inside the application
// object's constructor, which would abort; the window system's own line before it is ours to say.
void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const auto category = [&context](const char* name) {
        return context.category && std::strcmp(context.category, name) == 0;
    };
    if (type != QtFatalMsg && ((category("qt.qpa.xcb") && message.startsWith(QLatin1String("could not connect"))) ||
                               (category("qt.qpa.plugin") && message.contains(QLatin1String("Could not load")))))
        return;
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        const std::string display = !Env("WAYLAND_DISPLAY").empty() && Env("DISPLAY").empty()
                                        ? Env("WAYLAND_DISPLAY")
                                        : Env("DISPLAY");
        Say("не удалось подключиться к дисплею " + display + " (окна программы показать негде)");
        // Nothing of the program has begun yet: no trap, no end of its own to wait for.
        ::_exit(kNoDisplayStatus);
    }
    if (g_Previous) g_Previous(type, context, message);
}

}  // namespace

int SayWhenNoDisplay(const char* program) {
    g_Program = program;
    if (!NeedsDisplay(Env("QT_QPA_PLATFORM"))) return -1;
    if (Env("DISPLAY").empty() && Env("WAYLAND_DISPLAY").empty()) {
        Say("нет дисплея для окон программы (DISPLAY и WAYLAND_DISPLAY не заданы)");
        return kNoDisplayStatus;
    }
    g_Previous = qInstallMessageHandler(OnToolkitMessage);
    return -1;
}

void DrawWithoutDisplay() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace Helper
