// ChartLoader: loads map files into the database and removes maps from it.
//   ChartLoader [-Dir:<map folder>]
#include "foundation/Helper/CmdLine.h"
#include "foundation/widgets/Language.h"
#include "foundation/widgets/ProgramIcons.h"
#include "tools/chartloader/ChartLoaderStart.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    Helper::InstallToolkitTranslations();
    Helper::UseToolkitFileDialogs();
    Helper::SetProgramIcon("ChartLoader");
    return ChartLoader::RunChartLoader(Helper::ProcessArguments());
}
