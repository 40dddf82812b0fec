#include "calccore/devicefiles/QuarantineFolder.h"

#include "foundation/System/Exception.h"
#include "foundation/SystemHelper/ExePath.h"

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
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%lld_%u_", static_cast<long long>(std::time(nullptr)), counter++);
    const std::string path = m_Folder + "/" + prefix + std::filesystem::path(name).filename().string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw System::Exception("Не удалось создать файл " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) throw System::Exception("Ошибка записи в файл " + path + ": " + std::strerror(errno));
}

}  // namespace DeviceFiles
