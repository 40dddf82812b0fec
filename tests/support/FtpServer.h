#pragma once
// A real FTP server on loopback for the tests (pyftpdlib), serving a temporary folder with one
// writable account. Started and stopped by the test that owns it.
#include <sys/types.h>
#include <string>

namespace Test {

class CFtpServer {
public:
    // port 0: a free one. delaySec: how long the server waits before it takes each command (a
    // slow server; 0: none).
    CFtpServer(const std::string& root, const std::string& login, const std::string& password, int port = 0,
               double delaySec = 0);
    ~CFtpServer();
    CFtpServer(const CFtpServer&) = delete;
    CFtpServer& operator=(const CFtpServer&) = delete;

    bool Running() const { return m_Pid > 0 && m_Port > 0; }
    int Port() const { return m_Port; }
    const std::string& Error() const { return m_Error; }

private:
    pid_t m_Pid = -1;
    int m_Port = 0;
    std::string m_Error;
};

// A loopback port that nobody listens on at the moment of the call.
int FreeLoopbackPort();

}  // namespace Test
