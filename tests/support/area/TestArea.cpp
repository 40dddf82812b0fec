// Test programs run from the build's bin folder, beside the real programs. When CTest runs one
// it names a folder of the program's own (TORVEL_TEST_AREA, with HOME, the XDG folders and the
// working folder beside it); what the program would keep beside itself (trace log, SQL.log,
// trap files, quarantine, settings) goes there, so a test run leaves build/bin as it found it.
#include "foundation/SystemHelper/ExePath.h"

#include <cstdlib>
#include <filesystem>

namespace {

struct CTestArea {
    CTestArea() {
        const char* area = std::getenv("TORVEL_TEST_AREA");
        if (!area || !*area) return;
        std::error_code ec;
        std::filesystem::create_directories(area, ec);
        SystemHelper::SetExecutableFolder(area);
    }
} g_TestArea;

}  // namespace
