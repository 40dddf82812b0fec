#pragma once
// Test::CFirebirdServer: a Firebird server (/usr/sbin/firebird, ServerMode Super) of a test,
// listening on 127.0.0.1 only, on a free port. It has a root of its own inside the given
// folder: links to the installed root, its own firebird.conf and databases.conf, its own
// security database with a random SYSDBA password, and its own lock folder. Stopped by its
// process id, never by name; Kill and Start again simulate a server restart.
#include <sys/types.h>

#include <string>

namespace Test {

class CFirebirdServer {
public:
    // folder: an existing empty folder owned by the test (removed by the caller).
    explicit CFirebirdServer(std::string folder);
    // Stops the server when it runs; errors are reported through ADD_FAILURE.
    ~CFirebirdServer();
    CFirebirdServer(const CFirebirdServer&) = delete;
    CFirebirdServer& operator=(const CFirebirdServer&) = delete;

    // Makes the root on first use, starts the server and waits until the port accepts
    // connections. Raises std::runtime_error when it does not come up.
    void Start();
    // SIGTERM, a bounded wait, then SIGKILL. Does nothing when not running.
    void Stop();
    // SIGKILL at once (a crashed server). Does nothing when not running.
    void Kill();
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    int Port() const { return m_port; }
    // "localhost/<port>:<path>".
    std::string ConnectionString(const std::string& databasePath) const;
    static const char* User() { return "SYSDBA"; }
    const std::string& Password() const { return m_password; }

private:
    void MakeRoot();
    void Reap(int waitMs);

    std::string m_folder;
    std::string m_root;
    std::string m_lock;
    std::string m_password;
    int m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace Test
