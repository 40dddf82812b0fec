/*
 * Keeps clients waiting on an open connection: one thread accepts them and holds their descriptors
 * unread until destruction.
 */
#include "tests/support/SilentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace Test {

CSilentServer::CSilentServer() {
    m_Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port was left at 0, so bind picks a free one and getsockname reads it back into
    // `address`.
    if (m_Listen < 0 || ::bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_Listen, 16) != 0 || ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (m_Listen >= 0) ::close(m_Listen);
        throw std::runtime_error("silent server: no listener on loopback");
    }
    m_Port = ntohs(address.sin_port);
    m_Thread = std::thread([this] {
        while (!m_Stop) {
            pollfd p{m_Listen, POLLIN, 0};
            // The 50 ms limit lets the loop notice m_Stop when no client comes.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            m_Held.push_back(fd);
            ++m_Accepted;
        }
    });
}

CSilentServer::~CSilentServer() {
    // The thread is joined before anything is closed: it fills m_Held without a lock and still
    // polls m_Listen.
    m_Stop = true;
    m_Thread.join();
    for (int fd : m_Held) ::close(fd);
    ::close(m_Listen);
}

}  // namespace Test
