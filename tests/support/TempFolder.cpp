#include "tests/support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace Test {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string MakeTempFolder(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    return buf.data();
}

CTempFolder::CTempFolder(const char* prefix) : m_Path(MakeTempFolder(prefix)) {}

CTempFolder::~CTempFolder() {
    // A program the test ran may still add its last file here while the folder goes (a crash
    // reporter ends after its program): the removal is tried again until the folder is gone.
    for (int tries = 0; tries < 600; ++tries) {
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
        if (!ec && !std::filesystem::exists(m_Path, ec)) return;
        ::usleep(100000);
    }
}

std::size_t CTempFolder::Files() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_Path)) n += e.is_regular_file();
    return n;
}

}  // namespace Test
