#pragma once
// TorvelStation's application object for a test program: an error that leaves an event reaches
// the window's handler and its box, as it does in TorvelStation. Made once, before the first
// window.
#include "station/mainwindow/StationApplication.h"

#include <QCoreApplication>

namespace MainTest {

inline void MakeStationApplication() {
    static int argc = 1;
    static char name[] = "torvel_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new Station::CStationApplication(argc, argv);
}

}  // namespace MainTest
