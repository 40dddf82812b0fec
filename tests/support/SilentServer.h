#pragma once
// A database server that does not answer: a listener on loopback that accepts every connection
// and never says a word. It ends with the test, and so do the connections it holds.
#include <atomic>
#include <thread>
#include <vector>

namespace Test {

class CSilentServer {
public:
    CSilentServer();
    ~CSilentServer();
    CSilentServer(const CSilentServer&) = delete;
    CSilentServer& operator=(const CSilentServer&) = delete;

    int Port() const { return m_Port; }
    // Connections accepted so far.
    int Accepted() const { return m_Accepted; }

private:
    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Accepted{0};
    std::vector<int> m_Held;  // the accept thread's alone until it ends
    std::thread m_Thread;
};

}  // namespace Test
