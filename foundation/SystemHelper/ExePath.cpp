#include "foundation/SystemHelper/ExePath.h"

#include <unistd.h>
#include <climits>

namespace SystemHelper {

std::string ExecutablePath() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "torvel";
    return std::string(buf, static_cast<size_t>(n));
}

std::string ExecutableFolder() {
    const std::string exe = ExecutablePath();
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

}  // namespace SystemHelper
