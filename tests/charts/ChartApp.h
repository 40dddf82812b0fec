#pragma once
// The one application object of the chart tests (offscreen under CTest). Never destroyed: as a
// static it would go after the statics Qt's input devices rely on, and crash the exit.
#include <QApplication>

namespace Test {

inline QApplication& ChartApp() {
    static int argc = 1;
    static char name[] = "test_charts";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace Test
