/*
 * Wraps one read-only descriptor of a disk or image file, where -1 means closed. Open must succeed
 * before Length and ReadAt give anything.
 */
#include "calccore/devicefiles/RawDisk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace DeviceFiles {

CRawDisk::~CRawDisk() {
    Close();
}

bool CRawDisk::Open(const std::string& path) {
    // Lets the object be opened again without leaking the earlier descriptor.
    Close();
    m_Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    m_Path = path;
    return m_Fd >= 0;
}

void CRawDisk::Close() {
    // A read-only descriptor has nothing to flush; close can only report a bad descriptor.
    if (m_Fd >= 0) (void)::close(m_Fd);
    m_Fd = -1;
}

bool CRawDisk::Length(uint64_t& length) const {
    length = 0;
    if (m_Fd < 0) return false;
    struct stat st;
    if (::fstat(m_Fd, &st) != 0) return false;
    // For a block device st_size does not give the capacity, so the kernel is asked.
    if (S_ISBLK(st.st_mode)) return ::ioctl(m_Fd, BLKGETSIZE64, &length) == 0;
    if (!S_ISREG(st.st_mode)) return false;
    length = static_cast<uint64_t>(st.st_size);
    return true;
}

size_t CRawDisk::ReadAt(uint64_t offset, void* target, size_t size) const {
    size_t done = 0;
    // pread may return less than asked, so it is repeated until the size is reached, the data ends
    // or an error occurs.
    while (done < size) {
        const ssize_t n =
            ::pread(m_Fd, static_cast<char*>(target) + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace DeviceFiles
