// Test programs run from the build's bin folder, beside the real programs. When CTest runs one
// it names a folder of the program's own (TORVEL_TEST_AREA, with HOME, the XDG folders and the
// working folder beside it); what the program would keep beside itself (trace log, SQL.log,
// trap files, quarantine, settings) goes there, so a test run leaves build/bin as it found it.
// Its temporary folders go to the area's tmp/ (TMPDIR), so a killed test leaves none in /tmp.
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
        // A run of this test that was killed left its temporary folders in the area's own
        // TMPDIR; nothing else uses that folder, so the next run starts it empty. Child processes
        // a test starts from its own program inherit the mark and leave the test's folders be.
        const char* tmp = std::getenv("TMPDIR");
        const std::filesystem::path own(area);
        if (tmp && !std::getenv("TORVEL_TEST_TMP_EMPTIED") && std::filesystem::path(tmp) == own.parent_path() / "tmp") {
            for (const auto& entry : std::filesystem::directory_iterator(tmp, ec))
                std::filesystem::remove_all(entry.path(), ec);
            ::setenv("TORVEL_TEST_TMP_EMPTIED", "1", 1);
        }
    }
} g_TestArea;

}  // namespace
