#include "calccore/devicefiles/QuarantineFolder.h"

#include "foundation/Log/LogFileIo.h"
#include "platform/system/Exception.h"
#include "foundation/SystemHelper/ExePath.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace DeviceFiles {

CQuarantineFolder& CQuarantineFolder::Default() {
    static CQuarantineFolder folder(SystemHelper::ExecutableFolder() + "BadPackets");
    return folder;
}

void CQuarantineFolder::Keep(const std::string& name, std::span<const uint8_t> bytes) {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    std::filesystem::create_directories(m_Folder, ec);
    if (ec) throw System::Exception("Не удалось создать папку " + m_Folder + ": " + ec.message());
    const std::string base = std::filesystem::path(name).filename().string();
    // Other processes keep packets in the same folder with counters of their own: a name is
    // taken only when it is free, never overwritten.
    std::string path;
    int fd = -1;
    for (int tries = 0; fd < 0; ++tries) {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "%lld_%u_", static_cast<long long>(std::time(nullptr)), counter++);
        path = m_Folder + "/" + prefix + base;
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || tries > 100000))
            throw System::Exception("Не удалось создать файл " + path + ": " + std::strerror(errno));
    }
    const bool written = System::WriteAll(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const int code = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(path.c_str());
        throw System::Exception("Ошибка записи в файл " + path + ": " + std::strerror(written ? errno : code));
    }
}

}  // namespace DeviceFiles
