/*
 * Gives a test its own copy of a program or a folder tree at little cost: files are hard-linked
 * where possible and copied otherwise.
 */
#include "tests/support/ProgramCopy.h"

#include <string>

namespace Test {

namespace fs = std::filesystem;

namespace {

void LinkFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    // A link fails across file systems and also when the target name is taken. This overload of
    // copy_file throws and does not overwrite, so an existing target ends in an exception.
    if (ec) fs::copy_file(from, to);
}

}  // namespace

void LinkTree(const fs::path& from, const fs::path& to) {
    if (!fs::is_directory(from)) {
        fs::create_directories(to.parent_path());
        LinkFile(from, to);
        return;
    }
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) LinkTree(entry.path(), to / entry.path().filename());
}

fs::path CopyProgram(const fs::path& program, const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path copy = folder / program.filename();
    LinkFile(program, copy);
    for (const auto& entry : fs::directory_iterator(program.parent_path())) {
        // extension() is the last suffix alone: libx.so is taken, libx.so.1 is not.
        const std::string name = entry.path().filename().string();
        // The libraries, and the crash reporter process the program starts beside itself.
        if (entry.is_regular_file() &&
            ((name.rfind("lib", 0) == 0 && entry.path().extension() == ".so") || name == "CrashAgent"))
            LinkFile(entry.path(), folder / name);
    }
    return copy;
}

}  // namespace Test
