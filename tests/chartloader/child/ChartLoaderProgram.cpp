// ChartLoader as the end tests run it: the program's own start and end (main.cpp) with the map
// file named by the one argument answered to its "Из файла..." dialog, the button pressed once
// the window shows. Every other window that shows (a message box) is named on standard error:
// "shown: <class> <title>".
#include "crash/faultpack/TrapReporter.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/ProgramStart.h"
#include "tools/chartloader/ChartLoaderStart.h"
#include "tools/chartloader/f_Main.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

class CShownWindows : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget && widget->isWindow() && !qobject_cast<TfrmMain*>(widget)) {
            std::fprintf(stderr, "shown: %s %s\n", widget->metaObject()->className(),
                         widget->windowTitle().toUtf8().constData());
            std::fflush(stderr);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    BugCheck::InstallTrapReporter();
    QApplication app(argc, argv);
    Helper::PrepareProgram("ChartLoader");
    Helper::CloseOnQuitSignals();
    CShownWindows shown;
    app.installEventFilter(&shown);
    const std::string file = argc > 1 ? argv[1] : "";
    return DB::EndProgram(ChartLoader::RunChartLoader(Helper::ProcessArguments(), [&](TfrmMain& window) {
        window.ChooseMapFile = [file] { return file; };
        window.show();
        QTimer::singleShot(0, &window, [&window] { QTest::mouseClick(window.btnLoadFromFile, Qt::LeftButton); });
        QApplication::exec();
    }));
}
