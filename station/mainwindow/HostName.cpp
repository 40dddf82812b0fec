/*
 * Asks the system for the host name and lets the resolver replace it with a canonical one.
 */
#include "station/mainwindow/HostName.h"

#include <netdb.h>
#include <unistd.h>

#include <cstring>

namespace Station {

std::string CanonicalHostName() {
    char buffer[4096];
    std::memset(buffer, 0, sizeof buffer);
    // One byte less than the buffer is offered, so the zeroed last byte still terminates a
    // truncated name.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::string();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    std::string name = buffer;
    if (::getaddrinfo(buffer, nullptr, &hints, &found) == 0 && found) {
        if (found->ai_canonname && *found->ai_canonname) name = found->ai_canonname;
        ::freeaddrinfo(found);
    }
    return name;
}

}  // namespace Station
