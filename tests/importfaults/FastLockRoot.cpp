// The killed importing children leave their locks in the database's lock table until a waiting
// process declares them dead, after the engine's deadlock timeout (10 s by default). This test
// program and its children run the embedded engine from a root of their own whose timeout is
// one second, set before the first attachment.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char* const kInstalledRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

bool MakeRoot() {
    if (const char* set = std::getenv("FIREBIRD"); set && *set) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(kInstalledRoot, ec)) return false;
    const std::string base = "/tmp/torvel-firebird-" + std::to_string(::getuid());
    const std::string root = base + "/importfaults-root-" + std::to_string(::getpid());
    ::mkdir(base.c_str(), 0700);
    if (::mkdir(root.c_str(), 0700) != 0) return false;
    for (const auto& entry : fs::directory_iterator(kInstalledRoot, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "firebird.conf") fs::create_symlink(entry.path(), root + "/" + name, ec);
    }
    std::ofstream(root + "/firebird.conf") << "ServerMode = SuperClassic\nUdfAccess = None\nDeadlockTimeout = 1\n";
    ::setenv("FIREBIRD", root.c_str(), 1);
    // Removed when the test program ends; the children are gone by then.
    static struct CRemove {
        std::string Root;
        pid_t Owner;
        ~CRemove() {
            if (::getpid() != Owner) return;
            std::error_code ignored;
            std::filesystem::remove_all(Root, ignored);
        }
    } remove{root, ::getpid()};
    return true;
}

const bool g_Made = MakeRoot();

}  // namespace
