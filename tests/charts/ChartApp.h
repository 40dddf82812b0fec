#pragma once
// The one application object of the chart tests (offscreen under CTest).
#include <QApplication>

namespace Test {

inline QApplication& ChartApp() {
    static int argc = 1;
    static char name[] = "test_charts";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

}  // namespace Test
