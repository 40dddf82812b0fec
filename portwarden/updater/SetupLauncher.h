#pragma once
// Alg::ISetupLauncher: starts a downloaded setup program from an open file descriptor, so the
// program started is exactly the file that was checked, and waits for it.
#include <string>
#include <vector>

namespace Alg {

class ISetupLauncher {
public:
    virtual ~ISetupLauncher() = default;
    // The setup's exit code; -1 when it could not be started or did not exit normally
    // (*error says why).
    virtual int Launch(int fd, const std::string& path, const std::vector<std::string>& args, std::string* error) = 0;
};

// posix_spawn of the descriptor's /proc/self/fd entry.
class CSpawnLauncher : public ISetupLauncher {
public:
    int Launch(int fd, const std::string& path, const std::vector<std::string>& args, std::string* error) override;
};

}  // namespace Alg
