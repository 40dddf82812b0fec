#include "foundation/widgets/ProgramStart.h"

#include "foundation/widgets/Language.h"
#include "foundation/widgets/ProgramIcons.h"

#include <clocale>

namespace Helper {

bool PrepareProgram(const char* program) {
    // Qt sets the process locale from the environment when the application is made.
    std::setlocale(LC_NUMERIC, "C");
    const bool translated = InstallToolkitTranslations();
    UseToolkitFileDialogs();
    const bool icon = SetProgramIcon(program);
    return translated && icon;
}

}  // namespace Helper
