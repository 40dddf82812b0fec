#pragma once
// The one application object of a widget test program (offscreen under CTest). Made on first
// use and never destroyed: as a static it would go after the statics Qt's input devices rely
// on and crash the exit. Numbers in stored texts stay locale-free, as in the programs; what a
// person reads is written as on the operators' desktops, whatever locale runs the tests, so
// that every screenshot shows the numbers and dates the operators see.
#include <QApplication>
#include <QLocale>

#include <clocale>

namespace Test {

// The operators' locale: the default of every widget test. A test that changes the default
// puts this one back.
inline QLocale OperatorLocale() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

inline QApplication& WidgetApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "torvel_test";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(OperatorLocale());
    return *app;
}

}  // namespace Test
