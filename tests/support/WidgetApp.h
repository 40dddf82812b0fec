#pragma once
// The one application object of a widget test program (offscreen under CTest). Made on first
// use and never destroyed: as a static it would go after the statics Qt's input devices rely
// on and crash the exit. Numbers in texts stay locale-free, as in the programs.
#include <QApplication>

#include <clocale>

namespace Test {

inline QApplication& WidgetApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "torvel_test";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return *app;
}

}  // namespace Test
