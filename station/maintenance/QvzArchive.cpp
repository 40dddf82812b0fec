#include "station/maintenance/QvzArchive.h"

#include "foundation/Log/Log.h"
#include "platform/system/Exception.h"

#include <unzip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace Alg {

namespace {

std::string UpperExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

// Extracts the current entry into fd; false on a read error or when it grows past the bound.
bool CopyEntry(unzFile zip, int fd, std::uint64_t maxBytes, bool& tooLarge) {
    tooLarge = false;
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    std::vector<char> buffer(64 * 1024);
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        total += static_cast<std::uint64_t>(n);
        if (total > maxBytes) {
            tooLarge = true;
            ok = false;
            break;
        }
        const char* p = buffer.data();
        size_t left = static_cast<size_t>(n);
        while (left > 0) {
            const ssize_t w = ::write(fd, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            p += w;
            left -= static_cast<size_t>(w);
        }
        if (!ok) break;
    }
    // A CRC mismatch shows only at the close.
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    return ok;
}

}  // namespace

CPrivateFolder::CPrivateFolder(const std::string& prefix) {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    std::string pattern = base + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw System::Exception("Не удалось создать временный каталог " + pattern + ": " + std::strerror(errno));
    m_Path = buffer.data();
}

CPrivateFolder::~CPrivateFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_Path, ec);
    if (ec)
        Log::WriteToLog("[%s]: Не удалён временный каталог %s: %s", "CPrivateFolder", m_Path.c_str(),
                        ec.message().c_str());
}

bool IsScannedDataFile(const std::string& name) {
    const std::string ext = UpperExtension(name);
    return ext == ".TVK" || ext == ".QVZ";
}

bool CQvzArchive::IsQvz(const std::string& path) {
    return UpperExtension(path) == ".QVZ";
}

std::string CQvzArchive::SafeName(int index, const std::string& entryName) {
    std::string last = entryName;
    const size_t slash = last.find_last_of("/\\");
    if (slash != std::string::npos) last = last.substr(slash + 1);
    std::string safe;
    for (char c : last) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        safe += ok ? c : '_';
        if (safe.size() >= 64) break;
    }
    while (!safe.empty() && safe.front() == '.') safe.erase(safe.begin());
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03d_", index);
    return prefix + safe;
}

std::list<std::string> CQvzArchive::Unpack(const std::string& path, const std::string& folder, bool& zipped,
                                           std::uint64_t maxEntryBytes) {
    zipped = false;
    std::list<std::string> result;
    if (!IsQvz(path)) return result;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return result;
    zipped = true;
    int index = 0;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip), ++index) {
        unz_file_info64 info{};
        char name[1024] = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        if (info.uncompressed_size > maxEntryBytes) {
            Log::WriteToLog("[%s]: Элемент %s архива %s пропущен: размер %llu больше допустимого",
                            "CQvzArchive::Unpack", name, path.c_str(),
                            static_cast<unsigned long long>(info.uncompressed_size));
            continue;
        }
        const std::string target = folder + "/" + SafeName(index, name);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            Log::WriteToLog("[%s]: Не создан временный файл %s: %s", "CQvzArchive::Unpack", target.c_str(),
                            std::strerror(errno));
            break;
        }
        bool tooLarge = false;
        bool ok = CopyEntry(zip, fd, maxEntryBytes, tooLarge);
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            Log::WriteToLog("[%s]: Элемент %s архива %s не извлечён%s", "CQvzArchive::Unpack", name, path.c_str(),
                            tooLarge ? ": размер больше допустимого" : "");
            ::unlink(target.c_str());
            continue;
        }
        result.push_back(target);
    }
    unzClose(zip);
    return result;
}

}  // namespace Alg
