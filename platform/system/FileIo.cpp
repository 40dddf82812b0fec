/*
 * Calls write until nothing is left, moving p and size on by what each call took.
 */
#include "platform/system/FileIo.h"

#include <unistd.h>

#include <cerrno>

namespace System {

bool WriteAll(int fd, const void* data, std::size_t size) noexcept {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = ::write(fd, p, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A zero return sets no errno, and trying again could loop forever.
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        size -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace System
